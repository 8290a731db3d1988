// The memory-method compile of Path Two over generated work files, against the
// plain transfer of the same bytes: reading both work files whole and writing the
// network's byte count whole.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "builder/jobs.h"
#include "formats/network_files.h"
#include "builder/report.h"
#include "formats/work_files.h"
#include "testing/bench_main.h"
#include "testing/bench_measure.h"
#include "testing/netgen.h"

namespace {

using kvr::test::PeakMeter;

std::string g_root;

const char *const kNetworkFiles[] = {kvr::kMapCalcFile,     kvr::kMapLocFile,       kvr::kNodeIndexFile,
                                     kvr::kNodeLinkIndexFile, kvr::kNodeNameFile,   kvr::kNodeAttributeFile,
                                     kvr::kMapRuleFile,     kvr::kLinkIndexFile,    kvr::kLinkNodeIndexFile,
                                     kvr::kMapDrawFile,     kvr::kLinkNameFile};

// One folder of work files per size, made once.
std::string Folder(int64_t points) {
    static std::map<int64_t, std::string> made;
    auto at = made.find(points);
    if (at != made.end()) return at->second;
    std::string folder = g_root + "/net" + std::to_string(points);
    std::filesystem::create_directories(folder);
    kvr::netgen::Options options;
    options.points = points;
    options.seed = 11;
    {
        kvr::netgen::Network net = kvr::netgen::Generate(options);
        kvr::netgen::WriteWorkFiles(net, options, folder);
    }
    malloc_trim(0);  // the generator's heap goes back before anything is measured
    // A first run appends the dummy links; later runs find the files as they stay.
    kvr::RunBuildEntry(kvr::BuildEntry::kPathTwo, nullptr, kvr::netgen::SettingsPath(folder).c_str());
    made[points] = folder;
    return folder;
}

uint64_t NetworkBytes(const std::string &folder) {
    uint64_t total = 0;
    for (const char *name : kNetworkFiles) total += std::filesystem::file_size(folder + "/" + name);
    return total;
}

void BM_MemoryMethodCompile(benchmark::State &state) {
    std::string folder = Folder(state.range(0));
    std::string ini = kvr::netgen::SettingsPath(folder);
    PeakMeter meter;
    for (auto _ : state) {
        meter.Start();
        if (kvr::RunBuildEntry(kvr::BuildEntry::kPathTwo, nullptr, ini.c_str()) != 1)
            state.SkipWithError("Path Two failed");
        meter.Stop();
    }
    state.counters["peak_MB"] = meter.added;
    state.counters["nodes"] = static_cast<double>(std::filesystem::file_size(folder + "/" + kvr::kMapLocFile) / 16);
}

// Reference: the same input bytes read whole and the same output bytes written whole.
void BM_WholeFileTransfer(benchmark::State &state) {
    std::string folder = Folder(state.range(0));
    const uint64_t out_bytes = NetworkBytes(folder);
    PeakMeter meter;
    for (auto _ : state) {
        meter.Start();
        std::vector<char> data;
        for (const char *name : {kvr::kNodeStoreFile, kvr::kLinkStoreFile}) {
            std::string path = folder + "/" + name;
            size_t at = data.size();
            data.resize(at + std::filesystem::file_size(path));
            std::ifstream in(path, std::ios::binary);
            in.read(data.data() + at, static_cast<std::streamsize>(data.size() - at));
        }
        data.resize(out_bytes);
        std::ofstream out(folder + "/reference.out", std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.close();
        benchmark::DoNotOptimize(data.data());
        meter.Stop();
    }
    state.counters["peak_MB"] = meter.added;
}

BENCHMARK(BM_MemoryMethodCompile)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WholeFileTransfer)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) { return kvr::test::BenchMain(argc, argv, {"kvr_compile_bench", &g_root}); }
