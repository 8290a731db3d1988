// What an accepted network must do for the fuzz targets: answer a route search
// in its load mode and give back a route made of valid node numbers from the
// origin to the target. A refused load leaves the object empty.
#pragma once

#include <vector>

#include "KVRLIB40.h"
#include "fuzz/fuzz_support.h"
#include "roadnet/lib_object.h"
#include "roadnet/route_dispatch.h"
#include "roadnet/route_trace.h"

namespace kvr::fuzz {

inline void CheckEmpty(const LibObject *o) {
    const void *blocks[] = {o->lpNodeLoc,       o->lpNodeIndex,   o->lpCalcNode,   o->lpReverseCalcNode,
                            o->lpTrafRule,      o->lpRtWeight,    o->lpLinkNodeIndex, o->lpCalcBuffer,
                            o->lpLinkIndex,     o->lpNodeLinkIndex, o->lpDrawMap,  o->lpShape};
    for (const void *block : blocks) FUZZ_CHECK(block == nullptr);
    FUZZ_CHECK(o->bLoaded == 0);
}

// Searches from node 0 to the last node and a middle one, and traces what was reached.
inline void CheckRoutes(LibObject *o, bool traffic_rules) {
    const int32_t n = o->lnCalcNode;
    FUZZ_CHECK(n >= 1);
    for (const int32_t target : {n - 1, n / 2}) {
        const int32_t found = traffic_rules ? DDIJ_CalcRouteTrf(o, 0, target, 0) : DDIJ_CalcRoute(o, 0, target, 0);
        FUZZ_CHECK(found == 0 || found == 1);
        std::vector<int32_t> nodes(static_cast<size_t>(n) + 1, -7);
        int32_t count = n + 1;
        if (traffic_rules) {
            DDIJ_GetCalcRouteTrf(o, 0, target, &count, nodes.data(), 0);
        } else {
            if (DDIJ_GetNodeDSecTime(o, target) == static_cast<uint32_t>(kUnreachedCost)) continue;
            DDIJ_GetCalcRoute(o, 0, target, &count, nodes.data());
            FUZZ_CHECK(count >= 1 && nodes[0] == 0 && nodes[count - 1] == target);
        }
        FUZZ_CHECK(count >= 0 && count <= n + 1);
        for (int32_t i = 0; i < count; ++i) FUZZ_CHECK(nodes[i] >= 0 && nodes[i] < n);
    }
}

}  // namespace kvr::fuzz
