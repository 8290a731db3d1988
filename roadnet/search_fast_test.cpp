// The bucketed kernels against the sorted-list kernels: the same result and
// byte-identical cost, predecessor and second-cost arrays on every query.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "roadnet/search_kernels.h"
#include "testing/graphs.h"

namespace kvr {
namespace {

using test::Graph;

// Holds one search's outcome: the return code plus per-node cost, predecessor and second cost. The
// defaulted == compares every field, so the single ASSERT_EQ in the reused-space test checks all
// four at once.
struct Arrays {
    int32_t code = 0;
    std::vector<int32_t> cost, pred;
    std::vector<uint32_t> second;
    bool operator==(const Arrays &) const = default;
};

// The order matters: RequestOf takes the stop from kernel % 3 and the key from kernel < kDistAll.
// kKernels is the count, 6, and bounds the loops.
enum Kernel { kTimeAll, kTimeLimit, kTimeTarget, kDistAll, kDistLimit, kDistTarget, kKernels };

// Builds the request for one kernel. For example, kDistLimit = 4 gives stops[4 % 3] = kLimit, and
// 4 is not below kDistAll = 3, so the key is distance.
SearchRequest RequestOf(Kernel kernel, int32_t origin, int32_t bound, uint8_t mask) {
    const SearchStop stops[] = {SearchStop::kAll, SearchStop::kLimit, SearchStop::kTarget};
    return {origin, stops[kernel % 3], bound, kernel < kDistAll ? SearchKey::kTime : SearchKey::kDistance, mask};
}

// kFast selects the bucketed kernel or the sorted-list one. Each call gets its own freshly filled
// arrays and space, so the two runs cannot affect each other.
template <bool kFast>
Arrays Search(const Graph &g, Kernel kernel, int32_t origin, int32_t bound, int32_t ic, uint8_t mask) {
    // Fills every field with 7 rather than the starting cost. An entry that one kernel leaves
    // unwritten and the other initialises then shows up as a mismatch.
    std::vector<CalcBuffer> rec(g.count, CalcBuffer{7, 7, 7, 7});
    std::vector<uint32_t> second(g.count, 7);
    const SearchGraph graph{.count = g.count,
                            .adjacency = g.adjacency.data(),
                            .calcAttribute = g.calcAttribute.data(),
                            .icWeight = ic};
    SearchSpace space{.records = rec.data(), .second = second.data()};
    // Must come before the search. Without it the bucketed kernel would find the ring too small
    // and run as the sorted list, so the test would compare the sorted list with itself.
    space.Fit(graph);
    const SearchRequest request = RequestOf(kernel, origin, bound, mask);
    Arrays out;
    out.code = kFast ? fast::Search(graph, request, space) : reference::Search(graph, request, space);
    // Copies only cost and pred. The other record fields hold queue links, which may differ
    // between the implementations.
    for (const CalcBuffer &r : rec) {
        out.cost.push_back(r.cost);
        out.pred.push_back(r.pred);
    }
    out.second = second;
    return out;
}

// Runs the same query through both kernels and compares code, cost, pred and second in that order.
// A failing ASSERT returns only from this helper, so the calling loop goes on to the next query.
void ExpectSame(const Graph &g, Kernel kernel, int32_t origin, int32_t bound, int32_t ic, uint8_t mask,
                const std::string &where) {
    const Arrays ref = Search<false>(g, kernel, origin, bound, ic, mask);
    const Arrays got = Search<true>(g, kernel, origin, bound, ic, mask);
    ASSERT_EQ(got.code, ref.code) << where;
    ASSERT_EQ(got.cost, ref.cost) << where;
    ASSERT_EQ(got.pred, ref.pred) << where;
    ASSERT_EQ(got.second, ref.second) << where;
}

// 700 seeds times 6 kernels gives 4200 searches. The final check against 4000 confirms the loops
// ran.
TEST(FastSearch, IdenticalToTheSortedListOnRandomTieHeavyGraphs) {
    std::mt19937_64 rng(2024);
    int searches = 0;
    for (uint64_t seed = 1; seed <= 700; ++seed) {
        Graph g = test::RandomTieGraph(seed, 10 + static_cast<int32_t>(rng() % 400));
        // Every third seed searches the reversed graph, which covers adjacency used for costs
        // toward the origin.
        if (seed % 3 == 0) g = test::Reversed(g);
        // 0 appears twice, so a zero weight is drawn 2 times in 7. -5 tests that a negative weight
        // counts as 0. 70000 makes Fit size a much larger ring.
        const int32_t ics[] = {0, 0, 1, 3, -5, 40, 70000};
        for (int kernel = 0; kernel < kKernels; ++kernel) {
            const int32_t origin = static_cast<int32_t>(rng() % g.count);
            const int32_t ic = ics[rng() % 7];
            // About a third of the queries mask 0x01; the rest split evenly between 0x80 and no
            // mask.
            const uint8_t mask = static_cast<uint8_t>(rng() % 3 == 0 ? 0x01 : (rng() % 2 ? 0x80 : 0));
            const bool limit = kernel == kTimeLimit || kernel == kDistLimit;
            // Limit kernels get a small cost bound (0 to 19), so they stop early on these graphs.
            // The others get a node index in range, which target kernels use as the target.
            const int32_t bound = limit ? static_cast<int32_t>(rng() % 20) : static_cast<int32_t>(rng() % g.count);
            ExpectSame(g, static_cast<Kernel>(kernel), origin, bound, ic, mask,
                       "seed " + std::to_string(seed) + " kernel " + std::to_string(kernel));
            ++searches;
        }
    }
    EXPECT_GT(searches, 4000);
}

TEST(FastSearch, IdenticalToTheSortedListOnGrids) {
    std::mt19937_64 rng(99);
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        // A 40 by 30 grid. The larger limit bound, up to 19999, lets limit searches cover much of
        // it.
        const Graph g = test::GridGraph(seed, 40, 30);
        for (int kernel = 0; kernel < kKernels; ++kernel) {
            const int32_t origin = static_cast<int32_t>(rng() % g.count);
            const bool limit = kernel == kTimeLimit || kernel == kDistLimit;
            const int32_t bound =
                limit ? static_cast<int32_t>(rng() % 20000) : static_cast<int32_t>(rng() % g.count);
            ExpectSame(g, static_cast<Kernel>(kernel), origin, bound, static_cast<int32_t>(rng() % 600),
                       rng() % 2 ? 0x01 : 0, "grid seed " + std::to_string(seed) + " kernel " + std::to_string(kernel));
        }
    }
}

// Node 0 has only a loop to itself and a closed slot to 1, so origin 0 fails. Origin 1 can reach
// 0. -1 and 2 are out of range, both as origins and as target bounds.
TEST(FastSearch, FailuresMatchTheSortedList) {
    const Graph g = test::GraphOf({{{0, 5, 5}, {1, kNoPassageTime, 1}}, {{0, 1, 1}}});
    for (int kernel = 0; kernel < kKernels; ++kernel) {
        for (const int32_t origin : {-1, 0, 1, 2}) {
            for (const int32_t bound : {-1, 0, 1, 2}) {
                ExpectSame(g, static_cast<Kernel>(kernel), origin, bound, 0, 0, "small");
            }
        }
    }
}

// A worker keeps one space for all its searches: whatever the searches before
// left in it (records, ring, a ring grown for a larger IC weight), each gives
// what it gives in a fresh space.
TEST(FastSearch, OneSpaceServesSearchesOneAfterAnother) {
    // The arrays are never reset between searches. Each search starts from whatever the previous
    // one left in rec, second and the ring.
    const Graph g = test::GridGraph(8, 30, 20);
    std::vector<CalcBuffer> rec(g.count);
    std::vector<uint32_t> second(g.count);
    SearchSpace space{.records = rec.data(), .second = second.data()};
    std::mt19937_64 rng(5);
    for (int i = 0; i < 60; ++i) {
        const Kernel kernel = static_cast<Kernel>(i % kKernels);
        // 200000 and 70000 grow the ring. A later draw of 0 or 30 then finds Fit a no-op and runs
        // on the oversized ring.
        const int32_t ic = std::vector<int32_t>{0, 200000, 30, 70000}[rng() % 4];
        const int32_t origin = static_cast<int32_t>(rng() % g.count);
        const bool limit = kernel == kTimeLimit || kernel == kDistLimit;
        const int32_t bound = limit ? static_cast<int32_t>(rng() % 20000) : static_cast<int32_t>(rng() % g.count);
        const SearchGraph graph{.count = g.count,
                                .adjacency = g.adjacency.data(),
                                .calcAttribute = g.calcAttribute.data(),
                                .icWeight = ic};
        // Called before every search, because the IC weight can change from one search to the
        // next.
        space.Fit(graph);
        Arrays reused;
        reused.code = fast::Search(graph, RequestOf(kernel, origin, bound, 0), space);
        for (int32_t v = 0; v < g.count; ++v) {
            reused.cost.push_back(rec[v].cost);
            reused.pred.push_back(rec[v].pred);
        }
        reused.second = second;
        // The fresh-space run starts from 7-filled arrays, while this one starts from the previous
        // result. Equality therefore shows the search leaves no trace of earlier contents in any
        // entry.
        ASSERT_EQ(reused, Search<true>(g, kernel, origin, bound, ic, 0)) << "search " << i;
    }
}

}  // namespace
}  // namespace kvr

namespace kvr {
namespace {

// Searches on one shared network from several threads at once, each with its
// own space, give what they give one after another.
TEST(FastSearch, ParallelSearchesOnOneNetworkAgree) {
    // One read-only graph with a fixed IC weight, shared by every thread.
    const Graph g = test::GridGraph(5, 60, 50);
    const SearchGraph graph{.count = g.count,
                            .adjacency = g.adjacency.data(),
                            .calcAttribute = g.calcAttribute.data(),
                            .icWeight = 30};
    constexpr int kThreads = 6;
    // Each call allocates its own arrays and space, as the header requires one space per thread.
    // Costs, predecessors (possibly -1) and unsigned second costs are widened to int64_t so they
    // fit one vector without changing value.
    auto run = [&](int32_t origin, bool byTime) {
        std::vector<CalcBuffer> rec(g.count);
        std::vector<uint32_t> second(g.count);
        SearchSpace space{.records = rec.data(), .second = second.data()};
        space.Fit(graph);
        if (byTime) {
            DijSearchTimeAll(graph, origin, 0, space);
        } else {
            DijSearchDistAll(graph, origin, 0, space);
        }
        std::vector<int64_t> out;
        for (int32_t v = 0; v < g.count; ++v) {
            out.push_back(rec[v].cost);
            out.push_back(rec[v].pred);
            out.push_back(second[v]);
        }
        return out;
    };
    std::vector<std::vector<int64_t>> alone(kThreads), together(kThreads);
    // Origins 0, 401, ..., 2005 all lie within the 3000 nodes. Even threads search by time and odd
    // threads by distance. This single-threaded pass is the baseline.
    for (int t = 0; t < kThreads; ++t) alone[t] = run(t * 401, t % 2 == 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread repeats its search 5 times to overlap more with the others. Only thread
            // t writes together[t], so the threads share no written data.
            for (int repeat = 0; repeat < 5; ++repeat) together[t] = run(t * 401, t % 2 == 0);
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(together, alone);
}

}  // namespace
}  // namespace kvr
