// The host library's range queries and file outputs, through KVRDIS40 loaded as a
// host loads it, each against its reference in the same run.
//
// On generated networks (KVR_HOST_RANGE_BENCH_POINTS, "100000,1000000" road
// points), after a one-to-all search by time from a middle node:
// - Count: KVR_DIS_GetNumNodeRangeDSecTime over the median band, against a literal
//   loop over KVR50_DDIJ_GetCalcDSecTimeInt on the default object;
// - List: the band paged by KVR_DIS_GetNodeRangeDSecTime (1000 a page), against the
//   literal loop filling the same five arrays with the KVR50_DDIJ_*Int getters;
// - TrfDistance: the count by distance after a traffic-rule search by time, each
//   node's metres summed along its traced route; the band is [0, the median of a
//   sample]. "ms" the first count after each new search, "again_ms" a second
//   one; the reference, in turn within each iteration, the count by time over
//   the same search, which reads each node's least label once ("ratio" ms over
//   least_label_ms, medians).
// "ratio" is the export's time over its reference's (target 1.5).
//
// On a network with link shapes of 8 to 32 points between their ends
// (KVR_HOST_RANGE_BENCH_SHAPED road points, 300000: routes of up to about 14,000
// detail points; 1000000: about 27,000):
// - DetailMif: the detail MIF/MID of the route with the most detail points among
//   a sample, against writing the same two files' bytes whole, the two in turn
//   in every iteration, "ratio" of their medians; "files" with the network
//   loaded as by default (the route's links and shapes read from the files),
//   "memory" with MEMORY=2 in the host's local settings (kept in memory); the
//   CPU-time medians of both beside;
// - InTheRange: KVR_DIS_IsInTheRange over 100,000 lines (mode 1), against reading
//   the input whole and writing the same output bytes whole, the two in turn as
//   DetailMif does; "ratio" of the wall-time medians, the CPU-time medians beside
//   (the export spreads a large input over a few threads: its CPU time is theirs
//   together).
// "ratio" as above (target 2).
//
// KVR_HOST_RANGE_BENCH_DIR keeps the built networks between runs.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "testing/bench_main.h"
#include "testing/bench_measure.h"
#include "testing/generated_network.h"
#include "testing/netgen.h"
#include "testing/small_host_network.h"

namespace {

using kvr::test::IdOf;
using kvr::test::PrefOf;

using kvr::test::Now;

std::string g_root;
void *g_dis = nullptr;
void *g_lib = nullptr;

// An export of the loaded libraries by its declared name.
#define EXPORT(name) (reinterpret_cast<decltype(&name)>(Symbol(#name)))
void *Symbol(const char *name) {
    void *p = g_dis != nullptr ? dlsym(g_dis, name) : nullptr;
    if (p == nullptr && g_lib != nullptr) p = dlsym(g_lib, name);
    if (p == nullptr) {
        std::fprintf(stderr, "no export %s\n", name);
        std::exit(1);
    }
    return p;
}

std::vector<int64_t> Sizes() {
    const char *text = std::getenv("KVR_HOST_RANGE_BENCH_POINTS");
    std::stringstream in(text != nullptr ? text : "100000,1000000");
    std::vector<int64_t> sizes;
    for (std::string part; std::getline(in, part, ',');)
        if (std::atoll(part.c_str()) > 0) sizes.push_back(std::atoll(part.c_str()));
    return sizes;
}

int64_t ShapedSize() {
    const char *text = std::getenv("KVR_HOST_RANGE_BENCH_SHAPED");
    return text != nullptr && std::atoll(text) > 0 ? std::atoll(text) : 300000;
}


// The network of that size, loaded plain through the host; false when it fails.
std::map<int64_t, std::string> g_networks;
int64_t g_loaded = 0;
bool g_loaded_trf = false;
bool Load(int64_t points, bool traffic_rules) {
    if (g_loaded == points && g_loaded_trf == traffic_rules) return true;
    if (g_networks.count(points) == 0) g_networks[points] = kvr::test::CachedGeneratedNetwork(g_root, points, 11);
    EXPORT(KVR_DIS_UnloadRoadNetworks)();
    g_loaded = 0;
    if (EXPORT(KVR_DIS_SetWorkDir)(g_networks[points].c_str()) != 1) return false;
    if ((traffic_rules ? EXPORT(KVR_DIS_LoadRoadNetworksTrf)() : EXPORT(KVR_DIS_LoadRoadNetworks)()) != 1) return false;
    g_loaded = points;
    g_loaded_trf = traffic_rules;
    return true;
}

// A one-to-all search from the middle node; the band [0, median time] of the
// reached nodes.
bool SearchFromTheMiddle(bool by_distance, int32_t *upper) {
    const int32_t n = EXPORT(KVR_DDIJ_GetNodeNumber)();
    const double origin = EXPORT(KVR_DDIJ_GetRealNodeCode)(n / 2);
    if ((by_distance ? EXPORT(KVR_DIS_CalcFullRouteDist)(PrefOf(origin), IdOf(origin), 0)
                     : EXPORT(KVR_DIS_CalcFullRoute)(PrefOf(origin), IdOf(origin), 0)) != 1)
        return false;
    LibObject *o = EXPORT(KVR_DDIJ_GetDijHandle)();
    const auto getter = by_distance ? EXPORT(KVR50_DDIJ_GetCalcDistanceInt) : EXPORT(KVR50_DDIJ_GetCalcDSecTimeInt);
    std::vector<int32_t> values;
    for (int32_t i = 0; i < n; ++i)
        if (const int32_t v = getter(o, i); v >= 0) values.push_back(v);
    if (values.empty()) return false;
    std::nth_element(values.begin(), values.begin() + static_cast<int64_t>(values.size() / 2), values.end());
    *upper = values[values.size() / 2];
    return true;
}

std::map<std::string, double> g_reference;  // seconds per run, by benchmark kind and size

void Report(benchmark::State &state, const std::string &key, bool reference, double seconds, int64_t runs) {
    const double per_run = seconds / static_cast<double>(std::max<int64_t>(runs, 1));
    state.counters["ms"] = per_run * 1e3;
    if (reference) g_reference[key] = per_run;
    else if (g_reference.count(key) != 0) state.counters["ratio"] = per_run / g_reference[key];
}

void Count(benchmark::State &state, int64_t points, bool reference) {
    int32_t upper = 0;
    if (!Load(points, false) || !SearchFromTheMiddle(false, &upper)) {
        state.SkipWithError("the network could not be loaded or searched");
        return;
    }
    LibObject *o = EXPORT(KVR_DDIJ_GetDijHandle)();
    const auto count = EXPORT(KVR_DIS_GetNumNodeRangeDSecTime);
    const auto nodes = EXPORT(KVR50_DDIJ_GetNodeNumber);
    const auto dsec = EXPORT(KVR50_DDIJ_GetCalcDSecTimeInt);
    double seconds = 0;
    int64_t runs = 0, found = 0;
    for (auto _ : state) {
        const double t0 = Now();
        if (reference) {
            found = 0;
            const int32_t n = nodes(o);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t v = dsec(o, i);
                if (v >= 0 && v <= upper) ++found;
            }
        } else {
            found = count(0, upper);
        }
        seconds += Now() - t0;
        ++runs;
    }
    state.counters["nodes_in_band"] = static_cast<double>(found);
    Report(state, "count/" + std::to_string(points), reference, seconds, runs);
}

void List(benchmark::State &state, int64_t points, bool reference) {
    int32_t upper = 0;
    if (!Load(points, false) || !SearchFromTheMiddle(false, &upper)) {
        state.SkipWithError("the network could not be loaded or searched");
        return;
    }
    constexpr int32_t kPage = 1000;
    LibObject *o = EXPORT(KVR_DDIJ_GetDijHandle)();
    const auto page = EXPORT(KVR_DIS_GetNodeRangeDSecTime);
    const auto nodes = EXPORT(KVR50_DDIJ_GetNodeNumber);
    const auto dsec = EXPORT(KVR50_DDIJ_GetCalcDSecTimeInt);
    const auto metres = EXPORT(KVR50_DDIJ_GetCalcDistanceInt);
    const auto code = EXPORT(KVR50_DDIJ_GetRealNodeCode);
    const auto x = EXPORT(KVR50_DDIJ_GetNodeXInt);
    const auto y = EXPORT(KVR50_DDIJ_GetNodeYInt);
    std::vector<double> codes(kPage), xs(kPage), ys(kPage);
    std::vector<int32_t> times(kPage), dists(kPage);
    double seconds = 0;
    int64_t runs = 0, listed = 0;
    for (auto _ : state) {
        const double t0 = Now();
        listed = 0;
        if (reference) {
            const int32_t n = nodes(o);
            int32_t k = 0;
            for (int32_t i = 0; i < n; ++i) {
                const int32_t v = dsec(o, i);
                if (v < 0 || v > upper) continue;
                codes[k] = code(o, i);
                xs[k] = x(o, i);
                ys[k] = y(o, i);
                times[k] = v;
                dists[k] = metres(o, i);
                ++listed;
                if (++k == kPage) k = 0;
            }
        } else {
            for (int32_t more = 0;; more = 1) {
                const int32_t got =
                    page(kPage, codes.data(), xs.data(), ys.data(), times.data(), dists.data(), 0, upper, more);
                listed += got;
                if (got < kPage) break;
            }
        }
        benchmark::DoNotOptimize(codes.data());
        seconds += Now() - t0;
        ++runs;
    }
    state.counters["listed"] = static_cast<double>(listed);
    Report(state, "list/" + std::to_string(points), reference, seconds, runs);
}

void TrfDistance(benchmark::State &state, int64_t points) {
    if (!Load(points, true)) {
        state.SkipWithError("the network could not be loaded");
        return;
    }
    const double origin = EXPORT(KVR_DDIJ_GetRealNodeCode)(EXPORT(KVR_DDIJ_GetNodeNumber)() / 2);
    const auto search = [&] { return EXPORT(KVR_DIS_CalcFullRoute)(PrefOf(origin), IdOf(origin), 0) == 1; };
    if (!search()) {
        state.SkipWithError("the network could not be searched");
        return;
    }
    // The bands: up to the median metres (traced) and the median time (the least
    // label) of every 97th reached node.
    LibObject *o = EXPORT(KVR_DDIJ_GetDijHandle)();
    const auto metres = EXPORT(KVR50_DDIJ_GetCalcDistanceIntTrf);
    const auto tenths = EXPORT(KVR50_DDIJ_GetCalcDSecTimeIntTrf);
    std::vector<int32_t> sample, times;
    for (int32_t i = 0, n = EXPORT(KVR50_DDIJ_GetNodeNumber)(o); i < n; i += 97) {
        if (const int32_t v = metres(o, i); v >= 0 && v < 0x40000000) sample.push_back(v);
        if (const int32_t v = tenths(o, i); v >= 0 && v < 0x40000000) times.push_back(v);
    }
    if (sample.empty() || times.empty()) {
        state.SkipWithError("no node reached");
        return;
    }
    const auto median_of = [](std::vector<int32_t> &v) {
        std::nth_element(v.begin(), v.begin() + static_cast<int64_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const int32_t upper = median_of(sample), upper_time = median_of(times);
    const auto count = EXPORT(KVR_DIS_GetNumNodeRangeDistance);
    const auto count_time = EXPORT(KVR_DIS_GetNumNodeRangeDSecTime);
    // Each iteration: a new search ("search_ms"), the count by distance twice (the
    // first after the search, the second again), and the count by time, which
    // reads each node's least label once: the reference.
    std::vector<double> searches, first, again, least;
    int64_t found = 0, found_time = 0;
    for (auto _ : state) {
        double t0 = Now();
        if (!search()) state.SkipWithError("the network could not be searched");
        searches.push_back(Now() - t0);
        t0 = Now();
        found = count(0, upper);
        first.push_back(Now() - t0);
        t0 = Now();
        benchmark::DoNotOptimize(count(0, upper));
        again.push_back(Now() - t0);
        t0 = Now();
        found_time = count_time(0, upper_time);
        least.push_back(Now() - t0);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["nodes_in_band"] = static_cast<double>(found);
    state.counters["ms"] = median(first) * 1e3;
    state.counters["again_ms"] = median(again) * 1e3;
    state.counters["least_label_ms"] = median(least) * 1e3;
    state.counters["least_label_nodes"] = static_cast<double>(found_time);
    state.counters["search_ms"] = median(searches) * 1e3;
    if (median(least) > 0) state.counters["ratio"] = median(first) / median(least);
}

// The shaped network, built once from generated KVR sources with link shapes of
// 8 to 32 points between their ends, as winding roads have, so that the longest
// routes have tens of thousands of detail points.
constexpr int kShapeDensity = 8;
std::string ShapedNetwork() {
    const int64_t points = ShapedSize();
    const std::string root = g_root + "/shaped" + std::to_string(points) + "x" + std::to_string(kShapeDensity);
    if (std::filesystem::exists(root + "/net/mapcalc.dat")) return root + "/net";
    kvr::netgen::Options options;
    options.points = points;
    options.seed = 37;
    const kvr::netgen::Network network = kvr::netgen::Generate(options);
    std::string net;
    if (!kvr::test::BuildShapedNetwork(network, kvr::netgen::GenerateExtras(network, options), options, root, &net,
                                       kShapeDensity))
        return {};
    return net;
}

// The shaped network loaded and searched from its first node; the destination
// with the most detail points among a sample.
bool g_shaped = false;
double g_far = 0;
bool LoadShaped() {
    if (g_shaped) return true;
    const std::string net = ShapedNetwork();
    EXPORT(KVR_DIS_UnloadRoadNetworks)();
    g_loaded = 0;
    if (net.empty() || EXPORT(KVR_DIS_SetWorkDir)(net.c_str()) != 1 || EXPORT(KVR_DIS_LoadRoadNetworks)() != 1)
        return false;
    const double origin = EXPORT(KVR_DDIJ_GetRealNodeCode)(0);
    if (EXPORT(KVR_DIS_CalcFullRoute)(PrefOf(origin), IdOf(origin), 0) != 1) return false;
    const int32_t n = EXPORT(KVR_DDIJ_GetNodeNumber)();
    int32_t most = 0;
    for (int32_t i = n - 1; i > 0; i -= std::max(1, n / 400)) {
        const double code = EXPORT(KVR_DDIJ_GetRealNodeCode)(i);
        const int32_t count = EXPORT(KVR_DIS_CountCalcRoutePointDetail)(PrefOf(code), IdOf(code));
        if (count > most) {
            most = count;
            g_far = code;
        }
    }
    g_shaped = most > 1;
    return g_shaped;
}

std::string ReadWhole(const std::string &path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return text;
    char chunk[1 << 16];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
    ::close(fd);
    return text;
}

bool WriteWhole(const std::string &path, const std::string &bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// The shaped network loaded again with the MEMORY setting of the host's local
// settings (2: link tables and shapes in memory; 0: the default, read from the
// files) and searched from its first node as LoadShaped does.
bool ReloadShaped(int32_t memory) {
    const std::string folder = g_root + "/Quenlor,Inc./Velmoran";
    std::filesystem::create_directories(folder);
    const std::string ini = folder + "/LocalIni.ini";
    if (memory != 0) WriteWhole(ini, "[SYSTEM]\r\nMEMORY=" + std::to_string(memory) + "\r\n");
    else std::filesystem::remove(ini);
    EXPORT(KVR_DIS_UnloadRoadNetworks)();
    g_loaded = 0;
    if (EXPORT(KVR_DIS_LoadRoadNetworks)() != 1) return false;
    const double origin = EXPORT(KVR_DDIJ_GetRealNodeCode)(0);
    return EXPORT(KVR_DIS_CalcFullRoute)(PrefOf(origin), IdOf(origin), 0) == 1;
}

double Median(std::vector<double> times) {
    if (times.empty()) return 0;
    std::nth_element(times.begin(), times.begin() + static_cast<int64_t>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

// The export and its reference in turn within each iteration, so that both meet
// the same load of the machine and its disk (both push the files to the disk);
// their medians and the ratio of the medians.
void DetailMif(benchmark::State &state, int32_t memory) {
    if (!LoadShaped() || !ReloadShaped(memory)) {
        state.SkipWithError("the shaped network could not be built or loaded");
        return;
    }
    const std::string mif = g_root + "/route.mif", mid = g_root + "/route.mid";
    const auto export_mif = EXPORT(KVR_DIS_GetCalcRouteDetailMIF);
    if (export_mif(PrefOf(g_far), IdOf(g_far), mif.c_str()) != 1) {
        state.SkipWithError("the detail MIF failed");
        return;
    }
    const std::string mif_bytes = ReadWhole(mif), mid_bytes = ReadWhole(mid);
    std::vector<double> host, whole, host_cpu, whole_cpu;
    for (auto _ : state) {
        const bool reference_first = whole.size() % 2 == 0;  // which goes first alternates
        for (int order = 0; order < 2; ++order) {
            const bool reference = (order == 0) == reference_first;
            const double t0 = Now(), c0 = kvr::test::ProcessCpuSeconds();
            const bool ok = reference ? WriteWhole(mif + ".ref", mif_bytes) && WriteWhole(mid + ".ref", mid_bytes)
                                      : export_mif(PrefOf(g_far), IdOf(g_far), mif.c_str()) == 1;
            (reference ? whole_cpu : host_cpu).push_back(kvr::test::ProcessCpuSeconds() - c0);
            (reference ? whole : host).push_back(Now() - t0);
            if (!ok) state.SkipWithError("a write failed");
        }
    }
    state.counters["points"] = EXPORT(KVR_DIS_CountCalcRoutePointDetail)(PrefOf(g_far), IdOf(g_far));
    state.counters["mif_bytes"] = static_cast<double>(mif_bytes.size());
    state.counters["host_ms"] = Median(host) * 1e3;
    state.counters["whole_ms"] = Median(whole) * 1e3;
    // CPU time, which a loaded machine disturbs less than the wall time.
    state.counters["host_cpu_ms"] = Median(host_cpu) * 1e3;
    state.counters["whole_cpu_ms"] = Median(whole_cpu) * 1e3;
    if (!whole.empty() && Median(whole) > 0) state.counters["ratio"] = Median(host) / Median(whole);
    if (memory != 0 && !ReloadShaped(0)) state.SkipWithError("the shaped network could not be loaded again");
}

void InTheRange(benchmark::State &state) {
    if (!LoadShaped()) {
        state.SkipWithError("the shaped network could not be built or loaded");
        return;
    }
    constexpr int32_t kLines = 100000;
    // The lines name nodes of the network loaded, so the file goes with it.
    const std::string in = g_root + "/codes" + std::to_string(ShapedSize()) + "x" + std::to_string(kShapeDensity) + ".csv";
    const std::string out = g_root + "/within.csv";
    const int32_t n = EXPORT(KVR_DDIJ_GetNodeNumber)();
    if (!std::filesystem::exists(in)) {
        std::string text;
        for (int32_t k = 0; k < kLines; ++k) {
            const double code = EXPORT(KVR_DDIJ_GetRealNodeCode)(static_cast<int32_t>((int64_t{k} * 7919) % n));
            text += std::to_string(PrefOf(code)) + "," + std::to_string(IdOf(code)) + "\r\n";
        }
        WriteWhole(in, text);
    }
    const auto check = EXPORT(KVR_DIS_IsInTheRange);
    constexpr int32_t kLimit = 18000;  // 30 minutes
    if (check(in.c_str(), out.c_str(), kLimit, 0, 1) < 0) {
        state.SkipWithError("the check failed");
        return;
    }
    const std::string out_bytes = ReadWhole(out);
    const int32_t first_within = check(in.c_str(), out.c_str(), kLimit, 0, 1);
    // The export and its reference in turn within each iteration, as DetailMif
    // does, so that both meet the same load of the machine and its disk; their
    // medians in wall time and in the process's CPU time. Every check must give
    // the first one's count, and now and then its bytes (read untimed), so that
    // a race between the export's workers shows here.
    std::vector<double> host, whole, host_cpu, whole_cpu;
    int32_t within = 0;
    for (auto _ : state) {
        const bool reference_first = whole.size() % 2 == 0;
        for (int order = 0; order < 2; ++order) {
            const bool reference = (order == 0) == reference_first;
            const double t0 = Now(), c0 = kvr::test::ProcessCpuSeconds();
            bool ok = true;
            if (reference) {
                benchmark::DoNotOptimize(ReadWhole(in).size());
                ok = WriteWhole(out + ".ref", out_bytes);
            } else {
                within = check(in.c_str(), out.c_str(), kLimit, 0, 1);
                ok = within >= 0;
            }
            (reference ? whole_cpu : host_cpu).push_back(kvr::test::ProcessCpuSeconds() - c0);
            (reference ? whole : host).push_back(Now() - t0);
            if (!ok) state.SkipWithError("the check failed");
            if (!reference && (within != first_within || (host.size() % 8 == 0 && ReadWhole(out) != out_bytes)))
                state.SkipWithError("a check gave other rows or another count than the first");
        }
    }
    state.counters["within"] = within;
    state.counters["host_ms"] = Median(host) * 1e3;
    state.counters["whole_ms"] = Median(whole) * 1e3;
    state.counters["host_cpu_ms"] = Median(host_cpu) * 1e3;
    state.counters["whole_cpu_ms"] = Median(whole_cpu) * 1e3;
    if (!whole.empty() && Median(whole) > 0) state.counters["ratio"] = Median(host) / Median(whole);
}

void Register() {
    g_dis = dlopen(KVR_LIB_DIR "/KVRDIS40.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    g_lib = dlopen(KVR_LIB_DIR "/KVRLIB40.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (g_dis == nullptr || g_lib == nullptr) {
        std::fprintf(stderr, "cannot load the host library: %s\n", dlerror());
        std::exit(1);
    }
    for (const int64_t points : Sizes()) {
        const std::string size = std::to_string(points);
        benchmark::RegisterBenchmark(("Count/" + size + "/literal").c_str(), Count, points, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Count/" + size + "/host").c_str(), Count, points, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("List/" + size + "/literal").c_str(), List, points, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("List/" + size + "/host").c_str(), List, points, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("TrfDistance/" + size + "/host").c_str(), TrfDistance, points)
            ->Unit(benchmark::kMillisecond)->Iterations(5);
    }
    benchmark::RegisterBenchmark("DetailMif/files", DetailMif, 0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DetailMif/memory", DetailMif, 2)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("InTheRange", InTheRange)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv) {
    return kvr::test::BenchMain(argc, argv, {"kvr_host_range_bench", &g_root, "KVR_HOST_RANGE_BENCH_DIR", Register, [] {
                                                 if (g_dis != nullptr) {
                                                     EXPORT(KVR_DIS_UnloadRoadNetworks)();
                                                     EXPORT(KVR_DIS_Finalize)();
                                                 }
                                             }});
}
