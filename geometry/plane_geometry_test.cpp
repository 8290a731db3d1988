/*
 * Checks the plane tests of plane_geometry.h in two ways. Hand-made tables pin down each
 * end-point, collinear and boundary rule. Seeded random cases are then compared against
 * Boost.Geometry, with inputs near a line, a touching end or a ring edge skipped, since there
 * exact comparisons and Boost's own arithmetic may round differently. Each random test also
 * asserts that enough cases were compared, so a run that skipped them all cannot pass quietly.
 */
#include "geometry/plane_geometry.h"

#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <cmath>
#include <random>
#include <vector>

namespace kvr {
namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;

// One row of the side table: the directed line a to b, the point p, the expected side (+1 left, -1
// right, 0 on it) and a name printed on failure.
struct SideCase {
    const char *what;
    PlanePoint a, b, p;
    int side;
};

TEST(SideOfLineTest, Rules) {
    // The next double above 0.5. The point (1, just_above) then lies one ulp above the line
    // through (0, 0) and (2, 1), and the row using it shows that no tolerance swallows such a
    // point.
    const double just_above = std::nextafter(0.5, 1.0);
    const SideCase cases[] = {
        {"a = b", {1, 1}, {1, 1}, {5, -3}, 0},
        {"a = b, p = a", {1, 1}, {1, 1}, {1, 1}, 0},
        {"vertical north, p on it", {1, 0}, {1, 2}, {1, 7}, 0},
        {"vertical north, p east", {1, 0}, {1, 2}, {2, 1}, -1},
        {"vertical north, p west", {1, 0}, {1, 2}, {0, 1}, 1},
        {"vertical south, p east", {1, 2}, {1, 0}, {2, 1}, 1},
        {"vertical south, p west", {1, 2}, {1, 0}, {0, 1}, -1},
        {"vertical, p beyond the end", {1, 0}, {1, 2}, {3, 9}, -1},
        {"eastward, on the line", {0, 0}, {2, 1}, {1, 0.5}, 0},
        {"eastward, on the line beyond b", {0, 0}, {2, 1}, {4, 2}, 0},
        {"eastward, above", {0, 0}, {2, 1}, {1, 1}, 1},
        {"eastward, below", {0, 0}, {2, 1}, {1, 0}, -1},
        {"eastward, one ulp above", {0, 0}, {2, 1}, {1, just_above}, 1},
        {"westward, above", {2, 1}, {0, 0}, {1, 1}, -1},
        {"westward, below", {2, 1}, {0, 0}, {1, 0}, 1},
        {"horizontal east, north of it", {0, 3}, {5, 3}, {2, 4}, 1},
        {"horizontal west, north of it", {5, 3}, {0, 3}, {2, 4}, -1},
    };
    // A failing row reports its name, so one broken rule does not hide the others.
    for (const SideCase &c : cases) EXPECT_EQ(PLGN_SUB_GetSideOfLine(c.a, c.b, c.p), c.side) << c.what;
}

TEST(SideOfLineTest, AgreesWithBoostAwayFromTheLine) {
    // A fixed seed, so a failing index repeats on every run. Points are drawn with x in 120..150
    // and y in 30..60.
    std::mt19937_64 rng(12);
    std::uniform_real_distribution<double> coord(120.0, 150.0);
    int compared = 0;
    for (int i = 0; i < 20000; ++i) {
        PlanePoint a{coord(rng), coord(rng) - 90.0}, b{coord(rng), coord(rng) - 90.0}, p{coord(rng), coord(rng) - 90.0};
        // The same cross product the side test rests on. Points within 1e-6 of the line are
        // skipped, because there two computations of its sign may round apart.
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (std::fabs(cross) < 1e-6) continue;
        // Boost's side_by_triangle uses the same convention: 1 left, -1 right, 0 collinear.
        const int oracle = bg::strategy::side::side_by_triangle<>::apply(BgPoint(a.x, a.y), BgPoint(b.x, b.y),
                                                                        BgPoint(p.x, p.y));
        ASSERT_EQ(PLGN_SUB_GetSideOfLine(a, b, p), oracle) << i;
        ++compared;
    }
    // Fails if every random point had been skipped.
    EXPECT_GT(compared, 0);
}

// Expected results for one segment pair, in order: box overlap, IsCross, IsCrossLoose and
// IsCrossJoined.
struct CrossCase {
    const char *what;
    PlanePoint a0, a1, b0, b1;
    int box, cross, loose, joined;
};

// Rows to compare: "continuation" (a1 = b0) is refused by both Joined and Loose. "first continues
// the second" (a0 = b1) is refused only by Loose. "same segment reversed" is refused only by
// Joined, since its b0 equals a1. "boxes touch" shares the box corner (1, 0) while the segments
// stay apart.
TEST(SegmentCrossTest, Rules) {
    const CrossCase cases[] = {
        {"proper crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, 1, 1, 1},
        {"shared start", {0, 0}, {2, 0}, {0, 0}, {0, 2}, 1, 1, 0, 1},
        {"shared end", {0, 0}, {2, 0}, {1, 3}, {2, 0}, 1, 1, 0, 1},
        {"same segment reversed", {0, 0}, {2, 1}, {2, 1}, {0, 0}, 1, 1, 1, 0},
        {"same segment", {0, 0}, {2, 1}, {0, 0}, {2, 1}, 1, 1, 0, 1},
        {"continuation", {0, 0}, {1, 1}, {1, 1}, {2, 3}, 1, 1, 0, 0},
        {"first continues the second", {1, 1}, {2, 3}, {0, 0}, {1, 1}, 1, 1, 0, 1},
        {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 1, 1, 1, 1},
        {"collinear, one inside the other", {0, 0}, {4, 4}, {1, 1}, {2, 2}, 1, 1, 1, 1},
        {"collinear apart", {0, 0}, {1, 1}, {2, 2}, {3, 3}, 0, 0, 0, 0},
        {"boxes touch, segments apart", {0, 0}, {1, 1}, {1, 0}, {2, -1}, 1, 0, 0, 0},
        {"boxes overlap, segments apart", {0, 0}, {2, 2}, {1, 0}, {3, 1}, 1, 0, 0, 0},
        {"T-touch on the first", {0, 0}, {2, 0}, {1, 0}, {1, 2}, 1, 1, 1, 1},
        {"T-touch on the second", {1, 0}, {1, 2}, {0, 0}, {2, 0}, 1, 1, 1, 1},
        {"parallel, boxes apart", {0, 0}, {2, 0}, {0, 1}, {2, 1}, 0, 0, 0, 0},
        {"far apart", {0, 0}, {1, 0}, {5, 5}, {6, 6}, 0, 0, 0, 0},
    };
    for (const CrossCase &c : cases) {
        EXPECT_EQ(PLGN_SUB_IsBoxOverlap(c.a0, c.a1, c.b0, c.b1), c.box) << c.what;
        EXPECT_EQ(PLGN_SUB_IsCross(c.a0, c.a1, c.b0, c.b1), c.cross) << c.what;
        EXPECT_EQ(PLGN_SUB_IsCrossLoose(c.a0, c.a1, c.b0, c.b1), c.loose) << c.what;
        EXPECT_EQ(PLGN_SUB_IsCrossJoined(c.a0, c.a1, c.b0, c.b1), c.joined) << c.what;
    }
}

// In a 1-degree square, any pair with an end within 1e-6 of the other segment's line is skipped.
// What remains is either a proper crossing or a clear miss, so no end-point rule applies and all
// three variants must match Boost's intersects.
TEST(SegmentCrossTest, AgreesWithBoostAwayFromDegeneracies) {
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> coord(139.0, 140.0);
    auto orient = [](PlanePoint a, PlanePoint b, PlanePoint p) {
        return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    };
    int crossing = 0, apart = 0;
    for (int i = 0; i < 20000; ++i) {
        const PlanePoint a0{coord(rng), coord(rng)}, a1{coord(rng), coord(rng)};
        const PlanePoint b0{coord(rng), coord(rng)}, b1{coord(rng), coord(rng)};
        if (std::fabs(orient(a0, a1, b0)) < 1e-6 || std::fabs(orient(a0, a1, b1)) < 1e-6 ||
            std::fabs(orient(b0, b1, a0)) < 1e-6 || std::fabs(orient(b0, b1, a1)) < 1e-6)
            continue;
        bg::model::segment<BgPoint> a(BgPoint(a0.x, a0.y), BgPoint(a1.x, a1.y));
        bg::model::segment<BgPoint> b(BgPoint(b0.x, b0.y), BgPoint(b1.x, b1.y));
        const int oracle = bg::intersects(a, b) ? 1 : 0;
        ASSERT_EQ(PLGN_SUB_IsCross(a0, a1, b0, b1), oracle) << i;
        ASSERT_EQ(PLGN_SUB_IsCrossLoose(a0, a1, b0, b1), oracle) << i;
        ASSERT_EQ(PLGN_SUB_IsCrossJoined(a0, a1, b0, b1), oracle) << i;
        (oracle ? crossing : apart)++;
    }
    // Both outcomes must occur often enough for the comparison to mean something.
    EXPECT_GT(crossing, 1000);
    EXPECT_GT(apart, 1000);
}

// A 2 x 2 square, clockwise from the south-west corner and closed.
const std::vector<PlanePoint> kSquare = {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}};
// A U open to the north: the notch is x 1..2, y 1..3.
const std::vector<PlanePoint> kU = {{0, 0}, {0, 3}, {1, 3}, {1, 1}, {2, 1}, {2, 3}, {3, 3}, {3, 0}, {0, 0}};

// The ring is held by pointer, so many rows share the two vectors.
struct InsideCase {
    const char *what;
    const std::vector<PlanePoint> *ring;
    double x, y;
    int inside;
};

// With the 1e-7 eastward move, the west edge x = 0 reads as 1e-7 (inside) and the east edge x = 2
// as 2 + 1e-7 (outside). The point 2 - 1e-6 moves only to 2 - 9e-7 and stays inside. In the U,
// (1.5, 2) lies inside the notch, which is open to the north, so it is outside.
TEST(PointInPolygonTest, Rules) {
    const InsideCase cases[] = {
        {"centre", &kSquare, 1, 1, 1},
        {"east of it", &kSquare, 3, 1, 0},
        {"north of it", &kSquare, 1, 3, 0},
        {"south of it", &kSquare, 1, -1, 0},
        // The point is moved east first: the west edge is inside, the east edge outside.
        {"on the west edge", &kSquare, 0, 1, 1},
        {"on the east edge", &kSquare, 2, 1, 0},
        {"just west of the east edge", &kSquare, 2 - 1e-6, 1, 1},
        // A touched edge counts as crossed, so both horizontal edges read as outside.
        {"on the north edge", &kSquare, 1, 2, 0},
        {"on the south edge", &kSquare, 1, 0, 0},
        {"on the south-west corner", &kSquare, 0, 0, 0},
        {"U, left arm", &kU, 0.5, 2, 1},
        {"U, in the notch", &kU, 1.5, 2, 0},
        {"U, below the notch", &kU, 1.5, 0.5, 1},
        {"U, right arm", &kU, 2.5, 2.5, 1},
    };
    for (const InsideCase &c : cases) {
        const auto &ring = *c.ring;
        // The latitude bounds the function expects are taken from the ring itself.
        double y_min = ring[0].y, y_max = ring[0].y;
        for (const PlanePoint &p : ring) y_min = std::min(y_min, p.y), y_max = std::max(y_max, p.y);
        EXPECT_EQ(PLGN_SUB_IsPointInPolygon(c.x, c.y, y_min, y_max, static_cast<uint32_t>(ring.size()), ring.data()),
                  c.inside)
            << c.what;
    }
}

// One point and zero points both fall under the fewer-than-2 rule. The zero case passes a null
// ring.
TEST(PointInPolygonTest, TooFewPoints) {
    const PlanePoint one[] = {{1, 1}};
    EXPECT_EQ(PLGN_SUB_IsPointInPolygon(1, 1, 0, 2, 1, one), 0);
    EXPECT_EQ(PLGN_SUB_IsPointInPolygon(1, 1, 0, 2, 0, nullptr), 0);
}

TEST(PointInPolygonTest, AgreesWithBoostAwayFromTheBoundary) {
    // A star of 9 rays around (139.7, 35.7), clockwise, closed: concave with
    // edges in every direction.
    std::vector<PlanePoint> ring;
    // i runs 0..18. Because i % 18 sends i = 18 back to angle 0, the 19th point repeats the first
    // and closes the ring. Negative angle steps of pi/9 go clockwise, with even i on the 0.5 tips
    // and odd i at radius 0.2.
    const int tips = 9;
    for (int i = 0; i <= 2 * tips; ++i) {
        const double angle = -static_cast<double>(i % (2 * tips)) * 3.141592653589793 / tips;
        const double r = i % 2 == 0 ? 0.5 : 0.2;
        ring.push_back({139.7 + r * std::cos(angle), 35.7 + r * std::sin(angle)});
    }
    bg::model::polygon<BgPoint> polygon;
    bg::model::linestring<BgPoint> outline;
    double y_min = ring[0].y, y_max = ring[0].y;
    for (const PlanePoint &p : ring) {
        bg::append(polygon.outer(), BgPoint(p.x, p.y));
        bg::append(outline, BgPoint(p.x, p.y));
        y_min = std::min(y_min, p.y), y_max = std::max(y_max, p.y);
    }
    // Boost's default polygon is clockwise and closed, so the ring must pass is_valid before Boost
    // can act as the oracle.
    ASSERT_TRUE(bg::is_valid(polygon));

    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> dx(139.1, 140.3), dy(35.1, 36.3);
    int inside = 0, outside = 0;
    for (int i = 0; i < 5000; ++i) {
        const BgPoint q(dx(rng), dy(rng));
        // 1e-4 is far above the 1e-7 eastward move, so the move cannot carry any compared point
        // across an edge. The sampling box surrounds the star (139.2..140.2, 35.2..36.2), so both
        // outcomes occur.
        if (bg::distance(q, outline) < 1e-4) continue;
        const int oracle = bg::within(q, polygon) ? 1 : 0;
        ASSERT_EQ(PLGN_SUB_IsPointInPolygon(q.x(), q.y(), y_min, y_max, static_cast<uint32_t>(ring.size()), ring.data()),
                  oracle)
            << q.x() << "," << q.y();
        (oracle ? inside : outside)++;
    }
    EXPECT_GT(inside, 0);
    EXPECT_GT(outside, 0);
}

}  // namespace
}  // namespace kvr
