// Searches under turn prohibitions that depend on how a node was entered.
//
// A route that enters node w from u arrives through w's in-slot (w's first slot
// back to u); w's arrival code is in-slot x 8 + the in-slot by which u itself was
// entered (the origin has code 0). TrafRule byte s of node n, bit 7 - k set:
// after arriving through in-slot s, leaving n through slot k is prohibited.
//
// Each node keeps one label per arrival code, and may be expanded again with a
// dearer label as often as its allowance says (trf::Prepare, to be run before
// the searches). The labels' meaning depends on the list's expansion
// order, so these searches keep the sorted open list.
//
// Like the ordinary searches they read a SearchGraph and write only their
// SearchSpace: no allocation, no log. No link mask, slot attribute or IC weight
// takes part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "formats/network_files.h"
#include "roadnet/route_buffers.h"
#include "roadnet/search_kernels.h"

namespace kvr {

inline constexpr uint16_t kNoArrival = 64;

// Search record of the traffic-rule searches (32 bytes per node).
struct TrfSearchRecord {
    int32_t cost;  // of the label the node stands in the list with
    int32_t pred;  // -1: these searches keep no predecessors
    int32_t prev;
    int32_t next;
    uint16_t arrival;         // code of that label; kNoArrival none
    uint16_t expanded;        // 1 once expanded
    uint16_t reExpansions;    // re-expansions left
    uint16_t allowance;       // set by trf::Prepare
    uint8_t expandedCodes[8];  // code c is bit 7 - c % 8 of byte c / 8
};
static_assert(sizeof(TrfSearchRecord) == kTrfCalcBufferSize && std::is_standard_layout_v<TrfSearchRecord>);
static_assert(offsetof(TrfSearchRecord, arrival) == 16 && offsetof(TrfSearchRecord, expanded) == 18 &&
              offsetof(TrfSearchRecord, reExpansions) == 20 && offsetof(TrfSearchRecord, allowance) == 22 &&
              offsetof(TrfSearchRecord, expandedCodes) == 24);

namespace trf {

// Sets every node's allowance in space.trfRecords: for each node with a
// prohibition, the number of ways on from the neighbours whose own arrivals
// permit coming to it. The searches keep the allowances, so once per graph and
// space is enough.
void Prepare(const SearchGraph &graph, SearchSpace &space);

// From request.origin over graph.forward under graph.trafRule, keyed by
// request.key, into space.trfRecords and space.labels. Stop kTarget ends at the
// target (one outside 0..count-1 means none: search all); kAll searches all;
// kLimit is not offered (0, nothing written). Nodes marked in graph.closedNodes
// are not entered. 1 when the target was reached or there is none; 0 for an
// origin out of range or without a passable slot, or an unreached target.
int32_t Search(const SearchGraph &graph, const SearchRequest &request, SearchSpace &space);

}  // namespace trf

// The traffic-rule searches by their usual names; the target as above.
inline void DijPrepareTrfCounts(const SearchGraph &graph, SearchSpace &space) { trf::Prepare(graph, space); }
inline int32_t DijSearchTimeTrf(const SearchGraph &graph, int32_t origin, int32_t target, SearchSpace &space) {
    return trf::Search(graph, {origin, SearchStop::kTarget, target, SearchKey::kTime}, space);
}
inline int32_t DijSearchDistTrf(const SearchGraph &graph, int32_t origin, int32_t target, SearchSpace &space) {
    return trf::Search(graph, {origin, SearchStop::kTarget, target, SearchKey::kDistance}, space);
}

// Least of the node's 64 labels (signed), 0x40000000 when none is below it.
int32_t DijMinTrfLabel(const uint32_t *labels, int32_t node);

// How a walk back along the labels ended.
enum class TrfWalk {
    kNoLabel,  // the node has no label at all; nothing visited
    kEnded,    // at the origin, at an empty in-slot, or after maxSteps steps
    kLoop,     // the labels lead round a loop (zero-cost links tie their labels):
               // the walk would come back to a node by an arrival it has passed
               // and never reach the origin; nothing visited
};

// Follows the labels from the node back towards the origin. For each step from
// node n back to the node p before it, visit(p, n) is called; the walk ends at
// the origin, at an empty in-slot, after maxSteps steps, or when visit returns
// false. A walk that would circle is found before anything is visited.
template <class Visit>
TrfWalk WalkTrfRoute(const CalcNode *calcNode, const uint32_t *labels, int32_t origin, int32_t node, int64_t maxSteps,
                     Visit &&visit);

// DijTraceTrfRoute's value for a route that circles (count 0).
inline constexpr int32_t kTrfRouteLoop = -1;

// The route from the origin to the node into nodes[] (at most *count entries,
// the number written back into *count); returns the summed slot time (distFlag
// 0) or length (nonzero) of its links, 0x40000000 with a count of 1 when the
// node has no label, kTrfRouteLoop with a count of 0 when the labels lead round
// a loop.
int32_t DijTraceTrfRoute(const CalcNode *calcNode, const uint32_t *labels, int32_t origin, int32_t node,
                         int32_t *count, int32_t *nodes, int32_t distFlag);

// The time or length of the link p -> n: p's first slot to n (0 when none).
inline uint32_t LinkCostBetween(const CalcNode *calcNode, int32_t p, int32_t n, bool byDistance) {
    const CalcNode &r = calcNode[p];
    for (int k = 0; k < kSlotCount; ++k) {
        if (r.neighbour[k] == n) return byDistance ? r.dist[k] : r.time[k];
    }
    return 0;
}

// The least label among codes first..first+7 (ties: the lowest), -1 when none
// is below 0x40000000.
inline int32_t LeastTrfCode(const uint32_t *nodeLabels, int32_t first, int32_t span) {
    int32_t best = kUnreachedCost;
    int32_t code = -1;
    for (int32_t c = first; c < first + span; ++c) {
        const int32_t v = static_cast<int32_t>(nodeLabels[c]);
        if (v < best) {
            best = v;
            code = c;
        }
    }
    return code;
}

namespace trf_walk {

// Where a walk stands: at the node, arrived through in-slot `in`, the node
// before it arrived through its in-slot `prior`.
struct State {
    int32_t node, in, prior;
    bool operator==(const State &) const = default;
};

// One step back to the node before; false when the walk ends here (an empty
// in-slot). *p is that node.
inline bool Step(const CalcNode *calcNode, const uint32_t *labels, State &s, int32_t *p) {
    *p = calcNode[s.node].neighbour[s.in];
    if (*p == kEmptySlot) return false;
    const int32_t next = LeastTrfCode(labels + int64_t{64} * *p, 8 * s.prior, 8);
    s.in = s.prior;
    if (next >= 0) s.prior = next % 8;
    s.node = *p;
    return true;
}

// True when the walk from the state circles before it ends. Each step depends
// only on the state and there are finitely many, so a walk either ends or
// repeats a state; the repeat is found by comparing with a saved state that
// moves up at doubling distances (no memory beyond two states).
inline bool Circles(const CalcNode *calcNode, const uint32_t *labels, int32_t origin, State hare) {
    State saved = hare;
    int64_t power = 1;
    int64_t distance = 0;
    for (;;) {
        int32_t p = 0;
        if (!Step(calcNode, labels, hare, &p) || p == origin) return false;
        ++distance;
        if (hare == saved) return true;
        if (distance == power) {
            saved = hare;
            power *= 2;
            distance = 0;
        }
    }
}

}  // namespace trf_walk

template <class Visit>
TrfWalk WalkTrfRoute(const CalcNode *calcNode, const uint32_t *labels, int32_t origin, int32_t node, int64_t maxSteps,
                     Visit &&visit) {
    const int32_t code = LeastTrfCode(labels + int64_t{64} * node, 0, 64);
    if (code < 0) return TrfWalk::kNoLabel;
    if (node == origin) return TrfWalk::kEnded;
    trf_walk::State s{node, code / 8, code % 8};
    if (trf_walk::Circles(calcNode, labels, origin, s)) return TrfWalk::kLoop;
    for (int64_t step = 0; step < maxSteps; ++step) {
        const int32_t to = s.node;
        int32_t p = 0;
        if (!trf_walk::Step(calcNode, labels, s, &p)) break;
        if (!visit(p, to)) break;
        if (p == origin) break;
    }
    return TrfWalk::kEnded;
}

}  // namespace kvr
