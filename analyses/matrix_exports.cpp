// The distance matrix exports: shells over the run, the export and the deletion.
#include <cstdint>

#include "KVRDIS40.h"
#include "analyses/matrix.h"
#include "utility/export_guard.h"

extern "C" {

int32_t KVR_DIS_MTRX_ExecuteCalc(HWND hWnd, const char *lpszIniFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return kvr::analyses::MtrxExecuteCalc(hWnd, lpszIniFile); });
}

int32_t KVR_DIS_MTRX_DeleteCoreResult(HWND, const char *lpszDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return kvr::analyses::MtrxDeleteCoreResult(lpszDir); });
}

int32_t KVR_DIS_MTRX_ExportCoreToMif(HWND hWnd, const char *lpszIniFile) {
    return weq::Guarded(__func__, 0,
                        [&]() -> int32_t { return kvr::analyses::MtrxExportCoreToMif(hWnd, lpszIniFile); });
}

}  // extern "C"
