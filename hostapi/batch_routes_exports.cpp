// The batch of two-point routes for the host.
#include <cstdint>

#include "KVRDIS40.h"
#include "hostapi/batch_routes.h"
#include "utility/export_guard.h"

extern "C" int32_t KVR_DIS_CalcFromToRoute(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::host::CalcFromToRoute(hWnd, kvr::host::BatchMethod::kFast);
    });
}
