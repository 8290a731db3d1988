/*
 * Runs four checks of a road network's nodes, its location file and its time table, each run as a
 * modal job by the Run functions through a CheckRequest. The node checks load the network, let
 * FindStartNode search from starts on a stepped sequence until one reaches half the nodes, and
 * write the codes of the reached or unreached nodes. The location check matches each record to a
 * node through the node index, searches from a start location, checks each node's links and
 * rewrites the location file with the statuses found. The table check first restores the stored
 * internal location numbers into the location file, then reads every location-to-location cell of
 * the time table held in memory.
 */
#include "tables/table_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "formats/network_files.h"
#include "platform/ui_dialogs.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/route_dispatch.h"
#include "roadnet/stopwatch.h"
#include "roadnet/windowed_search.h"
#include "tables/locations.h"
#include "tables/table_cells.h"
#include "utility/file_io.h"
#include "utility/logs.h"
#include "utility/page_alloc.h"
#include "utility/progress.h"
#include "utility/text_format.h"
#include "utility/window_services.h"

namespace kvr {
namespace {

// Caption of the message boxes raised by the internal location number check.
constexpr char kBoxCaption[] = "Check Tables";
// Errors of one row of the table check that are logged; the next one is logged
// as an omission, the rest not at all.
constexpr int32_t kLoggedErrorsPerRow = 4;

// A line of today's KvrLib log, with or without the writer's time stamp.
void LocalLog(const std::string &text, bool stamped) { weq::SaveLocalLog(kLogSource, text.c_str(), stamped ? 1 : 0); }

// A field of n bytes as text, cut at its first NUL.
std::string Field(const char *field, size_t n) { return std::string(field, strnlen(field, n)); }

// False when the progress call returns 0; only the table check stops on that, the other checks
// ignore the result.
bool Show(const std::string &text) { return weq::ProgressMessage(text.c_str()) != 0; }
bool Bar(double fraction) { return weq::ProcessBar(static_cast<float>(fraction)) != 0; }

// Node flags of a check, one int32 per node, from the page allocator.
struct NodeFlags {
    // Sized for max(n, 0) ints, so a negative count still asks for a valid block; null on failure,
    // and each caller checks before use.
    int32_t *flags = nullptr;
    explicit NodeFlags(int32_t n) {
        flags = static_cast<int32_t *>(weq::AllocMem(static_cast<uint64_t>(std::max(n, 0)) * 4 + 64));
    }
    // Frees at scope exit; copying is deleted so the block has a single owner and is freed once.
    ~NodeFlags() { weq::FreeMem(flags); }
    NodeFlags(const NodeFlags &) = delete;
    NodeFlags &operator=(const NodeFlags &) = delete;
};

// The network of a check, unloaded when the check ends.
struct LoadedNetwork {
    LibObject *lpDs;
    bool loaded;
    // Loaded records whether the load returned nonzero; only then does the destructor unload.
    explicit LoadedNetwork(LibObject *o) : lpDs(o), loaded(DDIJ_LoadRoadNetworks(o, load_mode::kOrdinary) != 0) {}
    ~LoadedNetwork() {
        if (loaded) DDIJ_UnloadRoadNetworks(lpDs);
    }
    LoadedNetwork(const LoadedNetwork &) = delete;
    LoadedNetwork &operator=(const LoadedNetwork &) = delete;
};

// Searches by time from the node and flags the nodes it reaches; the count.
int32_t SearchAndFlag(LibObject *lpDs, int32_t start, int32_t *flags) {
    const int32_t n = lpDs->lnCalcNode;
    // A failed search leaves every flag 0 and the count 0; otherwise a node counts as reached when
    // its time from the start is below kUnreachedCell.
    const bool searched = DDIJ_CalcFullRoute(lpDs, start, 0) != 0;
    int32_t count = 0;
    for (int32_t v = 0; v < n; ++v) {
        flags[v] = searched && DDIJ_GetNodeDSecTime(lpDs, v) < kUnreachedCell ? 1 : 0;
        count += flags[v];
    }
    return count;
}

// The check's own sequence of start nodes, each from the one before; -1 at the
// start. Values outside the network are passed over by the caller.
int64_t NextStart(int64_t s, int64_t n, bool isolated) {
    // Steps by 100. Past the end the ordinary check clamps to n - 1, which then repeats and ends
    // the caller's loop; the isolated check wraps into the last 101 nodes, then into 0..4 when
    // that is negative. With n = 250 the ordinary sequence is 0, 100, 200, 249; with n = 50 the
    // isolated one is 0, 4, 3, 2, 1.
    s += 100;
    if (s >= n) s = isolated ? n - 101 + (s - n) % 101 : n - 1;
    if (isolated && s < 0) s = (s % 5 + 5) % 5;
    return s;
}

// Candidates tried once each when the sequence comes round without reaching
// half the nodes: every node either check's sequence can name.
bool Candidate(int32_t v, int32_t n) { return v % 100 == 0 || v >= n - 101 || v < 5; }

// Writes the real codes of nodes whose flag equals wanted as raw doubles in node order; false
// after logging under caption when the file can't be opened or written.
bool WriteNodeCodes(LibObject *lpDs, const char *path, const int32_t *flags, int32_t wanted, const char *caption) {
    std::vector<double> codes;
    for (int32_t v = 0; v < lpDs->lnCalcNode; ++v)
        if (flags[v] == wanted) codes.push_back(DDIJ_GetRealNodeCode(lpDs, v));
    weq::File file;
    if (!file.Open(path, weq::File::kCreate)) {
        ADMN_SaveLogF(lpDs, caption, "Can't open %s !", path);
        return false;
    }
    if (!file.Write(codes.data(), codes.size() * sizeof(double))) {
        ADMN_SaveLogF(lpDs, caption, "Can't write %s !", path);
        return false;
    }
    return true;
}

// Reads a file of the work folder, named by `name_of`, whole. False with the
// File or Memory Error line of `function` logged when there is no work folder or
// the file cannot be opened, taken into memory or read.
bool ReadWorkFile(LibObject *lpDs, int32_t (*name_of)(char *, const char *), const char *function,
                  weq::WholeFile *out) {
    char path[260] = "";
    name_of(path, lpDs->szWorkDir);
    const std::string file_error = std::string("File Error in ") + function;
    // An empty work folder is treated as an open failure without trying the path.
    switch (lpDs->szWorkDir[0] == '\0' ? weq::WholeResult::kOpenFailed : weq::ReadWholeFile(path, 64, out)) {
        case weq::WholeResult::kOk: return true;
        case weq::WholeResult::kOpenFailed:
            ADMN_SaveLogF(lpDs, file_error.c_str(), "Can't open %s", path);
            return false;
        case weq::WholeResult::kAllocFailed:
            ADMN_SaveLogF(lpDs, (std::string("Memory Error in ") + function).c_str(), "Can't Allocate memory for %s",
                          path);
            return false;
        case weq::WholeResult::kReadFailed:
            ADMN_SaveLogF(lpDs, file_error.c_str(), "Can't read %s", path);
            return false;
    }
    return false;
}

}  // namespace

StartNode FindStartNode(HWND, LibObject *lpDs, int32_t *flags, bool isolated) {
    const int32_t n = lpDs->lnCalcNode;
    // Half rounds down: with n = 7 a start that reaches 3 nodes is enough.
    const int32_t half = n / 2;
    std::fill(flags, flags + std::max(n, 0), 0);
    if (n <= 0) return {};  // one node is half of itself: it is searched

    std::vector<StartNode> tried;
    std::vector<uint8_t> done(static_cast<size_t>(n), 0);
    auto attempt = [&](int32_t s) {
        // Marks the node as tried so the candidate pass below does not search it again.
        done[s] = 1;
        const double code = DDIJ_GetRealNodeCode(lpDs, s);
        if (isolated)
            Show(weq::FormatText("Start Check from Node=%ld[%.0lf]", static_cast<long>(s), code));
        else
            Show(weq::FormatText("Start Check from Node=%ld", static_cast<long>(s)));
        Bar(0.33);
        const int32_t count = SearchAndFlag(lpDs, s, flags);
        if (isolated) {
            Show(weq::FormatText("End Check from Node=%ld[%.0lf] : Isolated Node = %ld : Total Node = %ld", static_cast<long>(s),
                        code, static_cast<long>(n - count), static_cast<long>(n)));
            Bar(0.66);
        }
        // Every search is recorded with its count so the fallback can pick the best one.
        tried.push_back({s, count});
        return count >= half;
    };

    std::set<int64_t> seen;
    // Stops the first time the sequence repeats a value and skips values outside the network; its
    // first value is always node 0, so with n > 0 at least one search runs.
    for (int64_t s = NextStart(-100, n, isolated); seen.insert(s).second; s = NextStart(s, n, isolated)) {
        if (s < 0 || s >= n) continue;
        if (attempt(static_cast<int32_t>(s))) return tried.back();
    }
    // Tries the remaining sequence-style nodes the loop above never reached.
    for (int32_t v = 0; v < n; ++v) {
        if (done[v] || !Candidate(v, n)) continue;
        if (attempt(v)) return tried.back();
    }

    // No start reaches half the nodes: the one that reaches the most.
    StartNode best = tried.front();
    // tried is never empty here, since node 0 was always searched; the most reached wins, and ties
    // go to the lower node number.
    for (const StartNode &t : tried)
        if (t.reached > best.reached || (t.reached == best.reached && t.node < best.node)) best = t;
    ADMN_SaveLogF(lpDs, isolated ? "Message in CBLOC_CheckIsolateNode" : "Message in CBLOC_CanBeLocationNode",
                  "No start node reaches half of the %ld nodes: Node=%ld[%.0lf] reaches the most (%ld)",
                  static_cast<long>(n), static_cast<long>(best.node), DDIJ_GetRealNodeCode(lpDs, best.node),
                  static_cast<long>(best.reached));
    // The flags hold the last search, so it is redone for best when that differs; the flags
    // returned always match best.
    if (tried.back().node != best.node) SearchAndFlag(lpDs, best.node, flags);
    return best;
}

int32_t CBLOC_CanBeLocationNode(HWND hDlg, LibObject *lpDs, const char *lpszNodeFile) {
    weq::SetWaitCursor();
    // The progress text and bar are reset only when a progress window is already open.
    if (weq::IsProgressOpen()) {
        Show("Initializing...");
        Bar(0.0);
    }
    LoadedNetwork network(lpDs);
    if (!network.loaded) return 0;
    NodeFlags marks(lpDs->lnCalcNode);
    if (marks.flags == nullptr) {
        ADMN_SaveLog(lpDs, "Can't allocate memory for lpNodeCheck!", "Memory Error in CBLOC_CanBeLocationNode");
        return 0;
    }
    // Flags come back 1 for nodes reached from the chosen start.
    const StartNode start = FindStartNode(hDlg, lpDs, marks.flags, false);
    Show(weq::FormatText("Outputting %ld node code", static_cast<long>(start.reached)));
    Bar(0.66);
    // The node file is optional; it lists the codes of the reached nodes.
    if (lpszNodeFile != nullptr)
        WriteNodeCodes(lpDs, lpszNodeFile, marks.flags, 1, "File Error in CBLOC_CanBeLocationNode");
    Bar(1.0);
    // Returns 1 once the network loaded and the flags were allocated, however many nodes were
    // reached.
    return 1;
}

int32_t CBLOC_CheckIsolateNode(HWND hDlg, LibObject *lpDs, const char *lpszNodeFile) {
    weq::SetWaitCursor();
    Show("Initializing...");
    Bar(0.0);
    LoadedNetwork network(lpDs);
    if (!network.loaded) return 0;
    const int32_t n = lpDs->lnCalcNode;
    NodeFlags marks(n);
    if (marks.flags == nullptr) {
        ADMN_SaveLog(lpDs, "Can't allocate memory for lpNodeCheck!", "Memory Error in CBLOC_CheckIsolateNode");
        return 0;
    }
    const StartNode start = FindStartNode(hDlg, lpDs, marks.flags, true);
    // Returns 1 only when the start reaches every node; otherwise the log and the node file list
    // the rest and the result is 0.
    if (start.reached == n) {
        Bar(1.0);
        return 1;
    }
    // The log is erased first so it holds only this run.
    weq::EraseLocalLog(kLogSource);
    LocalLog("Start log of Checking Isolated Nodes..", true);
    LocalLog(weq::FormatText("%ld nodes are isolated from %ld[%.0lf]", static_cast<long>(n - start.reached),
                    static_cast<long>(start.node), start.node >= 0 ? DDIJ_GetRealNodeCode(lpDs, start.node) : 0.0),
             false);
    // Nodes with flag 0, those the start did not reach, are written.
    if (lpszNodeFile != nullptr)
        WriteNodeCodes(lpDs, lpszNodeFile, marks.flags, 0, "File Error in CBLOC_CheckIsolatedNode");
    LocalLog("End of log.", true);
    Bar(1.0);
    return 0;
}

int32_t CLOC_CheckLocationNode(LibObject *lpDs, int32_t count, LocationRecord *records) {
    weq::WholeFile index;
    // -1 when the node index cannot be read; otherwise the count of non-blank records whose node
    // code is not in the index.
    if (!ReadWorkFile(lpDs, FNAME_GetNodeIdxFileName, "CLOC_CheckLocationNode", &index)) return -1;
    const NodeIndex *nodes = index.As<NodeIndex>();
    // Entries counted from the file size, capped to fit the int32 range of the search.
    const auto entries = static_cast<int32_t>(std::min<uint64_t>(index.bytes / sizeof(NodeIndex), INT32_MAX));
    int32_t missing = 0;
    for (int32_t r = 0; r < count; ++r) {
        LocationRecord &rec = records[r];
        rec.nodeCode = LocationNodeCode(rec);
        // The lambda gives WindowedSearch the code of index entry i; a negative result means the
        // code was not found.
        const int32_t at = WindowedSearch(entries, kMemoryWindow, rec.nodeCode, [nodes](int32_t i, double *code) {
            *code = nodes[i].code;
            return true;
        });
        rec.intNode = at >= 0 ? nodes[at].node : -1;
        rec.status = at >= 0 ? kLocationOk : kLocationNoNode;
        // Blank records are still marked NoNode but are not counted.
        if (at < 0 && !CLOC_IsBlankLocation(rec)) ++missing;
    }
    return missing;
}

int32_t CLOC_CheckLocationLinkage(LibObject *lpDs, int32_t count, LocationRecord *records) {
    weq::WholeFile calc;
    if (!ReadWorkFile(lpDs, FNAME_GetMapCalcFileName, "CLOC_CheckLocationLinkage", &calc)) return -1;
    const CalcNode *calc_nodes = calc.As<CalcNode>();
    const int64_t in_file = static_cast<int64_t>(calc.bytes / sizeof(CalcNode));
    int32_t marked = 0;
    for (int32_t r = 0; r < count; ++r) {
        LocationRecord &rec = records[r];
        const int32_t v = rec.intNode;
        // Only records that passed the node check, are not blank and whose node lies in both the
        // network and the calc file are examined.
        if (rec.status != kLocationOk || CLOC_IsBlankLocation(rec) || v < 0 || v >= lpDs->lnCalcNode || v >= in_file)
            continue;
        const CalcNode &node = calc_nodes[v];
        bool isolated = node.neighbour[0] == -1;  // no link at all
        // Minimums over used slots only; each stays 0xFFFF when every used slot holds 0xFFFF.
        uint16_t min_time = 0xFFFF, min_dist = 0xFFFF;
        for (int k = 0; k < kSlotCount; ++k) {
            if (node.neighbour[k] == -1) continue;
            min_time = std::min(min_time, node.time[k]);
            min_dist = std::min(min_dist, node.dist[k]);
        }
        // Every way out closed.
        if (!isolated && (min_time == 0xFFFF || min_dist == 0xFFFF)) isolated = true;
        // The cheapest way out comes straight back.
        for (int k = 0; k < kSlotCount && !isolated; ++k)
            if (node.neighbour[k] == v && (node.time[k] <= min_time || node.dist[k] <= min_dist)) isolated = true;
        // For node 7 with neighbours {7, 12}, times {5, 9} and distances {40, 30}, the minimum
        // time is 5 and slot 0 returns to 7 at that time, so the node is marked.
        if (isolated) {
            rec.status = kLocationIsolated;
            ++marked;
        }
    }
    // Counts only records marked here; records already marked isolated are skipped by the status
    // test.
    return marked;
}

namespace {

// The start location: the first usable record of group "00", else the first
// usable record; -1 when none.
int32_t StartLocation(const LibObject *lpDs, const std::vector<LocationRecord> &records) {
    // Usable means it passed the node check, is not blank and names a node inside the network.
    auto usable = [&](const LocationRecord &rec) {
        return rec.status == kLocationOk && !CLOC_IsBlankLocation(rec) && rec.intNode >= 0 &&
               rec.intNode < lpDs->lnCalcNode;
    };
    for (size_t r = 0; r < records.size(); ++r)
        if (usable(records[r]) && Field(records[r].groupCode, 3) == "00") return static_cast<int32_t>(r);
    for (size_t r = 0; r < records.size(); ++r)
        if (usable(records[r])) return static_cast<int32_t>(r);
    return -1;
}

std::string LocationLine(const char *what, size_t r, const LocationRecord &rec) {
    // Record index padded to three digits, node code printed as a 14-digit zero-padded integer.
    return weq::FormatText("%s Location %03ld[%s-%s] Node[%014.0lf]", what, static_cast<long>(r),
                  Field(rec.groupCode, 3).c_str(), Field(rec.locationCode, 16).c_str(), rec.nodeCode);
}

}  // namespace

int32_t CLOC_CheckLocationData(HWND, LibObject *lpDs) {
    TIMER_Start();
    weq::SetWaitCursor();
    Show("Initializing...");
    Bar(0.0);
    const std::string path = LocationFilePath(lpDs);
    std::vector<LocationRecord> records;
    // On this and the following early returns the location file is not rewritten.
    if (!ReadLocationFileLogged(lpDs, path, "File Error", &records)) return 0;
    // The record count must fit the int32 counts used below.
    if (records.size() > static_cast<size_t>(INT32_MAX)) return 0;
    const auto count = static_cast<int32_t>(records.size());
    LoadedNetwork network(lpDs);
    if (!network.loaded) return 0;

    Show("ロケーションのノード番号を検証中...");
    // Fills each record's node number and marks misses NoNode; -1 means the index could not be
    // read and the check ends with 0.
    const int32_t missing = CLOC_CheckLocationNode(lpDs, count, records.data());
    Bar(0.25);
    if (missing < 0) return 0;
    int32_t problems = missing;

    // No usable start location ends the check with 0 before any search.
    const int32_t start = StartLocation(lpDs, records);
    if (start < 0) return 0;
    const LocationRecord &from = records[start];
    Show(weq::FormatText("ロケーション検証中...\r\nfrom Location[%s-%s](%ld)\r\nNode[%014.0lf](%ld)",
                Field(from.groupCode, 3).c_str(), Field(from.locationCode, 16).c_str(), static_cast<long>(start),
                from.nodeCode, static_cast<long>(from.intNode)));
    Bar(0.5);
    // One search from the start location's node; every other Ok record must be reached by it.
    const bool searched = DDIJ_CalcFullRoute(lpDs, from.intNode, 0) != 0;
    for (int32_t r = 0; r < count; ++r) {
        LocationRecord &rec = records[r];
        if (CLOC_IsBlankLocation(rec) || rec.status != kLocationOk) continue;
        const bool inside = rec.intNode >= 0 && rec.intNode < lpDs->lnCalcNode;
        // A record passes only when the search succeeded and its node's time is below
        // kUnreachedCell; anything else is marked isolated and counted.
        if (searched && inside && DDIJ_GetNodeDSecTime(lpDs, rec.intNode) < kUnreachedCell) continue;
        ++problems;
        Show(weq::FormatText("Error=%ld (Loc=%ld)", static_cast<long>(problems), static_cast<long>(r)));
        rec.status = kLocationIsolated;
    }

    Show("ロケーションのノードリンケージを検証中...");
    Bar(0.75);
    // Records just marked isolated no longer have Ok status, so the linkage check skips them and
    // none is counted twice.
    const int32_t linkage = CLOC_CheckLocationLinkage(lpDs, count, records.data());
    // A negative result, an unreadable calc file, adds nothing.
    if (linkage > 0) problems += linkage;
    Bar(0.75);

    if (problems >= 1) {
        Show(weq::FormatText("ログ出力中... (%ld recs)", static_cast<long>(problems)));
        Bar(0.75);
        weq::EraseLocalLog(kLogSource);
        LocalLog(weq::FormatText("These %ld locations have problems.", static_cast<long>(problems)), true);
        LocalLog(weq::FormatText("( Start from Location %ld[%s-%s] Node[%014.0lf] )", static_cast<long>(start),
                        Field(from.groupCode, 3).c_str(), Field(from.locationCode, 16).c_str(), from.nodeCode),
                 false);
        // Lists each non-blank record by its status; records still Ok are left out.
        for (int32_t r = 0; r < count; ++r) {
            const LocationRecord &rec = records[r];
            if (CLOC_IsBlankLocation(rec)) continue;
            if (rec.status == kLocationNoNode) LocalLog(LocationLine("*** No Node ***", r, rec), false);
            if (rec.status == kLocationIsolated) LocalLog(LocationLine("*** Isolated ***", r, rec), false);
        }
        LocalLog("End of Listing.", true);
    }
    const uint32_t lap = TIMER_Lap();
    // The lap is divided by 1000 for display: 1530 shows as 1.53sec.
    Show(weq::FormatText("ロケーション検証終了(%.2fsec)", static_cast<double>(static_cast<float>(lap) / 1000.0f)));
    Bar(1.0);
    // The statuses are written back to the location file whatever the outcome; a failed rewrite
    // counts as one more problem.
    switch (RewriteFile(path, records.data(), records.size() * sizeof(LocationRecord))) {
        case Rewrite::kDone: break;
        case Rewrite::kNotOpened:
            ADMN_SaveLogF(lpDs, "File Error", "Can't open %s !", path.c_str());
            ++problems;
            break;
        case Rewrite::kNotWritten:
            ADMN_SaveLogF(lpDs, "File Error", "Can't write %s !", path.c_str());
            ++problems;
            break;
    }
    // 1 only when no record had a problem and the rewrite succeeded.
    return problems == 0 ? 1 : 0;
}

int32_t CTBL_CheckInternalLocationNumber(LibObject *lpDs, HWND owner) {
    constexpr char kCaption[] = "File Error in CTBL_CheckInternalLocationNumber";
    const std::string path = LocationFilePath(lpDs);
    weq::WholeFile whole;
    // An empty location path counts as an open failure.
    switch (path.empty() ? weq::WholeResult::kOpenFailed : weq::ReadWholeFile(path, 64, &whole)) {
        case weq::WholeResult::kOk: break;
        case weq::WholeResult::kOpenFailed:
            ADMN_SaveLogF(lpDs, kCaption, "Can't open the location file : %s!", path.c_str());
            return 0;
        case weq::WholeResult::kAllocFailed:
            ADMN_SaveLogF(lpDs, "Memory Error in CTBL_CheckInternalLocationNumber",
                          "Can't allocate the memory for %s!", path.c_str());
            return 0;
        case weq::WholeResult::kReadFailed:
            ADMN_SaveLogF(lpDs, kCaption, "Can't read the location file : %s!", path.c_str());
            return 0;
    }
    // Records are used in place inside the buffer just read, so repairs below change that buffer
    // before it is rewritten.
    const uint64_t count = whole.bytes / sizeof(LocationRecord);
    LocationRecord *records = whole.As<LocationRecord>();

    const std::string idx = IntLocFilePath(lpDs);
    weq::File numbers;
    // An empty table folder is refused like a failed open.
    if (lpDs->szDijWorkDir[0] == '\0' || !numbers.Open(idx, weq::File::kRead)) {
        ADMN_SaveLogF(lpDs, kCaption, "Can't open %s (INTLOC.IDX)!", idx.c_str());
        return 0;
    }
    // Logs the mismatch, shows two error boxes and returns 0.
    auto refuse = [&]() {
        constexpr char kMismatch[] = "The Location File does NOT go with the Tables!";
        LocalLog(kMismatch, true);
        plat::MessageBox(owner, kMismatch, kBoxCaption, plat::MB_OK | plat::MB_ICONERROR);
        plat::MessageBox(owner, "ダイクストラテーブルを作成しなおして下さい", kBoxCaption,
                         plat::MB_OK | plat::MB_ICONERROR);
        return 0;
    };
    const int64_t idx_size = weq::FileSize(idx);
    // The index holds one 4-byte number per location record: 100 records need a 400-byte index.
    if (idx_size < 0 || static_cast<uint64_t>(idx_size) / 4 != count) {
        LocalLog(weq::FormatText("Size of location (%ld) is invalid!", static_cast<long>(count)), false);
        return refuse();
    }
    std::vector<uint32_t> stored(count);
    if (numbers.Read(stored.data(), count * 4) != count * 4) {
        ADMN_SaveLogF(lpDs, kCaption, "Can't read %s (INTLOC.IDX)!", idx.c_str());
        return refuse();
    }
    numbers.Close();

    int32_t repaired = 0;
    for (uint64_t r = 0; r < count; ++r) {
        // Compared as unsigned 32-bit values, the type of the stored numbers.
        if (static_cast<uint32_t>(records[r].intLoc) == stored[r]) continue;
        records[r].intLoc = static_cast<int32_t>(stored[r]);
        ++repaired;
    }
    // The location file is rewritten only when at least one number changed.
    if (repaired > 0) {
        plat::MessageBox(owner,
                         weq::FormatText("%d 個のロケーションのデータを修復しました。\r\n"
                                "ダイクストラテーブルを再度作成することをお勧めします",
                                repaired)
                             .c_str(),
                         kBoxCaption, plat::MB_OK | plat::MB_ICONINFORMATION);
        LocalLog(weq::FormatText("Problems in %d locations are successfully resumed.", repaired), true);
        switch (RewriteFile(path, records, count * sizeof(LocationRecord))) {
            case Rewrite::kDone: break;
            case Rewrite::kNotOpened:
                ADMN_SaveLogF(lpDs, kCaption, "Can't open the location file : %s!", path.c_str());
                return 0;
            case Rewrite::kNotWritten:
                ADMN_SaveLogF(lpDs, kCaption, "Can't write the location file : %s!", path.c_str());
                return 0;
        }
    }
    return 1;
}

int32_t CTBL_CheckTables(HWND hDlg, LibObject *lpDs) {
    Bar(0.0);
    Show("ロケーションファイルの検証中...");
    // Stored internal numbers are restored into the location file before its records are loaded.
    if (!CTBL_CheckInternalLocationNumber(lpDs, hDlg)) return 0;
    if (!SDIJ_LoadLocationRecords(lpDs)) return 0;
    Show("Loading Time Table...");
    // On this failure only the location records are freed here; from the Release guard on, both
    // are freed at every return.
    if (!SDIJ_LoadTableMemory(lpDs)) {
        SDIJ_FreeLocationRecords(lpDs);
        return 0;
    }
    struct Release {
        LibObject *lpDs;
        ~Release() {
            SDIJ_FreeLocationRecords(lpDs);
            SDIJ_FreeTableMemory(lpDs);
        }
    } release{lpDs};

    const int32_t count = lpDs->Sds.lnLocation;
    int64_t errors = 0;
    for (int32_t i = 0; i < count; ++i) {
        const bool go_on = Show(weq::FormatText("検証中...\r\nLocation %ld", static_cast<long>(i)));
        // A false from the progress text or bar ends the scan, and with no error found by then the
        // result is still 1; a count of 0 skips the loop and returns 1.
        if (!go_on || !Bar(static_cast<double>(i) / count)) break;
        const int32_t from = SDIJ_GetIntLocOfRecord(lpDs, i);
        int32_t row_errors = 0;
        for (int32_t j = 0; j < count; ++j) {
            const int32_t to = SDIJ_GetIntLocOfRecord(lpDs, j);
            // Every pair of records, a record with itself included, is looked up by internal
            // location number in the memory table.
            const auto cell = static_cast<int32_t>(SDIJ_GetMemTimeCell(lpDs, from, to));
            // Valid cells run from 0 to below kUnreachedCell after the cast to int32; values from
            // 2^31 up read as negative and count as errors.
            if (cell >= 0 && cell < static_cast<int32_t>(kUnreachedCell)) continue;
            const std::string text =
                weq::FormatText("Error! From %ld(%.0lf) To %ld(%.0lf) : %ld[1/10sec]", static_cast<long>(i),
                       SDIJ_GetIntLocNodeCode(lpDs, from), static_cast<long>(j), SDIJ_GetIntLocNodeCode(lpDs, to),
                       static_cast<long>(cell));
            // The log is erased and headed at the first error only, so it lists just this run.
            if (errors++ == 0) {
                weq::EraseLocalLog(kLogSource);
                LocalLog("Start log of CheckTables...", true);
            }
            // A row with 7 errors logs 4 lines, then one omission line; the other two are only
            // shown.
            if (row_errors < kLoggedErrorsPerRow)
                LocalLog(text, false);
            else if (row_errors == kLoggedErrorsPerRow)
                LocalLog("...log is omitted...", false);
            ++row_errors;
            // Each error is also shown; a false from Show closes the log and ends the check with
            // 0.
            if (!Show(text)) {
                LocalLog("End of Listing.", true);
                return 0;
            }
        }
    }
    // 1 only when the scan found no error cell.
    if (errors == 0) return 1;
    LocalLog("End of Listing.", true);
    return 0;
}

namespace {

struct CheckRequest {
    LibObject *lpDs;
    const char *node_file;
};

// Adapts the modal job signature: data is the CheckRequest built by the matching Run function.
int32_t CanBeLocationNodeJob(HWND hDlg, void *data, char *) {
    const auto *request = static_cast<const CheckRequest *>(data);
    return CBLOC_CanBeLocationNode(hDlg, request->lpDs, request->node_file);
}
int32_t CheckIsolateNodeJob(HWND hDlg, void *data, char *) {
    const auto *request = static_cast<const CheckRequest *>(data);
    return CBLOC_CheckIsolateNode(hDlg, request->lpDs, request->node_file);
}
int32_t CheckLocationDataJob(HWND hDlg, void *data, char *) {
    return CLOC_CheckLocationData(hDlg, static_cast<const CheckRequest *>(data)->lpDs);
}
int32_t CheckTablesJob(HWND hDlg, void *data, char *) {
    return CTBL_CheckTables(hDlg, static_cast<const CheckRequest *>(data)->lpDs);
}

}  // namespace

// The request lives on this function's stack and is passed by address to the job.
int32_t RunCanBeLocationNode(LibObject *lpDs, HWND hWnd, const char *lpszNodeFile) {
    CheckRequest request{lpDs, lpszNodeFile};
    return weq::OpenModal(hWnd, "Check Available Nodes", 0, CanBeLocationNodeJob, &request, nullptr);
}
int32_t RunCheckIsolateNode(LibObject *lpDs, HWND hWnd, const char *lpszNodeFile) {
    CheckRequest request{lpDs, lpszNodeFile};
    return weq::OpenModal(hWnd, "Check Isolated Nodes", 0, CheckIsolateNodeJob, &request, nullptr);
}
int32_t RunCheckLocationData(LibObject *lpDs, HWND hWnd) {
    CheckRequest request{lpDs, nullptr};
    return weq::OpenModal(hWnd, "ロケーションチェック", 0, CheckLocationDataJob, &request, nullptr);
}
int32_t RunCheckTables(LibObject *lpDs, HWND hWnd) {
    CheckRequest request{lpDs, nullptr};
    return weq::OpenModal(hWnd, "ダイクストラテーブル検証", 1, CheckTablesJob, &request, nullptr);
}

}  // namespace kvr
