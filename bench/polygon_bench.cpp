// Convex hull and super polygon of generated point clouds around Tokyo.
//
// Hull: every iteration runs the fast walk, the literal walk, Boost.Geometry's
// convex_hull and GEOSConvexHull on the same points, each timed on its own; the
// benchmark's time is the fast walk's, the counters give each time in ms and the
// ratios fast/Boost and fast/literal. Input copies and the oracles' geometry
// building are not timed.
//
// Super polygon: the fast search, the literal one (skipped from 1 M points, where
// it runs for minutes) and GEOSConcaveHull (ratio 0.1) as the reference; time per
// level and outline size as counters.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <time.h>

#include <map>
#include <string>
#include <vector>

#include "hostapi/polygon_core.h"
#include "testing/bench_main.h"
#include "testing/polygon_oracles.h"

namespace {

namespace bg = boost::geometry;
using BgPoint = bg::model::d2::point_xy<double>;
using kvr::test::Cloud;

// Caches each cloud per (kind, n), made with seed 2024 and scale 1.0. It is a flat array, x at 2i
// and y at 2i+1. The map keeps the returned reference valid.
const std::vector<double> &Points(Cloud kind, int32_t n) {
    static std::map<std::pair<int, int32_t>, std::vector<double>> cache;
    auto &xy = cache[{static_cast<int>(kind), n}];
    if (xy.empty()) xy = kvr::test::MakeCloud(kind, n, 2024, 1.0);
    return xy;
}

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Returns the milliseconds spent in f.
template <class F>
double Ms(F f) {
    const double start = NowMs();
    f();
    return NowMs() - start;
}

// The Boost cloud and the GEOS multipoint are built once before the loop and are not timed. work
// is refilled from input before each kernel so both kernels start from the same points. Only the
// fast walk's time goes to SetIterationTime, and UseManualTime makes it the reported time. A
// fast/boost below 1 means the fast walk wins.
void Hull(benchmark::State &state, Cloud kind) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const std::vector<double> &input = Points(kind, n);
    bg::model::multi_point<BgPoint> cloud;
    for (int32_t i = 0; i < n; ++i) bg::append(cloud, BgPoint(input[2 * i], input[2 * i + 1]));
    kvr::test::Geos geos;
    GEOSGeometry *points = geos.MultiPoint(input.data(), n);
    std::vector<double> work(input.size() + 2);
    std::vector<int32_t> out(static_cast<size_t>(n));
    double fast = 0, literal = 0, boost = 0, geos_ms = 0;
    int32_t vertices = 0;
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), work.begin());
        const double t = Ms([&] { vertices = kvr::PLGN_SUB_CalcConvexHull(n, work.data(), out.data()); });
        state.SetIterationTime(t / 1000.0);
        fast += t;
        std::copy(input.begin(), input.end(), work.begin());
        literal += Ms([&] {
            kvr::PLGN_SUB_CalcConvexHull(n, work.data(), out.data(), kvr::PolygonKernel::kLiteral);
        });
        boost += Ms([&] {
            bg::model::polygon<BgPoint> hull;
            bg::convex_hull(cloud, hull);
            benchmark::DoNotOptimize(hull.outer().data());
        });
        // Destroying the hull happens inside the timed lambda, so GEOS's free is counted.
        geos_ms += Ms([&] { geos.Destroy(GEOSConvexHull_r(geos.ctx(), points)); });
    }
    geos.Destroy(points);
    const double k = static_cast<double>(state.iterations());
    state.counters["fast_ms"] = fast / k;
    state.counters["literal_ms"] = literal / k;
    state.counters["boost_ms"] = boost / k;
    state.counters["geos_ms"] = geos_ms / k;
    state.counters["fast/boost"] = fast / boost;
    state.counters["fast/literal"] = fast / literal;
    state.counters["vertices"] = vertices;
}

// count enters as n and leaves as the outline size. The literal search runs only below 1 M points.
// same_size compares only the two outline counts. fast_ms_per_level divides by level + 1, e.g. by
// 11 at level 10.
void Super(benchmark::State &state, Cloud kind) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const int32_t level = static_cast<int32_t>(state.range(1));
    const std::vector<double> &input = Points(kind, n);
    kvr::test::Geos geos;
    GEOSGeometry *points = geos.MultiPoint(input.data(), n);
    std::vector<double> work(input.size() + 2);
    const bool literal_too = n < 1000000;
    double fast = 0, literal = 0, geos_ms = 0;
    int32_t outline = 0, literal_outline = 0;
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), work.begin());
        int32_t count = n;
        const double t = Ms([&] { kvr::CalcSuperPolygon(&count, work.data(), level, "", kvr::PolygonKernel::kFast); });
        state.SetIterationTime(t / 1000.0);
        fast += t;
        outline = count;
        if (literal_too) {
            std::copy(input.begin(), input.end(), work.begin());
            count = n;
            literal +=
                Ms([&] { kvr::CalcSuperPolygon(&count, work.data(), level, "", kvr::PolygonKernel::kLiteral); });
            literal_outline = count;
        }
        // The concave hull uses ratio 0.1 and 0 as its last argument. Only its time is kept.
        geos_ms += Ms([&] { geos.Destroy(GEOSConcaveHull_r(geos.ctx(), points, 0.1, 0)); });
    }
    geos.Destroy(points);
    const double k = static_cast<double>(state.iterations());
    state.counters["fast_ms"] = fast / k;
    state.counters["fast_ms_per_level"] = fast / k / (level + 1);
    state.counters["geos_concave_ms"] = geos_ms / k;
    state.counters["fast/geos"] = fast / geos_ms;
    state.counters["outline"] = outline;
    if (literal_too) {
        state.counters["literal_ms"] = literal / k;
        state.counters["literal/fast"] = literal / fast;
        state.counters["same_size"] = literal_outline == outline ? 1 : 0;
    }
}

// Three sizes with manual timing in ms; iteration counts are left to the library.
void HullSizes(benchmark::internal::Benchmark *b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// Ten (n, level) pairs per cloud, levels 0 and 10, each run for one iteration.
void SuperSizes(benchmark::internal::Benchmark *b) {
    for (int level : {0, 10})
        for (int n : {10000, 49999, 50000, 100000, 1000000}) b->Args({n, level});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

}  // namespace

BENCHMARK_CAPTURE(Hull, uniform, Cloud::kUniform)->Apply(HullSizes);
BENCHMARK_CAPTURE(Hull, disc, Cloud::kDisc)->Apply(HullSizes);
BENCHMARK_CAPTURE(Hull, clusters, Cloud::kClusters)->Apply(HullSizes);
// The circle cloud runs only at 10000 points.
BENCHMARK_CAPTURE(Hull, circle, Cloud::kCircle)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Super, disc, Cloud::kDisc)->Apply(SuperSizes);
BENCHMARK_CAPTURE(Super, clusters, Cloud::kClusters)->Apply(SuperSizes);

namespace {
std::string g_root;
}  // namespace

// Passes the benchmark name and g_root to BenchMain.
int main(int argc, char **argv) { return kvr::test::BenchMain(argc, argv, {"kvr_polygon_bench", &g_root}); }
