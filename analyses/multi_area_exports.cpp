// The multi-area export: a shell over the batch.
#include <cstdint>

#include "KVRDIS40.h"
#include "analyses/multi_area.h"
#include "utility/export_guard.h"

extern "C" int32_t KVR_DIS_CalcMultiArea(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return kvr::analyses::CalcMultiArea(hWnd); });
}
