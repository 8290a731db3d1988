// The order the searches keep among equal costs, on hand-made slot lists whose
// lists and predecessors were followed by hand: where the sorted list inserts a
// node next to others of its cost, which of two routes that tie in both costs a
// node keeps, and a node expanded again when its second cost improves at an
// equal key. The list itself is the sorted-list search's own; the predecessors
// must come out the same from the searches the library runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "roadnet/search_kernels.h"
#include "testing/graphs.h"

namespace kvr {
namespace {

using test::Graph;
using test::GraphOf;
using test::SlotDef;

struct Outcome {
    int32_t code = 0;
    std::vector<CalcBuffer> rec;
    std::vector<uint32_t> second;
};

template <bool kFast>
Outcome All(const Graph &g, int32_t origin, SearchKey key) {
    Outcome r{0, std::vector<CalcBuffer>(g.count), std::vector<uint32_t>(g.count)};
    const SearchGraph graph{.count = g.count, .adjacency = g.adjacency.data(), .calcAttribute = g.calcAttribute.data()};
    SearchSpace space{.records = r.rec.data(), .second = r.second.data()};
    space.Fit(graph);
    const SearchRequest request{origin, SearchStop::kAll, 0, key, 0};
    r.code = kFast ? fast::Search(graph, request, space) : reference::Search(graph, request, space);
    return r;
}

// The open list as the sorted-list search left it, from the origin on.
std::vector<int32_t> ListFrom(const Outcome &r, int32_t origin) {
    std::vector<int32_t> order;
    for (int32_t v = r.rec[origin].next; v != -1 && order.size() <= r.rec.size(); v = r.rec[v].next) order.push_back(v);
    return order;
}

// A slot whose time and length are both `cost`: the time and the distance keys
// then see the same costs, and every second cost equals its key.
SlotDef Leg(int32_t to, uint16_t cost) { return {to, cost, cost}; }

// An origin (node 0) whose slots lead to nodes 1, 2, ... in slot order with the
// given costs; extra slots of those nodes come from `more`.
Graph Fan(const std::vector<uint16_t> &costs, const std::vector<std::vector<SlotDef>> &more = {}) {
    std::vector<std::vector<SlotDef>> slots(1 + costs.size());
    for (size_t k = 0; k < costs.size(); ++k) slots[0].push_back(Leg(static_cast<int32_t>(k + 1), costs[k]));
    for (size_t v = 0; v < more.size(); ++v) {
        if (slots.size() <= v) slots.resize(v + 1);
        for (const SlotDef &s : more[v]) slots[v].push_back(s);
    }
    // Every node a slot leads to, found before the list grows (growing it moves the nodes).
    size_t nodes = slots.size();
    for (const auto &node : slots) {
        for (const SlotDef &s : node) nodes = std::max(nodes, static_cast<size_t>(s.to) + 1);
    }
    slots.resize(nodes);
    return GraphOf(slots);
}

// Each fan's insertions run through the cases of the sorted list with the
// origin as the node being expanded (cost 0): T1 = hint cost / 4 and
// T2 = (64 x hint cost + tail cost) / 65, truncated.
struct OrderCase {
    const char *what;
    std::vector<uint16_t> costs;
    std::vector<int32_t> list;  // nodes after the origin
};
const OrderCase kOrderCases[] = {
    // 1000 seeds (tail, hint). 100 <= T1 250: walk on from the origin. 110 in
    // (25, 113] above the hint 100: from the hint's next, before the first >= 110.
    // 105 in (27, 123] below the hint 110: back from the hint's previous, after the
    // first <= 105. 100 (hint 105): back to the 100, after it. 110 (hint 100): from
    // the hint's next, before the 110 already there. 110 equal to the hint: right
    // after it. 1000 at the tail's cost: appended after it.
    {"walks from the hint both ways, ties by the rule of each way",
     {1000, 100, 110, 105, 100, 110, 110, 1000},
     {2, 5, 4, 6, 7, 3, 1, 8}},
    // 1000 seeds. 0 <= T1 250: before the 1000. 0 again: the hint (cost 0, not
    // above the origin's) moves to the origin's next, T1 0: after the 0 there.
    // 500 > T2 15: back from the tail's previous, after the last 0. 20 <= T1 125:
    // forward from the origin, before the 500. 500 > T2 35 (hint 20): back from
    // the tail's previous, after the 500 there.
    {"walks from the origin and from the tail, ties after",
     {1000, 0, 0, 500, 20, 500},
     {2, 3, 5, 4, 6, 1}},
};

TEST(SearchOrder, EqualCostsStandInTheListWhereTheInsertionCaseSays) {
    for (const OrderCase &c : kOrderCases) {
        const Graph g = Fan(c.costs);
        for (const SearchKey key : {SearchKey::kTime, SearchKey::kDistance}) {
            const Outcome r = All<false>(g, 0, key);
            ASSERT_EQ(r.code, 1) << c.what;
            EXPECT_EQ(ListFrom(r, 0), c.list) << c.what;
            for (size_t k = 0; k < c.costs.size(); ++k) {
                EXPECT_EQ(r.rec[k + 1].cost, c.costs[k]) << c.what;
                EXPECT_EQ(r.rec[k + 1].pred, 0) << c.what;
            }
        }
    }
}

// The fans of the list cases, with slots of 10 from nodes of equal cost to one
// further node each: that node reached from all of them ties in both costs, and
// keeps the one of them that stands first in the list (expanded first).
struct TieCase {
    const char *what;
    std::vector<uint16_t> costs;
    std::vector<std::vector<SlotDef>> more;
    std::vector<std::pair<int32_t, int32_t>> preds;  // node, predecessor
};
const TieCase kTieCases[] = {
    {"nodes 6, 7 and 3 at 110 to node 9, nodes 2 and 5 at 100 to node 10",
     {1000, 100, 110, 105, 100, 110, 110, 1000},
     {{}, {}, {Leg(10, 10)}, {Leg(9, 10)}, {}, {Leg(10, 10)}, {Leg(9, 10)}, {Leg(9, 10)}},
     {{9, 6}, {10, 2}}},
    {"nodes 4 and 6 at 500 to node 7, nodes 2 and 3 at 0 to node 8",
     {1000, 0, 0, 500, 20, 500},
     {{}, {}, {Leg(8, 10)}, {Leg(8, 10)}, {Leg(7, 10)}, {}, {Leg(7, 10)}},
     {{7, 4}, {8, 2}}},
    // Nodes reached at different costs: 1 (5) is expanded before 2 (7), and
    // both give node 3 the pair (10, 10).
    {"a tie between nodes of different cost",
     {5, 7},
     {{}, {Leg(3, 5)}, {Leg(3, 3)}},
     {{3, 1}}},
    {"the same with the dearer node first in the origin's slots",
     {7, 5},
     {{}, {Leg(3, 3)}, {Leg(3, 5)}},
     {{3, 2}}},
};

TEST(SearchOrder, ARouteTiedInBothCostsKeepsTheOneRelaxedFirst) {
    for (const TieCase &c : kTieCases) {
        const Graph g = Fan(c.costs, c.more);
        for (const SearchKey key : {SearchKey::kTime, SearchKey::kDistance}) {
            for (const bool fast : {false, true}) {
                const Outcome r = fast ? All<true>(g, 0, key) : All<false>(g, 0, key);
                const std::string where = std::string(c.what) + (fast ? " (fast)" : " (sorted list)");
                ASSERT_EQ(r.code, 1) << where;
                for (const auto &[node, pred] : c.preds) {
                    EXPECT_EQ(r.rec[node].pred, pred) << where << " node " << node;
                    EXPECT_EQ(r.second[node], static_cast<uint32_t>(r.rec[node].cost)) << where << " node " << node;
                }
            }
        }
    }
}

// 0 -> A (5 s, 10 m), 0 -> B (5 s, 1 m); A -> C and B -> E -> C cost no time
// (1 m each); C -> D (1 s, 1 m). C is expanded from A's route (5 s, 11 m)
// before E improves it to (5 s, 3 m): it goes into the list again and D is
// settled at (6 s, 4 m) through the better C.
TEST(SearchOrder, ANodeWhoseSecondCostImprovesAtAnEqualKeyIsExpandedAgain) {
    enum : int32_t { O, A, B, C, D, E };
    const std::vector<std::vector<SlotDef>> byTime = {
        {{A, 5, 10}, {B, 5, 1}}, {{C, 0, 1}}, {{E, 0, 1}}, {{D, 1, 1}}, {}, {{C, 0, 1}}};
    // The same network with time and length exchanged, for the distance key.
    std::vector<std::vector<SlotDef>> byDistance = byTime;
    for (auto &node : byDistance) {
        for (SlotDef &s : node) std::swap(s.time, s.dist);
    }
    for (const SearchKey key : {SearchKey::kTime, SearchKey::kDistance}) {
        const Graph g = GraphOf(key == SearchKey::kTime ? byTime : byDistance);
        for (const bool fast : {false, true}) {
            const Outcome r = fast ? All<true>(g, O, key) : All<false>(g, O, key);
            const std::string where = fast ? "fast" : "sorted list";
            EXPECT_EQ(r.rec[C].cost, 5) << where;
            EXPECT_EQ(r.second[C], 3u) << where;
            EXPECT_EQ(r.rec[C].pred, E) << where;
            EXPECT_EQ(r.rec[D].cost, 6) << where;
            EXPECT_EQ(r.second[D], 4u) << where;
            EXPECT_EQ(r.rec[D].pred, C) << where;
            if (!fast) EXPECT_EQ(ListFrom(r, O), (std::vector<int32_t>{A, B, E, C, D}));
        }
    }
}

}  // namespace
}  // namespace kvr
