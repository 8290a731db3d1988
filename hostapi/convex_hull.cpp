// Convex hull by gift wrapping, narrowed by the eight extreme points.
//
// The walk starts at the top point heading east; each step takes the candidate
// whose direction makes the largest cosine with the last step (lowest index on
// equal scores). A phase word records which extremes the walk has passed and
// picks the box of the candidates of the next step.
//
// The fast walk runs the same steps over fewer points: a point that lies inside
// the octagon of the extremes by more than kOctagonMargin can never have the best
// score of a step, so it is dropped before the walk, and each phase scans a list of
// the survivors inside its box, in index order, so ties still go to the lowest
// index. The stop rule keeps counting against the full n.
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "hostapi/polygon_core.h"
#include "utility/export_guard.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

constexpr double kTopRaise = 0.0000001;
// Far above the rounding of the cross products (coordinates are degrees) and ten
// times the top point's raise.
constexpr double kOctagonMargin = 0.000001;

double X(const double *xy, int32_t i) { return xy[2 * static_cast<int64_t>(i)]; }
double Y(const double *xy, int32_t i) { return xy[2 * static_cast<int64_t>(i) + 1]; }

enum Extreme { kTop, kNE, kRight, kSE, kBottom, kSW, kLeft, kNW, kExtremes };

void FindExtremes(int32_t n, const double *xy, int32_t ext[kExtremes]) {
    const double kSqrt2 = std::sqrt(2.0);
    const double big = std::numeric_limits<double>::max();
    double top = -361.0, bottom = big, left = big, right = -361.0;
    double ne = -130321.0, sw = big, se = -130321.0, nw = big;
    for (int e = 0; e < kExtremes; ++e) ext[e] = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = X(xy, i), y = Y(xy, i);
        const double sum = (x + y) / kSqrt2, diff = (x - y) / kSqrt2;
        if (y > top) top = y, ext[kTop] = i;
        if (y < bottom) bottom = y, ext[kBottom] = i;
        if (x < left) left = x, ext[kLeft] = i;
        if (x > right) right = x, ext[kRight] = i;
        if (sum > ne) ne = sum, ext[kNE] = i;
        if (sum < sw) sw = sum, ext[kSW] = i;
        if (diff > se) se = diff, ext[kSE] = i;
        if (diff < nw) nw = diff, ext[kNW] = i;
    }
}

// The phase values that head for an extreme, in walking order, and the extreme
// each heads for.
constexpr int32_t kPhases[8] = {0, 1, 3, 7, 15, 31, 63, 127};
constexpr Extreme kTargets[8] = {kNE, kRight, kSE, kBottom, kSW, kLeft, kNW, kTop};

int PhaseSlot(int32_t phase) {
    for (int s = 0; s < 8; ++s)
        if (kPhases[s] == phase) return s;
    return -1;
}

// Whether point i lies in the candidate box of phase slot s (bounds included).
bool InBox(int s, const double *xy, const int32_t ext[kExtremes], int32_t i) {
    const double x = X(xy, i), y = Y(xy, i);
    switch (s) {
    case 0: return x >= X(xy, ext[kTop]) && y >= Y(xy, ext[kNE]);
    case 1: return x >= X(xy, ext[kNE]) && y >= Y(xy, ext[kRight]);
    case 2: return x >= X(xy, ext[kSE]) && y <= Y(xy, ext[kRight]);
    case 3: return x >= X(xy, ext[kBottom]) && y <= Y(xy, ext[kSE]);
    case 4: return x <= X(xy, ext[kBottom]) && y <= Y(xy, ext[kSW]);
    case 5: return x <= X(xy, ext[kSW]) && y <= Y(xy, ext[kLeft]);
    case 6: return x <= X(xy, ext[kNW]) && y >= Y(xy, ext[kLeft]);
    case 7: return x <= X(xy, ext[kTop]) && y >= Y(xy, ext[kNW]);
    default: return true;
    }
}

bool IsExtreme(const double *xy, int32_t cur, int32_t e) {
    return cur == e || (X(xy, cur) == X(xy, e) && Y(xy, cur) == Y(xy, e));
}

// The candidates one step scans: either every index (list == nullptr) or a list
// of indices in ascending order.
struct Candidates {
    const int32_t *list;
    int32_t count;
};

// The walk itself; lists[s] holds the candidates of phase slot s, lists[8] those
// of any other phase value.
int32_t Walk(int32_t n, const double *xy, int32_t *out, const int32_t ext[kExtremes], const Candidates lists[9]) {
    const int32_t top = ext[kTop];
    const double top_x = X(xy, top), top_y = Y(xy, top);
    int32_t cur = top, count = 1;
    double dx = 1.0, dy = 0.0;
    int32_t phase = 0;
    for (;;) {
        if (phase < 15) {
            if (IsExtreme(xy, cur, ext[kNE])) phase |= 1;
            if (IsExtreme(xy, cur, ext[kRight])) phase |= 2;
            if (IsExtreme(xy, cur, ext[kSE])) phase |= 4;
            if (IsExtreme(xy, cur, ext[kBottom])) phase |= 8;
        }
        if (phase >= 15) {
            if (IsExtreme(xy, cur, ext[kSW])) phase |= 16;
            if (IsExtreme(xy, cur, ext[kLeft])) phase |= 32;
            if (IsExtreme(xy, cur, ext[kNW])) phase |= 64;
        }
        const int slot = PhaseSlot(phase);
        const int32_t target = slot >= 0 ? ext[kTargets[slot]] : -1;
        const Candidates &c = lists[slot >= 0 ? slot : 8];
        const double cx = X(xy, cur), cy = Y(xy, cur);
        const double dd = dx * dx + dy * dy;
        double best = -2.0;
        int32_t winner = -1;
        const int32_t scan = c.list != nullptr ? c.count : n;
        for (int32_t k = 0; k < scan; ++k) {
            const int32_t i = c.list != nullptr ? c.list[k] : k;
            if (i == cur) continue;
            if (i != target && !InBox(slot, xy, ext, i)) continue;
            const double vx = X(xy, i) - cx, vy = Y(xy, i) - cy;
            const double vv = vx * vx + vy * vy;
            const double score = dd > 0.0 && vv > 0.0 ? (vx * dx + vy * dy) / (std::sqrt(vv) * std::sqrt(dd)) : -1.0;
            if (score > best) best = score, winner = i;
        }
        if (winner < 0) break;
        out[count++] = winner;
        dx = X(xy, winner) - cx;
        dy = Y(xy, winner) - cy;
        cur = winner;
        if (count >= n || winner == top || (X(xy, winner) == top_x && Y(xy, winner) == top_y)) break;
    }
    return count;
}

// Survivors of the octagon test, in index order: every point not inside the
// octagon of the extremes by more than the margin. Empty when the octagon is too
// thin to rule anything out.
std::vector<int32_t> Survivors(int32_t n, const double *xy, const int32_t ext[kExtremes]) {
    struct Edge {
        double ax, ay, ex, ey, limit;
    };
    Edge edges[kExtremes];
    int count = 0;
    for (int e = 0; e < kExtremes; ++e) {
        const int32_t a = ext[e], b = ext[(e + 1) % kExtremes];
        const double ex = X(xy, b) - X(xy, a), ey = Y(xy, b) - Y(xy, a);
        const double length = std::sqrt(ex * ex + ey * ey);
        if (length == 0.0) continue;
        edges[count++] = {X(xy, a), Y(xy, a), ex, ey, -kOctagonMargin * length};
    }
    std::vector<int32_t> kept;
    if (count < 3) return kept;
    kept.reserve(1024);
    for (int32_t i = 0; i < n; ++i) {
        const double x = X(xy, i), y = Y(xy, i);
        bool inside = true;
        for (int e = 0; e < count && inside; ++e) {
            // Clockwise ring: the inside is on the right, where the cross product is negative.
            const Edge &g = edges[e];
            inside = g.ex * (y - g.ay) - g.ey * (x - g.ax) < g.limit;
        }
        if (!inside) kept.push_back(i);
    }
    return kept;
}

int32_t FastWalk(int32_t n, const double *xy, int32_t *out, const int32_t ext[kExtremes]) {
    std::vector<int32_t> kept = Survivors(n, xy, ext);
    if (kept.empty()) {
        const Candidates all[9] = {};
        return Walk(n, xy, out, ext, all);
    }
    std::vector<int32_t> boxes[8];
    Candidates lists[9];
    for (int s = 0; s < 8; ++s) {
        const int32_t target = ext[kTargets[s]];
        for (int32_t i : kept)
            if (i == target || InBox(s, xy, ext, i)) boxes[s].push_back(i);
        lists[s] = {boxes[s].data(), static_cast<int32_t>(boxes[s].size())};
    }
    lists[8] = {kept.data(), static_cast<int32_t>(kept.size())};
    return Walk(n, xy, out, ext, lists);
}

}  // namespace

bool FastKernelsApply(int32_t n, const double *xy) {
    constexpr double kReach = 1000.0;
    for (int64_t k = 0; k < 2 * static_cast<int64_t>(n); ++k)
        if (!(std::fabs(xy[k]) <= kReach)) return false;  // NaN fails too
    return true;
}

int32_t PLGN_SUB_CalcConvexHull(int32_t n, double *xy, int32_t *out, PolygonKernel kernel) {
    if (n < 1 || xy == nullptr || out == nullptr) return 0;
    int32_t ext[kExtremes];
    FindExtremes(n, xy, ext);
    out[0] = ext[kTop];
    xy[2 * static_cast<int64_t>(ext[kTop]) + 1] += kTopRaise;
    if (kernel == PolygonKernel::kFast && FastKernelsApply(n, xy)) {
        try {
            return FastWalk(n, xy, out, ext);
        } catch (const std::bad_alloc &) {
            // Not enough memory for the survivor lists: the plain walk needs none.
        }
    }
    const Candidates all[9] = {};
    return Walk(n, xy, out, ext, all);
}

int32_t PLGN_CalcPolygon(int32_t *count, double *xy, PolygonKernel kernel) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (count == nullptr || xy == nullptr) return 0;
        const int32_t n = *count;
        if (n < 3) return 1;
        auto *indices = static_cast<int32_t *>(TakePolygonBlock(static_cast<uint64_t>(n) * sizeof(int32_t)));
        if (indices == nullptr) return 0;
        const int32_t m = PLGN_SUB_CalcConvexHull(n, xy, indices, kernel);
        auto *points = static_cast<double *>(TakePolygonBlock(static_cast<uint64_t>(m) * 2 * sizeof(double)));
        if (points == nullptr) {
            weq::FreeMem(indices);
            return 0;
        }
        for (int32_t k = 0; k < m; ++k) {
            points[2 * static_cast<int64_t>(k)] = X(xy, indices[k]);
            points[2 * static_cast<int64_t>(k) + 1] = Y(xy, indices[k]);
        }
        std::memcpy(xy, points, static_cast<size_t>(m) * 2 * sizeof(double));
        *count = m;
        weq::FreeMem(points);
        weq::FreeMem(indices);
        return 1;
    });
}

double LocalMetres(const double *a, const double *b) {
    const double dy = (a[1] - b[1]) * 111319.0;
    const double dx = std::cos(a[1] * 3.141592653589793 / 180.0) * (a[0] - b[0]) * 111319.0;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace kvr
