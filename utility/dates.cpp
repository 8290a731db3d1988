// Calendar dates: validity over the Gregorian calendar of years 1601 to 30827,
// stepping by one day, day counts and the day index counted from 2001-01-01.
// Counting uses the closed form of the Gregorian day number, which gives the
// same results as stepping day by day, at constant cost.
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "utility/export_guard.h"
#include "utility/logs.h"
#include "utility/text_walk.h"
#include "WEQ40.h"

namespace {

// Bounds of the valid range used by Valid. DayNumber and DateOfNumber work beyond them, so their
// results are checked against these bounds.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 30827;
// Returned by the text formatters: kStatusCut when snprintf's output did not fit, kStatusInvalid
// for a missing argument.
constexpr int32_t kStatusCut = static_cast<int32_t>(0x8007007A);
constexpr int32_t kStatusInvalid = static_cast<int32_t>(0x80070057);
// The folder that LogStepError writes its local log to; the tests read back the daily log of the
// same folder.
constexpr char kDateLogFolder[] = "TOOLS\\WEQ";

// Examples: 2004 is a leap year, 1900 is not (a century), and 2000 is (divisible by 400).
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `m` must be 1 to 12. Valid tests the month before calling this, and the `&&` short-circuits,
    // so no bad index is read.
    return (m == 2 && IsLeap(y)) ? 29 : days[m - 1];
}

// Checks only year, month and day; the time fields and wDayOfWeek are ignored.
bool Valid(const SYSTEMTIME &d) {
    return d.wYear >= kFirstYear && d.wYear <= kLastYear && d.wMonth >= 1 && d.wMonth <= 12 && d.wDay >= 1 &&
           d.wDay <= DaysInMonth(d.wYear, d.wMonth);
}

// Days since 1970-01-01 of a Gregorian date (proleptic), for any year.
int64_t DayNumber(int64_t y, int m, int d) {
    // Counts years from March, so the leap day falls at the end of a year. Example: 2001-01-01
    // gives y=2000, era=5, yoe=0, doy=(153*10+2)/5=306, and 5*146097+306-719468 = 11323.
    y -= m <= 2;
    // Rounds down for negative years, so `era` is a floor division.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DayNumber. Example: z=11323 becomes 730791; era=5, doe=306, yoe=0, mp=10, which
// gives d=1, m=1 and y=2000+1=2001.
void DateOfNumber(int64_t z, int64_t *y, int *m, int *d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

int64_t DayNumber(const SYSTEMTIME &d) { return DayNumber(d.wYear, d.wMonth, d.wDay); }

// 11323, computed once at static initialisation; each date index is DayNumber minus this.
const int64_t kBaseDay = DayNumber(2001, 1, 1);

void LogStepError(const char *text) { weq::SaveLocalLog(kDateLogFolder, text, 1); }

// A decimal number as the date texts hold it: optional blanks and sign, then
// digits; 0 when there are none.
int ParsePart(const char *s, size_t n) {
    // Stops at the first non-digit, so "ab" gives 0 and "-5" gives -5. Callers pass at most four
    // characters, so `v` stays below 10000.
    size_t i = 0;
    while (i < n && s[i] == ' ') ++i;
    bool neg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int v = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) v = v * 10 + (s[i] - '0');
    return neg ? -v : v;
}

struct DateParts {
    int year = 0, month = 0, day = 0;
};

// Year, month and day of the first min(len, 8) characters of a YYYYMMDD text,
// never reading past its NUL.
DateParts ParseDateText(const char *text, int32_t len) {
    DateParts p;
    if (text == nullptr || len <= 0) return p;
    // Stops at the first NUL within min(len, 8) bytes. Example: "201701" followed by NUL with len
    // 8 gives n=6, so the year and month are read and the day stays 0.
    size_t n = strnlen(text, len < 8 ? static_cast<size_t>(len) : 8);
    if (n > 0) p.year = ParsePart(text, n < 4 ? n : 4);
    // The month comes from characters 4 and 5 and the day from 6 and 7. With n=5 the month is read
    // from one character.
    if (n > 4) p.month = ParsePart(text + 4, (n < 6 ? n : 6) - 4);
    if (n > 6) p.day = ParsePart(text + 6, n - 6);
    return p;
}

// The parts are cast to uint16_t, so a negative part wraps to a large value that Valid refuses.
// The time fields and wDayOfWeek come out zero.
SYSTEMTIME DateOf(const DateParts &p) {
    SYSTEMTIME d{};
    d.wYear = static_cast<uint16_t>(p.year);
    d.wMonth = static_cast<uint16_t>(p.month);
    d.wDay = static_cast<uint16_t>(p.day);
    return d;
}

// Requires exactly eight bytes that are not blank according to IsBlankText.
bool IsEightCharDate(const char *text) {
    return text != nullptr && std::strlen(text) == 8 && !weq::IsBlankText(text);
}

}  // namespace

extern "C" {

int32_t WEQ_IsValidDate(const SYSTEMTIME *date) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return date != nullptr && Valid(*date) ? 1 : 0;
    });
}

int32_t WEQ_MakeNextDay(SYSTEMTIME *date) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (date == nullptr || !Valid(*date)) return 0;
        // For a valid date, day 31 is always the month's last day, so it goes straight to the next
        // month.
        if (date->wDay == 31) {
            date->wDay = 1;
            if (++date->wMonth > 12) {
                date->wMonth = 1;
                ++date->wYear;
            }
        } else {
            // If adding one makes the date invalid, the day was the month's last. Example:
            // 2005-02-28 gives 29, which is invalid, so it becomes 03-01.
            ++date->wDay;
            if (!Valid(*date)) {
                date->wDay = 1;
                if (++date->wMonth > 12) {
                    date->wMonth = 1;
                    ++date->wYear;
                }
            }
        }
        // Stepping from 30827-12-31 gives year 30828, which fails here: the step is logged and 0
        // returned.
        if (!Valid(*date)) {
            LogStepError("Internal Logic Error in WEQ_MakeNextDay");
            return 0;
        }
        return 1;
    });
}

int32_t WEQ_MakePrevDay(SYSTEMTIME *date) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (date == nullptr || !Valid(*date)) return 0;
        if (date->wDay == 1) {
            if (date->wMonth == 1) {
                // From 1601-01-01 the year becomes 1600, which the check below refuses.
                --date->wYear;
                date->wMonth = 12;
                date->wDay = 31;
            } else {
                --date->wMonth;
                // Starts at 31 and counts down until the date is valid. Example: from 2004-03-01,
                // Feb 31 and 30 are refused and 29 is kept.
                date->wDay = 31;
                while (date->wDay > 1 && !Valid(*date)) --date->wDay;
            }
        } else {
            --date->wDay;
        }
        if (!Valid(*date)) {
            LogStepError("Internal Logic Error in WEQ_MakPrevDay");
            return 0;
        }
        return 1;
    });
}

// The whole date is overwritten and its time fields cleared. The parsed day is returned, which is
// 0 when the text held none.
int32_t WEQ_MakeSystemDateFromAsc(SYSTEMTIME *date, const char *text, int32_t len) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (date == nullptr) return 0;
        *date = DateOf(ParseDateText(text, len));
        return date->wDay;
    });
}

int32_t WEQ_CountDays(const SYSTEMTIME *a, const SYSTEMTIME *b) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (a == nullptr || b == nullptr || !Valid(*a) || !Valid(*b)) return 0;
        // Gives b minus a, positive when b is later. The whole valid range spans about 10.7
        // million days, which fits in int32_t.
        return static_cast<int32_t>(DayNumber(*b) - DayNumber(*a));
    });
}

int32_t WEQ_CompareDate(const SYSTEMTIME *a, const SYSTEMTIME *b) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (a == nullptr || b == nullptr) return 0;
        // Compared in this order, and the first field that differs decides; wDayOfWeek is not
        // compared.
        const uint16_t SYSTEMTIME::*fields[] = {&SYSTEMTIME::wYear,   &SYSTEMTIME::wMonth,  &SYSTEMTIME::wDay,
                                               &SYSTEMTIME::wHour,   &SYSTEMTIME::wMinute, &SYSTEMTIME::wSecond,
                                               &SYSTEMTIME::wMilliseconds};
        for (auto f : fields) {
            if (a->*f != b->*f) return a->*f > b->*f ? 1 : -1;
        }
        return 0;
    });
}

int32_t WEQ_SetDayOfWeek(SYSTEMTIME *date) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (date == nullptr) return 0;
        SYSTEMTIME today{};
        plat::GetLocalTime(&today);
        // Counts the date's offset from the local clock's today and adds today's weekday. An
        // invalid date gives an offset of 0 and so takes today's weekday.
        int64_t d = WEQ_CountDays(&today, date) + today.wDayOfWeek;
        // A floored remainder keeps the result in 0 to 6. Example: d=-1 gives 6-(0%7)=6, and d=-7
        // gives 6-6=0.
        int64_t w = d >= 0 ? d % 7 : 6 - ((-d - 1) % 7);
        date->wDayOfWeek = static_cast<uint16_t>(w);
        return static_cast<int32_t>(w);
    });
}

const char *WEQ_GetDayOfWeekText(SYSTEMTIME *date, char *buffer) {
    return weq::Guarded(__func__, nullptr, [&]() -> const char * {
        // Index 0 is Sunday, matching wDayOfWeek.
        static const char *const names[7] = {"日", "月", "火", "水", "木", "金", "土"};
        if (date == nullptr) return nullptr;
        // A 0 is taken as unset and recomputed from the clock; any other stored value is used as
        // it stands, and values above 6 give null.
        if (date->wDayOfWeek == 0) WEQ_SetDayOfWeek(date);
        if (date->wDayOfWeek > 6) return nullptr;
        const char *name = names[date->wDayOfWeek];
        // Copies exactly three bytes, so `buffer` must hold at least three.
        if (buffer != nullptr) std::memcpy(buffer, name, 3);
        return name;
    });
}

int32_t WEQ_GetBaseDate(SYSTEMTIME *date) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (date == nullptr) return 0;
        *date = SYSTEMTIME{};
        date->wYear = 2001;
        date->wMonth = 1;
        date->wDay = 1;
        return 1;
    });
}

int32_t WEQ_GetDateIndex(const SYSTEMTIME *date) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (date == nullptr || !Valid(*date)) return -1;
        // Example: 2001-01-02 gives 1, and 2017-11-01 gives 6148.
        return static_cast<int32_t>(DayNumber(*date) - kBaseDay);
    });
}

int32_t WEQ_GetDateIndexFromAsc(const char *text) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (!IsEightCharDate(text)) return -1;
        SYSTEMTIME d = DateOf(ParseDateText(text, 8));
        // Goes through WEQ_GetDateIndex, so an invalid date such as "20050229" gives -1.
        return WEQ_GetDateIndex(&d);
    });
}

// An index beyond the calendar's range (before 1601-01-01 or after 30827-12-31)
// is reported as a failure with a cleared date, not as a date outside the range.
int32_t WEQ_MakeDateFromIndex(int32_t index, SYSTEMTIME *date) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (date == nullptr) return 0;
        *date = SYSTEMTIME{};
        int64_t y;
        int m, d;
        // The sum is taken in int64_t, so INT32_MAX or INT32_MIN cannot overflow. Example: -146097
        // gives 1601-01-01, while -146098 gives 1600-12-31, which is refused.
        DateOfNumber(kBaseDay + index, &y, &m, &d);
        if (y < kFirstYear || y > kLastYear) {
            // The message follows the sign of the index, the same two texts that stepping past
            // either end logs.
            LogStepError(index < 0 ? "Internal Logic Error in WEQ_MakPrevDay" : "Internal Logic Error in WEQ_MakeNextDay");
            return 0;
        }
        date->wYear = static_cast<uint16_t>(y);
        date->wMonth = static_cast<uint16_t>(m);
        date->wDay = static_cast<uint16_t>(d);
        return 1;
    });
}

int32_t WEQ_DateStringToYMD(const char *text, char *out) {
    return weq::Guarded(__func__, kStatusInvalid, [&]() -> int32_t {
        if (out == nullptr) return kStatusInvalid;
        if (text == nullptr) {
            out[0] = '\0';
            return kStatusInvalid;
        }
        DateParts p = ParseDateText(text, 8);
        // Example: "20170105" gives "2017/ 1/ 5", ten characters plus the NUL, so `out` needs 11
        // bytes. A part wider than its field makes the text longer and gives kStatusCut.
        int n = std::snprintf(out, 11, "%04d/%2d/%2d", p.year, p.month, p.day);
        return n >= 0 && n < 11 ? 0 : kStatusCut;
    });
}

int32_t WEQ_DateStringToMD(const char *text, char *out) {
    return weq::Guarded(__func__, kStatusInvalid, [&]() -> int32_t {
        if (out == nullptr) return kStatusInvalid;
        if (text == nullptr) {
            out[0] = '\0';
            return kStatusInvalid;
        }
        DateParts p = ParseDateText(text, 8);
        // `out` needs six bytes, for example "12/24" plus the NUL.
        int n = std::snprintf(out, 6, "%2d/%2d", p.month, p.day);
        return n >= 0 && n < 6 ? 0 : kStatusCut;
    });
}

int32_t WEQ_IsValidStringDate(const char *text) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!IsEightCharDate(text)) return 0;
        DateParts p = ParseDateText(text, 8);
        // Days outside 1 to 31 are refused before the conversion to uint16_t and the full check.
        if (p.day < 1 || p.day > 31) return 0;
        SYSTEMTIME d = DateOf(p);
        return Valid(d) ? 1 : 0;
    });
}

}  // extern "C"
