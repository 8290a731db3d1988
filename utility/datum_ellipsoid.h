// The ellipsoid shift between the datums where the mesh grid has no data: a
// three-parameter geocentric translation between the Bessel and GRS80
// ellipsoids, the point taken at height 0.
#pragma once

#include <cstdint>

#include "utility/datum_records.h"

namespace weq {

struct Ellipsoid {
    double a;                 // semi-major axis, metres
    double f;                 // flattening
    double e2;                // first eccentricity squared
    double dx, dy, dz;        // geocentric shift of the datum, metres
};

// The ellipsoid of a datum (0 Bessel, 1 and 2 GRS80), or null for another number.
const Ellipsoid *WeqGetEllipsoid(WeqDatum datum);

// Moves a point (degrees) from one datum's ellipsoid to another's. With two_pass
// the translation is run again from the height that the first pass left, so that
// the result lies at height 0 on the target: the inverse of a one-pass shift the
// other way. The same datum gives the point unchanged; results are
// kConvertedByEllipsoid, or kConvertFailed (outputs untouched) for a datum
// number out of range or a result that is not finite.
int32_t WeqShiftByEllipsoid(WeqDatum from, double lon, double lat, bool two_pass, WeqDatum to,
                            double *out_lon, double *out_lat);

}  // namespace weq
