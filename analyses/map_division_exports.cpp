// The map-division exports: shells over the division state.
#include <cstdint>

#include "KVRDIS40.h"
#include "analyses/map_division.h"
#include "utility/export_guard.h"

namespace dm = kvr::analyses;

extern "C" {

// Runs the division over the centres in the file, with traffic rules, a search link mask, distance
// or time cost, and ranges read as km or minutes and applied or not; 0 after a failure or cancel.
int32_t KVR_DIS_DM_ExecuteCalc(HWND hWnd, const char *lpszCenterFile, int32_t bTrf, int32_t nSearchFlags,
                               int32_t bByDistance, int32_t bRangeIsDistance, int32_t bUseRange) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return dm::DmExecuteCalc(hWnd, lpszCenterFile, bTrf, nSearchFlags, bByDistance, bRangeIsDistance, bUseRange);
    });
}

// Answers 1 only while a finished run's results are held; it answers 0 before a run, during one,
// after a failure and after EndCalc.
int32_t KVR_DIS_DM_IsCalcDone(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return dm::DmIsCalcDone(); });
}

// An unowned node gives an empty id and 0x40000000 for both values; a node the network lacks
// returns 0.
int32_t KVR_DIS_DM_GetNodeResult(int16_t sPref, int32_t nId, char *lpszCenterId, int32_t *lpnTime,
                                 int32_t *lpnDistance) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return dm::DmGetNodeResult(sPref, nId, lpszCenterId, lpnTime, lpnDistance);
    });
}

// For an unowned node the centre's pair comes back as 0, 0.
int32_t KVR_DIS_DM_GetNodeResultEx(int16_t sPref, int32_t nId, char *lpszCenterId, int32_t *lpnTime,
                                   int32_t *lpnDistance, int16_t *lpsCenterPref, int32_t *lpnCenterId) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return dm::DmGetNodeResultEx(sPref, nId, lpszCenterId, lpnTime, lpnDistance, lpsCenterPref, lpnCenterId);
    });
}

int32_t KVR_DIS_DM_OutputPolygonFile(HWND hWnd, int32_t nLevel, const char *lpszMifFile) {
    return weq::Guarded(__func__, 0,
                        [&]() -> int32_t { return dm::DmOutputPolygonFile(hWnd, nLevel, lpszMifFile); });
}

// Drops the results and unloads the road networks, including after a traffic-rule run.
int32_t KVR_DIS_DM_EndCalc(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return dm::DmEndCalc(); });
}

}  // extern "C"
