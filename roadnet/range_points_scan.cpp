// The range points by the literal scan: every node's cost against the limit,
// then every link with a reached end and one shape read per link. The
// definition the fast path (range_points.cpp) is checked against.
#include "roadnet/range_points.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "roadnet/network_access.h"
#include "roadnet/range_point_terms.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

using namespace range_terms;

double DDIJ_SUB_GetPolylineLength(const Point *points, int32_t first, int32_t last) {
    double total = 0.0;
    for (int32_t i = first + 1; i <= last; ++i) total += Length(points[i], points[i - 1]);
    return total;
}

// Adds k = floor(g / step) + 1 points strictly between p and q, splitting the segment into k + 1
// equal parts; neither end is added. For example, g 25 m with step 10 m gives k 3 points, 6.25 m
// apart. Each coordinate is computed as p + j (q - p) / (k + 1) in that order, which the rounded
// results depend on. A zero-length segment still yields one point, equal to p.
void DDIJ_SUB_DensifySegment(double step, const Point &p, const Point &q, PointSink *sink) {
    const double g = Length(p, q);
    const int64_t k = static_cast<int64_t>(g / step) + 1;
    const double parts = static_cast<double>(k + 1);
    for (int64_t j = 1; j <= k; ++j) {
        const double t = static_cast<double>(j);
        sink->Add(p.x + t * (q.x - p.x) / parts, p.y + t * (q.y - p.y) / parts);
    }
}

// Walks the shape from its first point until the reached length, total times fraction, is covered.
// The first point is never added, since its node comes from the node pass. Interior vertices are
// added, and the last vertex is never added as such. When fraction is 1.0 the cut test never
// holds, so the whole shape is densified.
void DDIJ_SUB_AddReachedShapePoints(double step, double fraction, int32_t n, const Point *points, PointSink *sink) {
    if (n < 2) return;
    const double total = DDIJ_SUB_GetPolylineLength(points, 0, n - 1);
    double covered = 0.0;
    for (int32_t i = 1; i < n; ++i) {
        const double s = Length(points[i], points[i - 1]);
        if (total * fraction < covered + s) {
            const double r = total * fraction - covered;
            // A cut at or before this segment's start needs no further points, and a zero-length
            // segment would divide by s.
            if (r <= 0.0 || s <= 0.0) return;
            // The cut point lies r along the segment; for example, on a straight 100 m shape with
            // fraction 0.4 it falls 40 m from the start.
            const Point e{points[i - 1].x + (points[i].x - points[i - 1].x) * r / s,
                          points[i - 1].y + (points[i].y - points[i - 1].y) * r / s};
            DDIJ_SUB_DensifySegment(step, points[i - 1], e, sink);
            sink->Add(e);
            return;
        }
        DDIJ_SUB_DensifySegment(step, points[i - 1], points[i], sink);
        if (i < n - 1) sink->Add(points[i]);
        covered += s;
    }
}

void DDIJ_SUB_GetRangeNodePoints(const LibObject *o, const uint8_t *marks, PointSink *sink) {
    for (int32_t node = 0; node < o->lnCalcNode; ++node) {
        if (marks[node]) sink->Add(NodePoint(o, node));
    }
}

// The link's shape oriented to begin at A's end; the number of points (0 or at least 2).
int32_t ShapeFromA(LibObject *o, int32_t link, int32_t a, ShapePoint *raw, Point *points) {
    // Without a shape file every link gives n = 0, so only the node points come out.
    if (o->lpShape == nullptr) return 0;
    const int32_t n = SHAPE_GetLinkShape(LNK_GetRealLinkCode(o, link), kShapePoints, raw, o->lpShape);
    return OrientFromA(o, n, a, raw, points);
}

// The points of one link whose end A or B (or both) was reached, from its shape
// oriented to begin at A (n points, 0 without a shape).
void AddLinkPoints(const LibObject *o, double step, const Limit &limit, int32_t a, int32_t b, bool ma, bool mb,
                   int32_t n, Point *points, PointSink *sink) {
    // Each value is the part of the link reached from that end within the limit.
    const double fa = DDIJ_SUB_GetReachedFraction(o, a, b, limit);
    const double fb = DDIJ_SUB_GetReachedFraction(o, b, a, limit);
    // When both ends are reached and their parts meet or overlap, the shape is walked once, whole,
    // so that no stretch is emitted twice.
    if (ma && mb && fa + fb >= 1.0) {
        DDIJ_SUB_AddReachedShapePoints(step, 1.0, n, points, sink);
        return;
    }
    if (ma) DDIJ_SUB_AddReachedShapePoints(step, fa, n, points, sink);
    if (mb) {
        // Reverses the caller's buffer in place so the walk starts at B; the next link's
        // ShapeFromA overwrites it.
        std::reverse(points, points + n);
        DDIJ_SUB_AddReachedShapePoints(step, fb, n, points, sink);
    }
}

bool DDIJ_SUB_GetRangeShapePoints(LibObject *o, const uint8_t *marks, const Limit &limit, uint32_t flags,
                                  PointSink *sink) {
    // These are scratch buffers for one link's shape at a time, reused for every link. A failed
    // allocation makes the whole call return false and the result 0.
    auto *raw = static_cast<ShapePoint *>(weq::AllocMem(kShapePoints * sizeof(ShapePoint)));
    auto *points = static_cast<Point *>(weq::AllocMem(kShapePoints * sizeof(Point)));
    if (raw == nullptr || points == nullptr) {
        if (raw != nullptr) weq::FreeMem(raw);
        if (points != nullptr) weq::FreeMem(points);
        return false;
    }
    // These hold the node numbers of the reached extremes in x and y, and stay -1 until the first
    // reached node. A least_x of 0 or more therefore means something was reached.
    int32_t least_x = -1, most_x = -1, least_y = -1, most_y = -1;
    for (int32_t node = 0; node < o->lnCalcNode; ++node) {
        if (!marks[node]) continue;
        const Point p = NodePoint(o, node);
        sink->Add(p);
        if (least_x < 0) least_x = most_x = least_y = most_y = node;
        if (p.x < NodePoint(o, least_x).x) least_x = node;
        if (p.x > NodePoint(o, most_x).x) most_x = node;
        if (p.y < NodePoint(o, least_y).y) least_y = node;
        if (p.y > NodePoint(o, most_y).y) most_y = node;
    }
    if (least_x >= 0) {
        // The densifying step is derived from the spread of the reached nodes.
        const double step = StepOf(o, least_x, most_x, least_y, most_y);
        // Without the link-node index no link is visited.
        const int32_t links = o->lpLinkNodeIndex != nullptr ? o->lnLinkNode : 0;
        for (int32_t link = 0; link < links; ++link) {
            const int32_t a = o->lpLinkNodeIndex[link].nodeA, b = o->lpLinkNodeIndex[link].nodeB;
            if (a < 0 || b < 0 || a >= o->lnCalcNode || b >= o->lnCalcNode) continue;
            if (!marks[a] && !marks[b]) continue;
            const bool both = marks[a] && marks[b];
            // A link with both ends reached needs kBothEnds, and one with a single end reached
            // needs kOneEnd.
            if (both ? !(flags & kBothEnds) : !(flags & kOneEnd)) continue;
            const int32_t n = ShapeFromA(o, link, a, raw, points);
            AddLinkPoints(o, step, limit, a, b, marks[a] != 0, marks[b] != 0, n, points, sink);
        }
    }
    weq::FreeMem(raw);
    weq::FreeMem(points);
    return true;
}

int32_t ScanRangePoints(LibObject *o, int32_t limit_value, int32_t kind, uint32_t flags, int32_t capacity, double *out) {
    // Returns 0 before any search or without node positions covering every node, for a count as
    // well as for a fetch.
    if (o->lnFromNode < 0 || !HasSearchBuffers(o) || o->lpNodeLoc == nullptr || o->lnNodeLoc < o->lnCalcNode) {
        return 0;
    }
    // From the heap rather than fresh pages: a host asks for the count and then
    // the points, and fresh pages of a large network cost more than the search.
    std::vector<uint8_t> reached(static_cast<size_t>(o->lnCalcNode) + 2);
    uint8_t *marks = reached.data();
    const Limit limit = LimitOf(o, limit_value, kind);
    // Marks each node as reached or not by comparing its cost from the last search against the
    // converted limit.
    for (int32_t node = 0; node < o->lnCalcNode; ++node) marks[node] = Reached(o, node, limit) ? 1 : 0;
    PointSink sink(out, capacity);
    // Without a link flag only node positions come out, unrounded, in node-number order.
    if ((flags & (kBothEnds | kOneEnd)) == 0) {
        DDIJ_SUB_GetRangeNodePoints(o, marks, &sink);
    } else {
        if (!DDIJ_SUB_GetRangeShapePoints(o, marks, limit, flags, &sink)) return 0;
        // Each written coordinate is rounded half up to millionths: 135.5470604 becomes
        // 135.547060.
        if (sink.Writes()) {
            for (int32_t i = 0; i < 2 * sink.Count(); ++i) {
                sink.Out()[i] = std::floor(sink.Out()[i] * 1000000.0 + 0.5) / 1000000.0;
            }
        }
    }
    return sink.Count();
}

}  // namespace

namespace reference {
// The reference export only forwards to the scan.
int32_t DDIJ_GetRangePoints(LibObject *lpDs, int32_t limit, int32_t kind, uint32_t flags, int32_t capacity,
                            double *out) {
    return ScanRangePoints(lpDs, limit, kind, flags, capacity, out);
}
}  // namespace reference

}  // namespace kvr
