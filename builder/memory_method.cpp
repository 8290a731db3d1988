#include "builder/memory_method.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "builder/record_stream.h"
#include "builder/report.h"
#include "builder/settings.h"

namespace kvr {
namespace {

struct LoadTexts {
    const char *step;
    const char *file;
    const char *alloc;
    const char *open;
    const char *read;
    const char *alloc_caption;
    const char *file_caption;
    const char *log;
};

// Loads the live records (code at offset 0 not zero) of a work file in order.
template <class T>
PageArray<T> LoadLive(HWND owner, int64_t *count, const char *ini, const LoadTexts &texts) {
    *count = 0;
    if (!StepText(texts.step)) return {};
    const int32_t code_length = GetCodeLength(ini);
    std::string path = NetworkFile(ini, texts.file);
    const int64_t records = FileRecordCount(path, sizeof(T));
    PageArray<T> array;
    bool ok = false;
    int64_t live = 0;
    do {
        if (!array.Allocate(static_cast<uint64_t>(records + 2))) {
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
            array[live++] = *record;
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
        array.Free();
        live = 0;
    }
    if (SettingInt(ini, "SYSTEM", "LOG", 0) != 0)
        LogFormat(true, texts.log, static_cast<long>(live), static_cast<long>(records), ok ? 1 : 0);
    *count = live;
    return array;
}

}  // namespace

PageArray<NodeStore> LoadNodeStore(HWND owner, int64_t *count, const char *ini) {
    static const LoadTexts kTexts = {"Loading Nodes(M)...",
                                     kNodeStoreFile,
                                     "Can't allocate the memory for NodeStore (rec=%ld) !",
                                     "Can't open the NODESTORE(%s) !",
                                     "Can't read the NodeStore(%s) at %ld!",
                                     "File Error in BRN_LoadNodeStore",
                                     "File Error in BRN_LoadNodeStore",
                                     "lnNumNode=%ld, lnNumRec(NodeStore)=%ld, BRN_LoadNodeStore returns=%d"};
    return LoadLive<NodeStore>(owner, count, ini, kTexts);
}

PageArray<LinkStore> LoadLinkStore(HWND owner, int64_t *count, const char *ini) {
    static const LoadTexts kTexts = {"Loading Links(M)...",
                                     kLinkStoreFile,
                                     "Can't allocate the memory for the LinkStore (rec=%ld)!",
                                     "Can't open LINKSTORE(%s) !",
                                     "Can't read the LINKSTORE(%s) at %ld !",
                                     "Memory Error in BRN_LoadLinkStore",
                                     "File Error in BRN_LoadLinkStore",
                                     "lnNumLink=%ld, lnNumRec(LinkStore)=%ld, BRN_LoadLinkStore returns=%d"};
    return LoadLive<LinkStore>(owner, count, ini, kTexts);
}

}  // namespace kvr
