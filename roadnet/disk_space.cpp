// Disk size estimate of a network build and the shortfall on a drive, in KB.
#include <climits>
#include <cmath>

#include "KVRLIB40.h"
#include "roadnet/disk_space.h"
#include "utility/export_guard.h"
#include "utility/file_list.h"

namespace kvr {
namespace {

// One term: the product over 1024, truncated toward zero. The products are taken
// in double, so large networks do not wrap.
int64_t Term(double product) { return static_cast<int64_t>(std::trunc(product * (1.0 / 1024.0))); }

// Saturates a 64-bit value into the int32 range: a shortfall of, say, -3,000,000,000 KB comes back
// as INT32_MIN rather than wrapping.
int32_t Clamp(int64_t value) {
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
}

}  // namespace

// Adds one group of KB terms per set bit of `parts`, each term truncated on its own. Example:
// nodes 1000, links 2000, parts 1 gives Term(192000) = 187 plus Term(169000) = 165, so 352 KB.
int64_t EstimateDataSizeKb(int32_t nodes, int32_t links, uint32_t parts) {
    // A zero selection means all four parts.
    if (parts == 0) parts = 0x0F;
    const double n = nodes, l = links;
    int64_t sum = 0;
    if (parts & 1) sum += Term(l * 96) + Term(n * 169);
    if (parts & 2) sum += Term(l * 32) + Term(l * 48) + Term(n * 128) + Term(n * 32);
    // Bit 4 carries a fixed 51200 KB on top of its per-link and per-node terms.
    if (parts & 4) {
        sum += Term(l * 58) + Term(n * 112) + 51200;
        // This extra per-link term is added only when bits 4 and 8 are both set.
        if (parts & 8) sum += Term(l * 6 * 12);
    }
    // Bit 8 counts on its own as well, whether or not bit 4 is set.
    if (parts & 8) sum += Term(l * 60.2);
    return sum;
}

int32_t AssessDiskSpace(int32_t nodes, int32_t links, const char *folder, uint32_t parts) {
    // Free bytes become KB by truncation, and anything at or above INT32_MAX KB is held there.
    const double free_kb = std::trunc(weq::GetDiskFreeSpace(folder) * (1.0 / 1024.0));
    const int64_t free = free_kb >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int64_t>(free_kb);
    const int64_t need = EstimateDataSizeKb(nodes, links, parts);
    // A drive reporting under 1 KB free, or an estimate under 1 KB, gives 0 as if there were room.
    if (free < 1 || need < 1) return 0;
    // Only a shortfall is reported: free 500 and need 800 give -300, while free 800 and need 500
    // give 0.
    return free - need < 0 ? Clamp(free - need) : 0;
}

}  // namespace kvr

extern "C" {

int32_t KVR_ADMN_EstimateDataSize(int32_t nNode, int32_t nLink, uint32_t unParts) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // The 64-bit estimate is clamped into int32 here, and 0 is the default result handed to
        // weq::Guarded.
        const int64_t kb = kvr::EstimateDataSizeKb(nNode, nLink, unParts);
        return kb > INT32_MAX ? INT32_MAX : kb < INT32_MIN ? INT32_MIN : static_cast<int32_t>(kb);
    });
}

int32_t KVR_ADMN_AssessDiskSpace(int32_t nNode, int32_t nLink, const char *lpszDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // Parts 0 selects all four parts in EstimateDataSizeKb.
        return kvr::AssessDiskSpace(nNode, nLink, lpszDir, 0);
    });
}

int32_t KVR_ADMN_AssessDiskSpaceEx(int32_t nNode, int32_t nLink, const char *lpszDir, uint32_t unParts) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::AssessDiskSpace(nNode, nLink, lpszDir, unParts);
    });
}

}  // extern "C"
