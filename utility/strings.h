// The C++ forms of strings.cpp's exports for code inside the suite.
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace weq {

// 1 when the text is null or holds only blanks.
int32_t IsEmptyString(const char *text);

}  // namespace weq
