// Reached-range points on a generated network with link shapes (KVR sources with
// shapes, built by the whole KVR build): after a 30-minute one-to-all search from
// each of a fixed set of origins, the points of the reached nodes and of the
// reached parts of the links at both and at one end (flags 0x30), counted and
// then fetched as a host does. The search itself is the reference, timed in the
// same iteration from the same origins.
//
// Counters: search_ms and points_ms per origin (the mean), ratio = points_ms /
// search_ms, per origin the reached nodes and the points, and first_call_ms: the
// first count with links on the loaded network, which also makes the network's
// node-to-link index (once per load; not in the runs).
//
// KVR_RANGE_BENCH_DIR keeps the built network between runs; KVR_RANGE_BENCH_POINTS
// gives the size in road points (1000000).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "builder/jobs.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "testing/bench_main.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"

namespace {

constexpr uint32_t kMinutesLimit = 30;
constexpr int32_t kMinutes = 2;
constexpr uint32_t kBothAndOneEnd = 0x30;
constexpr int kOrigins = 8;

std::string g_root;
// [0]: shape points read from the file link by link; [1]: held in memory (0x800).
LibObject *g_objects[2] = {nullptr, nullptr};
std::vector<double> g_origins;
double g_first_ms[2] = {0, 0};

void ChooseOrigins(LibObject *o);

// <chrono> does not build with the code page 932 execution character set.
double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int64_t Points() {
    const char *text = getenv("KVR_RANGE_BENCH_POINTS");
    return text != nullptr && *text != '\0' ? std::stoll(text) : 1000000;
}

// The network folder, built once from generated sources with shapes.
std::string Network(int64_t points) {
    const std::string net = g_root + "/net" + std::to_string(points);
    if (std::filesystem::exists(net + "/mapcalc.dat")) return net;
    const std::string src = g_root + "/src" + std::to_string(points);
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(net);
    kvr::netgen::Options options;
    options.points = points;
    options.seed = 31;
    const kvr::netgen::Network network = kvr::netgen::Generate(options);
    kvr::netgen::Extras extras = kvr::netgen::GenerateExtras(network, options);
    kvr::netgen::KvrSourceFiles files;
    if (!kvr::netgen::WriteKvrSources(network, extras, options, {false, true, kvr::netgen::SourceDefect::kNone}, src,
                                      net, &files) ||
        kvr::RunBuildEntry(kvr::BuildEntry::kFullByFormat, nullptr, files.settings.c_str()) != 1) {
        return {};
    }
    std::filesystem::remove_all(src);
    return net;
}

LibObject *Open(int in_memory) {
    if (g_objects[in_memory] != nullptr) return g_objects[in_memory];
    const std::string folder = Network(Points());
    if (folder.empty()) return nullptr;
    LibObject *o = KVR50_ADMN_CreateLibObject();
    g_objects[in_memory] = o;
    if (KVR50_ADMN_SetWorkDir(o, folder.c_str()) != 1 ||
        kvr::DDIJ_LoadRoadNetworks(o, in_memory ? 0x1800 : 0x1000) != 1 || o->lpShape == nullptr) {
        return nullptr;
    }
    if (g_origins.empty()) ChooseOrigins(o);
    // The first call with links makes the network's node-to-link index; it is
    // timed here, apart from the runs.
    if (KVR50_DDIJ_CalcFullRouteEx(o, g_origins[0], kMinutesLimit, 0) != 1) return nullptr;
    const double t0 = NowMs();
    KVR50_DDIJ_CountRangePoint(o, kMinutesLimit, kMinutes, kBothAndOneEnd);
    g_first_ms[in_memory] = NowMs() - t0;
    return o;
}

void ChooseOrigins(LibObject *o) {
    std::mt19937 rng(7);
    while (g_origins.size() < kOrigins) {
        const auto node = static_cast<int32_t>(rng() % static_cast<uint32_t>(o->lnCalcNode));
        const double code = kvr::DDIJ_GetRealNodeCode(o, node);
        // Origins that reach well beyond their neighbourhood.
        if (KVR50_DDIJ_CalcFullRouteEx(o, code, kMinutesLimit, 0) != 1) continue;
        if (KVR50_DDIJ_CountRangePoint(o, kMinutesLimit, kMinutes, 0) < 1000) continue;
        g_origins.push_back(code);
    }
}

void RangePoints(benchmark::State &state, int in_memory) {
    LibObject *g_object = Open(in_memory);
    if (g_object == nullptr) {
        state.SkipWithError("the network could not be built or loaded");
        return;
    }
    double search_ms = 0, points_ms = 0, reached = 0, points = 0;
    int64_t runs = 0;
    std::vector<double> out;
    for (auto _ : state) {
        for (const double origin : g_origins) {
            const double t0 = NowMs();
            if (KVR50_DDIJ_CalcFullRouteEx(g_object, origin, kMinutesLimit, 0) != 1) {
                state.SkipWithError("search failed");
                return;
            }
            const double t1 = NowMs();
            const int32_t count = KVR50_DDIJ_CountRangePoint(g_object, kMinutesLimit, kMinutes, kBothAndOneEnd);
            out.resize(2 * static_cast<size_t>(count) + 2);
            const int32_t got =
                KVR50_DDIJ_GetRangePointXY(g_object, kMinutesLimit, kMinutes, kBothAndOneEnd, count, out.data());
            const double t2 = NowMs();
            benchmark::DoNotOptimize(got);
            search_ms += t1 - t0;
            points_ms += t2 - t1;
            points += got;
            reached += KVR50_DDIJ_CountRangePoint(g_object, kMinutesLimit, kMinutes, 0);
            ++runs;
        }
    }
    const double n = static_cast<double>(runs);
    state.counters["search_ms"] = search_ms / n;
    state.counters["points_ms"] = points_ms / n;
    state.counters["ratio"] = points_ms / search_ms;
    state.counters["reached_nodes"] = reached / n;
    state.counters["points"] = points / n;
    state.counters["nodes"] = g_object->lnCalcNode;
    state.counters["first_call_ms"] = g_first_ms[in_memory];
}

void Register() {
    benchmark::RegisterBenchmark("RangePoints/30min/0x30/shapes_from_file", RangePoints, 0)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("RangePoints/30min/0x30/shapes_in_memory", RangePoints, 1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

}  // namespace

int main(int argc, char **argv) {
    return kvr::test::BenchMain(argc, argv, {"kvr_range_bench", &g_root, "KVR_RANGE_BENCH_DIR", Register, [] {
                                                 for (LibObject *o : g_objects) {
                                                     if (o != nullptr) KVR50_ADMN_DeleteLibObject(o);
                                                 }
                                             }});
}
