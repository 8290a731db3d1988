// The first step of both compile methods: one pass over a work file that keeps
// its live records (code at offset 0 not zero), whole in the memory method or by
// record number in the file method.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "builder/compile_core.h"
#include "builder/record_stream.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "builder/work_io.h"

namespace kvr {

// The step's progress text, work file, and the texts of its reports and log line.
struct LiveRecordTexts {
    const char *step;
    const char *file;
    const char *alloc;  // "%ld": the record count
    const char *open;   // "%s": the path
    const char *read;   // "%s", "%ld": the path and the record that could not be read
    const char *alloc_caption;
    const char *file_caption;
    const char *log;  // "%ld" live, "%ld" records, "%d" result
};

// The texts of loading the node store and the link store by a compile method
// (CompileMethod's letter: 'M' the memory method, else the file method).
const LiveRecordTexts &NodeStoreTexts(CompileMethod method);
const LiveRecordTexts &LinkStoreTexts(CompileMethod method);

// Reads the work file of T records and stores `keep(record number, record)` for
// each live one into an array of records + 2 entries. On failure the step's
// report is shown and an empty array comes back; *count is the live count.
// `max_records` bounds the records the array may be made for.
template <class T, class Out, class Keep>
PageArray<Out> LoadLiveRecords(HWND owner, int64_t *count, const char *ini, const LiveRecordTexts &texts,
                               int64_t max_records, Keep keep) {
    *count = 0;
    if (!StepText(texts.step)) return {};
    const int32_t code_length = GetCodeLength(ini);
    std::string path = NetworkFile(ini, texts.file);
    const int64_t records = FileRecordCount(path, sizeof(T));
    PageArray<Out> out;
    bool ok = false;
    int64_t live = 0;
    do {
        if (records > max_records || !out.Allocate(static_cast<uint64_t>(records + 2))) {
            char text[120];
            std::snprintf(text, sizeof text, texts.alloc, static_cast<long>(records));
            ReportError(owner, text, texts.alloc_caption, kStyleStop);
            break;
        }
        File file(path, File::kRead);
        if (!file.IsOpen()) {
            char text[600];
            std::snprintf(text, sizeof text, texts.open, path.c_str());
            ReportError(owner, text, texts.file_caption, kStyleStop);
            break;
        }
        RecordStream<T> stream(file);
        int64_t i = 0;
        for (; i < records; ++i) {
            const T *record = stream.Next();
            if (record == nullptr) break;
            double code;
            std::memcpy(&code, record, sizeof code);
            if (IsZeroCode(code, code_length)) continue;
            out[live++] = keep(i, *record);
        }
        if (i < records) {
            char text[600];
            std::snprintf(text, sizeof text, texts.read, path.c_str(), static_cast<long>(i));
            ReportError(owner, text, texts.file_caption, kStyleStop);
            break;
        }
        ok = true;
    } while (false);
    if (!ok) {
        out.Free();
        live = 0;
    }
    if (SettingInt(ini, "SYSTEM", "LOG", 0) != 0)
        LogFormat(true, texts.log, static_cast<long>(live), static_cast<long>(records), ok ? 1 : 0);
    *count = live;
    return out;
}

}  // namespace kvr
