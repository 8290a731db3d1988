/*
 * Exercises the field cutters and the fixed-width text copy through their exported forms and
 * through the builder's GetSeparateData. A cutter's result packs the field's start offset in the
 * high 16 bits and the offset of the character that ended it in the low 16, or is -1 when the
 * field is not there. Output buffers are prefilled with 'Z' so each test can see exactly which
 * bytes were cleared. Double-byte text checks that no character is split.
 */
#include "utility/fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "WEQ40.h"

namespace {

struct FieldCase {
    const char *record;
    int32_t item;
    int32_t out_size;
    int32_t result;
    const char *text;
};

// Builds an expected packed result: Pos(2, 5) is 2 << 16 | 5, that is 131077, a field opening at
// offset 2 and ended at offset 5.
constexpr int32_t Pos(int32_t start, int32_t end) { return start << 16 | end; }

class SeparateData : public ::testing::TestWithParam<FieldCase> {};

// For the record a,"b",c;d item 1, the field starts on the quote at 2 and ends on the comma at 5;
// both quotes are stripped, leaving b.
TEST_P(SeparateData, CutsFieldAndReportsPosition) {
    const FieldCase &c = GetParam();
    char out[2048];
    std::memset(out, 'Z', sizeof out);
    const int32_t length = static_cast<int32_t>(std::strlen(c.record));
    EXPECT_EQ(WEQ_GetSeparateData(c.item, length, c.record, c.out_size, out), c.result);
    EXPECT_STREQ(out, c.text);
    // Exactly out_size bytes are cleared, nothing beyond.
    EXPECT_EQ(out[c.out_size], 'Z');
}

const std::string kLongField(1500, 'x');
const std::string kLongRecord = "a," + kLongField + ",b";

// A trace of the second double-byte case: the limit is min(8, 1024) - 1 = 7. The six ASCII bytes
// fit, but the character would reach 8, so the copy stops at six. The position still reports the
// whole field, 0 to 9.
INSTANTIATE_TEST_SUITE_P(
    Records, SeparateData,
    ::testing::Values(
        FieldCase{"a,\"b\",c;d", 2, 64, Pos(6, 7), "c"},
        FieldCase{"a,\"b\",c;d", 1, 64, Pos(2, 5), "b"},
        FieldCase{"a,\"b\",c;d", 0, 64, Pos(0, 1), "a"},
        FieldCase{"a,\"b\",c;d", 3, 64, Pos(8, 9), "d"},
        FieldCase{"a,\"b\",c;d", 4, 64, -1, ""},
        // Quotes do not protect separators; the closing quote stays on a field
        // that did not begin with one.
        FieldCase{"a,\"x,y\",b", 1, 64, Pos(2, 4), "x"},
        FieldCase{"a,\"x,y\",b", 2, 64, Pos(5, 7), "y\""},
        FieldCase{"a\tb", 1, 64, Pos(2, 3), "b"},
        FieldCase{"a,,b", 1, 64, Pos(2, 2), ""},
        FieldCase{"\"\",b", 0, 64, Pos(0, 2), ""},
        FieldCase{"\"", 0, 64, Pos(0, 1), ""},
        // A CR ends the record.
        FieldCase{"a\rb", 1, 64, -1, ""},
        FieldCase{"a\rb", 0, 64, Pos(0, 1), "a"},
        // The output holds fewer bytes than its size, never half a character.
        FieldCase{"abcdefg表", 0, 8, Pos(0, 9), "abcdefg"},
        FieldCase{"abcdef表x", 0, 8, Pos(0, 9), "abcdef"},
        FieldCase{"表表表表", 0, 8, Pos(0, 8), "表表表"},
        FieldCase{"abc", 0, 1, Pos(0, 3), ""},
        // Bad item numbers.
        FieldCase{"a,b", -1, 64, -1, ""}));

// A length below one returns before the output is cleared, unlike a null record or a missing
// field.
TEST(SeparateDataLimits, ALengthBelowOneLeavesTheOutputUntouched) {
    char out[8] = "keep";
    EXPECT_EQ(WEQ_GetSeparateData(0, 0, "a,b", sizeof out, out), -1);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(WEQ_GetTabbedData(0, -3, "a,b", sizeof out, out), -1);
    EXPECT_STREQ(out, "keep");
}

TEST(SeparateDataLimits, ScanStopsAtTheGivenLength) {
    // Offsets 0..length are looked at: the field ending at offset length is found,
    // one ending after it is not.
    EXPECT_EQ(WEQ_GetSeparateData(0, 3, "abc,def", 0, nullptr), Pos(0, 3));
    // With length 2 the scan reaches offset 2 without meeting a separator, so even field 0 is not
    // found.
    EXPECT_EQ(WEQ_GetSeparateData(0, 2, "abc,def", 0, nullptr), -1);
    EXPECT_EQ(WEQ_GetSeparateData(1, 3, "abc,def", 0, nullptr), -1);
}

TEST(SeparateDataLimits, NullRecordOrOutputIsNoCrash) {
    char out[4] = "zz";
    // The output is cleared before the record is checked, so a null record still empties it.
    EXPECT_EQ(WEQ_GetSeparateData(0, 5, nullptr, sizeof out, out), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(WEQ_GetSeparateData(1, 3, "a,b", 16, nullptr), Pos(2, 3));
}

// Field 1 spans offsets 2 to 1502, but only kFieldTextMax bytes of it are copied; field 2 is still
// found after it.
TEST(SeparateDataLimits, FieldTextIsCutAt1023Bytes) {
    std::string out(2048, 'Z');
    const int32_t length = static_cast<int32_t>(kLongRecord.size());
    EXPECT_EQ(WEQ_GetSeparateData(1, length, kLongRecord.c_str(), 2048, out.data()),
              Pos(2, 1502));
    EXPECT_EQ(std::strlen(out.c_str()), 1023u);
    EXPECT_EQ(WEQ_GetSeparateData(2, length, kLongRecord.c_str(), 2048, out.data()),
              Pos(1503, 1504));
    EXPECT_STREQ(out.c_str(), "b");
}

// The 1023-byte cut ends on the character's lead byte, which CopyFieldText drops, leaving 1022.
TEST(SeparateDataLimits, CutAt1023NeverLeavesHalfACharacter) {
    // 1022 ASCII bytes and a double-byte character at 1022..1023.
    const std::string record = std::string(1022, 'x') + "表";
    std::string out(2048, 'Z');
    WEQ_GetSeparateData(0, static_cast<int32_t>(record.size()), record.c_str(), 2048, out.data());
    EXPECT_EQ(std::strlen(out.c_str()), 1022u);
}

TEST(BuilderSeparateData, OutputIsAlways1024Bytes) {
    std::string out(1100, 'Z');
    const int32_t length = static_cast<int32_t>(kLongRecord.size());
    EXPECT_EQ(weq::GetSeparateData(1, length, kLongRecord.c_str(), out.data()), Pos(2, 1502));
    EXPECT_EQ(std::strlen(out.c_str()), 1023u);
    EXPECT_EQ(out[1024], 'Z');

    // Item 5 is missing, yet all 1024 bytes were cleared because clearing comes before the scan.
    EXPECT_EQ(weq::GetSeparateData(5, length, kLongRecord.c_str(), out.data()), -1);
    EXPECT_EQ(std::string(out.data(), 1024), std::string(1024, '\0'));
    EXPECT_EQ(out[1024], 'Z');

    EXPECT_EQ(weq::GetSeparateData(1, 9, "a,\"b\",c;d", nullptr), Pos(2, 5));
}

// Quotes are stripped before the apostrophe, and only one apostrophe goes. A CR before the tab
// ends the record, so item 1 of a\r\tb is not there.
TEST(TabbedData, OnlyTabSeparatesAndALeadingApostropheIsDropped) {
    struct Case {
        const char *record;
        int32_t item;
        int32_t result;
        const char *text;
    } cases[] = {
        {"'0123\tx", 0, Pos(0, 5), "0123"},
        {"\"'0123\"\tx", 0, Pos(0, 7), "0123"},
        {"''a", 0, Pos(0, 3), "'a"},
        {"a,b;c\td", 0, Pos(0, 5), "a,b;c"},
        {"a,b;c\td", 1, Pos(6, 7), "d"},
        {"a\r\tb", 1, -1, ""},
        {"a\tb", 2, -1, ""},
    };
    for (const Case &c : cases) {
        char out[32];
        const int32_t length = static_cast<int32_t>(std::strlen(c.record));
        EXPECT_EQ(WEQ_GetTabbedData(c.item, length, c.record, sizeof out, out), c.result)
            << c.record;
        EXPECT_STREQ(out, c.text) << c.record;
    }
}

struct ItemCase {
    const char *text;
    int32_t cut;
    int32_t width;
    int32_t result;
    std::string output;  // all width bytes
};

class TextItem : public ::testing::TestWithParam<ItemCase> {};

TEST_P(TextItem, FillsFixedWidthField) {
    const ItemCase &c = GetParam();
    char out[32];
    std::memset(out, 'Z', sizeof out);
    const char *end = c.text + std::strlen(c.text);
    EXPECT_EQ(WEQ_GetTextItem(c.text, end, out, c.cut, c.width), c.result);
    EXPECT_EQ(std::string(out, c.width), c.output);
    EXPECT_EQ(out[c.width], 'Z');
}

using std::string_literals::operator""s;

// For ab表cd with cut 3, the character at 2 would end at 4, past 3, so the cut falls at 2 and 2 is
// returned. For 表cd with cut 1 nothing fits, so the result is that character's width, 2. With a
// negative cut, or a cut past the text, no cut is made, and the result is width only when the text
// filled it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextItem,
    ::testing::Values(
        ItemCase{"abc", 5, 8, 0, "abc\0\0\0\0\0"s},
        ItemCase{"\"abc\"", 5, 8, 0, "abc\0\0\0\0\0"s},
        ItemCase{"abcdefgh", 8, 8, 8, "abcdefgh"s},
        ItemCase{"abcdefghij", 10, 8, 8, "abcdefgh"s},
        // A cut keeps at most cut bytes; the result is where the rest begins.
        ItemCase{"abcdefgh", 7, 8, 7, "abcdefg\0"s},
        ItemCase{"abcdefghij", 4, 6, 4, "abcd\0\0"s},
        ItemCase{"ab表cd", 3, 8, 2, "ab\0\0\0\0\0\0"s},
        ItemCase{"ab表cd", 2, 8, 2, "ab\0\0\0\0\0\0"s},
        ItemCase{"ab表cd", 4, 8, 4, "ab表\0\0\0\0"s},
        // Nothing fits before the cut: the result still moves past the first character.
        ItemCase{"表cd", 1, 8, 2, "\0\0\0\0\0\0\0\0"s},
        ItemCase{"abc", 0, 8, 1, "\0\0\0\0\0\0\0\0"s},
        // Text shorter than the cut needs no cut; a negative cut is no cut.
        ItemCase{"abc", 3, 8, 0, "abc\0\0\0\0\0"s},
        ItemCase{"abcdefgh", -1, 8, 8, "abcdefgh"s},
        ItemCase{"", 3, 4, 0, "\0\0\0\0"s},
        ItemCase{"\"", 3, 4, 0, "\0\0\0\0"s}));

// Each result is fed back as the next start with cut 5 and width 8, so the joined pieces equal the
// text only if a character cut off opens the next piece. The guard stops a loop whose result never
// advances, and a result of 0 ends the loop when the rest fits.
TEST(TextItemPieces, WrappedPiecesLoseNoCharacter) {
    const std::string text = "東京都a千代田区bc霞が関1丁目";
    std::string joined;
    const char *p = text.c_str();
    const char *end = p + text.size();
    for (int guard = 0; p < end && guard < 100; ++guard) {
        char out[8];
        const int32_t next = WEQ_GetTextItem(p, end, out, 5, sizeof out);
        joined.append(out, strnlen(out, sizeof out));
        if (next == 0) break;
        p += next;
    }
    EXPECT_EQ(joined, text);
}

// The output is cleared before the text pointers are checked; a null output or a zero width
// returns 0 without writing.
TEST(TextItemPieces, NullArgumentsAreNoCrash) {
    char out[4] = "zzz";
    EXPECT_EQ(WEQ_GetTextItem(nullptr, nullptr, out, 1, sizeof out), 0);
    EXPECT_EQ(std::string(out, 4), std::string(4, '\0'));
    EXPECT_EQ(WEQ_GetTextItem("a", "a" + 1, nullptr, 1, 4), 0);
    EXPECT_EQ(WEQ_GetTextItem("a", "a" + 1, out, 1, 0), 0);
}

}  // namespace
