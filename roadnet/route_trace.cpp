/*
 * Reads back the route left by the object's last search and sums time and distance along it. Plain
 * routes, node lists and the flagged sums come from a bounded walk back through the predecessor
 * records. Traffic-rule routes go through WalkTrfRoute on the label buffer, allowed 64 steps per
 * node plus one. The named-link sums open the link-name file once per call and read each route
 * link's name record. A per-caller predicate then decides whether the link counts and whether it
 * adds the IC weight. TraceWholeRoute calls the node-list getters again and again with a larger
 * buffer until the whole route fits.
 */
#include "roadnet/route_trace.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "formats/slots.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/node_access.h"
#include "roadnet/search_kernels.h"
#include "roadnet/traffic_rule_search.h"
#include "utility/file_io.h"

namespace kvr {
namespace {

// Steps from the node back along the predecessors: visit(p, cur) for each step
// from cur to its predecessor p, until the origin, a node without predecessor,
// or visit returning false. A tree never needs more steps than it has nodes.
template <class Visit>
void WalkPredecessors(const CalcBuffer *records, int32_t count, int32_t origin, int32_t node, Visit &&visit) {
    // A node equal to the origin, or out of range, gives no steps at all, so callers see an empty
    // route rather than an error.
    if (node == origin || node < 0 || node >= count) return;
    int32_t cur = node;
    // The step cap equals the node count, so predecessor records that form a cycle end the walk
    // instead of looping forever.
    for (int32_t step = 0; step < count; ++step) {
        const int32_t p = records[cur].pred;
        if (p < 0 || p >= count) return;
        if (!visit(p, cur) || p == origin) return;
        cur = p;
    }
}

// The weight is clamped to [0, kUnreachedCost], so a negative setting adds nothing and a large one
// cannot push a link past the unreached cost.
int32_t IcWeight(const LibObject *lpDs) { return std::clamp(lpDs->lnICWeight, 0, kUnreachedCost); }

// Every link (a -> b, in travel order) of the last route from the origin to the
// node, in no particular order.
template <class Visit>
void ForEachRouteLink(const LibObject *lpDs, int32_t origin, int32_t node, uint32_t flags, Visit &&visit) {
    if ((flags & kTrfRoute) != 0) {
        if (!HasTrfBuffers(lpDs) || node < 0 || node >= lpDs->lnCalcNode) return;
        WalkTrfRoute(lpDs->lpCalcNode, lpDs->lpTrfLabel, origin, node, 64 * int64_t{lpDs->lnCalcNode} + 1,
                     [&](int32_t p, int32_t to) {
                         visit(p, to);
                         return true;
                     });
        return;
    }
    if (!HasSearchBuffers(lpDs)) return;
    // The predecessor walk always runs from the node toward the origin. After a reverse search,
    // travel goes from cur to p, so the pair is swapped to keep a -> b in travel order.
    const bool reverse = (lpDs->unCalcFlag & kReverseSearch) != 0;
    WalkPredecessors(lpDs->lpCalcBuffer, lpDs->lnCalcNode, origin, node, [&](int32_t p, int32_t cur) {
        if (reverse) {
            visit(cur, p);
        } else {
            visit(p, cur);
        }
        return true;
    });
}

// Sums over the route's links that count(link name record, a, slot) accepts.
template <class Counts>
int32_t SumNamedLinks(LibObject *lpDs, int32_t origin, int32_t node, uint32_t *time, uint32_t *distance,
                      uint32_t flags, Counts &&counts) {
    // Failure fills both outputs with 0xFFFFFFFF. A link-name file that will not open still
    // returns 1 with sums of 0.
    const bool routable = (flags & kTrfRoute) != 0 ? HasTrfBuffers(lpDs) : HasSearchBuffers(lpDs);
    if (!routable) {
        *time = 0xFFFFFFFF;
        *distance = 0xFFFFFFFF;
        return 0;
    }
    uint32_t sumTime = 0;
    uint32_t sumDist = 0;
    char path[260];
    FNAME_GetLinkNameFileName(path, lpDs->szWorkDir);
    weq::File file(path, weq::File::kReadRandom);
    if (file.IsOpen()) {
        ForEachRouteLink(lpDs, origin, node, flags, [&](int32_t a, int32_t b) {
            const int32_t link = LNK_GetLinkBetweenNodes(lpDs, a, b);
            LinkName name;
            // The record is zeroed first, so a link with no index between the nodes, or a failed
            // read, reaches the predicate as an all-zero name.
            std::memset(&name, 0, sizeof name);
            if (link >= 0) DDIJ_ReadLinkNameRecord(file.Handle(), link, &name);
            // Time and distance are stored per slot of the tail node. A pair with no slot from a
            // toward b is skipped and adds nothing.
            const int k = SlotToward(lpDs->lpCalcNode[a], b);
            if (k < 0) return;
            int32_t ic = 0;
            if (!counts(name, a, k, &ic)) return;
            sumTime += lpDs->lpCalcNode[a].time[k] + static_cast<uint32_t>(ic);
            sumDist += lpDs->lpCalcNode[a].dist[k];
        });
    }
    *time = sumTime;
    *distance = sumDist;
    return 1;
}

}  // namespace

int32_t DDIJ_GetCalcRoute(LibObject *lpDs, int32_t origin, int32_t node, int32_t *count, int32_t *nodes) {
    // *count is read as the buffer capacity before it is overwritten with the number of nodes
    // written.
    const int32_t capacity = *count;
    if (capacity < 1 || nodes == nullptr) {
        *count = 0;
        return 0;
    }
    int32_t n = 0;
    // The node itself comes first, so a route where node equals origin still yields a count of 1.
    nodes[n++] = node;
    if (HasSearchBuffers(lpDs)) {
        WalkPredecessors(lpDs->lpCalcBuffer, lpDs->lnCalcNode, origin, node, [&](int32_t p, int32_t) {
            nodes[n++] = p;
            // Returning false once the buffer is full stops the walk. Nodes farther back toward
            // the origin are then dropped.
            return n < capacity;
        });
    }
    *count = n;
    // The list was filled from the node backward. It is reversed into origin-to-node order except
    // after a reverse search, whose route already runs from node to origin.
    if ((lpDs->unCalcFlag & kReverseSearch) == 0) std::reverse(nodes, nodes + n);
    return n;
}

int32_t DDIJ_GetCalcRouteTrf(LibObject *lpDs, int32_t origin, int32_t node, int32_t *count, int32_t *nodes,
                             int32_t distFlag) {
    if (!HasTrfBuffers(lpDs) || node < 0 || node >= lpDs->lnCalcNode) {
        *count = 0;
        return kUnreachedCost;
    }
    return DijTraceTrfRoute(lpDs->lpCalcNode, lpDs->lpTrfLabel, origin, node, count, nodes, distFlag);
}

bool TraceWholeRoute(LibObject *lpDs, int32_t origin, int32_t node, bool traffic_rules, std::vector<int32_t> *nodes) {
    nodes->clear();
    if (lpDs == nullptr || origin < 0 || origin >= lpDs->lnCalcNode || node < 0 || node >= lpDs->lnCalcNode)
        return false;
    if (traffic_rules && !HasTrfBuffers(lpDs)) return false;
    if (!traffic_rules && !HasSearchBuffers(lpDs)) return false;
    // A route visits each node at most once, a traffic-rule route each node at most
    // once per way in; grown until the whole route fits, from a size most routes
    // fit in (filling a list the size of the network costs more than the trace).
    const int64_t limit = traffic_rules ? 64 * int64_t{lpDs->lnCalcNode} + 1 : int64_t{lpDs->lnCalcNode} + 1;
    // Example: a 5000-node route in a 10000-node network. The first pass at 4096 fills the buffer,
    // so it doubles to 8192. There count 5000 < 8192 and the list is trimmed to 5000.
    int64_t capacity = std::min<int64_t>(limit, 4096);
    for (;;) {
        const int32_t cap = static_cast<int32_t>(std::min<int64_t>(capacity, INT32_MAX));
        nodes->assign(static_cast<size_t>(cap), -1);
        int32_t count = cap;
        if (traffic_rules)
            DDIJ_GetCalcRouteTrf(lpDs, origin, node, &count, nodes->data(), 0);
        else
            DDIJ_GetCalcRoute(lpDs, origin, node, &count, nodes->data());
        // A count of 0 means no usable route. For the traffic-rule variant this covers missing
        // labels and labels that lead round a loop.
        if (count < 1) {
            nodes->clear();
            return false;
        }
        // A count below the capacity proves the route ended inside the buffer. At the limit or at
        // INT32_MAX, what was read is kept as is.
        if (count < cap || capacity >= limit || cap == INT32_MAX) {
            nodes->resize(static_cast<size_t>(count));
            return true;
        }
        capacity = std::min<int64_t>(limit, capacity * 2);
    }
}

int32_t DDIJ_GetNodeDSecTimeTrf(const LibObject *lpDs, int32_t node) { return DijMinTrfLabel(lpDs->lpTrfLabel, node); }

int32_t TrfRouteSum(const LibObject *lpDs, int32_t origin, int32_t node, bool byDistance) {
    if (!HasTrfBuffers(lpDs) || node < 0 || node >= lpDs->lnCalcNode) return kUnreachedCost;
    uint32_t sum = 0;
    const TrfWalk walk = WalkTrfRoute(lpDs->lpCalcNode, lpDs->lpTrfLabel, origin, node,
                                      64 * int64_t{lpDs->lnCalcNode} + 1, [&](int32_t p, int32_t to) {
                                          sum += LinkCostBetween(lpDs->lpCalcNode, p, to, byDistance);
                                          return true;
                                      });
    // Only a walk that reached the origin gives a sum. A loop or a missing label yields
    // kUnreachedCost rather than a partial total.
    return walk == TrfWalk::kEnded ? static_cast<int32_t>(sum) : kUnreachedCost;
}

int32_t DDIJ_GetAttribTimeDist(LibObject *lpDs, int32_t origin, int32_t node, uint32_t *time, uint32_t *distance,
                               uint32_t flags, int32_t classCount, const int32_t *classes) {
    const int32_t ic = IcWeight(lpDs);
    return SumNamedLinks(lpDs, origin, node, time, distance, flags,
                         [&](const LinkName &name, int32_t, int, int32_t *icOut) {
                             // With no class list, every link is rejected, so the call returns 1
                             // with both sums 0.
                             if (classCount <= 0 || classes == nullptr) return false;
                             if (std::find(classes, classes + classCount, int32_t{name.roadClass}) ==
                                 classes + classCount) {
                                 return false;
                             }
                             // Only links whose road flag has the toll-gate bit add the clamped IC
                             // weight to their time.
                             if ((name.roadFlag & road_flag::kTollGate) != 0) *icOut = ic;
                             return true;
                         });
}

int32_t DDIJ_GetRoadFlagTimeDist(LibObject *lpDs, int32_t origin, int32_t node, uint32_t *time, uint32_t *distance,
                                 uint32_t flags, uint8_t mask) {
    const int32_t ic = IcWeight(lpDs);
    constexpr uint8_t kNotOrdinary = road_flag::kUsableSlot | road_flag::kHighway | road_flag::kFerry |
                                     road_flag::kRailroad | road_flag::kParking | road_flag::kPedestrian;
    return SumNamedLinks(lpDs, origin, node, time, distance, flags,
                         [&](const LinkName &name, int32_t a, int k, int32_t *icOut) {
                             uint8_t f = name.roadFlag;
                             // A real road class carrying none of the special-road flags is
                             // treated as if it had kUsableSlot. A mask containing that bit
                             // therefore selects ordinary roads.
                             if (name.roadClass < kDummyRoadClass && (f & kNotOrdinary) == 0) {
                                 f |= road_flag::kUsableSlot;
                             }
                             if ((f & mask) == 0) return false;
                             // The attribute array holds 8 slots per node. The IC weight follows
                             // the slot attribute here, not the road flag of the name record.
                             if (lpDs->lpCalcAttribute != nullptr &&
                                 (lpDs->lpCalcAttribute[8 * int64_t{a} + k] & kIcSlot) != 0) {
                                 *icOut = ic;
                             }
                             return true;
                         });
}

int32_t DijSumFlaggedTimeDist(int32_t origin, int32_t node, uint32_t *time, uint32_t *distance, uint32_t flags,
                              const CalcBuffer *records, const LibObject *lpDs) {
    *time = 0;
    *distance = 0;
    // Both outputs are zeroed first, so every return, including the failures, leaves 0 in them.
    if (origin < 0 || node < 0) return 0;
    if (origin == node) return 1;
    if (lpDs == nullptr || lpDs->lpCalcNode == nullptr || lpDs->lpCalcAttribute == nullptr || records == nullptr) {
        return 0;
    }
    const bool reverse = (flags & kReverseSearch) != 0;
    const uint8_t mask = static_cast<uint8_t>(flags & 0xFF);
    const int32_t ic = IcWeight(lpDs);
    uint32_t sumTime = 0;
    uint32_t sumDist = 0;
    WalkPredecessors(records, lpDs->lnCalcNode, origin, node, [&](int32_t p, int32_t cur) {
        // After a reverse search, travel runs from cur to p, so the slot and its attribute belong
        // to cur, not to the predecessor.
        const int32_t owner = reverse ? cur : p;
        const int k = SlotToward(lpDs->lpCalcNode[owner], reverse ? p : cur);
        if (k < 0) return true;
        const uint8_t attr = lpDs->lpCalcAttribute[8 * int64_t{owner} + k];
        // Links whose attribute shares no bit with the low byte of the flags are skipped, but the
        // walk goes on to the origin.
        if ((attr & mask) == 0) return true;
        sumTime += lpDs->lpCalcNode[owner].time[k] + ((attr & kIcSlot) != 0 ? static_cast<uint32_t>(ic) : 0u);
        sumDist += lpDs->lpCalcNode[owner].dist[k];
        return true;
    });
    *time = sumTime;
    *distance = sumDist;
    return 1;
}

}  // namespace kvr
