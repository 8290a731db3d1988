// The range exports: paged listings and counts of the nodes whose time or
// distance lies in a band, and the check of a CSV file of nodes against a limit,
// each a shell over hostapi/range_check.h.
#include <cstdint>

#include "KVRDIS40.h"
#include "hostapi/range_check.h"
#include "utility/export_guard.h"

namespace host = kvr::host;
using host::Unit;

namespace {

// The exports of the band differ only in their units: a row each below.
int32_t Page(const char *name, Unit key, Unit time_unit, int32_t count, const host::RangeArrays &out, int32_t lower,
             int32_t upper, int32_t more) {
    // The 0 given to Guarded is also what RangePage returns for a capacity below 1 or a NULL
    // array, so callers test one value for an empty page.
    return weq::Guarded(name, 0, [&]() -> int32_t {
        // The export's own name goes along, so a NULL array is logged under the export the caller
        // used.
        return host::RangePage(count, out, lower, upper, more, key, time_unit, name);
    });
}

int32_t Count(const char *name, Unit key, int32_t lower, int32_t upper) {
    // The 0 given to Guarded is also RangeCount's result when no node lies in the band.
    return weq::Guarded(name, 0, [&]() -> int32_t { return host::RangeCount(lower, upper, key); });
}

}  // namespace

extern "C" {

int32_t KVR_DIS_GetNodeRangeTime(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                 int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    // Band and times both in minutes; a nonzero bContinue resumes from the cursor the previous
    // page left.
    return Page(__func__, Unit::Minutes, Unit::Minutes, nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower,
                nUpper, bContinue);
}

int32_t KVR_DIS_GetNodeRangeDSecTime(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                     int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    // As the minutes listing, but the band and the times are both in DSec.
    return Page(__func__, Unit::DSec, Unit::DSec, nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper,
                bContinue);
}

int32_t KVR_DIS_GetNodeRangeDistance(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                     int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    // The band is in metres, so each node's distance is its band value itself; times stay in
    // minutes.
    return Page(__func__, Unit::Metres, Unit::Minutes, nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower,
                nUpper, bContinue);
}

int32_t KVR_DIS_GetNodeRangeDisDSec(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                    int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    // Band in metres, times in DSec.
    return Page(__func__, Unit::Metres, Unit::DSec, nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower,
                nUpper, bContinue);
}

int32_t KVR_DIS_GetNumNodeRangeTime(int32_t nLower, int32_t nUpper) {
    // Counts nodes whose minutes value lies in [nLower, nUpper], bounds included.
    return Count(__func__, Unit::Minutes, nLower, nUpper);
}

int32_t KVR_DIS_GetNumNodeRangeDSecTime(int32_t nLower, int32_t nUpper) {
    return Count(__func__, Unit::DSec, nLower, nUpper);
}

int32_t KVR_DIS_GetNumNodeRangeDistance(int32_t nLower, int32_t nUpper) {
    return Count(__func__, Unit::Metres, nLower, nUpper);
}

int32_t KVR_DIS_IsInTheRange(const char *lpszInFile, const char *lpszOutFile, int32_t nLimit, int32_t bByDistance,
                             int32_t nMode) {
    // The -1 given to Guarded matches InTheRange's result on a file fault, so either failure reads
    // the same.
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        // A nonzero bByDistance checks in metres, zero in DSec; with nMode below 1 no output file
        // is opened and lines are only counted.
        return host::InTheRange(lpszInFile, lpszOutFile, nLimit, bByDistance, nMode);
    });
}

}  // extern "C"
