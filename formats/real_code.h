// Real codes of road points and road sections.
//
// A code is 8 bytes in every record. With a code length of 14 it is a double
// holding a whole number of at most 14 digits; with 18 it is the bit pattern of
// a signed 64-bit integer kept in the same 8 bytes. Zero means "no code" in
// both forms. Codes of 18 digits are compared as the integers they hold.
#pragma once

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace kvr {

inline constexpr int32_t kCodeLength14 = 14;
inline constexpr int32_t kCodeLength18 = 18;

inline constexpr bool IsValidCodeLength(int32_t code_length) {
    return code_length == kCodeLength14 || code_length == kCodeLength18;
}

// Codes of the dummy links that join twin road points lie above these bases,
// counting up from base + 1.
inline constexpr double kDummyCodeBase14 = 99000000000000.0;
inline constexpr int64_t kDummyCodeBase18 = 990000000000000000LL;

// The 8 raw bytes of a code field as an int64.
inline int64_t CodeBits(double code) { return std::bit_cast<int64_t>(code); }

// The code field that holds `value` in the given form (14: as a double; 18: its bits).
inline double MakeCode(int64_t value, int32_t code_length) {
    return code_length == kCodeLength18 ? std::bit_cast<double>(value) : static_cast<double>(value);
}

// The whole number a code field holds (14: the double truncated; 18: its bits).
inline int64_t CodeValue(double code, int32_t code_length) {
    if (code_length == kCodeLength18) return std::bit_cast<int64_t>(code);
    // Out-of-range doubles would be undefined to convert; no valid code is near.
    if (!(code > -9.2e18 && code < 9.2e18)) return 0;
    return static_cast<int64_t>(code);
}

// Zero code: both 0.0 and -0.0 count as none in the 14-digit form.
inline bool IsZeroCode(double code, int32_t code_length) {
    return code_length == kCodeLength18 ? CodeBits(code) == 0 : code == 0.0;
}

inline bool CodeLess(double a, double b, int32_t code_length) {
    if (code_length == kCodeLength18) return CodeBits(a) < CodeBits(b);
    return a < b;
}

inline bool CodeEqual(double a, double b, int32_t code_length) {
    if (code_length == kCodeLength18) return CodeBits(a) == CodeBits(b);
    return a == b;
}

// Strict weak order on code fields, for sorts and binary searches.
struct CodeOrder {
    int32_t code_length = kCodeLength14;
    bool operator()(double a, double b) const { return CodeLess(a, b, code_length); }
};

// The code of dummy link number n (n counts from 1).
inline double DummyLinkCode(int64_t n, int32_t code_length) {
    if (code_length == kCodeLength18) return std::bit_cast<double>(kDummyCodeBase18 + n);
    return kDummyCodeBase14 + static_cast<double>(n);
}

// Number n of a dummy link code, 0 when the code is not above the dummy base.
inline int64_t DummyLinkNumber(double code, int32_t code_length) {
    if (code_length == kCodeLength18) {
        int64_t v = CodeBits(code);
        return v > kDummyCodeBase18 ? v - kDummyCodeBase18 : 0;
    }
    if (!(code > kDummyCodeBase14 && code < 9.2e18)) return 0;
    return static_cast<int64_t>(code - kDummyCodeBase14);
}

// Writes the code as messages show it: "%014.0lf" for 14 digits, "%018lld" for 18.
inline int FormatCode(char *out, size_t size, double code, int32_t code_length) {
    if (code_length == kCodeLength18) return std::snprintf(out, size, "%018" PRId64, CodeBits(code));
    return std::snprintf(out, size, "%014.0lf", code);
}

}  // namespace kvr
