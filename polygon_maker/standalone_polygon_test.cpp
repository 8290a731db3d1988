/*
 * Drives CreateSuperPolygon through its failure paths with FailPolygonBlockForTest, which makes
 * the allocation of a chosen block number fail; -1 switches this off again. The inputs are a
 * square with an inner point, whose first x is deliberately unrounded. When the super polygon
 * fails, the result must be the closed hull of the caller's own points. When the copy fails,
 * nothing changes. On success the ring is closed and rounded.
 */
#include "polygon_maker/standalone_polygon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostapi/polygon_core.h"
#include "testing/temp_folders.h"

namespace kvr {
namespace {

// Offset expected on the y of the ring's first, highest point.
constexpr double kRaise = 0.0000001;

class StandalonePolygonTest : public weq::test::TempFoldersTest {
protected:
    // Points at a file that is never written, so the super polygon runs with its default settings.
    std::string Ini() const { return root_ + "/none.ini"; }
};

// A square with one inner point and unrounded coordinates.
const std::vector<double> kSquare = {139.00000004, 35.0, 139.0, 35.2, 139.2, 35.2, 139.2, 35.0, 139.1, 35.1};

TEST_F(StandalonePolygonTest, FailedSuperPolygonFallsBackToTheHullOfTheUnroundedPoints) {
    std::vector<double> xy = kSquare;
    // Room for the closing point, marked -999 so that unwritten slots show.
    xy.resize(xy.size() + 2, -999.0);
    int32_t count = 5;
    // Block 0 is the copy; block 1 the super polygon's first work array.
    FailPolygonBlockForTest(1);
    EXPECT_EQ(CreateSuperPolygon(&count, xy.data(), 3, Ini().c_str()), 1);
    FailPolygonBlockForTest(-1);
    // Four hull corners plus the repeated first point; the inner point 139.1,35.1 is dropped.
    EXPECT_EQ(count, 5);
    const std::vector<double> ring = {139.0, 35.2 + kRaise, 139.2,        35.2, 139.2,
                                      35.0,  139.00000004,  35.0,         139.0, 35.2 + kRaise,
                                      -999,  -999};
    // 139.00000004 survives, so the fallback hull was made from the caller's unrounded points, and
    // the room past the ring is untouched.
    EXPECT_EQ(xy, ring);
}

TEST_F(StandalonePolygonTest, NoCopyNoChange) {
    std::vector<double> xy = kSquare;
    int32_t count = 5;
    // Block 0 is the copy, so the call returns 0 before anything is written.
    FailPolygonBlockForTest(0);
    EXPECT_EQ(CreateSuperPolygon(&count, xy.data(), 3, Ini().c_str()), 0);
    FailPolygonBlockForTest(-1);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(xy, kSquare);
}

TEST_F(StandalonePolygonTest, SuperPolygonIsRoundedAndClosed) {
    std::vector<double> xy = kSquare;
    xy.resize(xy.size() + 2, -999.0);
    int32_t count = 5;
    EXPECT_EQ(CreateSuperPolygon(&count, xy.data(), 3, Ini().c_str()), 1);
    ASSERT_GE(count, 5);
    // The last point repeats the first, so the ring is closed.
    EXPECT_EQ(xy[2 * (count - 1)], xy[0]);
    EXPECT_EQ(xy[2 * (count - 1) + 1], xy[1]);
    bool rounded_corner = false;
    for (int32_t k = 0; k < count; ++k) {
        // The unrounded x must not appear anywhere: the super polygon rounds its points.
        EXPECT_NE(xy[2 * k], 139.00000004);
        rounded_corner = rounded_corner || (xy[2 * k] == 139.0 && xy[2 * k + 1] == 35.0);
    }
    EXPECT_TRUE(rounded_corner);
}

}  // namespace
}  // namespace kvr
