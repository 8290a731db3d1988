// Exports of the standalone polygon library. A NULL count or array gives 0.
#include "Isogon32.h"
#include "polygon_maker/standalone_polygon.h"
#include "utility/export_guard.h"
#include "utility/module_files.h"

// Runs under weq::Guarded, labelled with the function name and given 0 as its fallback. Otherwise
// it returns the result of kvr::CreatePolygon unchanged.
extern "C" int32_t PLGN_CreatePolygon(int32_t *lpnCount, double *lpdXY) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpnCount == nullptr || lpdXY == nullptr) return 0;
        return kvr::CreatePolygon(lpnCount, lpdXY);
    });
}

// Passes nLevel and the module's ini file path through to kvr::CreateSuperPolygon.
extern "C" int32_t PLGN_CreateSuperPolygon(int32_t *lpnCount, double *lpdXY, int32_t nLevel) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpnCount == nullptr || lpdXY == nullptr) return 0;
        // Zeroed so the buffer starts as an empty string.
        char ini[260] = {};
        weq::GetMyIniFile(ini);
        return kvr::CreateSuperPolygon(lpnCount, lpdXY, nLevel, ini);
    });
}
