// Link speeds on grid networks of about 1 M and 4 M links: the batch in memory
// mode against reading and splitting the same rows, the batch in file mode
// against the same record reads and writes done directly, and the commit
// against writing both files whole with a flush.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "formats/network_files.h"
#include "roadnet/lib_object.h"
#include "roadnet/link_speeds.h"
#include "roadnet/network_load.h"
#include "testing/bench_main.h"
#include "testing/network_writer.h"
#include "utility/asc_records.h"
#include "utility/file_io.h"

namespace {

std::string g_root;

// Link l of a network has the code 13 * 10^12 + l, so that the rows of the
// prefecture/id layout name it as "13,l".
constexpr double kPrefectureBase = 13000000000000.0;

// A grid of about `links` links, written once per size.
std::string Network(int64_t links) {
    static std::map<int64_t, std::string> made;
    auto at = made.find(links);
    if (at != made.end()) return at->second;
    const auto side = static_cast<int32_t>(std::sqrt(static_cast<double>(links) / 2.0)) + 1;
    kvr::test::TestNetwork net = kvr::test::GridNetwork(side, side);
    for (size_t l = 0; l < net.links.size(); ++l) net.links[l].code = kPrefectureBase + static_cast<double>(l);
    const std::string folder = g_root + "/grid" + std::to_string(links);
    kvr::test::WriteNetwork(folder, net);
    made[links] = folder;
    return folder;
}

int32_t LinkCount(const std::string &folder) {
    return static_cast<int32_t>(std::filesystem::file_size(folder + "/linknode.idx") / sizeof(kvr::LinkNodeIndex));
}

// `rows` rows "13,l,ab,ba" over the links in turn.
std::string Rows(const std::string &folder, int64_t rows) {
    const std::string path = folder + "/rows" + std::to_string(rows) + ".csv";
    if (std::filesystem::exists(path)) return path;
    const int32_t links = LinkCount(folder);
    std::string text;
    for (int64_t i = 0; i < rows; ++i)
        text += "13," + std::to_string(i % links) + "," + std::to_string(100 + i % 900) + "," +
                std::to_string(200 + i % 700) + "\r\n";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

LibObject *Object(const std::string &folder, uint32_t mode) {
    LibObject *o = KVR50_ADMN_CreateLibObject();
    KVR50_ADMN_SetWorkDir(o, folder.c_str());
    if (mode != 0 && kvr::DDIJ_LoadRoadNetworks(o, mode) != 1) return nullptr;
    return o;
}

void BM_BatchMemory(benchmark::State &state) {
    const std::string folder = Network(state.range(0));
    const std::string rows = Rows(folder, state.range(1));
    LibObject *o = Object(folder, 0x1000);
    if (o == nullptr) return state.SkipWithError("load failed");
    for (auto _ : state)
        if (kvr::ChangeSpeedBatch(o, nullptr, rows.c_str(), 0x10, false) != 1) state.SkipWithError("batch failed");
    state.counters["rows"] = static_cast<double>(state.range(1));
    KVR50_ADMN_DeleteLibObject(o);
}

// Reference of the memory mode: the rows read and split, nothing else.
void BM_ReadAndSplitRows(benchmark::State &state) {
    const std::string folder = Network(state.range(0));
    const std::string rows = Rows(folder, state.range(1));
    for (auto _ : state) {
        weq::File file(rows, weq::File::kRead);
        char row[1024];
        double code = 0, sum = 0;
        int32_t ab = 0, ba = 0;
        while (weq::ReadAscRecord(file.Handle(), row, sizeof row) == weq::RecordRead::Record) {
            kvr::SPD_ParseLinkSpeedRow(row, false, &code, &ab, &ba);
            sum += code + ab + ba;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_BatchFiles(benchmark::State &state) {
    const std::string folder = Network(state.range(0));
    const std::string rows = Rows(folder, state.range(1));
    LibObject *o = Object(folder, 0);
    for (auto _ : state)
        if (kvr::ChangeSpeedBatch(o, nullptr, rows.c_str(), 0x20, false) != 1) state.SkipWithError("batch failed");
    KVR50_ADMN_DeleteLibObject(o);
}

// Reference of the file mode: the rows read and split, and for each the same
// record reads and writes (the link's record, both ends' calc-node records) on
// files opened once, the link number taken from the row.
void BM_RecordReadsAndWrites(benchmark::State &state) {
    const std::string folder = Network(state.range(0));
    const std::string rows = Rows(folder, state.range(1));
    for (auto _ : state) {
        const int links = ::open((folder + "/linknode.idx").c_str(), O_RDWR);
        const int calcs = ::open((folder + "/mapcalc.dat").c_str(), O_RDWR);
        weq::File file(rows, weq::File::kRead);
        char row[1024];
        double code = 0;
        int32_t ab = 0, ba = 0;
        bool ok = links >= 0 && calcs >= 0;
        while (ok && weq::ReadAscRecord(file.Handle(), row, sizeof row) == weq::RecordRead::Record) {
            kvr::SPD_ParseLinkSpeedRow(row, false, &code, &ab, &ba);
            const auto link = static_cast<int64_t>(code - kPrefectureBase);
            kvr::LinkNodeIndex record{};
            ok = ::pread(links, &record, sizeof record, link * 16) == 16;
            record.speedAB = static_cast<uint16_t>(ab);
            record.speedBA = static_cast<uint16_t>(ba);
            ok = ok && ::pwrite(links, &record, sizeof record, link * 16) == 16;
            for (int32_t node : {record.nodeA, record.nodeB}) {
                kvr::CalcNode calc{};
                ok = ok && ::pread(calcs, &calc, sizeof calc, int64_t{node} * 64) == 64;
                calc.time[0] ^= 1;
                ok = ok && ::pwrite(calcs, &calc, sizeof calc, int64_t{node} * 64) == 64;
            }
        }
        if (!ok) state.SkipWithError("record transfer failed");
        if (links >= 0) ::close(links);
        if (calcs >= 0) ::close(calcs);
    }
}

void BM_Commit(benchmark::State &state) {
    const std::string folder = Network(state.range(0));
    LibObject *o = Object(folder, 0x1000);
    if (o == nullptr) return state.SkipWithError("load failed");
    for (auto _ : state) {
        state.PauseTiming();
        o->lpLinkNodeIndex[0].changedAB = 1;
        state.ResumeTiming();
        if (kvr::CommitTempSpeed(o) != 1) state.SkipWithError("commit failed");
    }
    KVR50_ADMN_DeleteLibObject(o);
}

// Reference of the commit: both arrays written whole into new files with a flush.
void BM_WriteBothWhole(benchmark::State &state) {
    const std::string folder = Network(state.range(0));
    LibObject *o = Object(folder, 0x1000);
    if (o == nullptr) return state.SkipWithError("load failed");
    for (auto _ : state) {
        weq::File calc(folder + "/calc.copy", weq::File::kCreate);
        weq::File link(folder + "/link.copy", weq::File::kCreate);
        if (!calc.Write(o->lpCalcNode, sizeof(kvr::CalcNode) * static_cast<size_t>(o->lnNodeLoc)) || !calc.Flush() ||
            !link.Write(o->lpLinkNodeIndex, sizeof(kvr::LinkNodeIndex) * static_cast<size_t>(o->lnLinkNode)) ||
            !link.Flush())
            state.SkipWithError("write failed");
    }
    KVR50_ADMN_DeleteLibObject(o);
}

void BatchSizes(benchmark::internal::Benchmark *b) {
    for (int64_t links : {1000000, 4000000})
        for (int64_t rows : {100000, 1000000}) b->Args({links, rows});
}

BENCHMARK(BM_BatchMemory)->Apply(BatchSizes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadAndSplitRows)->Apply(BatchSizes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BatchFiles)->Apply(BatchSizes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RecordReadsAndWrites)->Apply(BatchSizes)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Commit)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_WriteBothWhole)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

int main(int argc, char **argv) { return kvr::test::BenchMain(argc, argv, {"kvr_link_speed_bench", &g_root}); }
