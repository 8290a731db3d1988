// Folders, file names and weights of an object.
#include <cstring>

#include "KVRLIB40.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_object.h"
#include "roadnet/object_registry.h"
#include "utility/export_guard.h"
#include "utility/paths.h"
#include "utility/text_walk.h"

namespace {

// The location file is placed under the table folder each time that folder is set.
constexpr char kLocationFile[] = "location.iff";

// Into a 260-byte field: at most 259 characters and the NUL, never half a character.
int32_t Put(char *field, const char *text) {
    // Null text leaves the field as it was and reports 0.
    if (text == nullptr) return 0;
    weq::CopyCut(field, weq::kPathSize, text);
    return 1;
}

// 0 with the buffer untouched when the field is empty.
int32_t Get(const char *field, char *out) {
    // A null output buffer also gives 0.
    if (out == nullptr || field[0] == '\0') return 0;
    weq::CopyCut(out, weq::kPathSize, field);
    return 1;
}

}  // namespace

extern "C" {

int32_t KVR50_ADMN_SetWorkDir(LibObject *lpDs, const char *lpszWorkDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs) || !Put(lpDs->szWorkDir, lpszWorkDir)) return 0;
        // The table folder follows the network folder only while it is still empty. Setting the
        // table folder first keeps it through later work-folder changes; setting the work folder
        // first copies it in once. This copy does not set szLocationFile.
        if (lpDs->szDijWorkDir[0] == '\0') std::memcpy(lpDs->szDijWorkDir, lpDs->szWorkDir, sizeof lpDs->szDijWorkDir);
        return 1;
    });
}

int32_t KVR50_ADMN_SetRoadNetworkDir(LibObject *lpDs, const char *lpszWorkDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // Identical to KVR50_ADMN_SetWorkDir, including the table-folder copy.
        return KVR50_ADMN_SetWorkDir(lpDs, lpszWorkDir);
    });
}

int32_t KVR50_ADMN_GetWorkDir(LibObject *lpDs, char *lpszWorkDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return Get(lpDs->szWorkDir, lpszWorkDir);
    });
}

int32_t KVR50_ADMN_GetRoadNetworkDir(LibObject *lpDs, char *lpszWorkDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return KVR50_ADMN_GetWorkDir(lpDs, lpszWorkDir);
    });
}

int32_t KVR50_ADMN_SetDijWorkDir(LibObject *lpDs, const char *lpszDijWorkDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs) || !Put(lpDs->szDijWorkDir, lpszDijWorkDir)) return 0;
        // Each time the table folder is set, the location file path is rewritten to location.iff
        // inside it. This replaces any name given earlier, so KVR50_ADMN_SetLocationFileName must
        // come after this call for its name to stay.
        weq::CombinePathFile(lpDs->szLocationFile, lpDs->szDijWorkDir, kLocationFile);
        return 1;
    });
}

int32_t KVR50_ADMN_GetDijWorkDir(LibObject *lpDs, char *lpszDijWorkDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return Get(lpDs->szDijWorkDir, lpszDijWorkDir);
    });
}

int32_t KVR50_ADMN_SetLocationFileName(LibObject *lpDs, const char *lpszLocationFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        // The name is stored exactly as given, with no folder joined to it.
        return Put(lpDs->szLocationFile, lpszLocationFile);
    });
}

int32_t KVR50_ADMN_GetLocationFileName(LibObject *lpDs, char *lpszLocationFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return Get(lpDs->szLocationFile, lpszLocationFile);
    });
}

int32_t KVR50_ADMN_SetICWeight(LibObject *lpDs, uint32_t unICWeight) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        // The unsigned value is stored in a signed field, so values above 2147483647 wrap. For
        // example, 4294967295 reads back as -1.
        lpDs->lnICWeight = static_cast<int32_t>(unICWeight);
        return 1;
    });
}

int32_t KVR50_ADMN_SetRightTurnWeight(LibObject *lpDs, uint32_t unRightTurnWeight) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        lpDs->lnRightTurnWeight = static_cast<int32_t>(unRightTurnWeight);
        return 1;
    });
}

int32_t KVR50_ADMN_GetICWeight(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // A return of 0 means either a dead object or a weight of 0.
        return kvr::IsLiveObject(lpDs) ? lpDs->lnICWeight : 0;
    });
}

int32_t KVR50_ADMN_GetRightTurnWeight(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::IsLiveObject(lpDs) ? lpDs->lnRightTurnWeight : 0;
    });
}

int32_t KVR50_ADMN_GetRoadDefFileName(LibObject *lpDs, char *lpszFileName) {
    return weq::Guarded(__func__, weq::kJoinInvalid, [&]() -> int32_t {
        // A dead object or a null buffer gets the same kJoinInvalid code that an empty work folder
        // gives.
        if (!kvr::IsLiveObject(lpDs) || lpszFileName == nullptr) return weq::kJoinInvalid;
        return kvr::FNAME_GetLinkDefFileName(lpszFileName, lpDs->szWorkDir);
    });
}

}  // extern "C"
