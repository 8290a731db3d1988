// A point or an area against the loaded network: the nearest node three ways,
// the nearest link, distances to a node or a link's shape, the nodes near a
// point nearest first, and the nodes inside a circle, a rectangle or a polygon.
// Each scans the node array in internal-number order.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "KVRLIB40.h"
#include "utility/page_alloc.h"
#include "formats/network_files.h"
#include "formats/shape_files.h"
#include "geometry/plane_geometry.h"
#include "roadnet/default_twin.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/object_registry.h"
#include "roadnet/shape_files.h"
#include "utility/export_guard.h"

namespace kvr {
namespace {

// Answers point and area queries against an object's node array. The queries are: nearest node by
// a widening degree window or by metres, nearest link through its shape, distance to a link's
// shape, the nearest nodes up to a capacity, and the nodes inside a circle, rectangle or polygon.
// Node positions are integers in millionths of a degree. Origin turns them into squared metres by
// scaling east-west offsets with the cosine of the caller's latitude and both axes by
// kMetresPerDegree. Passes applies the same attribute byte filter to every node or link slot. The
// KVR50_ADMN_ exports wrap the KVR50_DDIJ_ exports in WithNodeData, which loads node locations and
// opens shapes when the object lacks them, and the KVR_ exports run a KVR50_ form on the default
// object through OnDefaultObject.
constexpr double kMetresPerDegree = 111319.0;
// Size of the point buffer DistanceToLink allocates on each call, also passed to
// SHAPE_GetLinkShape as its limit.
constexpr int32_t kShapePoints = 2048;

// The caller's point: degrees and the cosine of its latitude.
struct Origin {
    // x and y are in degrees; c is worked out once from the caller's latitude, so every distance
    // in a query uses the same east-west scale.
    double x, y, c;
    Origin(double px, double py) : x(px), y(py), c(std::cos(py * 3.141592653589793 / 180.0)) {}
    double Squared(double nx, double ny) const {
        // Example: at latitude 60, c is 0.5, so 0.001 degree east is about 55.7 m and 0.001 degree
        // north about 111.3 m; the result is in squared metres.
        const double ew = (nx - x) * c * kMetresPerDegree, ns = (ny - y) * kMetresPerDegree;
        return ew * ew + ns * ns;
    }
    // Divides by 1e6 because NodeLoc stores millionths of a degree.
    double SquaredToNode(const NodeLoc &n) const { return Squared(n.x / 1000000.0, n.y / 1000000.0); }
};

// The attribute filter: the low byte a mask; 0x100 takes bytes that share a bit
// with it, else bytes that share none.
bool Passes(uint8_t attribute, uint32_t flags) {
    // Example: flags 0x104 with attribute 0x05 shares bit 0x04 and passes, while flags 0x004
    // rejects it. Flags 0 passes every attribute, and flags 0x100 alone passes none.
    const bool shares = (attribute & (flags & 0xFF)) != 0;
    return (flags & 0x100) ? shares : !shares;
}

// With no node array the count is 0, so every scan below runs zero times.
int32_t NodeCount(const LibObject *o) { return o->lpNodeLoc != nullptr ? o->lnNodeLoc : 0; }

bool NodePasses(const LibObject *o, int32_t node, uint32_t flags) {
    // A missing attribute array reads as attribute 0, which passes flags 0 and fails any filter
    // with 0x100 set.
    return Passes(o->lpNodeAttribute != nullptr ? o->lpNodeAttribute[node] : 0, flags);
}

bool Finite(double v) { return std::isfinite(v); }

double NearestNodeEx(const LibObject *o, double x, double y, double range, uint32_t flags) {
    // The range is in degrees; a negative or non-finite input gives -1 without any scan.
    if (!Finite(x) || !Finite(y) || !Finite(range) || range < 0.0) return -1.0;
    const int64_t x0 = static_cast<int64_t>(x * 1000000), y0 = static_cast<int64_t>(y * 1000000);
    // Window half-width in millionths of a degree; any range above 100 degrees is clamped to 100
    // degrees.
    const int64_t limit = range > 100.0 ? 100000000 : static_cast<int64_t>(range * 1000000);
    const double c = std::cos(y * 3.141592653589793 / 180.0);
    // Starts at 0.01 degree, or at the limit if that is smaller, and widens tenfold after each
    // pass that finds nothing. Example: range 1.0 gives a limit of 1000000 and windows of 10000,
    // 100000 and 1000000, so at most three scans.
    int64_t w = std::min<int64_t>(limit, 10000);
    for (;;) {
        int32_t best = -1;
        double best_d = 0.0;
        for (int32_t n = 0; n < NodeCount(o); ++n) {
            const NodeLoc &p = o->lpNodeLoc[n];
            // Open box: a node exactly w millionths away on either axis is outside this pass.
            if (!(x0 - w < p.x && p.x < x0 + w && y0 - w < p.y && p.y < y0 + w) || !NodePasses(o, n, flags)) continue;
            const double dx = static_cast<double>(p.x - x0), dy = static_cast<double>(p.y - y0);
            // Squared distance in millionths with the east-west part scaled by c squared; only the
            // order of distances matters here, so it is never turned into metres.
            const double d = dx * dx * c * c + dy * dy;
            // Strict less-than keeps the lowest internal number among equal distances.
            if (best < 0 || d < best_d) {
                best = n;
                best_d = d;
            }
        }
        if (best >= 0) return o->lpNodeLoc[best].code;
        // An empty pass at the full limit ends the search with -1.
        if (w >= limit) return -1.0;
        w = std::min(w * 10, limit);
    }
}

double NearestNodeByMeter(const LibObject *o, double x, double y, uint32_t radius, uint32_t flags) {
    if (!Finite(x) || !Finite(y)) return -1.0;
    const Origin at(x, y);
    const double r = static_cast<double>(static_cast<int32_t>(radius));
    // bound starts at r*(r+1), just above r squared, so a node at exactly the radius still counts.
    // Example: radius 100 gives 10100 squared metres, about 100.5 m.
    double bound = (r + 1.0) * r;
    int32_t best = -1;
    for (int32_t n = 0; n < NodeCount(o); ++n) {
        if (!NodePasses(o, n, flags)) continue;
        const double d = at.SquaredToNode(o->lpNodeLoc[n]);
        // Each new best shrinks the bound, and strict less-than keeps the lowest internal number
        // on ties.
        if (d < bound) {
            bound = d;
            best = n;
        }
    }
    return best >= 0 ? o->lpNodeLoc[best].code : -1.0;
}

double DistanceToLink(LibObject *o, double x, double y, double code, double *nx, double *ny) {
    // A fresh buffer is taken on each call and freed before the return; a failed allocation gives
    // DBL_MAX.
    auto *raw = static_cast<ShapePoint *>(weq::AllocMem(kShapePoints * sizeof(ShapePoint)));
    if (raw == nullptr) return DBL_MAX;
    // With no shape state, or fewer than two points, n ends at 0, so no segment is measured and
    // the out-points come back as 0,0.
    int32_t n = o->lpShape != nullptr ? SHAPE_GetLinkShape(code, kShapePoints, raw, o->lpShape) : 0;
    if (n >= 2) {
        SHAPE_OrientShape(x, y, n, raw);
    } else {
        n = 0;
    }
    const Origin at(x, y);
    double best = DBL_MAX, bx = 0.0, by = 0.0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const double xi = raw[i].x / 1000000.0, yi = raw[i].y / 1000000.0;
        const double xj = raw[i + 1].x / 1000000.0, yj = raw[i + 1].y / 1000000.0;
        // Segment offsets in degrees with longitude scaled by c, so the projection below works in
        // a locally square plane.
        const double dx = (xj - xi) * at.c, dy = yj - yi;
        const double dd = dx * dx + dy * dy;
        // A zero-length segment from repeated points is skipped, which keeps t from dividing by
        // zero.
        if (dd == 0.0) continue;
        // t places the point's projection along the segment: below 0 it is clamped to the first
        // end, above 1 to the second. Example: segment (0,0) to (0,0.002) with point (0.001,0.001)
        // gives t 0.5 at (0,0.001).
        const double t = (((x - xi) * at.c) * dx + (y - yi) * dy) / dd;
        double px, py;
        if (t < 0) {
            px = xi, py = yi;
        } else if (t > 1) {
            px = xj, py = yj;
        } else {
            // Dividing by c turns the scaled east-west offset back into degrees of longitude.
            px = xi + t * dx / at.c, py = yi + t * dy;
        }
        // Each candidate is measured in squared metres through Origin, so segments of different
        // orientation compare fairly.
        const double d = at.Squared(px, py);
        if (d < best) {
            best = d;
            bx = px;
            by = py;
        }
    }
    weq::FreeMem(raw);
    if (nx != nullptr) *nx = bx;
    if (ny != nullptr) *ny = by;
    // The square root gives metres to the nearest point of the shape.
    return std::sqrt(best);
}

double NearestLink(LibObject *o, double x, double y, int32_t radius, uint32_t flags, double *nx, double *ny) {
    // 0.0 is the no-link answer, given for a non-finite point or an object with no nodes.
    if (!Finite(x) || !Finite(y) || NodeCount(o) == 0) return 0.0;
    const int32_t links = LNK_GetLinkCount(o);
    // One mark per internal link number plus a spare. A link is marked when some node within the
    // radius lists it in a slot whose attribute passes the filter.
    std::vector<uint8_t> marks(static_cast<size_t>(links) + 1, 0);
    const Origin at(x, y);
    const double r2 = static_cast<double>(radius) * static_cast<double>(radius);
    for (int32_t n = 0; n < NodeCount(o); ++n) {
        // Only nodes strictly inside radius metres put forward candidate links.
        if (!(at.SquaredToNode(o->lpNodeLoc[n]) < r2)) continue;
        NodeLinkIndex slots{};
        // A node whose link index cannot be read adds no candidates.
        if (LNK_ReadNodeLinkIndex(o, n, &slots) != 1) continue;
        for (int32_t k = 0; k < kSlotCount; ++k) {
            const int32_t link = slots.link[k];
            // Empty or out-of-range slots are skipped before marks is indexed.
            if (link < 0 || link >= links) continue;
            // Slot attributes are stored eight to a node at node*8+slot, and the index is computed
            // in 64 bits.
            const uint8_t attribute = o->lpCalcAttribute != nullptr ? o->lpCalcAttribute[8 * int64_t{n} + k] : 0;
            if (Passes(attribute, flags)) marks[link] = 1;
        }
    }
    // The bound starts half a metre past the radius. Example: radius 50 accepts a shape 50.4 m
    // away but not one 50.5 m away.
    double bound = radius + 0.5, answer = 0.0, ax = 0.0, ay = 0.0;
    for (int32_t link = 0; link < links; ++link) {
        if (!marks[link]) continue;
        const double code = LNK_GetRealLinkCode(o, link);
        // Skipping codes that are not above zero keeps 0.0 free to mean that no link was found.
        if (!(code > 0.0)) continue;
        double px = 0.0, py = 0.0;
        const double d = DistanceToLink(o, x, y, code, &px, &py);
        // Strict less-than keeps the lowest internal link number on ties. A link whose shape was
        // not read measures far beyond any int32 radius, so it never wins.
        if (d >= 0.0 && d < bound) {
            bound = d;
            answer = code;
            ax = px;
            ay = py;
        }
    }
    // The out-points are written only when a link was found; otherwise the caller's values are
    // left as they were.
    if (answer != 0.0) {
        if (nx != nullptr) *nx = ax;
        if (ny != nullptr) *ny = ay;
    }
    return answer;
}

int32_t EnumNearNodes(const LibObject *o, int32_t *count, double *codes, double x, double y, int32_t radius,
                      uint32_t flags) {
    // A null count or buffer returns 0 and writes nothing.
    if (count == nullptr || codes == nullptr) return 0;
    // On entry *count is the buffer's capacity; on return it is the number of codes written.
    const int32_t wanted = *count;
    // A capacity below 1 or a non-finite point writes 0 to *count and returns 0.
    if (wanted < 1 || !Finite(x) || !Finite(y)) {
        *count = 0;
        return 0;
    }
    std::vector<double> kept_codes, kept_d;
    // The reservation is capped at 4096, so a huge capacity allocates nothing up front.
    kept_codes.reserve(static_cast<size_t>(std::min(wanted, 4096)));
    const Origin at(x, y);
    const double r2 = static_cast<double>(radius) * static_cast<double>(radius);
    for (int32_t n = 0; n < NodeCount(o); ++n) {
        if (!NodePasses(o, n, flags)) continue;
        const double d = at.SquaredToNode(o->lpNodeLoc[n]);
        // A node exactly at the radius is kept; only one strictly beyond it is dropped.
        if (d > r2) continue;
        // Once the list is full, a node enters only if it is strictly nearer than the last entry,
        // which is then dropped. Example: with capacity 2 holding 10 and 20, a node at 20 is
        // skipped and one at 15 leaves 10 and 15.
        if (static_cast<int32_t>(kept_d.size()) == wanted && !(d < kept_d.back())) continue;
        // Among equal distances the earlier node stays first.
        size_t place = 0;
        while (place < kept_d.size() && kept_d[place] <= d) ++place;
        if (static_cast<int32_t>(kept_d.size()) == wanted) {
            kept_d.pop_back();
            kept_codes.pop_back();
        }
        kept_d.insert(kept_d.begin() + static_cast<std::ptrdiff_t>(place), d);
        kept_codes.insert(kept_codes.begin() + static_cast<std::ptrdiff_t>(place), o->lpNodeLoc[n].code);
    }
    // Codes are written nearest first, and slots past the new *count are left untouched.
    for (size_t i = 0; i < kept_codes.size(); ++i) codes[i] = kept_codes[i];
    *count = static_cast<int32_t>(kept_codes.size());
    return *count;
}

// Area queries: codes in internal-number order up to the capacity, or all counted.
template <class Inside>
int32_t NodesWithin(const LibObject *o, int32_t *count, double *codes, uint32_t flags, Inside &&inside) {
    // With a buffer, *count is the capacity, or 0 if count is null. Without a buffer the capacity
    // is unbounded and the call only counts matching nodes into *count.
    const int32_t capacity = codes != nullptr ? (count != nullptr ? *count : 0) : INT32_MAX;
    int32_t found = 0;
    // The scan stops once capacity is reached, so a full buffer does not tell how many more nodes
    // would have matched.
    for (int32_t n = 0; n < NodeCount(o) && found < capacity; ++n) {
        if (!NodePasses(o, n, flags) || !inside(o->lpNodeLoc[n])) continue;
        if (codes != nullptr) codes[found] = o->lpNodeLoc[n].code;
        ++found;
    }
    if (count != nullptr) *count = found;
    return found;
}

int32_t WithinRange(const LibObject *o, int32_t *count, double *codes, double x, double y, int32_t radius,
                    uint32_t flags) {
    // A non-finite point or a negative radius matches no node but still writes 0 to *count.
    if (!Finite(x) || !Finite(y) || radius < 0) return NodesWithin(o, count, codes, flags, [](const NodeLoc &) { return false; });
    const Origin at(x, y);
    const double r2 = static_cast<double>(radius) * static_cast<double>(radius);
    // Inclusive: a node exactly radius metres away counts as inside.
    return NodesWithin(o, count, codes, flags, [&](const NodeLoc &p) { return at.SquaredToNode(p) <= r2; });
}

int32_t WithinRect(const LibObject *o, int32_t *count, double *codes, double left, double top, double right,
                   double bottom, uint32_t flags) {
    return NodesWithin(o, count, codes, flags, [&](const NodeLoc &p) {
        const double x = p.x / 1000000.0, y = p.y / 1000000.0;
        // Strict bounds with top as the larger latitude: a node on an edge is outside, and a
        // rectangle given with top below bottom holds nothing.
        return left < x && x < right && bottom < y && y < top;
    });
}

int32_t WithinPolygon(const LibObject *o, int32_t *count, double *codes, int32_t points, const double *ring,
                      uint32_t flags) {
    // Fewer than one point, or no ring, matches no node but still writes the count.
    if (points < 1 || ring == nullptr) return NodesWithin(o, count, codes, flags, [](const NodeLoc &) { return false; });
    // The caller's doubles are read as points PlanePoint entries in degrees.
    const auto *plane = reinterpret_cast<const PlanePoint *>(ring);
    // The bounding box is built once, so most nodes are rejected before the polygon test runs.
    double x_min = plane[0].x, x_max = plane[0].x, y_min = plane[0].y, y_max = plane[0].y;
    for (int32_t i = 1; i < points; ++i) {
        x_min = std::min(x_min, plane[i].x);
        x_max = std::max(x_max, plane[i].x);
        y_min = std::min(y_min, plane[i].y);
        y_max = std::max(y_max, plane[i].y);
    }
    return NodesWithin(o, count, codes, flags, [&](const NodeLoc &p) {
        const double x = p.x / 1000000.0, y = p.y / 1000000.0;
        if (x < x_min || x > x_max || y < y_min || y > y_max) return false;
        // The box's latitude span is handed to the polygon test along with the ring.
        return PLGN_SUB_IsPointInPolygon(x, y, y_min, y_max, static_cast<uint32_t>(points), plane) != 0;
    });
}

// Runs the query with the node data (and the link shapes) loaded for the call
// when the object holds none, and releases them again.
template <class Query>
auto WithNodeData(LibObject *o, bool loaded, bool nodes, bool shapes, Query &&query) -> decltype(query()) {
    // With the data already present the query runs directly, and nothing is loaded or released.
    if (loaded) return query();
    if (nodes) DDIJ_LoadNodeLoc(o);
    // Shapes are opened only when the object holds none, so shapes that are already open are never
    // closed here.
    const bool own_shapes = shapes && o->lpShape == nullptr;
    if (own_shapes) SHAPE_OpenObjectShape(o, 0);
    // The result is kept before anything is released, so the returned value does not depend on
    // data freed afterwards.
    const auto result = query();
    if (nodes) DDIJ_UnloadRoadNetworks(o);
    if (own_shapes) SHAPE_CloseObjectShape(o);
    return result;
}

}  // namespace
}  // namespace kvr

extern "C" {

double KVR50_DDIJ_GetNearestNodeEx(LibObject *lpDs, double dX, double dY, double dRange, uint32_t unFlags) {
    return weq::Guarded(__func__, -1.0, [&] {
        return kvr::IsLiveObject(lpDs) ? kvr::NearestNodeEx(lpDs, dX, dY, dRange, unFlags) : -1.0;
    });
}
double KVR50_DDIJ_GetNearestNode(LibObject *lpDs, double dX, double dY) {
    return weq::Guarded(__func__, -1.0, [&] {
        // The plain form is the Ex form with a one-degree range and flags 0, so every node
        // attribute passes.
        return kvr::IsLiveObject(lpDs) ? kvr::NearestNodeEx(lpDs, dX, dY, 1.0, 0) : -1.0;
    });
}
double KVR50_DDIJ_GetNearestNodeByMeter(LibObject *lpDs, double dX, double dY, uint32_t unRadius, uint32_t unFlags) {
    return weq::Guarded(__func__, -1.0, [&] {
        return kvr::IsLiveObject(lpDs) ? kvr::NearestNodeByMeter(lpDs, dX, dY, unRadius, unFlags) : -1.0;
    });
}
double KVR50_DDIJ_DistanceFromXYToNode(LibObject *lpDs, double dX, double dY, double dNodeCode) {
    return weq::Guarded(__func__, -1.0, [&]() -> double {
        // Only the node array is needed; an object without one gives -1.
        if (!kvr::IsLiveObject(lpDs) || lpDs->lpNodeLoc == nullptr) return -1.0;
        const int32_t node = kvr::DDIJ_GetInternalNodeCode(lpDs, dNodeCode, nullptr);
        // A code that does not map to an internal number in range gives -1.
        if (node < 0 || node >= lpDs->lnNodeLoc) return -1.0;
        // Metres from the point to the node, through Origin's latitude scaling.
        return std::sqrt(kvr::Origin(dX, dY).SquaredToNode(lpDs->lpNodeLoc[node]));
    });
}
double KVR50_DDIJ_DistanceFromXYToLink(LibObject *lpDs, double dX, double dY, double dLinkCode, double *lpdX,
                                       double *lpdY) {
    return weq::Guarded(__func__, DBL_MAX, [&] {
        return kvr::IsLiveObject(lpDs) ? kvr::DistanceToLink(lpDs, dX, dY, dLinkCode, lpdX, lpdY) : DBL_MAX;
    });
}
double KVR50_DDIJ_GetNearestLink(LibObject *lpDs, double dX, double dY, int32_t nRadius, uint32_t unFlags,
                                 double *lpdX, double *lpdY) {
    return weq::Guarded(__func__, 0.0, [&] {
        return kvr::IsLiveObject(lpDs) ? kvr::NearestLink(lpDs, dX, dY, nRadius, unFlags, lpdX, lpdY) : 0.0;
    });
}
int32_t KVR50_DDIJ_EnumNearNodes(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, double dX, double dY,
                                 int32_t nRadius, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&] {
        return kvr::IsLiveObject(lpDs) ? kvr::EnumNearNodes(lpDs, lpnCount, lpdCodes, dX, dY, nRadius, unFlags) : 0;
    });
}
int32_t KVR50_DDIJ_GetNodeWithinRange(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, double dX, double dY,
                                      int32_t nRadius, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&] {
        return kvr::IsLiveObject(lpDs) ? kvr::WithinRange(lpDs, lpnCount, lpdCodes, dX, dY, nRadius, unFlags) : 0;
    });
}
int32_t KVR50_DDIJ_GetNodeWithinRect(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, double dLeft, double dTop,
                                     double dRight, double dBottom, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&] {
        return kvr::IsLiveObject(lpDs)
                   ? kvr::WithinRect(lpDs, lpnCount, lpdCodes, dLeft, dTop, dRight, dBottom, unFlags)
                   : 0;
    });
}
int32_t KVR50_DDIJ_GetNodeWithinPolygon(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, int32_t nPoint,
                                        const double *lpdPoints, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&] {
        return kvr::IsLiveObject(lpDs) ? kvr::WithinPolygon(lpDs, lpnCount, lpdCodes, nPoint, lpdPoints, unFlags) : 0;
    });
}

// The same on an object without a loaded network: what the query reads is loaded
// for the call.
double KVR50_ADMN_DistanceFromXYToNode(LibObject *lpDs, double dX, double dY, double dNodeCode) {
    return weq::Guarded(__func__, -1.0, [&]() -> double {
        if (!kvr::IsLiveObject(lpDs)) return -1.0;
        // bLoaded decides whether the DDIJ form runs directly or over node locations loaded for
        // this call.
        return kvr::WithNodeData(lpDs, lpDs->bLoaded != 0, true, false,
                                 [&] { return KVR50_DDIJ_DistanceFromXYToNode(lpDs, dX, dY, dNodeCode); });
    });
}
int32_t KVR50_ADMN_EnumNearNodes(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, double dX, double dY,
                                 int32_t nRadius, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::WithNodeData(lpDs, lpDs->bLoaded != 0, true, false, [&] {
            return KVR50_DDIJ_EnumNearNodes(lpDs, lpnCount, lpdCodes, dX, dY, nRadius, unFlags);
        });
    });
}
double KVR50_ADMN_GetNearestNodeByMeter(LibObject *lpDs, double dX, double dY, uint32_t unRadius, uint32_t unFlags) {
    return weq::Guarded(__func__, -1.0, [&]() -> double {
        if (!kvr::IsLiveObject(lpDs)) return -1.0;
        return kvr::WithNodeData(lpDs, lpDs->bLoaded != 0, true, false,
                                 [&] { return KVR50_DDIJ_GetNearestNodeByMeter(lpDs, dX, dY, unRadius, unFlags); });
    });
}
double KVR50_ADMN_GetNearestNodeEx(LibObject *lpDs, double dX, double dY, double dRange, uint32_t unFlags) {
    return weq::Guarded(__func__, -1.0, [&]() -> double {
        if (!kvr::IsLiveObject(lpDs)) return -1.0;
        return kvr::WithNodeData(lpDs, lpDs->bLoaded != 0, true, false,
                                 [&] { return KVR50_DDIJ_GetNearestNodeEx(lpDs, dX, dY, dRange, unFlags); });
    });
}
double KVR50_ADMN_DistanceFromXYToLink(LibObject *lpDs, double dX, double dY, double dLinkCode, double *lpdX,
                                       double *lpdY) {
    return weq::Guarded(__func__, DBL_MAX, [&]() -> double {
        if (!kvr::IsLiveObject(lpDs)) return DBL_MAX;
        // A link distance needs shapes but no node locations.
        return kvr::WithNodeData(lpDs, lpDs->bLoaded != 0, false, true, [&] {
            return KVR50_DDIJ_DistanceFromXYToLink(lpDs, dX, dY, dLinkCode, lpdX, lpdY);
        });
    });
}
double KVR50_ADMN_GetNearestLink(LibObject *lpDs, double dX, double dY, int32_t nRadius, uint32_t unFlags,
                                 double *lpdX, double *lpdY) {
    return weq::Guarded(__func__, 0.0, [&]() -> double {
        if (!kvr::IsLiveObject(lpDs)) return 0.0;
        return kvr::WithNodeData(lpDs, lpDs->bLoaded != 0, true, true, [&] {
            // The nearest link needs both node locations, to pick candidates within the radius,
            // and shapes, to measure them.
            return KVR50_DDIJ_GetNearestLink(lpDs, dX, dY, nRadius, unFlags, lpdX, lpdY);
        });
    });
}
int32_t KVR50_ADMN_GetNodeWithinRange(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, double dX, double dY,
                                      int32_t nRadius, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        // The area queries test lpCalcNode rather than bLoaded to decide whether node data must be
        // loaded.
        return kvr::WithNodeData(lpDs, lpDs->lpCalcNode != nullptr, true, false, [&] {
            return KVR50_DDIJ_GetNodeWithinRange(lpDs, lpnCount, lpdCodes, dX, dY, nRadius, unFlags);
        });
    });
}
int32_t KVR50_ADMN_GetNodeWithinRect(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, double dLeft, double dTop,
                                     double dRight, double dBottom, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::WithNodeData(lpDs, lpDs->lpCalcNode != nullptr, true, false, [&] {
            return KVR50_DDIJ_GetNodeWithinRect(lpDs, lpnCount, lpdCodes, dLeft, dTop, dRight, dBottom, unFlags);
        });
    });
}
int32_t KVR50_ADMN_GetNodeWithinPolygon(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, int32_t nPoint,
                                        const double *lpdPoints, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::WithNodeData(lpDs, lpDs->lpCalcNode != nullptr, true, false, [&] {
            return KVR50_DDIJ_GetNodeWithinPolygon(lpDs, lpnCount, lpdCodes, nPoint, lpdPoints, unFlags);
        });
    });
}

// The same on the default object.
double KVR_DDIJ_GetNearestNode(double dX, double dY) {
    // Runs the KVR50_ form on the default object, with -1.0 passed as this entry's failure value.
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_DDIJ_GetNearestNode, dX, dY);
}
double KVR_DDIJ_GetNearestNodeEx(double dX, double dY, double dRange, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_DDIJ_GetNearestNodeEx, dX, dY, dRange, unFlags);
}
double KVR_ADMN_GetNearestNodeEx(double dX, double dY, double dRange, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_ADMN_GetNearestNodeEx, dX, dY, dRange, unFlags);
}
double KVR_DDIJ_GetNearestNodeByMeter(double dX, double dY, uint32_t unRadius, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_DDIJ_GetNearestNodeByMeter, dX, dY, unRadius, unFlags);
}
double KVR_ADMN_GetNearestNodeByMeter(double dX, double dY, uint32_t unRadius, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_ADMN_GetNearestNodeByMeter, dX, dY, unRadius, unFlags);
}
int32_t KVR_DDIJ_GetNodeWithinRange(int32_t *lpnCount, double *lpdCodes, double dX, double dY, int32_t nRadius, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetNodeWithinRange, lpnCount, lpdCodes, dX, dY, nRadius, unFlags);
}
int32_t KVR_DDIJ_GetNodeWithinRect(int32_t *lpnCount, double *lpdCodes, double dLeft, double dTop, double dRight, double dBottom, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetNodeWithinRect, lpnCount, lpdCodes, dLeft, dTop, dRight, dBottom, unFlags);
}
int32_t KVR_ADMN_GetNodeWithinRect(int32_t *lpnCount, double *lpdCodes, double dLeft, double dTop, double dRight, double dBottom, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_GetNodeWithinRect, lpnCount, lpdCodes, dLeft, dTop, dRight, dBottom, unFlags);
}
int32_t KVR_DDIJ_GetNodeWithinPolygon(int32_t *lpnCount, double *lpdCodes, int32_t nPoint, const double *lpdPoints, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetNodeWithinPolygon, lpnCount, lpdCodes, nPoint, lpdPoints, unFlags);
}
int32_t KVR_ADMN_GetNodeWithinPolygon(int32_t *lpnCount, double *lpdCodes, int32_t nPoint, const double *lpdPoints, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_GetNodeWithinPolygon, lpnCount, lpdCodes, nPoint, lpdPoints, unFlags);
}
int32_t KVR_DDIJ_EnumNearNodes(int32_t *lpnCount, double *lpdCodes, double dX, double dY, int32_t nRadius, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_EnumNearNodes, lpnCount, lpdCodes, dX, dY, nRadius, unFlags);
}
int32_t KVR_ADMN_EnumNearNodes(int32_t *lpnCount, double *lpdCodes, double dX, double dY, int32_t nRadius, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_EnumNearNodes, lpnCount, lpdCodes, dX, dY, nRadius, unFlags);
}
double KVR_DDIJ_GetNearestLink(double dX, double dY, int32_t nRadius, uint32_t unFlags, double *lpdX, double *lpdY) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_DDIJ_GetNearestLink, dX, dY, nRadius, unFlags, lpdX, lpdY);
}
double KVR_ADMN_GetNearestLink(double dX, double dY, int32_t nRadius, uint32_t unFlags, double *lpdX, double *lpdY) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_ADMN_GetNearestLink, dX, dY, nRadius, unFlags, lpdX, lpdY);
}
double KVR_DDIJ_DistanceFromXYToLink(double dX, double dY, double dLinkCode, double *lpdX, double *lpdY) {
    return kvr::OnDefaultObject(__func__, DBL_MAX, KVR50_DDIJ_DistanceFromXYToLink, dX, dY, dLinkCode, lpdX, lpdY);
}
double KVR_ADMN_DistanceFromXYToLink(double dX, double dY, double dLinkCode, double *lpdX, double *lpdY) {
    return kvr::OnDefaultObject(__func__, DBL_MAX, KVR50_ADMN_DistanceFromXYToLink, dX, dY, dLinkCode, lpdX, lpdY);
}
double KVR_DDIJ_DistanceFromXYToNode(double dX, double dY, double dNodeCode) {
    return kvr::OnDefaultObject(__func__, 0.0, KVR50_DDIJ_DistanceFromXYToNode, dX, dY, dNodeCode);
}
double KVR_ADMN_DistanceFromXYToNode(double dX, double dY, double dNodeCode) {
    return kvr::OnDefaultObject(__func__, 0.0, KVR50_ADMN_DistanceFromXYToNode, dX, dY, dNodeCode);
}
// Forwards to the loaded form, as the older API always did.
int32_t KVR_ADMN_GetNodeWithinRange(int32_t *lpnCount, double *lpdCodes, double dX, double dY, int32_t nRadius,
                                    uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetNodeWithinRange, lpnCount, lpdCodes, dX, dY, nRadius,
                                unFlags);
}

}  // extern "C"
