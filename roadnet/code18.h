// 18-digit codes travel as the bits of a signed 64-bit integer inside a double.
#pragma once

#include <cstdint>

#include "formats/real_code.h"

namespace kvr {

inline int64_t Code18DToInt64(double code) { return CodeBits(code); }
inline double Int64ToCode18D(int64_t value) { return MakeCode(value, kCodeLength18); }

// Decimal text read as a signed 64-bit integer (leading blanks, optional sign,
// digits up to the first other character; none gives 0; beyond the range the
// largest or smallest value), returned as the double carrying its bits.
double Code18DTextToDouble(const char *text);

}  // namespace kvr
