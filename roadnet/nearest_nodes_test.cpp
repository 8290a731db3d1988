// Nearest nodes and links and the area queries through the exports, on a small
// written network whose distances are set by the node positions.
#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/network_load.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"
#include "testing/turn_network.h"

namespace kvr::test {
namespace {

// Node codes are kNodeCode plus the node's index, and link codes kLinkCode plus the link's 1-based
// position, so every expected code can be written from a small number.
constexpr double kNodeCode = 300000000000.0;
constexpr double kLinkCode = 700000000000.0;
constexpr double kX = 135.0, kY = 35.0;
// Cosine of the base latitude: a metre east is a smaller step in longitude than a metre north, by
// this factor.
const double kC = std::cos(kY * 3.141592653589793 / 180.0);

// Millionths of a degree for metres east and north of (kX, kY).
int32_t East(double metres) { return static_cast<int32_t>(std::lround((kX + metres / (111319.0 * kC)) * 1e6)); }
// Example: North(10.5) adds 10.5 / 111319 of a degree, about 94.3 millionths, and is stored as
// 35000094 after rounding.
int32_t North(double metres) { return static_cast<int32_t>(std::lround((kY + metres / 111319.0) * 1e6)); }

// Node i at (east[i], north[i]) metres; nodes 3 and 4 share a position; node 5
// is a highway node (attribute 0x01). Links 0-1 and 1-2 are straight shapes.
const double kEast[] = {0, 10.4, 30, 50, 50, 200, 0};
// Nodes 0, 1, 2 and 6 lie within 31 m of node 0, and node 5 is 150 m past the twins; the range,
// nearest-first and by-metre cases rely on these gaps.
const double kNorth[] = {0, 0, 0, 0, 0, 0, 10.5};

class NearestNodes : public RoadnetTest {
protected:
    // The network is written and the work folder set, but nothing is loaded: each test calls Load
    // itself, and the folder-form test queries before that.
    void SetUp() override {
        RoadnetTest::SetUp();
        TestNetwork net;
        for (size_t i = 0; i < std::size(kEast); ++i) {
            net.nodes.push_back({kNodeCode + static_cast<double>(i), East(kEast[i]), North(kNorth[i])});
        }
        auto link = [&](int32_t a, int32_t b, uint8_t flag) {
            TestLink l{a, b, 10, 600, 600};
            // The links 0-1, 1-2, 2-3, 3-4, 4-5 and 0-6 get kLinkCode + 1 up to kLinkCode + 6 in
            // this order.
            l.code = kLinkCode + static_cast<double>(net.links.size()) + 1;
            l.roadFlag = flag;
            net.links.push_back(l);
        };
        link(0, 1, 0);
        link(1, 2, 0);
        link(2, 3, 0);
        link(3, 4, 0);
        // The only link with road flag 0x01, the one into highway node 5.
        link(4, 5, 0x01);
        link(0, 6, 0);
        folder_ = Folder("net");
        WriteNetwork(folder_, net);
        // One attribute byte per node, in node order.
        uint8_t attributes[std::size(kEast)] = {};
        attributes[5] = 0x01;
        WriteBytes(folder_ + "/" + kNodeAttributeFile, attributes, sizeof attributes);
        // Only links 1 and 2 get shapes; the test of link kLinkCode + 4 relies on it having none.
        std::vector<TestShape> shapes = {
            {kLinkCode + 1, {{net.nodes[0].x, net.nodes[0].y}, {net.nodes[1].x, net.nodes[1].y}}},
            {kLinkCode + 2, {{net.nodes[1].x, net.nodes[1].y}, {net.nodes[2].x, net.nodes[2].y}}},
        };
        ASSERT_TRUE(WriteShapeFiles(folder_, shapes));
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, folder_.c_str()), 1);
    }
    void TearDown() override {
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    // On failure the test stops and shows the library's log text.
    void Load() { ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText(); }
    // Query points go through the same rounding to millionths as the node positions, so a point
    // given in a node's metres lands exactly on it.
    static double X(double east) { return East(east) / 1e6; }
    static double Y(double north) { return North(north) / 1e6; }
    std::string folder_;
    LibObject *o_ = nullptr;
};

double Node(int i) { return kNodeCode + i; }

TEST_F(NearestNodes, NearestNode) {
    Load();
    struct Case {
        const char *name;
        std::function<double()> call;
        double expected;
    };
    // The radius-10 cases hinge on a bound of (10 + 1) * 10 = 110 squared metres: 10.4 m gives
    // 108.16 and is in, 10.5 m gives 110.25 and is out.
    const double x0 = X(0), y0 = Y(0);
    // Range 250 is above 100, so the search reaches 100 degrees, where node 5, the easternmost, is
    // nearest to a point 1.5 degrees east. At node 5, mask 0x01 rejects it, leaving the twins at
    // 50 m with the lower number first. Radius 11 bounds squared metres at 132, taking node 1 at
    // 4.6 m over node 2 at 15 m.
    const std::vector<Case> cases = {
        {"at node 0", [&] { return KVR50_DDIJ_GetNearestNode(o_, x0, y0); }, Node(0)},
        {"twin nodes: the lower number", [&] { return KVR50_DDIJ_GetNearestNode(o_, X(50), y0); }, Node(3)},
        {"nothing within a degree", [&] { return KVR50_DDIJ_GetNearestNode(o_, kX + 1.5, kY); }, -1.0},
        {"range 250", [&] { return KVR50_DDIJ_GetNearestNodeEx(o_, kX + 1.5, kY, 250.0, 0); }, Node(5)},
        {"mask 0x01 skips highway nodes", [&] { return KVR50_DDIJ_GetNearestNodeEx(o_, X(200), y0, 1.0, 0x01); },
         Node(3)},
        {"0x101 only highway nodes", [&] { return KVR50_DDIJ_GetNearestNodeEx(o_, x0, y0, 1.0, 0x101); }, Node(5)},
        {"0x100 alone takes none", [&] { return KVR50_DDIJ_GetNearestNodeEx(o_, x0, y0, 1.0, 0x100); }, -1.0},
        {"not finite", [&] { return KVR50_DDIJ_GetNearestNodeEx(o_, NAN, y0, 1.0, 0); }, -1.0},
        {"by metre: radius 0", [&] { return KVR50_DDIJ_GetNearestNodeByMeter(o_, x0, y0, 0, 0); }, -1.0},
        {"by metre: nearer than node 2", [&] { return KVR50_DDIJ_GetNearestNodeByMeter(o_, X(15), y0, 11, 0); },
         Node(1)},
        // Node 0 sits exactly at (kX, kY): 10.4 m south of it is inside radius 10, 10.5 m is not.
        {"by metre: 10.4 m", [&] { return KVR50_DDIJ_GetNearestNodeByMeter(o_, kX, kY - 10.4 / 111319.0, 10, 0); },
         Node(0)},
        {"by metre: 10.5 m", [&] { return KVR50_DDIJ_GetNearestNodeByMeter(o_, kX, kY - 10.5 / 111319.0, 10, 0); },
         -1.0},
        {"distance to an unknown node", [&] { return KVR50_DDIJ_DistanceFromXYToNode(o_, x0, y0, 1.0); }, -1.0},
    };
    // Exact equality: codes must come back unchanged as doubles, and not-found as exactly -1.
    for (const Case &c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
    // Node 2 is 30 m east; the tolerance covers rounding to millionths and the cosine being taken
    // at the query latitude instead of kC.
    EXPECT_NEAR(KVR50_DDIJ_DistanceFromXYToNode(o_, x0, y0, Node(2)), 30.0, 0.1);
}

TEST_F(NearestNodes, LinksAgainstBoostsSegmentDistance) {
    Load();
    namespace bg = boost::geometry;
    using P = bg::model::d2::point_xy<double>;
    // Link kLinkCode + 1 runs straight east from node 0 to node 1 along north 0.
    const double ax = X(0), bx = X(10.4), y = Y(0);
    // Points beside, before, past and on the segment, which exercise the projection, both clamped
    // ends and a zero distance.
    for (const auto &[east, north] : std::vector<std::pair<double, double>>{{5, 3}, {-4, 2}, {14, -6}, {0, 0}}) {
        const double px = X(east), py = Y(north);
        double nx = 0, ny = 0;
        const double d = KVR50_DDIJ_DistanceFromXYToLink(o_, px, py, kLinkCode + 1, &nx, &ny);
        // Longitudes scaled by the cosine at the point: a plane in metres.
        const double c = std::cos(py * 3.141592653589793 / 180.0) * 111319.0;
        // The same plane as the library's, with both ends and the point scaled by one cosine, so
        // Boost's Cartesian segment distance must agree to 1e-6 m.
        const bg::model::segment<P> seg(P(ax * c, y * 111319.0), P(bx * c, y * 111319.0));
        EXPECT_NEAR(d, bg::distance(P(px * c, py * 111319.0), seg), 1e-6) << east << "," << north;
    }
    double nx = 1, ny = 1;
    // Link kLinkCode + 4 has no shape: the distance is sqrt(DBL_MAX), and the nearest point is
    // written as 0, 0 over the 1, 1 set here.
    EXPECT_EQ(KVR50_DDIJ_DistanceFromXYToLink(o_, ax, y, kLinkCode + 4, &nx, &ny), std::sqrt(DBL_MAX));
    EXPECT_EQ(nx, 0.0);
    EXPECT_EQ(ny, 0.0);
    // Nearest link: link 2 (node 1 to 2) passes 2 m from a point 20 m east, 2 m north.
    EXPECT_EQ(KVR50_DDIJ_GetNearestLink(o_, X(20), Y(2), 50, 0, &nx, &ny), kLinkCode + 2);
    // The foot point on an east-running segment keeps the query point's longitude.
    EXPECT_NEAR(nx, X(20), 1e-6);
    // No node lies within 1 m of the point, so no link becomes a candidate; 0 means none, and nx
    // and ny are left alone.
    EXPECT_EQ(KVR50_DDIJ_GetNearestLink(o_, X(20), Y(2), 1, 0, &nx, &ny), 0.0);
}

TEST_F(NearestNodes, AreaQueries) {
    Load();
    std::vector<double> codes(8);
    int32_t count = 0;
    // Sets the capacity before each call; with_codes false passes a null buffer, which asks only
    // for the count.
    auto within_range = [&](int32_t capacity, double east, int32_t radius, uint32_t flags, bool with_codes = true) {
        count = capacity;
        return KVR50_DDIJ_GetNodeWithinRange(o_, &count, with_codes ? codes.data() : nullptr, X(east), Y(0), radius,
                                             flags);
    };
    // Within 31 m of node 0 are nodes 0, 1 (10.4 m), 6 (10.5 m) and 2 (30 m); node 3 at 50 m is
    // out. Codes come in node-number order, not by distance.
    EXPECT_EQ(within_range(8, 0, 31, 0), 4);
    EXPECT_EQ(std::vector<double>(codes.begin(), codes.begin() + 4),
              (std::vector<double>{Node(0), Node(1), Node(2), Node(6)}));
    // All 7 nodes are within 1000 m, but only the capacity of 2 is written, and count is cut to 2.
    EXPECT_EQ(within_range(2, 0, 1000, 0), 2);
    EXPECT_EQ(count, 2);
    // Without a buffer the full number found is returned, even at capacity 0.
    EXPECT_EQ(within_range(0, 0, 1000, 0, false), 7);
    // Mask 0x01 drops highway node 5.
    EXPECT_EQ(within_range(8, 0, 1000, 0x01), 6);
    // A negative radius finds nothing.
    EXPECT_EQ(within_range(8, 0, -5, 0), 0);
    count = 8;
    // Strictly inside: node 2 at 30 m is on the right edge.
    EXPECT_EQ(KVR50_DDIJ_GetNodeWithinRect(o_, &count, codes.data(), X(-1), Y(1), X(30), Y(-1), 0), 2);
    // A closed ring of five points around -1 to 60 m east and -1 to 1 m north: nodes 0 to 4 are
    // inside, nodes 5 and 6 outside.
    const double ring[] = {X(-1), Y(-1), X(60), Y(-1), X(60), Y(1), X(-1), Y(1), X(-1), Y(-1)};
    count = 8;
    EXPECT_EQ(KVR50_DDIJ_GetNodeWithinPolygon(o_, &count, codes.data(), 5, ring, 0), 5);
    count = 8;
    // Zero ring points find nothing.
    EXPECT_EQ(KVR50_DDIJ_GetNodeWithinPolygon(o_, &count, codes.data(), 0, ring, 0), 0);
    // Near nodes: nearest first, equal distances in number order.
    count = 3;
    // From the twins' position, nodes 3 and 4 are at 0 m and then node 2 at 20 m, cut at the
    // capacity of 3.
    EXPECT_EQ(KVR50_DDIJ_EnumNearNodes(o_, &count, codes.data(), X(50), Y(0), 1000, 0), 3);
    EXPECT_EQ(std::vector<double>(codes.begin(), codes.begin() + 3), (std::vector<double>{Node(3), Node(4), Node(2)}));
    count = 3;
    // Within 5 m of node 5 there is only node 5 itself.
    EXPECT_EQ(KVR50_DDIJ_EnumNearNodes(o_, &count, codes.data(), X(200), Y(0), 5, 0), 1);
    count = 0;
    // A capacity of 0 returns 0, as does a null count below.
    EXPECT_EQ(KVR50_DDIJ_EnumNearNodes(o_, &count, codes.data(), X(200), Y(0), 5, 0), 0);
    EXPECT_EQ(KVR50_DDIJ_EnumNearNodes(o_, nullptr, codes.data(), X(200), Y(0), 5, 0), 0);
}

TEST_F(NearestNodes, FolderFormsEqualTheLoadedOnesAndLeaveNothingLoaded) {
    std::vector<double> a(8), b(8);
    int32_t na = 8, nb = 8;
    double xa = 0, ya = 0, xb = 0, yb = 0;
    // The folder forms run before any Load. na is reused, so the range query's capacity is the
    // count the enumeration left (6 nodes within 100 m of X(49)); the same happens with nb below.
    const double unloaded[] = {
        KVR50_ADMN_GetNearestNodeEx(o_, X(49), Y(0), 1.0, 0),
        KVR50_ADMN_GetNearestNodeByMeter(o_, X(49), Y(0), 5, 0),
        KVR50_ADMN_DistanceFromXYToNode(o_, X(49), Y(0), Node(2)),
        KVR50_ADMN_DistanceFromXYToLink(o_, X(5), Y(3), kLinkCode + 1, &xa, &ya),
        KVR50_ADMN_GetNearestLink(o_, X(20), Y(2), 50, 0, &xa, &ya),
        static_cast<double>(KVR50_ADMN_EnumNearNodes(o_, &na, a.data(), X(49), Y(0), 100, 0)),
        static_cast<double>(KVR50_ADMN_GetNodeWithinRange(o_, &na, a.data(), X(0), Y(0), 40, 0)),
    };
    // The folder forms must leave positions, shapes and the loaded flag unset.
    EXPECT_EQ(o_->lpNodeLoc, nullptr);
    EXPECT_EQ(o_->lpShape, nullptr);
    EXPECT_EQ(o_->bLoaded, 0);
    Load();
    const double loaded[] = {
        KVR50_DDIJ_GetNearestNodeEx(o_, X(49), Y(0), 1.0, 0),
        KVR50_DDIJ_GetNearestNodeByMeter(o_, X(49), Y(0), 5, 0),
        KVR50_DDIJ_DistanceFromXYToNode(o_, X(49), Y(0), Node(2)),
        KVR50_DDIJ_DistanceFromXYToLink(o_, X(5), Y(3), kLinkCode + 1, &xb, &yb),
        KVR50_DDIJ_GetNearestLink(o_, X(20), Y(2), 50, 0, &xb, &yb),
        static_cast<double>(KVR50_DDIJ_EnumNearNodes(o_, &nb, b.data(), X(49), Y(0), 100, 0)),
        static_cast<double>(KVR50_DDIJ_GetNodeWithinRange(o_, &nb, b.data(), X(0), Y(0), 40, 0)),
    };
    // Every result, the written codes and the nearest-point longitude must match exactly.
    for (size_t i = 0; i < std::size(loaded); ++i) EXPECT_EQ(unloaded[i], loaded[i]) << i;
    EXPECT_EQ(a, b);
    EXPECT_EQ(xa, xb);
}

// An object without a network folder reads no files: not the bare names in the
// process's current folder, which holds a network here.
TEST_F(NearestNodes, WithoutAFolderNoFileIsRead) {
    // Created but never given a work folder.
    LibObject *none = KVR50_ADMN_CreateLibObject();
    ASSERT_NE(none, nullptr);
    std::vector<double> codes(8, -7.0);
    int32_t count = 8;
    double x = 0, y = 0;
    // The current folder is switched to the written network, so a lookup by bare file name would
    // succeed here.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    const double found[] = {
        KVR50_ADMN_GetNearestNodeEx(none, X(49), Y(0), 1.0, 0),
        KVR50_ADMN_GetNearestNodeByMeter(none, X(49), Y(0), 5, 0),
        KVR50_ADMN_DistanceFromXYToNode(none, X(49), Y(0), Node(2)),
        KVR50_ADMN_DistanceFromXYToLink(none, X(5), Y(3), kLinkCode + 1, &x, &y),
        KVR50_ADMN_GetNearestLink(none, X(20), Y(2), 50, 0, &x, &y),
        static_cast<double>(KVR50_ADMN_GetNodeWithinRange(none, &count, codes.data(), X(0), Y(0), 40, 0)),
        static_cast<double>(count),
        static_cast<double>(DDIJ_LoadRoadNetworks(none, 0x1000)),
        static_cast<double>(LNK_GetInternalNodeCode(none, Node(2), nullptr)),
    };
    // Nor is a flag written into them.
    const std::string names = weq::test::ReadAll(folder_ + "/nodename.dat");
    const std::string attributes = weq::test::ReadAll(folder_ + "/nodeattr.dat");
    // Sets node 2's road flag to 0x40 on the folderless object; the files read above must stay
    // byte-for-byte the same.
    KVR50_ADMN_SetNodeRoadFlagInt(none, 2, 0x40);
    EXPECT_EQ(weq::test::ReadAll(folder_ + "/nodename.dat"), names);
    EXPECT_EQ(weq::test::ReadAll(folder_ + "/nodeattr.dat"), attributes);
    // Restored before the checks so later tests run in the original folder.
    std::filesystem::current_path(was);
    // Expected in order: -1 for the node lookups and the distance, sqrt(DBL_MAX) for a link with
    // no shape, 0 for the nearest link, the range count, count, and the load, and -1 for the
    // internal code.
    const double nothing[] = {-1.0, -1.0, -1.0, std::sqrt(DBL_MAX), 0.0, 0.0, 0.0, 0.0, -1.0};  // no link, no shape
    for (size_t i = 0; i < std::size(found); ++i) EXPECT_EQ(found[i], nothing[i]) << i;
    // Nothing was loaded along the way.
    EXPECT_EQ(none->bLoaded, 0);
    KVR50_ADMN_DeleteLibObject(none);
}

}  // namespace
}  // namespace kvr::test
