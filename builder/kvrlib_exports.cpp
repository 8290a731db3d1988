// The road-network library's build entries: the builder reading the MSR format,
// with the silent state of this library's own copy.
#include "KVRLIB40.h"
#include "builder/jobs.h"

extern "C" int32_t KVR_ADMN_BuildRoadNetworks400(HWND hWnd, const char *lpszIniFile) {
    return kvr::RunBuildEntry(kvr::BuildEntry::kFullMsr, hWnd, lpszIniFile);
}

extern "C" int32_t KVR_ADMN_BRN400_PathOne(HWND hWnd, const char *lpszIniFile) {
    return kvr::RunBuildEntry(kvr::BuildEntry::kPathOneMsr, hWnd, lpszIniFile);
}

extern "C" int32_t KVR_ADMN_BRN400_PathTwo(HWND hWnd, const char *lpszIniFile) {
    return kvr::RunBuildEntry(kvr::BuildEntry::kPathTwo, hWnd, lpszIniFile);
}
