// The points of the places reached within a limit by the last one-to-all
// calculation: the reached nodes' positions and, on request, points spread along
// the reached parts of the links' shapes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "KVRLIB40.h"
#include "utility/page_alloc.h"
#include "formats/network_files.h"
#include "formats/shape_files.h"
#include "geometry/vectors.h"
#include "roadnet/default_twin.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/object_registry.h"
#include "roadnet/route_buffers.h"
#include "roadnet/shape_files.h"
#include "utility/export_guard.h"

namespace kvr {
namespace {

constexpr uint32_t kBothEnds = 0x10;
constexpr uint32_t kOneEnd = 0x20;
constexpr uint32_t kReverseNetwork = 0x1000;
constexpr int32_t kMinutes = 2;
constexpr int32_t kMetres = 3;
constexpr int32_t kShapePoints = 2048;
constexpr int32_t kNoPassage = 65535;

struct Point {
    double x, y;
};

// Where points go: written while fewer than the capacity are counted, or only counted.
class PointSink {
public:
    PointSink(double *out, int32_t capacity) : out_(capacity >= 1 ? out : nullptr), capacity_(capacity) {}
    void Add(double x, double y) {
        if (out_ == nullptr) {
            ++count_;
        } else if (count_ < capacity_) {
            out_[2 * count_] = x;
            out_[2 * count_ + 1] = y;
            ++count_;
        }
    }
    void Add(const Point &p) { Add(p.x, p.y); }
    bool Writes() const { return out_ != nullptr; }
    double *Out() const { return out_; }
    int32_t Count() const { return count_; }

private:
    double *out_;
    int32_t capacity_;
    int32_t count_ = 0;
};

// The cost bound of the kind in 64 bits; a cost of 0x40000000 or more is never reached.
struct Limit {
    int32_t kind;
    int64_t bound;   // inclusive
    int64_t spread;  // what the fraction inside a link is measured against
};

Limit LimitOf(int32_t limit, int32_t kind) {
    if (kind == kMinutes) return {kind, int64_t{limit} * 600 + 299, int64_t{limit} * 600 + 299};
    return {kind, limit, limit};
}

const CalcNode *SearchedNetwork(const LibObject *o) {
    return (o->unCalcFlag & kReverseNetwork) ? o->lpReverseCalcNode : o->lpCalcNode;
}

int64_t CostOf(const LibObject *o, int32_t node, int32_t kind) {
    const int64_t v = kind == kMetres ? int64_t{static_cast<int32_t>(o->lpCalcDistance[node])}
                                      : int64_t{o->lpCalcBuffer[node].cost};
    return v >= kUnreachedCost ? -1 : v;
}

bool Reached(const LibObject *o, int32_t node, const Limit &limit) {
    const int64_t v = CostOf(o, node, limit.kind);
    return v >= 0 && v <= limit.bound;
}

// Slot of a towards b in the searched network, -1 when none.
int32_t SlotToward(const LibObject *o, int32_t a, int32_t b) {
    const CalcNode &r = SearchedNetwork(o)[a];
    for (int32_t k = 0; k < kSlotCount; ++k) {
        if (r.neighbour[k] == b) return k;
    }
    return -1;
}

int32_t DDIJ_SUB_GetSlotTime(const LibObject *o, int32_t a, int32_t b) {
    const int32_t k = SlotToward(o, a, b);
    if (k < 0) return kNoPassage;
    if (o->lpCalcAttribute != nullptr && (o->lpCalcAttribute[8 * int64_t{a} + k] & (o->unCalcFlag & 0xFF)) != 0) {
        return kNoPassage;
    }
    return SearchedNetwork(o)[a].time[k];
}

double DDIJ_SUB_GetReachedFraction(const LibObject *o, int32_t a, int32_t b, const Limit &limit) {
    const int64_t t = CostOf(o, a, limit.kind);
    if (t < 0 || t > limit.bound) return 0.0;
    int64_t s = DDIJ_SUB_GetSlotTime(o, a, b);
    if (limit.kind == kMetres) {
        if (s >= kNoPassage) return 0.0;
        s = SearchedNetwork(o)[a].dist[SlotToward(o, a, b)];
    }
    if (s < 1) return 1.0;
    if (s >= kNoPassage) return 0.0;
    if (t + s <= limit.bound) return 1.0;
    return static_cast<double>(limit.spread - t) / static_cast<double>(s);
}

double Length(const Point &p, const Point &q) { return GEO_DistanceMetres(p.x, p.y, q.x, q.y); }

double DDIJ_SUB_GetPolylineLength(const Point *points, int32_t first, int32_t last) {
    double total = 0.0;
    for (int32_t i = first + 1; i <= last; ++i) total += Length(points[i], points[i - 1]);
    return total;
}

void DDIJ_SUB_DensifySegment(double step, const Point &p, const Point &q, PointSink *sink) {
    const double g = Length(p, q);
    const int64_t k = static_cast<int64_t>(g / step) + 1;
    for (int64_t j = 1; j <= k; ++j) {
        const double f = static_cast<double>(j) / static_cast<double>(k + 1);
        sink->Add(p.x + f * (q.x - p.x), p.y + f * (q.y - p.y));
    }
}

void DDIJ_SUB_AddReachedShapePoints(double step, double fraction, int32_t n, const Point *points, PointSink *sink) {
    if (n < 2) return;
    const double total = DDIJ_SUB_GetPolylineLength(points, 0, n - 1);
    double covered = 0.0;
    for (int32_t i = 1; i < n; ++i) {
        const double s = Length(points[i], points[i - 1]);
        if (total * fraction < covered + s) {
            const double r = total * fraction - covered;
            if (r <= 0.0 || s <= 0.0) return;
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

Point NodePoint(const LibObject *o, int32_t node) {
    return {o->lpNodeLoc[node].x / 1000000.0, o->lpNodeLoc[node].y / 1000000.0};
}

void DDIJ_SUB_GetRangeNodePoints(const LibObject *o, const uint8_t *marks, PointSink *sink) {
    for (int32_t node = 0; node < o->lnCalcNode; ++node) {
        if (marks[node]) sink->Add(NodePoint(o, node));
    }
}

// The link's shape oriented to begin at A's end; the number of points (0 or at least 2).
int32_t ShapeFromA(LibObject *o, int32_t link, int32_t a, ShapePoint *raw, Point *points) {
    if (o->lpShape == nullptr) return 0;
    const int32_t n = SHAPE_GetLinkShape(LNK_GetRealLinkCode(o, link), kShapePoints, raw, o->lpShape);
    if (n < 2) return 0;
    const Point at = NodePoint(o, a);
    SHAPE_OrientShape(at.x, at.y, n, raw);
    for (int32_t i = 0; i < n; ++i) points[i] = {raw[i].x / 1000000.0, raw[i].y / 1000000.0};
    return n;
}

bool DDIJ_SUB_GetRangeShapePoints(LibObject *o, const uint8_t *marks, const Limit &limit, uint32_t flags,
                                  PointSink *sink) {
    auto *raw = static_cast<ShapePoint *>(weq::AllocMem(kShapePoints * sizeof(ShapePoint)));
    auto *points = static_cast<Point *>(weq::AllocMem(kShapePoints * sizeof(Point)));
    if (raw == nullptr || points == nullptr) {
        if (raw != nullptr) weq::FreeMem(raw);
        if (points != nullptr) weq::FreeMem(points);
        return false;
    }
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
        const double span = std::max(Length(NodePoint(o, least_x), NodePoint(o, most_x)),
                                     Length(NodePoint(o, most_y), NodePoint(o, least_y)));
        const double step = std::max(span / 50.0, 10.0);
        const int32_t links = o->lpLinkNodeIndex != nullptr ? o->lnLinkNode : 0;
        for (int32_t link = 0; link < links; ++link) {
            const int32_t a = o->lpLinkNodeIndex[link].nodeA, b = o->lpLinkNodeIndex[link].nodeB;
            if (a < 0 || b < 0 || a >= o->lnCalcNode || b >= o->lnCalcNode) continue;
            if (!marks[a] && !marks[b]) continue;
            const bool both = marks[a] && marks[b];
            if (both ? !(flags & kBothEnds) : !(flags & kOneEnd)) continue;
            const double fa = DDIJ_SUB_GetReachedFraction(o, a, b, limit);
            const double fb = DDIJ_SUB_GetReachedFraction(o, b, a, limit);
            const int32_t n = ShapeFromA(o, link, a, raw, points);
            if (both && fa + fb >= 1.0) {
                DDIJ_SUB_AddReachedShapePoints(step, 1.0, n, points, sink);
                continue;
            }
            if (marks[a]) DDIJ_SUB_AddReachedShapePoints(step, fa, n, points, sink);
            if (marks[b]) {
                std::reverse(points, points + n);
                DDIJ_SUB_AddReachedShapePoints(step, fb, n, points, sink);
            }
        }
    }
    weq::FreeMem(raw);
    weq::FreeMem(points);
    return true;
}

int32_t RangePoints(LibObject *o, int32_t limit_value, int32_t kind, uint32_t flags, int32_t capacity, double *out) {
    if (o->lnFromNode < 0 || !HasSearchBuffers(o) || o->lpNodeLoc == nullptr || o->lnNodeLoc < o->lnCalcNode) {
        return 0;
    }
    // From the heap rather than fresh pages: a host asks for the count and then
    // the points, and fresh pages of a large network cost more than the search.
    std::vector<uint8_t> reached(static_cast<size_t>(o->lnCalcNode) + 2);
    uint8_t *marks = reached.data();
    const Limit limit = LimitOf(limit_value, kind);
    for (int32_t node = 0; node < o->lnCalcNode; ++node) marks[node] = Reached(o, node, limit) ? 1 : 0;
    PointSink sink(out, capacity);
    if ((flags & (kBothEnds | kOneEnd)) == 0) {
        DDIJ_SUB_GetRangeNodePoints(o, marks, &sink);
    } else {
        if (!DDIJ_SUB_GetRangeShapePoints(o, marks, limit, flags, &sink)) return 0;
        if (sink.Writes()) {
            for (int32_t i = 0; i < 2 * sink.Count(); ++i) {
                sink.Out()[i] = std::floor(sink.Out()[i] * 1000000.0 + 0.5) / 1000000.0;
            }
        }
    }
    return sink.Count();
}

}  // namespace
}  // namespace kvr

extern "C" {

int32_t KVR50_DDIJ_GetRangePointXY(LibObject *lpDs, int32_t nLimit, int32_t nKind, uint32_t unFlags,
                                   int32_t nCapacity, double *lpdPoints) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::RangePoints(lpDs, nLimit, nKind, unFlags, nCapacity, lpdPoints);
    });
}

int32_t KVR50_DDIJ_CountRangePoint(LibObject *lpDs, int32_t nLimit, int32_t nKind, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::RangePoints(lpDs, nLimit, nKind, unFlags, 0, nullptr);
    });
}

int32_t KVR_DDIJ_GetRangePointXY(int32_t nLimit, int32_t nKind, uint32_t unFlags, int32_t nCapacity, double *lpdPoints) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetRangePointXY, nLimit, nKind, unFlags, nCapacity, lpdPoints);
}

int32_t KVR_DDIJ_CountRangePoint(int32_t nLimit, int32_t nKind, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_CountRangePoint, nLimit, nKind, unFlags);
}

}  // extern "C"
