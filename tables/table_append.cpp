/*
 * Appends rows and columns to the existing time and distance tables for location records that have
 * no internal location yet. Append::Run resolves nodes, rebuilds the existing locations from the
 * records' numbers, and gives each other record either the location already holding its node or a
 * new one. Forward and reverse searches from each new node fill blocks of cells, one pair per road
 * mask. Each table is read, widened to N'×N', filled from the blocks and written under a "~" name,
 * followed by the location file and intloc.idx. The "~" files replace the real ones only after
 * every write succeeds.
 */
#include "tables/table_append.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "formats/table_files.h"
#include "platform/file.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/route_dispatch.h"
#include "roadnet/route_trace.h"
#include "roadnet/search_kernels.h"
#include "roadnet/stopwatch.h"
#include "tables/locations.h"
#include "tables/table_cells.h"
#include "tables/table_make.h"
#include "utility/file_io.h"
#include "utility/export_guard.h"
#include "utility/logs.h"
#include "utility/page_alloc.h"
#include "utility/paths.h"
#include "utility/progress.h"
#include "utility/worker_team.h"

namespace kvr {
namespace {

// These are set only by the test hooks at the end. Literal growth makes EnlargeTable grow one row
// and column at a time, and the wait and delay shorten the role wait or hold each role back.
std::atomic<bool> g_literal_growth{false};
std::atomic<int32_t> g_wait_ms{0};
std::atomic<int32_t> g_delay_ms{0};

// The default time CalculateOne waits for each role of a location before logging that role as
// failed.
constexpr int32_t kRoleWaitMs = 60000;
// When this bit of key is clear the searches are keyed by distance, and when it is set they are
// keyed by time.
constexpr uint32_t kTimeKey = 0x4000;
constexpr uint32_t kHighwaySum = 0x01;  // the H blocks count links with this road flag

void LocalLog(const char *text) { weq::SaveLocalLog(kLogSource, text); }

// snprintf cuts any line longer than the buffer, so it never writes past it.
template <class... A>
void LocalLogF(const char *format, A... args) {
    char line[768];
    std::snprintf(line, sizeof line, format, args...);
    LocalLog(line);
}

// Converts bytes to mebibytes for the memory figures logged before the calculation.
double Mb(uint64_t bytes) { return static_cast<double>(bytes) / 1024.0 / 1024.0; }

// Where each table's cells come from in a new location's blocks.
uint64_t IntLocBase::*BlockOf(TableFile file) {
    // The member chosen here is the block offset that CopyNewBlocks reads for that table.
    // kDistTable1, and any file not listed, falls to dist1.
    switch (file) {
    case kTimeTable: return &IntLocBase::time;
    case kDistTable: return &IntLocBase::dist;
    case kTimeTableH: return &IntLocBase::timeH;
    case kDistTableH: return &IntLocBase::distH;
    case kTimeTable1: return &IntLocBase::time1;
    default: return &IntLocBase::dist1;
    }
}

// What the searches of an append share, read only while they run.
struct Plan {
    const LibObject *o = nullptr;
    bool by_distance = false;
    MakeFlags flags{};
    // Indexed by internal location; -1 marks a location without a node.
    const int32_t *list = nullptr;  // internal node of each internal location, N' entries
    int32_t grown = 0;              // N'
    const IntLocBase *bases = nullptr;
    uint32_t *data = nullptr;  // the new blocks; each search writes only its own halves
};

// The search buffers of one role: a search from a new location's node over the
// forward or the reverse network fills the row or the column halves of its blocks.
class BlockWorker {
public:
    // Both graphs share one SearchSpace fitted to each, so one worker can search in either
    // direction without new buffers. records_ and second_ are indexed by node.
    explicit BlockWorker(const LibObject *o)
        : forward_(GraphOf(*o, 0)), reverse_(GraphOf(*o, kReverseSearch)),
          records_(static_cast<size_t>(o->lnCalcNode) + 4), second_(static_cast<size_t>(o->lnCalcNode) + 16) {
        space_.records = records_.data();
        space_.second = second_.data();
        space_.Fit(forward_);
        space_.Fit(reverse_);
    }

    // Mirrors the constructor's sizes at 16 bytes per record entry and 4 bytes per second entry,
    // and is used only for the logged figure. For example, 1000 nodes give 1004×16 + 1016×4 =
    // 20128 bytes.
    static uint64_t BytesFor(int64_t nodes) { return (nodes + 4) * 16 + (nodes + 16) * 4; }

    // kind 0: the main mask, with the H blocks; kind 1: the second mask.
    void Fill(const Plan &plan, int32_t k, bool reverse, int32_t kind) {
        const IntLocBase &base = plan.bases[k];
        const LibObject *o = plan.o;
        const int32_t origin = base.node;
        const int32_t count = o->lnCalcNode;
        // An origin outside the calculated nodes, such as -1 for a location without a node, is not
        // searched. Every cell of its halves then stays kUnreachedCell and its H sums stay 0.
        const bool searched = origin >= 0 && origin < count;
        const uint8_t mask = kind == 0 ? plan.flags.ucRoadFlag : plan.flags.ucRoadFlag1;
        if (searched)
            Search(reverse ? reverse_ : forward_,
                   {origin, SearchStop::kAll, 0, plan.by_distance ? SearchKey::kDistance : SearchKey::kTime, mask},
                   space_);
        // Each block holds 2×N' cells. The first N' are the new location's row (from it to each
        // location); the last N' are its column, filled by the reverse search.
        const int64_t half = reverse ? plan.grown : 0;
        // Kind 1 writes time1 and dist1. These alias time and dist when nBothFlag is off, but then
        // only the two kind 0 roles run.
        uint32_t *time = plan.data + (kind == 0 ? base.time : base.time1) + half;
        uint32_t *dist = plan.data + (kind == 0 ? base.dist : base.dist1) + half;
        uint32_t *htime = plan.data + base.timeH + half;
        uint32_t *hdist = plan.data + base.distH + half;
        const uint32_t sum_flags = reverse ? kReverseSearch | kHighwaySum : kHighwaySum;
        for (int32_t j = 0; j < plan.grown; ++j) {
            const int32_t node = plan.list[j];
            uint32_t t = kUnreachedCell, d = kUnreachedCell;
            const bool inside = searched && node >= 0 && node < count;
            if (inside) {
                // cost is the value the search was keyed on and second_ holds the other measure,
                // so under a distance key cost is the distance and second is the time.
                const uint32_t cost = static_cast<uint32_t>(records_[static_cast<size_t>(node)].cost);
                const uint32_t second = second_[static_cast<size_t>(node)];
                t = plan.by_distance ? second : cost;
                d = plan.by_distance ? cost : second;
            }
            time[j] = t;
            dist[j] = d;
            // Only kind 0 roles write the H blocks, so no two roles of one location write the same
            // cells.
            if (kind != 0) continue;
            uint32_t ht = 0, hd = 0;
            // The sums for this origin and node are taken from the search records just filled,
            // with the reverse flag added when the search ran backward.
            if (inside) DijSumFlaggedTimeDist(origin, node, &ht, &hd, sum_flags, records_.data(), o);
            htime[j] = ht;
            hdist[j] = hd;
        }
    }

private:
    SearchGraph forward_, reverse_;
    SearchSpace space_;
    std::vector<CalcBuffer> records_;
    std::vector<uint32_t> second_;
};

// The four roles of the multi-thread appender.
struct Role {
    const char *name;
    const char *proc;
    bool reverse;
    int32_t kind;
};
// The index serves as both the job number posted to the team and the worker slot. Without
// nBothFlag only the first two roles run, and both are kind 0.
constexpr Role kRoles[4] = {
    {"TEDIT_HW_NORM", "TEDIT_SUB_RegularCalcThreadProc", false, 0},
    {"TEDIT_HW_REV", "TEDIT_SUB_ReverseCalcThreadProc", true, 0},
    {"TEDIT_NH_NORM", "TEDIT_SUB_RegularCalcThreadProc", false, 1},
    {"TEDIT_NH_REV", "TEDIT_SUB_ReverseCalcThreadProc", true, 1},
};

// One append run. Run fixes the order of the steps; records_, list_, bases_ and data_ pass from
// one step to the next, and written_ tracks which "~" files exist so that Activate and
// RemoveTildes act on them.
class Append {
public:
    // by_distance is set when the kTimeKey bit is clear. The dialog handle is not used.
    Append(HWND dialog, LibObject *o, uint32_t key, uint32_t close_flag, bool single)
        : o_(o), by_distance_((key & kTimeKey) == 0), close_flag_(close_flag), flags_(MakeFlagsOf(close_flag)),
          single_(single) {
        (void)dialog;
    }

    int32_t Run();

private:
    // Extends the table file indices so RealPath and written_ also cover intloc.idx and the
    // location file.
    enum Extra { kIntLocFile = kTableFileCount, kLocationFile, kAppendFileCount };

    std::string RealPath(int file) const {
        if (file < kTableFileCount) return TableFilePath(o_, static_cast<TableFile>(file));
        // Without a table folder intloc.idx has no path, and RemoveTildes skips empty paths.
        if (file == kIntLocFile) return o_->szDijWorkDir[0] == '\0' ? std::string() : IntLocFilePath(o_);
        return LocationFilePath(o_);
    }
    bool LoadLocations();
    int32_t MakeNewIntLocation();
    bool AllocateBases();
    bool Calculate();
    bool CalculateOne(weq::WorkerTeam &team, std::vector<std::unique_ptr<BlockWorker>> &workers, const Plan &plan,
                      int32_t k);
    bool SaveTables();
    bool EnlargeTable(TableFile file);
    bool SaveLocations();
    bool WriteTilde(int file, const void *data, uint64_t bytes, const void *more, uint64_t more_bytes, bool *opened);
    bool Activate();
    void RemoveTildes();

    LibObject *o_;
    bool by_distance_;
    uint32_t close_flag_;
    MakeFlags flags_;
    bool single_;

    std::vector<LocationRecord> records_;
    std::vector<int32_t> list_;  // internal node of each internal location: N existing, then the new
    int32_t n_ = 0;              // N
    int32_t grown_ = 0;          // N'
    std::vector<IntLocBase> bases_;
    weq::PageArray<uint32_t> data_;
    int32_t calculated_ = 0;
    double calc_seconds_ = 0.0;
    bool written_[kAppendFileCount] = {};  // "~" files of this run
};

bool Append::LoadLocations() {
    const std::string path = LocationFilePath(o_);
    weq::WholeFile whole;
    // An empty path counts as an open failure, and the file system is never asked.
    const weq::WholeResult why = path.empty() ? weq::WholeResult::kOpenFailed : weq::ReadWholeFile(path, 0, &whole);
    if (why == weq::WholeResult::kOpenFailed) {
        ADMN_SaveLogF(nullptr, "File Error (Location) in SDIJ_EDIT_LoadLocations", "Can't open %s !", path.c_str());
        return false;
    }
    if (why == weq::WholeResult::kAllocFailed) {
        ADMN_SaveLogF(nullptr, "Memory Error in SDIJ_EDIT_LoadLocations", "Can't allocate memory for %s !", path.c_str());
        return false;
    }
    if (why == weq::WholeResult::kReadFailed) {
        ADMN_SaveLogF(nullptr, "File Error in SDIJ_EDIT_LoadLocations", "Can't read %s !", path.c_str());
        return false;
    }
    // Integer division drops a partial record at the end. More records than an int32 can hold is
    // logged as an allocation failure.
    const uint64_t count = whole.bytes / sizeof(LocationRecord);
    if (count > static_cast<uint64_t>(INT32_MAX)) {
        ADMN_SaveLogF(nullptr, "Memory Error in SDIJ_EDIT_LoadLocations", "Can't allocate memory for %s !", path.c_str());
        return false;
    }
    records_.resize(count);
    if (count > 0) std::memcpy(records_.data(), whole.block.get(), count * sizeof(LocationRecord));
    // The existing internal locations as the records number them; a number no
    // record holds has no node.
    const int32_t records = static_cast<int32_t>(count);
    std::vector<int32_t> existing(count, -1);
    int32_t largest = -1;
    // Only numbers below the record count build the list, and when two records share a number the
    // later record's node is kept. For example, numbers 0, 2 and -1 with nodes 5, 8 and 9 give
    // list [5, -1, 8] and N = 3, with slot 1 holding no node.
    for (const LocationRecord &r : records_)
        if (r.intLoc >= 0 && r.intLoc < records) {
            existing[static_cast<size_t>(r.intLoc)] = r.intNode;
            largest = std::max(largest, r.intLoc);
        }
    n_ = largest + 1;
    existing.resize(static_cast<size_t>(n_));
    list_ = std::move(existing);
    long appended = 0;
    // Any number at or past N must have been at least the record count, so it is dropped and the
    // record is appended just like one holding -1.
    for (LocationRecord &r : records_) {
        if (r.intLoc >= n_) r.intLoc = -1;
        appended += r.intLoc < 0;
    }
    LocalLogF("Number of Location = %ld, Number of Internal Loc = %ld, Append Location = %ld", static_cast<long>(records),
              static_cast<long>(n_), appended);
    return true;
}

// For example, with list [5, -1, 8] and records to place whose nodes are 8, 4, 4 and -1: the first
// pass gives node 8 location 2 and node -1 location 1, and the second gives both 4s the new
// location 3. The call returns 1 and sets N' = 4.
int32_t Append::MakeNewIntLocation() {
    std::unordered_map<int32_t, int32_t> first;  // node -> its first internal location
    // emplace keeps the first location of a node that is listed more than once.
    for (int32_t k = 0; k < n_; ++k) first.emplace(list_[static_cast<size_t>(k)], k);
    int32_t need = 0, same = 0;
    for (LocationRecord &r : records_) {
        if (r.intLoc >= 0) continue;
        const auto at = first.find(r.intNode);
        if (at != first.end()) {
            r.intLoc = at->second;
            ++same;
        } else {
            ++need;
        }
    }
    LocalLogF("Need Dij = %d, Same Node = %d", need, same);
    // N' stays equal to N when every record found an existing location.
    grown_ = n_;
    if (need == 0) return 0;
    int32_t added = 0, same_new = 0;
    for (LocationRecord &r : records_) {
        if (r.intLoc >= 0) continue;
        // New locations are numbered in record order, and a node met again takes the number its
        // first record received.
        const auto [at, fresh] = first.emplace(r.intNode, n_ + added);
        if (fresh) {
            list_.push_back(r.intNode);
            ++added;
        } else {
            ++same_new;
        }
        r.intLoc = at->second;
    }
    grown_ = n_ + added;
    LocalLogF("InternalLoc %ld => %ld, Real Need Dij = %d,  Same Node = %d", static_cast<long>(n_),
              static_cast<long>(grown_), added, same_new);
    return added;
}

bool Append::AllocateBases() {
    const int64_t added = grown_ - n_;
    // Each new location owns four blocks of 2×N' cells (time, dist, timeH, distH), or six with
    // nBothFlag. With N' = 100 and one mask, the second new location starts at cell 800, with dist
    // at 1000, timeH at 1200 and distH at 1400.
    const uint64_t stride = (flags_.nBothFlag ? 12u : 8u) * static_cast<uint64_t>(grown_);
    try {
        bases_.resize(static_cast<size_t>(added));
    } catch (const std::bad_alloc &) {
        ADMN_SaveLogF(nullptr, "Memory Error in SDIJ_EDIT_AllocateIntLocBase",
                      "Can't allocate the memory for IntLocBase size=%lld",
                      static_cast<long long>(added * static_cast<int64_t>(sizeof(IntLocBase))));
        return false;
    }
    // data_ counts 32-bit cells, so the size in the log is multiplied by 4 to give bytes.
    if (!data_.Allocate(stride * static_cast<uint64_t>(added))) {
        ADMN_SaveLogF(nullptr, "Memory Error in SDIJ_EDIT_AllocateIntLocBase",
                      "Can't allocate the memory for New Data Storage size=%llu",
                      static_cast<unsigned long long>(stride * static_cast<uint64_t>(added) * 4));
        return false;
    }
    const uint64_t block = 2 * static_cast<uint64_t>(grown_);
    for (int64_t k = 0; k < added; ++k) {
        IntLocBase &b = bases_[static_cast<size_t>(k)];
        b.intLoc = static_cast<int32_t>(n_ + k);
        b.node = list_[static_cast<size_t>(n_ + k)];
        const uint64_t at = static_cast<uint64_t>(k) * stride;
        b.time = at;
        b.dist = at + block;
        b.timeH = at + 2 * block;
        b.distH = at + 3 * block;
        // Without nBothFlag the second-mask offsets alias the main ones, so kTimeTable1 and
        // kTimeTable read the same cells.
        b.time1 = flags_.nBothFlag ? at + 4 * block : b.time;
        b.dist1 = flags_.nBothFlag ? at + 5 * block : b.dist;
    }
    return true;
}

bool Append::CalculateOne(weq::WorkerTeam &team, std::vector<std::unique_ptr<BlockWorker>> &workers, const Plan &plan,
                          int32_t k) {
    // Each location has two roles (forward and reverse on the main mask), or four when the second
    // mask is added.
    const int32_t roles = flags_.nBothFlag ? 4 : 2;
    if (single_) {
        // In single mode worker 0 runs the roles one after another on its own buffers.
        for (int32_t r = 0; r < roles; ++r) workers[0]->Fill(plan, k, kRoles[r].reverse, kRoles[r].kind);
        return true;
    }
    // One helper per role, each on its own buffers; every role has ended before
    // the next location or the buffers' end, whatever the waits said.
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done[4] = {};
    const int32_t delay = g_delay_ms.load();
    // Job r runs on worker r's buffers. The Ended guard sets done[r] and notifies when the job
    // ends, even by an exception, so the wait below cannot hang on it.
    team.Post(roles, [&](int32_t, int64_t job) {
        const auto r = static_cast<int32_t>(job);
        struct Ended {  // also when the role throws
            std::mutex &mutex;
            std::condition_variable &changed;
            bool &done;
            ~Ended() {
                std::lock_guard<std::mutex> lock(mutex);
                done = true;
                changed.notify_all();
            }
        } ended{mutex, done_changed, done[r]};
        // A delay used only by tests, taken before the search.
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        workers[static_cast<size_t>(r)]->Fill(plan, k, kRoles[r].reverse, kRoles[r].kind);
    });
    bool ok = true;
    // A positive test wait replaces the 60 s default.
    const int32_t wait = g_wait_ms.load() > 0 ? g_wait_ms.load() : kRoleWaitMs;
    for (int32_t r = 0; r < roles; ++r) {
        std::unique_lock<std::mutex> lock(mutex);
        // Each role gets a full wait of its own. A timeout is logged and fails the location, but
        // the loop still checks the remaining roles.
        if (!done_changed.wait_for(lock, std::chrono::milliseconds(wait), [&] { return done[r]; })) {
            ADMN_SaveLogF(nullptr, "Fatal Error in TDIJ_EDIT_MakeTables", "Waiting for a %s events fiails (user=%d)",
                          kRoles[r].name, k);
            ok = false;
        }
    }
    // The code waits for every job whatever the timeouts said, because the jobs use this frame's
    // mutex, flags and plan, and the next location reuses the buffers.
    team.Wait();
    return ok;
}

bool Append::Calculate() {
    // The networks loaded here are unloaded on every return path below.
    if (!DDIJ_LoadRoadNetworks(o_, load_mode::kOrdinary)) return false;
    // Multi mode makes four workers even when only two roles run, because the worker index is the
    // role index.
    const int32_t slots = single_ ? 1 : 4;
    std::vector<std::unique_ptr<BlockWorker>> workers;
    for (int32_t s = 0; s < slots; ++s) {
        try {
            workers.push_back(std::make_unique<BlockWorker>(o_));
        } catch (const std::bad_alloc &) {
            if (single_)
                ADMN_SaveLog(o_, "Can't allocate calculation buffers", "Memory Error in SDIJ_EDIT_MakeTables");
            else
                ADMN_SaveLogF(o_, "Memory Error in TDIJ_EDIT_MakeTables", "Can't allocate calculation buffers! tdij=%d", s);
            workers.clear();
            DDIJ_UnloadRoadNetworks(o_);
            return false;
        }
    }
    const int32_t added = grown_ - n_;
    char text[256];
    // The two figures are the search memory plus the workers' buffers, and the new blocks plus one
    // word per location.
    std::snprintf(text, sizeof text, "Initializing... \r\nInternal Location %ld => %ld\r\nCalcBuffer:%.1lfmb,%.1lfmb",
                  static_cast<long>(n_), static_cast<long>(grown_),
                  Mb(static_cast<uint64_t>(DDIJ_GetCalcMemorySize(o_)) +
                     BlockWorker::BytesFor(o_->lnCalcNode) * static_cast<uint64_t>(slots)),
                  Mb(data_.size() * 4 + static_cast<uint64_t>(grown_) * 4));
    LocalLog(text);
    if (weq::IsProgressOpen()) weq::ProgressMessage(text);
    TIMER_Start();

    Plan plan;
    plan.o = o_;
    plan.by_distance = by_distance_;
    plan.flags = flags_;
    plan.list = list_.data();
    plan.grown = grown_;
    plan.bases = bases_.data();
    plan.data = data_.get();
    bool ok = true;
    try {
        // The roles' helpers, started for the whole calculation. One that cannot
        // start fails the append before its first location.
        weq::WorkerTeam team(single_ ? 0 : flags_.nBothFlag ? 4 : 2);
        if (team.Missing() > 0) {
            // Helpers() counts the helpers that started, so it indexes the first role left without
            // one, and that role's name is logged.
            const int32_t r = team.Helpers();
            ADMN_SaveLogF(nullptr, "Logic Error in TDIJ_EDIT_MakeTables", "Can't create %s( %s, user=%d )",
                          kRoles[r].proc, kRoles[r].name, 0);
            ok = false;
        }
        for (int32_t k = 0; k < added && ok; ++k) {
            ok = CalculateOne(team, workers, plan, k);
            if (!ok) break;
            // calculated_ counts the finished locations for the closing log line, even when a
            // later step fails.
            calculated_ = k + 1;
            // A false return from the progress report ends the loop and fails the append.
            ok = ReportTableProgress(k + 1, added, bases_[static_cast<size_t>(k)].node);
        }
    } catch (const std::exception &e) {  // a role's failure fails the append, never the host
        weq::LogEscapedException(single_ ? "SDIJ_EDIT_MakeTables" : "TDIJ_EDIT_MakeTables", e.what());
        ok = false;
    }
    calc_seconds_ = TIMER_Lap() / 1000.0;
    if (weq::IsProgressOpen()) {
        char end[64];
        std::snprintf(end, sizeof end, "End Calculation %s", ok ? "OK\r\nSaving Tables (1/3)..." : "ERROR");
        weq::ProgressMessage(end);
        weq::ProcessBar(1.0f);
    }
    workers.clear();
    DDIJ_UnloadRoadNetworks(o_);
    // The timer restarts so that Run's next lap measures only the saving.
    TIMER_Start();
    return ok;
}

// Writes one "~" file whole (two pieces), through a temporary file and a
// rename; `opened` tells a file that could not be made from one not written.
bool Append::WriteTilde(int file, const void *data, uint64_t bytes, const void *more, uint64_t more_bytes,
                        bool *opened) {
    *opened = false;
    // *opened becomes true only inside the callback, that is, once the temporary file has been
    // made.
    const bool ok = weq::ReplaceFileAtomically(TildeName(RealPath(file)), [&](weq::File &out) {
        *opened = true;
        return out.Write(data, bytes) && (more_bytes == 0 || out.Write(more, more_bytes));
    });
    // A failure clears the flag, so Activate skips this file.
    written_[file] = ok;
    return ok;
}

bool Append::EnlargeTable(TableFile file) {
    const std::string path = TableFilePath(o_, file);
    const uint64_t old_cells = static_cast<uint64_t>(n_) * static_cast<uint64_t>(n_);
    weq::PageArray<uint32_t> table;
    int32_t rows = 0;
    {
        // The header and the length are checked before anything is allocated.
        weq::File in;
        uint32_t header = 0;
        bool loaded = false;
        if (path.empty() || !in.Open(path, weq::File::kRead)) {
            ADMN_SaveLogF(nullptr, "File Error in SDIJ_EDIT_LoadTables", "Can't open %s !", path.c_str());
        } else if (!in.ReadRecord(&header, sizeof header)) {
            ADMN_SaveLogF(nullptr, "File Error in SDIJ_EDIT_LoadTable", "Can't read the hole of %s, size=%lld !",
                          path.c_str(), static_cast<long long>(old_cells * 4));
        } else if (header != static_cast<uint32_t>(n_)) {
            ADMN_SaveLogF(nullptr, "Data Error in SDIJ_EDIT_LoadTable",
                          "Size of Dij(%ld) <> IntLoc(%ld) Error!\r\nYou should not alter the existing locations items.",
                          static_cast<long>(header), static_cast<long>(n_));
        } else if (static_cast<uint64_t>(weq::FileSize(path)) != TableFileBytes(header)) {
            ADMN_SaveLogF(nullptr, "File Error in SDIJ_EDIT_LoadTable", "Can't read the hole of %s, size=%lld !",
                          path.c_str(), static_cast<long long>(old_cells * 4));
        } else {
            const uint64_t grown = static_cast<uint64_t>(grown_);
            // The allocation has at least (N'+1)² cells, which covers the growth steps, and never
            // fewer than the N×N cells read in.
            const uint64_t cells = std::max((grown + 1) * (grown + 1), old_cells);
            if (!table.Allocate(cells)) {
                ADMN_SaveLogF(nullptr, "Memory Error in SDIJ_EDIT_LoadTables",
                              "Can't allocate the memory for the Table : %s, size=%lld", path.c_str(),
                              static_cast<long long>(cells * 4));
            } else if (in.Read(table.get(), old_cells * 4) != old_cells * 4) {
                ADMN_SaveLogF(nullptr, "File Error in SDIJ_EDIT_LoadTable", "Can't read the hole of %s, size=%lld !",
                              path.c_str(), static_cast<long long>(old_cells * 4));
            } else {
                loaded = true;
                rows = n_;
            }
        }
        LocalLogF("Load %s row=%ld %s", path.c_str(), static_cast<long>(rows), loaded ? "OK" : "ERROR");
        if (!loaded) return false;
    }
    // Both ways produce the same layout: literal growth widens one row and column per step, while
    // PlaceOldCells does it in one pass.
    if (g_literal_growth.load()) {
        for (int32_t n = n_; n < grown_; ++n) ExpandTableByOne(table.get(), n);
    } else {
        PlaceOldCells(table.get(), n_, grown_);
    }
    CopyNewBlocks(table.get(), n_, grown_, data_.get(), bases_.data(), BlockOf(file));
    // Every location's diagonal is 0; a location without a node is reached by
    // nothing, itself included.
    for (int32_t i = 0; i < grown_; ++i) {
        const uint32_t cell = table[static_cast<int64_t>(i) * grown_ + i];
        const bool no_node = list_[static_cast<size_t>(i)] < 0;
        // Any other diagonal value stops the save before a "~" file is written.
        if (cell == 0 || (no_node && cell == kUnreachedCell)) continue;
        ADMN_SaveLogF(nullptr, "Logic Error in SDIJ_EDIT_SelfCheck", "Time Table Item %d-%d is not ZERO (%ld) !", i, i,
                      static_cast<long>(cell));
        return false;
    }
    // The header is N' and N'×N' cells follow, the same layout that EnlargeTable checks on input.
    const uint32_t header = static_cast<uint32_t>(grown_);
    bool opened = false;
    const bool saved = WriteTilde(file, &header, sizeof header, table.get(),
                                  static_cast<uint64_t>(grown_) * static_cast<uint64_t>(grown_) * 4, &opened);
    const std::string tilde = TildeName(path);
    if (!saved)
        ADMN_SaveLogF(nullptr, "File Error in SDIJ_EDIT_SaveTable",
                      opened ? "Can't write the hole of %s !" : "Can't open %s for output !", tilde.c_str());
    LocalLogF("Save %s row=%ld %s", tilde.c_str(), static_cast<long>(grown_), saved ? "OK" : "ERROR");
    return saved;
}

bool Append::SaveTables() {
    // An H table is grown only when it exists with header N. Any other state is logged as skipped,
    // not as a failure.
    for (TableFile file : {kTimeTableH, kDistTableH}) {
        const std::string path = TableFilePath(o_, file);
        uint32_t header = 0;
        if (path.empty() || !weq::ReadFileAt(path.c_str(), 0, &header, sizeof header) ||
            header != static_cast<uint32_t>(n_)) {
            LocalLogF("Saving %s skipped", path.c_str());
            continue;
        }
        if (!EnlargeTable(file)) return false;
    }
    if (weq::IsProgressOpen()) weq::ProgressMessage("Saving Tables (2/3)...");
    // Time and distance tables are always grown, second-mask tables only with nBothFlag, and the
    // first failure stops the rest.
    if (!EnlargeTable(kTimeTable) || !EnlargeTable(kDistTable)) return false;
    if (!flags_.nBothFlag) return true;
    if (weq::IsProgressOpen()) weq::ProgressMessage("Saving Tables (3/3)...");
    return EnlargeTable(kTimeTable1) && EnlargeTable(kDistTable1);
}

bool Append::SaveLocations() {
    std::unordered_map<int32_t, int32_t> first;
    // Each record gets the first internal location holding its node across all N'. A record
    // numbered at a later duplicate of an earlier node is therefore renumbered to the earlier one.
    for (int32_t k = 0; k < grown_; ++k) first.emplace(list_[static_cast<size_t>(k)], k);
    std::vector<uint32_t> numbers(records_.size());
    for (size_t r = 0; r < records_.size(); ++r) {
        const auto at = first.find(records_[r].intNode);
        // A record whose node appears in no internal location fails the save before any file is
        // written.
        if (at == first.end()) {
            char line[160];
            std::snprintf(line, sizeof line, "Can't find the internal location for NODE:%ld LOC:%ld",
                          static_cast<long>(records_[r].intNode), static_cast<long>(r));
            ADMN_SaveLog(nullptr, line, "Internal logic error in SDIJ_EDIT_SaveLocations");
            LocalLog(line);
            return false;
        }
        records_[r].intLoc = at->second;
        numbers[r] = static_cast<uint32_t>(at->second);
    }
    bool opened = false;
    // The location "~" file is written before the intloc "~" file, and a failure of the first
    // means the second is never written.
    if (!WriteTilde(kLocationFile, records_.data(), records_.size() * sizeof(LocationRecord), nullptr, 0, &opened)) {
        const std::string tilde = TildeName(RealPath(kLocationFile));
        if (opened) ADMN_SaveLogF(nullptr, "File Error", "Can't write %s !", tilde.c_str());
        else ADMN_SaveLogF(nullptr, "File Error (Location)", "Can't open %s for output!", tilde.c_str());
        return false;
    }
    if (!WriteTilde(kIntLocFile, numbers.data(), numbers.size() * sizeof(uint32_t), nullptr, 0, &opened)) {
        const std::string tilde = TildeName(RealPath(kIntLocFile));
        if (opened) ADMN_SaveLogF(nullptr, "File Error", "Can't write %s !", tilde.c_str());
        else ADMN_SaveLogF(nullptr, "File Error (IntLoc)", "Can't open %s (INTLOC.IDX)!", tilde.c_str());
        return false;
    }
    return true;
}

// Puts the "~" files of this run in place of the real ones: the tables first,
// then intloc.idx, then the location file, so that the numbers never point at
// rows that are not there. Stops at the first that fails.
bool Append::Activate() {
    for (int file : {int{kTimeTableH}, int{kDistTableH}, int{kTimeTable}, int{kDistTable}, int{kTimeTable1},
                     int{kDistTable1}, int{kIntLocFile}, int{kLocationFile}}) {
        // Only files written in this run are moved, and each flag is cleared once its file is in
        // place.
        if (!written_[file]) continue;
        const std::string path = RealPath(file);
        const bool ok = plat::MoveFileEx(TildeName(path).c_str(), path.c_str(), plat::MOVEFILE_REPLACE_EXISTING) != 0;
        if (ok) written_[file] = false;
        LocalLogF("activating %s : %s", path.c_str(), ok ? "OK" : "ERROR");
        if (!ok) return false;
    }
    return true;
}

void Append::RemoveTildes() {
    // Every file's "~" name is deleted whether or not this run wrote it; only empty paths are
    // skipped.
    for (int file = 0; file < kAppendFileCount; ++file) {
        const std::string path = RealPath(file);
        if (!path.empty()) plat::DeleteFile(TildeName(path).c_str());
        written_[file] = false;
    }
}

int32_t Append::Run() {
    const char *form = single_ ? "SINGLE" : "MULTI";
    // The local log starts empty on each run.
    weq::EraseLocalLog(kLogSource);
    LocalLogF("%s( unCloseFlag=0x%04x, bTimeKey=%d ) Start", single_ ? "SDIJ_EDIT_MakeTables" : "TDIJ_EDIT_MakeTables",
              close_flag_, by_distance_ ? 0 : 1);
    if (weq::IsProgressOpen()) {
        weq::ProgressMessage("Initializing...");
        weq::ProcessBar(0.0f);
    }
    // Tables open for cell access are never replaced under their handles, and
    // without a table folder there is nothing to append to.
    if (o_->Sds.hTimeDis != nullptr || o_->Sds.hDistDis != nullptr || o_->szDijWorkDir[0] == '\0') {
        ADMN_SaveLogF(o_, "File Error (TimeDis)", "Can't open %s !", TableFilePath(o_, kTimeTable).c_str());
        return 0;
    }
    // Nothing an earlier append left under a "~" name is ever taken for new.
    RemoveTildes();
    // The pass rewrites the location file first, and any record it cannot resolve stops the append
    // before the records are loaded.
    if (!LCC_ResolveLocationNodes(o_)) return 0;

    bool ok = LoadLocations();
    const int32_t added = ok ? MakeNewIntLocation() : 0;
    // The limit is checked before any block storage is taken.
    if (ok && grown_ > kMaxAppendedTableSize) {
        ADMN_SaveLogF(o_, "Table Error", "%ld internal locations after appending: tables hold at most %ld !",
                      static_cast<long>(grown_), static_cast<long>(kMaxAppendedTableSize));
        ok = false;
    }
    // With no new location the tables are left as they are. SaveLocations still runs, because
    // records may have received existing numbers.
    if (ok && added > 0) ok = AllocateBases() && Calculate() && SaveTables();
    if (ok) ok = SaveLocations();
    const double disk_seconds = TIMER_Lap() / 1000.0;
    // The block storage is freed before activation.
    bases_.clear();
    data_.Free();

    int32_t result = ok ? 1 : 0;
    if (ok) {
        if (weq::IsProgressOpen()) {
            // A false return from either progress call makes the result 0, and activation below
            // still runs.
            if (!weq::ProgressMessage("Activating Dijkstra ...")) result = 0;
            if (!weq::ProcessBar(1.0f)) result = 0;
        }
        if (!Activate()) {
            ADMN_SaveLog(o_, "SDIJ_EDIT_ActivateNewDijkstra ERROR !", "Fatal Error in SDIJ_EDIT_MakeTables");
            result = 0;
        }
    }
    // On failure every "~" file is removed, so the next run finds none of this one's partial
    // output.
    if (!ok) RemoveTildes();
    const int32_t need = grown_ - n_;
    // Without new locations there is no calculation to time; otherwise the log also gives the
    // average time per new location.
    if (need == 0) {
        LocalLogF("APPEND TABLES (%s) Return=%s, Need Calc=%d, Calculated=%d", form, result ? "OK" : "ERROR", need,
                  calculated_);
    } else {
        LocalLogF("APPEND TABLES (%s) Return=%s, Need Calc=%d, Calculated=%d, Time=%.2lf sec, AvgTime=%.2lf sec, "
                  "DiskTime=%.2lf sec",
                  form, result ? "OK" : "ERROR", need, calculated_, calc_seconds_, calc_seconds_ / need, disk_seconds);
    }
    return result;
}

}  // namespace

// Prefixes "~" to the file name in the same folder, so "dir/a.idx" becomes "dir/~a.idx".
std::string TildeName(const std::string &path) {
    std::string folder, name;
    weq::SplitPath(path, &folder, &name);
    return weq::JoinPath(folder, "~" + name);
}

// Widens an n×n row-major table in place to (n+1)×(n+1); the buffer must already hold (n+1)²
// cells.
void ExpandTableByOne(uint32_t *table, int32_t n) {
    const int64_t size = n;
    // The new last row.
    std::fill(table + size * (size + 1), table + size * (size + 1) + size + 1, kUnreachedCell);
    // Rows n-1 down to 1 move to their wider places; row 0 stays.
    for (int64_t r = size - 1; r >= 1; --r) {
        std::memmove(table + r * (size + 1), table + r * size, static_cast<size_t>(size) * sizeof(uint32_t));
        table[r * (size + 1) + size] = kUnreachedCell;
    }
}

void PlaceOldCells(uint32_t *table, int32_t n, int32_t grown) {
    // Gives the same layout as repeated ExpandTableByOne in one pass: rows move from stride N to
    // stride N', and the buffer must hold N'² cells.
    const int64_t from = n, to = grown;
    if (to <= from) return;
    for (int64_t r = from - 1; r >= 1; --r)
        std::memmove(table + r * to, table + r * from, static_cast<size_t>(from) * sizeof(uint32_t));
    // For example, with N = 2 and N' = 3, row 1 moves from cells 2..3 to 3..4, and cells 2 and 5
    // and the new row 6..8 become unreached.
    for (int64_t r = 0; r < from; ++r) std::fill(table + r * to + from, table + (r + 1) * to, kUnreachedCell);
    std::fill(table + from * to, table + to * to, kUnreachedCell);
}

void CopyNewBlocks(uint32_t *table, int32_t n, int32_t grown, const uint32_t *data, const IntLocBase *bases,
                   uint64_t IntLocBase::*block) {
    const int64_t size = grown;
    // Location n + k takes its row from the block's first N' cells and its column from the last
    // N'.
    for (int64_t k = 0; k < grown - n; ++k) {
        const uint32_t *cells = data + bases[k].*block;
        const int64_t at = n + k;
        std::memcpy(table + at * size, cells, static_cast<size_t>(size) * sizeof(uint32_t));
        // The column is written after the row, so the diagonal cell comes from the reverse half.
        for (int64_t i = 0; i < size; ++i) table[i * size + at] = cells[size + i];
    }
}

// Used only by tests.
void SetLiteralTableGrowthForTest(bool literal) { g_literal_growth = literal; }

void SetRoleThreadTimingForTest(int32_t wait_ms, int32_t delay_ms) {
    g_wait_ms = wait_ms;
    g_delay_ms = delay_ms;
}

// Appends on the calling thread, running all roles in turn.
int32_t SDIJ_EDIT_MakeTables(HWND hDlg, LibObject *lpDs, uint32_t key, uint32_t unCloseFlag) {
    return Append(hDlg, lpDs, key, unCloseFlag, true).Run();
}

// Appends with one helper job per role.
int32_t TDIJ_EDIT_MakeTables(HWND hDlg, LibObject *lpDs, uint32_t key, uint32_t unCloseFlag) {
    return Append(hDlg, lpDs, key, unCloseFlag, false).Run();
}

int32_t SDIJ_AppendTables(LibObject *lpDs, HWND hWnd, uint32_t key, uint32_t unCloseFlag, int32_t dialog,
                          bool distance_caption) {
    // The caption names the single or multi form and the distance key, and dialog 0 runs with no
    // caption. RunTableJob chooses which form is actually passed to the maker.
    const bool single = SDIJ_IsForceSingle() != 0;
    const char *caption = !dialog ? nullptr
                          : distance_caption
                              ? (single ? "ダイクストラテーブル追加(KVR1,Distance)" : "ダイクストラテーブル追加(TKVR1,Distance)")
                              : (single ? "ダイクストラテーブル追加(KVR1)" : "ダイクストラテーブル追加(TKVR1)");
    return RunTableJob(hWnd, caption, 0, [&](HWND hDlg, bool single_maker) {
        return Append(hDlg, lpDs, key, unCloseFlag, single_maker).Run();
    });
}

}  // namespace kvr
