// Real codes of MSR road data, composed from a prefecture code p and a number n
// (a road point or road section number within its prefecture). Every reader of
// MSR data composes its codes here, so a section and its shape always agree.
#pragma once

#include <cmath>
#include <cstdint>

#include "formats/real_code.h"

namespace kvr {

inline constexpr double kMsrPrefectureScale14 = 1e12;
inline constexpr int64_t kMsrPrefectureScale18 = 10000000000000000LL;

// The code of (p, n) in the given form:
//   14 digits: the double p × 10^12 + n;
//   18 digits: the bits of the 64-bit integer p × 10^16 + n, n truncated.
// False (and *code 0) when the 18-digit code does not fit in 64 bits or n is not
// a finite number there.
inline bool ComposeMsrCode(int64_t prefecture, double number, int32_t code_length, double *code) {
    *code = 0.0;
    if (code_length != kCodeLength18) {
        *code = static_cast<double>(prefecture) * kMsrPrefectureScale14 + number;
        return true;
    }
    // Doubles at or past ±2^63 have no int64 value.
    if (!std::isfinite(number) || number >= 9223372036854775808.0 || number < -9223372036854775808.0) return false;
    const auto n = static_cast<int64_t>(number);
    int64_t value = 0;
    if (__builtin_mul_overflow(prefecture, kMsrPrefectureScale18, &value) ||
        __builtin_add_overflow(value, n, &value))
        return false;
    *code = MakeCode(value, code_length);
    return true;
}

// The city code of a road section: p × 1000 + city when the city is at least 1,
// else the city as read.
// Held at the int64 bounds when it does not fit.
inline int64_t ComposeMsrCity(int64_t prefecture, int64_t city) {
    if (city < 1) return city;
    int64_t value = 0;
    if (__builtin_mul_overflow(prefecture, int64_t{1000}, &value) || __builtin_add_overflow(value, city, &value))
        return prefecture < 0 ? INT64_MIN : INT64_MAX;
    return value;
}

}  // namespace kvr
