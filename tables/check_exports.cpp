// The exports of the location and table checks on a library object and their
// twins on the library's default object: thin shells over tables/table_checks.h.
#include "KVRLIB40.h"
#include "roadnet/default_twin.h"
#include "roadnet/lib_object.h"
#include "roadnet/object_registry.h"
#include "tables/table_checks.h"
#include "utility/export_guard.h"

extern "C" {

// Each KVR50 export returns 0 without running its check when lpDs is not a live object; otherwise
// it returns the matching kvr::Run* result. The work runs inside weq::Guarded, which is given the
// export's name and 0.
int32_t KVR50_ADMN_CanBeLocationNode(LibObject *lpDs, HWND hWnd, const char *lpszNodeFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::IsLiveObject(lpDs) ? kvr::RunCanBeLocationNode(lpDs, hWnd, lpszNodeFile) : 0;
    });
}
// The node file name is passed through unchanged, as in the location-node check above.
int32_t KVR50_ADMN_CheckIsolateNode(LibObject *lpDs, HWND hWnd, const char *lpszNodeFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::IsLiveObject(lpDs) ? kvr::RunCheckIsolateNode(lpDs, hWnd, lpszNodeFile) : 0;
    });
}
// This check and the one below take only the object and the window handle.
int32_t KVR50_SDIJ_CheckLocationData(LibObject *lpDs, HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::IsLiveObject(lpDs) ? kvr::RunCheckLocationData(lpDs, hWnd) : 0;
    });
}
// This has the same shape as the three exports above.
int32_t KVR50_SDIJ_CheckTables(LibObject *lpDs, HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::IsLiveObject(lpDs) ? kvr::RunCheckTables(lpDs, hWnd) : 0;
    });
}

// The KVR_ twins take no object argument. Each hands its KVR50 export and its remaining arguments
// to kvr::OnDefaultObject, together with its own name and 0.
int32_t KVR_ADMN_CanBeLocationNode(HWND hWnd, const char *lpszNodeFile) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_CanBeLocationNode, hWnd, lpszNodeFile);
}
int32_t KVR_ADMN_CheckIsolateNode(HWND hWnd, const char *lpszNodeFile) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_CheckIsolateNode, hWnd, lpszNodeFile);
}
int32_t KVR_SDIJ_CheckLocationData(HWND hWnd) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_SDIJ_CheckLocationData, hWnd);
}
// This is the same pattern on one line.
int32_t KVR_SDIJ_CheckTables(HWND hWnd) { return kvr::OnDefaultObject(__func__, 0, KVR50_SDIJ_CheckTables, hWnd); }

}  // extern "C"
