// Visiting orders of road points through the exports, on small written networks
// with the suite linked in: the cost table against Boost.Graph's least costs on
// the plain and the traffic-rule network (a point the first search of a row
// touched but did not settle included), the order against a brute force over the
// oracle's table, the pre-sort, a point outside the network, the memory box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "analyses/route_order.h"
#include "hostapi/host_state.h"
#include "platform/memory.h"
#include "platform/ui_driver.h"
#include "testing/network_writer.h"
#include "testing/oracle.h"
#include "testing/temp_folders.h"

namespace kvr::test {
namespace {

double Code(int32_t id) { return 13 * 1e12 + id; }

// Node k has the pair (13, k + 1). A(0) - B(1) is a short fast link toward the
// farthest point; Q(2) hangs on A by a slow link but is reached sooner through
// M(3): a search from A to B leaves Q with the slow link's offer. C(4), D(5), E(6)
// go on from B.
TestNetwork TouchedNetwork() {
    TestNetwork net;
    const int32_t xs[] = {139000000, 139020000, 139002000, 139001000, 139015000, 139012000, 139018000};
    const int32_t ys[] = {35000000, 35000000, 35001000, 35000500, 35004000, 34998000, 35002000};
    for (int32_t k = 0; k < 7; ++k) net.nodes.push_back({Code(k + 1), xs[k], ys[k]});
    net.links.push_back({0, 1, 100, 60, 60});    // A-B fast
    net.links.push_back({0, 2, 2500, 20, 20});   // A-Q slow and long
    net.links.push_back({0, 3, 1000, 60, 60});   // A-M
    net.links.push_back({3, 2, 1000, 60, 60});   // M-Q
    net.links.push_back({1, 4, 800, 40, 30});    // B-C
    net.links.push_back({4, 5, 600, 50, 50});    // C-D
    net.links.push_back({5, 6, 900, 20, 60});    // D-E
    net.links.push_back({1, 6, 3000, 80, 80});   // B-E
    return net;
}

class RouteOrder : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        plat::uitest::Reset();
        Clean();
    }
    void TearDown() override {
        plat::FailAllocationAfterForTest(-1);
        Clean();
        plat::uitest::Reset();
        TempFoldersTest::TearDown();
    }
    static void Clean() {
        KVR_DIS_UnloadRoadNetworks();
        KVR_DIS_Finalize();
    }
    void Use(const TestNetwork &net, bool trf) {
        net_ = net;
        const std::string folder = Path("net");
        WriteNetwork(folder, net_);
        ASSERT_EQ(KVR_DIS_SetWorkDir(folder.c_str()), 1);
        ASSERT_EQ(trf ? KVR_DIS_LoadRoadNetworksTrf() : KVR_DIS_LoadRoadNetworks(), 1);
        edges_.clear();
        for (const auto &slots = SlotsOf(net_); const auto &node : slots) {
            const auto from = static_cast<int32_t>(&node - slots.data());
            for (const Slot &s : node) edges_.push_back({from, s.neighbour, s.time, s.dist});
        }
    }
    // The least cost (time or length) between two nodes.
    int64_t Least(int32_t from, int32_t to, bool by_distance) const {
        const uint64_t best = LexicographicCosts(static_cast<int32_t>(net_.nodes.size()), edges_, from, !by_distance)[to];
        return best == UINT64_MAX ? -1 : static_cast<int64_t>(best >> 32);
    }
    std::vector<int32_t> OracleTable(const std::vector<int32_t> &nodes, bool by_distance) const {
        std::vector<int32_t> table;
        for (int32_t a : nodes)
            for (int32_t b : nodes) table.push_back(static_cast<int32_t>(Least(a, b, by_distance)));
        return table;
    }
    std::vector<int32_t> Table(const std::vector<int32_t> &nodes, bool by_distance,
                               std::vector<int16_t> flags = {}) const {
        std::vector<double> codes;
        std::vector<int32_t> internal;
        for (int32_t node : nodes) {
            codes.push_back(net_.nodes[node].code);
            internal.push_back(KVR_DDIJ_GetInternalNodeCode(net_.nodes[node].code));
        }
        flags.resize(nodes.size(), 0);
        std::vector<int32_t> table(nodes.size() * nodes.size(), 77);
        EXPECT_EQ(anl::MakeMiniDijTable(static_cast<int32_t>(nodes.size()), internal.data(), codes.data(), flags.data(),
                                        by_distance, table.data()),
                  1);
        return table;
    }
    TestNetwork net_;
    std::vector<OracleEdge> edges_;
};

TEST_F(RouteOrder, TableCellsAreTheLeastCosts) {
    struct Case {
        const char *what;
        TestNetwork net;
        std::vector<int32_t> nodes;
    };
    const Case cases[] = {
        {"touched, not settled", TouchedNetwork(), {0, 1, 2, 3, 4, 5, 6}},
        {"touched, not settled, first search only", TouchedNetwork(), {0, 2, 1}},
        {"grid", GridNetwork(6, 5), {0, 7, 29, 13, 24, 5, 18, 11}},
    };
    for (const Case &c : cases)
        for (const bool trf : {false, true})
            for (const bool by_distance : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.what << (trf ? " traffic-rule" : " plain")
                                                << (by_distance ? " by distance" : " by time"));
                Use(c.net, trf);
                EXPECT_EQ(Table(c.nodes, by_distance), OracleTable(c.nodes, by_distance));
                EXPECT_EQ(host::bCalcByDistance, by_distance ? 1 : 0);
                Clean();
            }
}

// The search flags of the points: a row's first search runs with the flags of
// its origin and fills every point it settles; a point left over is searched for
// with its own flags. On a 5 x 3 grid of 6 s links with a highway link from A
// (node 0) to E (node 4) of 3 s, points A, C, E, O (node 14); each row's first
// search aims at the farthest point: O from A and C, A from E and O.
TEST_F(RouteOrder, PointFlagsChangeTheRoutesOfTheirSearches) {
    TestNetwork net = GridNetwork(5, 3);
    net.links.push_back({0, 4, 300, 3600, 3600, 1, 0x01});
    struct Case {
        const char *what;
        std::vector<int16_t> flags;
        std::vector<int32_t> table;
    };
    const Case cases[] = {
        {"no flags",
         {0, 0, 0, 0},
         {0, 120, 30, 150,  120, 0, 120, 240,  30, 120, 0, 120,  150, 240, 120, 0}},
        // A's row is searched without the highway; E and O reach A over it.
        {"no highway from A",
         {0x01, 0, 0, 0},
         {0, 120, 240, 360,  120, 0, 120, 240,  30, 120, 0, 120,  150, 240, 120, 0}},
        // O's row is searched without the highway; E's first search (to A) leaves O
        // to the search for C, which runs with C's flags.
        {"no highway from O",
         {0, 0, 0, 0x01},
         {0, 120, 30, 150,  120, 0, 120, 240,  30, 120, 0, 120,  360, 240, 120, 0}},
    };
    // The traffic-rule searches use no link mask: there the flags change nothing.
    for (const bool trf : {false, true}) {
        Use(net, trf);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (trf ? " (traffic-rule network)" : ""));
            EXPECT_EQ(Table({0, 2, 4, 14}, false, c.flags), trf ? cases[0].table : c.table);
        }
        Clean();
    }
}

struct Points {
    std::vector<int32_t> data;
    std::vector<int16_t> pref;
    std::vector<int32_t> id;
    std::vector<int16_t> flag;
    void Add(int32_t d, int32_t node_id, int16_t f = 0) {
        data.push_back(d);
        pref.push_back(13);
        id.push_back(node_id);
        flag.push_back(f);
    }
    int32_t Time(HWND owner = nullptr) {
        return KVR_DIS_CalcOptDSecTime(owner, static_cast<int32_t>(id.size()), data.data(), pref.data(), id.data(), flag.data());
    }
    bool operator==(const Points &) const = default;
};

// The cheapest order of the middle points by a brute force over the oracle's
// table, first and last fixed, the middle sorted by code first.
std::vector<int32_t> BestMiddle(const std::vector<int32_t> &table, int32_t n) {
    std::vector<int32_t> middle;
    for (int32_t p = 1; p + 1 < n; ++p) middle.push_back(p);
    std::vector<int32_t> best;
    double best_cost = std::numeric_limits<double>::infinity();
    do {
        std::vector<int32_t> path{0};
        path.insert(path.end(), middle.begin(), middle.end());
        path.push_back(n - 1);
        double cost = 0;
        for (size_t k = 1; k < path.size(); ++k) cost += table[static_cast<size_t>(path[k - 1]) * n + path[k]];
        if (cost < best_cost) {
            best_cost = cost;
            best = path;
        }
    } while (std::next_permutation(middle.begin(), middle.end()));
    return best;
}

TEST_F(RouteOrder, FourPointsKeepTheEndsAndOrderTheMiddle) {
    Use(TouchedNetwork(), false);
    for (const bool by_distance : {false, true}) {
        SCOPED_TRACE(by_distance ? "by distance" : "by time");
        // Given: A, E, Q, D (ids 1, 7, 3, 6); the middle sorts to Q, E.
        Points points;
        points.Add(10, 1, 0x10);
        points.Add(20, 7, 0x20);
        points.Add(30, 3, 0x30);
        points.Add(40, 6, 0x40);
        const std::vector<int32_t> sorted_nodes = {0, 2, 6, 5};
        const std::vector<int32_t> path = BestMiddle(OracleTable(sorted_nodes, by_distance), 4);
        const auto n = static_cast<int32_t>(points.id.size());
        Points given = points;
        ASSERT_EQ(by_distance ? KVR_DIS_CalcOptDistance(nullptr, n, points.data.data(), points.pref.data(),
                                                        points.id.data(), points.flag.data())
                              : points.Time(),
                  1);
        const int32_t sorted_given[] = {0, 2, 1, 3};  // given index of each sorted place
        for (int32_t k = 0; k < n; ++k) {
            const int32_t from = sorted_given[path[k]];
            EXPECT_EQ(points.data[k], given.data[from]) << k;
            EXPECT_EQ(points.id[k], given.id[from]) << k;
            EXPECT_EQ(points.pref[k], 13);
            EXPECT_EQ(points.flag[k], given.flag[from]) << k;
        }
        EXPECT_EQ(host::bCalcByDistance, by_distance ? 1 : 0);
    }
}

TEST_F(RouteOrder, TheResultDoesNotDependOnTheGivenOrderOfFreePoints) {
    Use(TouchedNetwork(), false);
    Points a, b;
    for (int32_t id : {1, 5, 3, 6, 4, 7, 2}) a.Add(id * 100, id);
    for (int32_t id : {1, 4, 2, 6, 3, 5, 7}) b.Add(id * 100, id);
    Points a0 = a, b0 = b;
    ASSERT_EQ(a.Time(), 1);
    ASSERT_EQ(b.Time(), 1);
    // With both ends fixed each keeps its own last point.
    EXPECT_EQ(a.id.front(), 1);
    EXPECT_EQ(a.id.back(), 2);
    EXPECT_EQ(b.id.back(), 7);
    // With nothing fixed all points are sorted first: the same table, the same order.
    const auto n = static_cast<int32_t>(a0.id.size());
    ASSERT_EQ(KVR_DIS_CalcOptDSecTimeEx(nullptr, n, a0.data.data(), a0.pref.data(), a0.id.data(), a0.flag.data(), 0), 1);
    ASSERT_EQ(KVR_DIS_CalcOptDSecTimeEx(nullptr, n, b0.data.data(), b0.pref.data(), b0.id.data(), b0.flag.data(), 0), 1);
    EXPECT_EQ(a0, b0);
}

TEST_F(RouteOrder, APointOutsideTheNetworkLeavesTheArraysSorted) {
    Use(TouchedNetwork(), false);
    Points points;
    for (int32_t id : {1, 6, 99, 3, 7}) points.Add(id, id);
    EXPECT_EQ(points.Time(), 0);
    EXPECT_EQ(points.id, (std::vector<int32_t>{1, 3, 6, 99, 7}));
    EXPECT_EQ(points.data, (std::vector<int32_t>{1, 3, 6, 99, 7}));
    // Fewer than four points are not sorted.
    Points three;
    for (int32_t id : {99, 6, 1}) three.Add(id, id);
    const Points given = three;
    EXPECT_EQ(three.Time(), 0);
    EXPECT_EQ(three, given);
    // The key of the failed run is set as for a run whose first search fails.
    for (const bool by_distance : {true, false, true}) {
        Points missing;
        for (int32_t id : {1, 99, 6}) missing.Add(id, id);
        host::bCalcByDistance = by_distance ? 0 : 1;
        const auto n = static_cast<int32_t>(missing.id.size());
        EXPECT_EQ(by_distance ? KVR_DIS_CalcOptDistance(nullptr, n, missing.data.data(), missing.pref.data(),
                                                        missing.id.data(), missing.flag.data())
                              : missing.Time(),
                  0);
        EXPECT_EQ(host::bCalcByDistance, by_distance ? 1 : 0);
    }
}

TEST_F(RouteOrder, NoMemoryShowsTheBoxAndLeavesTheArrays) {
    Use(TouchedNetwork(), false);
    struct Case {
        const char *what;
        int32_t n;
        int fail_after;  // -1: no injected failure
    };
    const Case cases[] = {
        {"first block refused", 5, 0},
        {"last block refused", 5, 6},
        {"no points", 0, -1},
        {"a table beyond 32 bits", 46341, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        plat::uitest::Reset();
        Points points;
        for (int32_t id : {1, 6, 4, 3, 7}) points.Add(id, id);
        const Points given = points;
        plat::FailAllocationAfterForTest(c.fail_after);
        EXPECT_EQ(KVR_DIS_CalcOptDSecTime(nullptr, c.n, points.data.data(), points.pref.data(), points.id.data(),
                                          points.flag.data()),
                  0);
        plat::FailAllocationAfterForTest(-1);
        EXPECT_EQ(points, given);
        const auto boxes = plat::uitest::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Can't allocate memory for MiniDijTable!");
        EXPECT_EQ(boxes[0].caption, "Fatal Memory Error");
        EXPECT_EQ(boxes[0].style, plat::MB_ICONHAND);
        EXPECT_EQ(plat::uitest::Beeps(), std::vector<UINT>{plat::MB_ICONHAND});
    }
}

TEST_F(RouteOrder, NoNetworkFailsWithoutABox) {
    Points points;
    for (int32_t id : {1, 2, 3}) points.Add(id, id);
    EXPECT_EQ(points.Time(), 0);
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
}

}  // namespace
}  // namespace kvr::test
