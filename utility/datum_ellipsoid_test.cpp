// The ellipsoid shift is the geocentric translation that PROJ knows as EPSG:15483
// (Tokyo to JGD2000): compared with cct on that very operation, so that PROJ does
// not pick a grid transformation where one happens to be installed.
#include "utility/datum_ellipsoid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "WEQ40.h"
#include "testing/datum_fixtures.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

struct Place {
    const char *name;
    double lon, lat;
    bool in_japan;  // the inverse is compared directly only here (see below)
};

const Place kPlaces[] = {
    {"Wakkanai", 141.673, 45.415, true},   {"Nemuro", 145.585, 43.330, true},
    {"Sapporo", 141.354, 43.062, true},    {"Sendai", 140.872, 38.268, true},
    {"Niigata", 139.023, 37.902, true},    {"Tokyo", 139.7, 35.7, true},
    {"Nagoya", 136.906, 35.181, true},     {"Osaka", 135.502, 34.694, true},
    {"Hiroshima", 132.459, 34.396, true},  {"Fukuoka", 130.402, 33.590, true},
    {"Kagoshima", 130.558, 31.596, true},  {"Chichijima", 142.191, 27.094, true},
    {"Naha", 127.681, 26.212, true},       {"Ishigaki", 124.156, 24.340, true},
    {"Yonaguni", 122.998, 24.468, true},   {"Minamitorishima", 153.981, 24.285, true},
    {"Okinotorishima", 136.082, 20.425, true},
    // Outside the mesh grid, where the conversions fall back to this shift.
    {"west of 100 E", 99.0, 35.0, false},  {"south of the equator", 140.0, -10.0, false},
};

// Degrees: 1e-9 is about 0.1 mm; the Bessel flattening here (1 / 299.152813) and
// PROJ's (1 / 299.1528128) differ by about 1e-10 degrees.
constexpr double kTolerance = 1e-9;
// The two inverses differ by up to 9.4e-8 degrees (about a centimetre) in Japan.
constexpr double kInverseTolerance = 1e-7;

class EllipsoidProj : public test::TempFoldersTest {
protected:
    void SetUp() override {
        test::TempFoldersTest::SetUp();
        if (!test::HaveTool("cct")) GTEST_SKIP() << test::kNoProj;
    }

    // EPSG:15483 in its own axis order, latitude first; forward or inverse.
    std::vector<std::pair<double, double>> Proj(const std::vector<std::pair<double, double>> &lon_lat, bool inverse) {
        std::vector<std::string> input;
        char line[96];
        for (const auto &[lon, lat] : lon_lat) {
            std::snprintf(line, sizeof line, "%.12f %.12f", lat, lon);
            input.push_back(line);
        }
        std::vector<std::pair<double, double>> result;
        for (const std::string &text :
             test::RunTool(root_, std::string("cct -d 12 -z 0 ") + (inverse ? "-I " : "") + "EPSG:15483", input)) {
            double lat = 0, lon = 0;
            if (!test::TwoNumbers(text, &lat, &lon)) break;
            result.push_back({lon, lat});
        }
        EXPECT_EQ(result.size(), lon_lat.size()) << test::ReadAll(root_ + "/err.txt");
        return result;
    }
};

TEST_F(EllipsoidProj, ForwardIsTheTokyoToJgd2000Translation) {
    std::vector<std::pair<double, double>> start;
    for (const Place &p : kPlaces) start.push_back({p.lon, p.lat});
    const auto proj = Proj(start, false);
    double worst = 0;
    for (size_t i = 0; i < proj.size(); ++i) {
        double lon = 0, lat = 0;
        ASSERT_EQ(WEQ_ConvertDatum(nullptr, 0, start[i].first, start[i].second, 1, &lon, &lat), 1);
        EXPECT_NEAR(lon, proj[i].first, kTolerance) << kPlaces[i].name;
        EXPECT_NEAR(lat, proj[i].second, kTolerance) << kPlaces[i].name;
        worst = std::max({worst, std::fabs(lon - proj[i].first), std::fabs(lat - proj[i].second)});
    }
    std::printf("Tokyo -> ITRF against EPSG:15483: largest difference %.3g degrees\n", worst);
}

// PROJ inverts the translation in one pass from height 0 on GRS80; the two-pass
// inverse here lands at height 0 on Bessel, the true inverse of the forward. So
// the inverse must take PROJ's forward result back to the start, and across Japan
// it stays close to PROJ's own inverse (south of the equator the two part by
// about 4e-7 degrees, so that point is only taken on the round trip).
TEST_F(EllipsoidProj, InverseUndoesTheForwardAndNearlyMatchesProjsInverse) {
    std::vector<std::pair<double, double>> start;
    for (const Place &p : kPlaces) start.push_back({p.lon, p.lat});
    const auto forward = Proj(start, false);
    const auto inverse = Proj(start, true);
    ASSERT_EQ(forward.size(), start.size());
    ASSERT_EQ(inverse.size(), start.size());
    double worst_round_trip = 0, worst_direct = 0;
    for (size_t i = 0; i < start.size(); ++i) {
        double lon = 0, lat = 0;
        ASSERT_EQ(WEQ_ConvertDatum(nullptr, 1, forward[i].first, forward[i].second, 0, &lon, &lat), 1);
        EXPECT_NEAR(lon, start[i].first, kTolerance) << kPlaces[i].name;
        EXPECT_NEAR(lat, start[i].second, kTolerance) << kPlaces[i].name;
        worst_round_trip =
            std::max({worst_round_trip, std::fabs(lon - start[i].first), std::fabs(lat - start[i].second)});
        if (!kPlaces[i].in_japan) continue;
        // Without an object the corrected state converts as ITRF.
        ASSERT_EQ(WEQ_ConvertDatum(nullptr, 2, start[i].first, start[i].second, 0, &lon, &lat), 1);
        EXPECT_NEAR(lon, inverse[i].first, kInverseTolerance) << kPlaces[i].name;
        EXPECT_NEAR(lat, inverse[i].second, kInverseTolerance) << kPlaces[i].name;
        worst_direct = std::max({worst_direct, std::fabs(lon - inverse[i].first), std::fabs(lat - inverse[i].second)});
    }
    std::printf("ITRF -> Tokyo: round trip through EPSG:15483 %.3g, against its inverse in Japan %.3g degrees\n",
                worst_round_trip, worst_direct);
}

TEST(Ellipsoid, SameDatumIsUnchangedAndUnknownDatumsFail) {
    double lon = 7, lat = 8;
    EXPECT_EQ(WeqShiftByEllipsoid(1, 139.7, 35.7, true, 1, &lon, &lat), kConvertedByEllipsoid);
    EXPECT_EQ(lon, 139.7);
    EXPECT_EQ(lat, 35.7);
    lon = 7;
    lat = 8;
    EXPECT_EQ(WeqShiftByEllipsoid(0, 139.7, 35.7, false, 3, &lon, &lat), kConvertFailed);
    EXPECT_EQ(WeqShiftByEllipsoid(-1, 139.7, 35.7, false, 0, &lon, &lat), kConvertFailed);
    EXPECT_EQ(lon, 7);
    EXPECT_EQ(lat, 8);
}

// Datums 1 and 2 share the ellipsoid and its shift: the translation cancels, and
// what is left, geodetic to geocentric and back by Bowring's method, must return
// the point.
TEST(Ellipsoid, ItrfAndCorrectedStateShareTheEllipsoid) {
    for (const Place &p : kPlaces) {
        double lon = 0, lat = 0;
        ASSERT_EQ(WeqShiftByEllipsoid(1, p.lon, p.lat, true, 2, &lon, &lat), kConvertedByEllipsoid);
        EXPECT_NEAR(lon, p.lon, 1e-11) << p.name;
        EXPECT_NEAR(lat, p.lat, 1e-11) << p.name;
    }
}

}  // namespace
}  // namespace weq
