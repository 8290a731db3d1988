/*
 * Reports the standalone library's version, 3103, with 0 as the guard's fallback.
 */
#include "Isogon32.h"
#include "utility/export_guard.h"

extern "C" int32_t PLGN_GetLibVersion(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return 3103;
    });
}
