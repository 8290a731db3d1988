// The visiting-order exports: by road time or distance, with the first and last
// point fixed or as the fix flag says.
#include <cstdint>

#include "KVRDIS40.h"
#include "analyses/route_optimizer.h"
#include "analyses/route_order.h"
#include "utility/export_guard.h"

extern "C" {

// Costs by road time (by_distance false) with the caller's fix flag; the result and any box come
// from CalcOptOrder.
int32_t KVR_DIS_CalcOptDSecTimeEx(HWND hWnd, int32_t nPoint, int32_t *lpnData, int16_t *lpsPref, int32_t *lpnId,
                                  int16_t *lpsFlag, int32_t nFixFlag) {
    // Guarded gets the export's name and 0, the value CalcOptOrder itself returns on every
    // failure.
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::anl::CalcOptOrder(hWnd, nPoint, lpnData, lpsPref, lpnId, lpsFlag, nFixFlag, false);
    });
}

// The same as the time export but with costs in metres (by_distance true).
int32_t KVR_DIS_CalcOptDistanceEx(HWND hWnd, int32_t nPoint, int32_t *lpnData, int16_t *lpsPref, int32_t *lpnId,
                                  int16_t *lpsFlag, int32_t nFixFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::anl::CalcOptOrder(hWnd, nPoint, lpnData, lpsPref, lpnId, lpsFlag, nFixFlag, true);
    });
}

// Both ends fixed: the first and last given points stay in place and only the middle is ordered,
// sorted by code first when there are at least four points.
int32_t KVR_DIS_CalcOptDSecTime(HWND hWnd, int32_t nPoint, int32_t *lpnData, int16_t *lpsPref, int32_t *lpnId,
                                int16_t *lpsFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::anl::CalcOptOrder(hWnd, nPoint, lpnData, lpsPref, lpnId, lpsFlag,
                                      kvr::anl::kFixStart | kvr::anl::kFixEnd, false);
    });
}

// Distance costs, both ends fixed.
int32_t KVR_DIS_CalcOptDistance(HWND hWnd, int32_t nPoint, int32_t *lpnData, int16_t *lpsPref, int32_t *lpnId,
                                int16_t *lpsFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::anl::CalcOptOrder(hWnd, nPoint, lpnData, lpsPref, lpnId, lpsFlag,
                                      kvr::anl::kFixStart | kvr::anl::kFixEnd, true);
    });
}

}  // extern "C"
