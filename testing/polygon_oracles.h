// Point sets for the polygon tests and benchmarks, and GEOS as the oracle of hulls,
// validity and areas. Coordinates are degrees around Tokyo.
#pragma once

#include <geos_c.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kvr::test {

enum class Cloud { kUniform, kDisc, kClusters, kGrid, kDuplicates, kCircle, kHullRuns };

inline const char *CloudName(Cloud c) {
    switch (c) {
    case Cloud::kUniform: return "uniform";
    case Cloud::kDisc: return "disc";
    case Cloud::kClusters: return "clusters";
    case Cloud::kGrid: return "grid 1e-6";
    case Cloud::kDuplicates: return "duplicates";
    case Cloud::kCircle: return "circle";
    case Cloud::kHullRuns: return "collinear runs on the hull";
    }
    return "?";
}

// n points as (x, y) pairs: a square of `size` degrees, a disc, a few Gaussian
// clusters, a 1e-6 grid (many equal coordinates), a set where every point is
// repeated, points on a circle (every point a vertex), or a square whose sides
// carry evenly spaced points.
inline std::vector<double> MakeCloud(Cloud kind, int32_t n, uint64_t seed, double size = 0.5) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double cx = 139.7, cy = 35.7;
    std::vector<double> xy;
    xy.reserve(2 * static_cast<size_t>(n));
    auto add = [&](double x, double y) {
        xy.push_back(x);
        xy.push_back(y);
    };
    switch (kind) {
    case Cloud::kUniform:
        for (int32_t i = 0; i < n; ++i) add(cx + size * unit(rng), cy + size * unit(rng));
        break;
    case Cloud::kDisc:
        for (int32_t i = 0; i < n; ++i) {
            const double r = size / 2 * std::sqrt(unit(rng)), a = 2 * M_PI * unit(rng);
            add(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        break;
    case Cloud::kClusters: {
        const int k = 5;
        std::vector<std::pair<double, double>> centres;
        for (int c = 0; c < k; ++c) centres.push_back({cx + size * unit(rng), cy + size * unit(rng)});
        std::normal_distribution<double> spread(0.0, size / 12);
        for (int32_t i = 0; i < n; ++i) {
            const auto &c = centres[static_cast<size_t>(i) % k];
            add(c.first + spread(rng), c.second + spread(rng));
        }
        break;
    }
    case Cloud::kGrid: {
        const int side = static_cast<int>(std::sqrt(static_cast<double>(n))) + 2;
        std::uniform_int_distribution<int> cell(0, side);
        for (int32_t i = 0; i < n; ++i) add(cx + cell(rng) * 1e-6, cy + cell(rng) * 1e-6);
        break;
    }
    case Cloud::kDuplicates:
        for (int32_t i = 0; i < n; ++i) {
            if (i % 3 == 2 && i >= 2) {
                const size_t j = static_cast<size_t>(rng() % static_cast<uint64_t>(i));
                add(xy[2 * j], xy[2 * j + 1]);
            } else {
                add(cx + size * unit(rng), cy + size * unit(rng));
            }
        }
        break;
    case Cloud::kCircle:
        for (int32_t i = 0; i < n; ++i) {
            const double a = 2 * M_PI * (i + 0.25 * unit(rng)) / n;
            add(cx + size / 2 * std::cos(a), cy + size / 2 * std::sin(a));
        }
        break;
    case Cloud::kHullRuns: {
        const int32_t per_side = std::max<int32_t>(2, n / 8);
        int32_t made = 0;
        for (int s = 0; s < 4 && made < n; ++s)
            for (int32_t k = 0; k < per_side && made < n; ++k, ++made) {
                const double t = static_cast<double>(k) / per_side;
                const double corners[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
                add(cx + size * (corners[s][0] + t * (corners[s + 1][0] - corners[s][0])),
                    cy + size * (corners[s][1] + t * (corners[s + 1][1] - corners[s][1])));
            }
        while (made++ < n) add(cx + size * unit(rng), cy + size * unit(rng));
        // Shuffle so that the runs are not in walking order.
        for (size_t i = xy.size() / 2; i > 1; --i) {
            const size_t j = static_cast<size_t>(rng() % i);
            std::swap(xy[2 * (i - 1)], xy[2 * j]);
            std::swap(xy[2 * (i - 1) + 1], xy[2 * j + 1]);
        }
        break;
    }
    }
    return xy;
}

inline void RoundTo6(std::vector<double> *xy) {
    for (double &v : *xy) v = std::floor(v * 1000000.0 + 0.5) / 1000000.0;
}

// A GEOS context for one test or benchmark.
class Geos {
public:
    Geos() : ctx_(GEOS_init_r()) {}
    ~Geos() { GEOS_finish_r(ctx_); }
    Geos(const Geos &) = delete;
    Geos &operator=(const Geos &) = delete;

    GEOSContextHandle_t ctx() const { return ctx_; }

    GEOSGeometry *MultiPoint(const double *xy, int32_t n) const {
        std::vector<GEOSGeometry *> points(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) points[static_cast<size_t>(i)] = GEOSGeom_createPointFromXY_r(ctx_, xy[2 * i], xy[2 * i + 1]);
        return GEOSGeom_createCollection_r(ctx_, GEOS_MULTIPOINT, points.data(), static_cast<unsigned>(n));
    }

    // The polygon of a ring of n points (closed here when it is not).
    GEOSGeometry *Polygon(const double *xy, int32_t n) const {
        const bool closed = n > 1 && xy[0] == xy[2 * (n - 1)] && xy[1] == xy[2 * (n - 1) + 1];
        const unsigned size = static_cast<unsigned>(closed ? n : n + 1);
        GEOSCoordSequence *seq = GEOSCoordSeq_create_r(ctx_, size, 2);
        for (unsigned i = 0; i < size; ++i) {
            const unsigned k = i % static_cast<unsigned>(n);
            GEOSCoordSeq_setXY_r(ctx_, seq, i, xy[2 * k], xy[2 * k + 1]);
        }
        GEOSGeometry *ring = GEOSGeom_createLinearRing_r(ctx_, seq);
        return GEOSGeom_createPolygon_r(ctx_, ring, nullptr, 0);
    }

    // Vertices of a polygon's shell, without the closing repeat.
    std::vector<std::pair<double, double>> Shell(const GEOSGeometry *polygon) const {
        std::vector<std::pair<double, double>> out;
        if (GEOSGeomTypeId_r(ctx_, polygon) != GEOS_POLYGON) return out;
        const GEOSCoordSequence *seq = GEOSGeom_getCoordSeq_r(ctx_, GEOSGetExteriorRing_r(ctx_, polygon));
        unsigned size = 0;
        GEOSCoordSeq_getSize_r(ctx_, seq, &size);
        for (unsigned i = 0; i + 1 < size; ++i) {
            double x = 0, y = 0;
            GEOSCoordSeq_getXY_r(ctx_, seq, i, &x, &y);
            out.push_back({x, y});
        }
        return out;
    }

    // "" when the ring's polygon is valid, else GEOS's reason.
    std::string InvalidReason(const double *xy, int32_t n) const {
        GEOSGeometry *p = Polygon(xy, n);
        std::string reason;
        if (GEOSisValid_r(ctx_, p) != 1) {
            char *text = GEOSisValidReason_r(ctx_, p);
            reason = text ? text : "invalid";
            GEOSFree_r(ctx_, text);
        }
        GEOSGeom_destroy_r(ctx_, p);
        return reason;
    }

    double Area(const GEOSGeometry *g) const {
        double area = 0;
        GEOSArea_r(ctx_, g, &area);
        return area;
    }

    void Destroy(GEOSGeometry *g) const { GEOSGeom_destroy_r(ctx_, g); }

private:
    GEOSContextHandle_t ctx_;
};

// Signed area of a ring (negative when clockwise), closed or not.
inline double SignedArea(const double *xy, int32_t n) {
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = (i + 1) % n;
        sum += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    }
    return sum / 2;
}

// Distance from p to the segment a-b.
inline double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double ex = bx - ax, ey = by - ay, ee = ex * ex + ey * ey;
    double t = ee > 0 ? ((px - ax) * ex + (py - ay) * ey) / ee : 0.0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const double dx = px - (ax + t * ex), dy = py - (ay + t * ey);
    return std::sqrt(dx * dx + dy * dy);
}

// Distance from p to a ring of n points (closed or not).
inline double RingDistance(double px, double py, const double *xy, int32_t n) {
    double best = INFINITY;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = (i + 1) % n;
        best = std::min(best, SegmentDistance(px, py, xy[2 * i], xy[2 * i + 1], xy[2 * j], xy[2 * j + 1]));
    }
    return best;
}

}  // namespace kvr::test
