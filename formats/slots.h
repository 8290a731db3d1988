// Finding a node's slot toward a neighbour in its mapcalc.dat record.
#pragma once

#include <cstdint>

#include "formats/network_files.h"

namespace kvr {

// The first slot of the node whose neighbour is `neighbour`, -1 when none. All
// eight slots are looked at, so a node whose slots are not packed is still read
// the same way by every caller. Two links between the same pair of nodes share
// the first one's slot: the searches, the route sums, the traffic rules and the
// right-turn test all take that one.
inline int SlotToward(const CalcNode &node, int32_t neighbour) {
    for (int s = 0; s < kSlotCount; ++s)
        if (node.neighbour[s] == neighbour) return s;
    return -1;
}

}  // namespace kvr
