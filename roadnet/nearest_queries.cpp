/*
 * Answers nearest-node, nearest-link and area queries over a loaded node table, where positions
 * are held in millionths of a degree with one attribute byte per node. Each public function checks
 * its inputs and then takes one of two paths. When Method::kIndex is asked and nodes exist, it
 * walks a NodeGrid box. Otherwise it scans every node in internal-number order, either in the scan
 * namespace or in the grid-less branch. The grid paths break ties by the lower node number, so
 * they pick the same nodes as the scans. Distances are metres on a local plane: 111319 m per
 * degree, with longitude scaled by the cosine of the query latitude. Passes selects nodes by
 * attribute byte, and WriteArea applies the capacity rule shared by the area queries.
 */
#include "roadnet/nearest_queries.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "geometry/plane_geometry.h"
#include "roadnet/derived_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/node_access.h"
#include "roadnet/node_grid.h"

namespace kvr {
namespace {

// Metres per degree of latitude; a degree of longitude is this times the cosine of the latitude.
constexpr double kMetresPerDegree = 111319.0;
// Capacity of the stack buffer DistanceToLink hands to SHAPE_GetLinkShape.
constexpr int32_t kShapeWork = 2048;

// Degrees to radians, then cosine: the east-west shrink factor at latitude y.
double CosOf(double y) { return std::cos(y * 3.141592653589793 / 180.0); }

// Squared metres from (x, y) to a point in degrees.
double SquaredMetres(double x, double y, double c, double px, double py) {
    // Example: 0.0001 degree east at latitude 35 (c about 0.819) is 11.13 m times 0.819, about
    // 9.12 m.
    const double east = (px - x) * c * kMetresPerDegree;
    const double north = (py - y) * kMetresPerDegree;
    return east * east + north * north;
}

// Overload for stored positions: millionths of a degree are turned back into degrees first.
double SquaredMetres(double x, double y, double c, int32_t nx, int32_t ny) {
    return SquaredMetres(x, y, c, nx / 1000000.0, ny / 1000000.0);
}

// The low byte is a mask. Without bit 0x100 a node passes when it has none of the mask bits; with
// 0x100 it passes when it has any of them. So flags 0 pass every node, 0x01 rejects an attribute
// of 0x01, 0x101 accepts only such nodes, and 0x100 alone (empty mask) passes none.
bool Passes(uint8_t attribute, uint32_t flags) {
    const uint8_t mask = static_cast<uint8_t>(flags & 0xFF);
    return (flags & 0x100) ? (attribute & mask) != 0 : (attribute & mask) == 0;
}

bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }

// The nodes a query may read: none without the positions and attributes.
int32_t NodeCount(const LibObject *lpDs) {
    // Without positions or attributes every query sees zero nodes; a negative stored count is read
    // as zero.
    if (lpDs == nullptr || lpDs->lpNodeLoc == nullptr || lpDs->lpNodeAttribute == nullptr) return 0;
    return std::max(lpDs->lnNodeLoc, 0);
}

std::shared_ptr<const NodeGrid> GridFor(const LibObject *lpDs, Method method) {
    // A null grid selects the scan paths: for any other method, or when there are no nodes.
    return method == Method::kIndex && NodeCount(lpDs) > 0 ? NodeGridOf(lpDs) : nullptr;
}

// Calls f(node, x, y) for at least every node within `metres` of (x, y), in a
// box of the stored units; by the grid when there is one, else every node.
template <class F>
void ForNodesNear(const LibObject *lpDs, const NodeGrid *grid, double x, double y, double c, double metres, F &&f) {
    // Without a grid every node is offered, and the callers do the distance test themselves.
    if (grid == nullptr) {
        const int32_t n = NodeCount(lpDs);
        for (int32_t i = 0; i < n; ++i) f(i, lpDs->lpNodeLoc[i].x, lpDs->lpNodeLoc[i].y);
        return;
    }
    // The box is widened by a tiny factor plus 2 millionths, so that rounding in the
    // metres-to-millionths conversion cannot drop a node lying exactly at the radius. Example: 100
    // m gives dy of about 898.3 + 2 millionths.
    const double slack = 1.0 + 1e-9;
    const double dy = metres / kMetresPerDegree * slack * 1000000.0 + 2.0;
    const double ac = std::fabs(c);
    // Near the poles the cosine approaches zero, so the east-west extent becomes unbounded instead
    // of dividing by zero.
    const double dx = ac > 1e-12 ? metres / (ac * kMetresPerDegree) * slack * 1000000.0 + 2.0 : 1e18;
    grid->ForEachInBox(x * 1000000.0 - dx, x * 1000000.0 + dx, y * 1000000.0 - dy, y * 1000000.0 + dy,
                       [&](const NodeGrid::Entry &e) { f(e.node, e.x, e.y); });
}

// Writes the area's nodes: `nodes` ascending; the capacity rule of the area queries.
int32_t WriteArea(const LibObject *lpDs, int32_t *count, double *codes, std::vector<int32_t> &nodes, bool sorted) {
    // A null buffer asks only for the number found; capacity is ignored and nothing is written.
    if (codes == nullptr) {
        const int32_t found = static_cast<int32_t>(nodes.size());
        if (count != nullptr) *count = found;
        return found;
    }
    // A null or non-positive count means a capacity of 0, so nothing is written and 0 is returned.
    const size_t capacity = count != nullptr && *count > 0 ? static_cast<size_t>(*count) : 0;
    const size_t written = std::min(capacity, nodes.size());
    if (!sorted) {
        // Grid results arrive in grid order. nth_element moves the `written` lowest node numbers
        // to the front, then sort orders them, so both the kept set and its order match the scan.
        // Example: {6, 2, 0, 1} at capacity 2 gives {0, 1}.
        if (written < nodes.size()) std::nth_element(nodes.begin(), nodes.begin() + written, nodes.end());
        std::sort(nodes.begin(), nodes.begin() + written);
    }
    for (size_t i = 0; i < written; ++i) codes[i] = lpDs->lpNodeLoc[nodes[i]].code;
    if (count != nullptr) *count = static_cast<int32_t>(written);
    return static_cast<int32_t>(written);
}

int32_t NotFoundArea(int32_t *count) {
    if (count != nullptr) *count = 0;
    return 0;
}

// The literal scans: every node in internal-number order.
namespace scan {

double NearestNodeEx(const LibObject *lpDs, double x, double y, double range, uint32_t flags) {
    // The query point is truncated to millionths, the units of the stored positions, and all
    // comparisons below are made in those units.
    const double x0 = std::trunc(x * 1000000.0), y0 = std::trunc(y * 1000000.0);
    // Range is in degrees; anything above 100 is capped at 100 degrees (100000000 millionths).
    const double limit = range > 100.0 ? 100000000.0 : std::trunc(range * 1000000.0);
    const double c = CosOf(y), c2 = c * c;
    const int32_t n = NodeCount(lpDs);
    // The square window starts at 0.01 degree, or at the limit if smaller, and grows tenfold until
    // a node falls inside. Example: range 1.0 tries 10000, 100000 and 1000000 millionths, then
    // gives -1. A range of zero or less makes one pass with an empty window and returns -1.
    double w = std::min(limit, 10000.0);
    for (;;) {
        int32_t best = -1;
        double best_d = 0;
        for (int32_t i = 0; i < n; ++i) {
            if (!Passes(lpDs->lpNodeAttribute[i], flags)) continue;
            const double nx = lpDs->lpNodeLoc[i].x, ny = lpDs->lpNodeLoc[i].y;
            // Open window: a node exactly w away along an axis is outside at this width and is
            // only picked up at the next one.
            if (!(x0 - w < nx && nx < x0 + w && y0 - w < ny && ny < y0 + w)) continue;
            const double d = (nx - x0) * (nx - x0) * c2 + (ny - y0) * (ny - y0);
            // Squared distances scaled by c2 on the east axis, so only their order matters. Strict
            // < keeps the lowest-numbered node among equals.
            if (best < 0 || d < best_d) best = i, best_d = d;
        }
        if (best >= 0) return lpDs->lpNodeLoc[best].code;
        // std::min makes w land exactly on the limit, which ends the loop.
        if (w == limit) return -1.0;
        w = std::min(w * 10.0, limit);
    }
}

// bound is in squared metres and shrinks to each better distance, so every later node must be
// strictly nearer; the first node in number order wins a tie.
double NearestNodeByMeter(const LibObject *lpDs, double x, double y, double bound, uint32_t flags) {
    const double c = CosOf(y);
    const int32_t n = NodeCount(lpDs);
    int32_t best = -1;
    for (int32_t i = 0; i < n; ++i) {
        if (!Passes(lpDs->lpNodeAttribute[i], flags)) continue;
        const double d = SquaredMetres(x, y, c, lpDs->lpNodeLoc[i].x, lpDs->lpNodeLoc[i].y);
        if (d < bound) best = i, bound = d;
    }
    return best < 0 ? -1.0 : lpDs->lpNodeLoc[best].code;
}

// Keeps the `wanted` nearest nodes within r2, sorted by squared distance. The caller ensures
// wanted is at least 1, and if the arrays cannot be allocated the result is 0.
int32_t EnumNearNodes(const LibObject *lpDs, int32_t wanted, double *out, double x, double y, double r2,
                      uint32_t flags) {
    const size_t n = static_cast<size_t>(wanted);
    std::vector<double> codes, dist;
    try {
        codes.assign(n + 2, 0.0);
        dist.assign(n + 2, DBL_MAX);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    size_t kept = 0;
    const double c = CosOf(y);
    const int32_t count = NodeCount(lpDs);
    for (int32_t i = 0; i < count; ++i) {
        if (!Passes(lpDs->lpNodeAttribute[i], flags)) continue;
        const double d = SquaredMetres(x, y, c, lpDs->lpNodeLoc[i].x, lpDs->lpNodeLoc[i].y);
        // dist[n - 1] stays DBL_MAX until n nodes are kept, so the first n qualifying nodes all
        // enter; after that a node must be strictly nearer than the current n-th. The radius test
        // itself is inclusive.
        if (!(d < dist[n - 1] && d <= r2)) continue;
        size_t place = 0;
        while (place < kept && dist[place] <= d) ++place;
        if (place >= n) continue;
        kept = std::min(kept + 1, n);
        // Shifts the tail down one slot; the entry in the last slot drops off.
        for (size_t k = n - 1; k > place; --k) codes[k] = codes[k - 1], dist[k] = dist[k - 1];
        codes[place] = lpDs->lpNodeLoc[i].code;
        dist[place] = d;
    }
    std::copy(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(kept), out);
    return static_cast<int32_t>(kept);
}

}  // namespace scan

bool InsideRect(double nx, double ny, double left, double top, double right, double bottom) {
    // Strict on all four sides, with top the larger latitude, so a node on an edge is outside.
    return left < nx && nx < right && bottom < ny && ny < top;
}

}  // namespace

double NearestNodeEx(const LibObject *lpDs, double x, double y, double range, uint32_t flags, Method method) {
    // A NaN range gives -1; an infinite range is capped at 100 degrees like any range above 100.
    if (!Finite(x, y) || std::isnan(range)) return -1.0;
    const auto grid = GridFor(lpDs, method);
    if (grid == nullptr) return scan::NearestNodeEx(lpDs, x, y, range, flags);
    const double x0 = std::trunc(x * 1000000.0), y0 = std::trunc(y * 1000000.0);
    const double limit = range > 100.0 ? 100000000.0 : std::trunc(range * 1000000.0);
    const double c = CosOf(y), c2 = c * c;
    double w = std::min(limit, 10000.0);
    for (;;) {
        int32_t best = -1;
        double best_d = 0;
        grid->ForEachInBox(x0 - w, x0 + w, y0 - w, y0 + w, [&](const NodeGrid::Entry &e) {
            const double nx = e.x, ny = e.y;
            // The scan's open-window test is applied to each grid entry, so the candidates match
            // the scan's at every width.
            if (!(x0 - w < nx && nx < x0 + w && y0 - w < ny && ny < y0 + w)) return;
            if (!Passes(lpDs->lpNodeAttribute[e.node], flags)) return;
            const double d = (nx - x0) * (nx - x0) * c2 + (ny - y0) * (ny - y0);
            // The grid visits nodes in its own order, so an equal distance goes to the lower node
            // number, as in the scan.
            if (best < 0 || d < best_d || (d == best_d && e.node < best)) best = e.node, best_d = d;
        });
        if (best >= 0) return lpDs->lpNodeLoc[best].code;
        if (w == limit) return -1.0;
        w = std::min(w * 10.0, limit);
    }
}

double NearestNodeByMeter(const LibObject *lpDs, double x, double y, uint32_t radius, uint32_t flags, Method method) {
    // The bound is (r + 1) * r of the radius read as a 32-bit integer, r + 1 taken
    // in 32 bits too: from 2^31 on r is negative and the product may still be a
    // (large) positive bound; 0, 2^31 - 1 and 2^32 - 1 give none and find nothing.
    const int32_t r = static_cast<int32_t>(radius);
    const int32_t next = static_cast<int32_t>(radius + 1u);
    // Example: radius 10 gives a bound of 11 * 10 = 110 squared metres. A node 10.4 m away
    // (108.16) is found; one 10.5 m away (110.25) is not.
    double bound = static_cast<double>(next) * static_cast<double>(r);
    if (!Finite(x, y) || bound <= 0.0) return -1.0;
    const auto grid = GridFor(lpDs, method);
    if (grid == nullptr) return scan::NearestNodeByMeter(lpDs, x, y, bound, flags);
    const double c = CosOf(y);
    int32_t best = -1;
    // The box spans the square root of the bound in metres, which covers every node whose squared
    // distance can be below it.
    ForNodesNear(lpDs, grid.get(), x, y, c, std::sqrt(bound), [&](int32_t i, int32_t nx, int32_t ny) {
        if (!Passes(lpDs->lpNodeAttribute[i], flags)) return;
        const double d = SquaredMetres(x, y, c, nx, ny);
        // Strict < as in the scan; an equal distance replaces the current best only when it has a
        // lower number.
        if (d < bound || (d == bound && best >= 0 && i < best)) best = i, bound = d;
    });
    return best < 0 ? -1.0 : lpDs->lpNodeLoc[best].code;
}

double DistanceToNode(const LibObject *lpDs, double x, double y, double code) {
    // Returns -1 when no nodes are readable or the code has no internal number; otherwise the
    // plain metres to the node, not squared.
    if (NodeCount(lpDs) == 0) return -1.0;
    const int32_t node = DDIJ_GetInternalNodeCode(lpDs, code, nullptr);
    if (node < 0 || node >= NodeCount(lpDs)) return -1.0;
    return std::sqrt(SquaredMetres(x, y, CosOf(y), lpDs->lpNodeLoc[node].x, lpDs->lpNodeLoc[node].y));
}

double DistanceToLink(const ShapeState *shapes, double x, double y, double code, double *px, double *py) {
    ShapePoint points[kShapeWork];
    // A null shape state or a fetch of fewer than two points leaves no segment. The result is then
    // sqrt(DBL_MAX), and 0, 0 is written as the nearest point.
    const int32_t n = shapes != nullptr ? SHAPE_GetLinkShape(code, kShapeWork, points, shapes) : -1;
    if (n > 1) SHAPE_OrientShape(x, y, n, points);
    const double c = CosOf(y);
    double best = DBL_MAX, bx = 0.0, by = 0.0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double xi = points[i].x / 1000000.0, yi = points[i].y / 1000000.0;
        const double xj = points[i + 1].x / 1000000.0, yj = points[i + 1].y / 1000000.0;
        // Segment vector in degrees with the east part scaled by c. t is the point's projection
        // along it: below 0 clamps to the start, above 1 to the end.
        const double dx = (xj - xi) * c, dy = yj - yi;
        const double dd = dx * dx + dy * dy;
        // Zero-length segments are skipped to avoid dividing by zero.
        if (dd == 0.0) continue;
        const double t = (((x - xi) * c) * dx + (y - yi) * dy) / dd;
        double qx, qy;
        if (t < 0) {
            qx = xi, qy = yi;
        } else if (t > 1) {
            qx = xj, qy = yj;
        } else {
            // The foot point is taken back to degrees by dividing the east part by c. Example: for
            // a segment from (0, 0) to (10.4 m, 0) and the point (5, 3), t is about 0.48 and the
            // foot is at 5 m east, 3 m away.
            qx = xi + t * dx / c, qy = yi + t * dy;
        }
        const double d = SquaredMetres(x, y, c, qx, qy);
        // Strict <: the earliest segment wins an equal distance.
        if (d < best) best = d, bx = qx, by = qy;
    }
    if (px != nullptr) *px = bx;
    if (py != nullptr) *py = by;
    return std::sqrt(best);
}

double NearestLink(LibObject *lpDs, const ShapeState *shapes, double x, double y, int32_t radius, uint32_t flags,
                   double *px, double *py, Method method) {
    // 0.0 means no link. It is returned for bad input, no calc attributes, no nodes or no links,
    // and in those cases px and py are not touched.
    if (!Finite(x, y) || radius < 0 || lpDs == nullptr || lpDs->lpCalcAttribute == nullptr) return 0.0;
    const int32_t node_count = NodeCount(lpDs);
    if (node_count == 0) return 0.0;
    const int32_t link_count = LNK_GetLinkCount(lpDs);
    if (link_count <= 0) return 0.0;
    // Indexed by internal link number, with link_count itself accepted below, hence the extra
    // slot.
    std::vector<uint8_t> marks(static_cast<size_t>(link_count) + 1, 0);
    const double r2 = static_cast<double>(radius) * radius;
    const double c = CosOf(y);
    const auto grid = GridFor(lpDs, method);
    ForNodesNear(lpDs, grid.get(), x, y, c, static_cast<double>(radius), [&](int32_t node, int32_t nx, int32_t ny) {
        // Only nodes strictly inside the radius offer links, so radius 0 finds none.
        if (!(SquaredMetres(x, y, c, nx, ny) < r2)) return;
        NodeLinkIndex record;
        if (!LNK_ReadNodeLinkIndex(lpDs, node, &record)) return;
        for (int32_t k = 0; k < kSlotCount; ++k) {
            const int32_t link = record.link[k];
            if (link < 0 || link > link_count) continue;
            // Each node has kSlotCount link slots, and each slot has its own calc attribute at
            // node * kSlotCount + k, which the flags filter.
            if (Passes(lpDs->lpCalcAttribute[static_cast<size_t>(node) * kSlotCount + k], flags))
                marks[static_cast<size_t>(link)] = 1;
        }
    });
    // A marked link wins when its shape passes within radius + 0.5 m; ties keep the lower internal
    // link number.
    double answer = 0.0, bound = radius + 0.5, ax = 0.0, ay = 0.0;
    for (size_t link = 0; link < marks.size(); ++link) {
        if (!marks[link]) continue;
        const double code = LNK_GetRealLinkCode(lpDs, static_cast<int32_t>(link));
        // Links whose real code is not positive are skipped, which keeps 0.0 free to mean none.
        if (!(code > 0)) continue;
        double qx = 0.0, qy = 0.0;
        const double d = DistanceToLink(shapes, x, y, code, &qx, &qy);
        if (d >= 0 && d < bound) answer = code, bound = d, ax = qx, ay = qy;
    }
    // The nearest point is written only when a link is found.
    if (answer != 0.0) {
        if (px != nullptr) *px = ax;
        if (py != nullptr) *py = ay;
    }
    return answer;
}

int32_t EnumNearNodes(const LibObject *lpDs, int32_t *count, double *codes, double x, double y, int32_t radius,
                      uint32_t flags, Method method) {
    // A null count or buffer, or a capacity below 1, returns 0 without touching count. Bad
    // coordinates or a negative radius set count to 0.
    if (count == nullptr || codes == nullptr || *count < 1) return 0;
    if (!Finite(x, y) || radius < 0) return NotFoundArea(count);
    const double r2 = static_cast<double>(radius) * radius;
    const auto grid = GridFor(lpDs, method);
    if (grid == nullptr) return *count = scan::EnumNearNodes(lpDs, *count, codes, x, y, r2, flags);
    const double c = CosOf(y);
    std::vector<std::pair<double, int32_t>> found;
    ForNodesNear(lpDs, grid.get(), x, y, c, static_cast<double>(radius), [&](int32_t i, int32_t nx, int32_t ny) {
        if (!Passes(lpDs->lpNodeAttribute[i], flags)) return;
        const double d = SquaredMetres(x, y, c, nx, ny);
        // Inclusive radius, unlike the strict bound of the by-metre query.
        if (d <= r2 && d < DBL_MAX) found.emplace_back(d, i);
    });
    const size_t kept = std::min(found.size(), static_cast<size_t>(*count));
    // Pairs sort by distance, then by node number, matching the order the scan builds by
    // insertion.
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept), found.end());
    for (size_t k = 0; k < kept; ++k) codes[k] = lpDs->lpNodeLoc[found[k].second].code;
    // count becomes the number written, nearest first.
    return *count = static_cast<int32_t>(kept);
}

int32_t NodesWithinRange(const LibObject *lpDs, int32_t *count, double *codes, double x, double y, int32_t radius,
                         uint32_t flags, Method method) {
    if (!Finite(x, y) || radius < 0 || NodeCount(lpDs) == 0) return NotFoundArea(count);
    const double r2 = static_cast<double>(radius) * radius;
    const double c = CosOf(y);
    const auto grid = GridFor(lpDs, method);
    std::vector<int32_t> nodes;
    ForNodesNear(lpDs, grid.get(), x, y, c, static_cast<double>(radius), [&](int32_t i, int32_t nx, int32_t ny) {
        // Inclusive radius: a node exactly at the radius counts. Example: radius 31 from a node
        // takes a node 30 m away.
        if (Passes(lpDs->lpNodeAttribute[i], flags) && SquaredMetres(x, y, c, nx, ny) <= r2) nodes.push_back(i);
    });
    // Scan results are already in node-number order; grid results are sorted in WriteArea.
    return WriteArea(lpDs, count, codes, nodes, grid == nullptr);
}

int32_t NodesWithinRect(const LibObject *lpDs, int32_t *count, double *codes, double left, double top, double right,
                        double bottom, uint32_t flags, Method method) {
    // The rectangle is given in degrees; any non-finite corner, or an empty node table, yields
    // nothing.
    if (!Finite(left, top) || !Finite(right, bottom) || NodeCount(lpDs) == 0) return NotFoundArea(count);
    std::vector<int32_t> nodes;
    auto test = [&](int32_t i, int32_t nx, int32_t ny) {
        if (Passes(lpDs->lpNodeAttribute[i], flags) &&
            InsideRect(nx / 1000000.0, ny / 1000000.0, left, top, right, bottom))
            nodes.push_back(i);
    };
    const auto grid = GridFor(lpDs, method);
    if (grid == nullptr) {
        for (int32_t i = 0; i < NodeCount(lpDs); ++i) test(i, lpDs->lpNodeLoc[i].x, lpDs->lpNodeLoc[i].y);
    } else {
        // The grid box is widened by 2 millionths; InsideRect then applies the exact strict test.
        grid->ForEachInBox(left * 1000000.0 - 2, right * 1000000.0 + 2, bottom * 1000000.0 - 2, top * 1000000.0 + 2,
                           [&](const NodeGrid::Entry &e) { test(e.node, e.x, e.y); });
    }
    return WriteArea(lpDs, count, codes, nodes, grid == nullptr);
}

int32_t NodesWithinPolygon(const LibObject *lpDs, int32_t *count, double *codes, int32_t points, const double *ring,
                           uint32_t flags, Method method) {
    // The ring is `points` x, y pairs in degrees. Fewer than one point, a null ring or any
    // non-finite vertex finds nothing.
    if (points < 1 || ring == nullptr || NodeCount(lpDs) == 0) return NotFoundArea(count);
    std::vector<PlanePoint> plane(static_cast<size_t>(points));
    for (size_t k = 0; k < plane.size(); ++k) {
        plane[k] = PlanePoint{ring[2 * k], ring[2 * k + 1]};
        if (!Finite(plane[k].x, plane[k].y)) return NotFoundArea(count);
    }
    double min_x = plane[0].x, max_x = plane[0].x, min_y = plane[0].y, max_y = plane[0].y;
    for (const PlanePoint &p : plane) {
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    std::vector<int32_t> nodes;
    auto test = [&](int32_t i, int32_t nx, int32_t ny) {
        if (!Passes(lpDs->lpNodeAttribute[i], flags)) return;
        const double px = nx / 1000000.0, py = ny / 1000000.0;
        // Inclusive bounding-box filter before the exact point-in-polygon test, which also
        // receives the ring's latitude bounds.
        if (!(min_x <= px && px <= max_x && min_y <= py && py <= max_y)) return;
        if (PLGN_SUB_IsPointInPolygon(px, py, min_y, max_y, static_cast<uint32_t>(points), plane.data()))
            nodes.push_back(i);
    };
    const auto grid = GridFor(lpDs, method);
    if (grid == nullptr) {
        for (int32_t i = 0; i < NodeCount(lpDs); ++i) test(i, lpDs->lpNodeLoc[i].x, lpDs->lpNodeLoc[i].y);
    } else {
        grid->ForEachInBox(min_x * 1000000.0 - 2, max_x * 1000000.0 + 2, min_y * 1000000.0 - 2,
                           max_y * 1000000.0 + 2, [&](const NodeGrid::Entry &e) { test(e.node, e.x, e.y); });
    }
    // Same capacity and ordering rule as the other area queries.
    return WriteArea(lpDs, count, codes, nodes, grid == nullptr);
}

}  // namespace kvr
