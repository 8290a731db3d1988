// The mesh-grid conversions against PROJ's hgridshift: one synthetic set of shifts
// is written both as the text parameter files (built into a parameter file and
// loaded) and as NTv2 grids, and the conversions of points across it must agree
// with cct's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "WEQ40.h"
#include "testing/datum_fixtures.h"
#include "utility/datum_object.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

struct Point {
    double lon, lat;
};

std::vector<Point> PointsInside(double west, double south, double east, double north, int count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> lon(west, east), lat(south, north);
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) points.push_back({lon(random), lat(random)});
    return points;
}

class DatumGridProj : public test::TempFoldersTest {
protected:
    void SetUp() override {
        test::TempFoldersTest::SetUp();
        if (!test::HaveTool("cct")) GTEST_SKIP() << test::kNoProj;
        // Block 1: 40 x 60 cells from 139.5 E, 35.5 N, shifts about those of Tokyo.
        grid1_ = test::MakeGrid(3160, 4260, 40, 60, 11.6, -11.8, 0.5, 0.05, 7);
        // Block 2: a patch of 20 x 24 cells inside it, small shifts, every seventh
        // node left out (a missing corner shifts by nothing).
        grid2_ = test::MakeGrid(3168, 4272, 20, 24, 0.0, 0.0, 0.4, 0.05, 11);
        for (size_t k = 0; k < grid2_.present.size(); k += 7) grid2_.present[k] = false;

        std::vector<test::ShiftNode> nodes1 = grid1_.Nodes();
        std::shuffle(nodes1.begin(), nodes1.end(), std::mt19937(3));  // the builder sorts
        test::WriteBytes(root_ + "/block1.par", test::ParamText(nodes1, 2));
        test::WriteBytes(root_ + "/block2.par", test::ParamText(grid2_.Nodes(), 16));
        const std::string out = root_ + "/ItrfParam.dat";
        ASSERT_EQ(WEQ_ConvertParamDataFileV2((root_ + "/block1.par").c_str(), (root_ + "/block2.par").c_str(),
                                             out.c_str(), 3),
                  1);
        object_.reset(LoadItrfObject(out.c_str()));
        ASSERT_NE(object_, nullptr);
        test::WriteNtv2(root_ + "/syn1.gsb", grid1_);
        test::WriteNtv2(root_ + "/syn2.gsb", grid2_);
    }

    // PROJ's answers for points (lon lat), forward or inverse, through cct with
    // the given operation; fails the test when cct does not answer every point.
    std::vector<Point> Proj(const std::string &operation, bool inverse, const std::vector<Point> &points) {
        std::vector<std::string> input;
        char line[96];
        for (const Point &p : points) {
            std::snprintf(line, sizeof line, "%.12f %.12f 0", p.lon, p.lat);
            input.push_back(line);
        }
        const std::vector<std::string> output =
            test::RunTool(root_, std::string("cct -d 12 -z 0 ") + (inverse ? "-I " : "") + operation, input);
        std::vector<Point> result;
        for (const std::string &text : output) {
            Point p{};
            if (!test::TwoNumbers(text, &p.lon, &p.lat) || !std::isfinite(p.lon) || !std::isfinite(p.lat)) break;
            result.push_back(p);
        }
        EXPECT_EQ(result.size(), points.size()) << "cct " << operation << ": " << test::ReadAll(root_ + "/err.txt");
        return result;
    }

    std::string Shift(const char *grid) const { return "+proj=hgridshift +grids=" + root_ + "/" + grid; }

    // Largest difference in degrees between the library's conversion and PROJ's.
    double Compare(WeqDatum from, WeqDatum to, const std::vector<Point> &points, const std::vector<Point> &proj) {
        double worst = 0;
        for (size_t i = 0; i < points.size() && i < proj.size(); ++i) {
            double lon = 0, lat = 0;
            EXPECT_EQ(WEQ_ConvertDatum(object_.get(), from, points[i].lon, points[i].lat, to, &lon, &lat), 5)
                << points[i].lon << " " << points[i].lat;
            worst = std::max({worst, std::fabs(lon - proj[i].lon), std::fabs(lat - proj[i].lat)});
        }
        return worst;
    }

    test::SyntheticGrid grid1_, grid2_;
    test::ObjectPtr object_;
};

constexpr double kTolerance = 1e-8;  // degrees, about a millimetre
constexpr double kMargin = 0.02;     // degrees kept from the grid's edges

TEST_F(DatumGridProj, GridConversionsAgreeWithHgridshift) {
    const std::vector<Point> points = PointsInside(grid1_.West() + kMargin, grid1_.South() + kMargin,
                                                   grid1_.East() - kMargin, grid1_.North() - kMargin, 300, 1);
    const double forward = Compare(0, 1, points, Proj(Shift("syn1.gsb"), false, points));
    const double inverse = Compare(1, 0, points, Proj(Shift("syn1.gsb"), true, points));
    std::printf("block 1 against hgridshift: forward %.3g, inverse %.3g degrees\n", forward, inverse);
    EXPECT_LT(forward, kTolerance);
    EXPECT_LT(inverse, kTolerance);
}

TEST_F(DatumGridProj, PatchAndChainsAgreeWithHgridshift) {
    const std::vector<Point> points = PointsInside(grid2_.West() + kMargin, grid2_.South() + kMargin,
                                                   grid2_.East() - kMargin, grid2_.North() - kMargin, 300, 2);
    const std::string chain = "+proj=pipeline +step " + Shift("syn1.gsb") + " +step " + Shift("syn2.gsb");
    const double forward = Compare(1, 2, points, Proj(Shift("syn2.gsb"), false, points));
    const double inverse = Compare(2, 1, points, Proj(Shift("syn2.gsb"), true, points));
    const double chain_forward = Compare(0, 2, points, Proj(chain, false, points));
    const double chain_inverse = Compare(2, 0, points, Proj(chain, true, points));
    std::printf("block 2 against hgridshift: forward %.3g, inverse %.3g; Tokyo <-> corrected: %.3g, %.3g degrees\n",
                forward, inverse, chain_forward, chain_inverse);
    EXPECT_LT(forward, kTolerance);
    EXPECT_LT(inverse, kTolerance);
    EXPECT_LT(chain_forward, kTolerance);
    EXPECT_LT(chain_inverse, kTolerance);
}

}  // namespace
}  // namespace weq
