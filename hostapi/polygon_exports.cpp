// The polygon core's exports of the host library: the rings as the core leaves
// them (closed unless every input point is a vertex).
#include "KVRDIS40.h"
#include "hostapi/polygon_core.h"
#include "utility/export_guard.h"

extern "C" int32_t PLGN_CalcPolygon(int32_t *lpnCount, double *lpdXY) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpnCount == nullptr || lpdXY == nullptr) return 0;
        return kvr::PLGN_CalcPolygon(lpnCount, lpdXY);
    });
}

extern "C" int32_t PLGN_CalcSuperPolygon(int32_t *lpnCount, double *lpdXY, int32_t nLevel) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpnCount == nullptr || lpdXY == nullptr) return 0;
        return kvr::PLGN_CalcSuperPolygon(lpnCount, lpdXY, nLevel);
    });
}
