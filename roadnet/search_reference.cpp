// The sorted-list searches: one label-correcting loop over the open list of
// open_list.h, walking it forward from the origin and never going back. A node
// already expanded whose second cost improves at an equal key is put back after
// the node being expanded and so expanded again: the second cost ends as exact
// as the key.
#include "roadnet/open_list.h"
#include "roadnet/search_kernels.h"
#include "roadnet/search_slots.h"

namespace kvr::reference {
namespace {

using Stop = SearchStop;

template <bool kByTime, Stop kStop>
int32_t Run(const SearchGraph &graph, int32_t origin, int32_t bound, uint8_t mask, SearchSpace &space) {
    const int32_t count = graph.count;
    const CalcNode *adjacency = graph.adjacency;
    CalcBuffer *rec = space.records;
    uint32_t *second = space.second;
    for (int32_t i = 0; i < count; ++i) {
        rec[i] = CalcBuffer{kUnreachedCost, -1, -1, -1};
        second[i] = kUnreachedCost;
    }
    if (origin < 0 || origin >= count) return 0;
    if constexpr (kStop == Stop::kTarget) {
        if (bound < 0 || bound >= count) return 0;
    }
    rec[origin].cost = 0;
    second[origin] = 0;
    if constexpr (kStop == Stop::kTarget) {
        if (origin == bound) return 1;
    }
    const SlotCosts<kByTime> slots{adjacency, graph.calcAttribute, graph.icWeight, mask};

    // Seed: the first usable slot to another node opens the list. A slot back
    // to the origin would give the origin a cost and make it its own predecessor.
    const CalcNode &start = adjacency[origin];
    int k = 0;
    for (;; ++k) {
        if (k == kSlotCount || start.neighbour[k] == kEmptySlot) return 0;
        if (start.neighbour[k] != origin && slots.Usable(origin, k)) break;
    }
    const int32_t first = start.neighbour[k];
    rec[first].cost = slots.Key(origin, k);
    second[first] = slots.Second(origin, k);
    rec[first].pred = origin;
    rec[first].prev = origin;
    rec[origin].next = first;
    OpenList<CalcBuffer> list{rec, first, first};

    auto expand = [&](int32_t u, int from) {
        const CalcNode &node = adjacency[u];
        for (int s = from; s < kSlotCount; ++s) {
            const int32_t w = node.neighbour[s];
            if (w == kEmptySlot) break;
            if (!slots.Usable(u, s)) continue;
            const int32_t c = rec[u].cost + slots.Key(u, s);
            const uint32_t d = second[u] + slots.Second(u, s);
            if (c < rec[w].cost || (c == rec[w].cost && d < second[w])) {
                rec[w].cost = c;
                rec[w].pred = u;
                second[w] = d;
                if (rec[w].prev != -1) list.Unlink(w);
                list.Insert(w, u);
            }
        }
    };
    expand(origin, k + 1);

    int32_t current = rec[origin].next;
    list.hint = current;
    while (current != -1) {
        if constexpr (kStop == Stop::kLimit) {
            if (rec[current].cost > bound) break;
        }
        if constexpr (kStop == Stop::kTarget) {
            if (current == bound) break;
        }
        expand(current, 0);
        current = rec[current].next;
    }
    if constexpr (kStop == Stop::kTarget) return rec[bound].cost < kUnreachedCost ? 1 : 0;
    return 1;
}

}  // namespace

int32_t Search(const SearchGraph &graph, const SearchRequest &request, SearchSpace &space) {
    return ForKeyAndStop(request, [&](auto by_time, auto stop) {
        return Run<decltype(by_time)::value, decltype(stop)::value>(graph, request.origin, request.bound, request.mask,
                                                                    space);
    });
}

}  // namespace kvr::reference
