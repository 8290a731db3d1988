// Route searches on generated networks (generator, then Path Two) of about
// 100 k, 1 M and 4 M nodes: the sorted-list kernels, the bucketed kernels and
// Boost.Graph's dijkstra_shortest_paths on a compressed-sparse-row graph of the
// same usable slots with lexicographic (key, second) weights, side by side.
// One-to-all searches, and point-to-point searches over fixed pairs (short,
// medium, long) with p50 and p95. Before timing, each network checks that the
// bucketed arrays equal the sorted list's and that Boost finds the same costs.
//
// KVR_ROUTE_BENCH_DIR keeps the built networks between runs; KVR_ROUTE_BENCH_SIZES
// ("100000,1000000,4000000") picks the sizes in road points.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "builder/jobs.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/route_dispatch.h"
#include "roadnet/search_kernels.h"
#include "testing/bench_main.h"
#include "testing/generated_network.h"
#include "testing/netgen.h"

namespace {

using Csr = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, uint64_t>;
// Boost's infinity for unreached vertices; the checks in Get map an unreached record of ours to
// this same value, so both sides compare equal on unreached nodes.
constexpr uint64_t kInf = std::numeric_limits<uint64_t>::max();

// The enum values index kKernelNames, so the order here must match that array.
enum Kernel { kReference, kFast, kBoost };
const char *const kKernelNames[] = {"reference", "fast", "boost"};
// Indexed by band 0 to 2, matching the three quantile ranges in Get and Net::pairs.
const char *const kBandNames[] = {"short", "medium", "long"};

// One loaded network and every buffer a run reuses, built once by Get and cached in g_nets by
// point count.
struct Net {
    // Library object that owns the loaded network; main's cleanup deletes it.
    LibObject *o = nullptr;
    // Node count, taken from lnCalcNode; it sizes rec, second, dist and pred.
    int32_t n = 0;
    kvr::SearchGraph graph;
    // Its records and second pointers are aimed at rec and second in Get, so those vectors must
    // not be resized afterwards.
    kvr::SearchSpace space;
    // Index 0 packs distance into the high 32 bits of each weight and time into the low 32 bits;
    // index 1 packs them the other way round.
    std::unique_ptr<Csr> csr[2];  // [byTime]
    // Packed weights in the same order as the edges handed to the CSR constructor.
    std::vector<uint64_t> weights[2];
    // Ten sampled origins, each reaching at least half the nodes in a time search.
    std::vector<int32_t> origins;
    // Per band, 33 pairs for each origin (34 for the long band), appended origin by origin.
    std::vector<std::pair<int32_t, int32_t>> pairs[3];
    // Cost and predecessor per node, written by our kernels through space.records.
    std::vector<kvr::CalcBuffer> rec;
    // Secondary key per node; Get combines it with the cost to compare against Boost.
    std::vector<uint32_t> second;
    // Boost's distance and predecessor maps, reused by every RunBoost call.
    std::vector<uint64_t> dist;
    std::vector<size_t> pred;
};

std::string g_root;
// A std::map, so the references returned by Get stay valid when later sizes are inserted.
std::map<int64_t, Net> g_nets;

std::string Folder(int64_t points) { return kvr::test::CachedGeneratedNetwork(g_root, points, 11); }

// A negative target asks for a one-to-all search. A target of zero or more stops the search at
// that node. Results land in net.rec and net.second through net.space.
int32_t RunOurs(Net &net, Kernel kernel, bool byTime, int32_t origin, int32_t target) {
    const kvr::SearchRequest request{origin, target < 0 ? kvr::SearchStop::kAll : kvr::SearchStop::kTarget, target,
                                     byTime ? kvr::SearchKey::kTime : kvr::SearchKey::kDistance, 0};
    // Every kernel other than kFast runs the reference kernel; callers route kBoost to RunBoost
    // instead.
    return kernel == kFast ? kvr::fast::Search(net.graph, request, net.space)
                           : kvr::reference::Search(net.graph, request, net.space);
}

// Empty type, thrown only to unwind out of Boost's search once the target is reached.
struct Reached {};
struct StopAt : boost::default_dijkstra_visitor {
    size_t target;
    explicit StopAt(size_t t) : target(t) {}
    // Boost examines a vertex when it pops it from the queue, so the target's distance is final
    // when the throw happens.
    void examine_vertex(size_t v, const Csr &) const {
        if (v == target) throw Reached{};
    }
};

void RunBoost(Net &net, bool byTime, int32_t origin, int32_t target) {
    const Csr &g = *net.csr[byTime];
    auto index = boost::get(boost::vertex_index, g);
    // Plain addition on packed weights sums both halves at once, which keeps the order
    // lexicographic while the low halves stay below 2^32. For example, (3<<32|100) + (5<<32|40) =
    // 8<<32|140.
    auto params = boost::weight_map(boost::get(boost::edge_bundle, g))
                      .distance_map(boost::make_iterator_property_map(net.dist.begin(), index))
                      .predecessor_map(boost::make_iterator_property_map(net.pred.begin(), index))
                      .distance_inf(kInf);
    if (target < 0) {
        boost::dijkstra_shortest_paths(g, static_cast<size_t>(origin), params);
        return;
    }
    // The catch swallows the exception. dist then holds the final value for the target, while
    // vertices that were still queued may keep values that are not final.
    try {
        boost::dijkstra_shortest_paths(g, static_cast<size_t>(origin), params.visitor(StopAt(target)));
    } catch (const Reached &) {
    }
}

// Builds a Net on the first request for a size and returns the cached one afterwards. The
// benchmark functions call it before their timed loop.
Net &Get(int64_t points) {
    auto at = g_nets.find(points);
    if (at != g_nets.end()) return at->second;
    Net &net = g_nets[points];
    const std::string folder = Folder(points);
    net.o = KVR50_ADMN_CreateLibObject();
    KVR50_ADMN_SetWorkDir(net.o, folder.c_str());
    // If a network cannot be loaded, the whole process exits, because no benchmark of that size
    // could run.
    if (!kvr::DDIJ_LoadRoadNetworks(net.o, 0x1000)) {
        std::fprintf(stderr, "cannot load %s\n", folder.c_str());
        std::exit(1);
    }
    net.n = net.o->lnCalcNode;
    // rec and second are sized before space takes their data pointers.
    net.rec.resize(net.n);
    net.second.resize(net.n);
    net.graph = kvr::GraphOf(*net.o, 0);
    net.space.records = net.rec.data();
    net.space.second = net.second.data();
    net.space.Fit(net.graph);
    net.dist.resize(net.n);
    net.pred.resize(net.n);
    for (const bool byTime : {false, true}) {
        std::vector<std::pair<int32_t, int32_t>> edges;
        std::vector<uint64_t> &weights = net.weights[byTime];
        // A negative lnICWeight is clamped to zero. The result is added to the time of each slot
        // whose attribute has bit 0x20 set.
        const int64_t ic = std::max(net.o->lnICWeight, 0);
        for (int32_t u = 0; u < net.n; ++u) {
            const kvr::CalcNode &node = net.o->lpCalcNode[u];
            // The first kEmptySlot ends a node's slot list.
            for (int k = 0; k < kvr::kSlotCount && node.neighbour[k] != kvr::kEmptySlot; ++k) {
                // Slots marked kNoPassageTime get no edge, so Boost sees only usable slots.
                if (node.time[k] == kvr::kNoPassageTime) continue;
                // Attributes have a stride of 8 per node. The index is computed in 64 bits so it
                // cannot overflow on large networks.
                const uint8_t attr = net.o->lpCalcAttribute[8 * int64_t{u} + k];
                const uint64_t time = node.time[k] + ((attr & 0x20) ? ic : 0);
                edges.emplace_back(u, node.neighbour[k]);
                // For time 7 and distance 300, the time graph gets weight 7<<32|300 and the
                // distance graph gets 300<<32|7.
                weights.push_back(byTime ? (time << 32 | node.dist[k]) : (uint64_t{node.dist[k]} << 32 | time));
            }
        }
        // This tag lets the CSR accept edges in any order. Passing n vertices keeps nodes without
        // edges in the graph.
        net.csr[byTime] = std::make_unique<Csr>(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(),
                                                  weights.begin(), static_cast<size_t>(net.n));
    }

    // Origins, and pairs banded by time from ten one-to-all searches.
    std::mt19937_64 rng(points);
    // The generator is seeded with the point count, so every run samples the same origins and
    // pairs.
    while (net.origins.size() < 10) {
        const int32_t origin = static_cast<int32_t>(rng() % net.n);
        if (RunOurs(net, kFast, true, origin, -1) != 1) continue;
        std::vector<std::pair<int32_t, int32_t>> reached;
        for (int32_t v = 0; v < net.n; ++v) {
            // The pairs sort by cost, then by node.
            if (v != origin && net.rec[v].cost < kvr::kUnreachedCost) reached.emplace_back(net.rec[v].cost, v);
        }
        // Needs at least half the nodes reached; with 100000 nodes that is 50000 reached nodes.
        if (reached.size() < static_cast<size_t>(net.n) / 2) continue;
        net.origins.push_back(origin);
        std::sort(reached.begin(), reached.end());
        const double bands[3][2] = {{0.0, 0.05}, {0.45, 0.55}, {0.95, 1.0}};
        for (int b = 0; b < 3; ++b) {
            // With 60000 reached nodes, the short band draws from 0 to 3000, the medium band from
            // 27000 to 33000 and the long band from 57000 to 60000.
            const size_t lo = static_cast<size_t>(bands[b][0] * reached.size());
            const size_t hi = static_cast<size_t>(bands[b][1] * reached.size());
            // Ten origins give 330 short, 330 medium and 340 long pairs. Targets are drawn with
            // replacement, so a pair can repeat.
            for (int i = 0; i < (b == 2 ? 34 : 33); ++i) {
                net.pairs[b].emplace_back(origin, reached[lo + rng() % (hi - lo)].second);
            }
        }
    }

    // Checks: identical arrays, and Boost's costs.
    for (const bool byTime : {true, false}) {
        // Only the first origin is checked, once per key.
        const int32_t origin = net.origins[0];
        RunOurs(net, kReference, byTime, origin, -1);
        // Copies the reference results before the fast run overwrites the shared rec and second.
        const std::vector<kvr::CalcBuffer> ref = net.rec;
        const std::vector<uint32_t> refSecond = net.second;
        RunOurs(net, kFast, byTime, origin, -1);
        bool same = refSecond == net.second;
        for (int32_t v = 0; v < net.n && same; ++v) {
            same = ref[v].cost == net.rec[v].cost && ref[v].pred == net.rec[v].pred;
        }
        RunBoost(net, byTime, origin, -1);
        bool boostSame = true;
        for (int32_t v = 0; v < net.n && boostSame; ++v) {
            // Packs our cost into the high half and second into the low half, which mirrors the
            // weight packing.
            const uint64_t ours = net.rec[v].cost == kvr::kUnreachedCost
                                      ? kInf
                                      : (uint64_t(uint32_t(net.rec[v].cost)) << 32 | net.second[v]);
            boostSame = ours == net.dist[v];
        }
        // A mismatch is only printed; the benchmarks still run.
        std::fprintf(stderr, "%lld points, %d nodes, %s: fast arrays identical to reference: %s; Boost costs equal: %s\n",
                     static_cast<long long>(points), net.n, byTime ? "time" : "distance", same ? "yes" : "NO",
                     boostSame ? "yes" : "NO");
    }
    return net;
}

void OneToAll(benchmark::State &state, int64_t points, Kernel kernel, bool byTime) {
    Net &net = Get(points);
    size_t i = 0;
    for (auto _ : state) {
        // Cycles through the ten origins.
        const int32_t origin = net.origins[i++ % net.origins.size()];
        if (kernel == kBoost) {
            RunBoost(net, byTime, origin, -1);
        } else {
            benchmark::DoNotOptimize(RunOurs(net, kernel, byTime, origin, -1));
        }
    }
    state.counters["nodes"] = net.n;
}

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Each search is timed on its own, so percentiles can be taken.
void PointToPoint(benchmark::State &state, int64_t points, Kernel kernel, bool byTime, int band, size_t count) {
    Net &net = Get(points);
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : state) {
        // With count 10, only the first ten pairs of the band are used, and all of them come from
        // origins[0].
        const auto [from, to] = net.pairs[band][i++ % std::min(count, net.pairs[band].size())];
        const double start = NowMs();
        if (kernel == kBoost) {
            RunBoost(net, byTime, from, to);
        } else {
            benchmark::DoNotOptimize(RunOurs(net, kernel, byTime, from, to));
        }
        ms.push_back(NowMs() - start);
    }
    std::sort(ms.begin(), ms.end());
    // With 333 samples, p50 is element 166 and p95 is element 316. With 10 samples, p95 is element
    // 9, the slowest.
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

std::vector<int64_t> Sizes() {
    const char *text = getenv("KVR_ROUTE_BENCH_SIZES");
    // Each comma-separated item must be a number, because std::stoll throws otherwise.
    std::stringstream in(text != nullptr ? text : "100000,1000000,4000000");
    std::vector<int64_t> sizes;
    for (std::string item; std::getline(in, item, ',');) sizes.push_back(std::stoll(item));
    return sizes;
}

void Register() {
    for (const int64_t points : Sizes()) {
        const bool big = points >= 500000;
        for (const bool byTime : {true, false}) {
            const std::string key = byTime ? "time" : "distance";
            for (const Kernel kernel : {kReference, kFast, kBoost}) {
                const std::string name =
                    "OneToAll/" + key + "/" + kKernelNames[kernel] + "/" + std::to_string(points);
                // The reference kernel gets fewer one-to-all iterations on networks of 500000
                // points or more.
                const int iterations = kernel == kReference ? (big ? 2 : 5) : 10;
                benchmark::RegisterBenchmark(name.c_str(), OneToAll, points, kernel, byTime)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(iterations);
            }
            for (int band = 0; band < 3; ++band) {
                for (const Kernel kernel : {kReference, kFast, kBoost}) {
                    // The sorted list takes seconds per long search on the big networks.
                    const size_t count = kernel == kReference && big ? 10 : 1000;
                    const std::string name = "PointToPoint/" + key + "/" + kBandNames[band] + "/" +
                                             kKernelNames[kernel] + "/" + std::to_string(points);
                    benchmark::RegisterBenchmark(name.c_str(), PointToPoint, points, kernel, byTime, band, count)
                        ->Unit(benchmark::kMillisecond)
                        ->Iterations(static_cast<int64_t>(std::min<size_t>(count, 333)));
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    return kvr::test::BenchMain(argc, argv, {"kvr_route_bench", &g_root, "KVR_ROUTE_BENCH_DIR", Register, [] {
                                                 // Deletes the library object of every network built
                                                 // during the run.
                                                 for (auto &[points, net] : g_nets) KVR50_ADMN_DeleteLibObject(net.o);
                                             }});
}
