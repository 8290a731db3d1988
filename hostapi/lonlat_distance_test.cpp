// The lon/lat distance against GeographicLib: in its local cartesian frame at the
// first point (Bessel ellipsoid, both points at 24.414 m, angles scaled as the
// library scales them) the second point's east and north give the same length;
// the Bessel geodesic differs from it by the lift and the chord's shortfall.
#include <gtest/gtest.h>

#include <GeographicLib/Geocentric.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/LocalCartesian.hpp>

#include <cmath>
#include <random>

#include "testing/host_library.h"

namespace kvr::test {
namespace {

constexpr double kBesselA = 6377397.155;
constexpr double kE2 = 0.006674372227347433;
constexpr double kHeight = 24.414;
// The library's degree is 0.017453292519444445 rad, a little below pi / 180:
// GeographicLib is given the angles in its own degrees.
constexpr double kScale = 0.017453292519444445 * 180.0 / 3.14159265358979323846;

double Distance(double lon1, double lat1, double lon2, double lat2) {
    return HOST(KVR_DIS_GetDistanceFromLonLat)(lon1, lat1, lon2, lat2);
}

struct Frame {
    GeographicLib::Geocentric earth{kBesselA, 1.0 - std::sqrt(1.0 - kE2)};
    GeographicLib::Geodesic geodesic{kBesselA, 1.0 - std::sqrt(1.0 - kE2)};
    // Length of the horizontal part of the chord in the frame at point 1.
    double Horizontal(double lon1, double lat1, double lon2, double lat2) const {
        GeographicLib::LocalCartesian local(lat1 * kScale, lon1 * kScale, kHeight, earth);
        double east, north, up;
        local.Forward(lat2 * kScale, lon2 * kScale, kHeight, east, north, up);
        return std::hypot(east, north);
    }
    double Geodesic(double lon1, double lat1, double lon2, double lat2) const {
        double s;
        geodesic.Inverse(lat1 * kScale, lon1 * kScale, lat2 * kScale, lon2 * kScale, s);
        return s;
    }
};

TEST(LonLatDistance, EqualsTheHorizontalChordOfGeographicLib) {
    const Frame frame;
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> lon(122.0, 150.0), lat(20.0, 46.0);
    int far = 0;
    for (int k = 0; k < 2000; ++k) {
        const double lon1 = lon(random), lat1 = lat(random);
        // Spread the second point from metres to thousands of kilometres.
        const double reach = std::pow(10.0, -5.0 + 6.5 * (k % 100) / 99.0);
        const double lon2 = lon1 + reach * std::cos(k * 0.7), lat2 = lat1 + reach * std::sin(k * 0.7);
        const double want = frame.Horizontal(lon1, lat1, lon2, lat2);
        if (want > 3.0e6) continue;
        far += want > 1.0e6;
        EXPECT_NEAR(Distance(lon1, lat1, lon2, lat2), want, 1e-6)
            << lon1 << "," << lat1 << " -> " << lon2 << "," << lat2;
    }
    EXPECT_GT(far, 20);
}

// The result is the geodesic s lifted by h and shortened to the chord's
// horizontal part: result - s follows s h / R - s^3 / (6 R^2) within 2 % and 1 mm.
TEST(LonLatDistance, GeodesicBoundsTheApproximation) {
    const Frame frame;
    constexpr double kR = 6371000.0;
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> lon(128.0, 146.0), lat(26.0, 45.0);
    for (int k = 0; k < 1000; ++k) {
        const double lon1 = lon(random), lat1 = lat(random), lon2 = lon(random), lat2 = lat(random);
        const double s = frame.Geodesic(lon1, lat1, lon2, lat2);
        const double model = s * kHeight / kR - s * s * s / (6.0 * kR * kR);
        const double got = Distance(lon1, lat1, lon2, lat2) - s;
        EXPECT_NEAR(got, model, 0.02 * std::fabs(model) + 0.001)
            << lon1 << "," << lat1 << " -> " << lon2 << "," << lat2 << " s=" << s;
    }
}

TEST(LonLatDistance, EdgeCases) {
    EXPECT_EQ(Distance(139.7, 35.7, 139.7, 35.7), 0.0);
    EXPECT_EQ(Distance(0.0, 0.0, 0.0, 0.0), 0.0);
    // One degree of latitude near 35 degrees north: a little under 111 km, below the arc.
    const Frame frame;
    const double meridian = Distance(139.0, 35.0, 139.0, 36.0);
    EXPECT_NEAR(meridian, 110932.801771, 1e-4);
    EXPECT_LT(meridian, frame.Geodesic(139.0, 35.0, 139.0, 36.0));
    // Longitude before latitude; degrees, not radians.
    EXPECT_NEAR(Distance(139.7, 35.7, 140.0, 35.2), 61792.076778, 1e-4);
    EXPECT_GT(std::fabs(Distance(35.7, 139.7, 35.2, 140.0) - 61792.076778), 1.0);
    // The plane is that of the first point: swapping changes the result slightly.
    const double there = Distance(135.5, 34.7, 139.7, 35.7), back = Distance(139.7, 35.7, 135.5, 34.7);
    EXPECT_NEAR(there, 397898.117509, 1e-4);
    EXPECT_NEAR(back, 397898.138811, 1e-4);
    const double a = Distance(139.0, 35.0, 140.2, 35.6), b = Distance(140.2, 35.6, 139.0, 35.0);
    EXPECT_NE(a, b);
    EXPECT_LT(std::fabs(a - b), 0.01);
    // Short pairs lie above the geodesic: the lift outweighs the chord's shortfall.
    EXPECT_GT(Distance(139.0, 35.0, 139.0, 35.1), frame.Geodesic(139.0, 35.0, 139.0, 35.1));
}

}  // namespace
}  // namespace kvr::test
