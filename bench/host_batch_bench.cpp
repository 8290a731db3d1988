// The batch of two-point routes on a generated network: rows of distinct origins
// (no origin shared by two rows), half of them short pairs (about 1 km apart) and
// half medium ones (about 15 km), by time, with route objects joining the nodes.
// The fast job searches each such origin point to point; the literal job, the
// reference, searches everything from it. Both run the whole job (load, rows,
// unload) in the same benchmark, which also checks that their files are equal.
//
// Counters: fast_ms, literal_ms, ratio = literal_ms / fast_ms, rows, nodes,
// identical (1 when both jobs wrote the same bytes).
//
// KVR_BATCH_BENCH_DIR keeps the built network between runs; KVR_BATCH_BENCH_POINTS
// gives its size in road points (1000000), KVR_BATCH_BENCH_ROWS the rows (1000).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "KVRLIB40.h"
#include "hostapi/batch_routes.h"
#include "hostapi/host_state.h"
#include "roadnet/lib_object.h"
#include "roadnet/node_access.h"
#include "testing/bench_main.h"
#include "testing/generated_network.h"

namespace {

std::string g_root;

// <chrono> does not build with the code page 932 execution character set.
double NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int64_t Setting(const char *name, int64_t def) {
    const char *text = getenv(name);
    return text != nullptr && *text != '\0' ? std::stoll(text) : def;
}

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteText(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The control files: `rows` rows of distinct origins on the loaded default object.
bool WriteControl(int64_t rows) {
    LibObject *o = KVR_DDIJ_GetDijHandle();
    if (o == nullptr || o->lnCalcNode < 2) return false;
    std::mt19937_64 random(41);
    std::set<double> origins;
    std::string mid;
    char line[160];
    for (int64_t k = 0; static_cast<int64_t>(origins.size()) < rows && k < rows * 100; ++k) {
        const double from = kvr::DDIJ_GetRealNodeCode(o, static_cast<int32_t>(random() % o->lnCalcNode));
        if (!origins.insert(from).second) continue;
        const double reach = origins.size() % 2 == 0 ? 0.01 : 0.15;
        const double angle = static_cast<double>(random() % 6283) / 1000.0;
        const double to = KVR_DDIJ_GetNearestNode(KVR_DDIJ_GetNodeX(from) + reach * std::cos(angle),
                                                  KVR_DDIJ_GetNodeY(from) + reach * std::sin(angle));
        int16_t fp, tp;
        int32_t fi, ti;
        if (!kvr::host::CodeToPair(from, &fp, &fi) || !kvr::host::CodeToPair(to, &tp, &ti)) return false;
        std::snprintf(line, sizeof line, "O%lld,%02d,%d,D,%02d,%d\r\n", static_cast<long long>(origins.size()), fp,
                      fi, tp, ti);
        mid += line;
    }
    WriteText(g_root + "/control.mid", mid);
    WriteText(g_root + "/control.mif",
              "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\n"
              "CoordSys Earth Projection 1, 97\r\nColumns 9\r\n  FROM_NAME Char(16)\r\n  FROM_PREF Char(2)\r\n"
              "  FROM_ID Integer\r\n  TO_NAME Char(16)\r\n  TO_PREF Char(2)\r\n  TO_ID Integer\r\n"
              "  TIME Integer\r\n  DIST Integer\r\n  TOLL Integer\r\nData\r\n\r\n");
    return static_cast<int64_t>(origins.size()) == rows;
}

void WriteSettings(const std::string &network, const std::string &result) {
    WriteText(kvr::host::VelmoranIni(), "[SYSTEM]\r\nROADNETWORK=" + network +
                                            "\r\n[FROMTO_SYSTEM]\r\nMAKEROUTEOBJECT=1\r\nEXPORTMIF=" + g_root +
                                            "/control.mif\r\nIMPORTMIF=" + result + "\r\n[OPERATION]\r\nCALCTOLL=0\r\n");
}

void Batch(benchmark::State &state) {
    const int64_t points = Setting("KVR_BATCH_BENCH_POINTS", 1000000);
    const int64_t rows = Setting("KVR_BATCH_BENCH_ROWS", 1000);
    const std::string network = kvr::test::CachedGeneratedNetwork(g_root, points, 9);
    KVR_ADMN_SetWorkDir(network.c_str());
    if (KVR_DDIJ_LoadRoadNetworks() != 1 || !WriteControl(rows)) {
        state.SkipWithError("the network could not be built or loaded");
        return;
    }
    const int32_t nodes = KVR_DDIJ_GetDijHandle()->lnCalcNode;
    KVR_DDIJ_UnloadRoadNetworksEx();
    double fast_ms = 0, literal_ms = 0;
    bool identical = true;
    for (auto _ : state) {
        const std::string fast = g_root + "/fast.mif", literal = g_root + "/literal.mif";
        WriteSettings(network, fast);
        const double t0 = NowMs();
        const int32_t fast_done = kvr::host::CalcFromToRoute(nullptr, kvr::host::BatchMethod::kFast);
        const double t1 = NowMs();
        WriteSettings(network, literal);
        const int32_t literal_done = kvr::host::CalcFromToRoute(nullptr, kvr::host::BatchMethod::kLiteral);
        const double t2 = NowMs();
        if (fast_done != 1 || literal_done != 1) {
            state.SkipWithError("a job failed");
            return;
        }
        fast_ms += t1 - t0;
        literal_ms += t2 - t1;
        identical = identical && ReadAll(fast) == ReadAll(literal) &&
                    ReadAll(g_root + "/fast.mid") == ReadAll(g_root + "/literal.mid");
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fast_ms"] = fast_ms / n;
    state.counters["literal_ms"] = literal_ms / n;
    state.counters["ratio"] = literal_ms / fast_ms;
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["nodes"] = nodes;
    state.counters["identical"] = identical ? 1 : 0;
}

void Register() {
    benchmark::RegisterBenchmark("FromToRoute/distinct_origins/fast_vs_literal", Batch)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

}  // namespace

int main(int argc, char **argv) {
    return kvr::test::BenchMain(argc, argv, {"kvr_batch_bench", &g_root, "KVR_BATCH_BENCH_DIR", Register});
}
