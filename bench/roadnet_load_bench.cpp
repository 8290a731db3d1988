// Loading a generated network into a library object, against reading the same
// files whole (the physical limit of the load), at about 1 M and 4 M nodes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "WEQ40.h"
#include "builder/jobs.h"
#include "formats/network_files.h"
#include "roadnet/lib_blocks.h"
#include "utility/file_io.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "testing/bench_measure.h"
#include "testing/bench_main.h"
#include "testing/netgen.h"

namespace {

std::string g_root;

// Road points for about 1 M and 4 M nodes (twins at prefecture borders add some).
constexpr int64_t kPoints1M = 976000;
constexpr int64_t kPoints4M = 3905000;

// One built network per size, made once and loaded once so that mapattr.dat exists.
std::string Folder(int64_t points) {
    // Both benchmarks ask for each size under two modes, so the folder is kept by point count and
    // each size is generated and built at most once per process.
    static std::map<int64_t, std::string> made;
    auto at = made.find(points);
    if (at != made.end()) return at->second;
    std::string folder = g_root + "/net" + std::to_string(points);
    std::filesystem::create_directories(folder);
    kvr::netgen::Options options;
    options.points = points;
    options.seed = 5;
    {
        kvr::netgen::Network net = kvr::netgen::Generate(options);
        kvr::netgen::WriteWorkFiles(net, options, folder);
    }
    // The result of the build is not checked here; a failed build shows up later as a failed load
    // or read.
    kvr::RunBuildEntry(kvr::BuildEntry::kPathTwo, nullptr, kvr::netgen::SettingsPath(folder).c_str());
    LibObject *o = KVR50_ADMN_CreateLibObject();
    KVR50_ADMN_SetWorkDir(o, folder.c_str());
    kvr::DDIJ_LoadRoadNetworks(o, 0x1000);
    KVR50_ADMN_DeleteLibObject(o);
    // The folder is recorded only after the build and the first load have run.
    made[points] = folder;
    return folder;
}

// Reads /proc/self/status line by line. On the line that starts with the key and a colon, stod
// skips the spaces and stops at the unit, and the value in kB is divided by 1024. For example,
// "VmRSS:   204800 kB" gives 200.0. The result is 0 if no line matches.
double StatusMb(const char *key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0.0;
}

// The files a load with the mode reads whole.
std::vector<std::string> LoadedFiles(uint32_t mode) {
    std::vector<std::string> files = {kvr::kMapCalcFile,       kvr::kMapRuleFile,     kvr::kMapLocFile,
                                      kvr::kNodeIndexFile,     kvr::kNodeAttributeFile, kvr::kMapAttributeFile,
                                      kvr::kLinkNodeIndexFile};
    // With mode 0x1000 the list keeps its seven base files. With 0x1800 it has ten: 0x800 passes
    // this test and also the next one.
    if (mode & 0x880) files.push_back(kvr::kNodeLinkIndexFile);
    if (mode & 0x800) {
        files.push_back(kvr::kLinkIndexFile);
        files.push_back(kvr::kMapDrawFile);
    }
    return files;
}

// One library object is reused across iterations. Only the load is timed. With timing paused, each
// iteration records RSS growth and calc memory, then unloads, so every load starts empty. The
// counters keep the last iteration's values.
void BM_LoadNetwork(benchmark::State &state) {
    const std::string folder = Folder(state.range(0));
    const auto mode = static_cast<uint32_t>(state.range(1));
    LibObject *o = KVR50_ADMN_CreateLibObject();
    KVR50_ADMN_SetWorkDir(o, folder.c_str());
    double rss_growth = 0, calc_memory = 0;
    for (auto _ : state) {
        const double before = StatusMb("VmRSS");
        if (kvr::DDIJ_LoadRoadNetworks(o, mode) != 1) state.SkipWithError("load failed");
        state.PauseTiming();
        rss_growth = StatusMb("VmRSS") - before;
        calc_memory = static_cast<double>(kvr::DDIJ_GetCalcMemorySize(o)) / (1024.0 * 1024.0);
        state.counters["nodes"] = o->lnCalcNode;
        // The unload happens while timing is paused, so its cost stays out of the load time.
        kvr::DDIJ_UnloadRoadNetworks(o);
        state.ResumeTiming();
    }
    state.counters["rss_growth_MB"] = rss_growth;
    state.counters["calc_memory_MB"] = calc_memory;
    KVR50_ADMN_DeleteLibObject(o);
}

// Reference: the same files read whole, one read each, into page blocks of their
// size taken the way the load takes them.
void BM_ReadFilesWhole(benchmark::State &state) {
    const std::string folder = Folder(state.range(0));
    const auto mode = static_cast<uint32_t>(state.range(1));
    double bytes = 0;
    for (auto _ : state) {
        std::vector<void *> blocks;
        // bytes is reset each pass, so file_MB is one pass's total and not a sum over iterations.
        bytes = 0;
        for (const std::string &name : LoadedFiles(mode)) {
            uint64_t size = 0;
            void *block = kvr::test::ReadWholeIntoBlock(folder + "/" + name, &size);
            if (block == nullptr) state.SkipWithError("read failed");
            blocks.push_back(block);
            bytes += static_cast<double>(size);
        }
        state.PauseTiming();
        // The blocks are freed while timing is paused, so only the reads are counted.
        for (void *block : blocks) weq::FreeMem(block);
        state.ResumeTiming();
    }
    state.counters["file_MB"] = bytes / (1024.0 * 1024.0);
}

// Gives four argument pairs: each point count with 0x1000 and with 0x1800. range(0) is the point
// count and range(1) is the load mode.
void Sizes(benchmark::internal::Benchmark *b) {
    for (int64_t points : {kPoints1M, kPoints4M})
        for (int64_t mode : {0x1000, 0x1800}) b->Args({points, mode});
}

BENCHMARK(BM_LoadNetwork)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadFilesWhole)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) { return kvr::test::BenchMain(argc, argv, {"kvr_load_bench", &g_root}); }
