// Progress reports from the worker of a modal progress dialog (WEQ_Message,
// WEQ_ProcessBar), against setting the dialog's text or bar directly from the
// worker, the least a report can cost. The ratio is reported as a counter.
#include <benchmark/benchmark.h>

#include <time.h>

#include <string>

#include "WEQ40.h"
#include "platform/ui.h"
#include "testing/bench_main.h"
#include "utility/progress.h"

namespace {

constexpr int kReferenceCalls = 200000;
constexpr char kText[] = "Reading links ...";

struct Run {
    benchmark::State *state;
    bool bar;
    double reference_ns = 0;
    double report_ns = 0;
};

// <chrono> does not build with the code page 932 execution character set.
double NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

int32_t Job(HWND dialog, void *data, char *) {
    Run &run = *static_cast<Run *>(data);
    const double t0 = NowNs();
    for (int i = 0; i < kReferenceCalls; ++i) {
        if (run.bar)
            plat::SendDlgItemMessage(dialog, weq::kProgressBarId, plat::PBM_SETPOS, static_cast<WPARAM>(i % 100), 0);
        else
            plat::SetDlgItemText(dialog, weq::kProgressTextId, kText);
    }
    const double t1 = NowNs();
    int i = 0;
    for (auto _ : *run.state) {
        if (run.bar)
            benchmark::DoNotOptimize(WEQ_ProcessBar(static_cast<float>(i++ % 100) / 100.0f));
        else
            benchmark::DoNotOptimize(WEQ_Message(kText));
    }
    run.reference_ns = (t1 - t0) / kReferenceCalls;
    run.report_ns = (NowNs() - t1) / static_cast<double>(run.state->iterations());
    return 0;
}

void BM_ReportUnderModalDialog(benchmark::State &state) {
    Run run{&state, state.range(0) != 0};
    WEQ_OpenModal(nullptr, "bench", 1, Job, &run, nullptr);
    state.counters["reference_ns"] = run.reference_ns;
    state.counters["ratio"] = run.report_ns / run.reference_ns;
}

BENCHMARK(BM_ReportUnderModalDialog)->Arg(0)->Arg(1)->UseRealTime()->Iterations(200000);

}  // namespace

namespace {
std::string g_root;
}  // namespace

int main(int argc, char **argv) { return kvr::test::BenchMain(argc, argv, {"kvr_progress_bench", &g_root}); }
