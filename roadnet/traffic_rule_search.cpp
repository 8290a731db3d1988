/*
 * Runs route searches in which each node keeps 64 labels, one per arrival code, and may leave only
 * through the slots its arrival's traffic-rule byte permits. Prepare counts each node's
 * re-expansions, and each search copies them into the records. Run, built for time or for distance
 * keys, clears records and labels and seeds the origin's neighbours into the open list. It then
 * follows the list, relaxing permitted slots and possibly moving a node back with a dearer label.
 * DijTraceTrfRoute reads the labels afterwards.
 */
#include "roadnet/traffic_rule_search.h"

#include <algorithm>
#include <utility>

#include "formats/slots.h"
#include "roadnet/open_list.h"

namespace kvr {
namespace {

int SlotsInUse(const CalcNode &node) {
    int n = 0;
    while (n < kSlotCount && node.neighbour[n] != kEmptySlot) ++n;
    return n;
}

// Bits 7 .. 8-n: the exits of a node with n slots in use.
uint8_t ExitBits(int n) { return static_cast<uint8_t>(0xFF00u >> n); }

// Each node has eight rule bytes; this reads byte inSlot at bit 7 - exit, so exit 0 tests 0x80 and
// exit 2 tests 0x20.
bool Prohibited(const uint8_t *trafRule, int32_t node, int inSlot, int exit) {
    return (trafRule[8 * int64_t{node} + inSlot] >> (7 - exit) & 1) != 0;
}

// Code 10 sets bit 0x20 of byte 1: 10 / 8 = 1 and 0x80 >> (10 % 8) = 0x20.
void MarkExpanded(TrfSearchRecord &r, int code) {
    r.expandedCodes[code / 8] |= static_cast<uint8_t>(0x80 >> (code % 8));
}
bool IsExpanded(const TrfSearchRecord &r, int code) {
    return (r.expandedCodes[code / 8] & (0x80 >> (code % 8))) != 0;
}

template <bool kByTime>
int32_t Run(const SearchGraph &graph, int32_t origin, int32_t target, SearchSpace &space) {
    const int32_t count = graph.count;
    const CalcNode *calcNode = graph.forward;
    const uint8_t *trafRule = graph.trafRule;
    const uint8_t *nodeAttribute = graph.closedNodes;
    TrfSearchRecord *rec = space.trfRecords;
    uint32_t *labels = space.labels;
    for (int32_t i = 0; i < count; ++i) {
        TrfSearchRecord &r = rec[i];
        const uint16_t allowance = r.allowance;
        // Resets the record but keeps allowance, which Prepare set, and refills reExpansions from
        // it, so each search starts with the full count.
        r = TrfSearchRecord{kUnreachedCost, -1, -1, -1, kNoArrival, 0, allowance, allowance, {}};
        uint32_t *own = labels + int64_t{64} * i;
        for (int c = 0; c < 64; ++c) own[c] = kUnreachedCost;
    }
    if (origin < 0 || origin >= count) return 0;
    const bool anyTarget = target >= 0 && target < count;
    auto label = [&](int32_t n, int code) -> uint32_t & { return labels[int64_t{64} * n + code]; };
    auto key = [&](const CalcNode &n, int k) -> int32_t { return kByTime ? n.time[k] : n.dist[k]; };

    TrfSearchRecord &o = rec[origin];
    // The origin stands as expanded with code 0 and cost 0, which is why the count of nodes left
    // to expand starts at count - 1.
    MarkExpanded(o, 0);
    o.cost = 0;
    o.arrival = 0;
    o.expanded = 1;
    label(origin, 0) = 0;
    if (origin == target) return 1;

    OpenList<TrfSearchRecord> list{rec, origin, origin};
    // Seed. A slot back to the origin, or one whose neighbour has no slot back
    // (no arrival code), is passed over; a repeated neighbour keeps its lower key.
    const CalcNode &start = calcNode[origin];
    if (start.neighbour[0] == kEmptySlot) return 0;
    bool seeded = false;
    for (int k = 0; k < kSlotCount; ++k) {
        const int32_t w = start.neighbour[k];
        if (w == kEmptySlot) break;
        if (start.time[k] == kNoPassageTime || w == origin) continue;
        // m is w's in-slot from the origin; since the origin's own code is 0, w's code is 8 * m,
        // e.g. 24 when w's slot 3 leads back.
        const int m = SlotToward(calcNode[w], origin);
        if (m < 0) continue;
        const int32_t cost = key(start, k);
        TrfSearchRecord &r = rec[w];
        if (r.cost <= cost) continue;
        r.cost = cost;
        label(w, 8 * m) = static_cast<uint32_t>(cost);
        MarkExpanded(r, 8 * m);
        r.arrival = static_cast<uint16_t>(8 * m);
        if (!seeded) {
            r.prev = origin;
            o.next = w;
            list.tail = w;
            list.hint = w;
            seeded = true;
        } else {
            if (r.prev != -1) list.Unlink(w);
            list.Insert(w, origin);
        }
    }
    if (!seeded) return 0;

    int32_t remaining = count - 1;
    int32_t current = origin;
    while (remaining > 0) {
        // The list is followed, not popped: expanded nodes stay linked, so setting current to a
        // node's predecessor below brings that node up again.
        current = rec[current].next;
        if (current == -1) break;
        TrfSearchRecord &cur = rec[current];
        MarkExpanded(cur, cur.arrival);
        if (cur.expanded == 0) {
            cur.expanded = 1;
            --remaining;
        }
        if (current == target) break;

        const CalcNode &node = calcNode[current];
        // s is this node's in-slot: it picks the rule byte and becomes the low part of each
        // neighbour's code, e.g. arrival 26 gives s = 3, and a neighbour entered through its slot
        // 2 gets code 8 * 2 + 3 = 19.
        const int s = cur.arrival / 8;
        for (int k = 0; k < kSlotCount; ++k) {
            const int32_t w = node.neighbour[k];
            if (w == kEmptySlot) break;
            // A loop back to the node itself would move the node being expanded.
            if (w == origin || w == current) continue;
            if (Prohibited(trafRule, current, s, k) || node.time[k] == kNoPassageTime) continue;
            if (nodeAttribute != nullptr && nodeAttribute[w] != 0) continue;
            const int m = SlotToward(calcNode[w], current);
            if (m < 0) continue;
            const int32_t cost = cur.cost + key(node, k);
            const int code = 8 * m + s;
            uint32_t &l = label(w, code);
            // Labels are kept per code, so a cost not below this code's label is dropped even when
            // it would beat the node's cost.
            if (static_cast<int32_t>(l) <= cost) continue;
            l = static_cast<uint32_t>(cost);
            TrfSearchRecord &r = rec[w];
            // A cheaper cost always moves the node; a dearer one moves it only while re-expansions
            // remain and its cost is below the current node's, or equal with its arrival already
            // expanded; otherwise the label is recorded but the node stays.
            if (r.cost > cost) {
                r.arrival = static_cast<uint16_t>(code);
                r.cost = cost;
            } else if (r.reExpansions >= 1 &&
                       (r.cost < cur.cost || (r.cost == cur.cost && IsExpanded(r, r.arrival)))) {
                r.arrival = static_cast<uint16_t>(code);
                r.cost = cost;
                --r.reExpansions;
            } else {
                continue;
            }
            if (r.prev != -1) list.Unlink(w);
            list.Insert(w, current);
        }

        // With re-expansions left, the node takes its cheapest label that is neither expanded nor
        // below its cost; e.g. cost 40 at expanded code 3 and a label of 55 at code 11 give code
        // 11 at cost 55.
        if (cur.reExpansions >= 1) {
            int32_t best = kUnreachedCost;
            int bestCode = -1;
            for (int c = 0; c < 64; ++c) {
                const int32_t v = static_cast<int32_t>(label(current, c));
                if (v >= cur.cost && v < best && !IsExpanded(cur, c)) {
                    best = v;
                    bestCode = c;
                }
            }
            if (bestCode >= 0) {
                cur.arrival = static_cast<uint16_t>(bestCode);
                --cur.reExpansions;
                const int32_t p = cur.prev;
                // An equal cost leaves the node right after p, so current = p makes the next round
                // expand it again at once; a higher cost first re-inserts it from p.
                if (best != cur.cost) {
                    cur.cost = best;
                    list.Unlink(current);
                    list.Insert(current, p);
                }
                current = p;
            }
        }
    }
    if (!anyTarget) return 1;
    return rec[target].cost != kUnreachedCost ? 1 : 0;
}

}  // namespace

namespace trf {

void Prepare(const SearchGraph &graph, SearchSpace &space) {
    const int32_t count = graph.count;
    const CalcNode *calcNode = graph.forward;
    const uint8_t *trafRule = graph.trafRule;
    TrfSearchRecord *records = space.trfRecords;
    for (int32_t i = 0; i < count; ++i) records[i].allowance = 0;
    for (int32_t i = 0; i < count; ++i) {
        const CalcNode &node = calcNode[i];
        const int slots = SlotsInUse(node);
        // With 3 slots in use, 0xFF00 >> 3 leaves 0xE0 in its low byte: bits 7, 6 and 5, which are
        // exits 0 to 2.
        const uint8_t exits = ExitBits(slots);
        const uint8_t *rules = trafRule + 8 * int64_t{i};
        bool any = false;
        for (int s = 0; s < slots; ++s) any = any || (rules[s] & exits) != 0;
        if (!any) continue;
        uint32_t allowance = 0;
        for (int j = 0; j < slots; ++j) {
            // For an in-slot j whose byte prohibits some exit, the neighbour u behind it adds one
            // for each of its in-slots q from which leaving through m, its slot to this node, is
            // permitted.
            if ((rules[j] & exits) == 0) continue;
            const int32_t u = node.neighbour[j];
            const int m = SlotToward(calcNode[u], i);
            if (m < 0) continue;
            const int uSlots = SlotsInUse(calcNode[u]);
            for (int q = 0; q < uSlots; ++q) {
                if (!Prohibited(trafRule, u, q, m)) ++allowance;
            }
        }
        records[i].allowance = static_cast<uint16_t>(allowance);
    }
}

int32_t Search(const SearchGraph &graph, const SearchRequest &request, SearchSpace &space) {
    // Only a kTarget stop names a target; kLimit returns before Run, so nothing is reset or
    // written.
    const int32_t target = request.stop == SearchStop::kTarget ? request.bound : -1;
    if (request.stop == SearchStop::kLimit) return 0;
    return request.key == SearchKey::kTime ? Run<true>(graph, request.origin, target, space)
                                           : Run<false>(graph, request.origin, target, space);
}

}  // namespace trf

int32_t DijMinTrfLabel(const uint32_t *labels, int32_t node) {
    int32_t best = kUnreachedCost;
    const uint32_t *own = labels + int64_t{64} * node;
    for (int c = 0; c < 64; ++c) best = std::min(best, static_cast<int32_t>(own[c]));
    return best;
}

int32_t DijTraceTrfRoute(const CalcNode *calcNode, const uint32_t *labels, int32_t origin, int32_t node,
                         int32_t *count, int32_t *nodes, int32_t distFlag) {
    const int32_t capacity = *count;
    if (capacity < 1 || nodes == nullptr) {
        *count = 0;
        return kUnreachedCost;
    }
    nodes[0] = node;
    int32_t n = 1;
    uint32_t sum = 0;
    const TrfWalk walk =
        WalkTrfRoute(calcNode, labels, origin, node, capacity, [&](int32_t p, int32_t to) {
            sum += LinkCostBetween(calcNode, p, to, distFlag != 0);
            nodes[n++] = p;
            return n < capacity;
        });
    if (walk == TrfWalk::kLoop) {
        *count = 0;
        return kTrfRouteLoop;
    }
    *count = n;
    if (walk == TrfWalk::kNoLabel) return kUnreachedCost;
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j) std::swap(nodes[i], nodes[j]);
    return static_cast<int32_t>(sum);
}

}  // namespace kvr
