/*
 * Reads the MSR-format sources listed in the settings into fixed-size work-file records. Road
 * points come from the DROTEM MIF/MID pairs, node names from the same MIDs, sections from DKUKAN
 * CSV or MID rows, section names from KUKANZ, and turn rules from TUKOUJ. Each step resolves its
 * file list and code length, opens a StoreWriter, and reads row by row until the end, reporting
 * the first bad row and returning 0. RunPathOneMsrSteps calls the steps in a fixed order between
 * progress marks and stops at the first 0, so the stores of later steps are not written after a
 * failure.
 */
#include "builder/path_one_msr.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "builder/later_steps.h"
#include "builder/path_one_kvr_common.h"
#include "builder/path_one_msr_rows.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "builder/work_io.h"
#include "formats/work_files.h"
#include "platform/file.h"
#include "roadnet/shape_files.h"

namespace kvr {
namespace {

// Records held in memory before one Write call; each full batch of 4096 records goes out as 4096 *
// sizeof(T) bytes.
constexpr size_t kBatchRecords = 4096;

// Records appended to a work file through a batch. The caller reports a failed
// write with the row it reached.
template <class T>
class StoreWriter {
public:
    // kAppend opens (or creates) the file at its end, kCreate makes it anew.
    bool Open(const std::string &path, bool append) {
        // Append mode lets several source files feed one store in listed order; the step itself
        // deletes the store once before its first file.
        if (append) {
            // OPEN_ALWAYS creates the file when it is absent, so the read-write open below has a
            // file to open even for the first source file.
            HANDLE h = plat::CreateFile(path.c_str(), plat::GENERIC_READ | plat::GENERIC_WRITE, 0, plat::OPEN_ALWAYS, 0);
            if (h == plat::INVALID_HANDLE_VALUE) return false;
            plat::CloseHandle(h);
            // Seeking to the end makes the next Flush continue after the records of the previous
            // source files.
            return file_.Open(path, File::kReadWrite) && file_.SeekEnd();
        }
        return file_.Open(path, File::kCreate);
    }
    // True while the batch is below the limit; the record that fills it triggers a Flush, so false
    // comes only from a failed write.
    bool Add(const T &record) {
        batch_.push_back(record);
        return batch_.size() < kBatchRecords || Flush();
    }
    bool Flush() {
        // An empty batch writes nothing and counts as success, so callers may flush at every
        // progress point without checking.
        if (batch_.empty()) return true;
        // On a failed write the batch is kept and written_ is unchanged, so written() counts only
        // records already on disk.
        if (!file_.Write(batch_.data(), batch_.size() * sizeof(T))) return false;
        written_ += static_cast<int64_t>(batch_.size());
        batch_.clear();
        return true;
    }
    int64_t written() const { return written_; }

private:
    File file_;
    std::vector<T> batch_;
    int64_t written_ = 0;
};

// The row text of the dialog; false once Cancel was pressed.
bool RowText(const char *format, int32_t row) {
    // 80 bytes hold any of the row formats used here; snprintf truncates rather than overruns.
    char text[80];
    std::snprintf(text, sizeof text, format, row);
    // A zero from SetProgressText means Cancel, and callers stop their step with 0 without showing
    // a further box.
    return SetProgressText(text) != 0;
}

// Reports a row that could not be read or whose code does not fit.
void ReportRow(HWND owner, RowRead got, const SourceFile &file, const char *caption) {
    // A code too long for the code length gets the code error text; every other failure is
    // reported as a bad row of that file.
    if (got == RowRead::kBadCode)
        ReportError(owner, CodeErrorText(file).c_str(), caption);
    else
        ReportBadRow(owner, file, caption);
}

uint16_t DefaultSpeed(const char *ini, const char *key) {
    // Reads the key under [DEFAULTSPEED], 0 when it is absent, narrowed to 16 bits.
    return static_cast<uint16_t>(SettingInt(ini, "DEFAULTSPEED", key, 0));
}

// Appends the road points of one listed MIF and its MID to the node store; n is the 1-based file
// number shown in messages.
bool ReadDrotenFile(int n, const std::string &listed, const std::string &store_path, int32_t cl, const char *ini) {
    constexpr char kDataCaption[] = "Data Error in BRN_MSR_ReadDrotenRecord";
    SourceFile mif(listed);
    const MifOpen opened = OpenMifSource(mif, ini);
    // Only the cannot-open result is reported here; any other result that is not kOk returns false
    // without a box from this function.
    if (opened == MifOpen::kCantOpen)
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't open the DROTEM.MIF(FILE%02d) [%s] !", n,
                listed.c_str());
    if (opened != MifOpen::kOk) return false;
    SourceFile mid(MidOf(listed));
    if (!mid.Open()) {
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't open the DROTEM.MID(FILE%02d) [%s] !", n,
                mid.path.c_str());
        return false;
    }
    StoreWriter<NodeStore> store;
    if (!store.Open(store_path, true)) {
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't open the NodeStorage (%s) at %02d !",
                store_path.c_str(), n);
        return false;
    }
    auto write_failed = [&](int32_t r) {
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't write the NodeStorage (%s) at %02d, %d !",
                store_path.c_str(), n, r);
        return false;
    };
    // r counts rows read successfully; the loop ends only at kEnd or on a failure.
    for (int32_t r = 0;; ++r) {
        NodeStore record;
        const RowRead got = GetDrotenRecord(mif, mid, &record, cl);
        if (got == RowRead::kEnd) break;
        if (got != RowRead::kRow) {
            // A bad object row is the MIF's once the MID row was read.
            const bool mif_row = got == RowRead::kBad && mid.last == SourceRowReader::Status::kRow;
            ReportRow(nullptr, got, mif_row ? mif : mid, kDataCaption);
            return false;
        }
        // A point at exactly 0,0 is taken as a row without a road-point object and fails the
        // build; the message gives the 1-based row r + 1.
        if (record.x == 0 && record.y == 0) {
            ReportF(nullptr, kDataCaption, kStyleTaskModalStop, "道路点オブジェクトがありません！\r\n%s (rec=%d)",
                    listed.c_str(), r + 1);
            return false;
        }
        // Every 5000 rows, row 0 included, the batch is flushed before the progress text. The
        // store then holds every row read so far when Cancel stops the step.
        if (r % 5000 == 0) {
            if (!store.Flush()) return write_failed(r);
            if (!RowText("Reading Droten Record (%d)...", r)) return false;
        }
        if (!store.Add(record)) return write_failed(r);
    }
    // write_failed always returns false, so the result is false only when the last flush fails.
    return store.Flush() || write_failed(0);
}

bool ReadDkukanFile(int n, const std::string &path, const std::string &store_path, int32_t cl, uint16_t speed_a,
                    uint16_t speed_b) {
    SourceFile rows(path);
    if (!rows.Open()) {
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't open the DKUKAN.CSV(FILE%02d) [%s] !", n,
                path.c_str());
        return false;
    }
    StoreWriter<LinkStore> store;
    if (!store.Open(store_path, true)) {
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't open the LinkStorage (%s) at %02d !",
                store_path.c_str(), n);
        return false;
    }
    auto write_failed = [&](int32_t r) {
        ReportF(nullptr, "File Error", kStyleTaskModalStop, "Can't write the LinkStorage (%s) at %02d, %d !",
                store_path.c_str(), n, r);
        return false;
    };
    for (int32_t r = 0;; ++r) {
        // Here the progress check comes before the read, so the text for row 0 is shown before the
        // first section row is read.
        if (r % 5000 == 0) {
            if (!store.Flush()) return write_failed(r);
            if (!RowText("Reading Dkukan Records (%d)...", r)) return false;
        }
        LinkStore record;
        const RowRead got = GetDkukanRecord(rows, &record, cl, speed_a, speed_b);
        if (got == RowRead::kEnd) break;
        if (got != RowRead::kRow) {
            ReportRow(nullptr, got, rows, "Data Error in BRN_MSR_ReadDkukanRecord");
            return false;
        }
        if (!store.Add(record)) return write_failed(r);
    }
    return store.Flush() || write_failed(0);
}

}  // namespace

// Deleting the store first makes the appending writers of ReadDrotenFile start from an empty file,
// so stale points of an earlier build are not kept.
int MsrReadDrotenRecord(const char *ini) {
    const std::vector<std::string> files = SourcePaths(ini, "DROTEN");
    // An empty file list or a code length of 0 ends the step with 0.
    if (files.empty()) return 0;
    const int32_t cl = StepCodeLength(ini);
    if (cl == 0) return 0;
    const std::string store_path = NetworkFile(ini, kNodeStoreFile);
    plat::DeleteFile(store_path.c_str());
    for (size_t i = 0; i < files.size(); ++i)
        if (!ReadDrotenFile(static_cast<int>(i + 1), files[i], store_path, cl, ini)) return 0;
    return 1;
}

// Writes one node-name store across all DROTEN files, opened with kCreate; it reads only the MID
// of each listed file.
int MsrSetNodeNameStore(const char *ini) {
    if (!StepText("Setting Node Name Storage...")) return 0;
    const std::vector<std::string> files = SourcePaths(ini, "DROTEN");
    if (files.empty()) return 0;
    const int32_t cl = StepCodeLength(ini);
    if (cl == 0) return 0;
    constexpr char kCaption[] = "File Error in BRN_MSR_SetNodeNameStore";
    const std::string store_path = NetworkFile(ini, kNodeNameStoreFile);
    StoreWriter<NodeNameStore> store;
    if (!store.Open(store_path, false)) {
        ReportF(nullptr, kCaption, kStyleTaskModalStop, "Can't open the NodeNameStorage %s !", store_path.c_str());
        return 0;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        SourceFile mid(MidOf(files[i]));
        if (!mid.Open()) {
            ReportF(nullptr, kCaption, kStyleTaskModalStop, "Can't open the DROTEM.MID(FILE%02d) [%s] !", n,
                    mid.path.c_str());
            return 0;
        }
        // A failed Add leaves the row loop, and the same message as a failed final flush reports
        // the file number.
        bool written = true;
        for (;;) {
            NodeNameStore record;
            const RowRead got = GetDrotenNameRecord(mid, &record, cl);
            if (got == RowRead::kEnd) break;
            if (got != RowRead::kRow) {
                ReportRow(nullptr, got, mid, kCaption);
                return 0;
            }
            // Rows with an empty name are skipped; short-circuiting keeps them out of the batch.
            if (record.name[0] != '\0' && !store.Add(record)) {
                written = false;
                break;
            }
        }
        if (!written || !store.Flush()) {
            ReportF(nullptr, kCaption, kStyleTaskModalStop, "Can't write the NodeNameStore (%s) at file=%02d !",
                    store_path.c_str(), n);
            return 0;
        }
    }
    return 1;
}

int MsrReadDkukanRecord(const char *ini) {
    const std::vector<std::string> files = SourcePaths(ini, "DKUKAN");
    if (files.empty()) return 0;
    const int32_t cl = StepCodeLength(ini);
    if (cl == 0) return 0;
    const uint16_t speed_a = DefaultSpeed(ini, "SPEEDA"), speed_b = DefaultSpeed(ini, "SPEEDB");
    // With MIFOUTPUT set, each listed file is replaced by its MID companion, where the section
    // rows are read. MsrCreateShape later uses the MIFs for the shapes.
    const bool mif = SettingInt(ini, "DKUKAN", "MIFOUTPUT", 0) != 0;
    const std::string store_path = NetworkFile(ini, kLinkStoreFile);
    plat::DeleteFile(store_path.c_str());
    for (size_t i = 0; i < files.size(); ++i)
        if (!ReadDkukanFile(static_cast<int>(i + 1), mif ? MidOf(files[i]) : files[i], store_path, cl, speed_a,
                            speed_b))
            return 0;
    return 1;
}

// Unlike the other steps, an empty KUKANZ list is not an error: the store is still created, holds
// no records, and the step returns 1.
int MsrSetLinkNameStore(const char *ini) {
    if (!StepText("Setting Link Name Storage...")) return 0;
    const int32_t cl = StepCodeLength(ini);
    if (cl == 0) return 0;
    constexpr char kCaption[] = "File Error in BRN_MSR_SetLinkNameStore";
    const std::string store_path = NetworkFile(ini, kLinkNameStoreFile);
    StoreWriter<LinkNameStore> store;
    if (!store.Open(store_path, false)) {
        ReportF(nullptr, kCaption, kStyleTaskModalStop, "Can't open the Link Name Storage (%s)", store_path.c_str());
        return 0;
    }
    const std::vector<std::string> files = SourcePaths(ini, "KUKANZ");
    for (size_t i = 0; i < files.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        SourceFile file(files[i]);
        if (!file.Open()) {
            ReportF(nullptr, kCaption, kStyleTaskModalStop, "Can't open the Kukanz FILE%02d=%s", n, files[i].c_str());
            return 0;
        }
        bool written = true;
        for (;;) {
            LinkNameStore record;
            const RowRead got = GetKukanzRecord(file, &record, cl);
            if (got == RowRead::kEnd) break;
            if (got != RowRead::kRow) {
                ReportRow(nullptr, got, file, kCaption);
                return 0;
            }
            // Sections with an all-zero code or without a name are skipped rather than reported.
            if (IsZeroCode(record.linkCode, cl) || record.name[0] == '\0') continue;
            if (!store.Add(record)) {
                written = false;
                break;
            }
        }
        if (!written || !store.Flush()) {
            ReportF(nullptr, kCaption, kStyleTaskModalStop, "Can't save the link name storage (%s) at FILE%02d",
                    store_path.c_str(), n);
            return 0;
        }
    }
    return 1;
}

int MsrSetTukoujData(HWND owner, const char *ini) {
    const int32_t cl = StepCodeLength(ini);
    if (cl == 0) {
        // The report shows GetCodeLength's raw value, which StepCodeLength turned into 0.
        ReportF(owner, "Logic Error in BRN_MSR_SetTukoujData", kStyleTaskModalStop, "The CodeLength = %d is invalid !",
                GetCodeLength(ini));
        return 0;
    }
    constexpr char kCaption[] = "File Error in BRN_MSR_SetTukoujData";
    const std::string store_path = NetworkFile(ini, kRuleStoreFile);
    // The rule store is deleted before the list is checked, so with no TUKOUJ files no rule store
    // remains and the step still succeeds.
    plat::DeleteFile(store_path.c_str());
    const std::vector<std::string> files = SourcePaths(ini, "TUKOUJ");
    if (files.empty()) return 1;
    StoreWriter<RuleStorage> store;
    if (!store.Open(store_path, false)) {
        ReportF(owner, kCaption, kStyleTaskModalStop, "Can't open the rule storage %s !", store_path.c_str());
        return 0;
    }
    auto write_failed = [&](int64_t row) {
        ReportF(owner, kCaption, kStyleTaskModalStop, "Can't write the RuleStorage (%s) at rec=%d !",
                store_path.c_str(), static_cast<int32_t>(row));
        return 0;
    };
    for (const std::string &path : files) {
        // Rows are read with a limit of kTukoujRowBytes; a longer row fails through ReportRow.
        SourceFile file(path, kTukoujRowBytes);
        if (!file.Open()) {
            ReportF(owner, kCaption, kStyleStop, "Can't open TUKOUJ(%s) !", path.c_str());
            return 0;
        }
        for (int32_t r = 0;; ++r) {
            // Progress and flush every 10000 rows, starting at row 0 of each file.
            if (r % 10000 == 0) {
                if (!store.Flush()) return write_failed(r);
                if (!RowText("Reading Tukouj Record (%d)...", r)) return 0;
            }
            RuleStorage record;
            bool stopped = false;
            const RowRead got = GetTukoujRecord(file, &record, cl, &stopped);
            if (got == RowRead::kEnd) {
                // A row without a prefecture or a number marks the end of the rules;
                // rows after it are not read, and the log says so.
                const int64_t at = file.rows.rowNumber();
                // The log line is written only when some row follows the stop; a clean end of file
                // stays silent.
                if (stopped && file.Next() != RowRead::kEnd)
                    LogFormat(true, "The rules of %s end at its row %" PRId64 "; the rows after it are not read",
                              path.c_str(), at);
                break;
            }
            if (got != RowRead::kRow) {
                ReportRow(owner, got, file, kCaption);
                return 0;
            }
            // Failures are reported with the source row number rather than the record count.
            if (!store.Add(record)) return write_failed(file.rows.rowNumber());
        }
        if (!store.Flush()) return write_failed(file.rows.rowNumber());
    }
    return 1;
}

int MsrDeleteOneWayStore(const char *ini) {
    // The step always succeeds, whether or not the file existed.
    plat::DeleteFile(NetworkFile(ini, kOneWayStoreFile).c_str());
    return 1;
}

int MsrCreateShape(float start, float span, const char *ini) {
    // Without MIFOUTPUT there are no MIF shapes to build, and the step counts as done.
    if (SettingInt(ini, "DKUKAN", "MIFOUTPUT", 0) == 0) return 1;
    const int32_t cl = StepCodeLength(ini);
    if (cl == 0) return 0;
    const std::vector<std::string> files = SourcePaths(ini, "DKUKAN");
    if (files.empty()) return 1;
    // start and span give the progress range the shape creator may use, here 0.25 to 0.3.
    return RunShapeCreator(files, SHAPE_CreateShapeFileFromMif, cl, start, span, ini);
}

int RunPathOneMsrSteps(HWND window, const char *ini) {
    // The road definition is made before any store is read; a failure stops Path One before the
    // first progress mark.
    if (!CreateRoadDef(window, ini, false)) return 0;
    if (!ProgressMark(0.0f) || !MsrReadDrotenRecord(ini)) return 0;
    if (!ProgressMark(0.05f) || !MsrSetNodeNameStore(ini)) return 0;
    if (!ProgressMark(0.1f) || !MsrReadDkukanRecord(ini)) return 0;
    if (!ProgressMark(0.15f) || !MsrSetLinkNameStore(ini)) return 0;
    if (!ProgressMark(0.2f) || !MsrSetTukoujData(window, ini)) return 0;
    if (!ProgressMark(0.2f) || !MsrDeleteOneWayStore(ini)) return 0;
    // If the 0.25 mark is refused, the bar is still moved to 0.3 before returning 0.
    if (!ProgressMark(0.25f)) {
        ProgressMark(0.3f);
        return 0;
    }
    if (!MsrCreateShape(0.25f, 0.05f, ini)) return 0;
    // The final mark decides the result, so a refusal there fails Path One even after every step
    // succeeded.
    return ProgressMark(0.3f) ? 1 : 0;
}

int RunPathOneMsr(HWND window, const char *ini) { return RunPathOneMsrSteps(window, ini); }

}  // namespace kvr
