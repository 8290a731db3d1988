// The analyses on a generated network of about 1 M road points (built once, with
// the toll model's tables): a distance-matrix row of 10,000 to points, plain and
// with fares, against the one-to-all search of the same origins alone (after a
// first run, timed apart, that makes what is made once per network); route
// objects for 100 to points; a 50-centre map division against 50 searches, and
// its region output per centre.
//
// KVR_MATRIX_BENCH_DIR keeps the built network between runs; KVR_MATRIX_BENCH_POINTS
// sets its size in road points (1000000).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "testing/bench_main.h"
#include "testing/bench_measure.h"
#include "testing/generated_network.h"
#include "testing/netgen.h"
#include "testing/toll_data.h"

namespace {

std::string g_root;
std::string g_net;
std::vector<double> g_nodes;  // spread node codes of the loaded network
constexpr int32_t kRowsPerRun = 3;
constexpr int32_t kToPoints = 10000;
constexpr int32_t kObjectToPoints = 100;
constexpr int32_t kCentres = 50;

int64_t Points() {
    const char *text = std::getenv("KVR_MATRIX_BENCH_POINTS");
    return text != nullptr ? std::atoll(text) : 1000000;
}

void WriteText(const std::string &path, const std::string &text) {
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

std::string PointLine(double code) {
    const auto whole = static_cast<int64_t>(code);
    return "p," + std::to_string(whole / 1000000000000LL) + "," + std::to_string(whole % 1000000000000LL) + "\r\n";
}

// The network (built once) with its toll tables, loaded, and node codes spread over it.
bool Prepare() {
    if (!g_net.empty()) return true;
    const int64_t points = Points();
    g_net = kvr::test::CachedGeneratedNetwork(g_root, points, 11);
    if (!std::filesystem::exists(g_net + "/TR_LINK.DAT")) {
        kvr::netgen::Options options;
        options.seed = 11;
        options.points = points;
        const kvr::netgen::Network net = kvr::netgen::Generate(options);
        const kvr::test::TollModel model = kvr::test::ModelOf(net, options.codeLength);
        if (!kvr::test::WriteTollTables(g_net, kvr::test::TablesOf(model))) return false;
    }
    if (KVR_DIS_SetWorkDir(g_net.c_str()) != 1 || KVR_DIS_LoadRoadNetworks() != 1) return false;
    const int32_t n = KVR_DDIJ_GetNodeNumber();
    for (int32_t k = 0; k < kToPoints; ++k)
        g_nodes.push_back(KVR_DDIJ_GetRealNodeCode(static_cast<int32_t>((int64_t{k} * 1000003) % n)));
    std::string from, to, objects_to, centres;
    for (int32_t k = 0; k < kRowsPerRun; ++k) from += PointLine(g_nodes[static_cast<size_t>(k) * 97]);
    for (int32_t k = 0; k < kToPoints; ++k) to += PointLine(g_nodes[static_cast<size_t>(k)]);
    for (int32_t k = 0; k < kObjectToPoints; ++k) objects_to += PointLine(g_nodes[static_cast<size_t>(k) * 37]);
    for (int32_t k = 0; k < kCentres; ++k) {
        const auto whole = static_cast<int64_t>(g_nodes[static_cast<size_t>(k) * 199]);
        centres += "c" + std::to_string(k) + "," + std::to_string(whole / 1000000000000LL) + "," +
                   std::to_string(whole % 1000000000000LL) + ",0\r\n";
    }
    WriteText(g_root + "/from.txt", from);
    WriteText(g_root + "/from0.txt", "");
    WriteText(g_root + "/to.txt", to);
    WriteText(g_root + "/objects_to.txt", objects_to);
    WriteText(g_root + "/centres.txt", centres);
    std::filesystem::create_directories(g_root + "/core");
    std::fprintf(stderr, "%lld points, %d nodes, fares %s\n", static_cast<long long>(points), n,
                 KVR_TOLL_IsFareExist() != 0 ? "present" : "ABSENT");
    return true;
}

std::string MatrixIni(bool fares, bool objects, int32_t rows = kRowsPerRun) {
    const std::string path = g_root + (fares ? "/fares" : objects ? "/objects" : "/plain") + std::to_string(rows) + ".ini";
    std::string text = "[CALCOPTION]\r\nCALCID=1\r\n";
    if (fares) text += "CALCTOLL=1\r\n";
    text += "[OUTPUT]\r\nTIME=1\r\nDIST=1\r\nFOLDER=" + g_root + "/core\r\n";
    if (fares) text += "FARE=1\r\n";
    if (objects) text += "ROUTE=1\r\n";
    text += "[POINTINFO]\r\nNUMFROMPOINT=" + std::to_string(rows) + "\r\nNUMTOPOINT=" +
            std::to_string(objects ? kObjectToPoints : kToPoints) + "\r\nFROMFILE=" + g_root +
            (rows == 0 ? "/from0.txt" : "/from.txt") + "\r\nTOFILE=" + g_root +
            (objects ? "/objects_to.txt" : "/to.txt") + "\r\n";
    WriteText(path, text);
    return path;
}

double Seconds(double from) { return kvr::test::Now() - from; }

// The one-to-all search of the matrix's origins alone, per row.
double SearchSecondsPerRow() {
    const auto start = kvr::test::Now();
    for (int32_t k = 0; k < kRowsPerRun; ++k) KVR_DDIJ_CalcFullRoute(g_nodes[static_cast<size_t>(k) * 97], 0);
    return Seconds(start) / kRowsPerRun;
}

// Matrix rows (plain, with fares, or with route objects of 100 to points) against
// the searches alone, timed in turn in the same iteration.
void MatrixRow(benchmark::State &state, bool fares, bool objects) {
    if (!Prepare()) {
        state.SkipWithError("no network");
        return;
    }
    KVR_DIS_LoadRoadNetworks();
    const std::string ini = MatrixIni(fares, objects), none = MatrixIni(fares, objects, 0);
    // The first run after a load also makes what the library builds once per
    // network (node-code index, the table of fare steps, the first touch of the
    // search and fare-walk arrays): timed apart, per row.
    auto start = kvr::test::Now();
    if (KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()) != 1) {
        state.SkipWithError("matrix failed");
        return;
    }
    const double first = Seconds(start) / kRowsPerRun;
    double row = 0, search = 0, fixed = 0;
    for (auto _ : state) {
        start = kvr::test::Now();
        if (KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()) != 1) {
            state.SkipWithError("matrix failed");
            return;
        }
        const double seconds = Seconds(start) / kRowsPerRun;
        row += seconds;
        state.SetIterationTime(seconds);
        search += SearchSecondsPerRow();
        // The part of a run that no row makes: the point files, the output files.
        start = kvr::test::Now();
        KVR_DIS_MTRX_ExecuteCalc(nullptr, none.c_str());
        fixed += Seconds(start);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["row_ms"] = 1000 * row / n;
    state.counters["search_ms"] = 1000 * search / n;
    state.counters["ratio"] = row / search;
    state.counters["fixed_ms"] = 1000 * fixed / n;
    state.counters["marginal_ratio"] = (row - fixed / kRowsPerRun) / search;
    state.counters["first_run_row_ms"] = 1000 * first;
}

// The 50 searches from the centres alone: seconds on the clock and of CPU time.
struct Spent {
    double seconds = 0, cpu = 0;
};
Spent CentreSearches() {
    const double start = kvr::test::Now(), cpu = kvr::test::ProcessCpuSeconds();
    for (int32_t k = 0; k < kCentres; ++k) KVR_DDIJ_CalcFullRoute(g_nodes[static_cast<size_t>(k) * 199], 0);
    return {Seconds(start), kvr::test::ProcessCpuSeconds() - cpu};
}

// A 50-centre division against 50 searches from the centres, and the region
// output of the division per centre. The division unloads the network and loads
// it afresh; that load is timed apart (an unload and a load as the host makes
// them) to give the ratio without it. The searches run before and after the
// division and count half each, so that a change of the machine's load during the
// iteration weighs on both sides alike. The same ratios in CPU time (the
// process's, all threads: the division runs on its dialog's worker while the
// caller waits) are less swayed by other processes on a loaded machine.
void Division(benchmark::State &state) {
    if (!Prepare()) {
        state.SkipWithError("no network");
        return;
    }
    const std::string centres = g_root + "/centres.txt";
    Spent division, searches, load;
    double regions = 0;
    auto add_half = [&](const Spent &s) {
        searches.seconds += s.seconds / 2;
        searches.cpu += s.cpu / 2;
    };
    for (auto _ : state) {
        auto start = kvr::test::Now();
        auto cpu = kvr::test::ProcessCpuSeconds();
        KVR_DIS_UnloadRoadNetworks();
        KVR_DIS_LoadRoadNetworks();
        load.seconds += Seconds(start);
        load.cpu += kvr::test::ProcessCpuSeconds() - cpu;
        add_half(CentreSearches());
        start = kvr::test::Now();
        cpu = kvr::test::ProcessCpuSeconds();
        if (KVR_DIS_DM_ExecuteCalc(nullptr, centres.c_str(), 0, 0, 0, 0, 0) != 1) {
            state.SkipWithError("division failed");
            return;
        }
        const double seconds = Seconds(start);
        division.seconds += seconds;
        division.cpu += kvr::test::ProcessCpuSeconds() - cpu;
        state.SetIterationTime(seconds);
        add_half(CentreSearches());
        start = kvr::test::Now();
        KVR_DIS_DM_OutputPolygonFile(nullptr, 10, (g_root + "/regions.mif").c_str());
        regions += Seconds(start) / kCentres;
        KVR_DIS_DM_EndCalc();
        KVR_DIS_LoadRoadNetworks();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["division_s"] = division.seconds / n;
    state.counters["searches_s"] = searches.seconds / n;
    state.counters["ratio"] = division.seconds / searches.seconds;
    state.counters["region_ms_per_centre"] = 1000 * regions / n;
    state.counters["load_s"] = load.seconds / n;
    state.counters["ratio_without_load"] = (division.seconds - load.seconds) / searches.seconds;
    state.counters["cpu_ratio"] = division.cpu / searches.cpu;
    state.counters["cpu_ratio_without_load"] = (division.cpu - load.cpu) / searches.cpu;
}

void Register() {
    benchmark::RegisterBenchmark("MatrixRow/plain", MatrixRow, false, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MatrixRow/fares", MatrixRow, true, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MatrixRow/objects100", MatrixRow, false, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Division/50centres", Division)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv) {
    return kvr::test::BenchMain(argc, argv, {"kvr_matrix_bench", &g_root, "KVR_MATRIX_BENCH_DIR", Register, [] {
                                                 KVR_DIS_UnloadRoadNetworks();
                                             }});
}
