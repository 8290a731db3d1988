// The range points by the fast path: the reached nodes from the origin of an
// ordinary search, the links meeting them from the network's index of each
// node's links, their shapes in few reads, and the last call's points kept for
// the next call after the same search. The literal scan (range_points_scan.cpp)
// answers when the fast path cannot have its memory.
#include "roadnet/range_points.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "KVRLIB40.h"
#include "formats/network_files.h"
#include "formats/shape_files.h"
#include "geometry/vectors.h"
#include "roadnet/default_twin.h"
#include "roadnet/derived_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/object_memos.h"
#include "roadnet/object_registry.h"
#include "roadnet/range_point_terms.h"
#include "roadnet/search_notes.h"
#include "roadnet/shape_files.h"
#include "utility/export_guard.h"
#include "utility/file_io.h"
#include "utility/index_search.h"

namespace kvr {

using namespace range_terms;

// The points with links of one call after a noted search, and what besides the
// search records they were made from that could change before the next call:
// the limit, the flags, and the slots of the reached nodes (speed changes
// rewrite them in place). Node positions, link ends and shapes change only with
// a new load, which frees the search buffers and so the note. Kept in the
// object's memos.
struct RangeResult {
    int32_t limit = 0;
    int32_t kind = 0;
    uint32_t flags = 0;
    uint32_t calcFlags = 0;
    std::vector<int32_t> reached;
    std::vector<CalcNode> slots;       // the searched adjacency's records of the reached nodes
    std::vector<uint8_t> attributes;  // their 8 slot attribute bytes each; empty without attributes
    std::vector<double> points;       // (x, y) pairs, not rounded
};

namespace {

// The number of the ordinary search that last wrote the object's buffers, 0 when
// that was no noted ordinary search.
uint64_t NotedSearch(const LibObject *o) { return OrdinarySearchNumber(o); }

std::shared_ptr<const RangeResult> LastResult(const LibObject *o, uint64_t search) {
    if (o->lpMemos == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(o->lpMemos->mutex);
    return o->lpMemos->rangeSearch == search ? o->lpMemos->range : nullptr;
}

void KeepResult(const LibObject *o, uint64_t search, std::shared_ptr<const RangeResult> result) {
    if (o->lpMemos == nullptr) return;
    std::lock_guard<std::mutex> lock(o->lpMemos->mutex);
    // Kept only while no later search was noted.
    if (OrdinarySearchNumber(o) != search) return;
    o->lpMemos->rangeSearch = search;
    o->lpMemos->range = std::move(result);
}

// The object's range scratch for the call, or the call's own.
Stash<RangeScratch> *ScratchOf(const LibObject *o) { return o->lpMemos != nullptr ? &o->lpMemos->scratch : nullptr; }

// The nodes whose cost of the kind lies in 0..last, found from the origin of an
// ordinary search. Every node it reached has a chain of predecessors back to the
// origin along slots of the searched adjacency, and both costs never fall along
// the chain, so the nodes within any limit are joined to the origin through
// nodes within it. Both adjacencies are followed, whichever was searched.
std::vector<int32_t> ReachedFromOrigin(const LibObject *o, int32_t origin, uint32_t last, bool by_distance) {
    const int32_t n = o->lnCalcNode;
    auto within = [&](int32_t node) {
        return (by_distance ? o->lpCalcDistance[node] : static_cast<uint32_t>(o->lpCalcBuffer[node].cost)) <= last;
    };
    std::vector<int32_t> reached;
    if (!within(origin)) return reached;
    const Lent<RangeScratch> scratch(ScratchOf(o));
    std::vector<uint8_t> &seen = scratch->seen;
    if (seen.size() < static_cast<size_t>(n)) seen.assign(static_cast<size_t>(n), 0);
    reached.push_back(origin);
    seen[static_cast<size_t>(origin)] = 1;
    const CalcNode *adjacency[2] = {o->lpCalcNode, o->lpReverseCalcNode};
    for (size_t i = 0; i < reached.size(); ++i) {
        const int32_t u = reached[i];
        for (const CalcNode *adj : adjacency) {
            if (adj == nullptr) continue;
            for (int32_t k = 0; k < kSlotCount; ++k) {
                const int32_t w = adj[u].neighbour[k];
                if (w < 0 || w >= n || seen[static_cast<size_t>(w)] || !within(w)) continue;
                seen[static_cast<size_t>(w)] = 1;
                reached.push_back(w);
            }
        }
    }
    for (const int32_t node : reached) seen[static_cast<size_t>(node)] = 0;
    std::sort(reached.begin(), reached.end());
    return reached;
}

// The reached nodes in ascending order: from the origin after an ordinary
// search (`noted`), else from one pass over the costs of the kind.
std::vector<int32_t> ReachedNodes(const LibObject *o, const Limit &limit, bool noted) {
    std::vector<int32_t> reached;
    const int64_t top = std::min<int64_t>(limit.bound, int64_t{kUnreachedCost} - 1);
    if (top < 0) return reached;
    // A cost is reached when 0 <= cost <= top; as unsigned, negatives are above top.
    const auto last = static_cast<uint32_t>(top);
    const int32_t n = o->lnCalcNode;
    const int32_t origin = o->lnFromNode;
    // The origin of the search is the one node at cost 0 without a predecessor.
    if (noted && origin < n && o->lpCalcBuffer[origin].cost == 0 &&
        o->lpCalcBuffer[origin].pred == -1 && o->lpCalcDistance[origin] == 0) {
        return ReachedFromOrigin(o, origin, last, limit.kind == kMetres);
    }
    if (limit.search != SearchKind::kOrdinary) {
        for (int32_t node = 0; node < n; ++node) {
            if (Reached(o, node, limit)) reached.push_back(node);
        }
    } else if (limit.kind == kMetres) {
        const uint32_t *cost = o->lpCalcDistance;
        for (int32_t node = 0; node < n; ++node) {
            if (cost[node] <= last) reached.push_back(node);
        }
    } else {
        const CalcBuffer *record = o->lpCalcBuffer;
        for (int32_t node = 0; node < n; ++node) {
            if (static_cast<uint32_t>(record[node].cost) <= last) reached.push_back(node);
        }
    }
    return reached;
}

// Codes of dummy links, which have no shape.
constexpr double kDummyLinkCodes = 99000000000000.0;

// The first entry of an ascending index whose code is not below the key, where
// every entry before `from` is below it: probes forward in growing steps, then
// halves, so a run of ascending keys costs little more than a walk.
int32_t LowerBoundFrom(const ShapeIndex *index, int32_t count, int32_t from, double key) {
    int32_t lo = from, hi = from;
    for (int32_t step = 1; hi < count && key > index[hi].code; step *= 2) {
        lo = hi + 1;
        hi = count - lo > step ? lo + step : count;
    }
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (key > index[mid].code) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// The shape points of each link code as SHAPE_GetLinkShape gives them (at most
// kShapePoints), kept one after another in `pool`: link i's are at begin[i],
// count[i] of them (0 without a shape, a short one or a failed read).
void LinkShapes(const ShapeState *state, const std::vector<double> &codes, std::vector<ShapePoint> *pool,
                std::vector<size_t> *begin, std::vector<int32_t> *count) {
    begin->assign(codes.size(), 0);
    count->assign(codes.size(), 0);
    if (state == nullptr || state->index == nullptr || state->indexCount < 1) return;
    if (state->points == nullptr && state->file == nullptr) return;
    std::vector<int64_t> first(codes.size(), 0);   // in points: where they are in memory
    std::vector<int64_t> offset(codes.size(), 0);  // in bytes: where they are in the file
    size_t total = 0;
    double last_code = 0.0;
    int32_t last_bound = -1;  // lower bound of last_code in the sorted index
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] >= kDummyLinkCodes) continue;
        int32_t at;
        if (state->indexSorted && last_bound >= 0 && codes[i] >= last_code) {
            last_bound = LowerBoundFrom(state->index, state->indexCount, last_bound, codes[i]);
            at = last_bound < state->indexCount && state->index[last_bound].code == codes[i] ? last_bound : -1;
        } else if (state->indexSorted) {
            last_bound = LowerBoundFrom(state->index, state->indexCount, 0, codes[i]);
            at = last_bound < state->indexCount && state->index[last_bound].code == codes[i] ? last_bound : -1;
        } else {
            at = weq::SearchFirst(codes[i], state->indexCount, reinterpret_cast<const WeqCommonIndex *>(state->index));
        }
        last_code = codes[i];
        if (at < 0) continue;
        const ShapeIndex &entry = state->index[at];
        first[i] = entry.offset / static_cast<int64_t>(sizeof(ShapePoint));
        offset[i] = entry.offset;
        if (entry.offset < 0 || entry.count < 0 || first[i] + entry.count > state->pointCount) continue;
        const int32_t n = std::min(kShapePoints, entry.count);
        if (n < 2) continue;  // too short to give points
        (*begin)[i] = total;
        (*count)[i] = n;
        total += static_cast<size_t>(n);
    }
    pool->resize(total);
    if (state->points != nullptr) {
        for (size_t i = 0; i < codes.size(); ++i) {
            if ((*count)[i] < 2) continue;
            std::memcpy(pool->data() + (*begin)[i], state->points + first[i],
                        static_cast<size_t>((*count)[i]) * sizeof(ShapePoint));
        }
        return;
    }
    std::unique_ptr<bool[]> ok(new bool[codes.size()]());
    std::vector<weq::RangeRead> wants;
    for (size_t i = 0; i < codes.size(); ++i) {
        if ((*count)[i] < 2) continue;
        wants.push_back({offset[i],
                         int64_t{(*count)[i]} * static_cast<int64_t>(sizeof(ShapePoint)), pool->data() + (*begin)[i],
                         &ok[i]});
    }
    weq::ReadRanges(state->file, &wants);
    for (size_t i = 0; i < codes.size(); ++i) {
        if (!ok[i]) (*count)[i] = 0;
    }
}

// A link's points with the cosine of each point's latitude worked out once;
// From(i, q) is GEO_DistanceMetres from point i to q, term for term.
struct Polyline {
    Point *points;
    double *cosines;
    void Prepare(int32_t n) {
        for (int32_t i = 0; i < n; ++i) cosines[i] = std::cos(points[i].y * kPi / 180.0);
    }
    void Reverse(int32_t n) {
        std::reverse(points, points + n);
        std::reverse(cosines, cosines + n);
    }
    double From(int32_t i, const Point &q) const {
        const double dy = (points[i].y - q.y) * kMetresPerDegree;
        const double dx = (points[i].x - q.x) * cosines[i] * kMetresPerDegree;
        return std::sqrt(dy * dy + dx * dx);
    }
};

// DDIJ_SUB_DensifySegment from point i to q.
void DensifyFrom(double step, const Polyline &line, int32_t i, const Point &q, PointSink *sink) {
    const Point &p = line.points[i];
    const double g = line.From(i, q);
    const int64_t k = static_cast<int64_t>(g / step) + 1;
    const double parts = static_cast<double>(k + 1);
    for (int64_t j = 1; j <= k; ++j) {
        const double t = static_cast<double>(j);
        sink->Add(p.x + t * (q.x - p.x) / parts, p.y + t * (q.y - p.y) / parts);
    }
}

// DDIJ_SUB_AddReachedShapePoints over a prepared polyline; `lengths` has room
// for n entries.
void AddReachedLine(double step, double fraction, int32_t n, const Polyline &line, double *lengths, PointSink *sink) {
    if (n < 2) return;
    const Point *points = line.points;
    double total = 0.0;
    for (int32_t i = 1; i < n; ++i) {
        lengths[i] = line.From(i, points[i - 1]);
        total += lengths[i];
    }
    double covered = 0.0;
    for (int32_t i = 1; i < n; ++i) {
        const double s = lengths[i];
        if (total * fraction < covered + s) {
            const double r = total * fraction - covered;
            if (r <= 0.0 || s <= 0.0) return;
            const Point e{points[i - 1].x + (points[i].x - points[i - 1].x) * r / s,
                          points[i - 1].y + (points[i].y - points[i - 1].y) * r / s};
            DensifyFrom(step, line, i - 1, e, sink);
            sink->Add(e);
            return;
        }
        DensifyFrom(step, line, i - 1, points[i], sink);
        if (i < n - 1) sink->Add(points[i]);
        covered += s;
    }
}

// AddLinkPoints over a prepared polyline.
void AddLinkLine(const LibObject *o, double step, const Limit &limit, int32_t a, int32_t b, bool ma, bool mb,
                 int32_t n, Polyline *line, double *lengths, PointSink *sink) {
    const double fa = DDIJ_SUB_GetReachedFraction(o, a, b, limit);
    const double fb = DDIJ_SUB_GetReachedFraction(o, b, a, limit);
    if (ma && mb && fa + fb >= 1.0) {
        AddReachedLine(step, 1.0, n, *line, lengths, sink);
        return;
    }
    if (ma) AddReachedLine(step, fa, n, *line, lengths, sink);
    if (mb) {
        line->Reverse(n);
        AddReachedLine(step, fb, n, *line, lengths, sink);
    }
}

// A link to give points for: its ends and which of them were reached.
struct ReachedLink {
    int32_t link, a, b;
    bool ma, mb;
};

void FastShapePoints(LibObject *o, const std::vector<int32_t> &reached, const Limit &limit, uint32_t flags,
                     PointSink *sink) {
    if (reached.empty()) return;
    int32_t least_x = reached[0], most_x = reached[0], least_y = reached[0], most_y = reached[0];
    for (const int32_t node : reached) {
        const Point p = NodePoint(o, node);
        sink->Add(p);
        if (p.x < NodePoint(o, least_x).x) least_x = node;
        if (p.x > NodePoint(o, most_x).x) most_x = node;
        if (p.y < NodePoint(o, least_y).y) least_y = node;
        if (p.y > NodePoint(o, most_y).y) most_y = node;
    }
    if (o->lpLinkNodeIndex == nullptr || o->lnLinkNode < 1) return;
    const double step = StepOf(o, least_x, most_x, least_y, most_y);
    const std::shared_ptr<const LinkEnds> ends = LinkEndsOf(o);
    if (ends == nullptr) throw std::bad_alloc();  // no derived blocks: the scan answers
    // The links meeting reached nodes in ascending order, through a bit per link,
    // and the reached nodes through a byte per node; both are left clear.
    const Lent<RangeScratch> scratch(ScratchOf(o));
    std::vector<uint64_t> &link_bits = scratch->linkBits;
    std::vector<uint8_t> &node_marks = scratch->nodeMarks;
    if (link_bits.size() < static_cast<size_t>(ends->links) / 64 + 1) link_bits.assign(static_cast<size_t>(ends->links) / 64 + 1, 0);
    if (node_marks.size() < static_cast<size_t>(ends->nodes)) node_marks.assign(static_cast<size_t>(ends->nodes), 0);
    size_t first_word = link_bits.size(), last_word = 0;
    for (const int32_t node : reached) {
        const auto at = static_cast<size_t>(node);
        node_marks[at] = 1;
        for (uint32_t i = ends->start[at]; i < ends->start[at + 1]; ++i) {
            const auto word = static_cast<size_t>(ends->link[i]) / 64;
            link_bits[word] |= uint64_t{1} << (ends->link[i] % 64);
            first_word = std::min(first_word, word);
            last_word = std::max(last_word, word);
        }
    }
    std::vector<ReachedLink> kept;
    std::vector<int32_t> kept_links;
    for (size_t word = first_word; word <= last_word && word < link_bits.size(); ++word) {
        for (uint64_t bits = link_bits[word]; bits != 0; bits &= bits - 1) {
            const auto link = static_cast<int32_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
            const int32_t a = o->lpLinkNodeIndex[link].nodeA, b = o->lpLinkNodeIndex[link].nodeB;
            const bool ma = node_marks[static_cast<size_t>(a)] != 0, mb = node_marks[static_cast<size_t>(b)] != 0;
            if (ma && mb ? !(flags & kBothEnds) : !(flags & kOneEnd)) continue;
            kept.push_back({link, a, b, ma, mb});
            kept_links.push_back(link);
        }
        link_bits[word] = 0;
    }
    for (const int32_t node : reached) node_marks[static_cast<size_t>(node)] = 0;
    std::vector<ShapePoint> pool;
    std::vector<size_t> begin;
    std::vector<int32_t> count(kept.size(), 0);
    if (o->lpShape != nullptr) LinkShapes(o->lpShape, LNK_GetRealLinkCodes(o, kept_links), &pool, &begin, &count);
    std::vector<ShapePoint> raw(kShapePoints);
    std::vector<Point> points(kShapePoints);
    std::vector<double> cosines(kShapePoints), lengths(kShapePoints);
    Polyline line{points.data(), cosines.data()};
    for (size_t i = 0; i < kept.size(); ++i) {
        const ReachedLink &k = kept[i];
        if (count[i] >= 2) std::memcpy(raw.data(), pool.data() + begin[i], static_cast<size_t>(count[i]) * sizeof(ShapePoint));
        const int32_t n = OrientFromA(o, count[i], k.a, raw.data(), points.data());
        line.Prepare(n);
        AddLinkLine(o, step, limit, k.a, k.b, k.ma, k.mb, n, &line, lengths.data(), sink);
    }
}

bool Ready(const LibObject *o) {
    return o->lnFromNode >= 0 && HasSearchBuffers(o) && o->lpNodeLoc != nullptr && o->lnNodeLoc >= o->lnCalcNode;
}

void RoundPoints(PointSink *sink) {
    if (!sink->Writes()) return;
    for (int32_t i = 0; i < 2 * sink->Count(); ++i) {
        sink->Out()[i] = std::floor(sink->Out()[i] * 1000000.0 + 0.5) / 1000000.0;
    }
}

// The slots the fractions along links read, as they are now.
void SlotsOf(const LibObject *o, const std::vector<int32_t> &reached, std::vector<CalcNode> *slots,
             std::vector<uint8_t> *attributes) {
    const CalcNode *network = SearchedNetwork(o);
    slots->clear();
    attributes->clear();
    for (const int32_t node : reached) {
        if (network != nullptr) slots->push_back(network[node]);
        if (o->lpCalcAttribute != nullptr) {
            const uint8_t *bytes = o->lpCalcAttribute + 8 * int64_t{node};
            attributes->insert(attributes->end(), bytes, bytes + 8);
        }
    }
}

bool SameSlots(const std::vector<CalcNode> &x, const std::vector<CalcNode> &y) {
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(CalcNode)) == 0);
}

// The points as the caller asked for them: written (rounded to millionths) up to
// the capacity, or counted.
int32_t Emit(const std::vector<double> &points, int32_t capacity, double *out) {
    const auto total = static_cast<int32_t>(points.size() / 2);
    if (capacity < 1 || out == nullptr) return total;
    const int32_t n = std::min(total, capacity);
    for (int32_t i = 0; i < 2 * n; ++i) out[i] = std::floor(points[static_cast<size_t>(i)] * 1000000.0 + 0.5) / 1000000.0;
    return n;
}

int32_t FastRangePoints(LibObject *o, int32_t limit_value, int32_t kind, uint32_t flags, int32_t capacity,
                        double *out) {
    if (!Ready(o)) return 0;
    const Limit limit = LimitOf(o, limit_value, kind);
    const uint64_t search = NotedSearch(o);
    const std::vector<int32_t> reached = ReachedNodes(o, limit, search != 0);
    if ((flags & (kBothEnds | kOneEnd)) == 0) {
        PointSink sink(out, capacity);
        for (const int32_t node : reached) sink.Add(NodePoint(o, node));
        return sink.Count();
    }
    if (search == 0) {
        PointSink sink(out, capacity);
        FastShapePoints(o, reached, limit, flags, &sink);
        RoundPoints(&sink);
        return sink.Count();
    }
    // A host counts the points and then fetches them after the same search: the
    // second call takes the first's points when nothing they came from changed.
    auto result = std::make_shared<RangeResult>();
    SlotsOf(o, reached, &result->slots, &result->attributes);
    const std::shared_ptr<const RangeResult> last = LastResult(o, search);
    if (last != nullptr && last->limit == limit_value && last->kind == kind && last->flags == flags &&
        last->calcFlags == o->unCalcFlag && last->reached == reached && SameSlots(last->slots, result->slots) &&
        last->attributes == result->attributes) {
        return Emit(last->points, capacity, out);
    }
    result->limit = limit_value;
    result->kind = kind;
    result->flags = flags;
    result->calcFlags = o->unCalcFlag;
    result->reached = reached;
    PointSink sink(&result->points);
    FastShapePoints(o, reached, limit, flags, &sink);
    const int32_t written = Emit(result->points, capacity, out);
    KeepResult(o, search, std::move(result));
    return written;
}

}  // namespace

int32_t DDIJ_GetRangePoints(LibObject *lpDs, int32_t limit, int32_t kind, uint32_t flags, int32_t capacity,
                            double *out) {
    try {
        return FastRangePoints(lpDs, limit, kind, flags, capacity, out);
    } catch (const std::bad_alloc &) {
        // The index or the read buffers did not fit: the scan needs neither.
        return reference::DDIJ_GetRangePoints(lpDs, limit, kind, flags, capacity, out);
    }
}

}  // namespace kvr

extern "C" {

int32_t KVR50_DDIJ_GetRangePointXY(LibObject *lpDs, int32_t nLimit, int32_t nKind, uint32_t unFlags,
                                   int32_t nCapacity, double *lpdPoints) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::DDIJ_GetRangePoints(lpDs, nLimit, nKind, unFlags, nCapacity, lpdPoints);
    });
}

int32_t KVR50_DDIJ_CountRangePoint(LibObject *lpDs, int32_t nLimit, int32_t nKind, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::DDIJ_GetRangePoints(lpDs, nLimit, nKind, unFlags, 0, nullptr);
    });
}

int32_t KVR_DDIJ_GetRangePointXY(int32_t nLimit, int32_t nKind, uint32_t unFlags, int32_t nCapacity, double *lpdPoints) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetRangePointXY, nLimit, nKind, unFlags, nCapacity, lpdPoints);
}

int32_t KVR_DDIJ_CountRangePoint(int32_t nLimit, int32_t nKind, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_CountRangePoint, nLimit, nKind, unFlags);
}

}  // extern "C"
