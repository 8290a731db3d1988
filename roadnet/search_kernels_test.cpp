// The search kernels on hand-made adjacency arrays, and against an independent
// lexicographic Dijkstra (Boost.Graph) on random tie-heavy graphs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "roadnet/search_kernels.h"
#include "testing/oracle.h"

namespace kvr {
namespace {

using test::Graph;
using test::GraphOf;

using Stop = SearchStop;

// This name hides kvr::Search inside the anonymous namespace, which is why RunSearch calls the
// kernel as kvr::Search. bound is the cost limit for kLimit and the target node for kTarget.
struct Search {
    bool byTime;
    Stop stop;
    int32_t bound = 0;  // limit or target
    int32_t ic = 0;
    uint8_t mask = 0;
};

struct Result {
    int32_t code;
    std::vector<CalcBuffer> rec;
    std::vector<uint32_t> second;
};

Result RunSearch(const Graph &g, int32_t origin, const Search &s) {
    // The arrays start value-initialised: second is 0, not kUnreachedCost. A later ExpectUntouched
    // success therefore shows the kernel wrote the starting values itself.
    Result r{0, std::vector<CalcBuffer>(g.count), std::vector<uint32_t>(g.count)};
    const SearchGraph graph{.count = g.count,
                            .adjacency = g.adjacency.data(),
                            .calcAttribute = g.calcAttribute.data(),
                            .icWeight = s.ic};
    SearchSpace space{.records = r.rec.data(), .second = r.second.data()};
    // Fitted before the search, so the bucketed path runs rather than the sorted-list fallback.
    space.Fit(graph);
    r.code = kvr::Search(graph, {origin, s.stop, s.bound, s.byTime ? SearchKey::kTime : SearchKey::kDistance, s.mask},
                         space);
    return r;
}

// One query per key and stop. The limit of 1000 covers these small graphs; the target is node 1.
const std::vector<Search> kEveryKernel = {
    {true, Stop::kAll}, {true, Stop::kLimit, 1000}, {true, Stop::kTarget, 1},
    {false, Stop::kAll}, {false, Stop::kLimit, 1000}, {false, Stop::kTarget, 1},
};

// Checks that nodes from index `from` onward hold the starting state: unreached cost, no
// predecessor, and second cost equal to the unreached cost.
void ExpectUntouched(const Result &r, int32_t from) {
    for (size_t i = static_cast<size_t>(from); i < r.rec.size(); ++i) {
        EXPECT_EQ(r.rec[i].cost, kUnreachedCost) << i;
        EXPECT_EQ(r.rec[i].pred, -1) << i;
        EXPECT_EQ(r.second[i], static_cast<uint32_t>(kUnreachedCost)) << i;
    }
}

// Each graph leaves origin 0 with no usable slot. The first -1 ends the slots even with slot 1
// filled; the time 65535 closes a slot; mask 0x01 removes masked slots; a self-loop leads to no
// other node. Every kernel must return 0, having set only the origin.
TEST(SearchKernels, OriginWithoutUsableSlotFailsInEveryKernel) {
    const std::vector<std::pair<std::string, Graph>> cases = {
        {"slot 0 empty, a slot after it", [] {
             Graph g = GraphOf({{{1, 5, 5}, {2, 5, 5}}, {}, {}});
             g.adjacency[0].neighbour[0] = kEmptySlot;
             return g;
         }()},
        {"closed slots only", GraphOf({{{1, kNoPassageTime, 5}, {2, kNoPassageTime, 1}}, {}, {}})},
        {"masked slots only", GraphOf({{{1, 5, 5, 0x01}, {2, 3, 1, 0x01}}, {}, {}})},
        {"a loop to itself only", GraphOf({{{0, 5, 5}}, {}, {}})},
    };
    for (const auto &[name, g] : cases) {
        for (Search s : kEveryKernel) {
            // Every case runs with mask 0x01. The masked graph needs it, and the other three have
            // no attribute bit 0x01 set.
            s.mask = 0x01;
            const Result r = RunSearch(g, 0, s);
            EXPECT_EQ(r.code, 0) << name;
            EXPECT_EQ(r.rec[0].cost, 0) << name;
            EXPECT_EQ(r.rec[0].pred, -1) << name;
            ExpectUntouched(r, 1);
        }
    }
}

TEST(SearchKernels, OutOfRangeNodesFailBeforeTheOriginIsSet) {
    const Graph g = GraphOf({{{1, 5, 5}}, {{0, 5, 5}}});
    // 2 equals the node count, so it is just out of range, as is -1.
    for (const int32_t origin : {-1, 2}) {
        for (const Search &s : kEveryKernel) ExpectUntouched(RunSearch(g, origin, s), 0);
    }
    for (const int32_t target : {-1, 2}) {
        for (const bool byTime : {true, false}) {
            const Result r = RunSearch(g, 0, {byTime, Stop::kTarget, target});
            EXPECT_EQ(r.code, 0);
            ExpectUntouched(r, 0);
        }
    }
}

// With origin = target the search returns 1 after setting the origin's costs to 0; every other
// node stays in the starting state.
TEST(SearchKernels, OriginEqualToTargetTouchesNothingElse) {
    const Graph g = GraphOf({{{1, 5, 5}}, {{0, 5, 5}}});
    for (const bool byTime : {true, false}) {
        const Result r = RunSearch(g, 0, {byTime, Stop::kTarget, 0});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.rec[0].cost, 0);
        EXPECT_EQ(r.second[0], 0u);
        ExpectUntouched(r, 1);
    }
}

// 0 -> 1 directly (5 s, 10 m) or through 2 (2 + 3 = 5 s, 1 + 2 = 3 m).
TEST(SearchKernels, EqualKeysAreBrokenOnTheSecondCost) {
    // Both routes to 1 take 5 s. The direct one is 10 m and the one through 2 is 3 m, so by time
    // the 3 m second cost wins with pred 2. By distance, 3 m beats 10 m outright.
    const Graph g = GraphOf({{{1, 5, 10}, {2, 2, 1}}, {}, {{1, 3, 2}}});
    const Result time = RunSearch(g, 0, {true, Stop::kAll});
    EXPECT_EQ(time.rec[1].cost, 5);
    EXPECT_EQ(time.second[1], 3u);
    EXPECT_EQ(time.rec[1].pred, 2);
    const Result dist = RunSearch(g, 0, {false, Stop::kAll});
    EXPECT_EQ(dist.rec[1].cost, 3);  // through 2
    EXPECT_EQ(dist.rec[1].pred, 2);
    // 0 -> 1 direct and 0 -> 3 -> 1 both 10 m; 3 is quicker (1 + 2 s against 5 s).
    const Graph h = GraphOf({{{1, 5, 10}, {3, 1, 4}}, {}, {}, {{1, 2, 6}}});
    const Result tie = RunSearch(h, 0, {false, Stop::kAll});
    EXPECT_EQ(tie.rec[1].cost, 10);
    EXPECT_EQ(tie.second[1], 3u);
    EXPECT_EQ(tie.rec[1].pred, 3);
}

// The slot to 1 carries 0x20. By time, its key is 10 + 50 = 60 with second cost 100. By distance,
// the key is 100 and the 60 moves to the second cost. The slot to 2 has no 0x20 and stays at 10.
TEST(SearchKernels, IcWeightGoesToTheTimeInBothKeys) {
    const Graph g = GraphOf({{{1, 10, 100, 0x20}, {2, 10, 100}}, {}, {}});
    const Result time = RunSearch(g, 0, {true, Stop::kAll, 0, 50});
    EXPECT_EQ(time.rec[1].cost, 60);
    EXPECT_EQ(time.second[1], 100u);
    EXPECT_EQ(time.rec[2].cost, 10);
    const Result dist = RunSearch(g, 0, {false, Stop::kAll, 0, 50});
    EXPECT_EQ(dist.rec[1].cost, 100);
    EXPECT_EQ(dist.second[1], 60u);
    // A negative weight counts as none.
    const Result negative = RunSearch(g, 0, {true, Stop::kAll, 0, -30});
    EXPECT_EQ(negative.rec[1].cost, 10);
}

TEST(SearchKernels, MaskedSlotsAndSlotsAfterAnEmptyOneAreNotUsed) {
    // Slot 0 to 1 is masked by 0x80 and slot 1 to 2 is usable. Emptying slot 2 cuts off 3 and slot
    // 3's 4, although slot 3 is still filled.
    Graph g = GraphOf({{{1, 10, 1, 0x80}, {2, 10, 1}, {3, 1, 1}, {4, 1, 1}}, {}, {}, {}, {}});
    g.adjacency[0].neighbour[2] = kEmptySlot;  // 3 and 4 lie behind it
    const Result r = RunSearch(g, 0, {true, Stop::kAll, 0, 0, 0x80});
    EXPECT_EQ(r.rec[1].cost, kUnreachedCost);
    EXPECT_EQ(r.rec[2].cost, 10);
    EXPECT_EQ(r.rec[3].cost, kUnreachedCost);
    EXPECT_EQ(r.rec[4].cost, kUnreachedCost);
}

// With limit 0 only the origin, at cost 0, is expanded. Nodes 1 and 2 get labels from its slots,
// but 3 is reached only through 1 and stays unreached.
TEST(SearchKernels, LimitZeroExpandsOnlyTheOrigin) {
    const Graph g = GraphOf({{{1, 3, 1}, {2, 4, 1}}, {{3, 1, 1}}, {}, {}});
    for (const bool byTime : {true, false}) {
        const Result r = RunSearch(g, 0, {byTime, Stop::kLimit, 0});
        EXPECT_EQ(r.code, 1);
        EXPECT_LT(r.rec[1].cost, kUnreachedCost);
        EXPECT_LT(r.rec[2].cost, kUnreachedCost);
        EXPECT_EQ(r.rec[3].cost, kUnreachedCost);
    }
}

// A loop in the origin's first slot must neither cost the origin anything nor
// make it its own predecessor (the builder writes such slots).
TEST(SearchKernels, LoopInTheOriginsFirstSlotIsPassedOver) {
    // By time, 0 to 1 to 2 costs 10 + 10 = 20; by distance 1 + 1 = 2. The 50 s, 7 m loop must add
    // nothing. Target kernels aim at 2; the rest get bound 1000.
    const Graph g = GraphOf({{{0, 50, 7}, {1, 10, 1}}, {{2, 10, 1}}, {}});
    for (const Search &s : kEveryKernel) {
        const Result r = RunSearch(g, 0, {s.byTime, s.stop, s.stop == Stop::kTarget ? 2 : 1000});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.rec[0].cost, 0);
        EXPECT_EQ(r.rec[0].pred, -1);
        EXPECT_EQ(r.rec[2].cost, s.byTime ? 20 : 2);
        EXPECT_EQ(r.rec[2].pred, 1);
    }
}

TEST(SearchKernels, UnreachedTargetFailsWithTheFinishedSearch) {
    // Node 2 has no slot leading into it. The search settles 0 and 1, with 1 at cost 3, then
    // returns 0 with those arrays written.
    const Graph g = GraphOf({{{1, 3, 1}}, {{0, 3, 1}}, {}});
    const Result r = RunSearch(g, 0, {true, Stop::kTarget, 2});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.rec[1].cost, 3);
}

// Every reached node's cost pair is the lexicographic optimum, and its
// predecessor has a usable slot that gives exactly that pair.
void ExpectOptimal(const Graph &g, int32_t origin, const Search &s, const Result &r,
                   const std::vector<uint64_t> &best, const std::string &where) {
    // best packs each node's optimum as the key in the high 32 bits and the second cost in the low
    // 32 bits, with UINT64_MAX meaning unreachable. A negative IC weight is clamped to 0, as in
    // the kernels.
    const int32_t ic = std::max(s.ic, 0);
    for (int32_t v = 0; v < g.count; ++v) {
        // Only all-searches and limit nodes whose cost is at most the bound are required to be
        // optimal. Unreachable nodes must stay unreached in every kernel.
        const bool settled = s.stop == Stop::kAll || (s.stop == Stop::kLimit && r.rec[v].cost <= s.bound);
        if (best[v] == UINT64_MAX) {
            ASSERT_EQ(r.rec[v].cost, kUnreachedCost) << where << " node " << v;
            ASSERT_EQ(r.rec[v].pred, -1) << where << " node " << v;
            continue;
        }
        if (!settled) continue;
        ASSERT_EQ(static_cast<uint64_t>(r.rec[v].cost), best[v] >> 32) << where << " node " << v;
        ASSERT_EQ(r.second[v], best[v] & 0xFFFFFFFF) << where << " node " << v;
        if (v == origin) {
            ASSERT_EQ(r.rec[v].pred, -1);
            continue;
        }
        const int32_t p = r.rec[v].pred;
        ASSERT_GE(p, 0) << where << " node " << v;
        bool found = false;
        // Scans p's slots up to the first empty one, skipping closed and masked slots and those to
        // other nodes. A slot matches when p's cost plus the slot's key and second equal v's pair,
        // so ties on equal pairs accept any such slot.
        for (int k = 0; k < kSlotCount && !found; ++k) {
            if (g.adjacency[p].neighbour[k] == kEmptySlot) break;
            const uint8_t attr = g.calcAttribute[8 * static_cast<size_t>(p) + k];
            if (g.adjacency[p].neighbour[k] != v || g.adjacency[p].time[k] == kNoPassageTime || (attr & s.mask)) {
                continue;
            }
            const int32_t time = g.adjacency[p].time[k] + ((attr & 0x20) ? ic : 0);
            const int32_t key = s.byTime ? time : g.adjacency[p].dist[k];
            const uint32_t second = s.byTime ? g.adjacency[p].dist[k] : static_cast<uint32_t>(time);
            found = r.rec[p].cost + key == r.rec[v].cost && r.second[p] + second == r.second[v];
        }
        ASSERT_TRUE(found) << where << " node " << v << " pred " << p;
    }
}

TEST(SearchKernels, CostsAreTheLexicographicOptimumOnRandomTieHeavyGraphs) {
    std::mt19937_64 rng(11);
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        const Graph g = test::RandomTieGraph(seed, 20 + static_cast<int32_t>(rng() % 200));
        const int32_t origin = static_cast<int32_t>(rng() % g.count);
        // Draws the IC weight from -1 to 2, so the negative case is covered.
        const int32_t ic = static_cast<int32_t>(rng() % 4) - 1;
        const uint8_t mask = (rng() % 2) ? 0x01 : 0x00;
        for (const bool byTime : {true, false}) {
            const std::vector<uint64_t> best = test::LexicographicCosts(g, origin, byTime, ic, mask);
            const std::string where = "seed " + std::to_string(seed) + (byTime ? " time" : " dist");
            const Search all{byTime, Stop::kAll, 0, ic, mask};
            const Result r = RunSearch(g, origin, all);
            ExpectOptimal(g, origin, all, r, best, where + " all");
            // A bound below 12 keeps the limit search partial on most of these graphs, so the
            // settled-node rule is exercised.
            const Search limit{byTime, Stop::kLimit, static_cast<int32_t>(rng() % 12), ic, mask};
            ExpectOptimal(g, origin, limit, RunSearch(g, origin, limit), best, where + " limit");
            const int32_t target = static_cast<int32_t>(rng() % g.count);
            const Result t = RunSearch(g, origin, {byTime, Stop::kTarget, target, ic, mask});
            // A target search must return 1 exactly when the oracle reaches the target, and then
            // give the target its optimal key.
            ASSERT_EQ(t.code, best[target] != UINT64_MAX ? 1 : 0) << where;
            if (best[target] != UINT64_MAX) {
                ASSERT_EQ(static_cast<uint64_t>(t.rec[target].cost), best[target] >> 32) << where;
            }
        }
    }
}

}  // namespace
}  // namespace kvr
