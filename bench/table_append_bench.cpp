// Appending to the location tables.
//
// Growth: a table of N x N cells grown by k new locations, the old cells placed
// in one pass (what the appender does) against k growths by one row and column
// (the literal form, the reference of the same iteration); "ratio" is one pass
// over the literal form.
//
// Append: k new locations appended to tables of N locations on a generated
// network by the single-thread and the multi-thread appender (four role threads
// per location); "vs_single" is the multi-thread time over the single-thread time.
//
// KVR_APPEND_BENCH_POINTS (default 100000) sets the network's size in road points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KVRLIB40.h"
#include "builder/jobs.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "tables/table_append.h"
#include "tables/table_make.h"
#include "testing/bench_main.h"
#include "testing/generated_network.h"
#include "testing/location_files.h"
#include "testing/netgen.h"

namespace {

std::string g_root;
// Seconds per append of the single-thread run. The multi-thread run reads it, so it gets a
// vs_single counter only if the single run ran first.
double g_single_append = 0;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// range(0) is N old locations and range(1) is k new ones.
void Growth(benchmark::State &state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    const int32_t more = static_cast<int32_t>(state.range(1));
    const int32_t grown = n + more;
    // The buffers hold (N+k+1) squared cells; for N = 1000 and k = 10 that is 1011 x 1011. The
    // check compares only the first (N+k) squared.
    const size_t cells = static_cast<size_t>(grown + 1) * static_cast<size_t>(grown + 1);
    std::vector<uint32_t> original(static_cast<size_t>(n) * static_cast<size_t>(n));
    std::mt19937 random(3);
    for (uint32_t &c : original) c = random();
    // Each new location owns 2*(N+k) consecutive values. bases[k].time is that block's offset, so
    // with N+k = 1010, location 3 starts at 6060.
    std::vector<uint32_t> data(2 * static_cast<size_t>(grown) * static_cast<size_t>(more));
    for (uint32_t &d : data) d = random();
    std::vector<kvr::IntLocBase> bases(static_cast<size_t>(more));
    for (int32_t k = 0; k < more; ++k) bases[static_cast<size_t>(k)].time = 2 * static_cast<uint64_t>(grown) * k;
    std::vector<uint32_t> literal(cells), fast(cells);
    double literal_seconds = 0, fast_seconds = 0;
    for (auto _ : state) {
        // Both buffers restart from the same original cells, so each iteration compares two
        // growths of equal input.
        std::copy(original.begin(), original.end(), literal.begin());
        std::copy(original.begin(), original.end(), fast.begin());
        auto start = std::chrono::steady_clock::now();
        // Grows one row and column at a time, from N up to N+k.
        for (int32_t size = n; size < grown; ++size) kvr::ExpandTableByOne(literal.data(), size);
        kvr::CopyNewBlocks(literal.data(), n, grown, data.data(), bases.data(), &kvr::IntLocBase::time);
        literal_seconds += Seconds(start);
        start = std::chrono::steady_clock::now();
        kvr::PlaceOldCells(fast.data(), n, grown);
        kvr::CopyNewBlocks(fast.data(), n, grown, data.data(), bases.data(), &kvr::IntLocBase::time);
        fast_seconds += Seconds(start);
        if (!std::equal(fast.begin(), fast.begin() + static_cast<int64_t>(grown) * grown, literal.begin()))
            state.SkipWithError("the two growths differ");
    }
    // These are averages per iteration; a ratio below 1 means the one-pass placement is faster.
    state.counters["literal_ms"] = literal_seconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["one_pass_ms"] = fast_seconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["ratio"] = fast_seconds / literal_seconds;
}

int64_t Points() {
    const char *text = std::getenv("KVR_APPEND_BENCH_POINTS");
    // Unset, zero, negative or unparsable values fall back to 100000.
    return text != nullptr && std::atoll(text) > 0 ? std::atoll(text) : 100000;
}

std::string g_net;
std::string g_tables;
std::vector<kvr::LocationRecord> g_base;  // the location file of the made tables, new locations at its end
// Path and contents of every file in the table folder after Prepare; each append restores them
// first.
std::vector<std::pair<std::string, std::string>> g_files;

// Spreads count+more locations over the network. It makes tables from the first count, then adds
// the rest to the location file as the new locations.
void Prepare(int32_t count, int32_t more) {
    g_net = kvr::test::CachedGeneratedNetwork(g_root, Points(), 11);
    g_tables = g_root + "/tables";
    std::filesystem::create_directories(g_tables);
    LibObject *o = KVR50_ADMN_CreateLibObject();
    KVR50_ADMN_SetWorkDir(o, g_net.c_str());
    KVR50_ADMN_SetDijWorkDir(o, g_tables.c_str());
    if (!kvr::DDIJ_LoadRoadNetworks(o, 0x1000)) {
        std::fprintf(stderr, "cannot load %s\n", g_net.c_str());
        std::exit(1);
    }
    const std::vector<kvr::LocationRecord> records = kvr::test::SpreadLocations(o, count + more);
    // The network is unloaded before the make, which gets only the object and its folders.
    kvr::DDIJ_UnloadRoadNetworks(o);
    kvr::test::WriteLocations(g_tables + "/location.iff", {records.begin(), records.begin() + count});
    if (kvr::TDIJ_SUB_MakeTablesKVR1(nullptr, o, 0, 0x0203) != 1) {
        std::fprintf(stderr, "cannot make the tables\n");
        std::exit(1);
    }
    // The location file is read back after the make, and only then are the new records added at
    // its end.
    std::vector<kvr::LocationRecord> all = kvr::test::ReadLocations(g_tables + "/location.iff");
    all.insert(all.end(), records.begin() + count, records.end());
    kvr::test::WriteLocations(g_tables + "/location.iff", all);
    // Takes the snapshot of the prepared folder that Append restores before every run.
    for (const auto &entry : std::filesystem::directory_iterator(g_tables))
        g_files.emplace_back(entry.path().string(), weq::test::ReadAll(entry.path().string()));
    KVR50_ADMN_DeleteLibObject(o);
}

void Append(benchmark::State &state, bool multi) {
    LibObject *o = KVR50_ADMN_CreateLibObject();
    KVR50_ADMN_SetWorkDir(o, g_net.c_str());
    KVR50_ADMN_SetDijWorkDir(o, g_tables.c_str());
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Restoring the files is outside the timing, so every append starts from the same tables.
        for (const auto &[path, bytes] : g_files) kvr::test::WriteBytes(path, bytes.data(), bytes.size());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // Both appenders get the same flags; 1 means success.
        const int32_t ok = multi ? kvr::TDIJ_EDIT_MakeTables(nullptr, o, 0x4000, 0x0203)
                                 : kvr::SDIJ_EDIT_MakeTables(nullptr, o, 0x4000, 0x0203);
        seconds += Seconds(start);
        if (ok != 1) state.SkipWithError("the append failed");
    }
    const double per_append = seconds / static_cast<double>(state.iterations());
    if (!multi) g_single_append = per_append;
    else if (g_single_append > 0) state.counters["vs_single"] = per_append / g_single_append;
    KVR50_ADMN_DeleteLibObject(o);
}

void Register() {
    for (int64_t n : {1000, 4000})
        for (int64_t more : {10, 100})
            benchmark::RegisterBenchmark("Growth", Growth)->Args({n, more})->Unit(benchmark::kMillisecond)->Iterations(3);
    // Runs during registration, before any benchmark, so the tables are made once per process.
    Prepare(1000, 20);
    // The single-thread append is registered before the multi-thread one so that g_single_append
    // is set when the multi-thread run reads it.
    benchmark::RegisterBenchmark("Append/1000+20/single", Append, false)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark("Append/1000+20/multi", Append, true)->Unit(benchmark::kMillisecond)->Iterations(2);
}

}  // namespace

int main(int argc, char **argv) {
    return kvr::test::BenchMain(argc, argv, {"table_append_bench", &g_root, nullptr, Register});
}
