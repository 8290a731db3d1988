// Fuzz target: a location file and the network's node index, both in one input
// (see SplitInput), through the location pass, the internal-location list and
// its write-back, and the record loads and lookups.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "KVRLIB40.h"
#include "formats/network_files.h"
#include "formats/table_files.h"
#include "fuzz/fuzz_support.h"
#include "roadnet/lib_object.h"
#include "tables/locations.h"

namespace {

constexpr const char *kFiles[] = {"location.iff", "node.idx"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    const std::vector<std::string> parts = SplitInput(data, size, std::size(kFiles));
    const std::string folder = FreshFolder();
    for (size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].empty()) WriteFile(folder + "/" + kFiles[i], parts[i]);
    const std::string location = folder + "/location.iff";
    const size_t records = parts[0].size() / sizeof(kvr::LocationRecord);

    LibObject *o = KVR50_ADMN_CreateLibObject();
    FUZZ_CHECK(o != nullptr);
    FUZZ_CHECK(KVR50_ADMN_SetWorkDir(o, folder.c_str()) == 1);
    FUZZ_CHECK(KVR50_ADMN_SetDijWorkDir(o, folder.c_str()) == 1);

    // The pass writes the whole records back, or leaves the file as it was.
    const int32_t pass = kvr::LCC_ResolveLocationNodes(o);
    FUZZ_CHECK(pass == 0 || pass == 1);
    const std::string after = ReadFile(location);
    FUZZ_CHECK(after == parts[0] || after.size() == records * sizeof(kvr::LocationRecord));
    FUZZ_CHECK(pass == 0 || records >= 1);

    // The list ascends without repeats; the write-back numbers every record
    // within it, or the make would fail.
    if (kvr::SDIJ_MakeIntLocation(o) == 1) {
        const int32_t n = o->Sds.lnIntLoc;
        FUZZ_CHECK(n >= 1 && static_cast<size_t>(n) <= records);
        for (int32_t i = 1; i < n; ++i)
            FUZZ_CHECK(static_cast<int32_t>(o->Sds.lpIntLoc[i - 1]) < static_cast<int32_t>(o->Sds.lpIntLoc[i]));
        if (kvr::SDIJ_CloseIntLocation(o, 1) == 1) {
            const std::string numbers = ReadFile(folder + "/intloc.idx");
            FUZZ_CHECK(numbers.size() == 4 * records);
            for (size_t r = 0; r < records; ++r) {
                int32_t k = 0;
                std::memcpy(&k, numbers.data() + 4 * r, 4);
                FUZZ_CHECK(k >= 0 && k < n);
            }
        }
    }
    FUZZ_CHECK(o->Sds.lpIntLoc == nullptr && o->Sds.lnIntLoc == 0);

    // Loads and lookups stay within the records.
    if (kvr::SDIJ_LoadLocationRecords(o) == 1) {
        FUZZ_CHECK(static_cast<size_t>(o->Sds.lnLocation) == records);
        for (int32_t r : {-1, 0, o->Sds.lnLocation - 1, o->Sds.lnLocation}) {
            const int32_t k = kvr::SDIJ_GetIntLocOfRecord(o, r);
            FUZZ_CHECK(r >= 0 && r < o->Sds.lnLocation ? k == o->Sds.lpLocation[r].intLoc : k == -1);
            kvr::SDIJ_GetIntLocNodeCode(o, k);
            FUZZ_CHECK(KVR50_SDIJ_GetInternalLocCode(o, r) == k);
        }
        // Codes taken from the records themselves, unterminated fields included.
        for (int32_t r = 0; r < o->Sds.lnLocation && r < 4; ++r) {
            const kvr::LocationRecord &record = o->Sds.lpLocation[r];
            const std::string group(record.groupCode, strnlen(record.groupCode, 2));
            const std::string code(record.locationCode, strnlen(record.locationCode, 15));
            const int32_t k = kvr::SDIJ_FindLocation(o, group.c_str(), code.c_str());
            bool held = k == -1;
            for (int32_t s = 0; s < o->Sds.lnLocation && !held; ++s) held = o->Sds.lpLocation[s].intLoc == k;
            FUZZ_CHECK(held);
        }
        FUZZ_CHECK(kvr::SDIJ_FreeLocationRecords(o) != 0);
    }
    FUZZ_CHECK(o->Sds.lpLocation == nullptr);
    KVR50_ADMN_GetInternalLocCode(o, 0);
    FUZZ_CHECK(o->Sds.lpLocation == nullptr);
    FUZZ_CHECK(KVR50_ADMN_DeleteLibObject(o) == 1);
    return 0;
}
