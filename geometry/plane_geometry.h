// Plane-geometry tests of the polygon core on (x, y) pairs of doubles (longitude
// and latitude in degrees taken as plane coordinates). One source, compiled into
// every library that needs them. No state, no log; arguments are only read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvr {

struct PlanePoint {
    double x;
    double y;
};
static_assert(sizeof(PlanePoint) == 16 && offsetof(PlanePoint, y) == 8);

// 1 when the bounding boxes of the segments a0-a1 and b0-b1 overlap or touch.
int PLGN_SUB_IsBoxOverlap(PlanePoint a0, PlanePoint a1, PlanePoint b0, PlanePoint b1);

// Segment crossing tests of a0-a1 against b0-b1. Two points are equal when both
// coordinates are exactly equal; collinear pieces that touch or overlap count as
// crossing wherever the end-point rules let them.
// IsCross: the segments meet anywhere; any shared end point counts.
int PLGN_SUB_IsCross(PlanePoint a0, PlanePoint a1, PlanePoint b0, PlanePoint b1);
// IsCrossLoose: the segments meet, not counting a shared end point; one segment
// against the other walked backwards counts.
int PLGN_SUB_IsCrossLoose(PlanePoint a0, PlanePoint a1, PlanePoint b0, PlanePoint b1);
// IsCrossJoined: the segments meet, except where the second starts at the end of
// the first (a1 = b0).
int PLGN_SUB_IsCrossJoined(PlanePoint a0, PlanePoint a1, PlanePoint b0, PlanePoint b1);

// Side of p against the directed line from a to b: +1 left, -1 right, 0 on it
// (also 0 for every p when a = b). Exact comparisons, no tolerance.
int PLGN_SUB_GetSideOfLine(PlanePoint a, PlanePoint b, PlanePoint p);

// 1 when (x, y) lies inside the ring of n points (edges between consecutive points,
// so a closed ring repeats its first point at the end), else 0. y_min and y_max
// bound the ring's latitudes. The point is moved 1e-7 east first, so a point on a
// vertical edge is decided as if it lay just east of it. Fewer than 2 points: 0.
int PLGN_SUB_IsPointInPolygon(double x, double y, double y_min, double y_max, uint32_t n, const PlanePoint *ring);

}  // namespace kvr
