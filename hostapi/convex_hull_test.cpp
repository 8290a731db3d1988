/*
 * Checks PLGN_CalcPolygon, which replaces a flat x,y array with its convex hull in place and
 * rewrites the count to the hull's length. It runs fixed cases under both kernels, failures of its
 * two work blocks, and random clouds compared with GEOS and Boost.Geometry. The checks expect the
 * hull clockwise from the highest point, whose y is raised by kRaise. The caller's array mostly
 * gets room for one point more than the input, where a closing repeat of the first vertex can go.
 * ExpectSameVertices compares rings while allowing for that raise and for collinear points.
 */
#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <iomanip>
#include <vector>

#include "hostapi/polygon_core.h"
#include "testing/polygon_oracles.h"

namespace kvr {
namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using test::Cloud;

// How far the top point's y is raised; the tolerances below are sized from it, e.g. 2e-7 is twice
// this raise.
constexpr double kRaise = 0.0000001;
// Every fixed case runs under both kernels and must give the same array.
const PolygonKernel kKernels[] = {PolygonKernel::kLiteral, PolygonKernel::kFast};
// Only a label for failure messages.
const char *KernelName(PolygonKernel k) { return k == PolygonKernel::kFast ? "fast" : "literal"; }

struct HullCase {
    const char *what;
    std::vector<double> in;
    std::vector<double> out;  // expected array after the call (top already raised)
};

TEST(ConvexHullTest, Cases) {
    // In the expected arrays the first vertex is repeated at the end only when the hull has fewer
    // vertices than the input has points. The square case has 5 points and 4 corners, so it gives
    // 5 entries. The triangle and the diamond have every point a vertex, so they give n entries
    // with no repeat.
    const HullCase cases[] = {
        {"two points: nothing changes", {1, 1, 2, 2}, {1, 1, 2, 2}},
        {"triangle: three corners clockwise from the top, no repeat",
         {0, 0, 1, 2, 2, 0},
         {1, 2 + kRaise, 2, 0, 0, 0}},
        {"square and an inner point: the first of the two top corners starts and closes the ring",
         {0, 0, 0, 2, 2, 2, 2, 0, 1, 1},
         {0, 2 + kRaise, 2, 2, 2, 0, 0, 0, 0, 2 + kRaise}},
        {"square, other top corner first",
         {2, 2, 0, 0, 0, 2, 2, 0, 1, 1},
         {2, 2 + kRaise, 2, 0, 0, 0, 0, 2, 2, 2 + kRaise}},
        {"collinear on an edge, far point first: the near one is left out",
         {0, 3, -2, 0, 2, 0, 0, 0},
         {0, 3 + kRaise, 2, 0, -2, 0, 0, 3 + kRaise}},
        {"collinear on an edge, near point first: both stay",
         {0, 3, 0, 0, 2, 0, -2, 0, 0, 1, 0.1, 1},
         {0, 3 + kRaise, 2, 0, 0, 0, -2, 0, 0, 3 + kRaise}},
        {"every point a vertex: exactly n entries, no repeat",
         {0, 1, 1, 0, 0, -1, -1, 0},
         {0, 1 + kRaise, 1, 0, 0, -1, -1, 0}},
    };
    for (PolygonKernel kernel : kKernels) {
        for (const HullCase &c : cases) {
            std::vector<double> xy = c.in;
            // The array gets room for n+1 points, the most a closed ring of n vertices needs; -999
            // makes any write there stand out.
            xy.resize(xy.size() + 2, -999.0);  // the room for one more point stays untouched
            int32_t count = static_cast<int32_t>(c.in.size() / 2);
            ASSERT_EQ(PLGN_CalcPolygon(&count, xy.data(), kernel), 1) << c.what;
            EXPECT_EQ(count, static_cast<int32_t>(c.out.size() / 2)) << c.what << " " << KernelName(kernel);
            // Only the first count*2 values are compared; what lies behind them is checked
            // separately below.
            const std::vector<double> head(xy.begin(), xy.begin() + static_cast<long>(c.out.size()));
            EXPECT_EQ(head, c.out) << c.what << " " << KernelName(kernel);
            // Behind the new count, a value may differ from the input only by the raise, because
            // the top is raised in the caller's array before the hull is built.
            if (c.out.size() <= c.in.size()) {
                // Points behind the new count keep their values (only the raised top may be among them).
                for (size_t k = c.out.size(); k < c.in.size(); ++k)
                    EXPECT_TRUE(xy[k] == c.in[k] || std::fabs(xy[k] - c.in[k] - kRaise) < 1e-12) << c.what;
            }
        }
    }
}

// FailPolygonBlockForTest(k) makes the k-th work allocation fail, and -1 turns this off again. It
// is reset straight after each call, so the injected failure cannot leak into later calls or
// tests.
TEST(ConvexHullTest, WorkArrayFailures) {
    const std::vector<double> square = {0, 0, 0, 2, 2, 2, 2, 0, 1, 1};
    // First block (indices): nothing changes.
    std::vector<double> xy = square;
    int32_t count = 5;
    FailPolygonBlockForTest(0);
    // A failure of the first block comes before any write, so the count and all coordinates stay
    // as given.
    EXPECT_EQ(PLGN_CalcPolygon(&count, xy.data()), 0);
    FailPolygonBlockForTest(-1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(xy, square);
    // Second block (points): the top's raised latitude stays in the caller's array.
    FailPolygonBlockForTest(1);
    // The count and the array are the same as in the first attempt, so this call sees the same
    // input.
    EXPECT_EQ(PLGN_CalcPolygon(&count, xy.data()), 0);
    FailPolygonBlockForTest(-1);
    EXPECT_EQ(count, 5);
    std::vector<double> raised = square;
    // Index 3 is the y of (0,2), the first of the two top corners in input order. This shows the
    // raise lands between the first and second allocations and is not undone on failure.
    raised[3] += kRaise;
    EXPECT_EQ(xy, raised);
}

using Ring = std::vector<std::pair<double, double>>;

// Whether every vertex of the oracle's ring has one of ours within tol, and each of
// ours is an oracle vertex within tol or lies on the oracle's ring within on_edge.
void ExpectSameVertices(const Ring &oracle, const std::vector<double> &ours, int32_t m, double tol, double on_edge,
                        const std::string &what) {
    // Flattened so that RingDistance can take the oracle ring as an x,y array of h points.
    std::vector<double> oracle_xy;
    for (const auto &p : oracle) oracle_xy.push_back(p.first), oracle_xy.push_back(p.second);
    const int32_t h = static_cast<int32_t>(oracle.size());
    for (const auto &p : oracle) {
        bool found = false;
        for (int32_t k = 0; k < m && !found; ++k)
            found = std::hypot(ours[2 * k] - p.first, ours[2 * k + 1] - p.second) <= tol;
        // A vertex next to the top may be cut off by the raised top, by less than the raise.
        const int32_t last = ours[0] == ours[2 * (m - 1)] && ours[1] == ours[2 * (m - 1) + 1] ? m - 2 : m - 1;
        // An oracle vertex that has no close match is still accepted when it lies within tol of
        // either of the two edges that meet at our top.
        found = found ||
                test::SegmentDistance(p.first, p.second, ours[0], ours[1], ours[2], ours[3]) <= tol ||
                test::SegmentDistance(p.first, p.second, ours[2 * last], ours[2 * last + 1], ours[0], ours[1]) <= tol;
        ASSERT_TRUE(found) << what << ": oracle vertex " << p.first << "," << p.second << " missing";
    }
    // Each of our vertices must be an oracle vertex, or lie near the oracle ring. The top and its
    // closing repeat get only tol. Other vertices get on_edge, which covers collinear points the
    // oracle drops.
    for (int32_t k = 0; k < m; ++k) {
        bool vertex = false;
        for (const auto &p : oracle) vertex = vertex || std::hypot(ours[2 * k] - p.first, ours[2 * k + 1] - p.second) <= tol;
        if (vertex) continue;
        // The raised top may lie on an oracle edge, raised off it.
        ASSERT_LE(test::RingDistance(ours[2 * k], ours[2 * k + 1], oracle_xy.data(), h),
                  k == 0 || (ours[2 * k] == ours[0] && ours[2 * k + 1] == ours[1]) ? tol : on_edge)
            << what << ": extra vertex " << k << " at " << std::setprecision(17) << ours[2 * k] << ","
            << ours[2 * k + 1];
    }
}

// 7 cloud kinds × 12 sizes: n = 20 + 211·s runs from 20 to 2341, with seed 1000+s. The last
// MakeCloud argument alternates between 0.5 for odd s and 0.001 for even s.
TEST(ConvexHullTest, AgreesWithGeosAndBoost) {
    test::Geos geos;
    const Cloud kinds[] = {Cloud::kUniform, Cloud::kDisc, Cloud::kClusters, Cloud::kGrid, Cloud::kDuplicates,
                           Cloud::kCircle, Cloud::kHullRuns};
    for (Cloud kind : kinds) {
        for (int s = 0; s < 12; ++s) {
            const int32_t n = 20 + 211 * s;
            const std::vector<double> input = test::MakeCloud(kind, n, 1000 + s, s % 2 ? 0.5 : 0.001);
            const std::string what = std::string(test::CloudName(kind)) + " n=" + std::to_string(n);
            std::vector<double> xy = input;
            // Room for one closing point, as in the fixed cases.
            xy.resize(xy.size() + 2);
            int32_t m = n;
            ASSERT_EQ(PLGN_CalcPolygon(&m, xy.data()), 1);

            // Clockwise from the top.
            double top = -1e9;
            for (int32_t i = 0; i < n; ++i) top = std::max(top, input[2 * i + 1]);
            // The first output point must be the input's highest y plus the raise.
            EXPECT_NEAR(xy[1], top + kRaise, 1e-12) << what;
            // A negative signed area means the ring runs clockwise.
            ASSERT_LT(test::SignedArea(xy.data(), m), 0.0) << what;
            EXPECT_EQ(geos.InvalidReason(xy.data(), m), "") << what;

            // Every input point within the ring or within 1e-9 degrees of it.
            bg::model::polygon<BgPoint> ring;
            for (int32_t k = 0; k < m; ++k) bg::append(ring.outer(), BgPoint(xy[2 * k], xy[2 * k + 1]));
            // Puts the ring into the orientation and closure Boost's default polygon expects, so
            // covered_by works on it.
            bg::correct(ring);
            for (int32_t i = 0; i < n; ++i) {
                const BgPoint p(input[2 * i], input[2 * i + 1]);
                // Points that Boost finds inside or on the ring pass at once; the rest may miss it
                // by at most 1e-9.
                if (bg::covered_by(p, ring)) continue;
                ASSERT_LE(test::RingDistance(p.x(), p.y(), xy.data(), m), 1e-9) << what << " point " << i;
            }

            // Same vertices as GEOS and Boost.Geometry, collinear ones aside.
            const double on_edge = kind == Cloud::kGrid ? 1e-7 : 1e-9;
            GEOSGeometry *points = geos.MultiPoint(input.data(), n);
            GEOSGeometry *hull = GEOSConvexHull_r(geos.ctx(), points);
            ExpectSameVertices(geos.Shell(hull), xy, m, 2e-7, on_edge, what + " vs GEOS");
            // The hull is freed before the points it was built from.
            geos.Destroy(hull);
            geos.Destroy(points);

            bg::model::multi_point<BgPoint> cloud;
            for (int32_t i = 0; i < n; ++i) bg::append(cloud, BgPoint(input[2 * i], input[2 * i + 1]));
            bg::model::polygon<BgPoint> bg_hull;
            bg::convex_hull(cloud, bg_hull);
            Ring bg_ring;
            // k+1 < size drops Boost's closing point, which repeats the first.
            for (size_t k = 0; k + 1 < bg_hull.outer().size(); ++k)
                bg_ring.push_back({bg_hull.outer()[k].x(), bg_hull.outer()[k].y()});
            ExpectSameVertices(bg_ring, xy, m, 2e-7, on_edge, what + " vs Boost");
        }
    }
}

}  // namespace
}  // namespace kvr
