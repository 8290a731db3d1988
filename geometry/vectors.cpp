/*
 * Small plane-vector helpers on degree coordinates: the cosine of the angle between two vectors,
 * an approximate distance in metres that scales longitude by the cosine of the first point's
 * latitude, and the projection of one vector onto another.
 */
#include "geometry/vectors.h"

#include <cmath>

namespace kvr {

double GEO_CosBetweenVectors(double ax, double ay, double bx, double by) {
    const double aa = ax * ax + ay * ay;
    const double bb = bx * bx + by * by;
    // Written as !(x > 0.0), so a NaN length also returns -1.0.
    if (!(aa > 0.0) || !(bb > 0.0)) return -1.0;
    return (ax * bx + ay * by) / (std::sqrt(aa) * std::sqrt(bb));
}

double GEO_DistanceMetres(double px, double py, double qx, double qy) {
    const double dy = (py - qy) * kMetresPerDegree;
    const double dx = (px - qx) * std::cos(py * kPi / 180.0) * kMetresPerDegree;
    return std::sqrt(dy * dy + dx * dx);
}

// The link-distance query skips a segment of no length before it divides.
double GEO_ProjectOnVector(double ax, double ay, double bx, double by, double *fx, double *fy) {
    const double aa = ax * ax + ay * ay;
    const double t = aa > 0.0 ? (ax * bx + ay * by) / aa : 0.0;
    if (fx) *fx = t * ax;
    if (fy) *fy = t * ay;
    return t;
}

}  // namespace kvr
