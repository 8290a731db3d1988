// The hyper polygon on a generated network of about 1 M nodes, from route trees
// that reach about 10 k, 100 k and 500 k nodes: the one-to-all search limited in
// minutes that the polygon rests on (the reference), the fast walk and the
// literal walk (only up to KVR_HYPER_BENCH_LITERAL_MAX within nodes, default
// 100000: it takes minutes there). Each polygon is reported as a ratio to its
// search, the literal walk also as a ratio to the fast one, and the two outlines
// are compared. Each polygon run gathers the within nodes first as the host
// library does after an ordinary search (one pass over the route buffer's costs).
//
// KVR_HYPER_BENCH_DIR keeps the built network between runs; KVR_HYPER_BENCH_SIZES
// ("10000,100000,500000") picks the tree sizes in nodes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "hostapi/hyper_polygon.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "testing/bench_main.h"
#include "testing/bench_measure.h"
#include "testing/generated_network.h"
#include "testing/route_tree_costs.h"

namespace {

constexpr int64_t kPoints = 1000000;

using kvr::test::TreeCosts;

struct Tree {
    uint32_t minutes = 0;  // the search's limit
    int32_t range = 0;     // tenths of a second
    int32_t within = 0;
};

struct Net {
    LibObject *o = nullptr;
    double from = 0.0;
    std::map<int64_t, Tree> trees;  // by the size asked for
};

std::string g_root;
Net g_net;
std::map<std::string, double> g_ms;                 // mean time per run by benchmark name
std::map<int64_t, std::vector<double>> g_outlines;  // the fast outline by size

int64_t LiteralMax() {
    const char *text = getenv("KVR_HYPER_BENCH_LITERAL_MAX");
    return text != nullptr ? std::stoll(text) : 100000;
}

std::vector<int64_t> Sizes() {
    const char *text = getenv("KVR_HYPER_BENCH_SIZES");
    std::stringstream in(text != nullptr ? text : "10000,100000,500000");
    std::vector<int64_t> sizes;
    for (std::string item; std::getline(in, item, ',');) sizes.push_back(std::stoll(item));
    return sizes;
}

Net &Get() {
    if (g_net.o != nullptr) return g_net;
    const std::string folder = kvr::test::CachedGeneratedNetwork(g_root, kPoints, 11);
    g_net.o = KVR50_ADMN_CreateLibObject();
    KVR50_ADMN_SetWorkDir(g_net.o, folder.c_str());
    if (!kvr::DDIJ_LoadRoadNetworks(g_net.o, 0x1000)) {
        std::fprintf(stderr, "cannot load %s\n", folder.c_str());
        std::exit(1);
    }
    // An origin near the middle of the network, and the limits in minutes that
    // reach each size.
    const int32_t n = g_net.o->lnCalcNode;
    double cx = 0, cy = 0;
    for (int32_t v = 0; v < n; ++v) {
        cx += g_net.o->lpNodeLoc[v].x;
        cy += g_net.o->lpNodeLoc[v].y;
    }
    cx /= n;
    cy /= n;
    int32_t origin = 0;
    double best = 1e300;
    for (int32_t v = 0; v < n; ++v) {
        const double dx = g_net.o->lpNodeLoc[v].x - cx, dy = g_net.o->lpNodeLoc[v].y - cy;
        if (dx * dx + dy * dy < best && g_net.o->lpCalcNode[v].neighbour[0] >= 0) {
            best = dx * dx + dy * dy;
            origin = v;
        }
    }
    g_net.from = kvr::DDIJ_GetRealNodeCode(g_net.o, origin);
    KVR50_DDIJ_CalcFullRoute(g_net.o, g_net.from, 0);
    TreeCosts costs(g_net.o, KVR50_DDIJ_GetCalcDSecTimeInt);
    std::vector<int32_t> sorted;
    for (int32_t v = 0; v < n; ++v) {
        if (costs.Cost(v) >= 0) sorted.push_back(costs.Cost(v));
    }
    std::sort(sorted.begin(), sorted.end());
    for (const int64_t size : Sizes()) {
        Tree &tree = g_net.trees[size];
        const int32_t cost = sorted[std::min<size_t>(static_cast<size_t>(size), sorted.size()) - 1];
        tree.minutes = static_cast<uint32_t>((cost + 599) / 600);
        tree.range = static_cast<int32_t>(tree.minutes) * 600;
        tree.within = static_cast<int32_t>(std::upper_bound(sorted.begin(), sorted.end(), tree.range) - sorted.begin());
        std::fprintf(stderr, "%d nodes; tree %lld: %u minutes, %d within\n", n, static_cast<long long>(size),
                     tree.minutes, tree.within);
    }
    return g_net;
}


void Search(benchmark::State &state, int64_t size) {
    Net &net = Get();
    const Tree &tree = net.trees[size];
    double total = 0;
    for (auto _ : state) {
        const double t0 = (1000.0 * kvr::test::Now());
        benchmark::DoNotOptimize(KVR50_DDIJ_CalcFullRouteEx(net.o, net.from, tree.minutes, 0));
        total += (1000.0 * kvr::test::Now()) - t0;
    }
    g_ms["Search/" + std::to_string(size)] = total / static_cast<double>(state.iterations());
    state.counters["within"] = tree.within;
}

// The nodes within range, from the route buffer's costs in one pass.
std::vector<int32_t> WithinNodes(const LibObject *o, int32_t range) {
    std::vector<int32_t> nodes;
    for (int32_t v = 0; v < o->lnCalcNode; ++v) {
        const int32_t raw = o->lpCalcBuffer[v].cost;
        if (static_cast<uint32_t>(raw) <= 0x3FFFFFFFu && raw <= range) nodes.push_back(v);
    }
    return nodes;
}

void Hyper(benchmark::State &state, int64_t size, kvr::HyperKernel kernel) {
    Net &net = Get();
    const Tree &tree = net.trees[size];
    KVR50_DDIJ_CalcFullRouteEx(net.o, net.from, tree.minutes, 0);  // the tree the polygon is made from
    TreeCosts costs(net.o, KVR50_DDIJ_GetCalcDSecTimeInt);
    std::vector<double> xy(2 * 2000000);
    int32_t count = 0;
    double total = 0;
    for (auto _ : state) {
        count = 2000000;
        const double t0 = (1000.0 * kvr::test::Now());
        const std::vector<int32_t> within = WithinNodes(net.o, tree.range);
        const int32_t made = kvr::MakeHyperPolygon(net.o, net.o->lnCalcNode, net.o->lnLinkNode, costs, tree.range,
                                                   &count, xy.data(), kernel, &within);
        total += (1000.0 * kvr::test::Now()) - t0;
        if (made == 0) state.SkipWithError("no polygon");
    }
    const double ms = total / static_cast<double>(state.iterations());
    const std::string search = "Search/" + std::to_string(size);
    state.counters["within"] = tree.within;
    state.counters["points"] = count;
    if (g_ms.count(search) != 0) state.counters["x_search"] = ms / g_ms[search];
    xy.resize(2 * static_cast<size_t>(count));
    if (kernel == kvr::HyperKernel::kFast) {
        g_ms["fast/" + std::to_string(size)] = ms;
        g_outlines[size] = xy;
    } else {
        const std::string fast = "fast/" + std::to_string(size);
        if (g_ms.count(fast) != 0) state.counters["x_fast"] = ms / g_ms[fast];
        state.counters["identical"] = g_outlines.count(size) != 0 && g_outlines[size] == xy ? 1 : 0;
    }
}

void Register() {
    for (const int64_t size : Sizes()) {
        const std::string tail = "/" + std::to_string(size);
        benchmark::RegisterBenchmark(("Search" + tail).c_str(), Search, size)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark(("HyperFast" + tail).c_str(), Hyper, size, kvr::HyperKernel::kFast)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(size >= 500000 ? 1 : 3);
        if (size <= LiteralMax()) {
            benchmark::RegisterBenchmark(("HyperLiteral" + tail).c_str(), Hyper, size, kvr::HyperKernel::kLiteral)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    return kvr::test::BenchMain(argc, argv, {"kvr_hyper_bench", &g_root, "KVR_HYPER_BENCH_DIR", Register, [] {
                                                 if (g_net.o != nullptr) KVR50_ADMN_DeleteLibObject(g_net.o);
                                             }});
}
