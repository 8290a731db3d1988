/*
 * This file reads the location file named in the library object as an array of fixed-size
 * LocationRecord. LCC_ResolveLocationNodes turns each record's digit fields into a node code,
 * looks the code up in the node index file to get an internal node, and writes the records back.
 * SDIJ_MakeIntLocation then reads those intNode values into a sorted, duplicate-free list in
 * Sds.lpIntLoc. SDIJ_CloseIntLocation numbers each record by its node's position in that list,
 * rewrites the location file, writes the numbers to the internal-location index file and frees the
 * list. SDIJ_LoadLocationRecords keeps a heap copy in Sds.lpLocation for the lookup functions,
 * which read intLoc and nodeCode as last written.
 */
#include "tables/locations.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "formats/network_files.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "utility/file_io.h"
#include "utility/logs.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

// This is the bit of the debug value read under key "0" that turns on the DEBUG log lines of the
// node resolve.
constexpr uint32_t kDebugLocations = 0x200;

// The debug value is read again on each call, so LCC_ResolveLocationNodes reads it once and keeps
// it in debug.
bool Debug() { return (KVR_ADMN_GetDebugValue("0") & kDebugLocations) != 0; }

// A field of n bytes as text, cut at its first NUL.
std::string Field(const char *field, size_t n) { return std::string(field, strnlen(field, n)); }

void LocalLog(const std::string &text) { weq::SaveLocalLog(kLogSource, text.c_str()); }

// The location file read whole as records (a partial tail ignored).
bool ReadRecords(const std::string &path, std::vector<LocationRecord> *records, weq::WholeResult *why) {
    // The block stays owned by whole, so only the records copied into the vector outlive this
    // call.
    weq::WholeFile whole;
    *why = weq::ReadWholeFile(path, 0, &whole);
    if (*why != weq::WholeResult::kOk) return false;
    // The count is rounded down, so a file holding two and a half records' worth of bytes gives 2
    // records.
    const size_t count = whole.bytes / sizeof(LocationRecord);
    records->resize(count);
    // An empty file still returns true, with an empty vector.
    if (count > 0) std::memcpy(records->data(), whole.block.get(), count * sizeof(LocationRecord));
    return true;
}

}  // namespace

bool ReadLocationFileLogged(LibObject *lpDs, const std::string &path, const char *open_caption,
                            std::vector<LocationRecord> *records) {
    weq::WholeResult why{};
    // An empty path is never opened. Any failure that is neither a read nor an allocation failure
    // is logged under the caller's open_caption.
    if (!path.empty() && ReadRecords(path, records, &why)) return true;
    if (why == weq::WholeResult::kReadFailed)
        ADMN_SaveLogF(lpDs, "File Error", "Can't read %s !", path.c_str());
    else if (why == weq::WholeResult::kAllocFailed)
        ADMN_SaveLogF(lpDs, "Memory Error", "Can't allocate memory for %s !", path.c_str());
    else
        ADMN_SaveLogF(lpDs, open_caption, "Can't open %s !", path.c_str());
    return false;
}

// The callback sets opened, which separates a failure before the file was handed over (kNotOpened)
// from a failed write (kNotWritten).
Rewrite RewriteFile(const std::string &path, const void *data, uint64_t bytes) {
    bool opened = false;
    const bool done = weq::ReplaceFileAtomically(path, [&](weq::File &file) {
        opened = true;
        return file.Write(data, bytes);
    });
    return done ? Rewrite::kDone : opened ? Rewrite::kNotWritten : Rewrite::kNotOpened;
}

// The field is cut at the array size, so a name that fills the array with no NUL still stops
// inside it.
std::string LocationFilePath(const LibObject *lpDs) { return Field(lpDs->szLocationFile, sizeof lpDs->szLocationFile); }

// The name is built from szDijWorkDir, whereas the node index path is built from szWorkDir.
std::string IntLocFilePath(const LibObject *lpDs) {
    char path[260] = "";
    FNAME_GetIntLocFileName(path, lpDs->szDijWorkDir);
    return path;
}

// The group code must be two spaces plus NUL (3 bytes), and the location code must be fifteen
// spaces plus NUL (16 bytes).
bool CLOC_IsBlankLocation(const LocationRecord &record) {
    static const char kBlankCode[16] = "               ";
    return std::memcmp(record.groupCode, "  ", 3) == 0 && std::memcmp(record.locationCode, kBlankCode, 16) == 0;
}

// The 2 prefecture digits and 12 id digits are joined into 14 characters. Leading spaces are
// skipped and digits are read up to the first non-digit. For example, "01"+"000000000042" gives
// 1000000000042, and "  "+"000000012345" gives 12345. Fourteen digits stay below 2^53, so the
// double is exact. An all-space field gives 0.
double LocationNodeCode(const LocationRecord &record) {
    char digits[14];
    std::memcpy(digits, record.prefDigits, 2);
    std::memcpy(digits + 2, record.idDigits, 12);
    size_t at = 0;
    while (at < sizeof digits && digits[at] == ' ') ++at;
    double value = 0.0;
    for (; at < sizeof digits && digits[at] >= '0' && digits[at] <= '9'; ++at) value = value * 10.0 + (digits[at] - '0');
    return value;
}

// This returns 1 only when every non-blank record found its node and the file was rewritten.
// Unresolved blank records do not block the 1.
int32_t LCC_ResolveLocationNodes(LibObject *lpDs) {
    const bool debug = Debug();
    char node_path[260] = "";
    FNAME_GetNodeIdxFileName(node_path, lpDs->szWorkDir);
    if (debug) ADMN_SaveLogF(lpDs, "DEBUG in LCC_SUB_ReadNodeIndexFile", "Reading Node Location File : \r\n%s", node_path);
    weq::WholeFile index;
    switch (weq::ReadWholeFile(node_path, 0, &index)) {
    case weq::WholeResult::kOk: break;
    case weq::WholeResult::kOpenFailed:
        ADMN_SaveLogF(lpDs, "File Error in LCC_SUB_ReadNodeIndexFile", "Can't open the file : %s", node_path);
        return 0;
    case weq::WholeResult::kAllocFailed:
        ADMN_SaveLogF(lpDs, "Memory Error in LCC_SUB_ReadNodeIndexFile", "Can't Allocate the memory for %s", node_path);
        return 0;
    case weq::WholeResult::kReadFailed:
        ADMN_SaveLogF(lpDs, "File Error in LCC_SUB_ReadNodeIndexFile", "Can't read the file : %s ", node_path);
        return 0;
    }
    // Bytes past the last whole NodeIndex are ignored. nodes points into index's block and stays
    // valid until the function returns.
    const int64_t index_count = static_cast<int64_t>(index.bytes / sizeof(NodeIndex));
    const NodeIndex *nodes = index.As<NodeIndex>();
    if (debug) ADMN_SaveLogF(lpDs, "DEBUG in LCC_SUB_ReadNodeIndexFile", "Node Location File : %ld recs", index_count);

    const std::string path = LocationFilePath(lpDs);
    if (debug) ADMN_SaveLogF(lpDs, "DEBUG in LCC_SUB_ReadLocationFile", "Reading User Location File : \r\n%s", path.c_str());
    std::vector<LocationRecord> records;
    weq::WholeResult why{};
    if (path.empty() || !ReadRecords(path, &records, &why)) {
        if (why == weq::WholeResult::kAllocFailed)
            ADMN_SaveLogF(lpDs, "Memory Error", "Can't Allocate the memory for %s", path.c_str());
        else if (why == weq::WholeResult::kReadFailed)
            ADMN_SaveLogF(lpDs, "File Error in LCC_SUB_ReadLocationFile", "Can't read the file : %s ", path.c_str());
        else
            ADMN_SaveLogF(lpDs, "File Error in LCC_SUB_ReadLocationFile", "Can't open the file : %s ", path.c_str());
        return 0;
    }
    // An empty location file is reported as a memory error and is not rewritten.
    if (records.empty()) {  // the page allocator has no block of size 0
        ADMN_SaveLogF(lpDs, "Memory Error", "Can't Allocate the memory for %s", path.c_str());
        return 0;
    }
    if (debug) ADMN_SaveLogF(lpDs, "DEBUG in LCC_SUB_ReadLocationFile", "User Location File : %ld recs",
                             static_cast<long>(records.size()));

    int32_t problems = 0;
    for (size_t r = 0; r < records.size(); ++r) {
        LocationRecord &rec = records[r];
        rec.nodeCode = LocationNodeCode(rec);
        // This halving needs the index sorted ascending by code. For example, with 2000 entries,
        // mid 1000 moves lo to 1000, then mid 1500 may move hi to 1500. That leaves 500 entries to
        // scan, at most 512.
        int64_t lo = 0, hi = index_count;
        while (hi - lo > 512) {
            const int64_t mid = (lo + hi) / 2;
            if (rec.nodeCode >= nodes[mid].code) lo = mid; else hi = mid;
        }
        // -1 means no match. When codes repeat, the first match in the scanned window wins.
        rec.intNode = -1;
        for (int64_t k = lo; k < hi; ++k)
            if (nodes[k].code == rec.nodeCode) {
                rec.intNode = nodes[k].node;
                break;
            }
        // A factor below 0.0001 or above 99 becomes 1.0. For example, 0 or 150 both become 1.0.
        if (static_cast<double>(rec.factor) < 0.0001 || rec.factor > 99.0) rec.factor = 1.0f;
        if (rec.intNode == -1) {
            rec.status = kLocationNoNode;
            // A blank record still gets the no-node status and a log line, but it does not count
            // as a problem.
            if (!CLOC_IsBlankLocation(rec)) ++problems;
            char line[160];
            // %014.0lf prints the code as 14 zero-padded digits, matching the width of the joined
            // digit fields.
            std::snprintf(line, sizeof line, "*** NODE ERROR *** location=[%d][%s][%s] node=%014.0lf",
                          static_cast<int>(r), Field(rec.groupCode, 3).c_str(), Field(rec.locationCode, 16).c_str(),
                          rec.nodeCode);
            LocalLog(line);
        } else {
            rec.status = kLocationOk;
        }
    }
    if (problems >= 1)
        ADMN_SaveLogF(lpDs, "Message in LCC_SUB_ReadLocationFile",
                      "This Location file may Not suitable to the Map File!\r\n%d locations have problems.", problems);
    if (debug) ADMN_SaveLogF(lpDs, "DEBUG in LCC_SUB_SaveLocationFile", "Writing : %s ...", path.c_str());
    // Records are written back even when some have problems, so nodeCode, intNode, factor and
    // status persist for SDIJ_MakeIntLocation to read.
    switch (RewriteFile(path, records.data(), records.size() * sizeof(LocationRecord))) {
        case Rewrite::kDone: break;
        case Rewrite::kNotOpened:
            ADMN_SaveLogF(lpDs, "File Error in LCC_SUB_SaveLocationFile", "Can't open the file : %s ", path.c_str());
            return 0;
        case Rewrite::kNotWritten:
            ADMN_SaveLogF(lpDs, "File Error in LCC_SUB_SaveLocationFile", "Can't write the file : %s ", path.c_str());
            return 0;
    }
    return problems == 0 ? 1 : 0;
}

// Any earlier list is freed first, so calling this twice leaves only the new one. intNode values
// come from the file as the resolve step last wrote them.
int32_t SDIJ_MakeIntLocation(LibObject *lpDs) {
    SdsState &sds = lpDs->Sds;
    weq::FreeMem(sds.lpIntLoc);
    sds.lpIntLoc = nullptr;
    sds.lnIntLoc = 0;
    const std::string path = LocationFilePath(lpDs);
    std::vector<LocationRecord> records;
    if (!ReadLocationFileLogged(lpDs, path, "File Error (Location)", &records)) return 0;
    // This cap keeps the count representable in lnIntLoc.
    if (records.size() > static_cast<size_t>(INT32_MAX)) return 0;
    auto *list = static_cast<uint32_t *>(weq::AllocMem(records.size() * sizeof(uint32_t)));
    if (list == nullptr) {
        ADMN_SaveLogF(lpDs, "Memory Error", "Can't allocate memory for %s !", path.c_str());
        return 0;
    }
    std::vector<int32_t> nodes(records.size());
    for (size_t r = 0; r < records.size(); ++r) nodes[r] = records[r].intNode;
    // The nodes are sorted as signed values before being stored as uint32. For example, {7,3,7,-1}
    // becomes {-1,3,7} with lnIntLoc 3. SDIJ_CloseIntLocation reads the list back as int32, so
    // lower_bound sees the same order.
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    for (size_t k = 0; k < nodes.size(); ++k) list[k] = static_cast<uint32_t>(nodes[k]);
    sds.lpIntLoc = list;
    sds.lnIntLoc = static_cast<int32_t>(nodes.size());
    return 1;
}

// When ok is 0 or no list exists, nothing is written and 0 is returned. The list is freed in every
// case.
int32_t SDIJ_CloseIntLocation(LibObject *lpDs, int32_t ok) {
    SdsState &sds = lpDs->Sds;
    int32_t result = 0;
    if (ok && sds.lpIntLoc != nullptr) {
        result = 1;
        const std::string path = LocationFilePath(lpDs);
        std::vector<LocationRecord> records;
        weq::WholeResult why{};
        if (path.empty() || !ReadRecords(path, &records, &why)) {
            ADMN_SaveLogF(lpDs, "File Error (Location)", "Can't open %s for intput!", path.c_str());
            result = 0;
        } else {
            const auto *begin = reinterpret_cast<const int32_t *>(sds.lpIntLoc);
            const auto *end = begin + sds.lnIntLoc;
            for (size_t r = 0; r < records.size(); ++r) {
                const int32_t node = records[r].intNode;
                // A record's intLoc is its node's position in the sorted list. With {-1,3,7}, node
                // 7 gives 2 and node 3 gives 1.
                const auto *at = std::lower_bound(begin, end, node);
                // When a node is absent from the list, the loop stops. Records from that one on
                // keep their old intLoc, and the file is still rewritten below.
                if (at == end || *at != node) {
                    char line[160];
                    std::snprintf(line, sizeof line, "Can't find the internal location for NODE:%ld LOC:%ld",
                                  static_cast<long>(node), static_cast<long>(r));
                    ADMN_SaveLog(lpDs, line, "Internal logic error in SDIJ_CloseIntLocation");
                    LocalLog(line);
                    result = 0;
                    break;
                }
                records[r].intLoc = static_cast<int32_t>(at - begin);
            }
            const Rewrite location = RewriteFile(path, records.data(), records.size() * sizeof(LocationRecord));
            if (location == Rewrite::kNotOpened)
                ADMN_SaveLogF(lpDs, "File Error (Location)", "Can't open %s for output!", path.c_str());
            if (location == Rewrite::kNotWritten) ADMN_SaveLogF(lpDs, "File Error", "Can't write %s !", path.c_str());
            if (location != Rewrite::kDone) result = 0;
            // The index file holds one uint32 per record, in record order. It is written even when
            // the location rewrite failed.
            std::vector<uint32_t> numbers(records.size());
            for (size_t r = 0; r < records.size(); ++r) numbers[r] = static_cast<uint32_t>(records[r].intLoc);
            const std::string idx = IntLocFilePath(lpDs);
            const Rewrite numbered = RewriteFile(idx, numbers.data(), numbers.size() * sizeof(uint32_t));
            if (numbered == Rewrite::kNotOpened)
                ADMN_SaveLogF(lpDs, "File Error (IntLoc)", "Can't open %s (INTLOC.IDX)!", idx.c_str());
            if (numbered == Rewrite::kNotWritten) ADMN_SaveLogF(lpDs, "File Error", "Can't write %s !", idx.c_str());
            if (numbered != Rewrite::kDone) result = 0;
        }
    }
    weq::FreeMem(sds.lpIntLoc);
    sds.lpIntLoc = nullptr;
    sds.lnIntLoc = 0;
    return result;
}

// Any copy already held is freed first. The new copy lives in Sds.lpLocation until
// SDIJ_FreeLocationRecords.
int32_t SDIJ_LoadLocationRecords(LibObject *lpDs) {
    SDIJ_FreeLocationRecords(lpDs);
    const std::string path = LocationFilePath(lpDs);
    std::vector<LocationRecord> records;
    if (!ReadLocationFileLogged(lpDs, path, "File Error", &records)) return 0;
    if (records.size() > static_cast<size_t>(INT32_MAX)) return 0;
    auto *block = static_cast<LocationRecord *>(weq::AllocMem(records.size() * sizeof(LocationRecord)));
    if (block == nullptr) {
        ADMN_SaveLogF(lpDs, "Memory Error", "Can't allocate memory for %s !", path.c_str());
        return 0;
    }
    std::memcpy(block, records.data(), records.size() * sizeof(LocationRecord));
    lpDs->Sds.lpLocation = block;
    lpDs->Sds.lnLocation = static_cast<int32_t>(records.size());
    return 1;
}

// This returns 1 when a copy was held and freed, and 0 when there was nothing to free.
int32_t SDIJ_FreeLocationRecords(LibObject *lpDs) {
    SdsState &sds = lpDs->Sds;
    const int32_t held = sds.lpLocation != nullptr ? 1 : 0;
    weq::FreeMem(sds.lpLocation);
    sds.lpLocation = nullptr;
    sds.lnLocation = 0;
    return held;
}

int32_t SDIJ_IsLocationLoaded(const LibObject *lpDs) {
    return lpDs->Sds.lpLocation != nullptr && lpDs->Sds.lnLocation >= 0 ? 1 : 0;
}

// This returns -1 when no copy is loaded or the index is outside 0..lnLocation-1.
int32_t SDIJ_GetIntLocOfRecord(const LibObject *lpDs, int32_t record) {
    const SdsState &sds = lpDs->Sds;
    if (sds.lpLocation == nullptr || record < 0 || record >= sds.lnLocation) return -1;
    return sds.lpLocation[record].intLoc;
}

// This is a linear scan in file order that returns the intLoc of the first match. The group must
// equal the record's first 2 group bytes. The record's location code must start with the first 15
// or fewer characters of code. For example, "AB" matches "ABC", and an empty code matches any
// record in the group.
int32_t SDIJ_FindLocation(const LibObject *lpDs, const char *group, const char *code) {
    const SdsState &sds = lpDs->Sds;
    if (sds.lpLocation == nullptr || group == nullptr || code == nullptr) return -1;
    const std::string g(group, strnlen(group, 2));
    const std::string c(code, strnlen(code, 15));
    for (int32_t r = 0; r < sds.lnLocation; ++r) {
        const LocationRecord &rec = sds.lpLocation[r];
        if (Field(rec.groupCode, 2) != g) continue;
        if (Field(rec.locationCode, 16).compare(0, c.size(), c) != 0 || strnlen(rec.locationCode, 16) < c.size())
            continue;
        return rec.intLoc;
    }
    return -1;
}

double SDIJ_GetIntLocNodeCode(const LibObject *lpDs, int32_t intLoc) {
    const SdsState &sds = lpDs->Sds;
    if (intLoc < 0 || sds.lpLocation == nullptr) return -1.0;
    for (int32_t r = 0; r < sds.lnLocation; ++r)
        if (sds.lpLocation[r].intLoc == intLoc) return sds.lpLocation[r].nodeCode;
    return -1.0;
}

}  // namespace kvr
