// Path Two by the file method against Path Two by the memory method (the
// reference) over the same generated work files: time and the peak of resident
// memory above what was resident before the run. The file method's run reports
// its time as a ratio to the memory method's run of the same size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "builder/jobs.h"
#include "formats/network_files.h"
#include "formats/work_files.h"
#include "testing/bench_main.h"
#include "testing/bench_measure.h"
#include "testing/netgen.h"

namespace {

using kvr::test::Now;
using kvr::test::StatusMb;

std::string g_root;
std::map<int64_t, double> g_memory_seconds;  // the reference run per size

// Work files with names, rules and one-way records for one method and size, made once.
std::string Folder(int64_t points, char method) {
    static std::map<std::pair<int64_t, char>, std::string> made;
    auto at = made.find({points, method});
    if (at != made.end()) return at->second;
    std::string folder = g_root + "/" + method + std::to_string(points);
    std::filesystem::create_directories(folder);
    kvr::netgen::Options options;
    options.points = points;
    options.seed = 11;
    {
        kvr::netgen::Network net = kvr::netgen::Generate(options);
        kvr::netgen::WriteWorkFiles(net, options, folder);
        kvr::netgen::WriteExtras(kvr::netgen::GenerateExtras(net, options), folder);
    }
    malloc_trim(0);
    std::string ini = kvr::netgen::SettingsPath(folder);
    std::ifstream in(ini, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    text.replace(text.find("BUILDMETHOD=M"), 13, std::string("BUILDMETHOD=") + method);
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
    // A first run appends the dummy links; later runs find the files as they stay.
    kvr::RunBuildEntry(kvr::BuildEntry::kPathTwo, nullptr, ini.c_str());
    made[{points, method}] = folder;
    return folder;
}

void RunPathTwo(benchmark::State &state, char method) {
    const int64_t points = state.range(0);
    const std::string folder = Folder(points, method);
    const std::string ini = kvr::netgen::SettingsPath(folder);
    double peak = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const double base = StatusMb("VmRSS:");
        const double start = Now();
        if (kvr::RunBuildEntry(kvr::BuildEntry::kPathTwo, nullptr, ini.c_str()) != 1)
            state.SkipWithError("Path Two failed");
        seconds += Now() - start;
        peak = std::max(peak, StatusMb("VmHWM:") - base);
    }
    seconds /= static_cast<double>(std::max<int64_t>(1, state.iterations()));
    state.counters["peak_MB"] = peak;
    state.counters["nodes"] = static_cast<double>(std::filesystem::file_size(folder + "/" + kvr::kMapLocFile) / 16);
    if (method == 'M') g_memory_seconds[points] = seconds;
    auto reference = g_memory_seconds.find(points);
    if (method == 'F' && reference != g_memory_seconds.end() && reference->second > 0)
        state.counters["time_vs_memory"] = seconds / reference->second;
}

void BM_PathTwoMemoryMethod(benchmark::State &state) { RunPathTwo(state, 'M'); }
void BM_PathTwoFileMethod(benchmark::State &state) { RunPathTwo(state, 'F'); }

// Each size: the memory method (reference) first, then the file method.
BENCHMARK(BM_PathTwoMemoryMethod)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PathTwoFileMethod)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PathTwoMemoryMethod)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PathTwoFileMethod)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PathTwoMemoryMethod)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PathTwoFileMethod)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char **argv) { return kvr::test::BenchMain(argc, argv, {"kvr_method_bench", &g_root}); }
