// Plane geometry on longitude and latitude in degrees.
#pragma once

namespace kvr {

inline constexpr double kMetresPerDegree = 111319.0;
inline constexpr double kPi = 3.141592653589793;

// Cosine of the angle between (ax, ay) and (bx, by); -1.0 when either has no length.
double GEO_CosBetweenVectors(double ax, double ay, double bx, double by);

// Metres between two positions, the longitude scaled by the cosine at the first
// position's latitude.
double GEO_DistanceMetres(double px, double py, double qx, double qy);

// t = (a.b)/(a.a) and the foot t*a into (*fx, *fy); returns t. A vector a of no
// length gives t 0 and the foot at the origin.
double GEO_ProjectOnVector(double ax, double ay, double bx, double by, double *fx, double *fy);

}  // namespace kvr
