// The range exports: paged listings and counts of the nodes whose time or
// distance lies in a band, and the check of a CSV file of nodes against a limit,
// each a shell over hostapi/range_check.h.
#include <cstdint>

#include "KVRDIS40.h"
#include "hostapi/range_check.h"
#include "utility/export_guard.h"

namespace host = kvr::host;
using host::Unit;

extern "C" {

int32_t KVR_DIS_GetNodeRangeTime(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                 int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        return host::RangePage(nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper, bContinue,
                         Unit::Minutes, Unit::Minutes, name);
    });
}

int32_t KVR_DIS_GetNodeRangeDSecTime(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                     int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        return host::RangePage(nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper, bContinue, Unit::DSec,
                         Unit::DSec, name);
    });
}

int32_t KVR_DIS_GetNodeRangeDistance(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                     int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        return host::RangePage(nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper, bContinue,
                         Unit::Metres, Unit::Minutes, name);
    });
}

int32_t KVR_DIS_GetNodeRangeDisDSec(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                    int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        return host::RangePage(nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper, bContinue,
                         Unit::Metres, Unit::DSec, name);
    });
}

int32_t KVR_DIS_GetNumNodeRangeTime(int32_t nLower, int32_t nUpper) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return host::RangeCount(nLower, nUpper, Unit::Minutes); });
}

int32_t KVR_DIS_GetNumNodeRangeDSecTime(int32_t nLower, int32_t nUpper) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return host::RangeCount(nLower, nUpper, Unit::DSec); });
}

int32_t KVR_DIS_GetNumNodeRangeDistance(int32_t nLower, int32_t nUpper) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return host::RangeCount(nLower, nUpper, Unit::Metres); });
}

int32_t KVR_DIS_IsInTheRange(const char *lpszInFile, const char *lpszOutFile, int32_t nLimit, int32_t bByDistance,
                             int32_t nMode) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        return host::InTheRange(lpszInFile, lpszOutFile, nLimit, bByDistance, nMode);
    });
}

}  // extern "C"
