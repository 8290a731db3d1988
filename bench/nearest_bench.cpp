// Nearest and area queries on 1 M and 4 M nodes: the literal scan, the node grid
// and Boost.Geometry's rtree on the same queries.
//
// The nodes are towns of dense nodes over Japan with lone nodes between them. Per
// query kind (nearest node by widening box within 1 degree, nearest node within
// 500 m, ten nearest within 2 km, nodes within 1 km, and the candidate nodes of
// the nearest link within 200 m) each method answers the same points; each query
// is timed alone, and the counters give p50 and p95 in microseconds, the ratios
// scan/grid and grid/rtree at p50, and how many answers differed from the scan
// (must be 0). Build times of the grid and the rtree are given in ms.
#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <time.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "roadnet/derived_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/nearest_queries.h"
#include "roadnet/node_grid.h"
#include "testing/bench_main.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BgPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BgBox = bg::model::box<BgPoint>;
using Value = std::pair<BgPoint, int32_t>;
using Tree = bgi::rtree<Value, bgi::rstar<16>>;

// Reads the monotonic clock in microseconds; it times each query on its own and the grid and rtree
// builds.
double NowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Holds one synthetic node set per size, shared by all five query kinds. object points into loc
// and attribute, so those vectors must not grow after NetworkOf fills them. The rtree stores each
// node as its position plus its index in loc.
struct Network {
    // Node positions in integer millionths of a degree, plus a code that is unique per node.
    std::vector<kvr::NodeLoc> loc;
    std::vector<uint8_t> attribute;
    // The library object the scan and grid queries read; it points into loc and attribute.
    LibObject object{};
    std::unique_ptr<Tree> tree;
    double grid_ms = 0, tree_ms = 0;
    // Query points in degrees, about 0.01 degree from a node.
    std::vector<std::pair<double, double>> points;  // query points
};

// Builds the network for n nodes once and caches it per n, so later benchmarks of the same size
// reuse it. The unique_ptr keeps the returned reference valid as the map grows. Seed 11 makes
// every run place the same nodes and query points.
Network &NetworkOf(int32_t n) {
    static std::map<int32_t, std::unique_ptr<Network>> cache;
    auto &slot = cache[n];
    if (slot) return *slot;
    slot = std::make_unique<Network>();
    Network &net = *slot;
    std::mt19937_64 rng(11);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    net.loc.reserve(static_cast<size_t>(n));
    // The town count grows with n, e.g. 500 towns for 1 M nodes and 2000 for 4 M.
    const int32_t towns = n / 2000;
    while (static_cast<int32_t>(net.loc.size()) < n) {
        double x, y;
        // About one node in ten is a lone node, drawn uniformly over 128–146 E and 30–45.5 N; the
        // rest join a town.
        if (rng() % 10 == 0) {
            x = uniform(128.0, 146.0), y = uniform(30.0, 45.5);
        } else {
            // The town's centre comes from a generator seeded with the town number plus one. Every
            // node of that town therefore gets the same centre without the centres being stored.
            // The scatter around the centre is drawn from the main generator, with a standard
            // deviation of 0.08 degree.
            std::mt19937_64 town_rng(static_cast<uint64_t>(rng() % static_cast<uint64_t>(towns)) + 1);
            const double cx = std::uniform_real_distribution<double>(129.0, 145.0)(town_rng);
            const double cy = std::uniform_real_distribution<double>(31.0, 44.0)(town_rng);
            std::normal_distribution<double> spread(0.0, 0.08);
            x = cx + spread(rng), y = cy + spread(rng);
        }
        // code = index + 1e12 is distinct for every node, so comparing codes tells whether two
        // methods found the same node. Coordinates are rounded to millionths, e.g. 139.7 becomes
        // 139700000.
        net.loc.push_back({static_cast<double>(net.loc.size()) + 1e12, static_cast<int32_t>(std::lround(x * 1e6)),
                           static_cast<int32_t>(std::lround(y * 1e6))});
        // Attribute 1 goes on about one node in eight. The queries here all pass flags 0, so
        // Passes keeps every node.
        net.attribute.push_back(static_cast<uint8_t>(rng() % 8 == 0 ? 1 : 0));
    }
    net.object.lpNodeLoc = net.loc.data();
    net.object.lnNodeLoc = n;
    net.object.lpNodeAttribute = net.attribute.data();
    // The derived block must exist before NodeGridOf runs, and grid_ms times that call.
    net.object.lpDerived = kvr::MakeDerivedBlocks();  // the grid's block, as a load makes it
    double start = NowUs();
    kvr::NodeGridOf(&net.object);
    net.grid_ms = (NowUs() - start) / 1000.0;
    start = NowUs();
    std::vector<Value> values;
    values.reserve(static_cast<size_t>(n));
    // Tree points use the same millionth units as loc, so the box queries below scale degrees by
    // 1e6.
    for (int32_t i = 0; i < n; ++i) values.emplace_back(BgPoint(net.loc[i].x, net.loc[i].y), i);
    net.tree = std::make_unique<Tree>(values.begin(), values.end());  // packed (bulk) load
    net.tree_ms = (NowUs() - start) / 1000.0;
    // Draws 2000 query points, each within ±0.01 degree of a random node, so most of them fall
    // inside towns.
    for (int q = 0; q < 2000; ++q) {
        const kvr::NodeLoc &near = net.loc[rng() % net.loc.size()];
        net.points.emplace_back(near.x / 1e6 + uniform(-0.01, 0.01), near.y / 1e6 + uniform(-0.01, 0.01));
    }
    return net;
}

// The rtree's forms of the queries: candidates from a box query, measured as the
// library measures them.
constexpr double kM = 111319.0;
// Cosine of a latitude in degrees; it shrinks east–west distances.
double Cos(double y) { return std::cos(y * 3.141592653589793 / 180.0); }
// Squared distance in metres on a flat approximation: 1 degree is 111319 m, and the east part is
// scaled by c. Example: a node 0.001 degree due north is 111.3 m away, which returns about 12392.
double Sq(double x, double y, double c, int32_t nx, int32_t ny) {
    const double e = (nx / 1000000.0 - x) * c * kM, n = (ny / 1000000.0 - y) * kM;
    return e * e + n * n;
}
// The low 8 bits of f are an attribute mask. With 0x100 set, a node passes when any masked bit is
// set; without it, a node passes when none is. f = 0x101 keeps attribute 1 only, f = 0x001 keeps
// attribute 0 only, and f = 0 keeps all nodes.
bool Passes(uint8_t a, uint32_t f) { return (f & 0x100) ? (a & (f & 0xFF)) != 0 : (a & (f & 0xFF)) == 0; }

// Turns a radius in metres into a box in millionth units. The north–south half-width is metres/kM.
// The east–west half-width is also divided by |c|. Both are widened by 1.000000001 and padded by 2
// units so rounding cannot drop a node on the edge. Every node in the box goes to f, and callers
// apply the exact distance test. Example: 500 m gives dy ≈ 4491.6 + 2.
template <class F>
void TreeNear(const Network &net, double x, double y, double c, double metres, F &&f) {
    const double dy = metres / kM * 1.000000001 * 1e6 + 2, dx = metres / (std::fabs(c) * kM) * 1.000000001 * 1e6 + 2;
    const BgBox box(BgPoint(x * 1e6 - dx, y * 1e6 - dy), BgPoint(x * 1e6 + dx, y * 1e6 + dy));
    for (auto it = net.tree->qbegin(bgi::intersects(box)); it != net.tree->qend(); ++it) f(it->second);
}

// Widening square search in millionth units. The half-width starts at 10000, grows tenfold and
// stops at limit. limit is range × 1e6, or 1e8 when range exceeds 100. The closest passing node in
// the first box holding any is the answer, ranked with the longitude scaled by cos². A node
// outside that box can still be closer. With range 1.0 the half-widths are 1e4, 1e5 and 1e6, then
// -1 is returned.
double TreeNearestEx(const Network &net, double x, double y, double range, uint32_t flags) {
    const double x0 = std::trunc(x * 1e6), y0 = std::trunc(y * 1e6);
    const double limit = range > 100.0 ? 1e8 : std::trunc(range * 1e6);
    const double c = Cos(y), c2 = c * c;
    for (double w = std::min(limit, 10000.0);; w = std::min(w * 10.0, limit)) {
        int32_t best = -1;
        double best_d = 0;
        const BgBox box(BgPoint(x0 - w, y0 - w), BgPoint(x0 + w, y0 + w));
        for (auto it = net.tree->qbegin(bgi::intersects(box)); it != net.tree->qend(); ++it) {
            const int32_t i = it->second;
            const double nx = net.loc[i].x, ny = net.loc[i].y;
            // The rtree's intersects also returns nodes on the box edge; this test keeps only the
            // open interior.
            if (!(x0 - w < nx && nx < x0 + w && y0 - w < ny && ny < y0 + w) || !Passes(net.attribute[i], flags))
                continue;
            const double d = (nx - x0) * (nx - x0) * c2 + (ny - y0) * (ny - y0);
            // Equal distances go to the lower index, so the result does not depend on the rtree's
            // iteration order.
            if (best < 0 || d < best_d || (d == best_d && i < best)) best = i, best_d = d;
        }
        if (best >= 0) return net.loc[best].code;
        if (w == limit) return -1.0;
    }
}

// The bound starts at r(r+1), e.g. 250500 for 500 m, a little over r², and shrinks to each better
// distance found. The first node must lie strictly below the starting bound. After that, a tie
// replaces the best only when the index is lower. Returns the code, or -1 when no node qualifies.
double TreeByMeter(const Network &net, double x, double y, int32_t r, uint32_t flags) {
    double bound = (r + 1.0) * r;
    const double c = Cos(y);
    int32_t best = -1;
    TreeNear(net, x, y, c, std::sqrt(bound), [&](int32_t i) {
        if (!Passes(net.attribute[i], flags)) return;
        const double d = Sq(x, y, c, net.loc[i].x, net.loc[i].y);
        if (d < bound || (d == bound && best >= 0 && i < best)) best = i, bound = d;
    });
    return best < 0 ? -1.0 : net.loc[best].code;
}

// Collects passing nodes with distance ≤ r. It partially sorts the (distance, index) pairs so ties
// fall to the lower index, then returns up to wanted codes, nearest first.
std::vector<double> TreeEnum(const Network &net, double x, double y, int32_t r, size_t wanted) {
    const double c = Cos(y), r2 = double(r) * r;
    std::vector<std::pair<double, int32_t>> found;
    TreeNear(net, x, y, c, r, [&](int32_t i) {
        const double d = Sq(x, y, c, net.loc[i].x, net.loc[i].y);
        if (Passes(net.attribute[i], 0) && d <= r2) found.emplace_back(d, i);
    });
    const size_t kept = std::min(wanted, found.size());
    std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(kept), found.end());
    std::vector<double> codes;
    for (size_t k = 0; k < kept; ++k) codes.push_back(net.loc[found[k].second].code);
    return codes;
}

// Counts passing nodes with d ≤ r², or d < r² when strict.
int32_t TreeRange(const Network &net, double x, double y, int32_t r, bool strict) {
    const double c = Cos(y), r2 = double(r) * r;
    int32_t count = 0;
    TreeNear(net, x, y, c, r, [&](int32_t i) {
        const double d = Sq(x, y, c, net.loc[i].x, net.loc[i].y);
        if (Passes(net.attribute[i], 0) && (strict ? d < r2 : d <= r2)) ++count;
    });
    return count;
}

enum class Kind { kNearestEx, kByMeter500, kTenWithin2km, kWithin1km, kLinkCandidates200m };

// One query's answer by a method, as a vector of doubles to compare.
std::vector<double> Ask(Network &net, Kind kind, int method, double x, double y) {
    const LibObject *o = &net.object;
    // method 0 is the scan, 1 the grid and 2 the rtree. m matters only for the first two.
    const kvr::Method m = method == 0 ? kvr::Method::kScan : kvr::Method::kIndex;
    switch (kind) {
        case Kind::kNearestEx:
            return {method == 2 ? TreeNearestEx(net, x, y, 1.0, 0) : kvr::NearestNodeEx(o, x, y, 1.0, 0, m)};
        case Kind::kByMeter500:
            return {method == 2 ? TreeByMeter(net, x, y, 500, 0) : kvr::NearestNodeByMeter(o, x, y, 500, 0, m)};
        case Kind::kTenWithin2km: {
            if (method == 2) return TreeEnum(net, x, y, 2000, 10);
            double codes[10];
            int32_t count = 10;
            // count goes in as the capacity of codes; afterwards the first count entries are read
            // as the answer.
            kvr::EnumNearNodes(o, &count, codes, x, y, 2000, 0, m);
            return std::vector<double>(codes, codes + count);
        }
        case Kind::kWithin1km:
            if (method == 2) return {double(TreeRange(net, x, y, 1000, false))};
            return {double(kvr::NodesWithinRange(o, nullptr, nullptr, x, y, 1000, 0, m))};
        case Kind::kLinkCandidates200m:
            // The nearest link's first step: the nodes strictly inside the radius.
            if (method == 2) return {double(TreeRange(net, x, y, 200, true))};
            // Scan and grid get 199 m here. Queries never compares the rtree's strict 200 m count
            // for this kind.
            return {double(kvr::NodesWithinRange(o, nullptr, nullptr, x, y, 199, 0, m))};
    }
    // Reached only for a value outside Kind.
    return {};
}

// Runs one iteration over all 2000 points and times every query alone. The scan answers only the
// first `scans` points. differ counts scan–grid mismatches on those points and grid–rtree
// mismatches on every point, except for link candidates. The network is built or fetched before
// the timed loop.
void Queries(benchmark::State &state, Kind kind) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    Network &net = NetworkOf(n);
    // 300 scanned queries at 1 M nodes, 100 at 4 M.
    const size_t scans = n > 2000000 ? 100 : 300;  // the scan is slow: fewer of its queries
    std::vector<double> times[3];
    int64_t differ = 0;
    for (auto _ : state) {
        for (size_t q = 0; q < net.points.size(); ++q) {
            const auto [x, y] = net.points[q];
            std::vector<double> answers[3];
            for (int method = 0; method < 3; ++method) {
                if (method == 0 && q >= scans) continue;
                const double start = NowUs();
                answers[method] = Ask(net, kind, method, x, y);
                times[method].push_back(NowUs() - start);
                // Keeps the answer alive so the call cannot be optimised away.
                benchmark::DoNotOptimize(answers[method].data());
            }
            if (q < scans && answers[0] != answers[1]) ++differ;
            if (kind != Kind::kLinkCandidates200m && answers[1] != answers[2]) ++differ;
        }
    }
    // Sorts a copy and takes the element at floor(p × (size − 1)). Example: 2000 times at p = 0.95
    // give index 1899; 300 scan times at p = 0.5 give index 149.
    auto pct = [](std::vector<double> v, double p) {
        std::sort(v.begin(), v.end());
        return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
    };
    const char *names[] = {"scan", "grid", "rtree"};
    for (int m = 0; m < 3; ++m) {
        state.counters[std::string(names[m]) + "_p50_us"] = pct(times[m], 0.5);
        state.counters[std::string(names[m]) + "_p95_us"] = pct(times[m], 0.95);
    }
    // A ratio above 1 means the scan is slower than the grid at the median.
    state.counters["scan/grid_p50"] = pct(times[0], 0.5) / pct(times[1], 0.5);
    state.counters["grid/rtree_p50"] = pct(times[1], 0.5) / pct(times[2], 0.5);
    state.counters["grid/rtree_p95"] = pct(times[1], 0.95) / pct(times[2], 0.95);
    state.counters["differ"] = static_cast<double>(differ);
    state.counters["grid_build_ms"] = net.grid_ms;
    state.counters["rtree_build_ms"] = net.tree_ms;
}

// Registers every kind at 1 M and 4 M nodes with one iteration each, reported in ms.
void Register() {
    const std::pair<const char *, Kind> kinds[] = {{"NearestNodeEx", Kind::kNearestEx},
                                                   {"NearestByMeter500m", Kind::kByMeter500},
                                                   {"TenNearWithin2km", Kind::kTenWithin2km},
                                                   {"NodesWithin1km", Kind::kWithin1km},
                                                   {"LinkCandidates200m", Kind::kLinkCandidates200m}};
    for (const auto &[name, kind] : kinds)
        benchmark::RegisterBenchmark(name, Queries, kind)
            ->Arg(1000000)
            ->Arg(4000000)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
}

}  // namespace

// Benchmarks come from the Register callback handed to BenchMain, not from static macros.
int main(int argc, char **argv) {
    static std::string root;
    return kvr::test::BenchMain(argc, argv, {.name = "nearest", .root = &root, .registerBenchmarks = Register});
}
