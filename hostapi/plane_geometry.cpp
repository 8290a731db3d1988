#include "hostapi/plane_geometry.h"

namespace kvr {

int PLGN_SUB_GetSideOfLine(PlanePoint a, PlanePoint b, PlanePoint p) {
    if (a.x == b.x) {
        if (a.y == b.y || p.x == a.x) return 0;
        const bool down = a.y > b.y;
        if (p.x > a.x) return down ? 1 : -1;
        return down ? -1 : 1;
    }
    const double y = (p.x - a.x) / (b.x - a.x) * (b.y - a.y) + a.y;
    if (p.y == y) return 0;
    const bool east = b.x > a.x;
    if (p.y > y) return east ? 1 : -1;
    return east ? -1 : 1;
}

namespace {

// Edges of the ring that the segment s0-s1 crosses or touches: both ends of the
// edge are not strictly on one side of the segment's line, and both ends of the
// segment are not strictly on one side of the edge's line.
uint32_t CountCrossings(PlanePoint s0, PlanePoint s1, uint32_t n, const PlanePoint *ring) {
    uint32_t count = 0;
    for (uint32_t k = 0; k + 1 < n; ++k) {
        const PlanePoint r0 = ring[k], r1 = ring[k + 1];
        if (PLGN_SUB_GetSideOfLine(s0, s1, r0) * PLGN_SUB_GetSideOfLine(s0, s1, r1) <= 0 &&
            PLGN_SUB_GetSideOfLine(r0, r1, s0) * PLGN_SUB_GetSideOfLine(r0, r1, s1) <= 0)
            ++count;
    }
    return count;
}

}  // namespace

int PLGN_SUB_IsPointInPolygon(double x, double y, double y_min, double y_max, uint32_t n, const PlanePoint *ring) {
    if (n < 2 || ring == nullptr) return 0;
    const PlanePoint p{x + 0.0000001, y};
    if (CountCrossings(p, PlanePoint{p.x, y_max}, n, ring) % 2 == 0) return 0;
    return CountCrossings(p, PlanePoint{p.x, y_min}, n, ring) % 2 == 1 ? 1 : 0;
}

}  // namespace kvr
