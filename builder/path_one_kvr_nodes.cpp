// The road points: the node store from the [NODE] files (rows, or MID rows with
// the MIF's point objects), then their coordinates from the [NODEXY] files.
#include <cstring>
#include <strings.h>

#include "builder/code_index.h"
#include "builder/path_one_kvr.h"
#include "builder/path_one_kvr_common.h"
#include "formats/real_code.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "builder/work_io.h"
#include "platform/file.h"

namespace kvr {
namespace {

// Appends the rows of one [NODE] file; false after a reported failure.
bool ReadNodeFile(int n, const std::string &listed, bool mif_mode, const std::string &store_path, int32_t cl,
                  const char *ini, int64_t *written) {
    // In MIF mode the listed path is the MIF, which is opened for its point objects, and the rows
    // come from the MID found through MidOf; otherwise the listed file itself gives the rows. Only
    // kCantOpen is reported here; any other status that is not kOk returns false with no message
    // from this function.
    SourceFile mif(listed);
    std::string row_path = listed;
    if (mif_mode) {
        MifOpen opened = OpenMifSource(mif, ini);
        if (opened == MifOpen::kCantOpen)
            ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't open the node MIF (FILE%02d) [%s] !", n,
                    listed.c_str());
        if (opened != MifOpen::kOk) return false;
        row_path = MidOf(listed);
    }
    SourceFile rows(row_path);
    if (!rows.Open()) {
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't open the node MID (FILE%02d) [%s] !", n,
                row_path.c_str());
        return false;
    }
    // OPEN_ALWAYS opens the store or creates it when absent, and the handle is closed at once, so
    // the read-write File open below finds an existing file. The first file of a step creates the
    // store, because KvrReadNodeRecord deletes it before the loop.
    HANDLE h = plat::CreateFile(store_path.c_str(), plat::GENERIC_READ | plat::GENERIC_WRITE, 0, plat::OPEN_ALWAYS, 0);
    File store;
    if (h == plat::INVALID_HANDLE_VALUE) {
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't open the NodeStorage (%s) at %02d !",
                store_path.c_str(), n);
        return false;
    }
    plat::CloseHandle(h);
    // SeekEnd makes each file's rows land after those of the files before it in the same store.
    if (!store.Open(store_path, File::kReadWrite) || !store.SeekEnd()) {
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't open the NodeStorage (%s) at %02d !",
                store_path.c_str(), n);
        return false;
    }
    // Records are buffered up to 4096 at a time. Each flush adds the count it wrote to *written,
    // which carries over between files.
    std::vector<NodeStore> batch;
    batch.reserve(4096);
    // The row number r is used only in the write-failure message.
    auto flush = [&](int32_t r) {
        if (batch.empty()) return true;
        if (store.Write(batch.data(), batch.size() * sizeof(NodeStore))) {
            *written += static_cast<int64_t>(batch.size());
            batch.clear();
            return true;
        }
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't write the NodeStorage (%s) at %02d, %d !",
                store_path.c_str(), n, r);
        return false;
    };
    // Every 5000 rows, starting at row 0, the batch is written and the progress text is set. At
    // row 0 the batch is empty, so the flush does nothing. A false return from SetProgressText
    // also ends the file with failure.
    for (int32_t r = 0;; ++r) {
        if (r % 5000 == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "Reading Node Record (%d)...", r);
            if (!flush(r) || !SetProgressText(text)) return false;
        }
        NodeStore record;
        // GetNodeRecord zero-fills the record first, so missing columns, including the coordinates
        // in columns 13 and 14, read as 0.
        RowRead got = GetNodeRecord(rows, &record, cl);
        if (got == RowRead::kBad) {
            ReportBadRow(nullptr, rows, "Data Error in BRN_KVR_ReadNodeRecord");
            return false;
        }
        if (got == RowRead::kEnd) break;
        // Each MID row takes the next point object of the MIF. A "none" object leaves the
        // coordinates read from the row's columns in place.
        if (mif_mode) {
            got = GetMifPoint(mif, &record);
            if (got == RowRead::kBad) {
                ReportBadRow(nullptr, mif, "Data Error in BRN_KVR_ReadNodeRecord");
                return false;
            }
            if (got == RowRead::kEnd) break;  // rows without an object are not stored
            // Both coordinates at 0 means a "none" object met a row with no coordinate columns.
            // The step stops here and names the listed file and the 1-based row number r + 1.
            if (record.x == 0 && record.y == 0) {
                ReportF(nullptr, "Data Error in BRN_KVR_ReadNodeRecord", kStyleTaskModalStop,
                        "道路点オブジェクトがありません！\r\n%s (rec=%d)", listed.c_str(), r + 1);
                return false;
            }
        }
        batch.push_back(record);
        // A full batch is written at once, so at most 4096 records are held between the 5000-row
        // flushes.
        if (batch.size() == 4096 && !flush(r)) return false;
    }
    // Writes what is left after the last row. The 0 stands in only for the row number in a failure
    // message.
    return flush(0);
}

}  // namespace

// Returns 1 only when at least one [NODE] file is listed and every file is read. With no files the
// store is left alone, the step returns 0 with no message box, and the log says "end ERROR : set
// counter = 0".
int KvrReadNodeRecord(const char *ini) {
    if (!StepText("Setting Node Storage...")) return 0;
    const int32_t cl = StepCodeLength(ini);
    // A code length of 0 marks an unusable setting, and the step stops before any file is touched.
    if (cl == 0) return 0;
    const std::vector<std::string> files = SourcePaths(ini, "NODE");
    const bool mif_mode = SettingInt(ini, "NODE", "MIF", 0) != 0;
    const std::string store_path = NetworkFile(ini, kNodeStoreFile);
    bool ok = !files.empty();
    // Deleted only when there are files to read, because ReadNodeFile appends, and a store left
    // from an earlier run would otherwise keep its rows.
    if (ok) plat::DeleteFile(store_path.c_str());
    int64_t written = 0;
    for (size_t i = 0; ok && i < files.size(); ++i)
        ok = ReadNodeFile(static_cast<int>(i + 1), files[i], mif_mode, store_path, cl, ini, &written);
    LogFormat(true, "Setting Node Storage end %s : set counter = %d", ok ? "OK" : "ERROR",
              static_cast<int32_t>(written));
    return ok ? 1 : 0;
}

// Needs the store written by KvrReadNodeRecord. The step is skipped with success (1) in MIF mode,
// where the MIF gives the coordinates, and when [NODEXY] lists fewer than one file.
int KvrSetNodeXYData(HWND owner, const char *ini) {
    if (SettingInt(ini, "NODE", "MIF", 0) != 0 || SettingInt(ini, "NODEXY", "FILENUM", 0) < 1) return 1;
    if (!StepText("Setting Node XY...")) return 0;
    const int32_t cl = StepCodeLength(ini);
    if (cl == 0) return 0;
    const std::string store_path = NetworkFile(ini, kNodeStoreFile);
    const int64_t count = FileRecordCount(store_path, sizeof(NodeStore));
    // An empty or missing store fails the step here without a message.
    if (count < 1) return 0;
    constexpr char kCaption[] = "File Error in BRN_KVR_SetNodeXYData";
    PageArray<NodeStore> nodes;
    PageArray<CommonIndex> index;
    // The whole store and an index of the same length are held in memory, so memory grows with the
    // node count.
    if (!nodes.Allocate(static_cast<uint64_t>(count)) || !index.Allocate(static_cast<uint64_t>(count))) {
        ReportError(owner, "Can't allocate the memory for the node store and the index !",
                    "Memory Error in BRN_KVR_SetNodeXYData", kStyleStop);
        return 0;
    }
    {
        File in(store_path, File::kRead);
        if (!in.IsOpen() || !in.ReadRecord(nodes.get(), static_cast<size_t>(count) * sizeof(NodeStore))) {
            ReportError(owner, "Can't read the node store and the index !", kCaption, kStyleStop);
            return 0;
        }
    }
    // Each index entry pairs a node code with that node's position in the store, so a search by
    // code leads to the node to update.
    for (int64_t i = 0; i < count; ++i) index[i] = {nodes[i].nodeCode, static_cast<int32_t>(i), 0};
    // The index is sorted by code before any SearchCommonIndex call below.
    if (!SortCommonIndex(count, index.get(), cl)) return 0;

    int64_t set = 0;
    bool ok = true;
    const std::vector<std::string> files = SourcePaths(ini, "NODEXY");
    for (size_t i = 0; ok && i < files.size(); ++i) {
        SourceFile file(files[i]);
        if (!file.Open()) {
            ReportF(owner, kCaption, kStyleTaskModalStop, "Can't open the Node XY data (FILE%02d) [%s] !",
                    static_cast<int>(i + 1), files[i].c_str());
            ok = false;
            break;
        }
        NodeStore row;
        for (;;) {
            RowRead got = GetNodeXYRecord(file, &row, cl);
            if (got == RowRead::kEnd) break;
            if (got == RowRead::kBad) {
                ReportBadRow(owner, file, kCaption);
                ok = false;
                break;
            }
            // Rows with a zero code, and codes not found in the store, are passed over without a
            // message. When a code appears in several rows, the later row's coordinates win.
            if (IsZeroCode(row.nodeCode, cl)) continue;
            int32_t at = SearchCommonIndex(row.nodeCode, count, index.get(), cl);
            if (at < 0) continue;
            nodes[at].x = row.x;
            nodes[at].y = row.y;
            // Counts applied rows, not distinct nodes. Two rows for the same code add 2.
            ++set;
        }
    }
    // The store is rewritten whole, and only when every XY file was read. After any failure the
    // file keeps its earlier contents.
    if (ok && !WriteWholeFile(store_path, nodes.get(), static_cast<uint64_t>(count) * sizeof(NodeStore))) {
        ReportError(owner, "Can't write the node store !", kCaption, kStyleStop);
        ok = false;
    }
    LogFormat(true, "Setting Node XY end %s : set count = %d", ok ? "OK" : "ERROR", static_cast<int32_t>(set));
    return ok ? 1 : 0;
}

}  // namespace kvr
