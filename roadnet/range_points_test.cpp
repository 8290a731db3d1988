// Reached-range points through the exports on small written networks whose slot
// times and shapes put the limits on known places.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/range_points.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"
#include "testing/turn_network.h"

namespace kvr::test {
namespace {

constexpr double kNodeCode = 300000000000.0;
constexpr double kLinkCode = 700000000000.0;
constexpr int32_t kY = 35000000;
// Millionths of a degree of longitude per metre at latitude 35.
const double kPerMetre = 1000000.0 / (111319.0 * std::cos(35.0 * 3.141592653589793 / 180.0));

struct Net {
    TestNetwork net;
    std::vector<TestShape> shapes;
    int32_t Node(double x_metres, double y = kY) {
        net.nodes.push_back({kNodeCode + static_cast<double>(net.nodes.size()),
                             135000000 + static_cast<int32_t>(std::lround(x_metres * kPerMetre)), static_cast<int32_t>(y)});
        return static_cast<int32_t>(net.nodes.size()) - 1;
    }
    // A link of the length and speed; with a straight shape between its nodes when `shaped`.
    void Link(int32_t a, int32_t b, uint16_t length, uint16_t speed, bool shaped = false) {
        TestLink link{a, b, length, speed, speed};
        link.code = kLinkCode + static_cast<double>(net.links.size()) + 1;
        net.links.push_back(link);
        if (shaped) {
            shapes.push_back({link.code, {{net.nodes[a].x, net.nodes[a].y}, {net.nodes[b].x, net.nodes[b].y}}});
        }
    }
};

class RangePoints : public RoadnetTest {
protected:
    void Open(const Net &n, double origin = kNodeCode, uint32_t mode = 0x1000) {
        const std::string folder = Folder("net" + std::to_string(++opened_));
        WriteNetwork(folder, n.net);
        if (!n.shapes.empty()) {
            ASSERT_TRUE(WriteShapeFiles(folder, n.shapes));
        }
        if (o_ != nullptr) KVR50_ADMN_DeleteLibObject(o_);
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, folder.c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, mode), 1) << LogText();
        ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, origin, 0), 1);
    }
    std::vector<double> Points(int32_t limit, int32_t kind, uint32_t flags, int32_t capacity = 256) {
        std::vector<double> out(2 * static_cast<size_t>(capacity));
        const int32_t n = KVR50_DDIJ_GetRangePointXY(o_, limit, kind, flags, capacity, out.data());
        EXPECT_EQ(KVR50_DDIJ_CountRangePoint(o_, limit, kind, flags), n);
        out.resize(2 * static_cast<size_t>(n));
        return out;
    }
    void TearDown() override {
        if (o_ != nullptr) KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    LibObject *o_ = nullptr;
    int opened_ = 0;
};

// Origin 0; node 1 at 6299 tenths of a second (and metres), node 2 at 6300;
// node 3 not joined.
TEST_F(RangePoints, LimitsByKind) {
    Net n;
    n.Node(0);
    n.Node(100);
    n.Node(200);
    n.Node(300);
    n.Link(0, 1, 6299, 360);
    n.Link(0, 2, 6300, 360);
    Open(n);
    struct Case {
        int32_t limit, kind, reached;
    };
    const Case cases[] = {
        {10, 2, 2},          {11, 2, 3},         {6299, 3, 2},       {6300, 3, 3},  {6299, 1, 2},
        {6300, 0, 3},        {-1, 1, 0},         {0, 1, 1},          {0x7FFFFFFF, 1, 3},  // never the unreached node
        {0x7FFFFFFF, 2, 3},  {0x7FFFFFFF, 3, 3},
    };
    for (const Case &c : cases) {
        const std::vector<double> points = Points(c.limit, c.kind, 0);
        EXPECT_EQ(points.size(), 2u * c.reached) << c.limit << " kind " << c.kind;
    }
    // Unrounded node positions in internal-number order.
    const std::vector<double> points = Points(10, 2, 0);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], n.net.nodes[0].x / 1000000.0);
    EXPECT_EQ(points[2], n.net.nodes[1].x / 1000000.0);
    EXPECT_EQ(points[3], kY / 1000000.0);
}

TEST_F(RangePoints, NothingBeforeACalculation) {
    Net n;
    n.Node(0);
    n.Node(100);
    n.Link(0, 1, 100, 360);
    Open(n);
    o_->lnFromNode = -1;
    EXPECT_EQ(KVR50_DDIJ_CountRangePoint(o_, 100, 1, 0x30), 0);
    double out[8];
    EXPECT_EQ(KVR50_DDIJ_GetRangePointXY(o_, 100, 1, 0x30, 4, out), 0);
}

// Straight links wholly reached: 25 m at the 10 m least step gives three interior
// points 6.25 m apart, 5 m gives its midpoint.
TEST_F(RangePoints, WhollyReachedLinksAreDensified) {
    for (const uint16_t metres : {25, 5}) {
        SCOPED_TRACE(metres);
        Net n;
        n.Node(0);
        n.Node(metres);
        n.Link(0, 1, metres, 360, true);
        Open(n);
        const std::vector<double> points = Points(1000, 1, 0x10);
        const size_t interior = metres == 25 ? 3 : 1;
        ASSERT_EQ(points.size(), 2 * (2 + interior));
        const double x0 = n.net.nodes[0].x / 1000000.0, x1 = n.net.nodes[1].x / 1000000.0;
        for (size_t i = 0; i < interior; ++i) {
            const double expected = x0 + (x1 - x0) * static_cast<double>(i + 1) / static_cast<double>(interior + 1);
            EXPECT_NEAR(points[4 + 2 * i], expected, 0.6e-6);
            EXPECT_EQ(points[4 + 2 * i], std::floor(points[4 + 2 * i] * 1e6 + 0.5) / 1e6);  // rounded
            EXPECT_EQ(points[5 + 2 * i], kY / 1000000.0);
        }
        // Only links with one end reached are asked for: none here.
        EXPECT_EQ(Points(1000, 1, 0x20).size(), 4u);
    }
}

// The added points are p + j (q - p) / (k + 1), in that order of operations: on
// this 121.9 m link (k = 13) the ninth of them rounds to another millionth when
// j / (k + 1) is taken first. Both the search and the scan give them.
TEST_F(RangePoints, AddedPointsAreSpacedAsWritten) {
    Net n;
    n.net.nodes.push_back({kNodeCode, 135547060, kY});
    n.net.nodes.push_back({kNodeCode + 1, 135548397, kY});
    n.Link(0, 1, 122, 360, true);
    Open(n);
    const double px = 135.547060, qx = 135.548397;
    const int32_t k = 13;
    const std::vector<double> points = Points(1000, 1, 0x10);
    ASSERT_EQ(points.size(), 2u * (2 + k));
    std::vector<double> scanned(points.size());
    ASSERT_EQ(reference::DDIJ_GetRangePoints(o_, 1000, 1, 0x10, 2 + k, scanned.data()), 2 + k);
    for (int32_t j = 1; j <= k; ++j) {
        SCOPED_TRACE(j);
        const double x = px + static_cast<double>(j) * (qx - px) / static_cast<double>(k + 1);
        const double rounded = std::floor(x * 1000000.0 + 0.5) / 1000000.0;
        EXPECT_EQ(points[2 + 2 * static_cast<size_t>(j)], rounded);
        EXPECT_EQ(scanned[2 + 2 * static_cast<size_t>(j)], rounded);
    }
}

// A 100 m link A-B of slot time 100; B is reached in 10 through C. At limit 40
// the link is reached for 40 % from A and 30 % from B, the middle 30 % not.
TEST_F(RangePoints, PartlyReachedLinksLeaveTheirMiddle) {
    Net n;
    const int32_t a = n.Node(0), b = n.Node(100), c = n.Node(50, kY + 500);
    n.Link(a, b, 100, 360, true);
    n.Link(a, c, 5, 360);
    n.Link(c, b, 5, 360);
    Open(n);
    const std::vector<double> points = Points(40, 1, 0x10);
    const double xa = n.net.nodes[a].x / 1e6, xb = n.net.nodes[b].x / 1e6;
    ASSERT_EQ(points.size(), 2u * (3 + 6 + 5));  // nodes, 5 + end from A, 4 + end from B
    int from_a = 0, from_b = 0;
    for (size_t i = 6; i < points.size(); i += 2) {
        const double f = (points[i] - xa) / (xb - xa);
        EXPECT_TRUE(f <= 0.4 + 1e-3 || f >= 0.7 - 1e-3) << f;
        (f < 0.5 ? from_a : from_b)++;
    }
    EXPECT_EQ(from_a, 6);
    EXPECT_EQ(from_b, 5);
    // With 0x20 only: no link has exactly one end reached.
    EXPECT_EQ(Points(40, 1, 0x20).size(), 6u);
    // At limit 5 only A and C are reached: A-B from A's end (5 %) and C-B have one end reached.
    const std::vector<double> one_end = Points(5, 1, 0x20);
    EXPECT_EQ(one_end.size(), 2u * (2 + 2));  // A, C, a midpoint and the end 5 m along A-B
}

TEST_F(RangePoints, CapacityCutsThePointsAndTheCountDoesNot) {
    Net n;
    for (int i = 0; i < 14; ++i) n.Node(10.0 * i);
    for (int i = 0; i + 1 < 14; ++i) n.Link(i, i + 1, 10, 360);
    Open(n);
    std::vector<double> out(20, -7.0);
    EXPECT_EQ(KVR50_DDIJ_GetRangePointXY(o_, 1000, 1, 0x20, 10, out.data()), 10);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(out[2 * i], n.net.nodes[i].x / 1e6, 0.6e-6);
    EXPECT_EQ(KVR50_DDIJ_CountRangePoint(o_, 1000, 1, 0x20), 14);
    EXPECT_EQ(KVR50_DDIJ_GetRangePointXY(o_, 1000, 1, 0x20, 0, out.data()), 14);
}

// A square 0-1-2, 0-3-2 with the turn 0-1-2 prohibited: the ordinary searches
// reach node 2 in 2000 (tenths of a second and metres alike), the traffic-rule
// ones in 2500 by way of 3. A traffic-rule search keeps its costs in its labels
// and leaves the second costs of the search before it: the reached nodes and the
// node getters take the labels, as the traffic-rule getters do.
TEST_F(RangePoints, TrafficRuleSearchesReachByTheirLabels) {
    Net n;
    n.Node(0);
    n.Node(1000);
    n.Node(2000);
    n.Node(1000, kY + 10000);
    n.Link(0, 1, 1000, 360);
    n.Link(1, 2, 1000, 360);
    n.Link(0, 3, 1000, 360);
    n.Link(3, 2, 1500, 360);
    n.net.prohibitedTurns = {{0, 1, 2}};
    // An ordinary search from node 2 first, so that its costs are still in the buffers.
    Open(n, kNodeCode + 2, 0x2000);
    struct Search {
        const char *name;
        int32_t (*run)(LibObject *, double, double, uint32_t);
        int32_t (*time)(LibObject *, int32_t);
        int32_t (*distance)(LibObject *, int32_t);
    };
    const Search searches[] = {
        {"by time", KVR50_DDIJ_CalcRouteTrf, KVR50_DDIJ_GetCalcDSecTimeIntTrf, KVR50_DDIJ_GetCalcDistanceIntTrf},
        {"by distance", KVR50_DDIJ_CalcRouteDistTrf, KVR50_DDIJ_GetCalcDSecTimeIntDistTrf,
         KVR50_DDIJ_GetCalcDistanceIntDistTrf},
    };
    for (const Search &search : searches) {
        SCOPED_TRACE(search.name);
        ASSERT_EQ(search.run(o_, kNodeCode, -1.0, 0), 1);
        for (int32_t node = 0; node < 4; ++node) {
            EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeInt(o_, node), search.time(o_, node)) << node;
            EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceInt(o_, node), search.distance(o_, node)) << node;
        }
        EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeInt(o_, 2), 2500);
        EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceInt(o_, 2), 2500);
        for (const int32_t kind : {1, 3}) {
            SCOPED_TRACE(kind);
            EXPECT_EQ(Points(2499, kind, 0).size(), 2u * 3);
            EXPECT_EQ(Points(2500, kind, 0).size(), 2u * 4);
        }
        EXPECT_EQ(Points(0, 2, 0).size(), 2u);  // 299 tenths: the origin alone
    }
    // An ordinary search on the same buffers reads as one again.
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, kNodeCode, 0), 1);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeInt(o_, 2), 2000);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceInt(o_, 2), 2000);
    EXPECT_EQ(Points(2000, 3, 0).size(), 2u * 4);
}

}  // namespace
}  // namespace kvr::test
