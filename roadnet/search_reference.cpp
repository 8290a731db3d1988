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

enum class Stop { kAll, kLimit, kTarget };

template <bool kByTime, Stop kStop>
int32_t Search(int32_t origin, int32_t bound, int32_t count, const CalcNode *adjacency, const uint8_t *calcAttribute,
               CalcBuffer *rec, uint32_t *second, int32_t icWeight, uint8_t mask) {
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
    const SlotCosts<kByTime> slots{adjacency, calcAttribute, icWeight, mask};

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

int32_t DijSearchTimeAll(int32_t origin, int32_t count, const CalcNode *adjacency, const uint8_t *,
                         const uint8_t *calcAttribute, CalcBuffer *records, uint32_t *second, int32_t icWeight,
                         uint8_t mask) {
    return Search<true, Stop::kAll>(origin, 0, count, adjacency, calcAttribute, records, second, icWeight, mask);
}

int32_t DijSearchTimeLimit(int32_t origin, int32_t limit, int32_t count, const CalcNode *adjacency, const uint8_t *,
                           const uint8_t *calcAttribute, CalcBuffer *records, uint32_t *second, int32_t icWeight,
                           uint8_t mask) {
    return Search<true, Stop::kLimit>(origin, limit, count, adjacency, calcAttribute, records, second, icWeight,
                                      mask);
}

int32_t DijSearchTimeTarget(int32_t origin, int32_t target, int32_t count, const CalcNode *adjacency, const uint8_t *,
                            const uint8_t *calcAttribute, CalcBuffer *records, uint32_t *second, int32_t icWeight,
                            uint8_t mask) {
    return Search<true, Stop::kTarget>(origin, target, count, adjacency, calcAttribute, records, second, icWeight,
                                       mask);
}

int32_t DijSearchDistAll(int32_t origin, int32_t count, const CalcNode *adjacency, const uint8_t *calcAttribute,
                         CalcBuffer *records, uint32_t *second, int32_t icWeight, uint8_t mask) {
    return Search<false, Stop::kAll>(origin, 0, count, adjacency, calcAttribute, records, second, icWeight, mask);
}

int32_t DijSearchDistLimit(int32_t origin, int32_t limit, int32_t count, const CalcNode *adjacency,
                           const uint8_t *calcAttribute, CalcBuffer *records, uint32_t *second, int32_t icWeight,
                           uint8_t mask) {
    return Search<false, Stop::kLimit>(origin, limit, count, adjacency, calcAttribute, records, second, icWeight,
                                       mask);
}

int32_t DijSearchDistTarget(int32_t origin, int32_t target, int32_t count, const CalcNode *adjacency,
                            const uint8_t *calcAttribute, CalcBuffer *records, uint32_t *second, int32_t icWeight,
                            uint8_t mask) {
    return Search<false, Stop::kTarget>(origin, target, count, adjacency, calcAttribute, records, second, icWeight,
                                        mask);
}

}  // namespace kvr::reference
