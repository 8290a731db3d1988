// Names of road points and road sections: first from the [NODE] / [LINK] rows,
// then from the name files, so that a later record (the name file's) wins when
// the names are finished.
#include <cstring>

#include "builder/path_one_kvr.h"
#include "builder/path_one_kvr_common.h"
#include "formats/real_code.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "builder/work_io.h"

namespace kvr {
namespace {

// Builds the node-name and link-name store files. Each Kvr function opens its store with kCreate
// and calls StoreNames twice: first on the name fields of the [NODE] or [LINK] rows, then on the
// NODENAME or LINKNAME files. The name-file records therefore follow the row records in the store.
// StoreNames reads each file through the given reader, drops rows without a name (and link rows
// with a zero code), and appends the rest in batches of up to 4096. The second pass runs only when
// the first succeeded, and each pass logs its own count.
template <class Record>
using Reader = RowRead (*)(SourceFile &, Record *, int32_t);

// Captions and printf formats for StoreNames' reports; their arguments are in the order noted
// beside each field.
struct NameTexts {
    const char *caption;
    const char *open_format;   // file number, path
    const char *write_format;  // store path, file number
};

// Appends the named rows of each file; false after a reported failure. Link names
// also need a code.
template <class Record>
bool StoreNames(const std::vector<std::string> &paths, Reader<Record> read, bool need_code, File &store, int32_t cl,
                const NameTexts &texts, const std::string &store_path, int64_t *written) {
    std::vector<Record> batch;
    auto flush = [&](int n) {
        if (batch.empty()) return true;
        if (!store.Write(batch.data(), batch.size() * sizeof(Record))) {
            ReportF(nullptr, texts.caption, kStyleTaskModalStop, texts.write_format, store_path.c_str(), n);
            return false;
        }
        *written += static_cast<int64_t>(batch.size());
        batch.clear();
        return true;
    };
    // Files are read in list order; the first failure ends the pass, and records already flushed
    // stay in the store.
    for (size_t i = 0; i < paths.size(); ++i) {
        const int n = static_cast<int>(i + 1);
        SourceFile file(paths[i]);
        if (!file.Open()) {
            ReportF(nullptr, texts.caption, kStyleTaskModalStop, texts.open_format, n, paths[i].c_str());
            return false;
        }
        Record record;
        for (;;) {
            RowRead got = read(file, &record, cl);
            if (got == RowRead::kEnd) break;
            if (got == RowRead::kBad) {
                ReportBadRow(nullptr, file, texts.caption);
                return false;
            }
            double code;
            // A byte copy lets one template read the code of either record type without naming a
            // field.
            std::memcpy(&code, &record, sizeof code);  // the code leads both name records
            // Only link names need a nonzero code; a node row with a zero code is kept when it has
            // a name.
            if ((need_code && IsZeroCode(code, cl)) || record.name[0] == '\0') continue;
            batch.push_back(record);
            if (batch.size() == 4096 && !flush(n)) return false;
        }
        // Flushing per file keeps each batch to one file, so the number in a write error is the
        // file just read.
        if (!flush(n)) return false;
    }
    return true;
}

// The [NODE] / [LINK] files as the name steps read them: the MID beside each MIF in
// MIF mode, the listed file itself otherwise.
std::vector<std::string> RowFiles(const char *ini, const char *section) {
    std::vector<std::string> paths = SourcePaths(ini, section);
    // The MIF switch is read from the same section that lists the files.
    if (SettingInt(ini, section, "MIF", 0) != 0)
        for (std::string &path : paths) path = MidOf(path);
    return paths;
}

}  // namespace

// Returns 1 only when both passes succeed; a failed first pass skips the NODENAME files.
int KvrSetNodeNameStore(const char *ini) {
    if (!StepText("Setting Node Name Storage...")) return 0;
    const int32_t cl = StepCodeLength(ini);
    if (cl == 0) return 0;
    constexpr char kCaption[] = "File Error in BRN_KVR_SetNodeNameStore";
    const std::string store_path = NetworkFile(ini, kNodeNameStoreFile);
    File store(store_path, File::kCreate);
    if (!store.IsOpen()) {
        ReportF(nullptr, kCaption, kStyleTaskModalStop, "Can't open the NodeNameStorage %s !", store_path.c_str());
        return 0;
    }
    const NameTexts texts{kCaption, "Can't open the node MID (FILE%02d) [%s] !",
                          "Can't write the NodeNameStore (%s) at file=%02d !"};
    int64_t from_nodes = 0, from_names = 0;
    bool ok = StoreNames<NodeNameStore>(RowFiles(ini, "NODE"), GetNodeNameRecord, false, store, cl, texts, store_path,
                                        &from_nodes);
    LogFormat(true, "Setting Node Name Storage from Node Data end %s : set count = %d", ok ? "OK" : "ERROR",
              static_cast<int32_t>(from_nodes));
    if (!ok) return 0;
    // The name files are read as listed, with no MID substitution, unlike the row files.
    ok = StoreNames<NodeNameStore>(SourcePaths(ini, "NODENAME"), GetNodeNameFileRecord, false, store, cl, texts,
                                   store_path, &from_names);
    LogFormat(true, "Setting Node Name Storage from Node Name Data end %s : set count = %d", ok ? "OK" : "ERROR",
              static_cast<int32_t>(from_names));
    return ok ? 1 : 0;
}

// Mirrors KvrSetNodeNameStore, but passes need_code so that link rows with a zero code are dropped
// from both passes.
int KvrSetLinkNameStore(const char *ini) {
    if (!StepText("Setting Link Name Storage...")) return 0;
    const int32_t cl = StepCodeLength(ini);
    if (cl == 0) return 0;
    constexpr char kCaption[] = "File Error in BRN_KVR_SetLinkNameStore";
    const std::string store_path = NetworkFile(ini, kLinkNameStoreFile);
    File store(store_path, File::kCreate);
    if (!store.IsOpen()) {
        ReportF(nullptr, kCaption, kStyleTaskModalStop, "Can't open the Link Name Storage (%s)", store_path.c_str());
        return 0;
    }
    const NameTexts texts{kCaption, "Can't open the LINKNAME FILE%02d=%s",
                          "Can't save the link name storage (%s) at FILE%02d"};
    int64_t from_links = 0, from_names = 0;
    bool ok = StoreNames<LinkNameStore>(RowFiles(ini, "LINK"), GetLinkNameRecord, true, store, cl, texts, store_path,
                                        &from_links);
    LogFormat(true, "Setting Link Name Storage from Link Data end %s : set count = %d", ok ? "OK" : "ERROR",
              static_cast<int32_t>(from_links));
    if (!ok) return 0;
    // Runs only after the [LINK] pass succeeded, so these records follow the row records in the
    // store.
    ok = StoreNames<LinkNameStore>(SourcePaths(ini, "LINKNAME"), GetLinkNameFileRecord, true, store, cl, texts,
                                   store_path, &from_names);
    LogFormat(true, "Setting Link Name Storage from Link Name Data end %s : set count = %d", ok ? "OK" : "ERROR",
              static_cast<int32_t>(from_names));
    return ok ? 1 : 0;
}

}  // namespace kvr
