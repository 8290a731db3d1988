// The C++ forms of number_text.cpp's exports for code inside the suite.
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace weq {

// A coordinate text as millionths of a degree.
int32_t TextXYtoLong(const char *text, int32_t len);

}  // namespace weq
