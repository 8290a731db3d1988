// Degrees and the packed degree-minute-second form D * 10000 + M * 100 + S, the
// degrees part being the floor, so that negative values convert both ways too.
#include <cmath>

#include "WEQ40.h"

extern "C" {

KVR_API double WEQ_ConvertDToDms(double dDegrees) {
    const double seconds = dDegrees * 3600.0;
    double d = std::floor(dDegrees);
    const double c = seconds - d * 3600.0;
    double m = std::floor(c / 60.0);
    double s = c - m * 60.0;
    // Seconds a hair below 60 round to 60 in the packed sum (139.7 would come out
    // as 139 41' 60"): carry them into the minutes, and a full hour into the degrees.
    if ((d * 10000.0 + m * 100.0 + s) - (d * 10000.0 + m * 100.0) >= 60.0) {
        s = 0.0;
        m += 1.0;
    }
    if (m >= 60.0) {
        m -= 60.0;
        d += 1.0;
    }
    return d * 10000.0 + m * 100.0 + s;
}

KVR_API double WEQ_ConvertDmsToD(double dDms) {
    const double d = std::floor(dDms / 10000.0);
    const double b = dDms - d * 10000.0;
    const double m = std::floor(b / 100.0);
    return (d * 3600.0 + m * 60.0 + (b - m * 100.0)) / 3600.0;
}

}  // extern "C"
