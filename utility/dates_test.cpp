/*
 * Tests the date exports declared in WEQ40.h: validity at the leap-year rules and at the
 * calendar's ends, stepping a day forward and back, the day index and its inverse, signed day
 * counts, comparison, parsing and formatting of YYYYMMDD texts, and the day of the week. Most
 * tests are tables of cases run in a loop, with each failure labelled by the date as YYYY-MM-DD.
 * Tests that read the daily log or depend on today use fixtures derived from
 * weq::test::TempFoldersTest, whose injected clock the tests take as Friday 2017-11-24.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "utility/logs.h"
#include "testing/temp_folders.h"
#include "WEQ40.h"

namespace {

using weq::test::MakeTime;

// Shorthand for weq::test::MakeTime with only the year, month and day.
SYSTEMTIME Date(int y, int m, int d) { return MakeTime(y, m, d); }

// Prints only the date part, so comparisons ignore the time fields and failures read clearly.
std::string Ymd(const SYSTEMTIME &t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
    return buf;
}

// Covers the leap rules (2004 leap, 1900 not, 2000 leap), month and day bounds, and both ends of
// the range, 1601-01-01 and 30827-12-31.
TEST(Dates, Validity) {
    struct Case {
        SYSTEMTIME date;
        int32_t valid;
    } cases[] = {
        {Date(2004, 2, 29), 1}, {Date(2005, 2, 29), 0}, {Date(1900, 2, 29), 0}, {Date(2000, 2, 29), 1},
        {Date(2017, 4, 31), 0}, {Date(2017, 12, 31), 1}, {Date(2017, 13, 1), 0}, {Date(2017, 0, 1), 0},
        {Date(2017, 1, 0), 0},  {Date(2017, 1, 32), 0},  {Date(1601, 1, 1), 1},  {Date(1600, 12, 31), 0},
        {Date(30827, 12, 31), 1}, {Date(30828, 1, 1), 0},
    };
    for (const auto &c : cases) EXPECT_EQ(WEQ_IsValidDate(&c.date), c.valid) << Ymd(c.date);
    EXPECT_EQ(WEQ_IsValidDate(nullptr), 0);
}

TEST(Dates, StepsAcrossMonthYearAndLeapDayEnds) {
    struct Case {
        SYSTEMTIME from, next;
    } cases[] = {
        {Date(2004, 2, 28), Date(2004, 2, 29)}, {Date(2004, 2, 29), Date(2004, 3, 1)},
        {Date(2005, 2, 28), Date(2005, 3, 1)},  {Date(2016, 12, 31), Date(2017, 1, 1)},
        {Date(2016, 12, 30), Date(2016, 12, 31)}, {Date(2017, 4, 30), Date(2017, 5, 1)},
        {Date(2017, 1, 31), Date(2017, 2, 1)},  {Date(2000, 2, 28), Date(2000, 2, 29)},
        {Date(2100, 2, 28), Date(2100, 3, 1)},
    };
    // Each pair is stepped forward and then back, so one table checks both directions.
    for (const auto &c : cases) {
        SYSTEMTIME d = c.from;
        EXPECT_EQ(WEQ_MakeNextDay(&d), 1) << Ymd(c.from);
        EXPECT_EQ(Ymd(d), Ymd(c.next));
        EXPECT_EQ(WEQ_MakePrevDay(&d), 1) << Ymd(c.next);
        EXPECT_EQ(Ymd(d), Ymd(c.from));
    }
}

TEST(Dates, InvalidDatesAreNotStepped) {
    // SYSTEMTIME{} has year 0 and so is invalid. The memcmp checks confirm that a refused date is
    // left byte for byte as it was.
    for (SYSTEMTIME bad : {Date(2005, 2, 29), Date(2017, 0, 5), SYSTEMTIME{}}) {
        SYSTEMTIME d = bad;
        EXPECT_EQ(WEQ_MakeNextDay(&d), 0);
        EXPECT_EQ(std::memcmp(&d, &bad, sizeof d), 0);
        EXPECT_EQ(WEQ_MakePrevDay(&d), 0);
        EXPECT_EQ(std::memcmp(&d, &bad, sizeof d), 0);
    }
    EXPECT_EQ(WEQ_MakeNextDay(nullptr), 0);
    EXPECT_EQ(WEQ_MakePrevDay(nullptr), 0);
}

class DatesLog : public weq::test::TempFoldersTest {
protected:
    std::string TodaysLog() {
        char path[260] = {};
        // If GetDailyLogFile fails, an empty text comes back, so the find expectations fail and
        // print the empty log.
        if (weq::GetDailyLogFile(weq::kLogLocal, "TOOLS\\WEQ", path) != 1) return std::string();
        return weq::test::ReadAll(weq::test::Native(path));
    }
};

TEST_F(DatesLog, SteppingBeyondTheCalendarIsLoggedAndFails) {
    SYSTEMTIME last = Date(30827, 12, 31);
    EXPECT_EQ(WEQ_MakeNextDay(&last), 0);
    SYSTEMTIME first = Date(1601, 1, 1);
    EXPECT_EQ(WEQ_MakePrevDay(&first), 0);
    const std::string log = TodaysLog();
    EXPECT_NE(log.find("Internal Logic Error in WEQ_MakeNextDay\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Internal Logic Error in WEQ_MakPrevDay\r\n"), std::string::npos) << log;
    // Stamped with the local time of the injected clock.
    EXPECT_EQ(log.rfind("20171124 09:05:03.007 ", 0), 0u) << log;
}

TEST_F(DatesLog, IndexOutsideTheCalendarFails) {
    SYSTEMTIME d = Date(1999, 9, 9);
    // -146097 is the lowest valid index, 1601-01-01. One below it fails and leaves `d` cleared,
    // which is therefore invalid.
    EXPECT_EQ(WEQ_MakeDateFromIndex(-146097, &d), 1);
    EXPECT_EQ(Ymd(d), "1601-01-01");
    EXPECT_EQ(WEQ_MakeDateFromIndex(-146098, &d), 0);
    EXPECT_EQ(WEQ_IsValidDate(&d), 0);
    // Both int32 extremes reach far past the range and exercise the 64-bit sum.
    EXPECT_EQ(WEQ_MakeDateFromIndex(INT32_MAX, &d), 0);
    EXPECT_EQ(WEQ_MakeDateFromIndex(INT32_MIN, &d), 0);
    SYSTEMTIME last = Date(30827, 12, 31);
    int32_t i = WEQ_GetDateIndex(&last);
    EXPECT_EQ(WEQ_MakeDateFromIndex(i, &d), 1);
    // The last valid index round trips, and one past it would be 30828-01-01.
    EXPECT_EQ(WEQ_MakeDateFromIndex(i + 1, &d), 0);
}

TEST(Dates, DateIndexAndItsInverse) {
    struct Case {
        SYSTEMTIME date;
        int32_t index;
    } cases[] = {
        {Date(2001, 1, 1), 0},     {Date(2001, 1, 2), 1},      {Date(2000, 12, 31), -1},
        {Date(2017, 11, 1), 6148}, {Date(2002, 1, 1), 365},    {Date(2005, 1, 1), 1461},
        {Date(2050, 1, 1), 17897}, {Date(2050, 12, 31), 18261}, {Date(2051, 1, 1), 18262},
        {Date(2100, 3, 1), 36218}, {Date(2000, 2, 29), -307},  {Date(1601, 1, 1), -146097},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WEQ_GetDateIndex(&c.date), c.index) << Ymd(c.date);
        // Starts from a date with year 1 and hour 5 to show that every field is overwritten.
        SYSTEMTIME back = Date(1, 1, 1);
        back.wHour = 5;
        EXPECT_EQ(WEQ_MakeDateFromIndex(c.index, &back), 1);
        EXPECT_EQ(Ymd(back), Ymd(c.date));
        EXPECT_EQ(back.wHour, 0);  // other fields cleared
    }
    SYSTEMTIME bad = Date(2017, 2, 29);
    EXPECT_EQ(WEQ_GetDateIndex(&bad), -1);
    SYSTEMTIME base = Date(9, 9, 9);
    base.wMilliseconds = 3;
    EXPECT_EQ(WEQ_GetBaseDate(&base), 1);
    EXPECT_EQ(Ymd(base), "2001-01-01");
    EXPECT_EQ(base.wMilliseconds, 0);
}

TEST(Dates, CountDaysIsSignedAndZeroForInvalidDates) {
    SYSTEMTIME a = Date(2017, 1, 1), b = Date(2016, 12, 25), leap = Date(2004, 3, 1), feb = Date(2004, 2, 1);
    // The sign follows the order: `b` lies seven days before `a`.
    EXPECT_EQ(WEQ_CountDays(&a, &b), -7);
    EXPECT_EQ(WEQ_CountDays(&b, &a), 7);
    // February 2004 has 29 days.
    EXPECT_EQ(WEQ_CountDays(&feb, &leap), 29);
    EXPECT_EQ(WEQ_CountDays(&a, &a), 0);
    SYSTEMTIME bad = Date(2017, 2, 30);
    EXPECT_EQ(WEQ_CountDays(&a, &bad), 0);
    EXPECT_EQ(WEQ_CountDays(nullptr, &a), 0);
}

TEST(Dates, CompareLooksAtEveryFieldButTheDayOfWeek) {
    SYSTEMTIME a = MakeTime(2017, 1, 1, 10, 20, 30, 400);
    SYSTEMTIME b = a;
    // Only the day of the week differs, and the comparison still gives 0.
    b.wDayOfWeek = 3;
    EXPECT_EQ(WEQ_CompareDate(&a, &b), 0);
    b.wMilliseconds = 401;
    EXPECT_EQ(WEQ_CompareDate(&a, &b), -1);
    EXPECT_EQ(WEQ_CompareDate(&b, &a), 1);
    SYSTEMTIME c = MakeTime(2016, 12, 31, 23, 59, 59, 999);
    // The year decides before any later field does.
    EXPECT_EQ(WEQ_CompareDate(&a, &c), 1);
}

TEST(Dates, ReadsDateTextsUpToTheirNul) {
    SYSTEMTIME d{};
    d.wHour = 7;
    EXPECT_EQ(WEQ_MakeSystemDateFromAsc(&d, "20170105", 8), 5);
    EXPECT_EQ(Ymd(d), "2017-01-05");
    EXPECT_EQ(d.wHour, 0);
    // Only the first eight characters are read, so the extra digits are ignored.
    EXPECT_EQ(WEQ_MakeSystemDateFromAsc(&d, "201701059999", 20), 5);
    // With len 6 no day is parsed, so 0 comes back while the year and month are still set.
    EXPECT_EQ(WEQ_MakeSystemDateFromAsc(&d, "20170105", 6), 0);  // fewer parts
    EXPECT_EQ(Ymd(d), "2017-01-00");
    // A short text stops at its NUL: the bytes behind it are not read as the day.
    const char text[9] = {'2', '0', '1', '7', '0', '1', '\0', '2', '5'};
    EXPECT_EQ(WEQ_MakeSystemDateFromAsc(&d, text, 8), 0);
    EXPECT_EQ(Ymd(d), "2017-01-00");
    // "ab" parses as month 0, yet the day 5 is still returned; the result is not checked for
    // validity.
    EXPECT_EQ(WEQ_MakeSystemDateFromAsc(&d, "2017ab05", 8), 5);
    EXPECT_EQ(d.wMonth, 0);
    EXPECT_EQ(WEQ_MakeSystemDateFromAsc(nullptr, "20170105", 8), 0);
}

TEST(Dates, DateTexts) {
    struct Case {
        const char *text;
        int32_t index;
        int32_t valid;
    } cases[] = {
        {"20010101", 0, 1},       {"20171101", 6148, 1},    {"20040229", 1154, 1},
        {"20050229", -1, 0},      {"20170100", -1, 0},      {"20170132", -1, 0},
        {"20171301", -1, 0},      {"20170230", -1, 0},      {"        ", -1, 0},
        {"　　　　", -1, 0},      {"2017010", -1, 0},       {"201701011", -1, 0},
        {"", -1, 0},
    };
    // Each text is checked both for its index and its validity. The failures include wrong lengths
    // of 7 and 9 characters, blank texts, and impossible days or months.
    for (const auto &c : cases) {
        EXPECT_EQ(WEQ_GetDateIndexFromAsc(c.text), c.index) << c.text;
        EXPECT_EQ(WEQ_IsValidStringDate(c.text), c.valid) << c.text;
    }
    EXPECT_EQ(WEQ_GetDateIndexFromAsc(nullptr), -1);
    EXPECT_EQ(WEQ_IsValidStringDate(nullptr), 0);
}

TEST(Dates, FormattedDateTexts) {
    char ymd[11], md[6];
    EXPECT_EQ(WEQ_DateStringToYMD("20170105", ymd), 0);
    // %2d pads with spaces, not zeros.
    EXPECT_STREQ(ymd, "2017/ 1/ 5");
    EXPECT_EQ(WEQ_DateStringToMD("20170105", md), 0);
    EXPECT_STREQ(md, " 1/ 5");
    EXPECT_EQ(WEQ_DateStringToYMD("20171224", ymd), 0);
    EXPECT_STREQ(ymd, "2017/12/24");
    EXPECT_EQ(WEQ_DateStringToMD("20171224", md), 0);
    EXPECT_STREQ(md, "12/24");
    // A null text writes an empty string and returns a nonzero status.
    EXPECT_NE(WEQ_DateStringToYMD(nullptr, ymd), 0);
    EXPECT_STREQ(ymd, "");
    EXPECT_NE(WEQ_DateStringToMD("20171224", nullptr), 0);
}

class DayOfWeek : public weq::test::TempFoldersTest {};

TEST_F(DayOfWeek, CountedFromTodayOfTheInjectedClock) {
    // The fixture's today is Friday 2017-11-24.
    struct Case {
        SYSTEMTIME date;
        int32_t day;
        const char *name;
    } cases[] = {
        {Date(2017, 11, 24), 5, "金"}, {Date(2017, 11, 26), 0, "日"}, {Date(2017, 11, 20), 1, "月"},
        {Date(2001, 1, 1), 1, "月"},   {Date(2004, 2, 29), 0, "日"},  {Date(2050, 12, 31), 6, "土"},
        {Date(1601, 1, 1), 1, "月"},   {Date(2017, 11, 22), 3, "水"}, {Date(2017, 11, 23), 4, "木"},
        {Date(2017, 11, 21), 2, "火"},
    };
    for (const auto &c : cases) {
        SYSTEMTIME d = c.date;
        EXPECT_EQ(WEQ_SetDayOfWeek(&d), c.day) << Ymd(c.date);
        EXPECT_EQ(d.wDayOfWeek, c.day);
        SYSTEMTIME e = c.date;
        // Prefilled with 'x' so that the expectation below shows the name was actually copied.
        char buffer[3] = {'x', 'x', 'x'};
        const char *name = WEQ_GetDayOfWeekText(&e, buffer);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, c.name) << Ymd(c.date);
        EXPECT_STREQ(buffer, c.name);
    }
    SYSTEMTIME invalid = Date(2017, 2, 30);
    // An invalid date counts as 0 days from today, so today's weekday, Friday (5), comes back.
    EXPECT_EQ(WEQ_SetDayOfWeek(&invalid), 5);  // today's
    SYSTEMTIME odd = Date(2017, 11, 26);
    // A stored 7 is out of range and gives null. Below, a stored 3 is used even though 2017-11-26
    // is a Sunday.
    odd.wDayOfWeek = 7;
    EXPECT_EQ(WEQ_GetDayOfWeekText(&odd, nullptr), nullptr);
    odd.wDayOfWeek = 3;  // a set field is taken as it is
    EXPECT_STREQ(WEQ_GetDayOfWeekText(&odd, nullptr), "水");
}

}  // namespace
