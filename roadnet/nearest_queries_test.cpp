// Nearest and area queries: the indexed answers equal the scans' on thousands of
// random queries, the scans' own rules on small fixtures, and the exports on a
// generated network, loaded and not.
#include <gtest/gtest.h>

#include <boost/geometry.hpp>

#include <cfloat>
#include <filesystem>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "platform/memory.h"
#include "roadnet/default_object.h"
#include "roadnet/derived_blocks.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/nearest_queries.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/node_grid.h"
#include "builder/jobs.h"
#include "testing/generated_network.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

// A node array held by the test, seen through an object that is never loaded,
// with derived blocks of its own for the grid.
class Nodes {
public:
    // Each node's real code is 1000 plus its index, so CodeOf(k) names the k-th node added; x and
    // y are the stored integer millionths of a degree.
    void Add(int32_t x, int32_t y, uint8_t attribute = 0) {
        loc_.push_back(NodeLoc{1000.0 + static_cast<double>(loc_.size()), x, y});
        attribute_.push_back(attribute);
    }
    // Degrees, rounded to the stored millionths.
    void AddDegrees(double x, double y, uint8_t attribute = 0) {
        // lround keeps the nearest millionth, so a query made at the same degrees may sit up to
        // half a millionth away from the stored node.
        Add(static_cast<int32_t>(std::lround(x * 1e6)), static_cast<int32_t>(std::lround(y * 1e6)), attribute);
    }
    // Each call replaces the derived blocks with new ones and points the object at the vectors'
    // buffers. An Add after this call may reallocate those vectors, so Object() must be called
    // again after the last Add.
    const LibObject *Object() {
        FreeDerivedBlocks(object_.lpDerived);
        object_.lpDerived = MakeDerivedBlocks();
        object_.lpNodeLoc = loc_.data();
        object_.lnNodeLoc = static_cast<int32_t>(loc_.size());
        object_.lpNodeAttribute = attribute_.data();
        return &object_;
    }
    // The node vectors are owned here, so the object's pointers into them end with this Nodes.
    ~Nodes() { FreeDerivedBlocks(object_.lpDerived); }
    static double CodeOf(int32_t node) { return 1000.0 + node; }

private:
    std::vector<NodeLoc> loc_;
    std::vector<uint8_t> attribute_;
    // Value-initialised, so every field the test does not set is zero or null.
    LibObject object_{};
};

struct Point {
    double x, y;
};

// Every answer of both methods for one query point; equal or the test names it.
void ExpectSameAnswers(const LibObject *o, Point p, double range, int32_t radius, uint32_t flags) {
    // The trace names the point and parameters, so a failing expectation shows which of the
    // thousands of random queries differed.
    SCOPED_TRACE(::testing::Message() << "at " << p.x << "," << p.y << " range " << range << " radius " << radius
                                      << " flags " << flags);
    EXPECT_EQ(NearestNodeEx(o, p.x, p.y, range, flags, Method::kScan),
              NearestNodeEx(o, p.x, p.y, range, flags, Method::kIndex));
    EXPECT_EQ(NearestNodeByMeter(o, p.x, p.y, static_cast<uint32_t>(radius), flags, Method::kScan),
              NearestNodeByMeter(o, p.x, p.y, static_cast<uint32_t>(radius), flags, Method::kIndex));

    // Buffers are pre-filled with -7, so slots that neither method writes must match too. Capacity
    // 1 keeps only the nearest node.
    for (int32_t capacity : {1, 10, 60}) {
        std::vector<double> a(static_cast<size_t>(capacity), -7), b(static_cast<size_t>(capacity), -7);
        int32_t na = capacity, nb = capacity;
        EXPECT_EQ(EnumNearNodes(o, &na, a.data(), p.x, p.y, radius, flags, Method::kScan),
                  EnumNearNodes(o, &nb, b.data(), p.x, p.y, radius, flags, Method::kIndex));
        EXPECT_EQ(na, nb);
        EXPECT_EQ(a, b);
    }
    // The ring is closed because the first point is repeated. Its fourth corner is pulled in
    // towards p, so the polygon is not convex. Its size follows the range, as the rectangle's
    // does.
    const double dx = range, dy = range * 0.7;
    const std::vector<double> ring = {p.x - dx, p.y, p.x, p.y + dy, p.x + dx, p.y - dy, p.x - dx * 0.2, p.y - dy * 0.3,
                                      p.x - dx, p.y};
    // Capacities -1 and 0 give an empty buffer, so nothing may be written. A capacity of 2 forces
    // the cut in number order.
    for (int32_t capacity : {-1, 0, 2, 6000}) {
        // Captureless lambdas convert to this function pointer type, so the three area queries
        // share one signature, and each ignores the arguments it does not use.
        struct Area {
            const char *name;
            int32_t (*run)(const LibObject *, int32_t *, double *, Point, double, int32_t, const std::vector<double> &,
                           uint32_t, Method);
        };
        const Area areas[] = {
            {"range",
             [](const LibObject *o, int32_t *n, double *c, Point p, double, int32_t r, const std::vector<double> &,
                uint32_t f, Method m) { return NodesWithinRange(o, n, c, p.x, p.y, r, f, m); }},
            {"rect",
             [](const LibObject *o, int32_t *n, double *c, Point p, double d, int32_t, const std::vector<double> &,
                uint32_t f, Method m) { return NodesWithinRect(o, n, c, p.x - d, p.y + d, p.x + d, p.y - d, f, m); }},
            {"polygon",
             [](const LibObject *o, int32_t *n, double *c, Point, double, int32_t, const std::vector<double> &ring,
                uint32_t f, Method m) {
                 return NodesWithinPolygon(o, n, c, static_cast<int32_t>(ring.size() / 2), ring.data(), f, m);
             }},
        };
        for (const Area &area : areas) {
            SCOPED_TRACE(area.name);
            const size_t size = capacity > 0 ? static_cast<size_t>(capacity) : 0;
            std::vector<double> a(size, -7), b(size, -7);
            int32_t na = capacity, nb = capacity;
            EXPECT_EQ(area.run(o, &na, a.data(), p, range, radius, ring, flags, Method::kScan),
                      area.run(o, &nb, b.data(), p, range, radius, ring, flags, Method::kIndex));
            EXPECT_EQ(na, nb);
            EXPECT_EQ(a, b);
            // With null codes every node in the area is counted. count is preset to -5 so that
            // what each method writes back into it is compared as well.
            na = nb = -5;
            EXPECT_EQ(area.run(o, &na, nullptr, p, range, radius, ring, flags, Method::kScan),
                      area.run(o, &nb, nullptr, p, range, radius, ring, flags, Method::kIndex));
            EXPECT_EQ(na, nb);
        }
    }
}

// The fixed seed makes the network and the 3000 queries the same on every run.
TEST(NearestQueries, IndexAnswersEqualTheScansOnRandomQueries) {
    std::mt19937_64 rng(17);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    Nodes nodes;
    std::vector<Point> placed;
    // Towns of dense nodes over Japan, lone nodes between them, and twins that
    // share their coordinates with another node.
    for (int town = 0; town < 40; ++town) {
        const double cx = uniform(129.0, 145.0), cy = uniform(31.0, 44.0);
        for (int k = 0; k < 120; ++k) {
            const double x = cx + uniform(-0.05, 0.05), y = cy + uniform(-0.05, 0.05);
            // A quarter of town nodes get attribute 1, a quarter get 2 (a third of the remaining
            // three quarters), and half get 0. So masks 1, 2 and 0x103 each select different sets.
            nodes.AddDegrees(x, y, static_cast<uint8_t>(rng() % 4 == 0 ? 1 : rng() % 3 == 0 ? 2 : 0));
            placed.push_back({x, y});
            // One node in ten gets a twin at the same stored coordinates, with attribute 0 or 1,
            // which tests that ties go to the lower number. The twin is not added to placed.
            if (rng() % 10 == 0) nodes.AddDegrees(x, y, static_cast<uint8_t>(rng() % 2));
        }
    }
    for (int k = 0; k < 400; ++k) {
        const double x = uniform(128.0, 146.0), y = uniform(30.0, 45.5);
        // Lone nodes carry 0x81 or 0. Without 0x100, both mask 0x80 and mask 1 drop the 0x81
        // nodes.
        nodes.AddDegrees(x, y, static_cast<uint8_t>(rng() % 2 ? 0x81 : 0));
        placed.push_back({x, y});
    }
    // Taken only after the last AddDegrees, since the object points into the node vectors.
    const LibObject *o = nodes.Object();
    // With 0x100 the mask 0x00 shares no bit with any attribute, so 0x100 alone selects nothing.
    // 0x101 and 0x103 select by shared bits; the values without 0x100 exclude by them.
    const uint32_t flags[] = {0, 1, 2, 0x101, 0x100, 0x103, 0x80};
    // The ranges run from below the first box half-width of 0.01 degree to past the 100-degree
    // cap.
    const double ranges[] = {0.001, 0.005, 0.02, 0.3, 1.0, 7.5, 250.0};
    // Radius 0 can never satisfy NearestNodeByMeter, since its bound (r + 1) * r is 0.
    const int32_t radii[] = {0, 1, 10, 250, 2000, 20000, 100000};
    for (int q = 0; q < 3000; ++q) {
        Point p;
        switch (q % 5) {
            // placed holds the first node of each twin pair, so the query lands on both nodes, up
            // to the rounding to millionths.
            case 0: p = placed[rng() % placed.size()]; break;  // on a node (and its twin)
            case 1: {
                const Point n = placed[rng() % placed.size()];
                p = {n.x + uniform(-0.002, 0.002), n.y + uniform(-0.002, 0.002)};
                break;
            }
            case 2: p = {uniform(128.0, 146.0), uniform(30.0, 46.0)}; break;
            // Points spread over the whole globe make most box searches widen to their limit.
            case 3: p = {uniform(-180.0, 180.0), uniform(-89.0, 89.0)}; break;  // mostly outside Japan
            default: {
                // On whole stored units and on the edges of the box searches.
                const Point n = placed[rng() % placed.size()];
                // x snaps to hundredths and y to thousandths plus 0.01. For example, 139.2345
                // becomes 139.23, which places queries on multiples of the 0.01 starting
                // half-width.
                p = {std::round(n.x * 100.0) / 100.0, std::round(n.y * 1000.0) / 1000.0 + 0.01};
                break;
            }
        }
        ExpectSameAnswers(o, p, ranges[rng() % std::size(ranges)], radii[rng() % std::size(radii)],
                          flags[rng() % std::size(flags)]);
        // Stops at the first differing query, so the output shows one case rather than thousands.
        if (HasFailure()) break;
    }
}

TEST(NearestQueries, RulesOfTheScansOnSmallFixtures) {
    // y 35 north of the origin; the query point is south of node 0 by metres.
    const double y0 = 35.0, x0 = 139.0;
    // Converts metres to degrees of latitude at 111319 m per degree; for example, 10.4 m is about
    // 0.0000934 degree. Longitude stays x0, so each distance is purely north-south.
    auto south = [&](double metres) { return y0 - metres / 111319.0; };
    for (Method m : {Method::kScan, Method::kIndex}) {
        SCOPED_TRACE(m == Method::kScan ? "scan" : "index");
        Nodes nodes;
        nodes.AddDegrees(x0, y0, 0);        // 0
        nodes.AddDegrees(x0, y0, 1);        // 1: twin of 0, a highway node
        nodes.AddDegrees(x0 + 0.5, y0, 1);  // 2
        nodes.AddDegrees(x0, y0 + 0.0001, 0);
        nodes.AddDegrees(x0, y0 - 0.0002, 0);
        nodes.AddDegrees(x0 + 0.0003, y0, 0);
        // Node 3 is about 11.1 m north, node 4 about 22.3 m south, node 5 about 27.4 m east
        // (0.0003 * cos 35 * 111319), and node 2 about 45.6 km east.
        const LibObject *o = nodes.Object();

        struct Nearest {
            double metres;
            uint32_t radius, flags;
            double expected;
        };
        // The node must have distance squared below (r + 1) * r. For r = 10 that is 110, so 10.4 m
        // (108.16) is taken and 10.5 m (110.25) is not. For r = 0 the bound is 0, which even a
        // distance of 0 fails.
        for (const Nearest &c : {Nearest{10.4, 10, 0, Nodes::CodeOf(0)}, Nearest{10.5, 10, 0, -1.0},
                                 Nearest{0.0, 0, 0, -1.0}, Nearest{0.0, 5, 0x101, Nodes::CodeOf(1)},
                                 Nearest{0.0, 5, 0x100, -1.0}, Nearest{0.0, 5, 0x01, Nodes::CodeOf(0)},
                                 // The radius r read as 32 bits, the bound (r + 1) * r with r + 1
                                 // also 32 bits: 2^31 reaches any distance, 2^31 - 1 and 2^32 - 1
                                 // nothing, 2^32 - 2 a bound of 2 (below 1.42 m).
                                 Nearest{0.0, 0x80000000u, 0, Nodes::CodeOf(0)},
                                 Nearest{2000000.0, 0x80000000u, 0, Nodes::CodeOf(4)},
                                 Nearest{0.0, 0x7FFFFFFFu, 0, -1.0}, Nearest{0.0, 0xFFFFFFFFu, 0, -1.0},
                                 Nearest{1.0, 0xFFFFFFFEu, 0, Nodes::CodeOf(0)},
                                 Nearest{1.5, 0xFFFFFFFEu, 0, -1.0}}) {
            SCOPED_TRACE(std::to_string(c.metres) + " m, radius " + std::to_string(c.radius));
            // Flags 0x101 take only the attribute-1 twin, 0x01 takes node 0 by excluding the twin,
            // and 0x100 alone takes nothing.
            EXPECT_EQ(NearestNodeByMeter(o, x0, south(c.metres), c.radius, c.flags, m), c.expected);
        }
        // Ties to the lower number, the box widened in steps, nothing within range.
        EXPECT_EQ(NearestNodeEx(o, x0, y0, 1.0, 0, m), Nodes::CodeOf(0));
        // From x0 + 0.45 the 0.01-degree box is empty and the 0.1 box reaches node 2, 0.05 degree
        // away. Node 5 is about 0.45 degree west.
        EXPECT_EQ(NearestNodeEx(o, x0 + 0.45, y0, 1.0, 0, m), Nodes::CodeOf(2));
        // Node 2 is 1.5 degree away, outside the 1.0 box where a range of 1.0 stops. A range of
        // 250 widens the box on to 10, which finds it.
        EXPECT_EQ(NearestNodeEx(o, x0 + 2.0, y0, 1.0, 0, m), -1.0);
        EXPECT_EQ(NearestNodeEx(o, x0 + 2.0, y0, 250.0, 0, m), Nodes::CodeOf(2));
        // A negative range, a NaN or an infinite coordinate finds nothing.
        EXPECT_EQ(NearestNodeEx(o, x0, y0, -1.0, 0, m), -1.0);
        EXPECT_EQ(NearestNodeEx(o, NAN, y0, 1.0, 0, m), -1.0);
        EXPECT_EQ(NearestNodeEx(o, x0, INFINITY, 1.0, 0, m), -1.0);

        // Nearest first, ties in number order, at most `count`.
        double codes[8] = {};
        int32_t count = 3;
        // Within 100 m lie nodes 0 and 1 at 0 m, node 3 at 11 m, node 4 at 22 m and node 5 at 27
        // m. The 0 and 1 tie keeps number order, and capacity 3 stops before node 4.
        EXPECT_EQ(EnumNearNodes(o, &count, codes, x0, y0, 100, 0, m), 3);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(std::vector<double>(codes, codes + 3),
                  (std::vector<double>{Nodes::CodeOf(0), Nodes::CodeOf(1), Nodes::CodeOf(3)}));
        count = 8;
        // From node 2's own point only node 2 is within 100 m, so the result is 1 although the
        // capacity is 8.
        EXPECT_EQ(EnumNearNodes(o, &count, codes, x0 + 0.5, y0, 100, 0, m), 1);
        // A zero or negative capacity returns 0 and writes no code, and so does a null count.
        for (int32_t bad : {0, -3}) {
            count = bad;
            EXPECT_EQ(EnumNearNodes(o, &count, codes, x0, y0, 100, 0, m), 0);
        }
        EXPECT_EQ(EnumNearNodes(o, nullptr, codes, x0, y0, 100, 0, m), 0);

        // Area queries: the circle includes its edge, the rectangle excludes its
        // edges, capacity cuts in number order, null count means capacity 0.
        count = 2;
        // Area lists follow number order, not distance, so capacity 2 gives nodes 0 and 1. The
        // call with null codes then counts all five nodes within 100 m and writes 5 into count.
        EXPECT_EQ(NodesWithinRange(o, &count, codes, x0, y0, 100, 0, m), 2);
        EXPECT_EQ(std::vector<double>(codes, codes + 2), (std::vector<double>{Nodes::CodeOf(0), Nodes::CodeOf(1)}));
        EXPECT_EQ(NodesWithinRange(o, &count, nullptr, x0, y0, 100, 0, m), 5);
        EXPECT_EQ(count, 5);
        // A null count means capacity 0, so nothing is written even with a buffer. A negative
        // radius matches nothing.
        EXPECT_EQ(NodesWithinRange(o, nullptr, codes, x0, y0, 100, 0, m), 0);
        EXPECT_EQ(NodesWithinRange(o, nullptr, nullptr, x0, y0, -100, 0, m), 0);
        // Every node here lies on an edge: nodes 0, 1, 3 and 4 on the west edge (3 and 4 also at
        // the north and south corners) and node 5 on the east edge. Moving the west edge 1e-6 west
        // frees only nodes 0 and 1.
        EXPECT_EQ(NodesWithinRect(o, nullptr, nullptr, x0, y0 + 0.0001, x0 + 0.0003, y0 - 0.0002, 0, m), 0);
        EXPECT_EQ(NodesWithinRect(o, nullptr, nullptr, x0 - 1e-6, y0 + 0.0001, x0 + 0.0003, y0 - 0.0002, 0, m), 2);
        const double square[] = {x0 - 0.001, y0 - 0.001, x0 + 0.001, y0 - 0.001, x0 + 0.001, y0 + 0.001,
                                 x0 - 0.001, y0 + 0.001, x0 - 0.001, y0 - 0.001};
        // The square of ±0.001 degree holds every node but node 2. With 0x101 only attribute-1
        // nodes count, and node 2 lies outside, which leaves node 1.
        EXPECT_EQ(NodesWithinPolygon(o, nullptr, nullptr, 5, square, 0, m), 5);
        EXPECT_EQ(NodesWithinPolygon(o, nullptr, nullptr, 5, square, 0x101, m), 1);
        // Zero points or a null ring give 0.
        EXPECT_EQ(NodesWithinPolygon(o, nullptr, nullptr, 0, square, 0, m), 0);
        EXPECT_EQ(NodesWithinPolygon(o, nullptr, nullptr, 5, nullptr, 0, m), 0);
    }
}

TEST(NearestQueries, DistanceToALinkShape) {
    // A straight link east from (139, 35) for 0.01 degree; a link with no shape.
    std::vector<ShapePoint> points = {{139000000, 35000000}, {139010000, 35000000}};
    // indexCount 1 exposes only the first entry: link 5, with two points from offset 0. The second
    // entry stays zeroed.
    ShapeIndex index[2] = {};
    index[0].code = 5.0;
    index[0].offset = 0;
    index[0].count = 2;
    ShapeState state{};
    state.indexCount = 1;
    state.index = index;
    state.pointCount = 2;
    state.points = points.data();
    double px = -1, py = -1;
    // c is taken at the query latitude, 35, in the header's local plane. The shape lies on that
    // same latitude.
    const double c = std::cos(35.0 * 3.141592653589793 / 180.0);
    // Beyond the east end: measured to that end point.
    EXPECT_NEAR(DistanceToLink(&state, 139.02, 35.0, 5.0, &px, &py), 0.01 * c * 111319.0, 1e-6);
    // The nearest point is the end vertex itself, 139010000 / 1e6, so exact equality holds. The
    // distance is 0.01 * c * 111319, about 911.9 m.
    EXPECT_EQ(px, 139.01);
    EXPECT_EQ(py, 35.0);
    // North of the middle: the foot of the perpendicular.
    EXPECT_NEAR(DistanceToLink(&state, 139.005, 35.001, 5.0, &px, &py), 111.319, 1e-6);
    // The query is 0.001 degree north, which is 111.319 m with no longitude term, and the foot of
    // the perpendicular lies at the query's longitude.
    EXPECT_NEAR(px, 139.005, 1e-12);
    // Unknown link: no segment.
    EXPECT_EQ(DistanceToLink(&state, 139.0, 35.0, 6.0, &px, &py), std::sqrt(DBL_MAX));
    EXPECT_EQ(px, 0.0);
    EXPECT_EQ(py, 0.0);
}

class NearestExports : public RoadnetTest {};

// bare is never loaded, so its ADMN calls take the scanning path the header gives objects without
// a network. Each answer must equal the DDIJ answer on the loaded object built from the same
// folder.
TEST_F(NearestExports, QueriesWithoutALoadedNetworkEqualTheLoadedOnesAndLeaveNothingLoaded) {
    const std::string folder = Folder("net");
    ASSERT_TRUE(BuildGeneratedNetwork(folder, 1500, 14, 4));
    LibObject *loaded = KVR50_ADMN_CreateLibObject();
    LibObject *bare = KVR50_ADMN_CreateLibObject();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(loaded, folder.c_str()), 1);
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(bare, folder.c_str()), 1);
    ASSERT_EQ(DDIJ_LoadRoadNetworks(loaded, 0x1000), 1) << LogText();
    std::mt19937 rng(3);
    for (int q = 0; q < 40; ++q) {
        // Each query starts at a random loaded node and moves 0, 0.001 or 0.002 degree east and 0
        // or 0.0007 degree south by q. So some queries sit on a node and some between nodes.
        const int32_t node = static_cast<int32_t>(rng() % static_cast<uint32_t>(loaded->lnNodeLoc));
        const double x = DDIJ_GetNodeX(loaded, node) / 1e6 + 0.001 * (q % 3);
        const double y = DDIJ_GetNodeY(loaded, node) / 1e6 - 0.0007 * (q % 2);
        const double code = DDIJ_GetRealNodeCode(loaded, node);
        SCOPED_TRACE(q);
        EXPECT_EQ(KVR50_ADMN_GetNearestNodeEx(bare, x, y, 1.0, 0), KVR50_DDIJ_GetNearestNodeEx(loaded, x, y, 1.0, 0));
        // The plain nearest-node form must equal the Ex form with range 1.0 and flags 0.
        EXPECT_EQ(KVR50_DDIJ_GetNearestNode(loaded, x, y), KVR50_DDIJ_GetNearestNodeEx(loaded, x, y, 1.0, 0));
        EXPECT_EQ(KVR50_ADMN_GetNearestNodeByMeter(bare, x, y, 3000, 0),
                  KVR50_DDIJ_GetNearestNodeByMeter(loaded, x, y, 3000, 0));
        EXPECT_EQ(KVR50_ADMN_DistanceFromXYToNode(bare, x, y, code), KVR50_DDIJ_DistanceFromXYToNode(loaded, x, y, code));
        double a[16], b[16];
        int32_t na = 16, nb = 16;
        EXPECT_EQ(KVR50_ADMN_EnumNearNodes(bare, &na, a, x, y, 5000, 0),
                  KVR50_DDIJ_EnumNearNodes(loaded, &nb, b, x, y, 5000, 0));
        // Counts may be below 16, so only the written prefix, na or nb long, is compared.
        EXPECT_EQ(std::vector<double>(a, a + na), std::vector<double>(b, b + nb));
        na = nb = 16;
        EXPECT_EQ(KVR50_ADMN_GetNodeWithinRange(bare, &na, a, x, y, 5000, 0),
                  KVR50_DDIJ_GetNodeWithinRange(loaded, &nb, b, x, y, 5000, 0));
        EXPECT_EQ(std::vector<double>(a, a + na), std::vector<double>(b, b + nb));
        // The rectangle runs the ADMN form on both objects, not an ADMN form against a DDIJ form.
        EXPECT_EQ(KVR50_ADMN_GetNodeWithinRect(bare, nullptr, nullptr, x - 0.05, y + 0.05, x + 0.05, y - 0.05, 0),
                  KVR50_ADMN_GetNodeWithinRect(loaded, nullptr, nullptr, x - 0.05, y + 0.05, x + 0.05, y - 0.05, 0));
        const double ring[] = {x - 0.05, y, x, y + 0.05, x + 0.05, y, x - 0.05, y};
        EXPECT_EQ(KVR50_ADMN_GetNodeWithinPolygon(bare, nullptr, nullptr, 4, ring, 0),
                  KVR50_DDIJ_GetNodeWithinPolygon(loaded, nullptr, nullptr, 4, ring, 0));
        double lx = 0, ly = 0, mx = 0, my = 0;
        EXPECT_EQ(KVR50_ADMN_GetNearestLink(bare, x, y, 500, 0, &lx, &ly),
                  KVR50_DDIJ_GetNearestLink(loaded, x, y, 500, 0, &mx, &my));
        EXPECT_EQ(lx, mx);
        EXPECT_EQ(ly, my);
        // Checked after every query: the ADMN calls leave no node array and no loaded flag on
        // bare.
        ASSERT_EQ(bare->lpNodeLoc, nullptr);
        ASSERT_EQ(bare->lnNodeLoc, 0);
        ASSERT_EQ(bare->bLoaded, 0);
    }
    // Without a network the object forms find nothing.
    EXPECT_EQ(KVR50_DDIJ_GetNearestNodeEx(bare, 139.0, 35.0, 1.0, 0), -1.0);
    EXPECT_EQ(KVR50_DDIJ_DistanceFromXYToNode(bare, 139.0, 35.0, 1.0), -1.0);
    int32_t n = 4;
    double codes[4];
    EXPECT_EQ(KVR50_DDIJ_GetNodeWithinRange(bare, &n, codes, 139.0, 35.0, 1000, 0), 0);
    EXPECT_EQ(KVR50_DDIJ_GetNearestLink(bare, 139.0, 35.0, 1000, 0, nullptr, nullptr), 0.0);
    KVR50_ADMN_DeleteLibObject(loaded);
    KVR50_ADMN_DeleteLibObject(bare);
    // A deleted object is refused.
    EXPECT_EQ(KVR50_DDIJ_GetNearestNodeEx(loaded, 139.0, 35.0, 1.0, 0), -1.0);
    EXPECT_EQ(KVR50_ADMN_GetNodeWithinRange(bare, &n, codes, 139.0, 35.0, 1000, 0), 0);
}

TEST_F(NearestExports, DefaultObjectFormsGiveTheirObjectFunctionsOrTheFailureValue) {
    const std::string folder = Folder("net");
    ASSERT_TRUE(BuildGeneratedNetwork(folder, 800, 14, 6));
    int32_t n = 4;
    double codes[4] = {};
    double px = 0, py = 0;
    const double ring[] = {138.0, 34.0, 141.0, 34.0, 141.0, 37.0, 138.0, 34.0};
    // Each default form against its object form on the same object.
    auto compare = [&](LibObject *o, double x, double y) {
        // Each default form, which takes no object, must equal the object form called on o, the
        // default object taken below, first loaded and then unloaded.
        EXPECT_EQ(KVR_DDIJ_GetNearestNode(x, y), KVR50_DDIJ_GetNearestNode(o, x, y));
        EXPECT_EQ(KVR_DDIJ_GetNearestNodeEx(x, y, 2.0, 0), KVR50_DDIJ_GetNearestNodeEx(o, x, y, 2.0, 0));
        EXPECT_EQ(KVR_ADMN_GetNearestNodeEx(x, y, 2.0, 0), KVR50_ADMN_GetNearestNodeEx(o, x, y, 2.0, 0));
        EXPECT_EQ(KVR_ADMN_GetNearestNodeByMeter(x, y, 90000, 0), KVR50_ADMN_GetNearestNodeByMeter(o, x, y, 90000, 0));
        EXPECT_EQ(KVR_DDIJ_GetNearestNodeByMeter(x, y, 90000, 0), KVR50_DDIJ_GetNearestNodeByMeter(o, x, y, 90000, 0));
        // The ADMN range default form is matched against the DDIJ object form. On the unloaded
        // object both give 0.
        EXPECT_EQ(KVR_ADMN_GetNodeWithinRange(nullptr, nullptr, x, y, 90000, 0),
                  KVR50_DDIJ_GetNodeWithinRange(o, nullptr, nullptr, x, y, 90000, 0));
        EXPECT_EQ(KVR_DDIJ_GetNodeWithinRange(nullptr, nullptr, x, y, 90000, 0),
                  KVR50_DDIJ_GetNodeWithinRange(o, nullptr, nullptr, x, y, 90000, 0));
        EXPECT_EQ(KVR_ADMN_GetNodeWithinRect(nullptr, nullptr, x - 1, y + 1, x + 1, y - 1, 0),
                  KVR50_ADMN_GetNodeWithinRect(o, nullptr, nullptr, x - 1, y + 1, x + 1, y - 1, 0));
        EXPECT_EQ(KVR_DDIJ_GetNodeWithinRect(nullptr, nullptr, x - 1, y + 1, x + 1, y - 1, 0),
                  KVR50_DDIJ_GetNodeWithinRect(o, nullptr, nullptr, x - 1, y + 1, x + 1, y - 1, 0));
        EXPECT_EQ(KVR_ADMN_GetNodeWithinPolygon(nullptr, nullptr, 4, ring, 0),
                  KVR50_ADMN_GetNodeWithinPolygon(o, nullptr, nullptr, 4, ring, 0));
        EXPECT_EQ(KVR_DDIJ_GetNodeWithinPolygon(nullptr, nullptr, 4, ring, 0),
                  KVR50_DDIJ_GetNodeWithinPolygon(o, nullptr, nullptr, 4, ring, 0));
        // Each enumeration writes its count into n, so n is set back to 4 before each pair.
        n = 4;
        EXPECT_EQ(KVR_ADMN_EnumNearNodes(&n, codes, x, y, 90000, 0), KVR50_ADMN_EnumNearNodes(o, &n, codes, x, y, 90000, 0));
        n = 4;
        EXPECT_EQ(KVR_DDIJ_EnumNearNodes(&n, codes, x, y, 90000, 0), KVR50_DDIJ_EnumNearNodes(o, &n, codes, x, y, 90000, 0));
        EXPECT_EQ(KVR_ADMN_GetNearestLink(x, y, 900, 0, &px, &py), KVR50_ADMN_GetNearestLink(o, x, y, 900, 0, &px, &py));
        EXPECT_EQ(KVR_DDIJ_GetNearestLink(x, y, 900, 0, &px, &py), KVR50_DDIJ_GetNearestLink(o, x, y, 900, 0, &px, &py));
        EXPECT_EQ(KVR_ADMN_DistanceFromXYToLink(x, y, 1.0, &px, &py), KVR50_ADMN_DistanceFromXYToLink(o, x, y, 1.0, &px, &py));
        EXPECT_EQ(KVR_DDIJ_DistanceFromXYToLink(x, y, 1.0, &px, &py), KVR50_DDIJ_DistanceFromXYToLink(o, x, y, 1.0, &px, &py));
        // Uses the first stored node's code while the object holds nodes, and 1.0 otherwise.
        const double code = o->lnNodeLoc > 0 ? o->lpNodeLoc[0].code : 1.0;
        EXPECT_EQ(KVR_ADMN_DistanceFromXYToNode(x, y, code), KVR50_ADMN_DistanceFromXYToNode(o, x, y, code));
        EXPECT_EQ(KVR_DDIJ_DistanceFromXYToNode(x, y, code), KVR50_DDIJ_DistanceFromXYToNode(o, x, y, code));
    };
    // The default object is released and taken again, so the default forms work on the object
    // loaded here.
    ReleaseDefaultObject();
    LibObject *o = TakeDefaultObject();
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder.c_str()), 1);
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1) << LogText();
    // The query sits 0.01 degree east of node 7. The assertion requires more than one node within
    // 90 km, so the comparisons are not all empty.
    const double x = DDIJ_GetNodeX(o, 7) / 1e6 + 0.01, y = DDIJ_GetNodeY(o, 7) / 1e6;
    ASSERT_GT(KVR_DDIJ_GetNodeWithinRange(nullptr, nullptr, x, y, 90000, 0), 1);
    compare(o, x, y);
    DDIJ_UnloadRoadNetworks(o);
    // Unloaded: the ADMN forms read what they need for the call; the range form
    // of the default API asks the loaded network only and finds nothing.
    EXPECT_GT(KVR_ADMN_GetNodeWithinRect(nullptr, nullptr, x - 1, y + 1, x + 1, y - 1, 0), 1);
    EXPECT_EQ(KVR_ADMN_GetNodeWithinRange(nullptr, nullptr, x, y, 90000, 0), 0);
    compare(o, x, y);

    // No default object can be had: the failure values.
    ReleaseDefaultObject();
    // The failure values differ by export: -1.0 for nearest nodes and links, and 0 for area counts
    // and enumeration. The link distance gives DBL_MAX, unlike the sqrt(DBL_MAX) of
    // DistanceToLink, and the node distance gives 0.0.
    plat::FailNextAllocationsForTest(1000);
    EXPECT_EQ(KVR_DDIJ_GetNearestNode(x, y), -1.0);
    EXPECT_EQ(KVR_ADMN_GetNearestNodeEx(x, y, 1.0, 0), -1.0);
    EXPECT_EQ(KVR_DDIJ_GetNearestNodeByMeter(x, y, 100, 0), -1.0);
    EXPECT_EQ(KVR_ADMN_GetNodeWithinRect(nullptr, nullptr, x - 1, y + 1, x + 1, y - 1, 0), 0);
    EXPECT_EQ(KVR_DDIJ_EnumNearNodes(&n, codes, x, y, 100, 0), 0);
    EXPECT_EQ(KVR_ADMN_GetNearestLink(x, y, 100, 0, &px, &py), -1.0);
    EXPECT_EQ(KVR_DDIJ_DistanceFromXYToLink(x, y, 1.0, &px, &py), DBL_MAX);
    EXPECT_EQ(KVR_ADMN_DistanceFromXYToNode(x, y, 1.0), 0.0);
    // Allocation failure is switched off again. DefaultObject() still being null shows that the
    // failed calls created no default object.
    plat::FailNextAllocationsForTest(0);
    EXPECT_EQ(DefaultObject(), nullptr);
}

// A network with link shapes: built from generated KVR sources.
TEST_F(NearestExports, NearestLinkByIndexEqualsTheScanAndDistancesAgreeWithBoostGeometry) {
    const std::string root = Folder("kvr");
    std::filesystem::create_directories(root + "/net");
    netgen::Options options;
    options.points = 1500;
    options.seed = 21;
    const netgen::Network net = netgen::Generate(options);
    netgen::Extras extras = netgen::GenerateExtras(net, options);
    netgen::KvrSourceFiles files;
    ASSERT_TRUE(netgen::WriteKvrSources(net, extras, options, {true, true, netgen::SourceDefect::kNone}, root,
                                        root + "/net", &files));
    // The build reads the settings file written with the sources. The checks below need link
    // shapes, so lpShape must be set after the load.
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1);
    LibObject *o = KVR50_ADMN_CreateLibObject();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, (root + "/net").c_str()), 1);
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1) << LogText();
    ASSERT_NE(o->lpShape, nullptr);

    namespace bg = boost::geometry;
    using P = bg::model::d2::point_xy<double>;
    std::mt19937 rng(5);
    int found = 0;
    for (int q = 0; q < 400; ++q) {
        const int32_t node = static_cast<int32_t>(rng() % static_cast<uint32_t>(o->lnNodeLoc));
        // Query points lie within ±1000 millionths (0.001 degree) of a random node on each axis.
        const double x = DDIJ_GetNodeX(o, node) / 1e6 + (static_cast<int>(rng() % 2001) - 1000) * 1e-6;
        const double y = DDIJ_GetNodeY(o, node) / 1e6 + (static_cast<int>(rng() % 2001) - 1000) * 1e-6;
        // The radius cycles every query and the flags every five, so the 20 queries of each cycle
        // cover every radius with every flag set. 0x180 takes only nodes with bit 0x80, and 0x102
        // only those with bit 2.
        const int32_t radius = static_cast<int32_t>(std::vector<int32_t>{0, 30, 150, 600, 3000}[q % 5]);
        const uint32_t flags = std::vector<uint32_t>{0, 0x180, 0x01, 0x102}[(q / 5) % 4];
        SCOPED_TRACE(::testing::Message() << q << " radius " << radius << " flags " << flags);
        double sx = -1, sy = -1, ix = -1, iy = -1;
        const double scan = NearestLink(o, o->lpShape, x, y, radius, flags, &sx, &sy, Method::kScan);
        const double index = NearestLink(o, o->lpShape, x, y, radius, flags, &ix, &iy, Method::kIndex);
        // Stops at the first differing link code. The nearest point must be identical as well, not
        // just close.
        ASSERT_EQ(scan, index);
        EXPECT_EQ(sx, ix);
        EXPECT_EQ(sy, iy);
        if (scan == 0.0) continue;
        ++found;
        // The distance is Boost.Geometry's from the point to the polyline in the
        // plane where longitudes are scaled by c and degrees are 111319 m.
        double px = 0, py = 0;
        const double metres = KVR50_DDIJ_DistanceFromXYToLink(o, x, y, scan, &px, &py);
        // The check allows half a metre beyond the radius.
        EXPECT_LE(metres, radius + 0.5);
        ShapePoint points[2048];
        // Up to 2048 shape points are fetched, and at least two are needed for a segment.
        const int32_t n = SHAPE_GetLinkShape(scan, 2048, points, o->lpShape);
        ASSERT_GE(n, 2);
        // c is taken at the query latitude, as DistanceToLink does, so the Boost distance is
        // measured in the same scaled plane and must agree within 1e-6 m.
        const double c = std::cos(y * 3.141592653589793 / 180.0);
        bg::model::linestring<P> line;
        for (int32_t k = 0; k < n; ++k) bg::append(line, P(points[k].x / 1e6 * c * 111319.0, points[k].y / 1e6 * 111319.0));
        EXPECT_NEAR(metres, bg::distance(P(x * c * 111319.0, y * 111319.0), line), 1e-6);
        // The returned nearest point must lie at that same distance from the query.
        EXPECT_NEAR(std::hypot((px - x) * c * 111319.0, (py - y) * 111319.0), metres, 1e-6);
    }
    // More than 40 of the 400 queries must find a link, so the comparisons above are not all
    // empty.
    EXPECT_GT(found, 40);
    KVR50_ADMN_DeleteLibObject(o);
}

}  // namespace
}  // namespace kvr::test
