// The fast hyper walk's grids. Each answers exactly what the literal scan over
// its whole set answers: it hands the literal test every segment that can meet
// the step, and the within nodes of a radius try in list order.
//
// Why a grid finds every meeting segment. Two segments meet when each one's ends
// lie on opposite sides of, or on, the other's line, with no bounding-box test:
// segments far apart on one line meet. The side test is exact but for rounding
// of about 1e-13 degrees. Let S be a segment with no end in the band of kBand
// degrees around the step Q's line (measured across the line's flatter axis):
// its sides against Q are exact and nonzero, so S can only meet Q by crossing
// Q's line at a point X. If X lies outside Q, Q's ends lie on one side of S's
// line, and the side test could only get that wrong for an end within 1e-13 of
// S's line; as S's ends are kBand from Q's line, the lines meet at an angle of
// at least kBand / |S|, so that end lies within 1e-13 * |S| / kBand (about
// 1e-6 |S|) of X. So S meets Q only when a point of Q lies within 1e-3 of S's
// extent plus kBand of S (its grown corridor), or when one of its ends lies in
// Q's band. A segment is filed under the cells of its grown corridor and the
// cells of its ends; a query takes the segments filed under the cells Q passes
// and those with an end in the band along Q's whole line, and runs the literal
// test on each. A step of zero
// length meets every segment whose line passes its point; it is left to the
// literal scans.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "hostapi/hyper_segments.h"

namespace kvr::hyper {

// Half-width of the band around a step's line, degrees: far above the rounding
// of the side test (about 1e-13 here), far below the 1e-6 grid of node positions.
inline constexpr double kBand = 1e-7;

// A regular grid of square cells over a box of the plane.
struct CellGrid {
    double x0 = 0.0, y0 = 0.0, size = 1.0;
    int32_t nx = 1, ny = 1;

    // About `cells` cells over the box (at least one).
    void Fit(double x_min, double y_min, double x_max, double y_max, int64_t cells);
    int32_t Col(double x) const;  // clamped into the grid
    int32_t Row(double y) const;
    int32_t Cell(int32_t col, int32_t row) const { return row * nx + col; }

    // Calls f(cell) for every cell holding a point within `margin` of the
    // segment a-b (some cells more than once is fine).
    template <class F>
    void ForCorridor(PlanePoint a, PlanePoint b, double margin, F &&f) const;
};

// Segments by id, found by the cells of their grown boxes and of their ends.
class SegmentSet {
public:
    SegmentSet() = default;
    // Empties the set over the grid's cells (the grid must outlive the set).
    void Init(const CellGrid *grid);
    void Add(int32_t id, PlanePoint a, PlanePoint b);
    void Reserve(int32_t ids) {
        ends_.reserve(static_cast<size_t>(ids));
        stamp_.reserve(static_cast<size_t>(ids));
    }
    void Clear();
    // No more Add: the cells' lists are packed into flat arrays.
    void Freeze();
    PlanePoint From(int32_t id) const { return ends_[id].a; }
    PlanePoint To(int32_t id) const { return ends_[id].b; }

    // Calls visit(id) once for each segment that can meet a->b (a != b) until it
    // returns true; true when it did.
    template <class Visit>
    bool Any(PlanePoint a, PlanePoint b, Visit &&visit);

private:
    struct Ends {
        PlanePoint a, b;
    };
    struct Tip {
        double x, y;
        int32_t id;
    };
    bool Fresh(int32_t id) {
        if (stamp_[id] == generation_) return false;
        stamp_[id] = generation_;
        return true;
    }
    void Touch(int32_t cell);
    template <class T>
    struct Span {
        const T *begin_, *end_;
        const T *begin() const { return begin_; }
        const T *end() const { return end_; }
    };
    Span<int32_t> BoxesOf(int32_t cell) const {
        if (frozen_) return {box_ids_.data() + box_start_[cell], box_ids_.data() + box_start_[cell + 1]};
        return {boxes_[cell].data(), boxes_[cell].data() + boxes_[cell].size()};
    }
    Span<Tip> TipsOf(int32_t cell) const {
        if (frozen_) return {tip_list_.data() + tip_start_[cell], tip_list_.data() + tip_start_[cell + 1]};
        return {tips_[cell].data(), tips_[cell].data() + tips_[cell].size()};
    }

    const CellGrid *grid_ = nullptr;
    std::vector<Ends> ends_;
    std::vector<uint32_t> stamp_;
    uint32_t generation_ = 0;
    std::vector<std::vector<int32_t>> boxes_;  // by cell: ids whose grown corridor covers it
    std::vector<std::vector<Tip>> tips_;       // by cell: the ends in it
    std::vector<int32_t> touched_;             // cells holding ids
    std::vector<uint8_t> has_tips_;            // by cell: 1 when tips_ of the cell is not empty
    bool frozen_ = false;                      // the lists below instead of the two above
    std::vector<int32_t> box_start_, box_ids_;
    std::vector<int32_t> tip_start_;
    std::vector<Tip> tip_list_;
};

// The fast walk's view of one hyper polygon's sets.
class FastIndex {
public:
    FastIndex(const LibObject *object, const int32_t *nodes, int32_t n, const int32_t *links, int32_t n_links);

    // Position in the within-link list of the first link the step meets, -1 none.
    int32_t FirstLinkHit(PlanePoint a, PlanePoint b);
    // The outline test over segments k >= first, and the test over the walk's own
    // segments, in the neighbour-step or (strict) radius-step form.
    bool OutlineHit(PlanePoint a, PlanePoint b, bool strict, int32_t first);
    bool PathHit(PlanePoint a, PlanePoint b, bool strict);
    void AddOutline(int32_t k, PlanePoint from, PlanePoint to) { outline_.Add(k, from, to); }
    void ClearOutline() { outline_.Clear(); }
    void AddPath(int32_t k, PlanePoint from, PlanePoint to) { path_.Add(k, from, to); }
    void ClearPath() { path_.Clear(); }

    // Positions in the within-node list, ascending, of every node that may lie
    // within squared distance d of a (a superset; the caller measures).
    const std::vector<int32_t> &NodesNear(PlanePoint a, double d);

    // Answers of the link test by step (from << 32 | to); -2 when not known.
    int32_t KnownLink(uint64_t step) const {
        const auto found = known_links_.find(step);
        return found == known_links_.end() ? -2 : found->second;
    }
    void KnowLink(uint64_t step, int32_t link);

    // Membership of the step's candidate list.
    void NewMarks();
    bool Marked(int32_t node) const { return node < static_cast<int32_t>(marks_.size()) && marks_[node] == mark_; }
    void Mark(int32_t node);

private:
    CellGrid grid_;
    SegmentSet links_;
    SegmentSet outline_;
    SegmentSet path_;
    std::vector<int32_t> cell_start_;  // within-node positions by cell (counting sort)
    std::vector<int32_t> cell_nodes_;
    std::vector<PlanePoint> node_at_;  // by within-node position
    std::vector<int32_t> near_;
    std::vector<uint32_t> marks_;
    uint32_t mark_ = 0;
    std::unordered_map<uint64_t, int32_t> known_links_;
};

template <class Visit>
bool SegmentSet::Any(PlanePoint a, PlanePoint b, Visit &&visit) {
    if (++generation_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0u);
        generation_ = 1;
    }
    if (touched_.empty()) return false;
    bool stop = false;
    grid_->ForCorridor(a, b, kBand, [&](int32_t cell) {
        for (const int32_t id : BoxesOf(cell)) {
            if (stop) return;
            if (Fresh(id) && visit(id)) stop = true;
        }
    });
    if (stop) return true;
    // The band along the whole line of the step; an end off the band by twice
    // its width is passed over before its segment is looked at.
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (std::fabs(dx) >= std::fabs(dy)) {
        const double slope = dy / dx;
        for (int32_t c = 0; c < grid_->nx; ++c) {
            const double xl = grid_->x0 + c * grid_->size - kBand, xr = grid_->x0 + (c + 1) * grid_->size + kBand;
            const double yl = a.y + (xl - a.x) * slope, yr = a.y + (xr - a.x) * slope;
            const double lo = std::fmin(yl, yr) - kBand, hi = std::fmax(yl, yr) + kBand;
            if (hi < grid_->y0 || lo > grid_->y0 + grid_->ny * grid_->size) continue;
            for (int32_t r = grid_->Row(lo), r_end = grid_->Row(hi); r <= r_end; ++r) {
                const int32_t cell = grid_->Cell(c, r);
                if (!frozen_ && has_tips_[cell] == 0) continue;
                for (const Tip &tip : TipsOf(cell)) {
                    if (std::fabs(tip.y - (a.y + (tip.x - a.x) * slope)) > 2 * kBand) continue;
                    if (Fresh(tip.id) && visit(tip.id)) return true;
                }
            }
        }
    } else {
        const double slope = dx / dy;
        for (int32_t r = 0; r < grid_->ny; ++r) {
            const double yl = grid_->y0 + r * grid_->size - kBand, yr = grid_->y0 + (r + 1) * grid_->size + kBand;
            const double xl = a.x + (yl - a.y) * slope, xr = a.x + (yr - a.y) * slope;
            const double lo = std::fmin(xl, xr) - kBand, hi = std::fmax(xl, xr) + kBand;
            if (hi < grid_->x0 || lo > grid_->x0 + grid_->nx * grid_->size) continue;
            for (int32_t c = grid_->Col(lo), c_end = grid_->Col(hi); c <= c_end; ++c) {
                const int32_t cell = grid_->Cell(c, r);
                if (!frozen_ && has_tips_[cell] == 0) continue;
                for (const Tip &tip : TipsOf(cell)) {
                    if (std::fabs(tip.x - (a.x + (tip.y - a.y) * slope)) > 2 * kBand) continue;
                    if (Fresh(tip.id) && visit(tip.id)) return true;
                }
            }
        }
    }
    return false;
}

template <class F>
void CellGrid::ForCorridor(PlanePoint a, PlanePoint b, double margin, F &&f) const {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double m = margin + kBand;  // kBand more for the rounding of the cell bounds
    if (dx == 0.0 && dy == 0.0) {
        for (int32_t r = Row(a.y - m), r_end = Row(a.y + m); r <= r_end; ++r) {
            for (int32_t c = Col(a.x - m), c_end = Col(a.x + m); c <= c_end; ++c) f(Cell(c, r));
        }
        return;
    }
    // Along the longer axis, column by column (or row by row): the segment's
    // span across the column, clipped to the segment, widened by the margin and
    // by what the margin along the axis adds across it (at most the margin).
    const bool flat = std::fabs(dx) >= std::fabs(dy);
    const double u0 = flat ? a.x : a.y, v0 = flat ? a.y : a.x;
    const double du = flat ? dx : dy, dv = flat ? dy : dx;
    const double slope = dv / du;
    const double u_lo = std::fmin(u0, u0 + du), u_hi = std::fmax(u0, u0 + du);
    const double origin_u = flat ? x0 : y0;
    auto lane = [&](double u) { return flat ? Col(u) : Row(u); };
    auto across = [&](double v) { return flat ? Row(v) : Col(v); };
    for (int32_t k = lane(u_lo - m), k_end = lane(u_hi + m); k <= k_end; ++k) {
        double ul = std::fmax(origin_u + k * size, u_lo), ur = std::fmin(origin_u + (k + 1) * size, u_hi);
        if (ul > ur) ul = ur = origin_u + k * size > u_hi ? u_hi : u_lo;
        const double vl = v0 + (ul - u0) * slope, vr = v0 + (ur - u0) * slope;
        const double lo = std::fmin(vl, vr) - 2 * m, hi = std::fmax(vl, vr) + 2 * m;
        for (int32_t j = across(lo), j_end = across(hi); j <= j_end; ++j) f(flat ? Cell(k, j) : Cell(j, k));
    }
}

// The re-trace's step choice over the edges that `each` enumerates (in ascending
// order); the literal one enumerates every edge.
template <class Each>
int32_t SelectNextEdgeOf(const LibObject *object, int32_t a, int32_t b, ReshapeEdge *edges, Each &&each) {
    const PlanePoint pa = At(object, a), pb = At(object, b);
    const PlanePoint ab{pb.x - pa.x, pb.y - pa.y};
    const double ab_length = std::sqrt(ab.x * ab.x + ab.y * ab.y);
    auto same = [](PlanePoint p, PlanePoint q) { return p.x == q.x && p.y == q.y; };
    int32_t best = -1, best_node = -1;
    double best_left = DBL_MAX, best_other = -2.0;
    bool left_taken = false;
    each([&](int32_t k) {
        const ReshapeEdge &edge = edges[k];
        if (edge.used != 0) return;
        int32_t c;
        if (edge.from == b || same(At(object, edge.from), pb)) {
            c = edge.to;
        } else if (edge.to == b || same(At(object, edge.to), pb)) {
            c = edge.from;
        } else {
            return;
        }
        const PlanePoint pc = At(object, c);
        if (same(pc, pb)) return;
        if (best >= 0 && same(pc, pa)) return;
        const PlanePoint bc{pc.x - pb.x, pc.y - pb.y};
        const double bc_length = std::sqrt(bc.x * bc.x + bc.y * bc.y);
        const double cosine =
            ab_length == 0.0 || bc_length == 0.0 ? -1.0 : (ab.x * bc.x + ab.y * bc.y) / (ab_length * bc_length);
        if (PLGN_SUB_GetSideOfLine(pa, pb, pc) > 0) {
            if (cosine < best_left) {
                best = k;
                best_node = c;
                best_left = cosine;
                left_taken = true;
            }
        } else if (!left_taken && cosine > best_other) {
            best = k;
            best_node = c;
            best_other = cosine;
        }
    });
    if (best < 0) return -1;
    edges[best].used = 1;
    return best_node;
}

// The re-trace's edges by the place of their ends.
class EdgesByPlace {
public:
    EdgesByPlace(const LibObject *object, const ReshapeEdge *edges, int32_t edge_count);
    int32_t SelectNextEdge(int32_t a, int32_t b, ReshapeEdge *edges);

private:
    static uint64_t Key(const LibObject *object, int32_t node) {
        return static_cast<uint64_t>(static_cast<uint32_t>(object->lpNodeLoc[node].x)) << 32 |
               static_cast<uint32_t>(object->lpNodeLoc[node].y);
    }
    const LibObject *object_;
    std::unordered_map<uint64_t, std::vector<int32_t>> at_;
};

}  // namespace kvr::hyper
