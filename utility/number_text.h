// The C++ forms of number_text.cpp's exports for code inside the suite.
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace weq {

// A coordinate text as millionths of a degree.
int32_t TextXYtoLong(const char *text, int32_t len);

// Puts thousands commas, in place, into the blank-padded numbers of the first len
// bytes of text (each comma takes a blank before its number). Returns text past
// its leading blanks (text itself when it is all blanks, NULL or len <= 0).
char *InsertDigitComma(char *text, int32_t len);

}  // namespace weq
