// Visiting orders of road points over the loaded network: the table of road
// times or distances between the points from route searches on the default
// object, then the optimiser, then the points handed back in the new order.
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace kvr::anl {

// The most points a table can take: n x n cells must fit a signed 32-bit count.
constexpr int32_t kMostOrderPoints = 46340;

// The cost of point i to point j (row = origin) into table[i * n + j], in tenths
// of a second or metres, from searches on the loaded network (plain or
// traffic-rule as the host state says); `internal` are the points' internal node
// numbers, `codes` their real codes, `flags` the search flags of each point. The
// search of a row aims at its farthest point; on the plain network only costs not
// above the target's are taken from it, since those are settled, and every point
// still without a cost gets a search of its own (with that point's flags). Sets
// the distance flag of the host state. 1, or 0 when a search fails.
int32_t MakeMiniDijTable(int32_t n, const int32_t *internal, const double *codes, const int16_t *flags,
                         bool by_distance, int32_t *table);

// The whole visiting-order calculation of the host exports: the free points
// sorted by real code (n >= 4), the table, the optimiser and the four arrays
// rewritten in the new order, prefecture and id from the network's codes. 1, or
// 0: a bad count or no memory (a box, the arrays untouched), a point not in the
// network, a failed search or optimiser (the arrays left sorted).
int32_t CalcOptOrder(HWND owner, int32_t n, int32_t *data, int16_t *pref, int32_t *id, int16_t *flags,
                     int32_t fix_flag, bool by_distance);

}  // namespace kvr::anl
