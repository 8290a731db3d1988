#include "geometry/plane_geometry.h"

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

int PLGN_SUB_IsBoxOverlap(PlanePoint a0, PlanePoint a1, PlanePoint b0, PlanePoint b1) {
    const double ax_min = a0.x < a1.x ? a0.x : a1.x, ax_max = a0.x < a1.x ? a1.x : a0.x;
    const double ay_min = a0.y < a1.y ? a0.y : a1.y, ay_max = a0.y < a1.y ? a1.y : a0.y;
    if (b0.x > ax_max && b1.x > ax_max) return 0;
    if (b0.x < ax_min && b1.x < ax_min) return 0;
    if (b0.y > ay_max && b1.y > ay_max) return 0;
    if (b0.y < ay_min && b1.y < ay_min) return 0;
    return 1;
}

namespace {

bool Same(PlanePoint p, PlanePoint q) { return p.x == q.x && p.y == q.y; }

// Products of the sides: s1 of b's ends against line a, s2 of a's ends against line b.
int SidesOfB(PlanePoint a0, PlanePoint a1, PlanePoint b0, PlanePoint b1) {
    return PLGN_SUB_GetSideOfLine(a0, a1, b0) * PLGN_SUB_GetSideOfLine(a0, a1, b1);
}

}  // namespace

int PLGN_SUB_IsCross(PlanePoint a0, PlanePoint a1, PlanePoint b0, PlanePoint b1) {
    if (!PLGN_SUB_IsBoxOverlap(a0, a1, b0, b1)) return 0;
    if (Same(a1, b1) || Same(a0, b0) || Same(a1, b0) || Same(a0, b1)) return 1;
    if (SidesOfB(a0, a1, b0, b1) > 0) return 0;
    return SidesOfB(b0, b1, a0, a1) <= 0 ? 1 : 0;
}

int PLGN_SUB_IsCrossLoose(PlanePoint a0, PlanePoint a1, PlanePoint b0, PlanePoint b1) {
    if (!PLGN_SUB_IsBoxOverlap(a0, a1, b0, b1) || SidesOfB(a0, a1, b0, b1) > 0 || SidesOfB(b0, b1, a0, a1) > 0)
        return 0;
    if (Same(a1, b0) && Same(a0, b1)) return 1;
    if (Same(a1, b1) || Same(a0, b0) || Same(a1, b0) || Same(a0, b1)) return 0;
    return 1;
}

int PLGN_SUB_IsCrossJoined(PlanePoint a0, PlanePoint a1, PlanePoint b0, PlanePoint b1) {
    if (!PLGN_SUB_IsBoxOverlap(a0, a1, b0, b1) || SidesOfB(a0, a1, b0, b1) > 0 || SidesOfB(b0, b1, a0, a1) > 0)
        return 0;
    return Same(a1, b0) ? 0 : 1;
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
