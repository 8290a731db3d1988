// Sorted code arrays and the Common Index {code, record number, city code}, with
// the window search that every code lookup of the compile uses.
#pragma once

#include <cstdint>

#include "formats/network_files.h"

namespace kvr {

// The in-memory form of node.idx and link.idx.
struct CommonIndex {
    double code;
    int32_t record;
    uint32_t city;
};
static_assert(sizeof(CommonIndex) == sizeof(NodeIndex) && sizeof(CommonIndex) == sizeof(LinkIndex));
static_assert(offsetof(CommonIndex, record) == offsetof(NodeIndex, node) &&
              offsetof(CommonIndex, city) == offsetof(NodeIndex, city));

// Window size below which the search scans instead of halving.
inline constexpr int64_t kSearchWindow = 512;

// Sorts codes ascending in place and reports any pair left out of order ("Sort
// Error"). 0 only when the dialog was cancelled at the start.
int SortIndex(int64_t count, double *codes, int32_t code_length);
int SortCommonIndex(int64_t count, CommonIndex *index, int32_t code_length);

// Halves [lo, hi) while it holds more than 512 entries, then scans it: the first
// equal entry of the window. -1 when none.
int64_t WindowSearch(double code, int64_t count, const double *codes, int32_t code_length);
int64_t WindowSearch(double code, int64_t count, const CommonIndex *index, int32_t code_length);

// 1 when the code is in the sorted array.
int IsCodeInIndex(double code, int64_t count, const double *codes, int32_t code_length);

// The record number of the entry with the code, or -1.
int32_t SearchCommonIndex(double code, int64_t count, const CommonIndex *index, int32_t code_length);

}  // namespace kvr
