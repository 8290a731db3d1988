// The conversion of transferred road data on a grid of about 1.1M road points and
// 1M road sections in prefecture strips with 10^5 twin pairs along the strip
// borders (testing/transfer_records.h):
//   DummyTable  the dummy-link table as the conversion's twin pass uses it (a
//               lookup per twin point, an entry per pair), keyed by the unordered
//               code pair against the scanned list; counters keyed_ms,
//               literal_ms, literal/keyed (target at least 50), differ (answers
//               that differ; must be 0);
//   Conversion  the whole conversion from the work files to LINK.IFF and NODE.IFF
//               with each table; counters keyed_ms, literal_ms, literal/keyed,
//               differ (output files that differ; must be 0).
// The work files are copied afresh before each run (not timed), since the
// conversion changes them in place.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/transfer_files.h"
#include "hostapi/road_convert.h"
#include "testing/bench_main.h"
#include "testing/temp_folders.h"
#include "testing/transfer_records.h"

namespace {

using namespace kvr;

std::string g_root;
constexpr int32_t kColumns = 510;
constexpr int32_t kRows = 2000;
constexpr int32_t kStrip = 10;  // 50 borders x 2000 rows = 10^5 twin pairs

double NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

struct Data {
    std::string pristine;
    std::vector<std::pair<double, double>> twins;  // (point, twin) of each point with a twin, file order
    size_t points = 0;
    size_t sections = 0;
};

const Data &TheData() {
    static Data data = [] {
        Data d;
        const test::TransferRecords records = test::Grid(kColumns, kRows, kStrip);
        d.points = records.points.size();
        d.sections = records.sections.size();
        d.pristine = g_root + "/pristine";
        std::filesystem::create_directories(d.pristine);
        if (!test::WriteTransferFiles(records, d.pristine)) d.pristine.clear();
        for (const DrotenRecord &p : records.points) {
            NodeStrRecord r;
            if (host::MakeNodeStr(p, &r) && r.dTwinCode > 0) d.twins.emplace_back(r.dNodeCode, r.dTwinCode);
        }
        return d;
    }();
    return data;
}

// The table's work in the twin pass: the codes it answers, in order.
std::vector<double> TableRun(host::DummyTableKind kind, const Data &data, double *ns) {
    std::vector<double> answers;
    answers.reserve(data.twins.size());
    const double t0 = NowNs();
    auto table = host::MakeDummyLinkTable(kind);
    int64_t number = 0;
    for (const auto &[point, twin] : data.twins) {
        double code = table->Find(point, twin);
        if (code == 0.0) {
            code = kDummyLinkBase + static_cast<double>(++number);
            table->Add(code, point, twin);
        }
        answers.push_back(code);
    }
    *ns += NowNs() - t0;
    return answers;
}

void DummyTable(benchmark::State &state) {
    const Data &data = TheData();
    double ns[2] = {};
    double differ = 0;
    for (auto _ : state) {
        const auto keyed = TableRun(host::DummyTableKind::kKeyed, data, &ns[0]);
        const auto literal = TableRun(host::DummyTableKind::kLiteral, data, &ns[1]);
        differ += keyed != literal;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["twin_points"] = static_cast<double>(data.twins.size());
    state.counters["keyed_ms"] = ns[0] / n / 1e6;
    state.counters["literal_ms"] = ns[1] / n / 1e6;
    state.counters["literal/keyed"] = ns[1] / ns[0];
    state.counters["differ"] = differ;
}

// One conversion in a fresh copy of the work files; its time, and the four files.
std::vector<std::string> ConvertOnce(host::DummyTableKind kind, const Data &data, double *ns) {
    const std::string folder = g_root + "/work";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const char *name : {kNodeStrWorkFile, kLinkStrWorkFile})
        std::filesystem::copy_file(data.pristine + "/" + name, folder + "/" + name);
    host::RoadDataServices services;
    services.work_folder = [folder] { return folder; };
    services.make_networks = [](HWND) { return 0; };
    const double t0 = NowNs();
    host::MakeRoadNetworks(nullptr, services, host::ConvertOptions{kind});
    *ns += NowNs() - t0;
    std::vector<std::string> files;
    for (const char *name : {kNodeStrWorkFile, kLinkStrWorkFile, kLinkIffFile, kNodeIffFile})
        files.push_back(weq::test::ReadAll(folder + "/" + name));
    return files;
}

void Conversion(benchmark::State &state) {
    const Data &data = TheData();
    if (data.pristine.empty()) {
        state.SkipWithError("cannot write the work files");
        return;
    }
    double ns[2] = {};
    double differ = 0;
    for (auto _ : state) {
        const auto keyed = ConvertOnce(host::DummyTableKind::kKeyed, data, &ns[0]);
        const auto literal = ConvertOnce(host::DummyTableKind::kLiteral, data, &ns[1]);
        for (size_t i = 0; i < keyed.size(); ++i) differ += keyed[i] != literal[i];
        differ += keyed[2].empty() || keyed[3].empty();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["points"] = static_cast<double>(data.points);
    state.counters["sections"] = static_cast<double>(data.sections);
    state.counters["keyed_ms"] = ns[0] / n / 1e6;
    state.counters["literal_ms"] = ns[1] / n / 1e6;
    state.counters["literal/keyed"] = ns[1] / ns[0];
    state.counters["differ"] = differ;
}

void Register() {
    benchmark::RegisterBenchmark("DummyTable", DummyTable)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Conversion", Conversion)->Iterations(1)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char **argv) {
    return kvr::test::BenchMain(argc, argv, {.name = "road_convert", .root = &g_root, .registerBenchmarks = Register});
}
