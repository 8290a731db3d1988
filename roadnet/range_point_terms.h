// The terms both ways of giving the range points share (roadnet/range_points.h):
// where the points go, the limit of a call, the node costs after the last
// search, how far along a link the limit reaches, node positions, link shapes
// oriented from an end, and the spacing of points along links.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formats/network_files.h"
#include "formats/shape_files.h"
#include "formats/slots.h"
#include "geometry/vectors.h"
#include "roadnet/lib_object.h"
#include "roadnet/route_dispatch.h"
#include "roadnet/search_notes.h"
#include "roadnet/shape_files.h"

namespace kvr::range_terms {

inline constexpr uint32_t kBothEnds = 0x10;
inline constexpr uint32_t kOneEnd = 0x20;
inline constexpr uint32_t kReverseNetwork = 0x1000;
inline constexpr int32_t kMinutes = 2;
inline constexpr int32_t kMetres = 3;
inline constexpr int32_t kShapePoints = 2048;
inline constexpr int32_t kNoPassage = 65535;

struct Point {
    double x, y;
};

// Where points go: written while fewer than the capacity are counted, or only counted.
class PointSink {
public:
    PointSink(double *out, int32_t capacity) : out_(capacity >= 1 ? out : nullptr), capacity_(capacity) {}
    // Every point kept in `all` as (x, y) pairs.
    explicit PointSink(std::vector<double> *all) : out_(nullptr), capacity_(0), all_(all) {}
    void Add(double x, double y) {
        if (all_ != nullptr) {
            all_->push_back(x);
            all_->push_back(y);
            ++count_;
        } else if (out_ == nullptr) {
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
    std::vector<double> *all_ = nullptr;
    int32_t count_ = 0;
};

// The cost bound of the kind in 64 bits; a cost of 0x40000000 or more is never reached.
struct Limit {
    int32_t kind;
    int64_t bound;      // inclusive
    int64_t spread;     // what the fraction inside a link is measured against
    SearchKind search;  // where the last search left the node costs
};

inline Limit LimitOf(const LibObject *o, int32_t limit, int32_t kind) {
    const SearchKind search = o->lpTrfLabel != nullptr ? LastSearchKind(o) : SearchKind::kOrdinary;
    if (kind == kMinutes) return {kind, int64_t{limit} * 600 + 299, int64_t{limit} * 600 + 299, search};
    return {kind, limit, limit, search};
}

inline const CalcNode *SearchedNetwork(const LibObject *o) {
    return (o->unCalcFlag & kReverseNetwork) ? o->lpReverseCalcNode : o->lpCalcNode;
}

// The node's time (distance for kMetres) as the getters give it after the last search.
inline int64_t CostOf(const LibObject *o, int32_t node, const Limit &limit) {
    const int64_t v = limit.kind == kMetres
                          ? int64_t{static_cast<int32_t>(NodeDistanceAfter(o, node, limit.search))}
                          : int64_t{static_cast<int32_t>(NodeTimeAfter(o, node, limit.search))};
    return v >= kUnreachedCost ? -1 : v;
}

inline bool Reached(const LibObject *o, int32_t node, const Limit &limit) {
    const int64_t v = CostOf(o, node, limit);
    return v >= 0 && v <= limit.bound;
}

// Time of slot k of node a in the searched network (k from SlotToward); no
// passage for no slot or a slot the object's flags close.
inline int32_t DDIJ_SUB_GetSlotTime(const LibObject *o, int32_t a, int32_t k) {
    if (k < 0) return kNoPassage;
    if (o->lpCalcAttribute != nullptr && (o->lpCalcAttribute[8 * int64_t{a} + k] & (o->unCalcFlag & 0xFF)) != 0) {
        return kNoPassage;
    }
    return SearchedNetwork(o)[a].time[k];
}

inline double DDIJ_SUB_GetReachedFraction(const LibObject *o, int32_t a, int32_t b, const Limit &limit) {
    const int64_t t = CostOf(o, a, limit);
    if (t < 0 || t > limit.bound) return 0.0;
    const int k = SlotToward(SearchedNetwork(o)[a], b);
    int64_t s = DDIJ_SUB_GetSlotTime(o, a, k);
    if (limit.kind == kMetres) {
        if (s >= kNoPassage) return 0.0;
        s = SearchedNetwork(o)[a].dist[k];
    }
    if (s < 1) return 1.0;
    if (s >= kNoPassage) return 0.0;
    if (t + s <= limit.bound) return 1.0;
    return static_cast<double>(limit.spread - t) / static_cast<double>(s);
}

inline double Length(const Point &p, const Point &q) { return GEO_DistanceMetres(p.x, p.y, q.x, q.y); }

inline Point NodePoint(const LibObject *o, int32_t node) {
    return {o->lpNodeLoc[node].x / 1000000.0, o->lpNodeLoc[node].y / 1000000.0};
}

// The n shape points of a link (n from the shape lookup) oriented to begin at A's
// end, in degrees; the number of points (0 or at least 2).
inline int32_t OrientFromA(const LibObject *o, int32_t n, int32_t a, ShapePoint *raw, Point *points) {
    if (n < 2) return 0;
    const Point at = NodePoint(o, a);
    SHAPE_OrientShape(at.x, at.y, n, raw);
    for (int32_t i = 0; i < n; ++i) points[i] = {raw[i].x / 1000000.0, raw[i].y / 1000000.0};
    return n;
}

// The least distance between points of the reached area's extreme nodes, from
// which the spacing of points along links is taken.
inline double StepOf(const LibObject *o, int32_t least_x, int32_t most_x, int32_t least_y, int32_t most_y) {
    const double span = std::max(Length(NodePoint(o, least_x), NodePoint(o, most_x)),
                                 Length(NodePoint(o, most_y), NodePoint(o, least_y)));
    return std::max(span / 50.0, 10.0);
}

}  // namespace kvr::range_terms
