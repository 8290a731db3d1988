// The reach-polygon exports of the host library: the origin pair and the tree's
// cost selection handed to the makers of hostapi/reach_polygon.h.
#include "KVRDIS40.h"
#include "hostapi/host_state.h"
#include "hostapi/reach_polygon.h"
#include "utility/export_guard.h"

namespace host = kvr::host;

extern "C" {

// sPref and nId are not used here: the plain maker takes no origin and reads only the last route
// tree, so the pair is accepted and dropped.
int32_t KVR_DIS_MakePolygon(int16_t sPref, int32_t nId, int32_t nRange, int32_t bTrf, int32_t bDistTrf,
                            int32_t bByDistance, int32_t *lpnCount, double *lpdXY) {
    // The 0 given to Guarded is the same value the makers return on failure, so a caller sees 0 on
    // every failed path.
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        (void)sPref;
        (void)nId;
        // Both output pointers are checked before the maker writes through them; a null one is
        // logged and refused with 0.
        if (lpnCount == nullptr || lpdXY == nullptr) {
            host::LogLine("KVR_DIS_MakePolygon: NULL argument");
            return 0;
        }
        return host::PLGN_MakePolygon(nRange, bTrf, bDistTrf, bByDistance, lpnCount, lpdXY);
    });
}

int32_t KVR_DIS_MakeSuperPolygon(int16_t sPref, int32_t nId, int32_t nRange, int32_t bTrf, int32_t bDistTrf,
                                 int32_t bByDistance, int32_t *lpnCount, double *lpdXY, int32_t nLevel) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpnCount == nullptr || lpdXY == nullptr) {
            host::LogLine("KVR_DIS_MakeSuperPolygon: NULL argument");
            return 0;
        }
        // The pair becomes the origin's node code, which the super-polygon maker looks up but does
        // not use for the outline.
        return host::PLGN_MakeSuperPolygon(host::PairToCode(sPref, nId), nRange, bTrf, bDistTrf, bByDistance,
                                           lpnCount, lpdXY, nLevel);
    });
}

}  // extern "C"
