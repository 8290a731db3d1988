// Node and link names from the name work files into nodename.dat and linkname.dat.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "builder/code_index.h"
#include "builder/later_steps.h"
#include "builder/network_blocks.h"
#include "builder/report.h"
#include "builder/settings.h"
#include "formats/work_files.h"

namespace kvr {
namespace {

// The number of name bytes copied from a store record into a name record by both steps.
inline constexpr size_t kNameBytes = 20;

// One step's file names, report formats and captions. The read formats take the path through %s;
// the allocation formats take a count through %ld.
struct NameTexts {
    const char *step;
    const char *store_file;
    const char *index_file;
    const char *names_file;
    const char *store_alloc;
    const char *store_read;
    const char *index_alloc;
    const char *index_read;
    const char *names_alloc;
    const char *names_read;
    const char *save;
    const char *file_caption;
    const char *memory_caption;
    const char *log;
};

// Output longer than the 600-byte buffer is cut off by snprintf.
void Report(const char *format, const std::string &path, const char *caption) {
    char text[600];
    std::snprintf(text, sizeof text, format, path.c_str());
    ReportError(nullptr, text, caption);
}

void ReportCount(const char *format, int64_t count, const char *caption) {
    char text[160];
    std::snprintf(text, sizeof text, format, static_cast<long>(count));
    ReportError(nullptr, text, caption);
}

// Reads `count` records of `size` bytes from the start of the file into a block of
// `room` bytes; a file that holds fewer is a failure.
bool ReadRecords(const std::string &path, int64_t count, size_t size, uint64_t room,
                 PageArray<uint8_t> *block, const char *alloc_text, const char *read_text, const NameTexts &t) {
    // `room` can be larger than the bytes read. A failed allocation is reported with the record
    // count under the memory caption.
    if (!block->Allocate(room)) {
        ReportCount(alloc_text, count, t.memory_caption);
        return false;
    }
    // For example, 3 records of 40 bytes read exactly 120 bytes from offset 0.
    const uint64_t bytes = static_cast<uint64_t>(count) * size;
    if (!weq::ReadFileAt(path.c_str(), 0, block->get(), bytes)) {
        Report(read_text, path, t.file_caption);
        return false;
    }
    return true;
}

// The pattern of both name steps: the name records of the work file, in file order,
// each looked up in the index and applied to its network record; a later record for
// the same code overwrites an earlier one, codes not in the network are skipped.
template <class Store, class Record, class Apply>
int FinishNames(const char *ini, const NameTexts &t, Apply apply) {
    // When StepText refuses, the step returns 0 without reading or logging anything.
    if (!StepText(t.step)) return 0;
    const std::string store_path = NetworkFile(ini, t.store_file);
    const std::string index_path = NetworkFile(ini, t.index_file);
    const std::string names_path = NetworkFile(ini, t.names_file);
    // The index count sets the record count of both the index file and the names file, so the
    // names file must hold at least that many records.
    const int64_t total = FileRecordCount(index_path, sizeof(CommonIndex));
    // A negative size is clamped to 0, so the check below treats that store as empty.
    const uint64_t store_bytes = static_cast<uint64_t>(std::max<int64_t>(weq::FileSize(store_path), 0));
    const int32_t code_length = GetCodeLength(ini);
    int storage = 0;
    int64_t hits = 0;
    bool ok = true;
    File probe(store_path, File::kRead);
    // A store that cannot be opened or holds less than one record is no failure: the step skips
    // the work, logs Storage=0 and returns 1.
    if (probe.IsOpen() && store_bytes >= sizeof(Store)) {
        probe.Close();
        storage = 1;
        // Only whole records are used; for example, 100 bytes of 40-byte records give 2 and the
        // last 20 bytes are ignored.
        const int64_t stores = static_cast<int64_t>(store_bytes / sizeof(Store));
        PageArray<uint8_t> store_block, index_block, names_block;
        // An invalid code length is reported and makes ok false, so the three reads below are
        // skipped.
        if (!IsValidCodeLength(code_length)) {
            char text[80];
            std::snprintf(text, sizeof text, "The CodeLength = %d is invalid !", code_length);
            ReportError(nullptr, text, t.file_caption);
            ok = false;
        }
        ok = ok && ReadRecords(store_path, stores, sizeof(Store), store_bytes + 64, &store_block, t.store_alloc,
                               t.store_read, t);
        ok = ok && ReadRecords(index_path, total, sizeof(CommonIndex), (total + 2) * sizeof(CommonIndex),
                               &index_block, t.index_alloc, t.index_read, t);
        ok = ok && ReadRecords(names_path, total, sizeof(Record), (total + 2) * sizeof(Record), &names_block,
                               t.names_alloc, t.names_read, t);
        if (ok) {
            const auto *store = reinterpret_cast<const Store *>(store_block.get());
            const auto *index = reinterpret_cast<const CommonIndex *>(index_block.get());
            auto *names = reinterpret_cast<Record *>(names_block.get());
            // Going in file order is what makes a later store record for the same code overwrite
            // an earlier one.
            for (int64_t i = 0; i < stores; ++i) {
                double code;  // both name records start with the code
                // memcpy reads the leading double without relying on the record's alignment.
                std::memcpy(&code, &store[i], sizeof code);
                const int32_t at = SearchCommonIndex(code, total, index, code_length);
                if (at < 0 || at >= total) continue;
                // hits counts applied store records, so a code stored twice counts twice.
                apply(store[i], &names[at]);
                ++hits;
            }
            // The whole names file is written back, total records long, including the records no
            // store touched.
            if (!WriteWholeFile(names_path, names, static_cast<uint64_t>(total) * sizeof(Record))) {
                Report(t.save, names_path, t.file_caption);
                ok = false;
            }
        }
    }
    // The log line is written whether or not the step succeeded.
    if (SettingInt(ini, "SYSTEM", "LOG", 0) != 0)
        LogFormat(true, t.log, static_cast<long>(total), storage, static_cast<long>(hits), ok ? 1 : 0);
    return ok ? 1 : 0;
}

}  // namespace

// The window handle is not used. Failures are reported without an owner.
int FinishNodeName(HWND, const char *ini) {
    static const NameTexts kTexts = {
        "Finishing Node Name...",
        kNodeNameStoreFile,
        kNodeIndexFile,
        kNodeNameFile,
        "Can't allocate the memory for NodeNameStore : num store = %ld",
        "Can't open / read the NodeNameStore(%s)!",
        "Can't allocate the memory for NodeIndex : num node = %ld",
        "Can't open / read the NodeIndex(%s)!",
        "Can't allocate the memory for NodeName : num node = %ld",
        "Can't open / read the NodeName (%s) !",
        "Can't save the NodeName (%s) !",
        "File Error in BRN_FinishNodeName",
        "Memory Error in BRN_FinishNodeName",
        "lnNumNode=%ld, Storage=%d, HitNodeName=%ld, BRN_FinishNodeName returns=%d",
    };
    return FinishNames<NodeNameStore, NodeName>(ini, kTexts, [](const NodeNameStore &from, NodeName *to) {
        // Copies the name and clears the node record's reserved bytes, leaving its other fields as
        // read.
        std::memcpy(to->name, from.name, kNameBytes);
        std::memset(to->reserved, 0, sizeof to->reserved);
    });
}

int FinishLinkName(HWND, const char *ini) {
    static const NameTexts kTexts = {
        "Finishing Link Name...",
        kLinkNameStoreFile,
        kLinkIndexFile,
        kLinkNameFile,
        "Can't allocate the memory for LinkNameStore : num store = %ld",
        "Can't open / read the LinkNameStore(%s)!",
        "Can't allocate the memory for LinkIndex : num link = %ld",
        "Can't open / read the LinkIndex(%s)!",
        "Can't allocate the memory for LinkName : num link = %ld",
        "Can't open / read the LinkName (%s) !",
        "Can't save the LinkName (%s) !",
        "File Error in BRN_FinishLinkName",
        "Memory Error in BRN_FinishLinkName",
        "lnNumLink=%ld, Storage=%d, HitLinkName=%ld, BRN_FinishLinkName returns=%d",
    };
    return FinishNames<LinkNameStore, LinkName>(ini, kTexts, [](const LinkNameStore &from, LinkName *to) {
        std::memcpy(to->name, from.name, kNameBytes);
        to->reserved = 0;
        to->nameCode = from.nameCode;
        // Along with the name, the link record takes the name code and the store's nameNumber as
        // its route number.
        to->routeNumber = from.nameNumber;
    });
}

}  // namespace kvr
