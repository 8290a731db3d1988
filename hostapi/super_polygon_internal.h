// Pieces of the super polygon shared by its passes, its path search and the tests.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/plane_geometry.h"

namespace kvr {

inline constexpr char kPlgnLogFolder[] = "Plgn";
// From this many points on, a dig makes one attempt with squared degrees.
inline constexpr int32_t kMetricLimit = 50000;

// Log lines of the polygon core: the daily log of Plgn, time-stamped. The memory
// form appends the memory status.
void PlgnLog(const char *format, ...) __attribute__((format(printf, 1, 2)));
void PlgnMemoryLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

inline PlanePoint PointAt(const double *xy, int32_t i) {
    return PlanePoint{xy[2 * static_cast<int64_t>(i)], xy[2 * static_cast<int64_t>(i) + 1]};
}
inline bool SamePoint(const double *xy, int32_t i, PlanePoint p) {
    return xy[2 * static_cast<int64_t>(i)] == p.x && xy[2 * static_cast<int64_t>(i) + 1] == p.y;
}

// Uniform grid over a fixed point set; each cell lists its points in ascending
// index order. A box query visits every point whose cell meets the box (and some
// more): callers apply their own exact test.
class PointGrid {
public:
    void Build(int32_t n, const double *xy);
    // Indices of the points in the cells that meet the box, in ascending order.
    void Collect(double x_min, double y_min, double x_max, double y_max, std::vector<int32_t> *out) const;
    // Calls f(i) for the points of the cells that meet the box, in no set order.
    template <class F>
    void ForEach(double x_min, double y_min, double x_max, double y_max, F f) const {
        if (start_.empty() || !(x_min <= x_max) || !(y_min <= y_max)) return;
        const int32_t cx0 = CellX(x_min), cx1 = CellX(x_max), cy0 = CellY(y_min), cy1 = CellY(y_max);
        for (int32_t cy = cy0; cy <= cy1; ++cy) {
            const size_t row = static_cast<size_t>(cy) * nx_;
            for (int32_t k = start_[row + cx0]; k < start_[row + cx1 + 1]; ++k) f(items_[static_cast<size_t>(k)]);
        }
    }

private:
    int32_t CellX(double x) const;
    int32_t CellY(double y) const;
    double x0_ = 0, y0_ = 0, inv_x_ = 0, inv_y_ = 0;
    int32_t nx_ = 1, ny_ = 1;
    std::vector<int32_t> start_, items_;
};

// What the fast path search knows beyond the literal one: the point grid, for
// every point the last position it holds in the pass's anchor list (-1 for none),
// and a block of n + 2 zero marks that each search leaves zero again.
struct DigIndex {
    const PointGrid *grid;
    const int32_t *last_anchor_position;
    unsigned char *marks;
};

// One path search from anchor a to anchor b = a + 1 (see the pass in
// super_polygon.cpp): the nodes after the start anchor go to path, the result is
// their number or 0 when no acceptable path was found. index == nullptr runs the
// literal search.
struct DigRequest {
    int32_t a, b, m;
    const int32_t *anchors;
    int32_t n_first;
    const int32_t *first;
    int32_t n_second;
    const int32_t *second;
    int32_t *path;
    int32_t n;
    const double *xy;
    int32_t log_level;
};
int32_t PLGN_SUB_DigPath(const DigRequest &request, const DigIndex *index);

// The step and path checks of the search, as the literal search runs them.
int PLGN_SUB_CrossesResultBefore(int32_t n_first, const int32_t *first, const double *xy, PlanePoint cur, PlanePoint p,
                                 int not_last);
int PLGN_SUB_CrossesResultAfter(int32_t n_second, const int32_t *second, const double *xy, PlanePoint cur,
                                PlanePoint p);
int PLGN_SUB_CrossesCurrentPath(int32_t n_first, const int32_t *first, int32_t c, const int32_t *path,
                                const double *xy, PlanePoint cur, PlanePoint p);
int PLGN_SUB_CheckOutsideNode(int32_t c, const int32_t *path, int32_t n, const double *xy, int32_t log_level,
                              const PointGrid *grid = nullptr);
int PLGN_SUB_CheckCross(int32_t c, const int32_t *path, int32_t n_first, const int32_t *first, const double *xy,
                        int32_t log_level, const std::vector<int32_t> *first_edges = nullptr);

// Debug files in the local Plgn folder: a region of k points (name NULL or blank:
// debugplgn.mif), the path of a search (TempPath.mif) and the rounded input points
// (debugpoint.mif), each with its MID. 1 when written whole.
int PLGN_SUB_SavePolygonMif(const char *name, int32_t k, const double *points);
int PLGN_SUB_SaveTempPath(int32_t c, const int32_t *path, const double *xy);
int PLGN_SUB_SavePointMif(int32_t n, const double *xy);

}  // namespace kvr
