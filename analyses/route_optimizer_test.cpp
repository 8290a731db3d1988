// The visiting-order optimiser on cost tables: the exhaustive search against
// std::next_permutation (cost and exact order, ties included) under every fix
// flag, the annealing against the exact optimum of a subset dynamic programme and
// against golden orders of a separately written transcription
// (testing/route_order_golden.py), and the failure paths.
#include "analyses/route_optimizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "testing/temp_folders.h"

namespace kvr::anl {
namespace {

constexpr int32_t kFlags[] = {0, kFixStart, kFixEnd, kFixStart | kFixEnd};

// An n x n table from the generator with its own seed: cell = value % modulo.
std::vector<int32_t> Table(int32_t n, uint32_t seed, int32_t modulo) {
    Lcg gen(seed);
    std::vector<int32_t> table(static_cast<size_t>(n) * n);
    for (int32_t &cell : table) cell = gen.Next() % modulo;
    return table;
}

struct Layout {
    int32_t first, m;  // first free position, number of free points
};
Layout LayoutOf(int32_t n, int32_t flag) {
    const int32_t first = (flag & kFixStart) ? 1 : 0;
    return {first, n - first - ((flag & kFixEnd) ? 1 : 0)};
}

double OpenPathCost(const std::vector<int32_t> &positions, const std::vector<int32_t> &table, int32_t n) {
    double cost = 0;
    for (size_t k = 1; k < positions.size(); ++k) cost += table[static_cast<size_t>(positions[k - 1]) * n + positions[k]];
    return cost;
}

// The whole visiting order of positions: fixed ones in place, the free ones as given.
std::vector<int32_t> WithFixed(int32_t n, int32_t flag, const std::vector<int32_t> &free) {
    std::vector<int32_t> all;
    if (flag & kFixStart) all.push_back(0);
    all.insert(all.end(), free.begin(), free.end());
    if (flag & kFixEnd) all.push_back(n - 1);
    return all;
}

// The first strictly cheapest order of the free positions over all permutations in
// lexicographic order of their places, the given order first.
std::vector<int32_t> BruteForce(int32_t n, int32_t flag, const std::vector<int32_t> &table) {
    const Layout lay = LayoutOf(n, flag);
    std::vector<int32_t> places(static_cast<size_t>(lay.m));
    std::iota(places.begin(), places.end(), 0);
    std::vector<int32_t> best_free;
    double best = std::numeric_limits<double>::infinity();
    do {
        std::vector<int32_t> free;
        for (int32_t p : places) free.push_back(lay.first + p);
        const double cost = OpenPathCost(WithFixed(n, flag, free), table, n);
        if (cost < best) {
            best = cost;
            best_free = free;
        }
    } while (std::next_permutation(places.begin(), places.end()));
    return WithFixed(n, flag, best_free);
}

// The least cost of an open path over the free points by a dynamic programme over
// subsets (fixed start and end legs included).
double ExactOptimum(int32_t n, int32_t flag, const std::vector<int32_t> &table) {
    const Layout lay = LayoutOf(n, flag);
    const int32_t m = lay.m;
    auto cell = [&](int32_t from, int32_t to) { return static_cast<double>(table[static_cast<size_t>(from) * n + to]); };
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> dp((size_t{1} << m) * m, inf);
    for (int32_t j = 0; j < m; ++j) dp[(size_t{1} << j) * m + j] = (flag & kFixStart) ? cell(0, lay.first + j) : 0.0;
    for (size_t set = 1; set < (size_t{1} << m); ++set)
        for (int32_t j = 0; j < m; ++j) {
            const double here = dp[set * m + j];
            if (here == inf) continue;
            for (int32_t k = 0; k < m; ++k) {
                if (set & (size_t{1} << k)) continue;
                double &next = dp[(set | (size_t{1} << k)) * m + k];
                next = std::min(next, here + cell(lay.first + j, lay.first + k));
            }
        }
    double best = inf;
    const size_t all = (size_t{1} << m) - 1;
    for (int32_t j = 0; j < m; ++j)
        best = std::min(best, dp[all * m + j] + ((flag & kFixEnd) ? cell(lay.first + j, n - 1) : 0.0));
    return best;
}

// Opaque entries of an order: the optimiser only moves them.
std::vector<int32_t> Entries(int32_t n) {
    std::vector<int32_t> order;
    for (int32_t p = 0; p < n; ++p) order.push_back(1000 - 37 * p);
    return order;
}
std::vector<int32_t> PositionsOf(const std::vector<int32_t> &order) {
    std::vector<int32_t> positions;
    for (int32_t entry : order) positions.push_back((1000 - entry) / 37);
    return positions;
}

TEST(RouteOptimizer, GeneratorFirstDraws) {
    Lcg gen;
    for (int32_t expected : {41, 18467, 6334, 26500, 19169, 15724}) EXPECT_EQ(gen.Next(), expected);
}

// Tables of cells 0 to 2 are full of ties: the given order, then the
// lexicographically earliest permutation, must win them.
TEST(RouteOptimizer, ExhaustiveSearchIsTheFirstCheapestPermutation) {
    for (int32_t flag : kFlags)
        for (int32_t m = 2; m <= 8; ++m)
            for (int32_t modulo : {3, 1000}) {
                const int32_t n = m + ((flag & kFixStart) ? 1 : 0) + ((flag & kFixEnd) ? 1 : 0);
                SCOPED_TRACE(testing::Message() << "flag " << flag << " m " << m << " modulo " << modulo);
                const std::vector<int32_t> table = Table(n, 100 + m, modulo);
                std::vector<int32_t> order = Entries(n);
                ASSERT_EQ(ANLB_OptimizeRoute(n, order.data(), table.data(), flag), 1);
                EXPECT_EQ(PositionsOf(order), BruteForce(n, flag, table));
            }
}

TEST(RouteOptimizer, AnnealingIsNeverBelowTheOptimumNorAboveTheGivenOrder) {
    for (int32_t flag : kFlags)
        for (int32_t m : {10, 11}) {
            const int32_t n = m + ((flag & kFixStart) ? 1 : 0) + ((flag & kFixEnd) ? 1 : 0);
            SCOPED_TRACE(testing::Message() << "flag " << flag << " m " << m);
            const std::vector<int32_t> table = Table(n, 200 + m, 1000);
            std::vector<int32_t> order = Entries(n), again = Entries(n);
            ASSERT_EQ(ANLB_OptimizeRoute(n, order.data(), table.data(), flag), 1);
            ASSERT_EQ(ANLB_OptimizeRoute(n, again.data(), table.data(), flag), 1);
            EXPECT_EQ(order, again);
            const std::vector<int32_t> positions = PositionsOf(order);
            std::vector<int32_t> sorted = positions;
            std::sort(sorted.begin(), sorted.end());
            std::vector<int32_t> identity(static_cast<size_t>(n));
            std::iota(identity.begin(), identity.end(), 0);
            ASSERT_EQ(sorted, identity);  // a permutation
            if (flag & kFixStart) {
                EXPECT_EQ(positions.front(), 0);
            }
            if (flag & kFixEnd) {
                EXPECT_EQ(positions.back(), n - 1);
            }
            const double cost = OpenPathCost(positions, table, n);
            EXPECT_GE(cost, ExactOptimum(n, flag, table));
            EXPECT_LE(cost, OpenPathCost(identity, table, n));
        }
}

// Points on a line, cost |i - j| scaled, given in a scrambled order: the annealing
// finds the straight walk.
TEST(RouteOptimizer, AnnealingFindsTheWalkAlongALine) {
    const int32_t n = 14;
    std::vector<int32_t> place(static_cast<size_t>(n));  // position -> place on the line
    for (int32_t p = 0; p < n; ++p) place[p] = (p * 5) % n;
    std::vector<int32_t> table(static_cast<size_t>(n) * n);
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) table[static_cast<size_t>(i) * n + j] = 10 * std::abs(place[i] - place[j]);
    std::vector<int32_t> order = Entries(n);
    ASSERT_EQ(ANLB_OptimizeRoute(n, order.data(), table.data(), 0), 1);
    EXPECT_EQ(OpenPathCost(PositionsOf(order), table, n), 10.0 * (n - 1));
}

TEST(RouteOptimizer, GoldenOrdersOfTheTranscription) {
    std::ifstream in(KVR_GOLDEN_ORDERS);
    ASSERT_TRUE(in) << KVR_GOLDEN_ORDERS;
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int32_t n = 0;
        std::string flag_text, seed_text;
        fields >> n >> flag_text >> seed_text;
        const auto flag = static_cast<int32_t>(std::stol(flag_text, nullptr, 16));
        const auto seed = static_cast<uint32_t>(std::stoul(seed_text));  // "7:" reads as 7
        std::vector<int32_t> expected;
        for (int32_t p; fields >> p;) expected.push_back(p);
        SCOPED_TRACE(line);
        const std::vector<int32_t> table = Table(n, seed, 1000);
        std::vector<int32_t> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        ASSERT_EQ(ANLB_OptimizeRoute(n, order.data(), table.data(), flag), 1);
        EXPECT_EQ(order, expected);
        ++cases;
    }
    EXPECT_GT(cases, 0);
}

TEST(RouteOptimizer, OrdersThatStayAsGiven) {
    struct Case {
        const char *what;
        int32_t n, flag;
        std::vector<int32_t> table;  // empty: zeros
    };
    const Case cases[] = {
        {"two points, both fixed", 2, kFixStart | kFixEnd, {}},
        {"one free point", 3, kFixStart | kFixEnd, {}},
        {"one point, none fixed", 1, 0, {}},
        {"one point, both flags", 1, kFixStart | kFixEnd, {}},
        {"cost 0, exhaustive", 6, 0, {}},
        {"cost 0, annealing", 12, 0, {}},
        {"cost 0, annealing, both fixed", 14, kFixStart | kFixEnd, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int32_t> table =
            c.table.empty() ? std::vector<int32_t>(static_cast<size_t>(c.n) * c.n, 0) : c.table;
        std::vector<int32_t> order = Entries(c.n);
        EXPECT_EQ(ANLB_OptimizeRoute(c.n, order.data(), table.data(), c.flag), 1);
        EXPECT_EQ(order, Entries(c.n));
    }
}

// Unreached legs (0x40000000) are avoided when a path without them exists.
TEST(RouteOptimizer, UnreachedLegsAreAvoided) {
    const int32_t n = 6;
    std::vector<int32_t> table(n * n, 0x40000000);
    const int32_t walk[] = {0, 3, 1, 5, 2, 4};
    for (int32_t k = 1; k < n; ++k) table[walk[k - 1] * n + walk[k]] = 7;
    std::vector<int32_t> order = Entries(n);
    ASSERT_EQ(ANLB_OptimizeRoute(n, order.data(), table.data(), kFixStart), 1);
    EXPECT_EQ(PositionsOf(order), std::vector<int32_t>(std::begin(walk), std::end(walk)));
}

class RouteOptimizerFailures : public weq::test::TempFoldersTest {
protected:
    void TearDown() override {
        plat::FailAllocationAfterForTest(-1);
        TempFoldersTest::TearDown();
    }
    std::string AnlBaseLog() const {
        std::string text;
        std::error_code ignored;
        for (const auto &entry : std::filesystem::directory_iterator(CompanyLocal() + "/AnlBase", ignored))
            text += weq::test::ReadAll(entry.path().string());
        return text;
    }
};

TEST_F(RouteOptimizerFailures, BadArgumentsGiveZero) {
    std::vector<int32_t> table(16, 1), order = Entries(4);
    EXPECT_EQ(ANLB_OptimizeRoute(4, nullptr, table.data(), 0), 0);
    EXPECT_EQ(ANLB_OptimizeRoute(4, order.data(), nullptr, 0), 0);
    EXPECT_EQ(ANLB_OptimizeRoute(0, order.data(), table.data(), 0), 0);
    EXPECT_EQ(ANLB_OptimizeRoute(-3, order.data(), table.data(), 0), 0);
    EXPECT_EQ(order, Entries(4));
    // The exhaustive search alone refuses more than 12 points, without a line.
    std::vector<int32_t> big(13 * 13, 1), seq(13);
    std::iota(seq.begin(), seq.end(), 0);
    EXPECT_EQ(ANL_ThoroughSearchProc(13, seq.data(), big.data(), 13, 0), 0);
    EXPECT_EQ(AnlBaseLog(), "");
}

// Each working block refused in turn: the search's own line, 0, the order as given.
TEST_F(RouteOptimizerFailures, WorkingMemoryRefused) {
    struct Case {
        int32_t n;
        int skip;  // good allocations before the refused one
        const char *line;
    };
    const Case cases[] = {
        {6, 0, "ANLB_OptimizeRoute : Can't allocate the memory for the user buffer !"},
        {6, 1, "ANLB_OptimizeRoute : Can't allocate the memory for the user buffer !"},
        {6, 2, "Can't allocate memory in ANL_ThoroughSearchProc !"},
        {12, 2, "Can't allocate memories in ANL_AnnealingProc !"},
        {12, 3, "Can't allocate memories in ANL_AnnealingProc !"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const std::vector<int32_t> table = Table(c.n, 5, 1000);
        std::vector<int32_t> order = Entries(c.n);
        plat::FailAllocationAfterForTest(c.skip);
        EXPECT_EQ(ANLB_OptimizeRoute(c.n, order.data(), table.data(), 0), 0);
        plat::FailAllocationAfterForTest(-1);
        EXPECT_EQ(order, Entries(c.n));
        EXPECT_NE(AnlBaseLog().find(c.line), std::string::npos) << AnlBaseLog();
    }
}

}  // namespace
}  // namespace kvr::anl
