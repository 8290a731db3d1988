// Degrees and the packed degree-minute-second form D * 10000 + M * 100 + S, the
// degrees part being the floor, so that negative values convert both ways too.
#include <cmath>

#include "WEQ40.h"
#include "utility/export_guard.h"

namespace {

// Well above the rounding of degrees * 3600 (below 1e-10 seconds up to 180
// degrees) and far below any precision that seconds are given in.
constexpr double kSecondsGuard = 1e-9;

}  // namespace

extern "C" {

KVR_API double WEQ_ConvertDToDms(double dDegrees) {
    return weq::Guarded(__func__, 0, [&]() -> double {
        const double seconds = dDegrees * 3600.0;
        double d = std::floor(dDegrees);
        const double c = seconds - d * 3600.0;
        double m = std::floor(c / 60.0);
        double s = c - m * 60.0;
        // c / 60 can round up to a whole minute while c lies a hair below it.
        if (s < 0.0) s = 0.0;
        // Seconds within rounding of 60 (139.7 would come out as 139 41' 60") are a
        // whole minute: carry them, and a full hour into the degrees.
        if (s > 60.0 - kSecondsGuard) {
            s = 0.0;
            m += 1.0;
        }
        if (m >= 60.0) {
            m -= 60.0;
            d += 1.0;
        }
        return d * 10000.0 + m * 100.0 + s;
    });
}

KVR_API double WEQ_ConvertDmsToD(double dDms) {
    return weq::Guarded(__func__, 0, [&]() -> double {
        const double d = std::floor(dDms / 10000.0);
        const double b = dDms - d * 10000.0;
        const double m = std::floor(b / 100.0);
        return (d * 3600.0 + m * 60.0 + (b - m * 100.0)) / 3600.0;
    });
}

}  // extern "C"
