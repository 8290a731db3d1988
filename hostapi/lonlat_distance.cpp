// The straight-line ground distance between two longitude/latitude points on the
// Bessel ellipsoid: both points lifted to a fixed height, the chord between them
// in earth-centred coordinates, its length in the horizontal plane of the first
// point. No network, no state, no file.
#include <cmath>
#include <cstdint>

#include "KVRDIS40.h"
#include "utility/export_guard.h"

namespace {

constexpr double kDegree = 0.017453292519444445;  // the factor used, a little below pi / 180
constexpr double kBesselA = 6377397.155;          // semi-major axis, metres
constexpr double kE2 = 0.006674372227347433;       // first eccentricity squared
constexpr double kOneMinusE2 = 0.9933256277726525;
constexpr double kHeight = 24.414;                // height of both points, metres

struct Earth {
    double x, y, z;
};

Earth EarthCentred(double phi, double lambda) {
    const double s = std::sin(phi);
    const double n = kBesselA / std::sqrt(1.0 - kE2 * s * s);
    return {std::cos(lambda) * std::cos(phi) * (n + kHeight), std::sin(lambda) * std::cos(phi) * (n + kHeight),
            (n * kOneMinusE2 + kHeight) * s};
}

double DistanceFromLonLat(double lon1, double lat1, double lon2, double lat2) {
    const double phi1 = lat1 * kDegree, lambda1 = lon1 * kDegree;
    const double phi2 = lat2 * kDegree, lambda2 = lon2 * kDegree;
    const Earth p1 = EarthCentred(phi1, lambda1);
    const Earth p2 = EarthCentred(phi2, lambda2);
    const double dx = p2.x - p1.x, dy = p2.y - p1.y, dz = p2.z - p1.z;
    const double east = -std::sin(lambda1) * dx + std::cos(lambda1) * dy;
    const double north = -std::sin(phi1) * std::cos(lambda1) * dx - std::sin(phi1) * std::sin(lambda1) * dy +
                         std::cos(phi1) * dz;
    return std::sqrt(north * north + east * east);
}

}  // namespace

extern "C" double KVR_DIS_GetDistanceFromLonLat(double dLon1, double dLat1, double dLon2, double dLat2) {
    return weq::Guarded(__func__, 0.0, [&]() -> double { return DistanceFromLonLat(dLon1, dLat1, dLon2, dLat2); });
}
