// Number texts: coordinates in millionths of a degree, thousands commas, times of
// day and the degree.minute.second.1/256 coordinate text.
#include "utility/number_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "utility/export_guard.h"
#include "utility/text_walk.h"
#include "WEQ40.h"

namespace {

constexpr size_t kXYTextMax = 32;
constexpr int kXYDecimals = 6;
constexpr size_t kTimeTextMax = 63;
constexpr size_t kLeadingBlanks = 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNumberPrefix(char c) { return c == '$' || c == '+' || c == '-' || c == '@' || c == '\\'; }

// A signed decimal integer as strtol reads it (optional sign, then digits up to
// the first other character), clamped to the 32-bit range.
int32_t ToInt32(const std::string &s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > static_cast<int64_t>(INT32_MAX) + 1) v = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (neg) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// A decimal integer part of a time text; 0 when empty or not numeric.
int32_t PartValue(const std::string &s) { return ToInt32(s); }

// Accepts a format with exactly one floating conversion (flags, width and
// precision as digits) and any number of "%%".
bool IsSingleFloatFormat(const char *f) {
    int conversions = 0;
    for (const char *p = f; *p != '\0'; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p != '\0' && std::strchr("-+ #0'", *p) != nullptr) ++p;
        while (IsDigit(*p)) ++p;
        if (*p == '.') {
            ++p;
            while (IsDigit(*p)) ++p;
        }
        if (*p == 'l') ++p;
        if (*p == '\0' || std::strchr("fFeEgGaA", *p) == nullptr) return false;
        ++conversions;
    }
    return conversions == 1;
}

}  // namespace

namespace weq {

int32_t TextXYtoLong(const char *text, int32_t len) {
    if (text == nullptr || len <= 0) return 0;
    size_t n = strnlen(text, std::min(static_cast<size_t>(len), kXYTextMax));
    std::string kept;
    int decimals = -1;  // kept characters after the first '.', -1 before it
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '.') {
            if (decimals < 0) decimals = 0;
            continue;
        }
        if (!IsDigit(c) && c != '+' && c != '-') continue;
        if (decimals >= kXYDecimals) continue;
        kept += c;
        if (decimals >= 0) ++decimals;
    }
    for (int d = decimals < 0 ? 0 : decimals; d < kXYDecimals; ++d) kept += '0';
    return ToInt32(kept);
}

char *InsertDigitComma(char *text, int32_t len) {
    if (text == nullptr || len <= 0) return text;
    const size_t n = strnlen(text, static_cast<size_t>(len));
    size_t pos = 0;
    while (pos + 3 < n) {
        if (!IsDigit(text[pos])) {
            ++pos;
            continue;
        }
        size_t run = pos, end = pos;
        while (end < n && IsDigit(text[end])) ++end;
        size_t start = (run > 0 && IsNumberPrefix(text[run - 1])) ? run - 1 : run;
        if (end - run >= 4 && start > 0 && text[start - 1] == ' ') {
            // at = where the next ',' goes: three digits left of the run's end or of
            // the comma before; each insertion moves the bytes left of it one byte
            // into the blank before the number.
            size_t at = end - 3;
            while (at > run && start > 0 && text[start - 1] == ' ') {
                std::memmove(text + start - 1, text + start, at - start);
                text[at - 1] = ',';
                --start;
                --run;
                at = at - 1 >= 3 ? at - 4 : 0;
            }
        }
        pos = end;
    }
    size_t i = 0;
    while (i < n && text[i] == ' ') ++i;
    return i < n ? text + i : text;
}

}  // namespace weq

extern "C" {

// Digits beyond the sixth decimal are dropped: a value is always read in
// millionths of a degree, never scaled by ten per extra digit.
int32_t WEQ_TextXYtoLong(const char *text, int32_t len) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::TextXYtoLong(text, len);
    });
}

char *WEQ_InsertDigitComma(char *text, int32_t len) {
    return weq::Guarded(__func__, nullptr, [&]() -> char * { return weq::InsertDigitComma(text, len); });
}

// Every removal pulls the rest of the text one byte left; the scan then moves
// past the byte that came into the comma's place.
char *WEQ_RemoveDigitComma(char *text, int32_t len) {
    return weq::Guarded(__func__, nullptr, [&]() -> char * {
        if (text == nullptr || len <= 0) return text;
        for (int32_t i = 0; i < len - 1 && text[i] != '\0'; ++i) {
            if (text[i] == ',') std::memmove(text + i, text + i + 1, std::strlen(text + i + 1) + 1);
        }
        return text;
    });
}

// The format is the caller's: only a format with one floating conversion is used,
// any other gives an empty text, so a stray %s or %n can never read or write
// through the value.
char *WEQ_printf(char *out, int32_t size, const char *format, double value) {
    return weq::Guarded(__func__, nullptr, [&]() -> char * {
        if (out == nullptr || size <= 0) return out;
        if (format == nullptr || !IsSingleFloatFormat(format)) {
            out[0] = '\0';
            return out;
        }
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wformat-nonliteral"
        int need = std::snprintf(nullptr, 0, format, value);
        std::string text(kLeadingBlanks, ' ');
        if (need > 0) {
            std::string value_text(static_cast<size_t>(need) + 1, '\0');
            std::snprintf(value_text.data(), value_text.size(), format, value);
            text += value_text.c_str();
        }
    #pragma GCC diagnostic pop
        weq::CopyCut(out, static_cast<size_t>(size), text.c_str());
        return WEQ_InsertDigitComma(out, static_cast<int32_t>(std::strlen(out)));
    });
}

int32_t WEQ_MakeTimeFromAsc(const char *text, int32_t len) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (text == nullptr || len <= 0) return 0;
        std::string t(text, strnlen(text, std::min(static_cast<size_t>(len), kTimeTextMax)));
        weq::TrimBlanks(t.data());
        t.resize(std::strlen(t.c_str()));
        std::string hours, minutes;
        size_t colon = t.find(':');
        if (colon != std::string::npos) {
            hours = t.substr(0, colon);
            for (size_t i = colon + 1; i < t.size(); ++i)
                if (t[i] != ':') minutes += t[i];
        } else if (t.size() < 3) {
            minutes = t;
        } else {
            hours = t.substr(0, t.size() - 2);
            minutes = t.substr(t.size() - 2);
        }
        int64_t v = static_cast<int64_t>(PartValue(hours)) * 60 + PartValue(minutes);
        return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v));
    });
}

double WEQ_ConvertStringXYToDouble(const char *text) {
    return weq::Guarded(__func__, 0.0, [&]() -> double {
        if (text == nullptr || std::strlen(text) < 2) return 0.0;
        std::string rest(text + weq::CharLen(text));
        double parts[3] = {0.0, 0.0, 0.0};
        size_t from = 0;
        for (int k = 0; k < 3; ++k) {
            size_t dot = rest.find('.', from);
            parts[k] = std::atof(rest.substr(from, dot == std::string::npos ? std::string::npos : dot - from).c_str());
            if (dot == std::string::npos) {
                from = std::string::npos;
                break;
            }
            from = dot + 1;
        }
        double fraction = 0.0;
        if (from != std::string::npos) fraction = std::atof(rest.substr(rest.rfind('.') + 1).c_str());
        return parts[0] + parts[1] / 60.0 + parts[2] / 3600.0 + fraction / 921600.0;
    });
}

// Degrees whose count of 1/256 seconds does not fit the 32-bit result (or are
// not a number) give an empty text and 0.
int32_t WEQ_ConvertDoubleToStringXY(double degrees, const char *prefix, char *out, int32_t size) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (out == nullptr || size <= 0) return 0;
        if (!std::isfinite(degrees) || std::fabs(degrees) >= 2330.0) {
            out[0] = '\0';
            return 0;
        }
        if (prefix == nullptr) prefix = "";
        double r = degrees;
        const int32_t d = static_cast<int32_t>(r);
        r = (r - d) * 60.0;
        const int32_t m = static_cast<int32_t>(r);
        r = (r - m) * 60.0;
        const int32_t s = static_cast<int32_t>(r);
        r = (r - s) * 256.0;
        const int32_t f = static_cast<int32_t>(r);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", d, m, s, f);
        std::string text = std::string(prefix) + buf;
        weq::CopyCut(out, static_cast<size_t>(size), text.c_str());
        return ((d * 60 + m) * 60 + s) * 256 + f;
    });
}

}  // extern "C"
