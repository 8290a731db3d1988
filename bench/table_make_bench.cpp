// Making the location tables on a generated network: the single-thread maker,
// the multi-thread maker at 1, 2, 4 ... all processors (at least two workers
// each), and as the yardstick of one row, N one-to-all searches of Boost.Graph's
// dijkstra_shortest_paths on the same usable slots, for 200 and 1000 locations
// and both keys. Each multi-thread run reports its speed-up over the
// single-thread maker of the same run ("speedup") and the time per row.
//
// Then the multi-thread maker with its contraction hierarchy against the same
// maker searching every row, at equal thread counts (one and all processors),
// with and without the both-tables flag: "speedup" is the searching make's time
// over the hierarchy's, "prepare_share" the part of the make spent building the
// hierarchies, "rows_searched" the rows the hierarchy left to the searches,
// "peak_mb" the process's peak resident memory during the make.
//
// KVR_TABLE_BENCH_DIR keeps the built network between runs;
// KVR_TABLE_BENCH_POINTS (default 1000000) sets its size in road points,
// KVR_TABLE_BENCH_LOCATIONS ("200,1000") the location counts and
// KVR_TABLE_BENCH_SET "hierarchy" leaves out all but the hierarchy comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KVRLIB40.h"
#include "builder/jobs.h"
#include "formats/network_files.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "tables/table_hierarchy.h"
#include "tables/table_make.h"
#include "testing/bench_main.h"
#include "testing/generated_network.h"
#include "testing/location_files.h"
#include "testing/netgen.h"

namespace {

using Csr = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, uint64_t>;
constexpr uint64_t kInf = std::numeric_limits<uint64_t>::max();

std::string g_root;
std::string g_net;
LibObject *g_object = nullptr;
std::map<std::string, double> g_single;  // seconds per make of the single-thread maker, by key and count

int64_t Points() {
    const char *text = std::getenv("KVR_TABLE_BENCH_POINTS");
    return text != nullptr && std::atoll(text) > 0 ? std::atoll(text) : 1000000;
}

std::vector<int32_t> LocationCounts() {
    const char *text = std::getenv("KVR_TABLE_BENCH_LOCATIONS");
    std::stringstream in(text != nullptr ? text : "200,1000");
    std::vector<int32_t> counts;
    for (std::string part; std::getline(in, part, ',');)
        if (std::atoi(part.c_str()) > 0) counts.push_back(std::atoi(part.c_str()));
    return counts;
}

void BuildNetwork() {
    g_net = kvr::test::CachedGeneratedNetwork(g_root, Points(), 11);
    g_object = KVR50_ADMN_CreateLibObject();
    KVR50_ADMN_SetWorkDir(g_object, g_net.c_str());
}

// A table folder with `count` locations spread over the network.
std::string TableFolder(int32_t count) {
    const std::string folder = g_root + "/tables" + std::to_string(count);
    std::filesystem::create_directories(folder);
    if (!kvr::DDIJ_LoadRoadNetworks(g_object, 0x1000)) {
        std::fprintf(stderr, "cannot load %s\n", g_net.c_str());
        std::exit(1);
    }
    const std::vector<kvr::LocationRecord> records = kvr::test::SpreadLocations(g_object, count);
    kvr::DDIJ_UnloadRoadNetworks(g_object);
    kvr::test::WriteLocations(folder + "/location.iff", records);
    return folder;
}

std::string Key(bool by_distance, int32_t count) { return (by_distance ? "distance/" : "time/") + std::to_string(count); }

void Make(benchmark::State &state, bool by_distance, int32_t count, int32_t threads) {
    const std::string folder = TableFolder(count);
    KVR50_ADMN_SetDijWorkDir(g_object, folder.c_str());
    kvr::SetTableProcessorsForTest(threads);
    double seconds = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t ok = threads == 0 ? kvr::SDIJ_SUB_MakeTablesKVR1(nullptr, g_object, by_distance, 0)
                                        : kvr::TDIJ_SUB_MakeTablesKVR1(nullptr, g_object, by_distance, 0);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        if (ok != 1) state.SkipWithError("the make failed");
    }
    kvr::SetTableProcessorsForTest(0);
    const double per_make = seconds / std::max(runs, 1);
    state.counters["ms_per_row"] = per_make * 1000.0 / count;
    if (threads == 0) {
        g_single[Key(by_distance, count)] = per_make;
    } else if (g_single.count(Key(by_distance, count)) != 0) {
        state.counters["speedup"] = g_single[Key(by_distance, count)] / per_make;
        state.counters["workers"] = std::max(2, threads);
    }
}

// One thread's yardstick: a Boost one-to-all search per location.
void Boost(benchmark::State &state, bool by_distance, int32_t count) {
    if (!kvr::DDIJ_LoadRoadNetworks(g_object, 0x1000)) {
        state.SkipWithError("cannot load");
        return;
    }
    const int32_t n = g_object->lnCalcNode;
    const int64_t ic = std::max(g_object->lnICWeight, 0);
    std::vector<std::pair<int32_t, int32_t>> edges;
    std::vector<uint64_t> weights;
    for (int32_t u = 0; u < n; ++u) {
        const kvr::CalcNode &node = g_object->lpCalcNode[u];
        for (int k = 0; k < kvr::kSlotCount && node.neighbour[k] != kvr::kEmptySlot; ++k) {
            if (node.time[k] == kvr::kNoPassageTime) continue;
            const uint8_t attr = g_object->lpCalcAttribute[8 * int64_t{u} + k];
            const uint64_t time = node.time[k] + ((attr & 0x20) ? ic : 0);
            edges.emplace_back(u, node.neighbour[k]);
            weights.push_back(!by_distance ? (time << 32 | node.dist[k]) : (uint64_t{node.dist[k]} << 32 | time));
        }
    }
    Csr g(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(), weights.begin(), static_cast<size_t>(n));
    kvr::DDIJ_UnloadRoadNetworks(g_object);
    std::vector<uint64_t> dist(static_cast<size_t>(n));
    std::vector<size_t> pred(static_cast<size_t>(n));
    auto index = boost::get(boost::vertex_index, g);
    double seconds = 0;
    int runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t k = 0; k < count; ++k) {
            const size_t origin = static_cast<size_t>((int64_t{k} * 1000003) % n);
            boost::dijkstra_shortest_paths(g, origin,
                                           boost::weight_map(boost::get(boost::edge_bundle, g))
                                               .distance_map(boost::make_iterator_property_map(dist.begin(), index))
                                               .predecessor_map(boost::make_iterator_property_map(pred.begin(), index))
                                               .distance_inf(kInf));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
    const double per_make = seconds / std::max(runs, 1);
    state.counters["ms_per_row"] = per_make * 1000.0 / count;
    if (g_single.count(Key(by_distance, count)) != 0) state.counters["vs_single"] = per_make / g_single[Key(by_distance, count)];
}

// The process's peak resident memory, in MB, since the last reset.
double PeakMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

std::map<std::string, double> g_searching;  // seconds per make of the searching maker, by case

// The multi-thread maker with (hierarchy) or without the hierarchy.
void Compare(benchmark::State &state, bool by_distance, int32_t count, uint32_t close_flag, int32_t threads,
             bool hierarchy) {
    const std::string folder = TableFolder(count);
    KVR50_ADMN_SetDijWorkDir(g_object, folder.c_str());
    kvr::SetTableProcessorsForTest(threads);
    kvr::SetHierarchyUseForTest(hierarchy ? kvr::HierarchyUse::kAlways : kvr::HierarchyUse::kNever);
    const std::string key = Key(by_distance, count) + "/" + std::to_string(close_flag) + "/" + std::to_string(threads);
    double seconds = 0;
    int runs = 0;
    ResetPeak();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int32_t ok = kvr::TDIJ_SUB_MakeTablesKVR1(nullptr, g_object, by_distance, close_flag);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
        if (ok != 1) state.SkipWithError("the make failed");
    }
    kvr::SetTableProcessorsForTest(0);
    kvr::SetHierarchyUseForTest(kvr::HierarchyUse::kAuto);
    const double per_make = seconds / std::max(runs, 1);
    state.counters["ms_per_row"] = per_make * 1000.0 / count;
    state.counters["peak_mb"] = PeakMb();
    if (!hierarchy) {
        g_searching[key] = per_make;
        return;
    }
    const kvr::HierarchyStats stats = kvr::LastHierarchyStatsForTest();
    int searched = 0;
    for (int kind = 0; kind < 2; ++kind)
        for (kvr::RowPath path : kvr::LastTableRowPathsForTest(kind)) searched += path == kvr::RowPath::kSearched;
    state.counters["prepare_share"] = stats.seconds / per_make;
    state.counters["hierarchy_mb"] = static_cast<double>(stats.bytes) / 1024.0 / 1024.0;
    state.counters["shortcuts"] = static_cast<double>(stats.shortcuts);
    state.counters["rows_searched"] = searched;
    if (g_searching.count(key) != 0) state.counters["speedup"] = g_searching[key] / per_make;
}

void Register() {
    BuildNetwork();
    const int32_t cores = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<int32_t> threads;
    for (int32_t t = 1; t < cores; t *= 2) threads.push_back(t);
    threads.push_back(cores);
    const char *set = std::getenv("KVR_TABLE_BENCH_SET");
    const bool hierarchy_only = set != nullptr && std::string(set) == "hierarchy";
    for (const int32_t count : LocationCounts())
        for (const bool by_distance : {false, true})
            for (const uint32_t close_flag : {0x0000u, 0x0200u})
                for (const int32_t t : {1, cores})
                    for (const bool hierarchy : {false, true}) {
                        const std::string name = std::string(hierarchy ? "Hierarchy/" : "Searched/") +
                                                 Key(by_distance, count) + (close_flag ? "/both" : "/main") +
                                                 "/threads:" + std::to_string(t);
                        benchmark::RegisterBenchmark(name.c_str(), Compare, by_distance, count, close_flag, t, hierarchy)
                            ->Unit(benchmark::kMillisecond)->Iterations(1);
                    }
    if (hierarchy_only) return;
    for (const int32_t count : LocationCounts())
        for (const bool by_distance : {false, true}) {
            const std::string key = Key(by_distance, count);
            benchmark::RegisterBenchmark(("Make/" + key + "/single").c_str(), Make, by_distance, count, 0)
                ->Unit(benchmark::kMillisecond)->Iterations(1);
            for (const int32_t t : threads)
                benchmark::RegisterBenchmark(("Make/" + key + "/threads:" + std::to_string(t)).c_str(), Make,
                                             by_distance, count, t)
                    ->Unit(benchmark::kMillisecond)->Iterations(1);
            benchmark::RegisterBenchmark(("Boost/" + key).c_str(), Boost, by_distance, count)
                ->Unit(benchmark::kMillisecond)->Iterations(1);
        }
}

}  // namespace

int main(int argc, char **argv) {
    return kvr::test::BenchMain(argc, argv, {"kvr_table_bench", &g_root, "KVR_TABLE_BENCH_DIR", Register, [] {
                                                 KVR50_ADMN_DeleteLibObject(g_object);
                                             }});
}
