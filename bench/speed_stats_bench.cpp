// Gathering the speed statistics from mapdraw.dat and linknode.idx, against
// reading both files whole (the physical limit of the gathering), at 1 M and 4 M
// links. The ratio gathering / reading is printed at the end.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/network_files.h"
#include "platform/ini.h"
#include "roadnet/lib_object.h"
#include "roadnet/speed_stats.h"
#include "testing/bench_measure.h"
#include "testing/bench_main.h"
#include "utility/page_alloc.h"

namespace {

std::string g_root;
// Smallest milliseconds seen per link count; PrintRatios divides gathering by reading.
std::map<int64_t, double> g_gather_ms, g_read_ms;  // best per size

// A failed open or short write is only reported. The file is closed whenever it was opened.
void WriteFile(const std::string &path, const void *data, size_t size) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(data, 1, size, f) != size) std::fprintf(stderr, "cannot write %s\n", path.c_str());
    if (f != nullptr) std::fclose(f);
}

// A folder with random link records of 9 road types and 5 width classes (and a
// few undefined ones), made once per size.
std::string Folder(int64_t links) {
    // Per-process cache: each size is written once per run, and existing files on disk are
    // overwritten.
    static std::map<int64_t, std::string> made;
    if (auto at = made.find(links); at != made.end()) return at->second;
    const std::string folder = g_root + "/links" + std::to_string(links);
    std::filesystem::create_directories(folder);
    // Seeded with the link count, so the same size always gets the same records.
    std::mt19937_64 random(links);
    {
        std::vector<kvr::DrawMap> draws(static_cast<size_t>(links));
        for (int64_t k = 0; k < links; ++k) {
            draws[k].link = static_cast<int32_t>(k);
            // Classes are drawn from 0 to 9 and 0 to 5, one value more in each than the 9
            // attribute and 5 width definitions written below.
            draws[k].roadClass = static_cast<uint16_t>(random() % 10);
            draws[k].widthClass = static_cast<uint16_t>(random() % 6);
        }
        WriteFile(folder + "/" + kvr::kMapDrawFile, draws.data(), draws.size() * sizeof(kvr::DrawMap));
    }
    {
        std::vector<kvr::LinkNodeIndex> nodes(static_cast<size_t>(links));
        for (auto &n : nodes) {
            // Speeds run from 0 to 1199 in each direction.
            n.speedAB = static_cast<uint16_t>(random() % 1200);
            n.speedBA = static_cast<uint16_t>(random() % 1200);
        }
        WriteFile(folder + "/" + kvr::kLinkNodeIndexFile, nodes.data(), nodes.size() * sizeof(kvr::LinkNodeIndex));
    }
    const std::string linkdef = folder + "/" + kvr::kLinkDefFile;
    // NUMDEF gives the entry count of each section; the entries follow as DEF01 to DEF09 in
    // ATTRIBUTE and DEF01 to DEF05 in WIDTH.
    plat::WritePrivateProfileString("ATTRIBUTE", "NUMDEF", "9", linkdef.c_str());
    plat::WritePrivateProfileString("WIDTH", "NUMDEF", "5", linkdef.c_str());
    for (int k = 1; k <= 9; ++k) {
        char key[16], value[32];
        std::snprintf(key, sizeof key, "DEF%02d", k);
        std::snprintf(value, sizeof value, "%d,type %d", k, k);
        plat::WritePrivateProfileString("ATTRIBUTE", key, value, linkdef.c_str());
        if (k <= 5) {
            // Width entries get the values 0 to 4 and the names width 1 to width 5.
            std::snprintf(value, sizeof value, "%d,width %d", k - 1, k);
            plat::WritePrivateProfileString("WIDTH", key, value, linkdef.c_str());
        }
    }
    made[links] = folder;
    return folder;
}

double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Keeps the smallest time per size.
void Keep(std::map<int64_t, double> &best, int64_t links, double ms) {
    auto at = best.find(links);
    if (at == best.end() || ms < at->second) best[links] = ms;
}

void BM_GatherSpeeds(benchmark::State &state) {
    const int64_t links = state.range(0);
    // Its work directory is pointed at the generated folder, which is all GatherSpeeds is given
    // besides the table.
    auto object = std::make_unique<LibObject>();
    std::snprintf(object->szWorkDir, sizeof object->szWorkDir, "%s", Folder(links).c_str());
    for (auto _ : state) {
        // Table setup is left out of the benchmark's timing and out of the NowMs measurement.
        state.PauseTiming();
        kvr::SpeedTable table;
        table.object = object.get();
        // The sizes 9 and 5 match the NUMDEF counts written to the definitions file.
        table.Allocate(9, 5);
        kvr::ALLSPD_SetRoadDefinitions(&table);
        state.ResumeTiming();
        const double start = NowMs();
        // Any result other than 1 counts as failure.
        if (kvr::GatherSpeeds(table, nullptr) != 1) state.SkipWithError("gathering failed");
        Keep(g_gather_ms, links, NowMs() - start);
        benchmark::DoNotOptimize(table.links[0]);
    }
}

// Reference: both files read whole, one read each, into page blocks of their size.
void BM_ReadBothWhole(benchmark::State &state) {
    const int64_t links = state.range(0);
    const std::string folder = Folder(links);
    for (auto _ : state) {
        const double start = NowMs();
        for (const char *name : {kvr::kMapDrawFile, kvr::kLinkNodeIndexFile}) {
            uint64_t size = 0;
            void *block = kvr::test::ReadWholeIntoBlock(folder + "/" + name, &size);
            // A failed read marks the run as an error.
            if (block == nullptr) state.SkipWithError("read failed");
            benchmark::DoNotOptimize(block);
            weq::FreeMem(block);
        }
        Keep(g_read_ms, links, NowMs() - start);
    }
}

// For comparison: one record of each file per read.
void BM_GatherRecordByRecord(benchmark::State &state) {
    // Its times are not kept, so PrintRatios does not cover it.
    auto object = std::make_unique<LibObject>();
    std::snprintf(object->szWorkDir, sizeof object->szWorkDir, "%s", Folder(state.range(0)).c_str());
    for (auto _ : state) {
        kvr::SpeedTable table;
        table.object = object.get();
        table.Allocate(9, 5);
        kvr::ALLSPD_SetRoadDefinitions(&table);
        // Same as BM_GatherSpeeds, with the extra argument 1, and with setup included in the
        // timing.
        if (kvr::GatherSpeeds(table, nullptr, 1) != 1) state.SkipWithError("gathering failed");
    }
}

BENCHMARK(BM_GatherSpeeds)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GatherRecordByRecord)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadBothWhole)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Sizes without a positive read time are skipped. For example, 120 ms gathering over 40 ms reading
// prints a ratio of 3.00.
void PrintRatios() {
    for (const auto &[links, gather] : g_gather_ms) {
        auto read = g_read_ms.find(links);
        if (read == g_read_ms.end() || read->second <= 0) continue;
        std::printf("links %lld: gathering %.1f ms, reading whole %.1f ms, ratio %.2f (best of each)\n",
                    static_cast<long long>(links), gather, read->second, gather / read->second);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // PrintRatios is passed as the final hook, so the ratios print after the benchmarks.
    return kvr::test::BenchMain(argc, argv, {"kvr_speed_stats_bench", &g_root, nullptr, nullptr, PrintRatios});
}
