// Mesh cells and the grid conversions on small hand-made blocks.
#include "utility/datum_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "WEQ40.h"
#include "testing/datum_fixtures.h"
#include "utility/datum_ellipsoid.h"

namespace weq {
namespace {

using test::NodeCode;
using test::ShiftNode;

TEST(MeshCell, CornersAndNeighboursWithTheirCarries) {
    struct Case {
        int32_t i, j;   // cell in 1/80 degree east of 100 E and 1/120 degree north
        double fx, fy;  // where the point lies in it
    };
    const Case cases[] = {
        {3176, 4284, 0.25, 0.75},  // Tokyo, no carry
        {3179, 4284, 0.5, 0.5},    // last third-level column: w carries into v
        {3199, 4284, 0.1, 0.9},    // last column of a first-level cell: v carries into u
        {3176, 4289, 0.6, 0.3},    // last third-level row: r carries into q
        {3176, 4319, 0.9, 0.1},    // last row of a first-level cell: q carries into p
        {3199, 4319, 0.5, 0.5},    // both at once
        {0, 0, 0.5, 0.5},          // 100 E on the equator
    };
    for (const Case &c : cases) {
        MeshCell cell{};
        ASSERT_TRUE(WeqGetMeshCell(100 + (c.i + c.fx) / 80.0, (c.j + c.fy) / 120.0, &cell)) << c.i << "," << c.j;
        EXPECT_EQ(cell.sw, NodeCode(c.i, c.j));
        EXPECT_EQ(cell.se, NodeCode(c.i + 1, c.j));
        EXPECT_EQ(cell.nw, NodeCode(c.i, c.j + 1));
        EXPECT_EQ(cell.ne, NodeCode(c.i + 1, c.j + 1));
        EXPECT_NEAR(cell.fx, c.fx, 1e-9);
        EXPECT_NEAR(cell.fy, c.fy, 1e-9);
        EXPECT_EQ(WeqGetMeshCode(100 + (c.i + c.fx) / 80.0, (c.j + c.fy) / 120.0), cell.sw);
    }
    EXPECT_EQ(WeqGetMeshCode(139.705, 35.705), 53394546);
    // A point the formula has no int32 for (a corner moved by a wild shift).
    EXPECT_EQ(WeqGetMeshCode(139.705, 35.705 + 1e10 / 3600), kNoMeshCode);
    EXPECT_EQ(WeqGetMeshCode(139.705 - 1e12, 35.705), kNoMeshCode);
    EXPECT_EQ(WeqGetMeshCode(std::nan(""), 35.705), kNoMeshCode);
    MeshCell cell{};
    EXPECT_FALSE(WeqGetMeshCell(139.7, -0.001, &cell));  // south of the equator
    EXPECT_FALSE(WeqGetMeshCell(99.99, 35.7, &cell));    // west of the grid
}

TEST(MeshCell, CornerOfACodeIsWhereItsCellStarts) {
    double lon = 0, lat = 0;
    MeshCellCorner(53394546, &lon, &lat);
    EXPECT_NEAR(lon, 139.7, 1e-12);
    EXPECT_NEAR(lat, 35.7, 1e-12);
}

// Nodes of a block around (i0, j0): cols x rows cells with shifts linear in the
// node position, so the bilinear shift at any point is known exactly.
std::vector<ShiftNode> LinearNodes(int32_t i0, int32_t j0, int32_t cols, int32_t rows) {
    std::vector<ShiftNode> nodes;
    for (int32_t j = 0; j <= rows; ++j)
        for (int32_t i = 0; i <= cols; ++i)
            nodes.push_back({NodeCode(i0 + i, j0 + j), 10.0 + 0.2 * j, -12.0 + 0.1 * i});
    return nodes;
}

constexpr int32_t kI0 = 3160, kJ0 = 4260;  // 139.5 E, 35.5 N

TEST(GridConversion, InsideTheGridShiftsBilinearlyAndTheInverseComesBack) {
    test::ObjectPtr object = test::MakeObject(LinearNodes(kI0, kJ0, 40, 60), {});
    ASSERT_NE(object, nullptr);
    // 139.7 E 35.7 N lies 16 columns and 24 rows into the block; a quarter of a
    // cell further east and three quarters north.
    const double lon = 139.7 + 0.25 / 80, lat = 35.7 + 0.75 / 120;
    const double dB = 10.0 + 0.2 * 24.75, dL = -12.0 + 0.1 * 16.25;
    double x = 0, y = 0;
    ASSERT_EQ(WEQ_ConvertTokyoToItrf(object.get(), lon, lat, &x, &y), 5);
    EXPECT_NEAR(x, lon + dL / 3600, 1e-12);
    EXPECT_NEAR(y, lat + dB / 3600, 1e-12);
    double back_lon = 0, back_lat = 0;
    ASSERT_EQ(WEQ_ConvertItrfToTokyo(object.get(), x, y, &back_lon, &back_lat), 5);
    EXPECT_NEAR(back_lon, lon, 1e-9);
    EXPECT_NEAR(back_lat, lat, 1e-9);
}

TEST(GridConversion, WithoutGridDataTheEllipsoidShiftIsTaken) {
    std::vector<ShiftNode> nodes = LinearNodes(kI0, kJ0, 40, 60);
    // Leave out the node at 139.7 E 35.7 N: the four cells around it lose a corner.
    std::erase_if(nodes, [](const ShiftNode &n) { return n.code == NodeCode(3176, 4284); });
    test::ObjectPtr object = test::MakeObject(nodes, {});
    ASSERT_NE(object, nullptr);
    struct Case {
        const char *what;
        double lon, lat;
    };
    const Case cases[] = {
        {"missing corner", 139.7 + 0.5 / 80, 35.7 + 0.5 / 120},
        {"missing corner, south-west cell", 139.7 - 0.5 / 80, 35.7 - 0.5 / 120},
        {"beyond the block", 141.0, 38.0},
        {"west of 100 E", 99.0, 35.0},
        {"south of the equator", 140.0, -10.0},
    };
    for (const Case &c : cases) {
        double x = 0, y = 0, ex = 0, ey = 0;
        EXPECT_EQ(WEQ_ConvertTokyoToItrf(object.get(), c.lon, c.lat, &x, &y), 1) << c.what;
        ASSERT_EQ(WeqShiftByEllipsoid(0, c.lon, c.lat, false, 1, &ex, &ey), 1);
        EXPECT_EQ(x, ex) << c.what;
        EXPECT_EQ(y, ey) << c.what;
        // The inverse falls back with two passes, the inverse of the forward.
        double bx = 0, by = 0;
        EXPECT_EQ(WEQ_ConvertItrfToTokyo(object.get(), ex, ey, &bx, &by), 1) << c.what;
        EXPECT_NEAR(bx, c.lon, 1e-9) << c.what;
        EXPECT_NEAR(by, c.lat, 1e-9) << c.what;
    }
}

// Just inside the block's east edge an ITRF point has a coarse record, but the
// start that it gives lies east of the block: the whole inverse falls back.
TEST(GridConversion, AnInverseStepOutsideTheGridFallsBack) {
    test::ObjectPtr object = test::MakeObject(LinearNodes(kI0, kJ0, 40, 60), {});
    ASSERT_NE(object, nullptr);
    const double east_edge = 100 + (kI0 + 40) / 80.0;
    // Shifts are about -10 seconds of longitude, so the Tokyo point lies east of
    // its ITRF image: just inside the edge in ITRF is outside in Tokyo.
    const double lon = east_edge - 1.0 / 3600, lat = 35.7;
    double x = 0, y = 0, ex = 0, ey = 0;
    EXPECT_EQ(WEQ_ConvertItrfToTokyo(object.get(), lon, lat, &x, &y), 1);
    ASSERT_EQ(WeqShiftByEllipsoid(1, lon, lat, true, 0, &ex, &ey), 1);
    EXPECT_EQ(x, ex);
    EXPECT_EQ(y, ey);
}

TEST(PatchConversion, MissingCornersShiftByNothingAndOutsideNothingMoves) {
    std::vector<ShiftNode> patch;
    for (int32_t j = 0; j <= 2; ++j)
        for (int32_t i = 0; i <= 2; ++i)
            if (!(i == 1 && j == 1)) patch.push_back({NodeCode(3176 + i, 4284 + j), 0.4, -0.8});
    test::ObjectPtr object = test::MakeObject(LinearNodes(kI0, kJ0, 40, 60), patch);
    ASSERT_NE(object, nullptr);
    // The centre of a cell whose north-east corner is the missing node: three
    // corners of 0.4 / -0.8 and one of nothing average to 0.3 / -0.6.
    const double lon = 139.7 + 0.5 / 80, lat = 35.7 + 0.5 / 120;
    double x = 0, y = 0;
    ASSERT_EQ(WEQ_ConvertDatum(object.get(), 1, lon, lat, 2, &x, &y), 5);
    EXPECT_NEAR(x, lon - 0.6 / 3600, 1e-12);
    EXPECT_NEAR(y, lat + 0.3 / 3600, 1e-12);
    double back_lon = 0, back_lat = 0;
    ASSERT_EQ(WEQ_ConvertDatum(object.get(), 2, x, y, 1, &back_lon, &back_lat), 5);
    EXPECT_NEAR(back_lon, lon, 1e-9);
    EXPECT_NEAR(back_lat, lat, 1e-9);

    struct Case {
        const char *what;
        double lon, lat;
    };
    const Case outside[] = {{"beyond the patch", 141.0, 38.0}, {"west of 100 E", 99.0, 35.0},
                            {"south of the equator", 140.0, -10.0}};
    for (const Case &c : outside) {
        for (const auto &[from, to] : {std::pair{1, 2}, std::pair{2, 1}}) {
            x = y = 0;
            EXPECT_EQ(WEQ_ConvertDatum(object.get(), from, c.lon, c.lat, to, &x, &y), 5) << c.what;
            EXPECT_EQ(x, c.lon) << c.what;
            EXPECT_EQ(y, c.lat) << c.what;
        }
    }
}

}  // namespace
}  // namespace weq
