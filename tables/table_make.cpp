/*
 * Builds the location tables by running one search per internal location and writing each result
 * row at its own offset in up to six table files. Make holds the sequence both makers share:
 * Prepare loads the network and the internal locations, CreateFiles opens the files, WriteHeaders
 * stamps kTableBeingMade, and then RowsSingle or RowsMulti fills the rows. Run then unloads the
 * network, writes the real N only on success, closes the files and passes the outcome to
 * SDIJ_CloseIntLocation. RowWorker owns one search space and four row buffers; the single maker
 * uses one, and the multi maker uses one per slot, fed from a bounded queue by the calling thread.
 */
#include "tables/table_make.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <exception>
#include <vector>

#include "KVRLIB40.h"
#include "utility/progress.h"
#include "formats/slots.h"
#include "formats/table_files.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/route_dispatch.h"
#include "roadnet/route_trace.h"
#include "roadnet/search_kernels.h"
#include "roadnet/stopwatch.h"
#include "tables/locations.h"
#include "tables/table_hierarchy.h"
#include "tables/table_cells.h"
#include "utility/file_io.h"
#include "utility/logs.h"
#include "utility/page_alloc.h"
#include "utility/worker_team.h"

namespace kvr {
namespace {

// When positive, TableThreadCount uses this in place of the system's processor count; 0 or a
// negative value falls back to GetSystemInfo.
std::atomic<int32_t> g_forced_processors{0};
// Read once by each RowWorker's constructor, so changing it affects only workers built afterwards.
std::atomic<bool> g_literal_highway_sums{false};

constexpr uint32_t kHighwayFlag = 0x01;  // the H tables count links with this road flag
// In SDIJ_MakeTables a key with this bit set selects the time key; with it clear, distance.
constexpr uint32_t kTimeKey = 0x4000;

void LocalLog(const char *text) { weq::SaveLocalLog(kLogSource, text); }

template <class... A>
void LocalLogF(const char *format, A... args) {
    // snprintf truncates longer output to 511 characters plus the terminator.
    char line[512];
    std::snprintf(line, sizeof line, format, args...);
    LocalLog(line);
}

// For example, 1572864 bytes gives 1.5.
double Mb(uint64_t bytes) { return static_cast<double>(bytes) / 1024.0 / 1024.0; }

// Bytes in whole pages, as the page allocator gives them.
uint64_t Pages(uint64_t bytes) { return (bytes + plat::kPageSize - 1) / plat::kPageSize * plat::kPageSize; }

// The single-thread maker's buffers in whole pages: the search records and
// second costs of every node and a time and a distance row.
uint64_t SingleBufferPages(int64_t nodes, int64_t n) {
    // With the 4096-byte pages the memory test checks, 1500 nodes and 10 locations give:
    // 1501*16=24016 rounded to 24576, 1501*4=6004 rounded to 8192, and two rows of 44 bytes at
    // 4096 each, for 40960 in all.
    return Pages(static_cast<uint64_t>(nodes + 1) * 16) + Pages(static_cast<uint64_t>(nodes + 1) * 4) +
           2 * Pages(static_cast<uint64_t>(n + 1) * 4);
}

// One row of one search: the buffers of one worker (its own search space) and
// the rows it fills.
class RowWorker {
public:
    // records_ and second_ get one slot more than lnCalcNode and each row buffer n+1 slots. space_
    // points into records_ and second_, which are never resized after this. ic_ is clamped to [0,
    // kUnreachedCost].
    RowWorker(const LibObject *lpDs, bool by_distance)
        : o_(lpDs), graph_(GraphOf(*lpDs, 0)), by_distance_(by_distance),
          records_(static_cast<size_t>(lpDs->lnCalcNode) + 1), second_(static_cast<size_t>(lpDs->lnCalcNode) + 1),
          n_(lpDs->Sds.lnIntLoc), time_(n_ + 1), dist_(n_ + 1), htime_(n_ + 1), hdist_(n_ + 1),
          literal_(g_literal_highway_sums.load()), ic_(std::clamp(lpDs->lnICWeight, 0, kUnreachedCost)) {
        // The memo vectors are only sized when memo sums are used; in literal mode HighwaySums is
        // never called, so they stay empty.
        if (!literal_) {
            sum_time_.resize(records_.size());
            sum_dist_.resize(records_.size());
            stamp_.resize(records_.size());
        }
        space_.records = records_.data();
        space_.second = second_.data();
        space_.Fit(graph_);
    }

    // Searches from the row's node with the mask and fills the time and
    // distance rows, and with `highway` the H rows.
    // The time and distance rows of the row's search; with `highway` also the
    // H rows (HighwayRows).
    void Compute(int32_t row, uint8_t mask, bool highway) {
        const uint32_t *list = o_->Sds.lpIntLoc;
        const int32_t origin = static_cast<int32_t>(list[row]);
        const int32_t count = o_->lnCalcNode;
        // An origin outside [0, lnCalcNode), such as the blank location's -1 in the tests, skips
        // the search, so the whole row stays kUnreachedCell.
        const bool searched = origin >= 0 && origin < count;
        // Counted even when no search runs, so HighwaySums never reuses a memo made under an
        // earlier search of the same origin.
        ++searches_;
        if (searched) Search(graph_, {origin, SearchStop::kAll, 0, by_distance_ ? SearchKey::kDistance : SearchKey::kTime, mask}, space_);
        for (int32_t j = 0; j < n_; ++j) {
            const int32_t node = static_cast<int32_t>(list[j]);
            uint32_t time = kUnreachedCell, dist = kUnreachedCell;
            if (searched && node >= 0 && node < count) {
                // records_ holds the search key's cost and second_ the other measure. With the
                // distance key, a cost of 1200 goes to dist and a second of 95 goes to time.
                const uint32_t cost = static_cast<uint32_t>(records_[node].cost);
                time = by_distance_ ? second_[node] : cost;
                dist = by_distance_ ? cost : second_[node];
            }
            time_[j] = time;
            dist_[j] = dist;
        }
        // The single maker passes false and calls HighwayRows itself, so that it can time the H
        // rows apart from the search.
        if (highway) HighwayRows(row);
    }
    // The H rows of the row's last search (Compute's).
    void HighwayRows(int32_t row) {
        const uint32_t *list = o_->Sds.lpIntLoc;
        const int32_t origin = static_cast<int32_t>(list[row]);
        const int32_t count = o_->lnCalcNode;
        const bool searched = origin >= 0 && origin < count;
        for (int32_t j = 0; j < n_; ++j) {
            const int32_t node = static_cast<int32_t>(list[j]);
            uint32_t ht = 0, hd = 0;
            // The diagonal, unreached cells and out-of-range nodes keep 0 in both H rows.
            if (searched && node >= 0 && node < count && j != row && records_[node].cost != kUnreachedCost) {
                // Literal mode walks the route once per cell; otherwise the memo sums each tree
                // node once per search.
                if (literal_) DijSumFlaggedTimeDist(origin, node, &ht, &hd, kHighwayFlag, records_.data(), o_);
                else HighwaySums(origin, node, &ht, &hd);
            }
            htime_[j] = ht;
            hdist_[j] = hd;
        }
    }
    // Any file beyond the first five cases, kDistTableH among them, gets the H distance row.
    const uint32_t *Row(TableFile file) const {
        switch (file) {
        case kTimeTable: case kTimeTable1: return time_.data();
        case kDistTable: case kDistTable1: return dist_.data();
        case kTimeTableH: return htime_.data();
        default: return hdist_.data();
        }
    }
    // The highway share of the route to the node, as DijSumFlaggedTimeDist sums it
    // link by link, but each node of the row's search tree summed once: its sum
    // is its predecessor's plus the link between them.
    void HighwaySums(int32_t origin, int32_t node, uint32_t *time, uint32_t *dist) {
        if (node == origin) {
            *time = *dist = 0;
            return;
        }
        // A new stamp starts when the origin or the search changes. stamp_row_ starts at 0 and
        // stamp_ is zero-filled, so this first bump keeps untouched entries from matching.
        if (stamp_row_ == 0 || last_origin_ != origin || stamp_search_ != searches_) {
            ++stamp_row_;
            last_origin_ = origin;
            stamp_search_ = searches_;
        }
        const int32_t count = o_->lnCalcNode;
        path_.clear();
        int32_t cur = node;
        uint32_t base_time = 0, base_dist = 0;
        // Climbs predecessors from the node until it reaches the origin or a node already stamped
        // for this search; path_ collects the unstamped nodes from the node upward.
        for (;;) {
            if (cur == origin) break;
            if (stamp_[cur] == stamp_row_) {
                base_time = sum_time_[cur];
                base_dist = sum_dist_[cur];
                break;
            }
            path_.push_back(cur);
            const int32_t p = records_[cur].pred;
            // An out-of-range predecessor, or a chain longer than the node count, ends the climb.
            // The base sums then stay 0 unless a stamped node was met.
            if (p < 0 || p >= count || path_.size() > static_cast<size_t>(count)) break;
            cur = p;
        }
        // Down again from the known end, each node getting its sum.
        for (size_t k = path_.size(); k-- > 0;) {
            // k runs from the node nearest the origin back to the cell's node. With
            // node→a→b→origin, path_ is [node,a,b]: b gets the share of link origin–b, a adds b–a,
            // and node adds a–node.
            const int32_t v = path_[k];
            const int32_t p = records_[v].pred;
            if (p >= 0 && p < count) {
                // When SlotToward gives a negative slot, the link adds nothing to the sums.
                const int s = SlotToward(o_->lpCalcNode[p], v);
                if (s >= 0) {
                    // Each node has eight attribute bytes, indexed p*8+slot, with p widened to 64
                    // bits before the multiply.
                    const uint8_t attr = o_->lpCalcAttribute[8 * int64_t{p} + s];
                    if ((attr & kHighwayFlag) != 0) {
                        // Only links with kIcSlot add the IC weight, and only to the time; for
                        // example, a time of 120 with weight 37 adds 157.
                        base_time += o_->lpCalcNode[p].time[s] + ((attr & kIcSlot) != 0 ? static_cast<uint32_t>(ic_) : 0u);
                        base_dist += o_->lpCalcNode[p].dist[s];
                    }
                }
            }
            sum_time_[v] = base_time;
            sum_dist_[v] = base_dist;
            // Stamped nodes let later cells of the same row stop their climb here instead of at
            // the origin.
            stamp_[v] = stamp_row_;
        }
        *time = base_time;
        *dist = base_dist;
    }

    // Bare bytes without page rounding: 16 per node of records, 4 per node of second costs, and
    // four rows of 4 per cell. With 1500 nodes and 10 locations: 24016+6004+176=30196. The multi
    // maker's memory line multiplies this by the slot count.
    static uint64_t BytesFor(int64_t nodes, int64_t n) { return (nodes + 1) * 16 + (nodes + 1) * 4 + 4 * (n + 1) * 4; }

private:
    const LibObject *o_;
    SearchGraph graph_;
    bool by_distance_;
    SearchSpace space_;
    std::vector<CalcBuffer> records_;
    std::vector<uint32_t> second_;
    int32_t n_;
    std::vector<uint32_t> time_, dist_, htime_, hdist_;
    bool literal_;  // one walk per cell (the definition) instead of the memo
    // The IC weight added to highway time on kIcSlot links, clamped in the constructor.
    int32_t ic_;
    std::vector<uint32_t> sum_time_, sum_dist_, stamp_;  // the memo, valid where stamp_ is stamp_row_
    std::vector<int32_t> path_;
    // The current memo generation; a node's memo is valid only where its stamp_ equals this.
    uint32_t stamp_row_ = 0;
    // searches_ counts Compute calls; stamp_search_ is the count at which stamp_row_ last changed.
    uint64_t searches_ = 0, stamp_search_ = 0;
    int32_t last_origin_ = -1;
};

// The row of a table file among the four a worker fills.
int32_t CellsOf(TableFile file) {
    // The index of the row in TableFastPath's per-slot cells, using the same grouping as
    // RowWorker::Row.
    switch (file) {
    case kTimeTable: case kTimeTable1: return 0;
    case kDistTable: case kDistTable1: return 1;
    case kTimeTableH: return 2;
    default: return 3;
    }
}

// What both makers share: the preparation, the files, the progress and the end.
class Make {
public:
    // The close flag is decoded once into flags_; caption_ labels write errors by maker, and
    // dialog_ is kept but not used.
    Make(HWND dialog, LibObject *lpDs, bool by_distance, uint32_t close_flag, bool single)
        : dialog_(dialog), o_(lpDs), by_distance_(by_distance), close_flag_(close_flag), flags_(MakeFlagsOf(close_flag)),
          single_(single),
          caption_(single ? "File Error in SDIJ_SUB_MakeTablesKVR1" : "File Error in TDIJ_SUB_MakeTablesKVR1") {
        (void)dialog_;
    }

    int32_t Run();

private:
    // Steps up to the files; false when the make ends there.
    bool Prepare();
    bool CreateFiles();
    bool WriteHeaders(uint32_t header);
    // False when the progress dialog reports Cancel.
    bool Progress(int32_t done, int32_t node);
    int32_t RowsSingle();
    int32_t RowsMulti();
    bool WriteRow(TableFile file, int32_t row, const uint32_t *cells);
    void CloseFiles();

    // The order of the files here is the order in which they are created, stamped and flushed; the
    // "1" pair is added only with the both flag.
    std::vector<TableFile> Files() const {
        std::vector<TableFile> files{kTimeTable, kDistTable, kTimeTableH, kDistTableH};
        if (flags_.nBothFlag) files.insert(files.end(), {kTimeTable1, kDistTable1});
        return files;
    }

    HWND dialog_;
    LibObject *o_;
    bool by_distance_;
    uint32_t close_flag_;
    MakeFlags flags_;
    bool single_;
    const char *caption_;
    // Set by Prepare to the internal location count; each row and each file holds this many cells.
    int32_t n_ = 0;
    // Rows finished by the single maker, or rows whose tasks are all queued in the multi maker;
    // used in the final log.
    int32_t rows_done_ = 0;
    uint64_t htd_ms_ = 0;  // the single maker's H rows and their writes
    // One lock per file, so rows written to different files do not wait on each other.
    std::mutex file_locks_[kTableFileCount];
    bool made_[kTableFileCount] = {};  // created by this make
};

bool Make::Prepare() {
    // Each make starts the local log afresh.
    weq::EraseLocalLog(kLogSource);
    const char *key = by_distance_ ? "Distance" : "Time";
    if (single_) LocalLogF("SDIJ_SUB_MakeTablesKVR1, Key=%s", key);
    else LocalLogF("TDIJ_SUB_MakeTablesKVR1, Key=%s, nNumThread=%d", key, TableThreadCount());
    LocalLogF("unCloseFlag=0x%04x, nBothFlag=%d, ucRoadFlag=0x%04x, ucRoadFlag1=0x%04x, unHtdFlag=0x%04x",
              close_flag_, flags_.nBothFlag, 0u + flags_.ucRoadFlag,
              0u + flags_.ucRoadFlag1, kHighwayFlag);
    if (weq::IsProgressOpen()) {
        weq::ProgressMessage("Initializing...");
        weq::ProcessBar(0.0f);
    }
    // A failed load leaves nothing loaded, so the make returns without unloading.
    if (!DDIJ_LoadRoadNetworks(o_, load_mode::kOrdinary)) return false;
    // From here each failure closes the locations and unloads before returning false, so Run has
    // nothing to undo.
    if (!LCC_ResolveLocationNodes(o_) || !SDIJ_MakeIntLocation(o_)) {
        SDIJ_CloseIntLocation(o_, 0);
        DDIJ_UnloadRoadNetworks(o_);
        return false;
    }
    n_ = o_->Sds.lnIntLoc;
    // More locations than kMaxTableSize ends the make before any file is touched.
    if (n_ > kMaxTableSize) {
        ADMN_SaveLogF(o_, "Table Error", "%ld internal locations: tables hold at most %ld !", static_cast<long>(n_),
                      static_cast<long>(kMaxTableSize));
        SDIJ_CloseIntLocation(o_, 0);
        DDIJ_UnloadRoadNetworks(o_);
        return false;
    }
    return true;
}

bool Make::CreateFiles() {
    static const char *const kCaptions[kTableFileCount] = {"File Error (TimeDis)",  "File Error (DistDis)",
                                                           "File Error (TimeDisH)", "File Error (DistDisH)",
                                                           "File Error (TimeDis1)", "File Error (DistDis1)"};
    // Tables open for cell access are never made over.
    const bool open_for_cells = o_->Sds.hTimeDis != nullptr || o_->Sds.hDistDis != nullptr;
    for (TableFile file : Files()) {
        const std::string path = TableFilePath(o_, file);
        weq::File handle;
        // Fails when the object holds tables open for cell access, when the work folder is empty,
        // or when the file cannot be created. Files made before the failure keep made_ set, so
        // CloseFiles still closes them.
        if (open_for_cells || o_->szDijWorkDir[0] == '\0' || !handle.Open(path, weq::File::kCreate)) {
            ADMN_SaveLogF(o_, kCaptions[file], "Can't open %s !", path.c_str());
            return false;
        }
        *TableHandle(o_, file) = handle.Release();
        // Marks the handle as this make's, so that only such handles are flushed and closed later.
        made_[file] = true;
    }
    return true;
}

// Writes the same word at offset 0 of every file and stops at the first failure; the caption tells
// the "1" tables apart from the ordinary ones.
bool Make::WriteHeaders(uint32_t header) {
    bool ok = true;
    for (TableFile file : Files()) {
        const bool written = WriteTableAt(*TableHandle(o_, file), 0, &header, sizeof header);
        if (!written) {
            ADMN_SaveLog(o_, file >= kTimeTable1 ? "Can't write extended tables !" : "Can't write ordinary tables !",
                         caption_);
            ok = false;
            break;
        }
    }
    return ok;
}

void Make::CloseFiles() {
    for (TableFile file : {kTimeTable, kDistTable, kTimeTableH, kDistTableH, kTimeTable1, kDistTable1}) {
        if (!made_[file]) continue;  // never the handles of tables open for cell access
        made_[file] = false;
        HANDLE *handle = TableHandle(o_, file);
        // Flushed before closing, so the rows and header are handed to the system before the
        // handle goes.
        if (*handle != nullptr) plat::FlushFileBuffers(*handle);
        weq::CloseFile(handle);
    }
}

bool Make::WriteRow(TableFile file, int32_t row, const uint32_t *cells) {
    std::lock_guard<std::mutex> lock(file_locks_[file]);
    // In the layout the tests read, a header word is followed by n words per row; for example,
    // with n=26, row 2 starts at word 53.
    return WriteTableAt(*TableHandle(o_, file), TableCellOffset(n_, row, 0), cells, uint64_t{4} * n_);
}

bool Make::Progress(int32_t done, int32_t node) { return ReportTableProgress(done, n_, node); }

// One worker does every row in order: the main search, its time and distance writes, the H rows,
// then with the both flag the second search.
int32_t Make::RowsSingle() {
    static const char *const kTexts[kTableFileCount] = {"Can't write Time Table!",     "Can't write Dist Table!",
                                                        "Can't write Htd Time Table!", "Can't write Htd Dist Table!",
                                                        "Can't write Time 1 Table!",   "Can't write Dist 1 Table!"};
    RowWorker worker(o_, by_distance_);
    for (int32_t row = 0; row < n_; ++row) {
        // No H rows here; they are computed below so their time can be measured apart.
        worker.Compute(row, flags_.ucRoadFlag, false);
        for (TableFile file : {kTimeTable, kDistTable})
            if (!WriteRow(file, row, worker.Row(file))) {
                ADMN_SaveLog(o_, kTexts[file], caption_);
                return 0;
            }
        // The H rows and their writes are timed for the final log.
        const uint64_t start = plat::GetTickCount64();
        // Must come before the second search, which overwrites the records these sums read.
        worker.HighwayRows(row);
        for (TableFile file : {kTimeTableH, kDistTableH})
            if (!WriteRow(file, row, worker.Row(file))) {
                ADMN_SaveLog(o_, kTexts[file], caption_);
                return 0;
            }
        // Summed over all rows for the "HTD time" line of Run.
        htd_ms_ += plat::GetTickCount64() - start;
        if (flags_.nBothFlag) {
            worker.Compute(row, flags_.ucRoadFlag1, false);
            for (TableFile file : {kTimeTable1, kDistTable1})
                if (!WriteRow(file, row, worker.Row(file))) {
                    ADMN_SaveLog(o_, kTexts[file], caption_);
                    return 0;
                }
        }
        rows_done_ = row + 1;
        // Cancel ends the rows with 0; the files keep the kTableBeingMade header.
        if (!Progress(row + 1, static_cast<int32_t>(o_->Sds.lpIntLoc[row]))) return 0;
    }
    return 1;
}

int32_t Make::RowsMulti() {
    // One unit of queued work: a row and which search of that row to run.
    struct Task {
        int32_t row;
        int32_t kind;  // 0 main search with the H rows, 1 second search
    };
    const int32_t slots = TableThreadCount();
    // One or two tasks per row. With the both flag and 26 locations that is 52 tasks; with 8
    // slots, used is 8. With 3 locations and no both flag, used is 3.
    const int32_t kinds = flags_.nBothFlag + 1;
    // A slot takes its first task in the order of the tasks, so no more slots
    // are ever used than there are tasks.
    const int32_t used = static_cast<int32_t>(std::min<int64_t>(slots, int64_t{n_} * kinds));
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> queue;
    int32_t outstanding = 0;  // queued or running
    // Set by close_queue; helpers return once it is set and the queue is empty.
    bool closing = false;
    // Atomic so the producer's wait predicate and the helpers can read it outside the lock.
    std::atomic<bool> failed{false};
    std::exception_ptr error;  // the first a row threw

    // Rows the hierarchies give exactly are taken from them, the others searched.
    TableFastPath fast(o_, by_distance_, flags_.nBothFlag, flags_.ucRoadFlag, flags_.ucRoadFlag1, slots,
                       [] { return !weq::IsProgressOpen() || weq::ProgressMessage(nullptr) != 0; });
    // The check passed to fast is true with no dialog open or while ProgressMessage(nullptr)
    // returns non-zero; a Cancel seen there ends the make before any worker is built.
    if (fast.Cancelled()) return 0;

    std::vector<std::unique_ptr<RowWorker>> workers;
    try {
        // Each slot gets a worker with full search buffers; failing to allocate one logs and ends
        // with 0 before any thread runs.
        for (int32_t s = 0; s < used; ++s) workers.push_back(std::make_unique<RowWorker>(o_, by_distance_));
    } catch (const std::bad_alloc &) {
        ADMN_SaveLog(o_, "Can't allocate calculation buffers", "Memory Error in TDIJ_SUB_MakeTablesKVR1");
        return 0;
    }
    // One helper per slot; the calling thread hands out the rows and reports.
    weq::WorkerTeam team(used);
    // Any helper that failed to start ends the make before a task is posted.
    if (team.Missing() > 0) {
        // The slot whose thread could not start, and the task it was to take first.
        const int32_t slot = team.Helpers();
        // Slot s takes task s first, that is row s/kinds of kind s%kinds. For example, with
        // kinds=2, slot 5 would have run row 2's second search.
        ADMN_SaveLogF(o_, "Logic Error in TDIJ_SUB_MakeTablesKVR1", "Can't create %s( thread=%d, user=%d )",
                      slot % kinds == 0 ? "TDIJ_SUB_RegularCalcThreadProc" : "TDIJ_SUB_BothCalcThreadProc", slot,
                      slot / kinds);
        return 0;
    }

    auto run_task = [&](RowWorker &worker, int32_t slot, const Task &task) {
        static const char *const kNames[kTableFileCount] = {"Time", "Dist", "Htd Time", "Htd Dist", "Time 1", "Dist 1"};
        const bool main = task.kind == 0;
        // When the hierarchies give the row exactly, fast fills the slot's cells and no search
        // runs.
        const bool fast_row = fast.Fill(slot, task.row, task.kind);
        // Only the main search computes the H rows.
        if (!fast_row) worker.Compute(task.row, main ? flags_.ucRoadFlag : flags_.ucRoadFlag1, main);
        const std::vector<TableFile> files = main ? std::vector<TableFile>{kTimeTable, kDistTable, kTimeTableH, kDistTableH}
                                                  : std::vector<TableFile>{kTimeTable1, kDistTable1};
        for (TableFile file : files)
            if (!WriteRow(file, task.row, fast_row ? fast.Cells(slot, CellsOf(file)) : worker.Row(file))) {
                ADMN_SaveLogF(nullptr,
                              main ? (file >= kTimeTableH ? "File Error in TDIJ_SUB_RegularSaveThreadProc"
                                                          : "File Error in TDIJ_SUB_RegularCalcThreadProc")
                                   : "File Error in TDIJ_SUB_BothSaveThreadProc",
                              "Can't write %s Table! tdij=%d, user=%d", kNames[file], task.kind, task.row);
                failed = true;
                break;
            }
    };
    // Each slot's helper takes the queued rows until the queue closes; what a
    // row throws fails the make and is thrown again once every helper is back.
    auto slot_loop = [&](int32_t, int64_t job) {
        const auto slot = static_cast<int32_t>(job);
        RowWorker &worker = *workers[static_cast<size_t>(slot)];
        for (;;) {
            Task task{};
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return closing || !queue.empty(); });
                // A helper returns only when the queue is closed and empty, so a queue closed
                // without dropping is drained first.
                if (queue.empty()) return;
                task = queue.front();
                queue.pop_front();
            }
            // After a failure, tasks are still popped but not run, so outstanding still falls to
            // zero.
            if (!failed.load()) {
                try {
                    run_task(worker, slot, task);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (!error) error = std::current_exception();
                    failed = true;
                }
            }
            std::lock_guard<std::mutex> lock(mutex);
            // Freeing a place wakes the producer, which waits while used tasks are queued or
            // running.
            --outstanding;
            changed.notify_all();
        }
    };
    // With drop, queued tasks are removed and taken off outstanding; in either case closing wakes
    // every helper.
    auto close_queue = [&](bool drop) {
        std::lock_guard<std::mutex> lock(mutex);
        if (drop) {
            outstanding -= static_cast<int32_t>(queue.size());
            queue.clear();
        }
        closing = true;
        changed.notify_all();
    };
    // Starts used helpers, each running slot_loop with its job index from 0 to used-1.
    team.Post(used, slot_loop);

    bool stopped = false;
    try {
        for (int32_t row = 0; row < n_ && !stopped; ++row) {
            for (int32_t kind = 0; kind < kinds; ++kind) {
                std::unique_lock<std::mutex> lock(mutex);
                // Bounds the work in flight: with used=3, a fourth task waits until one of the
                // three finishes, unless a failure is set.
                changed.wait(lock, [&] { return outstanding < used || failed.load(); });
                if (failed.load()) {
                    stopped = true;
                    break;
                }
                queue.push_back({row, kind});
                ++outstanding;
                changed.notify_all();
            }
            if (stopped) break;
            // Counted once both kinds of the row are queued, not when they finish.
            rows_done_ = row + 1;
            // Progress shows the row's origin node; Cancel stops further queueing.
            if (!Progress(row + 1, static_cast<int32_t>(o_->Sds.lpIntLoc[row]))) stopped = true;
        }
    } catch (...) {  // the progress report failed: the helpers still stop before the buffers go
        // Queued tasks are dropped and every helper is joined before the exception leaves, since
        // the helpers use this frame's locals.
        close_queue(true);
        team.Wait();
        throw;
    }
    // On a normal end the queued tasks still run; after a Cancel or failure they are dropped.
    close_queue(stopped);
    team.Wait();
    // A helper's exception is thrown again only after every helper has returned.
    if (error) std::rethrow_exception(error);
    return stopped || failed.load() ? 0 : 1;
}

int32_t Make::Run() {
    // A failed Prepare has already unloaded, so nothing is left to undo.
    if (!Prepare()) return 0;
    // From here on the end runs whatever the outcome: the network unloaded and
    // the files closed, so that the next make on the object finds it as before.
    // What the rows throw beyond a lack of memory is thrown again after it.
    std::exception_ptr error;
    int32_t result = 0;
    try {
        // A failed create closes the files made so far and returns before the tag and the final
        // log lines.
        if (!CreateFiles()) {
            CloseFiles();
            SDIJ_CloseIntLocation(o_, 0);
            DDIJ_UnloadRoadNetworks(o_);
            return 0;
        }
        // Every file says kTableBeingMade until the end, so a cut file never passes as complete.
        result = WriteHeaders(kTableBeingMade) ? 1 : 0;
        if (result) {
            // The network's calculation memory plus the location list's size, shown in MB.
            const uint64_t network = static_cast<uint64_t>(DDIJ_GetCalcMemorySize(o_)) + weq::MemSize(o_->Sds.lpIntLoc);
            char text[256];
            // The single maker prints page-rounded sizes; the multi maker prints bare bytes times
            // the slot count.
            if (single_)
                std::snprintf(text, sizeof text, "Initializing... \r\nInternal Location %ld\r\nCalcBuffer:%.1lfmb,%.1lfmb",
                              static_cast<long>(n_), Mb(network), Mb(SingleBufferPages(o_->lnCalcNode, n_)));
            else
                std::snprintf(text, sizeof text,
                              "Initializing... \r\nInternal Location %ld\r\nRoad Networks %.1lfmb\r\nCalculation Buffer %.1lfmb",
                              static_cast<long>(n_), Mb(network),
                              Mb(RowWorker::BytesFor(o_->lnCalcNode, n_) * static_cast<uint64_t>(TableThreadCount())));
            LocalLog(text);
            // A Cancel at this message ends the make before any row is searched.
            if (weq::IsProgressOpen() && !weq::ProgressMessage(text)) result = 0;
        }
        if (result) {
            TIMER_Start();
            try {
                result = single_ ? RowsSingle() : RowsMulti();
            } catch (const std::bad_alloc &) {
                ADMN_SaveLog(o_, "Can't allocate calculation buffers",
                             single_ ? "Memory Error in SDIJ_SUB_MakeTablesKVR1" : "Memory Error in TDIJ_SUB_MakeTablesKVR1");
                result = 0;
            }
        }
    } catch (...) {
        error = std::current_exception();
        result = 0;
    }
    const double seconds = TIMER_Lap() / 1000.0;
    // Unloaded before the headers, so the network is released whatever the result.
    DDIJ_UnloadRoadNetworks(o_);
    // The real N goes in last, once every row has landed.
    if (result) {
        // Rows are flushed before N is written, so N never reaches the file ahead of its rows.
        for (TableFile file : Files()) plat::FlushFileBuffers(*TableHandle(o_, file));
        if (!WriteHeaders(static_cast<uint32_t>(n_))) result = 0;
    }
    CloseFiles();
    // The result decides how the locations are closed; a failure there also makes the result 0.
    if (!SDIJ_CloseIntLocation(o_, result)) result = 0;
    // The tag is written even after a failure or a Cancel, as the Cancel test expects.
    SDIJ_WriteTableInfo(o_, kTableTag);
    const long r = rows_done_;
    // The mean divides by finished rows, so it is printed only when at least one row finished.
    if (r >= 1) LocalLogF("calculated %ld users, Time=%.3lf sec, MeanTime= %.3lf sec", r, seconds, seconds / r);
    else LocalLogF("calculated %ld users, Time=%.3lf sec", r, seconds);
    if (single_ && r >= 1) {
        const double htd = static_cast<double>(htd_ms_) / 1000.0;
        LocalLogF("HTD time = %.3lf sec, mean = %.3lf sec", htd, htd / r);
    }
    if (!single_) LocalLogF("TDIJ_SUB_MakeTablesKVR1 end %s", result ? "OK" : "ERROR");
    // Any kept exception is thrown only after the cleanup above.
    if (error) std::rethrow_exception(error);
    return result;
}

}  // namespace

// Bit 9 is the both flag and the low byte is the link mask. With the both flag, the main mask
// clears bits 0 and 1 and the second mask sets bit 0. For example, 0x0203 gives 0x00 and 0x03,
// while 0x0003 gives 0x03 for both.
MakeFlags MakeFlagsOf(uint32_t unCloseFlag) {
    MakeFlags flags{};
    flags.nBothFlag = static_cast<int32_t>((unCloseFlag >> 9) & 1);
    const uint8_t mask = static_cast<uint8_t>(unCloseFlag & 0xFF);
    flags.ucRoadFlag = flags.nBothFlag ? static_cast<uint8_t>(mask & 0xFC) : mask;
    flags.ucRoadFlag1 = flags.nBothFlag ? static_cast<uint8_t>(mask | 0x01) : mask;
    return flags;
}

int32_t SDIJ_IsForceSingle() {
    char ini[260] = "";
    KVR_ADMN_GetIniFile(ini);
    // The key defaults to 0 when absent, and any value other than exactly 1 gives 0.
    return plat::GetPrivateProfileInt("SDIJ", "FORCESINGLE", 0, ini) == 1 ? 1 : 0;
}

int32_t TableThreadCount() {
    int32_t processors = g_forced_processors.load();
    if (processors <= 0) {
        plat::SYSTEM_INFO info{};
        plat::GetSystemInfo(&info);
        processors = static_cast<int32_t>(info.dwNumberOfProcessors);
    }
    // Never fewer than two slots: a forced or reported count of 1 gives 2, and 8 gives 8.
    return std::max(2, processors);
}

void SetTableProcessorsForTest(int32_t processors) { g_forced_processors = processors; }

void SetLiteralHighwaySumsForTest(bool literal) { g_literal_highway_sums = literal; }

bool ReportTableProgress(int32_t done, int32_t total_rows, int32_t node) {
    // With no dialog open, progress always continues.
    if (!weq::IsProgressOpen()) return true;
    const long elapsed = static_cast<long>(TIMER_GetElapsed() / 1000);
    const long total = total_rows;
    // The fraction uses total-1. For example, 5 of 26 rows gives 0.2; with 10 s elapsed,
    // 10*26/5=52, times (0.8*0.25+1)=1.2 gives 62, minus 10 leaves 52 s remaining.
    double f = total > 1 ? static_cast<double>(done) / static_cast<double>(total - 1) : 1.0;
    const long remaining = std::max(
        0L, static_cast<long>(static_cast<double>(elapsed) * total / done * ((1.0 - f) * 0.25 + 1.0)) - elapsed);
    // done can reach total, which gives 26/25 for 26 rows, so the bar's fraction is capped at 1.
    f = std::min(f, 1.0);
    char counter[40];
    std::snprintf(counter, sizeof counter, "%ld/%ld", static_cast<long>(done), total);
    char text[256];
    std::snprintf(text, sizeof text, "[%s] From:%ld\r\n(%02ld:%02ld:%02ld)\r\nあと%02ld:%02ld:%02ld", counter,
                  static_cast<long>(node), elapsed / 3600, (elapsed % 3600) / 60, elapsed % 60, remaining / 3600,
                  (remaining % 3600) / 60, remaining % 60);
    // Either the message or the bar reporting Cancel gives false.
    if (!weq::ProgressMessage(text)) return false;
    return weq::ProcessBar(static_cast<float>(f)) != 0;
}

int32_t RunTableJob(HWND hWnd, const char *caption, int32_t bCancel, std::function<int32_t(HWND, bool)> job) {
    // Unpacks the std::function from the data pointer and reads FORCESINGLE each time the job
    // starts.
    auto call = [](HWND hDlg, void *data, char *) -> int32_t {
        return (*static_cast<std::function<int32_t(HWND, bool)> *>(data))(hDlg, SDIJ_IsForceSingle() != 0);
    };
    // With no caption, no dialog is opened and the job runs on the caller's thread.
    if (caption == nullptr) return call(hWnd, &job, nullptr);
    return weq::OpenModal(hWnd, caption, bCancel, call, &job, nullptr);
}

int32_t SDIJ_SUB_MakeTablesKVR1(HWND hDlg, LibObject *lpDs, int32_t byDistance, uint32_t unCloseFlag) {
    return Make(hDlg, lpDs, byDistance != 0, unCloseFlag, true).Run();
}

int32_t TDIJ_SUB_MakeTablesKVR1(HWND hDlg, LibObject *lpDs, int32_t byDistance, uint32_t unCloseFlag) {
    return Make(hDlg, lpDs, byDistance != 0, unCloseFlag, false).Run();
}

int32_t SDIJ_MakeTables(LibObject *lpDs, HWND hWnd, uint32_t key, uint32_t unCloseFlag, int32_t dialog) {
    // A key without the time bit makes distance tables.
    const bool by_distance = (key & kTimeKey) == 0;
    const char *caption =
        !dialog ? nullptr : by_distance ? "ダイクストラテーブル作成(KVR1,Distance)" : "ダイクストラテーブル作成(KVR1)";
    // Cancel is offered when a dialog is used; FORCESINGLE chooses between the single and the
    // multi maker.
    return RunTableJob(hWnd, caption, 1, [&](HWND hDlg, bool single) {
        return Make(hDlg, lpDs, by_distance, unCloseFlag, single).Run();
    });
}

}  // namespace kvr
