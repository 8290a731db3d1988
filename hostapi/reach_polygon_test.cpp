// Reach polygons on generated networks, with the road-network library in this
// process (so the test reaches the boxes, logs and page allocations the makers
// use): the within nodes against Boost.Graph's least costs on the generator's
// expected graph, the plain polygon against Boost.Geometry's convex hull, the
// super polygon's choice of point set, core and room, GEOS validity of the rings.
#include "hostapi/reach_polygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "hostapi/host_state.h"
#include "hostapi/polygon_core.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_driver.h"
#include "roadnet/lib_object.h"
#include "builder/jobs.h"
#include "testing/generated_network.h"
#include "testing/netgen_kvr_source.h"
#include "testing/polygon_oracles.h"
#include "testing/temp_folders.h"

namespace kvr::host {
namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;

// kPoints and kSeed fix the generated network, so NetworkFolder, ShapedNetworkFolder and Generated
// all describe the same nodes and links.
constexpr int64_t kPoints = 1500;
constexpr uint64_t kSeed = 11;

// The generated network built by Path Two (its graph is the generator's
// expected one), and the same network with link shapes from KVR sources by the
// whole build (for the range points along links). Built once for the suite,
// first asked before any test moves the temporary folder.
const weq::test::TempFolder &SuiteRoot() {
    // A function-local static is built on first call and reused by every test; SetUpTestSuite
    // makes that first call before any test moves the temporary folder.
    static const weq::test::TempFolder root("reach_polygon");
    return root;
}

const std::string &NetworkFolder() {
    static const std::string folder = test::CachedGeneratedNetwork(SuiteRoot().path(), kPoints, kSeed);
    return folder;
}

const std::string &ShapedNetworkFolder() {
    // The shaped network is built once from KVR sources by the full build; any failure in writing
    // or building yields an empty string, which SetUp asserts against.
    static const std::string folder = [] {
        const std::string src = SuiteRoot().path() + "/src", net = SuiteRoot().path() + "/shaped";
        std::filesystem::create_directories(src);
        std::filesystem::create_directories(net);
        netgen::Options options;
        options.seed = kSeed;
        options.points = kPoints;
        const netgen::Network network = netgen::Generate(options);
        const netgen::Extras extras = netgen::GenerateExtras(network, options);
        netgen::KvrSourceFiles files;
        if (!netgen::WriteKvrSources(network, extras, options, {false, true, netgen::SourceDefect::kNone}, src, net,
                                     &files) ||
            RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()) != 1)
            return std::string();
        return net;
    }();
    return folder;
}

// Regenerates the network from the same seed and point count, so the oracle graph matches the one
// the library loaded from NetworkFolder.
netgen::Network Generated() {
    netgen::Options options;
    options.seed = kSeed;
    options.points = kPoints;
    return netgen::Generate(options);
}

// Appends the first point when the ring does not end on it, e.g. (0,0),(1,0),(1,1) gains (0,0);
// GEOS is given closed rings.
std::vector<double> Closed(std::vector<double> ring) {
    if (ring.size() >= 2 && (ring[0] != ring[ring.size() - 2] || ring[1] != ring.back())) {
        ring.push_back(ring[0]);
        ring.push_back(ring[1]);
    }
    return ring;
}

// Vertices of a ring as micro-degree pairs, without its closing repeat, sorted.
std::vector<std::pair<int64_t, int64_t>> VertexSet(const std::vector<double> &ring) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (size_t i = 0; i + 1 < ring.size(); i += 2)
        out.push_back({std::llround(ring[i] * 1e6), std::llround(ring[i + 1] * 1e6)});
    // Drops the closing repeat so that an open and a closed ring of the same vertices compare
    // equal.
    if (out.size() > 1 && out.front() == out.back()) out.pop_back();
    // Sorting and rounding to micro-degrees make the comparison ignore the start vertex, the
    // winding direction and float noise between the two hull algorithms.
    std::sort(out.begin(), out.end());
    return out;
}

// Boost.Geometry's convex hull of the same points serves as the oracle for the plain polygon's
// vertex set.
std::vector<double> BoostHull(const std::vector<double> &xy) {
    bg::model::multi_point<BgPoint> points;
    for (size_t i = 0; i + 1 < xy.size(); i += 2) points.push_back(BgPoint(xy[i], xy[i + 1]));
    bg::model::polygon<BgPoint> hull;
    bg::convex_hull(points, hull);
    std::vector<double> out;
    for (const BgPoint &p : hull.outer()) {
        out.push_back(p.x());
        out.push_back(p.y());
    }
    return out;
}

class ReachPolygonTest : public weq::test::TempFoldersTest {
protected:
    static void SetUpTestSuite() {
        NetworkFolder();
        ShapedNetworkFolder();
    }
    void SetUp() override {
        TempFoldersTest::SetUp();
        // An empty folder means the suite-wide build failed; every test stops here rather than
        // running on a missing network.
        ASSERT_FALSE(NetworkFolder().empty());
        ASSERT_FALSE(ShapedNetworkFolder().empty());
        plat::uitest::ClearDialogJournals();
    }
    void TearDown() override {
        // Unloading and finalizing reset the library between tests, and the allocation-failure
        // count is zeroed so that no injected failure leaks into the next test.
        KVR_DDIJ_UnloadRoadNetworksEx();
        KVR_ADMN_Finalize();
        ClearNetworkFlags();
        plat::FailNextAllocationsForTest(0);
        TempFoldersTest::TearDown();
    }
    // bTrfNetwork is set after loading because Search picks its route function by it and Selection
    // copies it into trf.
    void Load(bool trf, bool shaped = false) {
        ASSERT_EQ(KVR_ADMN_SetWorkDir((shaped ? ShapedNetworkFolder() : NetworkFolder()).c_str()), 1);
        ASSERT_NE(KVR_DDIJ_LoadRoadNetworksEx(LoadFlags(0, trf)), 0);
        bTrfNetwork = trf ? 1 : 0;
    }
    // A one-to-all search as the host's full-route entries run it.
    void Search(int32_t origin, bool by_distance) {
        // The origin is an internal node number; the route functions take the real node code.
        const double from = KVR_DDIJ_GetRealNodeCode(origin);
        // bCalcByDistance records the key of the tree, which Selection passes on as distTrf.
        bCalcByDistance = by_distance ? 1 : 0;
        int32_t found;
        if (bTrfNetwork != 0)
            found = by_distance ? KVR_DDIJ_CalcRouteDistTrf(from, -1.0, 0) : KVR_DDIJ_CalcRouteTrf(from, -1.0, 0);
        else
            found = by_distance ? KVR_DDIJ_CalcFullRouteDist(from, 0) : KVR_DDIJ_CalcFullRoute(from, 0);
        ASSERT_EQ(found, 1);
    }
    // Maps the state of the last Load and Search onto the getter table: trf from the network,
    // distTrf from the search key, byDistance from the measure asked.
    CostSelection Selection(int32_t by_distance) const { return {bTrfNetwork, bCalcByDistance, by_distance}; }
    // A range that puts exactly `count` nodes within (the count-th smallest cost,
    // below the next one); -1 when ties make it impossible.
    int32_t RangeFor(int32_t count, const CostSelection &cost) const {
        std::vector<int32_t> costs;
        for (int32_t i = 0; i < KVR_DDIJ_GetNodeNumber(); ++i) {
            const int32_t c = PLGN_SUB_GetNodeCost(i, cost.trf, cost.distTrf, cost.byDistance);
            if (c >= 0) costs.push_back(c);
        }
        std::sort(costs.begin(), costs.end());
        // With sorted costs 3,5,5,9, count 1 gives range 3, but count 2 gives -1 because costs[1]
        // and costs[2] are both 5 and no range selects exactly two nodes. count must be at least
        // 1.
        if (static_cast<int32_t>(costs.size()) <= count || costs[count - 1] == costs[count]) return -1;
        return costs[count - 1];
    }
    std::vector<double> Points(const std::vector<int32_t> &nodes) const {
        // Four extra doubles leave slack after the last point; the vector is trimmed back to the
        // nodes' own points.
        std::vector<double> xy(2 * nodes.size() + 4);
        NodePoints(nodes, xy.data());
        xy.resize(2 * nodes.size());
        return xy;
    }
    // Concatenates every .log file in the Velmoran folder; callers take the text after a snapshot
    // of it to see only the lines a call added.
    std::string Log() const {
        std::string text;
        std::error_code ignored;
        for (const auto &entry : std::filesystem::directory_iterator(CompanyLocal() + "/Velmoran", ignored))
            if (entry.path().extension() == ".log") text += weq::test::ReadAll(entry.path().string());
        return text;
    }
    void SetExpandLimit(const char *value) {
        // The written value is what PLGN_SUB_GetExpandTerminalLimit reads; it stays in the ini
        // file for the rest of the test.
        ASSERT_NE(plat::WritePrivateProfileString("CALCRANGE", "EXPANDTERMINALLIMIT", value, VelmoranIni().c_str()), 0);
    }
};

struct Outline {
    int32_t result;
    std::vector<double> xy;  // count points
};

// count enters as the room in points and comes back as the outline length; on result 0 the outline
// is left empty.
Outline Plain(int32_t range, const CostSelection &c, int32_t room = 100000) {
    std::vector<double> xy(2 * static_cast<size_t>(room));
    int32_t count = room;
    const int32_t result = PLGN_MakePolygon(range, c.trf, c.distTrf, c.byDistance, &count, xy.data());
    xy.resize(result != 0 ? 2 * static_cast<size_t>(count) : 0);
    return {result, xy};
}

Outline Super(int32_t range, const CostSelection &c, int32_t level, int32_t room = 100000) {
    std::vector<double> xy(2 * static_cast<size_t>(room));
    int32_t count = room;
    const int32_t result =
        PLGN_MakeSuperPolygon(KVR_DDIJ_GetRealNodeCode(0), range, c.trf, c.distTrf, c.byDistance, &count, xy.data(), level);
    xy.resize(result != 0 ? 2 * static_cast<size_t>(count) : 0);
    return {result, xy};
}

// What the outline of a point set must be: the hull up to 50 points, else the
// super polygon (its hull when it fails).
Outline Expected(std::vector<double> points, int32_t level) {
    // Reproduces the maker's choice outside it: up to 50 points take the hull core, more take the
    // super-polygon core at the given level; m carries the point count in and the outline count
    // out.
    const int32_t n = static_cast<int32_t>(points.size() / 2);
    // Four extra doubles of slack, as the makers' point buffers are given.
    points.resize(points.size() + 4);
    int32_t m = n;
    int32_t result = n <= 50 ? kvr::PLGN_CalcPolygon(&m, points.data()) : kvr::PLGN_CalcSuperPolygon(&m, points.data(), level);
    EXPECT_NE(result, 0);
    points.resize(2 * static_cast<size_t>(m));
    return {result, points};
}

TEST_F(ReachPolygonTest, NodeCostsFollowTheGetterTable) {
    Load(false);
    Search(7, false);
    const int32_t n = KVR_DDIJ_GetNodeNumber();
    int reached = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t time = KVR_DDIJ_GetCalcDSecTimeInt(i), dist = KVR_DDIJ_GetCalcDistanceInt(i);
        // A raw answer of 0x40000000 or more marks an unreached node, which PLGN_SUB_GetNodeCost
        // must report as -1.
        const int32_t want_time = time >= 0x40000000 ? -1 : time, want_dist = dist >= 0x40000000 ? -1 : dist;
        reached += want_time >= 0;
        for (int32_t dist_trf : {0, 1}) {
            ASSERT_EQ(PLGN_SUB_GetNodeCost(i, 0, dist_trf, 0), want_time) << i;
            ASSERT_EQ(PLGN_SUB_GetNodeCost(i, 0, dist_trf, 1), want_dist) << i;
        }
    }
    EXPECT_GT(reached, 10);
    // Fewer reached nodes than all nodes shows that the -1 branch was exercised, not only the
    // in-range one.
    EXPECT_LT(reached, n);  // the generator leaves isolated parts: unreached nodes are -1
    // The traffic-rule getters after a traffic-rule search.
    KVR_DDIJ_UnloadRoadNetworksEx();
    Load(true);
    Search(7, true);
    // Every seventh node is sampled to keep the traffic-rule pass short.
    for (int32_t i = 0; i < n; i += 7) {
        const int32_t raws[4] = {KVR_DDIJ_GetCalcDSecTimeIntTrf(i), KVR_DDIJ_GetCalcDSecTimeIntDistTrf(i),
                                 KVR_DDIJ_GetCalcDistanceIntTrf(i), KVR_DDIJ_GetCalcDistanceIntDistTrf(i)};
        for (int k = 0; k < 4; ++k) {
            const int32_t want = raws[k] >= 0x40000000 ? -1 : raws[k];
            // k walks the four traffic-rule getters in table order: k % 2 is distTrf and k / 2 is
            // byDistance, so k 0 is time by time key and k 3 is distance by distance key.
            ASSERT_EQ(PLGN_SUB_GetNodeCost(i, 1, k % 2, k / 2), want) << i << " getter " << k;
        }
    }
}

// The table: after searches by time and by distance on the normal and the
// traffic-rule network, every cost measure, ranges of 50, 51 and many nodes.
TEST_F(ReachPolygonTest, WithinNodesAndOutlinesOverTheSelections) {
    test::Geos geos;
    for (const bool trf : {false, true}) {
        Load(trf);
        const std::vector<test::OracleEdge> graph = test::ExpectedEdges(Generated(), KVR_DDIJ_GetDijHandle());
        const int32_t n = KVR_DDIJ_GetNodeNumber();
        for (const bool search_by_distance : {false, true}) {
            // Origin 3 for the search by time and 20 for the search by distance, so the two trees
            // start from different nodes.
            const int32_t origin = 3 + 17 * search_by_distance;
            Search(origin, search_by_distance);
            // Each entry packs the least cost of the search's own key in the high 32 bits and the
            // other measure along that path in the low 32 bits; UINT64_MAX marks an unreached
            // node.
            const std::vector<uint64_t> least = test::LexicographicCosts(n, graph, origin, !search_by_distance);
            for (const int32_t by_distance : {0, 1}) {
                const CostSelection cost = Selection(by_distance);
                int32_t all = 0;
                for (int32_t i = 0; i < n; ++i) all += PLGN_SUB_GetNodeCost(i, cost.trf, cost.distTrf, by_distance) >= 0;
                // 50 and 51 straddle the point count at which the maker switches from the hull to
                // the super polygon; all / 3 gives a large set.
                for (const int32_t within : {50, 51, all / 3}) {
                    const int32_t range = RangeFor(within, cost);
                    // A tie at the cut leaves no range that selects exactly this many nodes, so
                    // that size is skipped.
                    if (range < 0) continue;
                    SCOPED_TRACE(testing::Message() << "trf " << trf << " search by distance " << search_by_distance
                                                    << " cost by distance " << by_distance << " within " << within);
                    const std::vector<int32_t> nodes = WithinNodes(range, cost);
                    ASSERT_EQ(static_cast<int32_t>(nodes.size()), within);
                    EXPECT_EQ(nodes, WithinNodesByGetter(range, cost));
                    // The Boost.Graph oracle models only ordinary searches; traffic-rule trees are
                    // checked only against the getter scan.
                    if (!trf) {
                        // Ordinary searches: the nodes Boost.Graph's Dijkstra puts within range.
                        std::vector<int32_t> oracle;
                        for (int32_t i = 0; i < n; ++i) {
                            if (least[i] == UINT64_MAX) continue;
                            const uint64_t key = least[i] >> 32, second = least[i] & 0xFFFFFFFFu;
                            // When the measure asked is the search key the high half applies,
                            // otherwise the low half, which is the other measure along the
                            // least-key path.
                            const uint64_t value = by_distance == search_by_distance ? key : second;
                            if (value <= static_cast<uint64_t>(range)) oracle.push_back(i);
                        }
                        EXPECT_EQ(nodes, oracle);
                    }
                    const std::vector<double> points = Points(nodes);
                    std::vector<double> by_getter(points.size());
                    NodePointsByGetter(nodes, by_getter.data());
                    EXPECT_EQ(points, by_getter);

                    const Outline plain = Plain(range, cost);
                    ASSERT_EQ(plain.result, 1);
                    // Only vertex sets are compared, since the maker and Boost may start and wind
                    // the ring differently.
                    EXPECT_EQ(VertexSet(plain.xy), VertexSet(BoostHull(points)));
                    const std::vector<double> closed = Closed(plain.xy);
                    // An empty reason from GEOS means the closed ring is a valid polygon.
                    EXPECT_EQ(geos.InvalidReason(closed.data(), static_cast<int32_t>(closed.size() / 2)), "");

                    const Outline super = Super(range, cost, 10);
                    const Outline expected = Expected(points, 10);
                    EXPECT_EQ(super.result, expected.result);
                    EXPECT_EQ(super.xy, expected.xy);
                    // At exactly 50 nodes the super maker falls back to the hull, so its outline
                    // must equal the plain one point for point.
                    if (within == 50) EXPECT_EQ(super.xy, plain.xy);
                    const std::vector<double> super_closed = Closed(super.xy);
                    EXPECT_EQ(geos.InvalidReason(super_closed.data(), static_cast<int32_t>(super_closed.size() / 2)),
                              "");
                }
            }
        }
        KVR_DDIJ_UnloadRoadNetworksEx();
    }
}

TEST_F(ReachPolygonTest, ExpandedPointsByLevelAndLimit) {
    // The shaped network is needed because range points along links exist only where links carry
    // shapes.
    Load(false, true);
    Search(5, false);
    const CostSelection cost = Selection(0);
    const int32_t range = RangeFor(120, cost);
    ASSERT_GT(range, 0);
    // Flag 0x30 matches the unExpandFlag=0030 the maker logs when it adds terminal and middle
    // points.
    const int32_t expanded = KVR_DDIJ_CountRangePoint(range, 1, 0x30);
    // More range points than within nodes shows that the terminal and middle points were actually
    // added.
    ASSERT_GT(expanded, 120);
    std::vector<double> range_points(2 * static_cast<size_t>(expanded));
    ASSERT_EQ(KVR_DDIJ_GetRangePointXY(range, 1, 0x30, expanded, range_points.data()), expanded);
    const Outline from_nodes = Expected(Points(WithinNodes(range, cost)), 10);
    const Outline from_points = Expected(range_points, 10);
    // The two outlines must differ, or the cases below could not tell which point set the maker
    // used.
    ASSERT_NE(from_nodes.xy, from_points.xy);
    // Points spread along straight link pieces are collinear by construction, so
    // the super ring over them is not promised simple: GEOS's verdict is reported.
    test::Geos geos;
    const std::vector<double> ring = Closed(from_points.xy);
    const std::string reason = geos.InvalidReason(ring.data(), static_cast<int32_t>(ring.size() / 2));
    // The ring's validity is recorded as a property, not asserted, for the reason given above.
    RecordProperty("expanded_ring_geos", reason.empty() ? "valid" : reason);
    struct Case {
        const char *limit;  // EXPANDTERMINALLIMIT, nullptr: the default
        int32_t level;
        bool expands;
        const char *log;
    } cases[] = {
        {nullptr, 10, false, nullptr},
        {nullptr, 266, true, "SuperPolygon : lnNumWithinNode=%d, unExpandFlag=0030 ... MIDDLE TERMINAL"},
        {"0", 266, true, "SuperPolygon : lnNumWithinNode=%d, unExpandFlag=0030 ... MIDDLE TERMINAL"},
        {"-5", 266, true, "SuperPolygon : lnNumWithinNode=%d, unExpandFlag=0030 ... MIDDLE TERMINAL"},
        {"120", 266, true, "SuperPolygon : lnNumWithinNode=%d, unExpandFlag=0030 ... MIDDLE TERMINAL"},
        {"119", 266, false, "SuperPolygon : lnNumWithinNode=120, unExpandFlag=0000 ...  "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.limit ? c.limit : "default") << " level " << c.level);
        // Limits persist in the ini file, so the two default-limit cases must come before any case
        // that writes one.
        if (c.limit != nullptr) SetExpandLimit(c.limit);
        const std::string before = Log();
        const Outline got = Super(range, cost, c.level);
        ASSERT_EQ(got.result, 1);
        EXPECT_EQ(got.xy, c.expands ? from_points.xy : from_nodes.xy);
        const std::string log = Log().substr(before.size());
        // Every case logs the within-node count of 120, whether or not the points are expanded.
        EXPECT_NE(log.find("SuperPolygon : lnNumWithinNode=120\r\n"), std::string::npos) << log;
        if (c.log != nullptr) {
            char line[200];
            // The expected line is completed with the expanded point count.
            std::snprintf(line, sizeof line, c.log, expanded);
            EXPECT_NE(log.find(line), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("unExpandFlag"), std::string::npos) << log;
        }
        char end[64];
        // The closing log line reports the outline's point count with End=OK.
        std::snprintf(end, sizeof end, "lnNumPolygon=%d, End=OK", static_cast<int32_t>(got.xy.size() / 2));
        EXPECT_NE(log.find(end), std::string::npos) << log;
    }
}

TEST_F(ReachPolygonTest, RoomAndFewNodes) {
    Load(false);
    Search(9, false);
    const CostSelection cost = Selection(0);
    const int32_t range = RangeFor(80, cost);
    ASSERT_GT(range, 0);
    const Outline plain = Plain(range, cost);
    const Outline super = Super(range, cost, 3);
    ASSERT_EQ(plain.result, 1);
    ASSERT_EQ(super.result, 1);
    // Exactly the room fits; one point less is refused with the array untouched.
    struct Case {
        bool is_super;
        int32_t room;
        int32_t result;
    } cases[] = {
        {false, static_cast<int32_t>(plain.xy.size() / 2), 1},
        {false, static_cast<int32_t>(plain.xy.size() / 2) - 1, 0},
        {true, static_cast<int32_t>(super.xy.size() / 2), 1},
        {true, static_cast<int32_t>(super.xy.size() / 2) - 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.is_super ? "super" : "plain") << " room " << c.room);
        // Filling with -7 shows whether a refused call wrote anything to the array.
        std::vector<double> xy(2 * static_cast<size_t>(c.room), -7.0);
        int32_t count = c.room;
        const std::string before = Log();
        const int32_t result = c.is_super ? PLGN_MakeSuperPolygon(0, range, 0, 0, 0, &count, xy.data(), 3)
                                          : PLGN_MakePolygon(range, 0, 0, 0, &count, xy.data());
        EXPECT_EQ(result, c.result);
        // count stays at the room in every case: on success because the outline is exactly the
        // room, on refusal because count is left untouched.
        EXPECT_EQ(count, c.room);
        if (c.result == 0) {
            EXPECT_EQ(xy, std::vector<double>(xy.size(), -7.0));
        } else {
            const std::vector<double> &want = c.is_super ? super.xy : plain.xy;
            EXPECT_EQ(xy, want);
        }
        if (c.is_super) {
            char end[64];
            // The super maker logs End=ERROR when it refuses for lack of room, End=OK when the
            // outline fits.
            std::snprintf(end, sizeof end, "lnNumPolygon=%d, End=%s", c.room, c.result ? "OK" : "ERROR");
            EXPECT_NE(Log().substr(before.size()).find(end), std::string::npos) << Log();
        }
    }
    // Fewer than three nodes within range: the points as they are, result 1.
    for (const int32_t within : {1, 2}) {
        const int32_t small = RangeFor(within, cost);
        if (small < 0) continue;
        const Outline few = Plain(small, cost);
        EXPECT_EQ(few.result, 1);
        EXPECT_EQ(few.xy, Points(WithinNodes(small, cost)));
        EXPECT_EQ(Super(small, cost, 3).xy, few.xy);
    }
    // Nothing within a negative range: an empty outline.
    EXPECT_EQ(Plain(-1, cost).xy.size(), 0u);
}

// When the super-polygon core fails, the maker collects its points again (the core
// has rounded them and raised its top point in place) and outlines them as the
// plain hull: over the within nodes, and over the range points with their
// terminal and middle points at level 256 and above.
TEST_F(ReachPolygonTest, FailedSuperPolygonFallsBackToTheHullOfFreshPoints) {
    for (const bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "range points" : "within nodes");
        // The first pass outlines within nodes on the plain network; the second outlines range
        // points on the shaped network.
        Load(false, expanded);
        Search(5, false);
        const CostSelection cost = Selection(0);
        const int32_t range = RangeFor(120, cost);
        ASSERT_GT(range, 0);
        std::vector<double> points = Points(WithinNodes(range, cost));
        if (expanded) {
            const int32_t n = KVR_DDIJ_CountRangePoint(range, 1, 0x30);
            points.assign(2 * static_cast<size_t>(n), 0.0);
            ASSERT_EQ(KVR_DDIJ_GetRangePointXY(range, 1, 0x30, n, points.data()), n);
        }
        const int32_t n = static_cast<int32_t>(points.size() / 2);
        ASSERT_GT(n, 50);
        // The blocks the core takes on these points; the last one whose loss fails
        // it comes after the hull (which raises the top point).
        auto core = [&](int fail) {
            std::vector<double> xy = points;
            xy.resize(xy.size() + 4);
            int32_t m = n;
            FailPolygonBlockForTest(fail);
            const int32_t result = kvr::PLGN_CalcSuperPolygon(&m, xy.data(), 10);
            FailPolygonBlockForTest(-1);
            return result;
        };
        std::vector<double> fresh_hull = points;
        fresh_hull.resize(fresh_hull.size() + 4);
        int32_t hull_count = n;
        // The hull is taken on the points as collected, before any core run has changed them.
        ASSERT_EQ(kvr::PLGN_CalcPolygon(&hull_count, fresh_hull.data()), 1);
        fresh_hull.resize(2 * static_cast<size_t>(hull_count));
        // The first call clears the block counter, and the call after one clean core run gives the
        // number of blocks that run takes.
        PolygonBlocksTakenForTest(true);
        ASSERT_EQ(core(-1), 1);
        const int blocks = PolygonBlocksTakenForTest(true);
        int last = blocks - 1;
        while (last > 0 && core(last) != 0) --last;
        ASSERT_GT(last, 0);
        // Block 0 fails the core before it touches the points, block last after it has changed
        // them; the fallback must give the same hull either way.
        for (const int fail : {0, last}) {
            SCOPED_TRACE(testing::Message() << "block " << fail << " of " << blocks);
            const std::string before = Log();
            FailPolygonBlockForTest(fail);
            const Outline got = Super(range, cost, expanded ? 266 : 10);
            FailPolygonBlockForTest(-1);
            ASSERT_EQ(got.result, 1);
            EXPECT_EQ(VertexSet(got.xy), VertexSet(BoostHull(points)));
            // The hull of the points as collected, not as the core left them (a
            // second raise of the top point would show).
            EXPECT_EQ(got.xy, fresh_hull);
            char end[64];
            std::snprintf(end, sizeof end, "lnNumPolygon=%d, End=OK", static_cast<int32_t>(got.xy.size() / 2));
            EXPECT_NE(Log().substr(before.size()).find(end), std::string::npos) << Log();
        }
        KVR_DDIJ_UnloadRoadNetworksEx();
    }
}

TEST_F(ReachPolygonTest, MemoryFailuresShowTheirBoxes) {
    double xy[64];
    int32_t count = 32;
    // Without a network the point buffer would be empty: refused like a failed allocation.
    EXPECT_EQ(PLGN_MakePolygon(100, 0, 0, 0, &count, xy), 0);
    Load(false);
    Search(2, false);
    const int32_t range = RangeFor(20, Selection(0));
    ASSERT_GT(range, 0);
    // Only the next allocation fails, which in this call is the maker's internal point buffer.
    plat::FailNextAllocationsForTest(1);
    EXPECT_EQ(PLGN_MakePolygon(range, 0, 0, 0, &count, xy), 0);
    plat::FailNextAllocationsForTest(1);
    // Here the failure hits the super maker's point memory, whose box names the 20 nodes in range.
    EXPECT_EQ(PLGN_MakeSuperPolygon(0, range, 0, 0, 0, &count, xy, 3), 0);
    plat::FailNextAllocationsForTest(0);
    // count is untouched by all three refusals.
    EXPECT_EQ(count, 32);
    const std::vector<plat::uitest::MessageBoxRecord> boxes = plat::uitest::MessageBoxJournal();
    // The three boxes are, in order, from the empty network, from the plain maker's failed
    // allocation and from the super maker's failed allocation.
    ASSERT_EQ(boxes.size(), 3u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(boxes[k].text, "Can't allocate the internal buffer");
        EXPECT_EQ(boxes[k].caption, "Memory Error in Making Polygon");
        EXPECT_EQ(boxes[k].style, plat::MB_ICONERROR);
        EXPECT_EQ(boxes[k].owner, nullptr);
    }
    EXPECT_EQ(boxes[2].text, "Can't allocate the memory for the points (n=20)");
    EXPECT_EQ(boxes[2].caption, "Memory Error in PLGN_MakeSuperPolygon");
    EXPECT_EQ(boxes[2].style, plat::MB_ICONERROR | plat::MB_TASKMODAL);
    const std::string log = Log();
    EXPECT_NE(log.find("Can't allocate the internal buffer"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't allocate the memory for the points (n=20)"), std::string::npos) << log;
    // After the failures the same calls succeed.
    count = 32;
    // Injection is off, so the same call now succeeds.
    EXPECT_EQ(PLGN_MakePolygon(range, 0, 0, 0, &count, xy), 1);
}

TEST_F(ReachPolygonTest, ResultHeaderLinesFromTheRoadDefinitionFile) {
    const std::string folder = Path("defs");
    std::filesystem::create_directories(folder);
    ASSERT_EQ(KVR_ADMN_SetWorkDir(folder.c_str()), 1);
    MifHeaderLines lines = RoadDefMifHeaderLines();
    // In a fresh folder without a road definition file, these defaults are returned.
    EXPECT_EQ(lines.charset, "Charset \"WindowsJapanese\"");
    EXPECT_EQ(lines.coordSys, "CoordSys Earth Projection 1, 97");
    char path[260] = {};
    // A return of 0 with path filled gives the file location; writing an [INFORMATION] section
    // there makes the next read return its Charset and CoordSys lines.
    ASSERT_EQ(KVR_ADMN_GetRoadDefFileName(path), 0);
    weq::test::WriteText(path, "[INFORMATION]\r\nCharset=Charset \"Neutral\"\r\nCoordSys=CoordSys Earth Projection 1, 0\r\n");
    lines = RoadDefMifHeaderLines();
    EXPECT_EQ(lines.charset, "Charset \"Neutral\"");
    EXPECT_EQ(lines.coordSys, "CoordSys Earth Projection 1, 0");
}

}  // namespace
}  // namespace kvr::host
