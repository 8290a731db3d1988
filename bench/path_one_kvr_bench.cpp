// Path One over generated KVR source files (MIF/MID form): rows read per second,
// against GDAL's ogr2ogr reading the same MIF/MID files into CSV in the same run;
// and the whole KVR build (Path One, Path Two, finishing), time and peak memory.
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
#include "builder/report.h"
#include "testing/bench_main.h"
#include "testing/bench_measure.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"

namespace {

using kvr::test::Now;
using kvr::test::PeakMeter;

std::string g_root;

struct Sources {
    kvr::netgen::KvrSourceFiles files;
    double rows = 0;  // node and link rows
};

// One set of MIF/MID sources per size, made once.
const Sources &SourcesOf(int64_t points) {
    static std::map<int64_t, Sources> made;
    auto at = made.find(points);
    if (at != made.end()) return at->second;
    Sources s;
    std::string dir = g_root + "/src" + std::to_string(points);
    std::string net = g_root + "/net" + std::to_string(points);
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(net);
    {
        kvr::netgen::Options options;
        options.points = points;
        options.seed = 5;
        kvr::netgen::Network network = kvr::netgen::Generate(options);
        kvr::netgen::Extras extras = kvr::netgen::GenerateExtras(network, options);
        kvr::netgen::WriteKvrSources(network, extras, options, {true, true, kvr::netgen::SourceDefect::kNone}, dir,
                                     net, &s.files);
        s.rows = static_cast<double>(network.nodes.size() + network.links.size());
    }
    malloc_trim(0);
    return made[points] = s;
}

std::map<int64_t, double> g_ogr_seconds;

// Reference: ogr2ogr reads the node and link MIF/MID files and writes them as CSV.
void BM_Ogr2OgrReadsMifMid(benchmark::State &state) {
    const Sources &s = SourcesOf(state.range(0));
    const std::string dir = g_root + "/src" + std::to_string(state.range(0));
    if (std::system("command -v ogr2ogr >/dev/null 2>&1") != 0) {
        state.SkipWithError("ogr2ogr (gdal-bin) is not installed");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        for (const char *layer : {"nodes", "links"}) {
            std::string out = g_root + "/ogr_" + layer + ".csv";
            std::filesystem::remove(out);
            std::string command = "ogr2ogr -f CSV '" + out + "' '" + dir + "/" + layer + ".mif' 2>/dev/null";
            if (std::system(command.c_str()) != 0) state.SkipWithError("ogr2ogr failed");
        }
        total += Now() - start;
    }
    g_ogr_seconds[state.range(0)] = total / static_cast<double>(state.iterations());
    state.counters["rows_per_s"] = benchmark::Counter(s.rows * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// The node and link steps of Path One (rows to work files) and the shapes.
void BM_PathOneKvr(benchmark::State &state) {
    const Sources &s = SourcesOf(state.range(0));
    const char *ini = s.files.settings.c_str();
    kvr::SetSilent(true);
    double total = 0;
    for (auto _ : state) {
        const double start = Now();
        if (kvr::RunPathOneKvrSteps(nullptr, ini) != 1) state.SkipWithError("Path One failed");
        total += Now() - start;
    }
    const double mean = total / static_cast<double>(state.iterations());
    state.counters["rows_per_s"] = benchmark::Counter(s.rows * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    if (g_ogr_seconds.count(state.range(0)))
        state.counters["ogr2ogr_time_ratio"] = g_ogr_seconds[state.range(0)] / mean;  // > 1: Path One is faster
}

void BM_FullKvrBuild(benchmark::State &state) {
    const Sources &s = SourcesOf(state.range(0));
    PeakMeter meter;
    for (auto _ : state) {
        meter.Start();
        if (kvr::RunBuildEntry(kvr::BuildEntry::kFullByFormat, nullptr, s.files.settings.c_str()) != 1)
            state.SkipWithError("the build failed");
        meter.Stop();
    }
    state.counters["peak_MB"] = meter.added;
    state.counters["rows"] = s.rows;
}

BENCHMARK(BM_Ogr2OgrReadsMifMid)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PathOneKvr)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_FullKvrBuild)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return kvr::test::BenchMain(argc, argv, {"kvr_path_one_bench", &g_root}); }
