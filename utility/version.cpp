/*
 * Exports the library's version number as a plain C function.
 */
#include "WEQ40.h"
#include "utility/export_guard.h"

extern "C" int32_t WEQ_GetLibVersion(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return 5007;
    });
}
