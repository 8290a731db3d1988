/*
 * Exercises the number-text exports through their C entry points: coordinate text to millionths of
 * a degree, thousands commas put in and taken out, a grouped printf, time-of-day text to minutes,
 * and degree/minute/second coordinate strings in both directions. Each test runs a table of inputs
 * against exact expected outputs and covers null, empty, short-length and out-of-range input.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "WEQ40.h"

namespace {

TEST(NumberText, CoordinateTextInMillionths) {
    struct Case {
        const char *text;
        int32_t len;
        int32_t value;
    } cases[] = {
        {"135.5", 5, 135500000},
        {"-35", 3, -35000000},
        {"+35.123456", 20, 35123456},
        {"35.1234567", 20, 35123456},  // decimals past the sixth are dropped
        {"1,35.5 E", 20, 135500000},   // only signs and digits are kept
        {"135.5", 3, 135000000},       // looks at len bytes only
        {"", 5, 0},
        {"99999", 10, INT32_MAX},       // out of range gives the limit
        {"-99999", 10, INT32_MIN},
        {"0.000001", 8, 1},
    };
    // The streamed text names the failing case.
    for (const auto &c : cases) EXPECT_EQ(WEQ_TextXYtoLong(c.text, c.len), c.value) << c.text;
    // Never more than 32 bytes are looked at, and never past the NUL.
    EXPECT_EQ(WEQ_TextXYtoLong("                              135.5", 40), 13000000);
    // The NUL at index 2 ends the reading even though len is 8, so only "12" is seen and gives 12
    // degrees, 12000000.
    const char text[8] = {'1', '2', '\0', '3', '4', '.', '5', '\0'};
    EXPECT_EQ(WEQ_TextXYtoLong(text, 8), 12000000);
    EXPECT_EQ(WEQ_TextXYtoLong(nullptr, 5), 0);
}

// In the first case, seven digits need two commas, so the number moves two places into the five
// blanks in front of it, and the returned pointer lands at offset 3.
TEST(NumberText, InsertDigitCommaMovesDigitsIntoTheBlanksBefore) {
    struct Case {
        const char *field;
        const char *after;
        size_t first;  // offset of the returned pointer
    } cases[] = {
        {"     1234567", "   1,234,567", 3},
        {"1234567", "1234567", 0},                   // no blank before it
        {"   12345.6789", "  12,345.6789", 2},      // decimals get no commas
        {"  1234567", "1,234,567", 0},
        {" 1234567", "1234,567", 0},                // runs out of blanks
        {"   $1234", "  $1,234", 2},
        {"   \\1234", "  \\1,234", 2},
        {"  -1234", " -1,234", 1},
        {"     123", "     123", 5},
        {"      ", "      ", 0},                    // all blank: the field itself
        {"  1234 5678", " 1,2345,678", 1},          // the next run takes the blank between
    };
    for (const auto &c : cases) {
        // 32 bytes is enough for the longest field here, which is 11 characters.
        char buf[32];
        std::strcpy(buf, c.field);
        // len is the whole field, so every blank and digit of the field is taken into account.
        char *p = WEQ_InsertDigitComma(buf, static_cast<int32_t>(std::strlen(buf)));
        EXPECT_STREQ(buf, c.after) << c.field;
        EXPECT_EQ(static_cast<size_t>(p - buf), c.first) << c.field;
    }
}

// In "1,,2" only the first comma of the pair goes. In "1,2,3" with len 3, only "1,2" is scanned
// and the ",3" past it stays. The function returns buf itself.
TEST(NumberText, RemoveDigitCommaTakesOnlyTheFirstOfTwo) {
    struct Case {
        const char *in;
        int32_t len;
        const char *out;
    } cases[] = {
        {"1,234,567", 20, "1234567"}, {"1,,2", 20, "1,2"}, {"1,2,3", 3, "12,3"}, {"", 5, ""},
    };
    for (const auto &c : cases) {
        char buf[32];
        std::strcpy(buf, c.in);
        EXPECT_EQ(WEQ_RemoveDigitComma(buf, c.len), buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

// The buffer keeps the blank padding in front of the grouped number. The returned pointer starts
// past that padding, and any literal text after the conversion is kept.
TEST(NumberText, PrintfGroupsThousands) {
    char out[64];
    const char *p = WEQ_printf(out, sizeof out, "%.2f", 1234567.891);
    EXPECT_STREQ(p, "1,234,567.89");
    EXPECT_STREQ(out, "        1,234,567.89");
    EXPECT_STREQ(WEQ_printf(out, sizeof out, "%10.1f km", 12345.0), "12,345.0 km");
    EXPECT_STREQ(WEQ_printf(out, sizeof out, "%.0f%%", 99.0), "99%");
    // A format that is not one floating conversion writes nothing.
    for (const char *bad : {"%s", "%d", "%.2f %f", "%n", "plain", "%*f", "%Lf"}) {
        // out is preset so a result that kept the old contents would fail.
        std::strcpy(out, "old");
        EXPECT_STREQ(WEQ_printf(out, sizeof out, bad, 1.0), "") << bad;
    }
    // With 8 bytes, the grouped text is cut to 7 characters plus the NUL.
    char small[8];
    WEQ_printf(small, sizeof small, "%.2f", 1234567.891);
    EXPECT_EQ(std::strlen(small), 7u);
}

// With no colon, the last two digits are minutes: "1230" gives 12*60+30 = 750 and "105" gives 65.
// Full-width blanks are skipped, and "24:00" gives 1440 rather than wrapping to 0.
TEST(NumberText, TimeOfDayTexts) {
    struct Case {
        const char *text;
        int32_t minutes;
    } cases[] = {
        {"9:05", 545}, {"1230", 750}, {" 12:30 ", 750}, {"5", 5},   {"45", 45},  {"105", 65},
        {"1:2:3", 83}, {":30", 30},   {"ab", 0},        {"", 0},    {"　9:05　", 545}, {"24:00", 1440},
    };
    for (const auto &c : cases) EXPECT_EQ(WEQ_MakeTimeFromAsc(c.text, 64), c.minutes) << c.text;
    // len 2 reads only "12", which is taken as 12 minutes.
    EXPECT_EQ(WEQ_MakeTimeFromAsc("1230", 2), 12);
    EXPECT_EQ(WEQ_MakeTimeFromAsc(nullptr, 4), 0);
}

// The return is in 256ths of a second: 135.5 * 3600 * 256 = 124876800. The text is prefix,
// degrees, minutes, seconds and 256ths joined by dots.
TEST(NumberText, CoordinateTextsBothWays) {
    char out[32];
    EXPECT_EQ(WEQ_ConvertDoubleToStringXY(135.5, "E", out, sizeof out), 124876800);
    EXPECT_STREQ(out, "E135.30.0.0");
    EXPECT_EQ(WEQ_ConvertDoubleToStringXY(0.25, "東経", out, sizeof out), 15 * 60 * 256);
    EXPECT_STREQ(out, "東経0.15.0.0");
    EXPECT_DOUBLE_EQ(WEQ_ConvertStringXYToDouble("E135.30.0.0"), 135.5);
    EXPECT_DOUBLE_EQ(WEQ_ConvertStringXYToDouble("N35.40.30.128"), 35.0 + 40.0 / 60 + 30.0 / 3600 + 128.0 / 921600);
    EXPECT_DOUBLE_EQ(WEQ_ConvertStringXYToDouble("E135.30"), 135.5);
    // With an extra field, the value after the last dot is taken as the 256ths.
    EXPECT_DOUBLE_EQ(WEQ_ConvertStringXYToDouble("E1.0.0.9.256"), 1.0 + 256.0 / 921600);  // after the last '.'
    EXPECT_EQ(WEQ_ConvertStringXYToDouble("E"), 0.0);
    EXPECT_EQ(WEQ_ConvertStringXYToDouble(nullptr), 0.0);
    // A value too large to express returns 0 and leaves out empty.
    EXPECT_EQ(WEQ_ConvertDoubleToStringXY(1e300, "E", out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    char small[6];
    WEQ_ConvertDoubleToStringXY(135.5, "E", small, sizeof small);
    EXPECT_STREQ(small, "E135.");
}

}  // namespace
