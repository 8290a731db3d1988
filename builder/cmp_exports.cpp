// The builder library's build entries.
#include "KVRCMP40.h"
#include "builder/jobs.h"
#include "utility/export_guard.h"
#include "utility/module_instance.h"

// Each entry wraps its body in weq::Guarded with the function's own name and a fallback of nullptr
// or 0; this one hands back the module instance.
extern "C" HINSTANCE KVR_CMP_GetLibInstance(void) {
    return weq::Guarded(__func__, nullptr, [&]() -> HINSTANCE {
        return weq::GetModuleInstance();
    });
}

// The build entries differ only in the BuildEntry they pass to RunBuildEntry along with the window
// and INI path: the whole build by MSR or by format, or one path step.
extern "C" int32_t KVR_CMP_BuildRoadNetworks400(HWND hWnd, const char *lpszIniFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::RunBuildEntry(kvr::BuildEntry::kFullMsr, hWnd, lpszIniFile);
    });
}

extern "C" int32_t KVR_CMP_BuildRoadNetworksEx(HWND hWnd, const char *lpszIniFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::RunBuildEntry(kvr::BuildEntry::kFullByFormat, hWnd, lpszIniFile);
    });
}

extern "C" int32_t KVR_CMP_BRN400_PathTwo(HWND hWnd, const char *lpszIniFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::RunBuildEntry(kvr::BuildEntry::kPathTwo, hWnd, lpszIniFile);
    });
}

extern "C" int32_t KVR_CMP_BRN400_PathOneKVR(HWND hWnd, const char *lpszIniFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::RunBuildEntry(kvr::BuildEntry::kPathOneKvr, hWnd, lpszIniFile);
    });
}

extern "C" int32_t KVR_CMP_BRN400_PathOneMSR(HWND hWnd, const char *lpszIniFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::RunBuildEntry(kvr::BuildEntry::kPathOneMsr, hWnd, lpszIniFile);
    });
}
