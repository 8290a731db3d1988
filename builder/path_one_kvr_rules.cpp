// Traffic rows: turn rules at road points ([NODETRF]) and the one-way state of
// road sections ([LINKTRF]), stored unfiltered.
#include "builder/path_one_kvr.h"
#include "builder/path_one_kvr_common.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "builder/work_io.h"
#include "platform/file.h"

namespace kvr {
namespace {

// A row reader such as GetNodeTrfRecord. It fills one Record from the next row of the file with
// the given code length and returns kRow, kEnd or kBad.
template <class Record>
using Reader = RowRead (*)(SourceFile &, Record *, int32_t);

// Holds every text one traffic step needs, so both steps share StoreTraffic and differ only in
// these texts, the record type and the reader. Each format must take the arguments noted beside
// it, in that order.
struct TrafficTexts {
    const char *section;
    const char *store_name;
    const char *start;         // progress text of the step
    const char *row_progress;  // "Reading ... (%d)..."
    const char *open_format;   // path
    const char *write_format;  // store path, row from 1
    const char *end_format;    // OK/ERROR, count
    const char *logic_caption;
    const char *file_caption;
};

template <class Record>
int StoreTraffic(HWND owner, const char *ini, Reader<Record> read, const TrafficTexts &t) {
    // Traffic rows are copied into the store as they are read, with no lookup against nodes or
    // links, so self-turns and all-zero rows are kept too.
    if (!StepText(t.start)) return 0;
    const int32_t cl = StepCodeLength(ini);
    // Unlike the node step, this step reports the bad code length itself, quoting the value
    // GetCodeLength read.
    if (cl == 0) {
        ReportF(owner, t.logic_caption, kStyleTaskModalStop, "The CodeLength = %d is invalid !", GetCodeLength(ini));
        return 0;
    }
    const std::string store_path = NetworkFile(ini, t.store_name);
    // The old store is deleted before the file list is checked. So with no files listed the step
    // returns 1 and leaves no store at all.
    plat::DeleteFile(store_path.c_str());
    const std::vector<std::string> files = SourcePaths(ini, t.section);
    if (files.empty()) return 1;
    // Created afresh, so all listed files are appended one after another into this one store.
    File store(store_path, File::kCreate);
    if (!store.IsOpen()) {
        ReportF(owner, t.file_caption, kStyleTaskModalStop, "Can't open the rule storage %s !", store_path.c_str());
        return 0;
    }
    int64_t written = 0;
    bool ok = true;
    std::vector<Record> batch;
    // row appears only in the failure message. written counts only records that were actually
    // written.
    auto flush = [&](int32_t row) {
        if (batch.empty()) return true;
        if (!store.Write(batch.data(), batch.size() * sizeof(Record))) {
            ReportF(owner, t.file_caption, kStyleTaskModalStop, t.write_format, store_path.c_str(), row);
            return false;
        }
        written += static_cast<int64_t>(batch.size());
        batch.clear();
        return true;
    };
    for (size_t i = 0; ok && i < files.size(); ++i) {
        SourceFile file(files[i]);
        if (!file.Open()) {
            ReportF(owner, t.file_caption, kStyleStop, t.open_format, files[i].c_str());
            ok = false;
            break;
        }
        Record record;
        for (int32_t r = 0; ok; ++r) {
            // Every 10000 rows the batch is written and the progress text is updated. A false
            // return from either call stops the step.
            if (r % 10000 == 0) {
                char text[80];
                std::snprintf(text, sizeof text, t.row_progress, r);
                if (!flush(r) || !SetProgressText(text)) {
                    ok = false;
                    break;
                }
            }
            RowRead got = read(file, &record, cl);
            if (got == RowRead::kEnd) break;
            if (got == RowRead::kBad) {
                ReportBadRow(owner, file, t.file_caption);
                ok = false;
                break;
            }
            batch.push_back(record);
            // r is 0-based, so r + 1 is the 1-based number of the row just added, which matches
            // the "rec=%d" in write_format.
            if (batch.size() == 4096 && !flush(r + 1)) ok = false;
        }
        // Rows left in the batch are written at the end of each file. If a later file fails to
        // open, the earlier files' rows are already in the store.
        if (ok && !flush(0)) ok = false;
    }
    // The count logged is the number of records written, even when the step fails partway through.
    LogFormat(true, t.end_format, ok ? "OK" : "ERROR", static_cast<int32_t>(written));
    return ok ? 1 : 0;
}

}  // namespace

int KvrSetNodeTrfData(HWND owner, const char *ini) {
    static const TrafficTexts kTexts{"NODETRF",
                                     kRuleStoreFile,
                                     "Setting Node Traffic Rules...",
                                     "Reading NodeTrf Record (%d)...",
                                     "Can't open NodeTrf(%s) !",
                                     "Can't write the RuleStorage (%s) at rec=%d !",
                                     "Setting Node Traffic Rules end %s : set count = %d",
                                     "Logic Error in BRN_KVR_SetNodeTrfData",
                                     "File Error in BRN_KVR_SetNodeTrfData"};
    // Turn rules at nodes go to the rule store through GetNodeTrfRecord.
    return StoreTraffic<RuleStorage>(owner, ini, GetNodeTrfRecord, kTexts);
}

int KvrSetLinkTrfData(HWND owner, const char *ini) {
    static const TrafficTexts kTexts{"LINKTRF",
                                     kOneWayStoreFile,
                                     "Setting Link Traffic Rules...",
                                     "Reading LinkTrf Record (%d)...",
                                     "Can't open LinkTrf(%s) !",
                                     "Can't write the OneWayStorage (%s) at rec=%d !",
                                     "Setting Link Traffic Rules end %s : set count = %d",
                                     "Logic Error in BRN_KVR_SetLinkTrfData",
                                     "File Error in BRN_KVR_SetLinkTrfData"};
    // One-way states of links go to the one-way store through GetLinkTrfRecord.
    return StoreTraffic<OneWayStorage>(owner, ini, GetLinkTrfRecord, kTexts);
}

}  // namespace kvr
