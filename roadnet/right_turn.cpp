/*
 * Decides whether a path through a node is a right turn from the shapes of its two links.
 * MM_IsRightTurn finds the node's slots toward the previous and the next node, and SlotLinkCode
 * turns their link numbers into real codes. ReadLinkEnds reads the end points of each shape, and
 * JudgeTurn compares the cosine of the angle between the two end segments with the limit for the
 * side they turn to. ReadTurnLimits turns the linkdef.dat angles into those cosines, and any
 * failure along the way ends in 0.
 */
#include "roadnet/right_turn.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/slots.h"
#include "geometry/plane_geometry.h"
#include "geometry/vectors.h"
#include "platform/ini.h"
#include "utility/paths.h"

namespace kvr {
namespace {

// Most shapes fit here; a longer one is read again into a larger buffer so that
// its true last points are used.
constexpr int32_t kShapeReadPoints = 2048;

// A direction in degrees of longitude and latitude, used as a plane vector.
struct Vector {
    double x;
    double y;
};

// From b to a, in degrees.
Vector Between(ShapePoint a, ShapePoint b) {
    // Each coordinate is scaled before subtracting, so ShapePoint units of a millionth of a degree
    // become degrees: a = (139000010, 35000000) and b = (139000000, 35000000) give (0.00001, 0).
    return {a.x / 1000000.0 - b.x / 1000000.0, a.y / 1000000.0 - b.y / 1000000.0};
}

// The test is exact integer equality, so two shapes meet only when an end point of each is the
// very same point.
bool Same(ShapePoint a, ShapePoint b) { return a.x == b.x && a.y == b.y; }

bool IsZero(Vector v) { return v.x == 0.0 && v.y == 0.0; }

// Needs n >= 2, which every caller checks first; with n == 2, second is the same point as last,
// and first the same as beforeLast.
EndSegments EndsOf(const ShapePoint *points, int32_t n) {
    return {n, points[0], points[1], points[n - 2], points[n - 1]};
}

}  // namespace

// A null folder is read as an empty one; the whole degrees are turned into radians before the
// cosine, so 45 gives about 0.707 and 135 about -0.707.
TurnLimits ReadTurnLimits(const char *network_folder) {
    char path[260] = {};
    weq::CombinePathFile(path, network_folder ? network_folder : "", "linkdef.dat");
    const auto right = static_cast<int32_t>(
        plat::GetPrivateProfileInt("ROADFLAG", "RTWEIGHT_RIGHT", kDefaultTurnAngleRight, path));
    const auto left = static_cast<int32_t>(
        plat::GetPrivateProfileInt("ROADFLAG", "RTWEIGHT_LEFT", kDefaultTurnAngleLeft, path));
    return {std::cos(right * kPi / 180.0), std::cos(left * kPi / 180.0)};
}

// A return that fills the buffer is taken as possibly cut short, so the read is repeated with
// double the capacity until it returns fewer points or reaches INT32_MAX. A 3000-point shape reads
// 2048, then 3000 of 4096, so its ends are the real ones.
EndSegments ReadLinkEnds(double code, const ShapeState *shapes) {
    ShapePoint buffer[kShapeReadPoints];
    int32_t n = SHAPE_GetLinkShape(code, kShapeReadPoints, buffer, shapes);
    if (n < kShapeReadPoints) return n < 2 ? EndSegments{} : EndsOf(buffer, n);
    try {
        std::vector<ShapePoint> longer;
        int64_t capacity = kShapeReadPoints;
        while (n == capacity && capacity < INT32_MAX) {
            // Doubling in 64 bits and clamping keeps the capacity from overflowing int32_t.
            capacity = std::min<int64_t>(capacity * 2, INT32_MAX);
            longer.resize(static_cast<size_t>(capacity));
            n = SHAPE_GetLinkShape(code, static_cast<int32_t>(capacity), longer.data(), shapes);
        }
        return n < 2 ? EndSegments{} : EndsOf(longer.data(), n);
    } catch (...) {
        return EndSegments{};  // no memory for the long shape: cannot be judged
    }
}

bool SlotLinkCode(const NodeLinkIndex &slots, int slot, int32_t link_count, const DrawMap *draw_map,
                  const double *link_codes, double *code) {
    // A negative link number marks an empty slot and is refused by the range check.
    const int32_t link = slots.link[slot];
    if (link < 0 || link >= link_count) return false;
    // When both sources are given, the DrawMap records win; the code array is only the fallback.
    if (draw_map != nullptr) {
        *code = draw_map[link].code;
        return true;
    }
    if (link_codes == nullptr) return false;
    *code = link_codes[link];
    return true;
}

int JudgeTurn(const EndSegments &arrival, const EndSegments &departure, TurnLimits limits) {
    const EndSegments &p = arrival, &q = departure;
    if (p.count < 2 || q.count < 2) return 0;
    // u runs along the arrival link into the node, w along the departure link away
    // from it, whichever way each shape was digitised.
    Vector u, w;
    // The first pair of coinciding end points, in this order, fixes which end of each shape lies
    // at the node.
    if (Same(p.first, q.first)) {
        u = Between(p.first, p.second);
        w = Between(q.second, q.first);
    } else if (Same(p.first, q.last)) {
        u = Between(p.first, p.second);
        w = Between(q.beforeLast, q.last);
    } else if (Same(p.last, q.first)) {
        u = Between(p.last, p.beforeLast);
        w = Between(q.second, q.first);
    } else if (Same(p.last, q.last)) {
        u = Between(p.last, p.beforeLast);
        w = Between(q.beforeLast, q.last);
    } else {
        return 0;  // the shapes do not meet
    }
    // A segment of no length has no direction; its cosine (-1) would read as a turn back.
    if (IsZero(u) || IsZero(w)) return 0;
    // c is 1 straight on, 0 at a right angle and -1 straight back. A positive side is treated as a
    // left turn and checked against cosLeft; zero and negative sides use cosRight. Straight back
    // has side 0 and c = -1, which is at or below any cosRight, so it counts as a right turn.
    const double c = GEO_CosBetweenVectors(u.x, u.y, w.x, w.y);
    const int side = PLGN_SUB_GetSideOfLine(PlanePoint{0.0, 0.0}, PlanePoint{u.x, u.y}, PlanePoint{w.x, w.y});
    if (side > 0) return limits.cosLeft >= c ? 1 : 0;
    return limits.cosRight >= c ? 1 : 0;
}

int MM_IsRightTurn(int32_t from, int32_t at, int32_t to, double cos_right, double cos_left, int32_t node_count,
                   const CalcNode *nodes, const NodeLinkIndex *node_links, int32_t link_count, const DrawMap *draw_map,
                   const double *link_codes, const ShapeState *shapes) {
    if (nodes == nullptr || node_links == nullptr || at < 0 || at >= node_count) return 0;
    const int s = SlotToward(nodes[at], from);
    const int t = SlotToward(nodes[at], to);
    if (s < 0 || t < 0) return 0;
    double arrival_code = 0.0, departure_code = 0.0;
    if (!SlotLinkCode(node_links[at], s, link_count, draw_map, link_codes, &arrival_code) ||
        !SlotLinkCode(node_links[at], t, link_count, draw_map, link_codes, &departure_code))
        return 0;
    const EndSegments arrival = ReadLinkEnds(arrival_code, shapes);
    // The arrival is checked before the departure shape is read, which spares the second read when
    // the first already rules the turn out.
    if (arrival.count < 2) return 0;
    return JudgeTurn(arrival, ReadLinkEnds(departure_code, shapes), TurnLimits{cos_right, cos_left});
}

}  // namespace kvr
