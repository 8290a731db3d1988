// Range queries over the route tree of the last search: paged listings and counts
// of the nodes whose time or distance lies in a band, and the check of a CSV file
// of nodes against a limit (`KVR_DIS_IsInTheRange`). The exports of
// `range_exports.cpp` are shells over these.
#pragma once

#include <cstdint>

#include "hostapi/host_state.h"

namespace kvr::host {

// The arrays a page of the band fills, one entry per node found.
struct RangeArrays {
    double *codes, *x, *y;
    int32_t *times, *dists;
};

// One page of at most `capacity` nodes whose `key` value lies in [lower, upper],
// from the cursor on when `more`, else from the first node; their times in
// `time_unit`. The number found; 0 with a NULL array (logged under export_name).
int32_t RangePage(int32_t capacity, const RangeArrays &out, int32_t lower, int32_t upper, int32_t more, Unit key,
                  Unit time_unit, const char *export_name);

// The number of nodes whose `key` value lies in [lower, upper].
int32_t RangeCount(int32_t lower, int32_t upper, Unit key);

// The range check of a CSV file of nodes: the number of lines within the limit,
// the rows written to out_file in modes 1 and up; -1 with its box on a file fault.
int32_t InTheRange(const char *in_file, const char *out_file, int32_t limit, int32_t by_distance, int32_t mode);

}  // namespace kvr::host
