// STEP 2 of the optimal site on synthetic matrices (300 candidate sites, 300
// users, ranges on): the combinations holding the fixed sites with each user's
// nearest site kept per prefix, against the literal walk over every combination
// of all sites, run once in the same benchmark. Both must choose the same sites;
// the ratio (literal time / fast time) is reported.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analyses/opt_site_combination.h"
#include "testing/bench_main.h"
#include "testing/bench_measure.h"

namespace {

using kvr::anl::OptSiteData;
using kvr::anl::OptSiteRules;
using kvr::anl::Step2Result;

// 300 sites and 300 users, so time and dist each hold 90000 cells.
constexpr int32_t kSites = 300, kUsers = 300;

// Owns the arrays that OptSiteData points into. A Data() result is usable only while the Instance
// lives and its vectors keep their size.
struct Instance {
    std::vector<kvr::OptSiteSiteData> sites;
    std::vector<kvr::OptSiteUserData> users;
    std::vector<int32_t> time, dist;
    std::vector<WeqCommonIndex> sort;
    OptSiteData Data() {
        return {kSites, kUsers, sites.data(), users.data(), time.data(), dist.data(), sort.data()};
    }
};

// Seed 1234 makes every call identical, so the literal and fast runs see the same matrices. Each
// site gets range 24000 and a capacity of 60–159. Fixed sites sit at 17 + 101k, i.e. 17 and 118
// when fixed is 2. User weights run from 0.5 to 5.45.
Instance Make(int32_t fixed) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int32_t> cell(60, 36000), pct(0, 99);
    Instance in;
    in.sites.assign(kSites, kvr::OptSiteSiteData{});
    in.users.assign(kUsers, kvr::OptSiteUserData{});
    in.sort.assign(kUsers + 2, WeqCommonIndex{});
    for (int32_t s = 0; s < kSites; ++s) {
        in.sites[s].dRange = 24000;
        in.sites[s].dCapacity = 60 + pct(rng);
    }
    for (int32_t k = 0; k < fixed; ++k) in.sites[17 + 101 * k].bFixed = 1;
    for (int32_t u = 0; u < kUsers; ++u) in.users[u].dWeight = 0.5 + pct(rng) * 0.05;
    for (int32_t c = 0; c < kSites * kUsers; ++c) {
        // About 3% of cells are unreached and hold -1 in both time and dist. Otherwise time is
        // 60–36000 and dist is 4 × time plus 0–99.
        const bool unreached = pct(rng) < 3;
        const int32_t t = cell(rng);
        in.time.push_back(unreached ? -1 : t);
        in.dist.push_back(unreached ? -1 : t * 4 + pct(rng));
    }
    return in;
}

// The arguments are r, capacities and fixed. The literal walk runs once, timed outside the loop;
// the fast one runs inside it. The fast result must match the reference exactly in chosen, weight
// and tonKm, or the benchmark is skipped with an error.
void BM_Step2(benchmark::State &state) {
    const auto r = static_cast<int32_t>(state.range(0));
    const bool capacities = state.range(1) != 0;
    const auto fixed = static_cast<int32_t>(state.range(2));
    Instance in = Make(fixed);
    OptSiteData data = in.Data();
    OptSiteRules rules;
    rules.r = r;
    rules.ranges = true;
    rules.capacities = capacities;
    char message[512] = {};
    Step2Result reference, fast;
    const double t0 = kvr::test::Now();
    // A return other than 1 skips the benchmark with the text left in message.
    if (kvr::anl::literal::CalcCombination(data, rules, nullptr, message, &reference) != 1) {
        state.SkipWithError(message);
        return;
    }
    const double literal_s = kvr::test::Now() - t0;
    double fast_s = 0;
    for (auto _ : state) {
        const double t1 = kvr::test::Now();
        if (kvr::anl::CalcCombination(data, rules, nullptr, message, &fast) != 1) {
            state.SkipWithError(message);
            return;
        }
        fast_s += kvr::test::Now() - t1;
    }
    if (fast.chosen != reference.chosen || fast.weight != reference.weight || fast.tonKm != reference.tonKm) {
        state.SkipWithError("the fast STEP 2 chose differently");
        return;
    }
    // Averages over the iterations before forming ratio, where a value above 1 means the fast walk
    // is quicker.
    fast_s /= static_cast<double>(state.iterations());
    state.counters["evaluated"] = static_cast<double>(fast.evaluated);
    state.counters["literal_s"] = literal_s;
    state.counters["fast_s"] = fast_s;
    state.counters["ratio"] = literal_s / fast_s;
}

// (r, capacities, fixed sites)
BENCHMARK(BM_Step2)
    ->Args({2, 0, 2})->Args({3, 0, 2})->Args({2, 1, 2})->Args({3, 1, 2})
    ->Args({2, 0, 0})->Args({3, 0, 0})->Args({2, 1, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

std::string g_root;

}  // namespace

int main(int argc, char **argv) { return kvr::test::BenchMain(argc, argv, {"kvr_opt_site_bench", &g_root}); }
