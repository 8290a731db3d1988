// Toll fares on 10^4 ICs and about 10^6 IC pairs (50 closed roads of 200 ICs,
// every pair of a road stored once in a random order of its two ICs, plus one
// flat fare per IC): the pair, flat and link lookups by the literal scans and by
// the index, the load with the index against reading the five files whole, and
// fare walks per second over routes of 400 links that ride five roads each.
//
// Counters: ns per lookup of each method and the ratio literal/index (target at
// least 20), load ms and the ratio load/read (target at most 1.5), walks/s.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "roadnet/fare_lookups.h"
#include "roadnet/lib_object.h"
#include "testing/bench_main.h"
#include "testing/toll_data.h"
#include "utility/file_io.h"

namespace {

using namespace kvr;

// Root folder of the bench run; BenchMain fills it through the .root pointer given in main, before
// any benchmark builds its data.
std::string g_root;
// 50 roads of 200 ICs give 10,000 ICs and 50 × (200·199/2) = 995,000 stored pairs.
constexpr int kRoads = 50;
constexpr int kIcsPerRoad = 200;

// Monotonic time in nanoseconds, so timings do not jump when the wall clock is changed.
double NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// Keys are a letter plus the number; for example, IC 4203 gives "I4203", and its road 21 gives
// "R21".
std::string Key2(int ic) { return "I" + std::to_string(ic); }
std::string Key1(int road) { return "R" + std::to_string(road); }
// Link codes start at 1e12 and are 17 apart; for example, IC 3 gives 1000000000051. Each IC has
// its own code, and none can equal the 5e11-based ordinary links of Walks.
double LinkCode(int ic) { return 1.0e12 + 17.0 * ic; }

// A non-null object marks the tables as written and the fares as opened.
struct Data {
    std::string folder;
    LibObject *object = nullptr;
};

Data g_data;

// Builds the files and opens the fares on the first call only. The fixed seed 42 writes the same
// tables on each run, and later calls reuse them until Finish deletes the object.
Data &TheData() {
    Data &data = g_data;
    if (data.object != nullptr) return data;
    data.folder = g_root + "/toll";
    std::filesystem::create_directories(data.folder);
    std::mt19937_64 random(42);
    test::TollTables t;
    // One link, one name and one flat fare per IC.
    for (int road = 0; road < kRoads; ++road)
        for (int k = 0; k < kIcsPerRoad; ++k) {
            const int ic = road * kIcsPerRoad + k;
            t.links.push_back(test::MakeFareLink(LinkCode(ic), Key1(road), Key2(ic), 7));
            t.names.push_back(test::MakeFareName("道路", "IC", 135.0, 35.0));
            t.flats.push_back(test::MakeFareThree(Key1(road), Key2(ic), {1, 2, 3, 4, 5, 6}, 1.0));
        }
    // One pair per unordered IC pair of a road. A random bit picks which IC is the "from" side, so
    // lookups must find pairs stored either way round.
    for (int road = 0; road < kRoads; ++road)
        for (int a = 0; a < kIcsPerRoad; ++a)
            for (int b = a + 1; b < kIcsPerRoad; ++b) {
                int x = road * kIcsPerRoad + a, y = road * kIcsPerRoad + b;
                if (random() % 2) std::swap(x, y);
                // The fare grows with distance along the road; for example, ICs 3 and 10 of a road
                // give 100 + 10·7 = 170.
                const int32_t fare = 100 + 10 * (b - a);
                t.pairs.push_back(test::MakeFareTwo(Key1(road), Key2(x), Key1(road), Key2(y),
                                                    {fare, fare, fare, fare, fare, 0}, b - a));
            }
    // Orders pairs by the raw 16 bytes of fromKey1, so roads come in byte order ("R10" before
    // "R2"). The stable sort keeps each road's pairs in the order they were made, and the index is
    // then built over this order.
    std::stable_sort(t.pairs.begin(), t.pairs.end(),
                     [](const FareTwo &p, const FareTwo &q) { return std::memcmp(p.fromKey1, q.fromKey1, 16) < 0; });
    t.index = test::IndexOfPairs(t.pairs);
    test::WriteTollTables(data.folder, t);
    data.object = KVR50_ADMN_CreateLibObject();
    KVR50_ADMN_SetWorkDir(data.object, data.folder.c_str());
    KVR50_TOLL_FareOpen(data.object);
    return data;
}

void Lookups(benchmark::State &state) {
    Data &data = TheData();
    const FareState &indexed = *data.object->lpFare;
    // The literal scans run on a copy whose lpIndex is null, over the same tables as the indexed
    // lookups.
    FareState literal_state = indexed;
    literal_state.lpIndex = nullptr;
    std::mt19937_64 random(7);
    struct Query {
        std::string a1, a2, b1, b2;
        double code;
    };
    // 2000 queries, each on a single road; x and y may be the same IC.
    std::vector<Query> queries(2000);
    for (Query &q : queries) {
        const int road = static_cast<int>(random() % kRoads);
        const int x = road * kIcsPerRoad + static_cast<int>(random() % kIcsPerRoad);
        const int y = road * kIcsPerRoad + static_cast<int>(random() % kIcsPerRoad);
        q = {Key1(road), Key2(x), Key1(road), Key2(y), LinkCode(x)};
        // Pads each key with NULs to 8 bytes (for example, "R7" plus six zeros), so data() points
        // to a full fixed-width key.
        for (std::string *key : {&q.a1, &q.a2, &q.b1, &q.b2}) key->resize(8, '\0');
    }
    // ns[method][kind] holds summed per-lookup nanoseconds. Method 0 is literal and 1 is index;
    // kind 0 is pair, 1 is flat and 2 is link.
    double ns[2][3] = {};
    int differ = 0;
    for (auto _ : state) {
        for (int method = 0; method < 2; ++method) {
            const FareState &s = method == 0 ? literal_state : indexed;
            const double t0 = NowNs();
            for (const Query &q : queries)
                benchmark::DoNotOptimize(method == 0 ? literal::SearchFareTwo(s, q.a1.data(), q.a2.data(), q.b1.data(), q.b2.data())
                                                     : TOLL_SearchFareTwo(s, q.a1.data(), q.a2.data(), q.b1.data(), q.b2.data()));
            const double t1 = NowNs();
            for (const Query &q : queries)
                benchmark::DoNotOptimize(method == 0 ? literal::SearchFareThree(s, q.a1.data(), q.a2.data())
                                                     : TOLL_SearchFareThree(s, q.a1.data(), q.a2.data()));
            const double t2 = NowNs();
            for (const Query &q : queries)
                benchmark::DoNotOptimize(method == 0 ? literal::SearchFareLink(s, q.code) : TOLL_SearchFareLink(s, q.code));
            const double t3 = NowNs();
            // Each pass adds one per-lookup average; for example, 2000 lookups in 4 ms add 2000
            // ns.
            ns[method][0] += (t1 - t0) / static_cast<double>(queries.size());
            ns[method][1] += (t2 - t1) / static_cast<double>(queries.size());
            ns[method][2] += (t3 - t2) / static_cast<double>(queries.size());
        }
        // Counts queries whose pair answers differ between the two methods; this loop lies outside
        // the timed sections.
        for (const Query &q : queries)
            differ += literal::SearchFareTwo(literal_state, q.a1.data(), q.a2.data(), q.b1.data(), q.b2.data()) !=
                      TOLL_SearchFareTwo(indexed, q.a1.data(), q.a2.data(), q.b1.data(), q.b2.data());
    }
    // Divides the sums by the iteration count to get per-lookup figures. The ratio needs no
    // division, since both sums cover the same passes.
    const double n = static_cast<double>(state.iterations());
    const char *names[] = {"pair", "flat", "link"};
    for (int k = 0; k < 3; ++k) {
        state.counters[std::string(names[k]) + "_literal_ns"] = ns[0][k] / n;
        state.counters[std::string(names[k]) + "_index_ns"] = ns[1][k] / n;
        state.counters[std::string(names[k]) + "_literal/index"] = ns[0][k] / ns[1][k];
    }
    state.counters["pairs"] = static_cast<double>(indexed.lnFareTwo);
    state.counters["differ"] = differ;
}

// Per iteration, times reading the five fare files whole, then reopening the fares on the same
// object, so load/read shows what the load costs beyond the bare reads.
void Load(benchmark::State &state) {
    Data &data = TheData();
    double load_ms = 0, read_ms = 0;
    for (auto _ : state) {
        const double t0 = NowNs();
        for (const char *name : {kFareTwoFile, kFareTwoIndexFile, kFareThreeFile, kFareLinkFile, kFareNameFile}) {
            weq::WholeFile whole;
            weq::ReadWholeFile(data.folder + "/" + name, 0, &whole);
            benchmark::DoNotOptimize(whole.bytes);
        }
        const double t1 = NowNs();
        KVR50_TOLL_FareOpen(data.object);
        const double t2 = NowNs();
        read_ms += (t1 - t0) / 1e6;
        load_ms += (t2 - t1) / 1e6;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = read_ms / n;
    state.counters["load_ms"] = load_ms / n;
    state.counters["load/read"] = load_ms / read_ms;
}

// Times full fare walks over 100 routes fixed by seed 9.
void Walks(benchmark::State &state) {
    Data &data = TheData();
    std::mt19937_64 random(9);
    // 400 links: ordinary links with five rides on random roads between them.
    std::vector<std::vector<double>> routes(100);
    for (std::vector<double> &route : routes) {
        for (int k = 0; k < 400; ++k) route.push_back(5.0e11 + k);
        // Each ride puts an entry link at ride·80+3 and an exit link at ride·80+60 on one road, at
        // positions 3/60, 83/140, 163/220, 243/300 and 323/380.
        for (int ride = 0; ride < 5; ++ride) {
            const int road = static_cast<int>(random() % kRoads);
            route[static_cast<size_t>(ride * 80 + 3)] = LinkCode(road * kIcsPerRoad + static_cast<int>(random() % kIcsPerRoad));
            route[static_cast<size_t>(ride * 80 + 60)] = LinkCode(road * kIcsPerRoad + static_cast<int>(random() % kIcsPerRoad));
        }
    }
    int64_t walks = 0;
    double ns = 0;
    for (auto _ : state) {
        const double t0 = NowNs();
        for (std::vector<double> &route : routes) {
            // Each route gets a fresh zeroed record. GetNextFare runs until it returns 0, and the
            // total is taken even when GetFirstFareLK returned 0.
            FareRecord record{};
            if (KVR50_TOLL_GetFirstFareLK(data.object, static_cast<int32_t>(route.size()), route.data(), &record))
                while (KVR50_TOLL_GetNextFare(data.object, &record)) {
                }
            KVR50_TOLL_GetTotalFare(data.object, &record);
            benchmark::DoNotOptimize(record.FareS);
            ++walks;
        }
        ns += NowNs() - t0;
    }
    // Walks per second over timed time only; for example, 2000 walks in 0.5 s give 4000.
    state.counters["walks_per_s"] = static_cast<double>(walks) / (ns / 1e9);
}

// Each benchmark runs a fixed number of iterations and reports in milliseconds; the counters carry
// the figures.
void Register() {
    benchmark::RegisterBenchmark("FareLookups", Lookups)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FareLoad", Load)->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FareWalks", Walks)->Iterations(20)->Unit(benchmark::kMillisecond);
}

// Deletes the shared object after the benchmarks and clears the pointer, so a later TheData would
// build everything again.
void Finish() {
    if (g_data.object != nullptr) KVR50_ADMN_DeleteLibObject(g_data.object);
    g_data.object = nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    return kvr::test::BenchMain(argc, argv,
                                {.name = "toll_fare", .root = &g_root, .registerBenchmarks = Register, .finish = Finish});
}
