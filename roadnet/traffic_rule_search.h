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

// Follows the labels from the node back towards the origin. For each step from
// node n back to the node p before it, visit(p, n) is called; the walk ends at
// the origin, at an empty in-slot, or after maxSteps steps. Returns false when
// the node has no label at all.
template <class Visit>
bool WalkTrfRoute(const CalcNode *calcNode, const uint32_t *labels, int32_t origin, int32_t node, int64_t maxSteps,
                  Visit &&visit);

// The route from the origin to the node into nodes[] (at most *count entries,
// the number written back into *count); returns the summed slot time (distFlag
// 0) or length (nonzero) of its links, 0x40000000 with a count of 1 when the
// node has no label.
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

template <class Visit>
bool WalkTrfRoute(const CalcNode *calcNode, const uint32_t *labels, int32_t origin, int32_t node, int64_t maxSteps,
                  Visit &&visit) {
    const int32_t code = LeastTrfCode(labels + int64_t{64} * node, 0, 64);
    if (code < 0) return false;
    if (node == origin) return true;
    int32_t in = code / 8;
    int32_t prior = code % 8;
    for (int64_t step = 0; step < maxSteps; ++step) {
        const int32_t p = calcNode[node].neighbour[in];
        if (p == kEmptySlot) break;
        if (!visit(p, node)) break;
        if (p == origin) break;
        const int32_t next = LeastTrfCode(labels + int64_t{64} * p, 8 * prior, 8);
        in = prior;
        if (next >= 0) prior = next % 8;
        node = p;
    }
    return true;
}

}  // namespace kvr
