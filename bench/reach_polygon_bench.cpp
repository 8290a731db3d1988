// Reach polygons through the host library on a generated network of about 1 M
// road points (generator, then Path Two): the one-to-all search with a limit
// that the polygon rests on (KVR_DIS_CalcFullRouteEx) as the reference, then the
// plain polygon and the super polygon (level 10 over the nodes, level 266 over
// the expanded points) from that search's tree, for limits that reach about 10 k,
// 100 k and 500 k nodes. The libraries are the built deliverables, loaded as a
// host loads them; the ratios to the search are printed at the end.
//
// KVR_REACH_BENCH_DIR keeps the built network between runs;
// KVR_REACH_BENCH_POINTS sets the size in road points (1000000).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "testing/bench_main.h"
#include "testing/bench_measure.h"
#include "testing/generated_network.h"

namespace {

constexpr uint64_t kSeed = 11;
const int32_t kReach[] = {10000, 100000, 500000};

std::string g_root;

// An export of the loaded deliverables by its declared name.
template <class F>
F Export(const char *name) {
    static void *dis = dlopen(KVR_LIB_DIR "/KVRDIS40.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    static void *lib = dlopen(KVR_LIB_DIR "/KVRLIB40.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    void *p = dis != nullptr ? dlsym(dis, name) : nullptr;
    if (p == nullptr && lib != nullptr) p = dlsym(lib, name);
    if (p == nullptr) {
        std::fprintf(stderr, "no export %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(p);
}
#define HOST(name) (Export<decltype(&name)>(#name))

int64_t Points() {
    const char *text = getenv("KVR_REACH_BENCH_POINTS");
    return text != nullptr && *text != '\0' ? std::stoll(text) : 1000000;
}

struct Setup {
    bool ok = false;
    int16_t pref = 0;
    int32_t id = 0;
    int32_t nodes = 0;
    std::map<int32_t, int32_t> minutes;  // wanted reach -> limit in minutes
    std::map<int32_t, int32_t> reached;  // wanted reach -> nodes within that limit
};

// Loads the network, picks an origin in the middle of the node list and the
// limits whose trees hold about each wanted number of nodes.
const Setup &TheSetup() {
    static const Setup setup = [] {
        Setup s;
        const std::string folder = kvr::test::CachedGeneratedNetwork(g_root, Points(), kSeed);
        if (folder.empty() || HOST(KVR_DIS_SetWorkDir)(folder.c_str()) != 1 || HOST(KVR_DIS_LoadRoadNetworks)() != 1)
            return s;
        s.nodes = HOST(KVR_DDIJ_GetNodeNumber)();
        // The origin: the node of the best reach among a few in the middle of the list.
        std::vector<int32_t> best;
        for (int32_t k = 0; k < 8; ++k) {
            const int32_t node = s.nodes / 2 + k * 997;
            const double code = HOST(KVR_DDIJ_GetRealNodeCode)(node);
            const auto pref = static_cast<int16_t>(std::floor(code / 1e12));
            const auto id = static_cast<int32_t>(code - pref * 1e12);
            if (HOST(KVR_DIS_CalcFullRoute)(pref, id, 0) != 1) continue;
            std::vector<int32_t> times;
            for (int32_t i = 0; i < s.nodes; ++i) {
                const int32_t t = HOST(KVR_DDIJ_GetCalcDSecTimeInt)(i);
                if (t < 0x40000000) times.push_back(t);
            }
            if (times.size() > best.size()) {
                best = std::move(times);
                s.pref = pref;
                s.id = id;
            }
        }
        std::sort(best.begin(), best.end());
        for (int32_t want : kReach) {
            if (static_cast<size_t>(want) > best.size()) continue;
            const int32_t minutes = std::max(1, best[static_cast<size_t>(want) - 1] / 600);
            s.minutes[want] = minutes;
            s.reached[want] = static_cast<int32_t>(std::upper_bound(best.begin(), best.end(), minutes * 600) - best.begin());
        }
        s.ok = true;
        return s;
    }();
    return setup;
}

enum Kind { kSearch, kPlain, kSuperNodes, kSuperExpanded };
const char *const kKindNames[] = {"search", "plain", "super_nodes_level10", "super_expanded_level266"};

std::map<std::pair<int32_t, int>, double> g_ms;  // (reach, kind) -> mean ms per run

void Run(benchmark::State &state, int32_t want, Kind kind) {
    const Setup &s = TheSetup();
    if (!s.ok || s.minutes.count(want) == 0) {
        state.SkipWithError("no network or no such reach");
        return;
    }
    const int32_t minutes = s.minutes.at(want);
    const int32_t range = minutes * 600;
    const auto search = HOST(KVR_DIS_CalcFullRouteEx);
    if (search(s.pref, s.id, minutes, 0) != 1) {
        state.SkipWithError("search failed");
        return;
    }
    std::vector<double> xy(2 * (static_cast<size_t>(s.nodes) + 8) * 4);
    int32_t count = 0, result = 0;
    const int32_t room = static_cast<int32_t>(xy.size() / 2);
    double total_ms = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const double t0 = kvr::test::Now();
        count = room;
        switch (kind) {
        case kSearch: result = search(s.pref, s.id, minutes, 0); break;
        case kPlain: result = HOST(KVR_DIS_MakePolygon)(s.pref, s.id, range, 0, 0, 0, &count, xy.data()); break;
        case kSuperNodes:
            result = HOST(KVR_DIS_MakeSuperPolygon)(s.pref, s.id, range, 0, 0, 0, &count, xy.data(), 10);
            break;
        case kSuperExpanded:
            result = HOST(KVR_DIS_MakeSuperPolygon)(s.pref, s.id, range, 0, 0, 0, &count, xy.data(), 266);
            break;
        }
        total_ms += (kvr::test::Now() - t0) * 1000.0;
        ++runs;
        benchmark::DoNotOptimize(result);
    }
    if (result == 0) state.SkipWithError("the call failed");
    state.counters["within_nodes"] = s.reached.at(want);
    state.counters["minutes"] = minutes;
    if (kind != kSearch) state.counters["outline_points"] = count;
    g_ms[{want, kind}] = total_ms / static_cast<double>(std::max<int64_t>(runs, 1));
}

void Register() {
    for (int32_t want : kReach) {
        for (int kind = kSearch; kind <= kSuperExpanded; ++kind) {
            const std::string name = "Reach" + std::to_string(want) + "/" + kKindNames[kind];
            auto *b = benchmark::RegisterBenchmark(name.c_str(), Run, want, static_cast<Kind>(kind))
                          ->Unit(benchmark::kMillisecond);
            if (kind >= kSuperNodes) b->Iterations(want >= 100000 ? 1 : 3);
        }
    }
}

void PrintRatios() {
    std::printf("\nRatios to the search of the same limit (mean time per run):\n");
    for (int32_t want : kReach) {
        const auto reference = g_ms.find({want, kSearch});
        if (reference == g_ms.end() || reference->second <= 0) continue;
        std::printf("  ~%d nodes (search %.2f ms):", want, reference->second);
        for (int kind = kPlain; kind <= kSuperExpanded; ++kind) {
            const auto it = g_ms.find({want, kind});
            if (it != g_ms.end()) std::printf("  %s %.2fx", kKindNames[kind], it->second / reference->second);
        }
        std::printf("\n");
    }
    HOST(KVR_DIS_UnloadRoadNetworks)();
}

}  // namespace

int main(int argc, char **argv) {
    return kvr::test::BenchMain(argc, argv, {"kvr_reach_bench", &g_root, "KVR_REACH_BENCH_DIR", Register, PrintRatios});
}
