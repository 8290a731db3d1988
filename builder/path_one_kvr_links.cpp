// The road sections: the link store from the [LINK] files, then the speeds of the
// [LINKSPEED] files.
#include <cstring>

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

// Builds the link store file from the [LINK] source rows, then lays the speeds from the
// [LINKSPEED] files over it. KvrReadLinkRecord deletes the store and then calls ReadLinkFile for
// each source file; ReadLinkFile appends the parsed records in batches and adds them to a shared
// count. KvrSetLinkSpeedData then reads the whole store into memory and builds an index of link
// codes sorted by code. It looks up each speed row by code, copies its speeds in the matching
// direction and rewrites the store. Both steps take their default speeds from the DEFAULTSPEED
// keys SPEEDA and SPEEDB (0 when absent) and return 1 on success, 0 on failure.
uint16_t DefaultSpeed(const char *ini, const char *key) {
    return static_cast<uint16_t>(SettingInt(ini, "DEFAULTSPEED", key, 0));
}

bool ReadLinkFile(int n, const std::string &row_path, const std::string &store_path, int32_t cl, uint16_t speed_a,
                  uint16_t speed_b, int64_t *written) {
    SourceFile rows(row_path);
    if (!rows.Open()) {
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't open the link data (FILE%02d) [%s] !", n,
                row_path.c_str());
        return false;
    }
    // OPEN_ALWAYS creates the store if it is missing, so the read-write open below finds a file;
    // the handle is closed at once and only its validity is kept.
    HANDLE h = plat::CreateFile(store_path.c_str(), plat::GENERIC_READ | plat::GENERIC_WRITE, 0, plat::OPEN_ALWAYS, 0);
    if (h != plat::INVALID_HANDLE_VALUE) plat::CloseHandle(h);
    File store;
    // Seeking to the end makes each file's records follow those written for earlier files.
    if (h == plat::INVALID_HANDLE_VALUE || !store.Open(store_path, File::kReadWrite) || !store.SeekEnd()) {
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't open the LinkStorage (%s) at %02d !",
                store_path.c_str(), n);
        return false;
    }
    std::vector<LinkStore> batch;
    batch.reserve(4096);
    // An empty batch counts as success; r appears only in the error text, and *written grows only
    // by records actually written.
    auto flush = [&](int32_t r) {
        if (batch.empty()) return true;
        if (store.Write(batch.data(), batch.size() * sizeof(LinkStore))) {
            *written += static_cast<int64_t>(batch.size());
            batch.clear();
            return true;
        }
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't write the LinkStorage (%s) at %02d, %d !",
                store_path.c_str(), n, r);
        return false;
    };
    for (int32_t r = 0;; ++r) {
        // On row 0 and every 5000th row after it, the pending batch is flushed and the progress
        // text updated; a false from SetProgressText ends the read as a failure.
        if (r % 5000 == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "Reading Link Records (%d)...", r);
            if (!flush(r) || !SetProgressText(text)) return false;
        }
        LinkStore record;
        RowRead got = GetLinkRecord(rows, &record, cl, speed_a, speed_b);
        if (got == RowRead::kBad) {
            ReportBadRow(nullptr, rows, "Data Error in BRN_KVR_ReadLinkRecord");
            return false;
        }
        if (got == RowRead::kEnd) break;
        batch.push_back(record);
        // Caps memory at 4096 pending records, so rows 0..4095 are written once the 4096th is
        // pushed.
        if (batch.size() == 4096 && !flush(r)) return false;
    }
    // Writes the remainder after the end row; 0 stands in for the row number in a write error.
    return flush(0);
}

}  // namespace

int KvrReadLinkRecord(const char *ini) {
    if (!StepText("Setting Link Storage...")) return 0;
    const int32_t cl = StepCodeLength(ini);
    if (cl == 0) return 0;
    const uint16_t speed_a = DefaultSpeed(ini, "SPEEDA"), speed_b = DefaultSpeed(ini, "SPEEDB");
    const std::vector<std::string> files = SourcePaths(ini, "LINK");
    const bool mif_mode = SettingInt(ini, "LINK", "MIF", 0) != 0;
    const std::string store_path = NetworkFile(ini, kLinkStoreFile);
    // An empty [LINK] list is a failure and leaves any existing store untouched.
    bool ok = !files.empty();
    // ReadLinkFile only appends, so the old store must go first or this run's records would follow
    // the previous run's.
    if (ok) plat::DeleteFile(store_path.c_str());
    int64_t written = 0;
    // Stops at the first failing file; records from the files before it stay in the store.
    for (size_t i = 0; ok && i < files.size(); ++i)
        ok = ReadLinkFile(static_cast<int>(i + 1), mif_mode ? MidOf(files[i]) : files[i], store_path, cl, speed_a,
                          speed_b, &written);
    LogFormat(true, "Setting Link Storage end %s : set count = %d", ok ? "OK" : "ERROR", static_cast<int32_t>(written));
    return ok ? 1 : 0;
}

int KvrSetLinkSpeedData(HWND owner, const char *ini) {
    if (!StepText("Setting Link Speed...")) return 0;
    const int32_t cl = StepCodeLength(ini);
    if (cl == 0) {
        ReportF(owner, "Logic Error in BRN_KVR_SetLinkSpeedData", kStyleTaskModalStop, "The CodeLength = %d is invalid !",
                GetCodeLength(ini));
        return 0;
    }
    const std::string store_path = NetworkFile(ini, kLinkStoreFile);
    const int64_t count = FileRecordCount(store_path, sizeof(LinkStore));
    // No LINKSPEED files configured, or an empty store, counts as success with nothing changed.
    if (SettingInt(ini, "LINKSPEED", "FILENUM", 0) < 1 || count < 1) return 1;
    constexpr char kCaption[] = "File Error in BRN_KVR_SetLinkSpeedData";
    PageArray<LinkStore> links;
    PageArray<CommonIndex> index;
    if (!links.Allocate(static_cast<uint64_t>(count)) || !index.Allocate(static_cast<uint64_t>(count))) {
        ReportError(owner, "Can't allocate the memory for the LinkStore !", "Memory Error in BRN_KVR_SetLinkSpeedData");
        return 0;
    }
    {
        File in(store_path, File::kRead);
        if (!in.IsOpen() || !in.ReadRecord(links.get(), static_cast<size_t>(count) * sizeof(LinkStore))) {
            ReportF(owner, kCaption, kStyleTaskModalStop, "Can't open / read the link storage %s !", store_path.c_str());
            return 0;
        }
    }
    // Each entry pairs a link code with its position in links, so a search result indexes links
    // directly.
    for (int64_t i = 0; i < count; ++i) index[i] = {links[i].linkCode, static_cast<int32_t>(i), 0};
    // SearchCommonIndex below needs the entries sorted by code under the same code length.
    if (!SortCommonIndex(count, index.get(), cl)) return 0;

    const uint16_t speed_a = DefaultSpeed(ini, "SPEEDA"), speed_b = DefaultSpeed(ini, "SPEEDB");
    int64_t set = 0;
    bool ok = true;
    for (const std::string &path : SourcePaths(ini, "LINKSPEED")) {
        SourceFile file(path);
        if (!file.Open()) {
            ReportF(owner, kCaption, kStyleStop, "Can't open LinkSpeed(%s) !", path.c_str());
            ok = false;
            break;
        }
        LinkStore row;
        for (;;) {
            RowRead got = GetLinkSpeedRecord(file, &row, cl, speed_a, speed_b);
            if (got == RowRead::kEnd) break;
            if (got == RowRead::kBad) {
                ReportBadRow(owner, file, kCaption);
                ok = false;
                break;
            }
            // Rows with a zero link code, or a code absent from the store, are skipped without
            // counting.
            if (IsZeroCode(row.linkCode, cl)) continue;
            int32_t at = SearchCommonIndex(row.linkCode, count, index.get(), cl);
            if (at < 0) continue;
            LinkStore &link = links[at];
            // A zero node code on either end, or nodes in the store's order, copies the speeds as
            // they are; with nodes reversed they are swapped. For example, store A=10,B=20 and row
            // A=20,B=10 with speedAB=40, speedBA=60 gives link speedAB=60, speedBA=40.
            if (IsZeroCode(row.nodeCodeA, cl) || IsZeroCode(row.nodeCodeB, cl) ||
                (CodeEqual(row.nodeCodeA, link.nodeCodeA, cl) && CodeEqual(row.nodeCodeB, link.nodeCodeB, cl))) {
                link.speedAB = row.speedAB;
                link.speedBA = row.speedBA;
            } else if (CodeEqual(row.nodeCodeA, link.nodeCodeB, cl) && CodeEqual(row.nodeCodeB, link.nodeCodeA, cl)) {
                link.speedAB = row.speedBA;
                link.speedBA = row.speedAB;
            } else {
                // Node pairs that match in neither direction leave the link unchanged and
                // uncounted.
                continue;
            }
            // set counts applied rows, so a link hit twice counts twice and the later row's values
            // remain.
            link.speedNote = row.speedNote;
            ++set;
        }
        // On failure the store is not rewritten, so the file keeps its state from before this
        // step.
        if (!ok) break;
    }
    if (ok && !WriteWholeFile(store_path, links.get(), static_cast<uint64_t>(count) * sizeof(LinkStore))) {
        ReportF(owner, kCaption, kStyleTaskModalStop, "Can't write the link storage %s !", store_path.c_str());
        ok = false;
    }
    LogFormat(true, "Setting Link Speed end %s : set counter = %d", ok ? "OK" : "ERROR", static_cast<int32_t>(set));
    return ok ? 1 : 0;
}

}  // namespace kvr
