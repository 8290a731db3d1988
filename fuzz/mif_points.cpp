// Fuzz target: a MIF point table (header, objects, clauses) read by every point
// reader and header copy of the host library. Every read ends, every output stays
// inside its buffer, and each object the sequential reader finds is also found by
// number.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "hostapi/mif_points.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    using namespace kvr::host;
    const std::string folder = FreshFolder();
    const std::string path = folder + "/in.mif";
    WriteFile(path, std::string_view(reinterpret_cast<const char *>(data), size));
    HANDLE file = plat::CreateFile(path.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
    FUZZ_CHECK(file != plat::INVALID_HANDLE_VALUE);
    int32_t objects = 0;
    for (; objects <= static_cast<int32_t>(size); ++objects) {
        double xy[2];
        int32_t colour = 0;
        if (MIF_ReadNextPoint(file, xy, (objects & 1) != 0 ? &colour : nullptr) != 1) break;
    }
    FUZZ_CHECK(objects <= static_cast<int32_t>(size));
    char object[kMifLineSize + 1], clause[kMifLineSize + 1];
    object[kMifLineSize] = clause[kMifLineSize] = '\x7F';
    for (int32_t n : {0, objects - 1, objects}) {
        const int32_t found = MIF_ReadNthObject(file, n, object, 0, clause);
        FUZZ_CHECK(object[kMifLineSize] == '\x7F' && clause[kMifLineSize] == '\x7F');
        FUZZ_CHECK(std::strlen(object) <= static_cast<size_t>(kMifLineCopy));
        FUZZ_CHECK(std::strlen(clause) <= static_cast<size_t>(kMifLineCopy));
        if (n >= 0) FUZZ_CHECK(found == (n < objects ? 1 : 0));
    }
    plat::CloseHandle(file);
    for (int32_t n = 0; n < 4; ++n) {
        char definition[kMifLineSize + 1];
        definition[kMifLineSize] = '\x7F';
        MIF_GetColumnDefinition(path.c_str(), n, definition);
        FUZZ_CHECK(definition[kMifLineSize] == '\x7F');
        MIF_GetColumnType(path.c_str(), n);
    }
    MIF_CopyHeaderAddColumns(path.c_str(), (folder + "/out.mif").c_str(), 1, "x Integer\r\n");
    return 0;
}
