// Fuzz target: the time and distance tables and the location file of a table
// folder in one input (see SplitInput). The first byte picks the files kept open
// or the tables loaded into memory. Tables are taken only when both are coherent
// (a header N of at most 32767 and a length of 4 + 4N^2 bytes, one N); a cell
// within N reads as the file holds it, any other as unreached.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "KVRLIB40.h"
#include "formats/table_files.h"
#include "fuzz/fuzz_support.h"
#include "roadnet/lib_object.h"
#include "tables/locations.h"
#include "tables/table_cells.h"

namespace {

constexpr const char *kFiles[] = {"timedij.tbl", "distdij.tbl", "location.iff"};
constexpr uint32_t kUnreached = 0x40000000;

uint32_t Word(const std::string &bytes, uint64_t at) {
    uint32_t w = 0;
    std::memcpy(&w, bytes.data() + 4 * at, 4);
    return w;
}

// N when the file is a coherent table, else -1.
int64_t Coherent(const std::string &bytes) {
    if (bytes.size() < 4) return -1;
    const uint64_t n = Word(bytes, 0);
    if (n > 32767 || bytes.size() != 4 + 4 * n * n) return -1;
    return static_cast<int64_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    if (size < 1) return 0;
    const bool in_memory = (data[0] & 1) != 0;
    const std::vector<std::string> parts = SplitInput(data + 1, size - 1, std::size(kFiles));
    const std::string folder = FreshFolder();
    for (size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].empty()) WriteFile(folder + "/" + kFiles[i], parts[i]);
    const int64_t n = Coherent(parts[0]);
    const bool coherent = n >= 0 && Coherent(parts[1]) == n;

    LibObject *o = KVR50_ADMN_CreateLibObject();
    FUZZ_CHECK(o != nullptr);
    FUZZ_CHECK(KVR50_ADMN_SetDijWorkDir(o, folder.c_str()) == 1);
    FUZZ_CHECK(kvr::SDIJ_CheckCoherence(o) == (coherent ? 1 : 0));
    const int32_t taken = in_memory ? kvr::SDIJ_LoadTableMemory(o) : kvr::SDIJ_OpenTables(o);
    FUZZ_CHECK(taken == 0 || coherent);
    FUZZ_CHECK(in_memory || taken == (coherent ? 1 : 0));
    if (taken == 1) {
        const int32_t last = static_cast<int32_t>(n) - 1;
        for (int32_t i : {-1, 0, last, last + 1})
            for (int32_t j : {-1, 0, last / 2, last, last + 1}) {
                const bool inside = i >= 0 && j >= 0 && i <= last && j <= last;
                const uint64_t at = 1 + static_cast<uint64_t>(i) * static_cast<uint64_t>(n) + static_cast<uint64_t>(j);
                FUZZ_CHECK(kvr::SDIJ_GetTimeCell(o, i, j) == (inside ? Word(parts[0], at) : kUnreached));
                FUZZ_CHECK(kvr::SDIJ_GetDistCell(o, i, j) == (inside ? Word(parts[1], at) : kUnreached));
            }
        if (in_memory) {
            kvr::SDIJ_FreeTableMemory(o);
        } else {
            kvr::SDIJ_CloseTableFiles(o);
        }
    }
    // Through the exports, with the location records: lookups by record and by
    // the records' own codes.
    const int32_t opened = in_memory ? KVR50_SDIJ_LoadTables(o) : KVR50_SDIJ_OpenTables(o);
    FUZZ_CHECK(opened == 0 || coherent);
    if (opened == 1) {
        const int32_t records = o->Sds.lnLocation;
        FUZZ_CHECK(static_cast<size_t>(records) == parts[2].size() / sizeof(kvr::LocationRecord));
        for (int32_t r : {-1, 0, records - 1, records}) {
            KVR50_SDIJ_GetTableTimeByRec(o, r, 0);
            KVR50_SDIJ_GetTableDistanceByRec(o, 0, r);
        }
        for (int32_t r = 0; r < records && r < 3; ++r) {
            const kvr::LocationRecord &record = o->Sds.lpLocation[r];
            const std::string group(record.groupCode, strnlen(record.groupCode, 2));
            const std::string code(record.locationCode, strnlen(record.locationCode, 15));
            KVR50_SDIJ_GetTableTime(o, group.c_str(), code.c_str(), group.c_str(), code.c_str());
            KVR50_SDIJ_GetTableDistance(o, group.c_str(), code.c_str(), group.c_str(), code.c_str());
        }
    }
    KVR50_SDIJ_CloseTables(o);
    KVR50_SDIJ_UnloadTables(o);
    FUZZ_CHECK(KVR50_ADMN_DeleteLibObject(o) == 1);
    return 0;
}
