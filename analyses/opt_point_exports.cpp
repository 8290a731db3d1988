// The optimal-point exports: the confirmation before a run, and the run.
#include <cstdint>

#include "KVRDIS40.h"
#include "analyses/opt_point.h"
#include "utility/export_guard.h"

extern "C" {

int32_t KVR_DIS_VerifyOptPnt(HWND hWnd, int32_t nUser) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return kvr::anl::VerifyOptPnt(hWnd, nUser); });
}

int32_t KVR_DIS_CalcOptPnt(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return kvr::anl::CalcOptPnt(hWnd); });
}

}  // extern "C"
