// The C++ forms of index_search.cpp's exports for code inside the suite.
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace weq {

// Sorts the index by key (number keys).
int32_t SortCommonIndex(int32_t count, WeqCommonIndex *items);

// The first item of the sorted index with the key, or -1.
int32_t SearchFirst(double key, int32_t count, const WeqCommonIndex *items);

}  // namespace weq
