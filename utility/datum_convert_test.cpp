// The conversion exports: entry checks, normalisation and the table of datums.
#include "utility/datum_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "WEQ40.h"
#include "testing/datum_fixtures.h"
#include "utility/datum_ellipsoid.h"
#include "utility/datum_mesh.h"

namespace weq {
namespace {

using test::NodeCode;
using test::ShiftNode;

// Covers both bounds, which are kept as given, and wraps of one turn and more. It also covers a
// latitude past one pole (100 to 80) and past both (200 to -20), and a longitude and latitude that
// are both out of range at once.
TEST(DatumNormalize, LongitudeWrapsAndLatitudeComesBackOverThePole) {
    struct Case {
        double lon, lat, want_lon, want_lat;
    };
    const Case cases[] = {
        {139.7, 35.7, 139.7, 35.7},   {180, 90, 180, 90},        {-180, -90, -180, -90},
        {190, 35, -170, 35},          {-190, 35, 170, 35},        {540, 0, 180, 0},
        {-725, 0, -5, 0},             {139.7, 100, 139.7, 80},    {139.7, -100, 139.7, -80},
        {139.7, 200, 139.7, -20},     {139.7, 300, 139.7, -60},   {139.7, 450, 139.7, 90},
        {190, 100, -170, 80},
    };
    for (const Case &c : cases) {
        double lon = c.lon, lat = c.lat;
        ASSERT_TRUE(WeqNormalizeLonLat(&lon, &lat)) << c.lon << " " << c.lat;
        EXPECT_NEAR(lon, c.want_lon, 1e-12) << c.lon << " " << c.lat;
        EXPECT_NEAR(lat, c.want_lat, 1e-12) << c.lon << " " << c.lat;
    }
}

// The outputs start as 7 and 8, so a failing call that wrote anything would show. Every bad case
// must fail with and without an object.
TEST(DatumConvert, BadCoordinatesAndOutputsFailWithOutputsUntouched) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // An object that passes the liveness check, so the failures below come only from coordinates,
    // pointers or datum numbers.
    test::ObjectPtr object = test::MakeObject({{NodeCode(3176, 4284), 1, 1}}, {{NodeCode(3176, 4284), 1, 1}});
    ASSERT_NE(object, nullptr);
    const std::pair<double, double> bad[] = {{139.7, nan}, {nan, 35.7}, {inf, 35.7}, {139.7, -inf}};
    for (const auto &[lon, lat] : bad) {
        double x = 7, y = 8;
        EXPECT_EQ(WEQ_ConvertTokyoToItrf(object.get(), lon, lat, &x, &y), 0);
        EXPECT_EQ(WEQ_ConvertItrfToTokyo(object.get(), lon, lat, &x, &y), 0);
        // All nine datum pairs, including same-datum ones. Normalisation rejects the point before
        // the null-object and same-datum branches are reached.
        for (WeqDatum from = 0; from <= 2; ++from)
            for (WeqDatum to = 0; to <= 2; ++to) {
                EXPECT_EQ(WEQ_ConvertDatum(object.get(), from, lon, lat, to, &x, &y), 0);
                EXPECT_EQ(WEQ_ConvertDatum(nullptr, from, lon, lat, to, &x, &y), 0);
            }
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 8);
    }
    double x = 7, y = 8;
    // A null output pointer fails even when the other output is valid.
    EXPECT_EQ(WEQ_ConvertTokyoToItrf(object.get(), 139.7, 35.7, nullptr, &y), 0);
    EXPECT_EQ(WEQ_ConvertItrfToTokyo(object.get(), 139.7, 35.7, &x, nullptr), 0);
    EXPECT_EQ(WEQ_ConvertDatum(object.get(), 0, 139.7, 35.7, 1, nullptr, nullptr), 0);
    // The block conversions need an object.
    EXPECT_EQ(WEQ_ConvertTokyoToItrf(nullptr, 139.7, 35.7, &x, &y), 0);
    EXPECT_EQ(WEQ_ConvertItrfToTokyo(nullptr, 139.7, 35.7, &x, &y), 0);
    // Datum numbers other than 0, 1 and 2.
    for (const auto &[from, to] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{-1, 1}, std::pair{3, 3}}) {
        // IsDatum is checked before the null-object branch, so an out-of-range number fails on
        // both paths.
        EXPECT_EQ(WEQ_ConvertDatum(object.get(), from, 139.7, 35.7, to, &x, &y), 0) << from << "->" << to;
        EXPECT_EQ(WEQ_ConvertDatum(nullptr, from, 139.7, 35.7, to, &x, &y), 0) << from << "->" << to;
    }
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

// The wrapped input and its normalised form must convert to identical results, on the ellipsoid
// path with its code 1.
TEST(DatumConvert, CoordinatesAreNormalisedFirst) {
    const std::pair<std::pair<double, double>, std::pair<double, double>> same[] = {
        {{190, 35}, {-170, 35}}, {{139.7, 100}, {139.7, 80}}};
    for (const auto &[given, meant] : same) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        ASSERT_EQ(WEQ_ConvertDatum(nullptr, 0, given.first, given.second, 1, &x1, &y1), 1);
        ASSERT_EQ(WEQ_ConvertDatum(nullptr, 0, meant.first, meant.second, 1, &x2, &y2), 1);
        EXPECT_EQ(x1, x2);
        EXPECT_EQ(y1, y2);
    }
}

// What a conversion should give: the grid, the ellipsoid shift or the point itself.
enum class Way { Unchanged, EllipsoidForward, EllipsoidInverse, Fail };

// Without an object, 1 and 2 need no change because they share an ellipsoid. A Tokyo source takes
// one pass; a Tokyo target takes two.
TEST(DatumConvert, WithoutAnObjectTheEllipsoidShiftIsTaken) {
    struct Case {
        WeqDatum from, to;
        Way way;
    };
    const Case cases[] = {
        {0, 0, Way::Unchanged},        {1, 1, Way::Unchanged},        {2, 2, Way::Unchanged},
        {0, 1, Way::EllipsoidForward}, {0, 2, Way::EllipsoidForward}, {1, 0, Way::EllipsoidInverse},
        {2, 0, Way::EllipsoidInverse}, {1, 2, Way::Unchanged},        {2, 1, Way::Unchanged},
    };
    const double lon = 139.7, lat = 35.7;
    for (const Case &c : cases) {
        double x = 0, y = 0, ex = lon, ey = lat;
        if (c.way == Way::EllipsoidForward) WeqShiftByEllipsoid(0, lon, lat, false, 1, &ex, &ey);
        // Datum 1 stands in for 2 as the source, since both give the same GRS80 ellipsoid.
        if (c.way == Way::EllipsoidInverse) WeqShiftByEllipsoid(1, lon, lat, true, 0, &ex, &ey);
        EXPECT_EQ(WEQ_ConvertDatum(nullptr, c.from, lon, lat, c.to, &x, &y), 1) << c.from << "->" << c.to;
        EXPECT_EQ(x, ex) << c.from << "->" << c.to;
        EXPECT_EQ(y, ey) << c.from << "->" << c.to;
    }
}

// Block 1 over 139.5-140.0 E, 35.5-36.0 N; block 2 a small patch at 139.7 E 35.7 N.
std::vector<ShiftNode> Block1() {
    // 41 columns by 61 rows over half a degree each way, that is 1/80 degree by 1/120 degree per
    // cell. The two shifts change linearly with row and with column.
    std::vector<ShiftNode> nodes;
    for (int32_t j = 0; j <= 60; ++j)
        for (int32_t i = 0; i <= 40; ++i)
            nodes.push_back({NodeCode(3160 + i, 4260 + j), 11.0 + 0.01 * j, -11.0 + 0.02 * i});
    return nodes;
}

std::vector<ShiftNode> Block2() {
    std::vector<ShiftNode> nodes;
    for (int32_t j = 0; j <= 4; ++j)
        for (int32_t i = 0; i <= 4; ++i) nodes.push_back({NodeCode(3174 + i, 4282 + j), 0.3, -0.2});
    return nodes;
}

TEST(DatumConvert, TableOfDatumsChainsTheBlocks) {
    test::ObjectPtr object = test::MakeObject(Block1(), Block2(), 5);
    ASSERT_NE(object, nullptr);
    const WeqItrfObject *o = object.get();
    struct Point {
        const char *what;
        double lon, lat;
    };
    // In the patch's middle cell both blocks apply; far away neither does.
    const Point points[] = {{"in both blocks", 139.7 + 0.5 / 80, 35.7 + 0.5 / 120}, {"outside", 141.0, 38.0}};
    for (const Point &p : points) {
        // Only the two points above: the outside one lies east of block 1's 140 E edge.
        const bool inside = p.lon < 140;
        double x = 0, y = 0, ex = 0, ey = 0, mx = 0, my = 0;
        // Clears the outputs before each call and compares them exactly with the expected values
        // that the caller set in ex and ey.
        auto check = [&](WeqDatum from, WeqDatum to, int32_t want) {
            x = y = 0;
            EXPECT_EQ(WEQ_ConvertDatum(object.get(), from, p.lon, p.lat, to, &x, &y), want)
                << p.what << " " << from << "->" << to;
            EXPECT_EQ(x, ex) << p.what << " " << from << "->" << to;
            EXPECT_EQ(y, ey) << p.what << " " << from << "->" << to;
        };
        for (WeqDatum d = 0; d <= 2; ++d) {
            ex = p.lon;
            ey = p.lat;
            // Same datum with an object still reports 1, the code of Unchanged.
            check(d, d, 1);
        }
        // Expected values come from calling the grid directly. Outside block 1 the grid step
        // reports 1, the ellipsoid fallback.
        WeqGridForward(o, p.lon, p.lat, &ex, &ey);
        check(0, 1, inside ? 5 : 1);
        WeqGridInverse(o, p.lon, p.lat, &ex, &ey);
        check(1, 0, inside ? 5 : 1);
        WeqPatchForward(o, p.lon, p.lat, &ex, &ey);
        // The patch conversions report 5 at both points, the outside one included.
        check(1, 2, 5);
        WeqPatchInverse(o, p.lon, p.lat, &ex, &ey);
        check(2, 1, 5);
        // The chains take the lesser code: the ellipsoid's 1 when block 1 has no data.
        WeqGridForward(o, p.lon, p.lat, &mx, &my);
        WeqPatchForward(o, mx, my, &ex, &ey);
        check(0, 2, inside ? 5 : 1);
        WeqPatchInverse(o, p.lon, p.lat, &mx, &my);
        WeqGridInverse(o, mx, my, &ex, &ey);
        check(2, 0, inside ? 5 : 1);
        if (inside) {  // the chain did move the point by both blocks
            double once_x = 0, once_y = 0;
            WeqGridForward(o, p.lon, p.lat, &once_x, &once_y);
            double chain_x = 0, chain_y = 0;
            WEQ_ConvertDatum(object.get(), 0, p.lon, p.lat, 2, &chain_x, &chain_y);
            // The chain minus the grid alone is block 2's constant shift in seconds over 3600:
            // -0.2 in longitude and 0.3 in latitude.
            EXPECT_NEAR(chain_x - once_x, -0.2 / 3600, 1e-9);
            EXPECT_NEAR(chain_y - once_y, 0.3 / 3600, 1e-9);
        }
    }
}

// Each object lacks one block. Any route that needs the missing block fails, and its outputs keep
// 7 and 8.
TEST(DatumConvert, AMissingBlockFailsTheConversionsThatNeedIt) {
    test::ObjectPtr only1 = test::MakeObject(Block1(), {});
    test::ObjectPtr only2 = test::MakeObject({}, Block2());
    ASSERT_NE(only1, nullptr);
    ASSERT_NE(only2, nullptr);
    struct Case {
        WeqItrfObject *object;
        WeqDatum from, to;
        int32_t want;
    };
    const Case cases[] = {
        {only1.get(), 0, 1, 5}, {only1.get(), 1, 0, 5}, {only1.get(), 1, 2, 0}, {only1.get(), 2, 1, 0},
        {only1.get(), 0, 2, 0}, {only1.get(), 2, 0, 0}, {only2.get(), 0, 1, 0}, {only2.get(), 1, 0, 0},
        {only2.get(), 1, 2, 5}, {only2.get(), 2, 1, 5}, {only2.get(), 0, 2, 0}, {only2.get(), 2, 0, 0},
    };
    for (const Case &c : cases) {
        double x = 7, y = 8;
        EXPECT_EQ(WEQ_ConvertDatum(c.object, c.from, 139.7 + 0.5 / 80, 35.7 + 0.5 / 120, c.to, &x, &y), c.want)
            << (c.object == only1.get() ? "block 1 only " : "block 2 only ") << c.from << "->" << c.to;
        if (c.want == 0) {
            EXPECT_EQ(x, 7);
            EXPECT_EQ(y, 8);
        }
    }
    double x = 7, y = 8;
    // The block exports, which use block 1, also fail on an object with only block 2.
    EXPECT_EQ(WEQ_ConvertTokyoToItrf(only2.get(), 139.7, 35.7, &x, &y), 0);
    EXPECT_EQ(WEQ_ConvertItrfToTokyo(only2.get(), 139.7, 35.7, &x, &y), 0);
}

}  // namespace
}  // namespace weq
