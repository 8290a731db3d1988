// The conversion exports: between the Tokyo datum and ITRF by block 1, and any of
// the three datums to any other through the chain Tokyo - ITRF - corrected state.
#include "utility/datum_convert.h"

#include <algorithm>
#include <cmath>

#include "WEQ40.h"
#include "utility/datum_ellipsoid.h"
#include "utility/datum_mesh.h"
#include "utility/datum_object.h"
#include "utility/export_guard.h"

namespace weq {

// Coordinates already in range are left exactly as given, so the bounds ±180 and ±90 themselves
// stay. Longitude takes its magnitude mod 360, folds anything past 180 down by 360 and restores
// the sign: 190 gives -170, -725 gives 5 then -5, and 540 gives 180.
bool WeqNormalizeLonLat(double *lon, double *lat) {
    // Rejects before touching either value, so a failed call leaves both inputs as they were.
    if (!std::isfinite(*lon) || !std::isfinite(*lat)) return false;
    if (*lon < -180 || *lon > 180) {
        double m = std::fmod(std::fabs(*lon), 360.0);
        if (m > 180) m -= 360;
        *lon = std::copysign(1.0, *lon) * m;
    }
    if (*lat < -90 || *lat > 90) {
        double sign = std::copysign(1.0, *lat);
        double m = std::fmod(std::fabs(*lat), 360.0);
        // A remainder past 180 lies beyond both poles, in the other hemisphere: 300 becomes 120
        // with the sign flipped, then the fold below makes it 180 - 120 = 60, giving -60.
        if (m > 180) {
            m = std::fmod(m, 180.0);
            sign = -sign;
        }
        if (m > 90) m = 180 - m;
        *lat = sign * m;
    }
    return true;
}

}  // namespace weq

namespace {

using Step = int32_t (*)(const WeqItrfObject *, double, double, double *, double *);

// A conversion of a point, with outputs written only when it succeeded.
int32_t Run(Step step, const WeqItrfObject *object, double lon, double lat, double *out_lon, double *out_lat) {
    // Scratch outputs: the caller's pointers are written only after the step reports success,
    // whatever the step wrote on failure.
    double x = 0, y = 0;
    const int32_t result = step(object, lon, lat, &x, &y);
    if (result != weq::kConvertFailed) {
        *out_lon = x;
        *out_lat = y;
    }
    return result;
}

// Two steps one after the other; the result is the lesser of the two codes.
int32_t Chain(Step first, Step second, const WeqItrfObject *object, double lon, double lat, double *out_lon,
              double *out_lat) {
    double x = 0, y = 0;
    // The second step takes the first step's results as its input, and a failure of either returns
    // at once with the caller's outputs untouched.
    const int32_t a = first(object, lon, lat, &x, &y);
    if (a == weq::kConvertFailed) return a;
    double x2 = 0, y2 = 0;
    const int32_t b = second(object, x, y, &x2, &y2);
    if (b == weq::kConvertFailed) return b;
    *out_lon = x2;
    *out_lat = y2;
    // Codes compare as ordered numbers, so a grid result of 5 chained with an ellipsoid fallback
    // of 1 reports 1.
    return std::min(a, b);
}

// Inclusive range from kDatumTokyo to kDatumCorrected (0 to 2 in the tests); any other number
// fails before a conversion runs.
bool IsDatum(WeqDatum d) { return d >= weq::kDatumTokyo && d <= weq::kDatumCorrected; }

int32_t Unchanged(double lon, double lat, double *out_lon, double *out_lat) {
    *out_lon = lon;
    *out_lat = lat;
    return weq::kConvertedByEllipsoid;
}

// ITRF and the corrected state share one ellipsoid, so past the first test one side is Tokyo.
// Going toward Tokyo runs two passes, the inverse of the single-pass shift away from it.
int32_t ConvertWithoutObject(WeqDatum from, double lon, double lat, WeqDatum to, double *out_lon, double *out_lat) {
    // Datums 1 and 2 differ only by the grid patch, which needs an object.
    if (from == to || (from != weq::kDatumTokyo && to != weq::kDatumTokyo))
        return Unchanged(lon, lat, out_lon, out_lat);
    return weq::WeqShiftByEllipsoid(from, lon, lat, from != weq::kDatumTokyo, to, out_lon, out_lat);
}

}  // namespace

extern "C" {

KVR_API int32_t WEQ_ConvertTokyoToItrf(WeqItrfObject *lpItrf, double dLon, double dLat, double *lpdLon,
                                       double *lpdLat) {
    return weq::Guarded(__func__, weq::kConvertFailed, [&]() -> int32_t {
        // Normalisation comes last in the condition, so it runs only once the pointers and the
        // object have passed, and it rewrites only this function's copies of the coordinates.
        if (lpdLon == nullptr || lpdLat == nullptr || !weq::IsLiveItrfObject(lpItrf) ||
            !weq::WeqNormalizeLonLat(&dLon, &dLat))
            return weq::kConvertFailed;
        return Run(weq::WeqGridForward, lpItrf, dLon, dLat, lpdLon, lpdLat);
    });
}

KVR_API int32_t WEQ_ConvertItrfToTokyo(WeqItrfObject *lpItrf, double dLon, double dLat, double *lpdLon,
                                       double *lpdLat) {
    return weq::Guarded(__func__, weq::kConvertFailed, [&]() -> int32_t {
        if (lpdLon == nullptr || lpdLat == nullptr || !weq::IsLiveItrfObject(lpItrf) ||
            !weq::WeqNormalizeLonLat(&dLon, &dLat))
            return weq::kConvertFailed;
        return Run(weq::WeqGridInverse, lpItrf, dLon, dLat, lpdLon, lpdLat);
    });
}

KVR_API int32_t WEQ_ConvertDatum(WeqItrfObject *lpItrf, WeqDatum nFromDatum, double dLon, double dLat,
                                 WeqDatum nToDatum, double *lpdLon, double *lpdLat) {
    return weq::Guarded(__func__, weq::kConvertFailed, [&]() -> int32_t {
        if (lpdLon == nullptr || lpdLat == nullptr || !IsDatum(nFromDatum) || !IsDatum(nToDatum) ||
            !weq::WeqNormalizeLonLat(&dLon, &dLat))
            return weq::kConvertFailed;
        // A null object is allowed here, unlike in the two block exports, and is tested before the
        // liveness check, so it takes the ellipsoid path.
        if (lpItrf == nullptr) return ConvertWithoutObject(nFromDatum, dLon, dLat, nToDatum, lpdLon, lpdLat);
        if (!weq::IsLiveItrfObject(lpItrf)) return weq::kConvertFailed;
        if (nFromDatum == nToDatum) return Unchanged(dLon, dLat, lpdLon, lpdLat);

        using weq::kDatumCorrected, weq::kDatumItrf, weq::kDatumTokyo;
        const bool has1 = lpItrf->block1.fine != nullptr;
        const bool has2 = lpItrf->block2.fine != nullptr;
        // Each pair of datums has one route. Tokyo and the corrected state are joined through
        // ITRF: grid then patch going forward, patch inverse then grid inverse going back.
        if (nFromDatum == kDatumTokyo && nToDatum == kDatumItrf && has1)
            return Run(weq::WeqGridForward, lpItrf, dLon, dLat, lpdLon, lpdLat);
        if (nFromDatum == kDatumTokyo && nToDatum == kDatumCorrected && has1 && has2)
            return Chain(weq::WeqGridForward, weq::WeqPatchForward, lpItrf, dLon, dLat, lpdLon, lpdLat);
        if (nFromDatum == kDatumItrf && nToDatum == kDatumTokyo && has1)
            return Run(weq::WeqGridInverse, lpItrf, dLon, dLat, lpdLon, lpdLat);
        if (nFromDatum == kDatumItrf && nToDatum == kDatumCorrected && has2)
            return Run(weq::WeqPatchForward, lpItrf, dLon, dLat, lpdLon, lpdLat);
        if (nFromDatum == kDatumCorrected && nToDatum == kDatumTokyo && has1 && has2)
            return Chain(weq::WeqPatchInverse, weq::WeqGridInverse, lpItrf, dLon, dLat, lpdLon, lpdLat);
        if (nFromDatum == kDatumCorrected && nToDatum == kDatumItrf && has2)
            return Run(weq::WeqPatchInverse, lpItrf, dLon, dLat, lpdLon, lpdLat);
        // An object holding only block 2 fails Tokyo to ITRF here instead of falling back to the
        // ellipsoid shift.
        return weq::kConvertFailed;  // a block that the conversion needs is missing
    });
}

}  // extern "C"
