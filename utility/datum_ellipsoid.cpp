/*
 * Shifts geodetic coordinates between the Bessel ellipsoid of datum 0 and the GRS80 ellipsoid
 * shared by datums 1 and 2, using a three-parameter geocentric translation. WeqGetEllipsoid maps a
 * datum number to a constant ellipsoid record. WeqShiftByEllipsoid turns the point into geocentric
 * X, Y, Z on the source ellipsoid and adds the difference of the two records' shift vectors. It
 * then turns the result back with ToGeodetic on the target. A second pass can restart from the
 * height the first one left.
 */
#include "utility/datum_ellipsoid.h"

#include <cmath>

namespace weq {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRadian = kPi / 180.0;

constexpr Ellipsoid kBessel{6377397.155, 1.0 / 299.152813, 0.006674372227347433, 0.0, 0.0, 0.0};
constexpr Ellipsoid kGrs80{6378137.0, 1.0 / 298.257222101, 0.006694380022900787, -146.414, 507.337, 680.507};

struct Geodetic {
    double lon, lat, h;  // radians, radians, metres
};

// Bowring's closed form, good to well under a millimetre near the surface.
Geodetic ToGeodetic(const Ellipsoid &e, double x, double y, double z) {
    // b is the semi-minor axis. theta is a parametric latitude that seeds a single closed-form
    // correction, with no iteration.
    const double p = std::sqrt(x * x + y * y);
    const double b = e.a * (1 - e.f);
    const double theta = std::atan2(z * e.a, p * b);
    const double s = std::sin(theta), c = std::cos(theta);
    const double lat = std::atan2(z + e.e2 / (1 - e.e2) * b * s * s * s, p - e.e2 * e.a * c * c * c);
    const double sin_lat = std::sin(lat);
    const double h = p / std::cos(lat) - e.a / std::sqrt(1 - e.e2 * sin_lat * sin_lat);
    return Geodetic{std::atan2(y, x), lat, h};
}

}  // namespace

const Ellipsoid *WeqGetEllipsoid(WeqDatum datum) {
    switch (datum) {
        case kDatumTokyo: return &kBessel;
        case kDatumItrf:
        case kDatumCorrected: return &kGrs80;
        default: return nullptr;
    }
}

int32_t WeqShiftByEllipsoid(WeqDatum from, double lon, double lat, bool two_pass, WeqDatum to,
                            double *out_lon, double *out_lat) {
    const Ellipsoid *source = WeqGetEllipsoid(from);
    const Ellipsoid *target = WeqGetEllipsoid(to);
    if (source == nullptr || target == nullptr) return kConvertFailed;
    if (from == to) {
        *out_lon = lon;
        *out_lat = lat;
        return kConvertedByEllipsoid;
    }
    const double lam = lon * kRadian, phi = lat * kRadian;
    const double sin_phi = std::sin(phi), cos_phi = std::cos(phi);
    // The prime vertical radius of curvature on the source ellipsoid at the starting latitude.
    const double n = source->a / std::sqrt(1 - source->e2 * sin_phi * sin_phi);
    double h = 0;
    Geodetic result{};
    for (int pass = two_pass ? 2 : 1; pass > 0; --pass) {
        // Only the difference of the two shift vectors matters. Bessel's vector is zero, so toward
        // GRS80 the GRS80 vector is added and the other way it is subtracted.
        const double x = (n + h) * cos_phi * std::cos(lam) - source->dx + target->dx;
        const double y = (n + h) * cos_phi * std::sin(lam) - source->dy + target->dy;
        const double z = ((1 - source->e2) * n + h) * sin_phi - source->dz + target->dz;
        result = ToGeodetic(*target, x, y, z);
        // Starting the second pass from the negated height left by the first makes the result land
        // at height 0 on the target.
        h = -result.h;
    }
    const double new_lon = result.lon / kRadian, new_lat = result.lat / kRadian;
    // A result that is not finite fails before either output is written.
    if (!std::isfinite(new_lon) || !std::isfinite(new_lat)) return kConvertFailed;
    *out_lon = new_lon;
    *out_lat = new_lat;
    return kConvertedByEllipsoid;
}

}  // namespace weq
