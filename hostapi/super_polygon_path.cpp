// Path search of the super polygon: digs the outline edge from anchor F to anchor T
// by a clockwise gift-wrapping walk over the inner points of the edge's strip.
//
// The walk with an index visits the same points in the same order as the literal
// one: only marked points can be candidates, so it scans the list of marked points
// (ascending) instead of all n; every step and path lies within the box of F, T
// and the marked points, so the checks against the outline test only the outline
// edges and points that meet that box, because every crossing test fails on
// disjoint boxes; the pocket check tests only the points in the cells that meet
// the ring's box, in ascending order.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "hostapi/polygon_core.h"
#include "hostapi/super_polygon_internal.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

// DigPath checks this bound before it appends a node, so r.path needs room for 101 entries. A walk
// that already holds 101 nodes and still finds a next step gives up on that attempt instead of
// appending.
constexpr int32_t kMaxPathNodes = 100;  // a path holds at most this + 1 nodes

// Squared planar distance in coordinate units, with no root taken. The walk uses it for sets of
// kMetricLimit points or more, so its range test compares squares (d against 1.1 × to_t).
double SquaredDegrees(PlanePoint a, PlanePoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

// Passes the two points to LocalMetres as x,y pairs. The metric attempts of DigPath measure every
// distance with it.
double Metres(PlanePoint a, PlanePoint b) {
    const double pa[2] = {a.x, a.y}, pb[2] = {b.x, b.y};
    return LocalMetres(pa, pb);
}

// Cosine of the angle between the step cur -> p and the previous direction (dx, dy), taken as the
// dot product over both lengths. For direction (1, 0), a candidate straight ahead scores 1, one at
// a right angle scores 0 and one straight back scores -1. A zero-length step or direction also
// scores -1, which still beats the initial best_right of -2.
double Cosine(PlanePoint cur, PlanePoint p, double dx, double dy) {
    const double wx = p.x - cur.x, wy = p.y - cur.y;
    const double ww = wx * wx + wy * wy, dd = dx * dx + dy * dy;
    if (ww <= 0.0 || dd <= 0.0) return -1.0;
    return (wx * dx + wy * dy) / (std::sqrt(ww) * std::sqrt(dd));
}

// Wraps PLGN_SUB_IsBoxOverlap as a bool. DigPath uses it to keep only the outline edges that may
// meet the box of its candidates.
bool BoxMeets(PlanePoint a0, PlanePoint a1, PlanePoint lo, PlanePoint hi) {
    return PLGN_SUB_IsBoxOverlap(a0, a1, lo, hi) != 0;
}

// Closed test: a point on the box's border counts as inside, so outline points lying exactly on
// the edge of the dig's box are kept.
bool InBox(PlanePoint p, PlanePoint lo, PlanePoint hi) {
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
}

// The outline pieces near one dig, for the indexed step checks. Edge lists hold
// k for the edge list[k - 1] -> list[k]; point lists hold k for list[k].
struct NearOutline {
    // Indices into r.first or r.second, filled once per indexed dig in ascending order. The
    // before_ lists start at the same k as PLGN_SUB_CrossesResultBefore (1, or 2 when the end
    // anchor is the last one). first_edges keeps every nearby edge of first, for
    // PLGN_SUB_CheckCross.
    std::vector<int32_t> before_edges, before_points, after_edges, after_points, first_edges;
};

// Indexed form of PLGN_SUB_CrossesResultBefore. It runs the same two tests in the same order, edge
// crossings first and then a step landing on an outline point, but only over the nearby pieces.
int CrossesBeforeNear(const NearOutline &near, const int32_t *first, const double *xy, PlanePoint cur, PlanePoint p) {
    for (int32_t k : near.before_edges)
        if (PLGN_SUB_IsCrossJoined(PointAt(xy, first[k - 1]), PointAt(xy, first[k]), cur, p)) return 1;
    for (int32_t k : near.before_points)
        if (SamePoint(xy, first[k], p)) return 1;
    return 0;
}

// Indexed form of PLGN_SUB_CrossesResultAfter. Whether the loose test applies still depends on j
// being the first or last edge of the whole second list, not of the nearby subset.
int CrossesAfterNear(const NearOutline &near, int32_t n_second, const int32_t *second, const double *xy,
                     PlanePoint cur, PlanePoint p) {
    for (int32_t j : near.after_edges) {
        const PlanePoint e0 = PointAt(xy, second[j - 1]), e1 = PointAt(xy, second[j]);
        const bool loose = j == 1 || j == n_second - 1;
        if (loose ? PLGN_SUB_IsCrossLoose(e0, e1, cur, p) : PLGN_SUB_IsCross(e0, e1, cur, p)) return 1;
    }
    for (int32_t k : near.after_points)
        if (SamePoint(xy, second[k], p)) return 1;
    return 0;
}

}  // namespace

// Checks the step cur -> p against the outline up to F. It fails on any edge first[k-1] ->
// first[k] the step crosses (by the joined test), or on p being one of the outline points
// first[k]; first[0] is never tested as a point. With not_last 0 the loops start at 2, leaving out
// the first edge and first[1] as well. An outline of one point, or of two with start 2, has no
// edge to test and gives 0.
int PLGN_SUB_CrossesResultBefore(int32_t n_first, const int32_t *first, const double *xy, PlanePoint cur, PlanePoint p,
                                 int not_last) {
    const int32_t start = not_last ? 1 : 2;
    if (start >= n_first) return 0;
    for (int32_t k = start; k < n_first; ++k)
        if (PLGN_SUB_IsCrossJoined(PointAt(xy, first[k - 1]), PointAt(xy, first[k]), cur, p)) return 1;
    for (int32_t k = start; k < n_first; ++k)
        if (SamePoint(xy, first[k], p)) return 1;
    return 0;
}

// Checks the step against the outline from the end anchor on. Every edge is tested, by the loose
// test for the first and the last edge and by the plain test between them. Then p is tested
// against every second[k] with k >= 1. second[0] is never tested as a point, so a step may end
// there.
int PLGN_SUB_CrossesResultAfter(int32_t n_second, const int32_t *second, const double *xy, PlanePoint cur,
                                PlanePoint p) {
    for (int32_t j = 1; j < n_second; ++j) {
        const PlanePoint e0 = PointAt(xy, second[j - 1]), e1 = PointAt(xy, second[j]);
        const bool loose = j == 1 || j == n_second - 1;
        if (loose ? PLGN_SUB_IsCrossLoose(e0, e1, cur, p) : PLGN_SUB_IsCross(e0, e1, cur, p)) return 1;
    }
    for (int32_t k = 1; k < n_second; ++k)
        if (SamePoint(xy, second[k], p)) return 1;
    return 0;
}

// Checks the step against the path walked so far. It tests every path edge except the last, which
// ends at cur where the step starts. From two nodes on it also tests the bridge from the last
// point of first to path[0], and then p against every node. With path {P5, P6, P4}, only the edge
// P5 -> P6 and the bridge are crossing-tested.
int PLGN_SUB_CrossesCurrentPath(int32_t n_first, const int32_t *first, int32_t c, const int32_t *path,
                                const double *xy, PlanePoint cur, PlanePoint p) {
    for (int32_t j = 1; j <= c - 2; ++j)
        if (PLGN_SUB_IsCross(PointAt(xy, path[j - 1]), PointAt(xy, path[j]), cur, p)) return 1;
    if (c >= 2 && n_first > 0 && PLGN_SUB_IsCross(PointAt(xy, first[n_first - 1]), PointAt(xy, path[0]), cur, p))
        return 1;
    for (int32_t k = 0; k < c; ++k)
        if (SamePoint(xy, path[k], p)) return 1;
    return 0;
}

// Returns 0 for a finished path whose pocket holds a point, using the ring of the path's nodes
// closed back to path[0]. A point q fails when all of these hold: it lies in the ring's box,
// GetSideOfLine puts it on the positive side of the chord from the last node to the first, it is
// not a node, and PLGN_SUB_IsPointInPolygon finds it inside. The first failing point is logged.
// Fewer than three nodes or more than a million give 1 without a check. A failed block gives 0, so
// that path is lost.
int PLGN_SUB_CheckOutsideNode(int32_t c, const int32_t *path, int32_t n, const double *xy, int32_t log_level,
                              const PointGrid *grid) {
    if (c < 3 || c > 1000000) return 1;
    auto *ring = static_cast<PlanePoint *>(TakePolygonBlock((static_cast<uint64_t>(c) + 4) * sizeof(PlanePoint)));
    if (ring == nullptr) {
        PlgnMemoryLog("Can't allocate the memory for the lpItemXY, lnNumResult=%d\r\n", c);
        return 0;
    }
    for (int32_t k = 0; k < c; ++k) ring[k] = PointAt(xy, path[k]);
    ring[c] = ring[0];
    PlanePoint lo = ring[0], hi = ring[0];
    for (int32_t k = 1; k < c; ++k) {
        lo.x = std::min(lo.x, ring[k].x), lo.y = std::min(lo.y, ring[k].y);
        hi.x = std::max(hi.x, ring[k].x), hi.y = std::max(hi.y, ring[k].y);
    }
    const PlanePoint t = ring[c - 1], head = ring[0];
    auto fails = [&](int32_t i) {
        const PlanePoint q = PointAt(xy, i);
        if (!InBox(q, lo, hi)) return false;
        if (PLGN_SUB_GetSideOfLine(t, head, q) <= 0) return false;
        for (int32_t k = 0; k < c; ++k)
            if (ring[k].x == q.x && ring[k].y == q.y) return false;
        if (!PLGN_SUB_IsPointInPolygon(q.x, q.y, lo.y, hi.y, static_cast<uint32_t>(c + 1), ring)) return false;
        if (log_level >= 1) PlgnLog("out side node : code=%d, (%.6lf,%.6lf)", i, q.x, q.y);
        return true;
    };
    int result = 1;
    // With a grid, only the points in the cells that meet the ring's box are tested. Collect
    // returns them in ascending order, so the first failing point, and its log line, is the same
    // one the full scan reaches first.
    if (grid != nullptr) {
        std::vector<int32_t> near;
        grid->Collect(lo.x, lo.y, hi.x, hi.y, &near);
        for (int32_t i : near)
            if (fails(i)) {
                result = 0;
                break;
            }
    } else {
        for (int32_t i = 0; i < n; ++i)
            if (fails(i)) {
                result = 0;
                break;
            }
    }
    // The ring came from TakePolygonBlock and goes back through weq::FreeMem whatever the outcome.
    weq::FreeMem(ring);
    return result;
}

// Returns 0 at the first crossing found, in three rounds. First, each path edge path[i-1] ->
// path[i] is tested against the edges of first: the last path edge by the loose test, the others
// by the joined test. Second, the bridge from the last point of first to path[0] is tested against
// each path edge. Third, each path edge is tested against every earlier one. Each hit logs a
// headline and both segments at log level 1, and with first_edges only the listed edges of first
// are tried.
int PLGN_SUB_CheckCross(int32_t c, const int32_t *path, int32_t n_first, const int32_t *first, const double *xy,
                        int32_t log_level, const std::vector<int32_t> *first_edges) {
    auto check_edge = [&](int32_t i, int32_t j) {
        const PlanePoint r0 = PointAt(xy, first[j - 1]), r1 = PointAt(xy, first[j]);
        const PlanePoint t0 = PointAt(xy, path[i - 1]), t1 = PointAt(xy, path[i]);
        const bool last = i == c - 1;
        if (!(last ? PLGN_SUB_IsCrossLoose(r0, r1, t0, t1) : PLGN_SUB_IsCrossJoined(r0, r1, t0, t1))) return false;
        if (log_level >= 1) {
            PlgnLog(last ? "*** DETECT CROSS LOOSE in RESULT ***" : "*** DETECT CROSS in RESULT ***");
            PlgnLog("R=%d(%.6lf,%.6lf)(%.6lf,%.6lf), T=%d(%.6lf,%.6lf)(%.6lf,%.6lf)", j, r0.x, r0.y, r1.x, r1.y, i, t0.x,
                    t0.y, t1.x, t1.y);
        }
        return true;
    };
    for (int32_t i = 1; i < c; ++i) {
        if (first_edges != nullptr) {
            for (int32_t j : *first_edges)
                if (check_edge(i, j)) return 0;
        } else {
            for (int32_t j = 1; j < n_first; ++j)
                if (check_edge(i, j)) return 0;
        }
    }
    if (n_first > 0 && c > 1) {
        const PlanePoint f = PointAt(xy, first[n_first - 1]), p0 = PointAt(xy, path[0]);
        for (int32_t i = 1; i < c; ++i) {
            const PlanePoint t0 = PointAt(xy, path[i - 1]), t1 = PointAt(xy, path[i]);
            if (!PLGN_SUB_IsCrossJoined(f, p0, t0, t1)) continue;
            if (log_level >= 1) {
                PlgnLog("*** DETECT CROSS in RESULT to CURRENT ***");
                PlgnLog("R=%d(%.6lf,%.6lf)(%.6lf,%.6lf), T=%d(%.6lf,%.6lf)(%.6lf,%.6lf)", n_first - 1, f.x, f.y, p0.x,
                        p0.y, i, t0.x, t0.y, t1.x, t1.y);
            }
            return 0;
        }
    }
    // Example: for the nodes (3, 1), (1, 3), (1, 1), (3, 3), the pair j = 1, i = 3 fails, because
    // those two edges cross at (2, 2).
    for (int32_t i = 2; i < c; ++i) {
        for (int32_t j = 1; j < i; ++j) {
            const PlanePoint a0 = PointAt(xy, path[j - 1]), a1 = PointAt(xy, path[j]);
            const PlanePoint b0 = PointAt(xy, path[i - 1]), b1 = PointAt(xy, path[i]);
            if (!PLGN_SUB_IsCrossJoined(a0, a1, b0, b1)) continue;
            if (log_level >= 1) {
                PlgnLog("*** DETECT CROSS in CURRENT ***");
                PlgnLog("A=%d(%.6lf,%.6lf)(%.6lf,%.6lf), B=%d(%.6lf,%.6lf)(%.6lf,%.6lf)", j, a0.x, a0.y, a1.x, a1.y, i,
                        b0.x, b0.y, b1.x, b1.y);
            }
            return 0;
        }
    }
    return 1;
}

// Runs up to two attempts of the walk from F = anchors[a] towards T = anchors[b]. It returns the
// node count of the first attempt whose path reaches T and passes both finished-path checks. An
// attempt ends with nothing when no candidate is left, when the chosen point is an anchor after b,
// or when the path is full. r.path keeps the nodes of the last attempt either way.
int32_t PLGN_SUB_DigPath(const DigRequest &r, const DigIndex *index) {
    const int32_t n = r.n;
    const double *xy = r.xy;
    const bool indexed = index != nullptr;
    // The indexed search borrows the caller's all-zero block and zeroes what it set before
    // returning. The literal search takes n + 2 bytes of its own and frees them. If no block can
    // be had, the result is 0, as if no path was found.
    auto *marks =
        indexed ? index->marks : static_cast<unsigned char *>(TakePolygonBlock(static_cast<uint64_t>(n) + 2));
    if (marks == nullptr) return 0;

    const int32_t from = r.anchors[r.a], to = r.anchors[r.b];
    const PlanePoint f = PointAt(xy, from), t = PointAt(xy, to);
    const double ex = t.x - f.x, ey = t.y - f.y;
    const double length2 = ey * ey + ex * ex;
    const PlanePoint mid{(f.x + t.x) / 2.0, (f.y + t.y) / 2.0};
    const double radius2 = 2.0 * length2;
    // A point's mark is 0 unless two things hold: its projection s onto F -> T lies strictly
    // between 0 and 1, and it lies within sqrt(2) × |FT| of the midpoint. It is then 1 on F's half
    // and 2 on T's half. For F (0, 0) and T (4, 0), radius2 = 32: (1, 1) gets 1, (3, -2) gets 2 (5
    // <= 32), and (5, 0) gets 0 since s = 1.25. When F and T coincide, s is NaN or infinite and
    // every point gets 0.
    auto mark_of = [&](int32_t i) -> unsigned char {
        const PlanePoint p = PointAt(xy, i);
        const double s = ((p.y - f.y) * (t.y - f.y) + (p.x - f.x) * (t.x - f.x)) / length2;
        if (!(s > 0.0 && s < 1.0)) return 0;
        const double mx = p.x - mid.x, my = p.y - mid.y;
        if (mx * mx + my * my > radius2) return 0;
        return s > 0.5 ? 2 : 1;
    };

    // The marked points in ascending order (indexed walk only), and the outline
    // pieces that meet their box.
    std::vector<int32_t> marked;
    NearOutline near;
    if (indexed) {
        // The grid query covers the circle's bounding square, widened a hair so that rounding in
        // the square root cannot drop a point that mark_of would keep. mark_of still decides
        // exactly, and F stays unmarked as in the literal branch.
        const double reach = std::sqrt(radius2) * 1.000001 + 1e-12;
        index->grid->ForEach(mid.x - reach, mid.y - reach, mid.x + reach, mid.y + reach, [&](int32_t i) {
            const unsigned char mark = mark_of(i);
            if (mark == 0 || i == from) return;
            marks[i] = mark;
            marked.push_back(i);
        });
        // T gets mark 2 in both branches. It is pushed here only when the strip left it unmarked,
        // so it never appears twice.
        if (marks[to] == 0) marked.push_back(to);
        // Ascending order: a scan of the marks when they are many, else a sort.
        if (marked.size() > static_cast<size_t>(n) / 32) {
            // Set before the scan, so the scan finds T whether or not its own mark was set.
            marks[to] = 2;
            marked.clear();
            for (int32_t i = 0; i < n; ++i)
                if (marks[i] != 0) marked.push_back(i);
        } else {
            std::sort(marked.begin(), marked.end());
        }
        marks[to] = 2;

        // Box of F, T and every candidate. Every step and every path edge of this dig lies inside
        // it, so outline pieces outside it cannot be hit and are left out of near.
        PlanePoint lo{std::min(f.x, t.x), std::min(f.y, t.y)}, hi{std::max(f.x, t.x), std::max(f.y, t.y)};
        for (int32_t i : marked) {
            const PlanePoint p = PointAt(xy, i);
            lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y);
            hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y);
        }
        // Same rule as not_last below: when b is the last anchor, the first outline edge and
        // first[1] are exempt.
        const int32_t start = r.b != r.m - 1 ? 1 : 2;
        for (int32_t k = 1; k < r.n_first; ++k) {
            const bool meets = BoxMeets(PointAt(xy, r.first[k - 1]), PointAt(xy, r.first[k]), lo, hi);
            if (meets) near.first_edges.push_back(k);
            if (k >= start && meets) near.before_edges.push_back(k);
            if (k >= start && InBox(PointAt(xy, r.first[k]), lo, hi)) near.before_points.push_back(k);
        }
        for (int32_t j = 1; j < r.n_second; ++j) {
            if (BoxMeets(PointAt(xy, r.second[j - 1]), PointAt(xy, r.second[j]), lo, hi)) near.after_edges.push_back(j);
            if (InBox(PointAt(xy, r.second[j]), lo, hi)) near.after_points.push_back(j);
        }
    } else {
        for (int32_t i = 0; i < n; ++i) marks[i] = mark_of(i);
        marks[from] = 0;
        marks[to] = 2;
    }

    // The two metric attempts differ only in how the first step is filtered: the first keeps
    // points within to_t / sqrt(2) metres, the second keeps only points of mark 1.
    const bool metric = n < kMetricLimit;
    const int attempts = metric ? 2 : 1;
    const int not_last = r.b != r.m - 1 ? 1 : 0;
    int32_t within = 0;
    int32_t result = 0;
    // A successful attempt sets result, which ends the loop. within keeps the count from the last
    // step of the last attempt, for the closing log line.
    for (int attempt = 0; attempt < attempts && result == 0; ++attempt) {
        int32_t cur = from, prev = -1, c = 0;
        // The first step is scored against the direction F -> T, and each later step against the
        // step before it.
        double dx = ex, dy = ey;
        for (;;) {
            const PlanePoint pc = PointAt(xy, cur);
            const bool first_step = c == 0;
            const double to_t = metric ? Metres(pc, t) : SquaredDegrees(pc, t);
            double best_left = std::numeric_limits<double>::max(), best_right = -2.0;
            int32_t left = -1, right = -1;
            within = 0;
            // Filters a candidate, then ranks it. Metric first steps keep points within to_t /
            // sqrt(2) metres on the first attempt and points of mark 1 on the second, while later
            // metric steps take any marked point. Squared-degree walks keep mark 1 on the first
            // step and, after that, points up to 1.1 × to_t in squared degrees, that is about 1.05
            // times the distance to T.
            auto consider = [&](int32_t i) {
                if (i == cur || marks[i] == 0) return;
                const PlanePoint p = PointAt(xy, i);
                if (metric) {
                    if (first_step && attempt == 0) {
                        const double d = Metres(pc, p);
                        if (!(d > 0.0 && d <= to_t / std::sqrt(2.0))) return;
                    } else if (first_step && marks[i] != 1) {
                        return;
                    }
                } else if (first_step) {
                    if (marks[i] != 1) return;
                } else {
                    const double d = SquaredDegrees(pc, p);
                    if (!(d > 0.0 && d <= 1.1 * to_t)) return;
                }
                // within counts the points that passed the distance filter, before any crossing
                // check.
                ++within;
                const double score = Cosine(pc, p, dx, dy);
                // Left means the positive side of the line prev -> cur. The first step has no
                // prev, so it treats every point as right.
                const bool is_left = !first_step && PLGN_SUB_GetSideOfLine(PointAt(xy, prev), pc, p) > 0;
                // A left candidate must score lower than the best left so far, which is the
                // sharpest turn. A right candidate must score higher than the best right, and is
                // dropped outright once any left candidate has been taken, because chosen prefers
                // left.
                if (is_left ? !(score < best_left) : (left >= 0 || !(score > best_right))) return;
                // The costly crossing checks run only for a candidate that would replace the
                // current best. The indexed walk tests the nearby outline pieces, and the literal
                // walk tests the whole outline.
                const bool blocked =
                    indexed ? CrossesBeforeNear(near, r.first, xy, pc, p) ||
                                  CrossesAfterNear(near, r.n_second, r.second, xy, pc, p)
                            : PLGN_SUB_CrossesResultBefore(r.n_first, r.first, xy, pc, p, not_last) ||
                                  PLGN_SUB_CrossesResultAfter(r.n_second, r.second, xy, pc, p);
                // A step may also not cross the segment F -> T itself (by the loose test), nor the
                // path so far.
                if (blocked || PLGN_SUB_IsCrossLoose(pc, p, f, t) ||
                    PLGN_SUB_CrossesCurrentPath(r.n_first, r.first, c, r.path, xy, pc, p))
                    return;
                if (is_left)
                    best_left = score, left = i;
                else
                    best_right = score, right = i;
            };
            if (indexed) {
                for (int32_t i : marked) consider(i);
            } else {
                for (int32_t i = 0; i < n; ++i) consider(i);
            }
            const int32_t chosen = left >= 0 ? left : right;
            // No candidate is left, so this attempt ends without a path.
            if (chosen < 0) break;

            bool behind = false;
            int32_t reached = -1;
            // A chosen point that is an anchor after b would jump past T, so this attempt ends.
            // last_anchor_position holds each point's highest position, which exceeds b exactly
            // when some position after b holds the point.
            if (indexed) {
                reached = index->last_anchor_position[chosen];
                behind = reached > r.b;
            } else {
                for (int32_t j = r.b + 1; j < r.m && !behind; ++j)
                    if (r.anchors[j] == chosen) behind = true, reached = j;
            }
            if (behind) {
                if (r.log_level >= 1) {
                    // The first position behind T that holds the point.
                    if (indexed)
                        for (int32_t j = r.b + 1; j < r.m; ++j)
                            if (r.anchors[j] == chosen) {
                                reached = j;
                                break;
                            }
                    PlgnLog("*** skipping error : next anchor = %d, reached =%d, lnFromCode=%d (%.10lf,%.10lf) ***", r.b,
                            reached, from, f.x, f.y);
                }
                break;
            }
            if (c > kMaxPathNodes) {
                const PlanePoint pn = PointAt(xy, chosen);
                if (r.log_level >= 1)
                    PlgnLog("*** DETECT round in error : lnNextCode=%d (%.10lf,%.10lf), lnNumPath=%d, lnAveragePath=%d, "
                            "lnFromCode=%d (%.10lf,%.10lf) ***",
                            chosen, pn.x, pn.y, c, kMaxPathNodes, from, f.x, f.y);
                // At log level 3, the path so far is also saved as TempPath.mif.
                if (r.log_level >= 3) PLGN_SUB_SaveTempPath(c, r.path, xy);
                break;
            }
            r.path[c++] = chosen;
            const PlanePoint pn = PointAt(xy, chosen);
            // The new step's direction becomes the reference for the next cosine and for the next
            // left/right split.
            dx = pn.x - pc.x;
            dy = pn.y - pc.y;
            prev = cur;
            cur = chosen;
            // Reaching T ends the attempt either way. A path that fails either finished check
            // leaves result 0, so the second attempt, if there is one, starts again from F.
            if (chosen == to) {
                if (PLGN_SUB_CheckOutsideNode(c, r.path, n, xy, r.log_level, indexed ? index->grid : nullptr) &&
                    PLGN_SUB_CheckCross(c, r.path, r.n_first, r.first, xy, r.log_level,
                                        indexed ? &near.first_edges : nullptr)) {
                    result = c;
                } else if (r.log_level >= 1) {
                    PlgnLog("*** path is not clear : lnFromCode=%d (%.6lf,%.6lf) ***", from, f.x, f.y);
                }
                break;
            }
        }
    }
    if (r.log_level >= 1) PlgnLog("*** lnNumPath=%d, lnWithinNode=%d END ***", result, within);
    // Clearing only the listed points restores the all-zero block the next indexed search needs: T
    // is in the list, and F was never set.
    if (indexed) {
        for (int32_t i : marked) marks[i] = 0;
    } else {
        weq::FreeMem(marks);
    }
    return result;
}

// Buckets the points into a grid of about n / 2 cells over their box, at most 4096 per side, using
// a counting sort. It counts per cell, turns the counts into prefix sums in start_, then fills in
// index order, which leaves each cell ascending. For n = 8 in a 4 × 1 box: cells = 4, side = 1, nx
// = 5, ny = 2. n <= 0 leaves start_ empty, and every query then yields nothing.
void PointGrid::Build(int32_t n, const double *xy) {
    start_.clear();
    items_.clear();
    if (n <= 0) return;
    double x_min = xy[0], x_max = xy[0], y_min = xy[1], y_max = xy[1];
    for (int32_t i = 1; i < n; ++i) {
        const PlanePoint p = PointAt(xy, i);
        x_min = std::min(x_min, p.x), x_max = std::max(x_max, p.x);
        y_min = std::min(y_min, p.y), y_max = std::max(y_max, p.y);
    }
    const double w = x_max - x_min, h = y_max - y_min;
    const double cells = std::max(1.0, n / 2.0);
    // A flat set (zero width or height) splits its longer extent into that many pieces. A set of
    // one repeated point gives side 0 and falls back to 1, which makes a single cell.
    double side = w > 0 && h > 0 ? std::sqrt(w * h / cells) : std::max(w, h) / cells;
    if (!(side > 0)) side = 1.0;
    nx_ = static_cast<int32_t>(std::min(4096.0, std::floor(w / side) + 1));
    ny_ = static_cast<int32_t>(std::min(4096.0, std::floor(h / side) + 1));
    x0_ = x_min;
    y0_ = y_min;
    // inv_x_ maps x_max to nx_, which CellX clamps into the last cell. A zero extent maps every
    // point to cell 0.
    inv_x_ = w > 0 ? nx_ / w : 0.0;
    inv_y_ = h > 0 ? ny_ / h : 0.0;
    start_.assign(static_cast<size_t>(nx_) * ny_ + 1, 0);
    for (int32_t i = 0; i < n; ++i) {
        const PlanePoint p = PointAt(xy, i);
        // Each count goes one slot up, so after the prefix sum, start_[cell] is where a cell
        // begins and start_[cell + 1] is where it ends.
        ++start_[static_cast<size_t>(CellY(p.y)) * nx_ + CellX(p.x) + 1];
    }
    for (size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
    items_.resize(static_cast<size_t>(n));
    std::vector<int32_t> fill(start_.begin(), start_.end() - 1);
    for (int32_t i = 0; i < n; ++i) {
        const PlanePoint p = PointAt(xy, i);
        items_[static_cast<size_t>(fill[static_cast<size_t>(CellY(p.y)) * nx_ + CellX(p.x)]++)] = i;
    }
}

// Out-of-range coordinates clamp to the border cells, so a query box reaching past the points
// still covers the edge cells.
int32_t PointGrid::CellX(double x) const {
    const double c = std::floor((x - x0_) * inv_x_);
    return c < 0 ? 0 : c >= nx_ ? nx_ - 1 : static_cast<int32_t>(c);
}

int32_t PointGrid::CellY(double y) const {
    const double c = std::floor((y - y0_) * inv_y_);
    return c < 0 ? 0 : c >= ny_ ? ny_ - 1 : static_cast<int32_t>(c);
}

// Copies the cells row by row and then sorts, since each cell is ascending only within itself. An
// empty or reversed box gives an empty list.
void PointGrid::Collect(double x_min, double y_min, double x_max, double y_max, std::vector<int32_t> *out) const {
    out->clear();
    if (start_.empty() || !(x_min <= x_max) || !(y_min <= y_max)) return;
    const int32_t cx0 = CellX(x_min), cx1 = CellX(x_max), cy0 = CellY(y_min), cy1 = CellY(y_max);
    for (int32_t cy = cy0; cy <= cy1; ++cy)
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            const size_t cell = static_cast<size_t>(cy) * nx_ + cx;
            out->insert(out->end(), items_.begin() + start_[cell], items_.begin() + start_[cell + 1]);
        }
    std::sort(out->begin(), out->end());
}

}  // namespace kvr
