// Path One over generated MSR source files (DROTEM and DKUKAN as MIF/MID): rows
// read per second, against GDAL's ogr2ogr reading the same DROTEM and DKUKAN files
// into CSV and against KVR Path One on the same network's KVR MIF/MID sources, in
// the same run; and the whole MSR build, time and peak memory.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "builder/jobs.h"
#include "builder/path_one_kvr.h"
#include "builder/path_one_msr.h"
#include "builder/report.h"
#include "testing/bench_main.h"
#include "testing/bench_measure.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"
#include "testing/netgen_msr_source.h"

namespace {

using kvr::test::Now;
using kvr::test::PeakMeter;

std::string g_root;

struct Sources {
    kvr::netgen::MsrSourceFiles msr;
    kvr::netgen::KvrSourceFiles kvr;
    double rows = 0;  // road-point and road-section rows
};

// One network per size in the MSR layout, written as MSR and as KVR sources, once.
const Sources &SourcesOf(int64_t points, bool with_kvr) {
    static std::map<int64_t, Sources> made;
    auto at = made.find(points);
    if (at != made.end()) return at->second;
    Sources s;
    const std::string size = std::to_string(points);
    for (const char *dir : {"/msr", "/msrnet", "/kvr", "/kvrnet"})
        std::filesystem::create_directories(g_root + dir + size);
    {
        kvr::netgen::Options options;
        options.points = points;
        options.seed = 5;
        options.msrLayout = true;
        kvr::netgen::Network network = kvr::netgen::Generate(options);
        kvr::netgen::Extras extras =
            kvr::netgen::MsrCarriedExtras(network, kvr::netgen::GenerateExtras(network, options), options);
        kvr::netgen::WriteMsrSources(network, extras, options, {true, {}}, g_root + "/msr" + size,
                                     g_root + "/msrnet" + size, &s.msr);
        if (with_kvr)
            kvr::netgen::WriteKvrSources(network, extras, options, {true, true, kvr::netgen::SourceDefect::kNone},
                                         g_root + "/kvr" + size, g_root + "/kvrnet" + size, &s.kvr);
        s.rows = static_cast<double>(network.nodes.size() + network.links.size());
    }
    malloc_trim(0);
    return made[points] = s;
}

std::map<int64_t, double> g_ogr_seconds, g_kvr_seconds;

// Reference: ogr2ogr reads every DROTEM and DKUKAN MIF/MID file and writes it as CSV.
void BM_Ogr2OgrReadsDrotemDkukan(benchmark::State &state) {
    const Sources &s = SourcesOf(state.range(0), true);
    if (std::system("command -v ogr2ogr >/dev/null 2>&1") != 0) {
        state.SkipWithError("ogr2ogr (gdal-bin) is not installed");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        for (const std::string &file : s.msr.files) {
            const std::string name = std::filesystem::path(file).filename().string();
            if ((name.rfind("DROTEM", 0) != 0 && name.rfind("DKUKAN", 0) != 0) || name.find(".MIF") == std::string::npos)
                continue;
            const std::string out = g_root + "/ogr.csv";
            std::filesystem::remove(out);
            const std::string command = "ogr2ogr -f CSV '" + out + "' '" + file + "' 2>/dev/null";
            if (std::system(command.c_str()) != 0) state.SkipWithError("ogr2ogr failed");
        }
        total += Now() - start;
    }
    g_ogr_seconds[state.range(0)] = total / static_cast<double>(state.iterations());
    state.counters["rows_per_s"] = benchmark::Counter(s.rows * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// KVR Path One over the same network's KVR MIF/MID sources.
void BM_PathOneKvrSameNetwork(benchmark::State &state) {
    const Sources &s = SourcesOf(state.range(0), true);
    kvr::SetSilent(true);
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        if (kvr::RunPathOneKvrSteps(nullptr, s.kvr.settings.c_str()) != 1) state.SkipWithError("Path One failed");
        total += Now() - start;
    }
    g_kvr_seconds[state.range(0)] = total / static_cast<double>(state.iterations());
    state.counters["rows_per_s"] = benchmark::Counter(s.rows * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// Every step of MSR Path One: rows to work files, names, rules and the shapes.
void BM_PathOneMsr(benchmark::State &state) {
    const Sources &s = SourcesOf(state.range(0), true);
    kvr::SetSilent(true);
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        if (kvr::RunPathOneMsrSteps(nullptr, s.msr.settings.c_str()) != 1) state.SkipWithError("Path One failed");
        total += Now() - start;
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["rows_per_s"] = benchmark::Counter(s.rows * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    if (g_ogr_seconds.count(state.range(0)))
        state.counters["ogr2ogr_time_ratio"] = g_ogr_seconds[state.range(0)] / mean;  // > 1: Path One is faster
    if (g_kvr_seconds.count(state.range(0)))
        state.counters["vs_kvr_time_ratio"] = mean / g_kvr_seconds[state.range(0)];  // <= 1.1 wanted
}

void BM_FullMsrBuild(benchmark::State &state) {
    const Sources &s = SourcesOf(state.range(0), false);
    PeakMeter meter;
    for (auto _ : state) {
        meter.Start();
        if (kvr::RunBuildEntry(kvr::BuildEntry::kFullMsr, nullptr, s.msr.settings.c_str()) != 1)
            state.SkipWithError("the build failed");
        meter.Stop();
    }
    state.counters["peak_MB"] = meter.added;
    state.counters["rows"] = s.rows;
}

BENCHMARK(BM_Ogr2OgrReadsDrotemDkukan)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PathOneKvrSameNetwork)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_PathOneMsr)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_FullMsrBuild)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return kvr::test::BenchMain(argc, argv, {"kvr_path_one_msr_bench", &g_root}); }
