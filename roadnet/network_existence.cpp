// Whether a network or location tables exist, and the network's counts on disk.
#include <climits>
#include <cstring>

#include "KVRLIB40.h"
#include "utility/export_guard.h"
#include "utility/file_io.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/object_registry.h"
#include "utility/files.h"
#include "utility/folders.h"

namespace {

// Sizes are taken in 64 bits: a file beyond 2 GiB exists as much as a small one.
bool HasRecord(const char *folder, int32_t (*name)(char *, const char *), int64_t record) {
    // The name builder writes the path into the buffer, and a nonzero return from it counts as no
    // file.
    char path[260];
    if (name(path, folder) != 0) return false;
    // A missing file's negative size fails the comparison, and so does a file shorter than one
    // record: the file must hold at least one whole record.
    return weq::FileSize(path) >= record;
}

}  // namespace

extern "C" {

int32_t KVR50_ADMN_GetNodeNumber(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        char path[260];
        kvr::FNAME_GetMapLocFileName(path, lpDs->szWorkDir);
        const int64_t size = weq::FileSize(path);
        if (size < 0) return 0;
        // Only whole NodeLoc records are counted, so a trailing partial record is dropped. With
        // 16-byte records, 69 bytes give 4. The clamp keeps a file of more than INT32_MAX records
        // from wrapping the int32 result.
        const int64_t count = size / static_cast<int64_t>(sizeof(kvr::NodeLoc));
        return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
    });
}

int32_t KVR50_ADMN_GetLinkNumber(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::LNK_GetLinkCount(lpDs);
    });
}

int32_t KVR50_ADMN_IsRoadNetworksExist(const char *lpszWorkDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszWorkDir == nullptr || !weq::IsDirExist(lpszWorkDir)) return 0;
        using namespace kvr;
        // The && chain stops at the first of the eight files without a whole record. A network
        // exists only when every one of them has at least one.
        const bool all = HasRecord(lpszWorkDir, FNAME_GetMapLocFileName, sizeof(NodeLoc)) &&
                         HasRecord(lpszWorkDir, FNAME_GetMapCalcFileName, sizeof(CalcNode)) &&
                         HasRecord(lpszWorkDir, FNAME_GetMapRuleFileName, sizeof(TrafRule)) &&
                         HasRecord(lpszWorkDir, FNAME_GetMapDrawFileName, sizeof(DrawMap)) &&
                         HasRecord(lpszWorkDir, FNAME_GetNodeIdxFileName, sizeof(NodeIndex)) &&
                         HasRecord(lpszWorkDir, FNAME_GetLinkIdxFileName, sizeof(LinkIndex)) &&
                         HasRecord(lpszWorkDir, FNAME_GetLinkNodeFileName, sizeof(LinkNodeIndex)) &&
                         HasRecord(lpszWorkDir, FNAME_GetNodeLinkFileName, sizeof(NodeLinkIndex));
        return all ? 1 : 0;
    });
}

int32_t KVR50_ADMN_IsCalcNetworkExist(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        char folder[260];
        std::memcpy(folder, lpDs->szWorkDir, sizeof folder);
        // Delegates to the folder check on a copy of the object's work folder, so the answer is
        // exactly that of the eight-file test.
        return KVR50_ADMN_IsRoadNetworksExist(folder);
    });
}

int32_t KVR50_ADMN_IsDijTableExist(LibObject *lpDs, const char *lpszKind) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        char path[260];
        kvr::FNAME_GetTimeDijFileName(path, lpDs->szDijWorkDir);
        // Without the time table there is no table of any kind, whatever kind is asked for.
        if (!weq::IsFileExist(path)) return 0;
        // A null kind asks only whether the time table exists.
        if (lpszKind == nullptr) return 1;
        // Sixteen zero bytes and a read of at most four keep kind NUL-terminated. strcmp therefore
        // compares against exactly the first four bytes of tblinfo.dat: "KVR2 and more" matches
        // "KVR2", but not "KVR" or "kvr2".
        char kind[16] = {};
        kvr::FNAME_GetTblInfoFileName(path, lpDs->szDijWorkDir);
        // A failed read, whether from no tblinfo.dat or one shorter than four bytes, clears any
        // partial bytes and falls back to the kind "KVR1".
        if (!weq::ReadFileAt(path, 0, kind, 4)) {
            std::memset(kind, 0, sizeof kind);
            std::memcpy(kind, "KVR1", 4);
        }
        return std::strcmp(lpszKind, kind) == 0 ? 1 : 0;
    });
}

}  // extern "C"
