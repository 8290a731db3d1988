/*
 * Exports constant version numbers through extern C entry points, each body run inside
 * weq::Guarded with its function name and 0.
 */
#include "KVRDIS40.h"
#include "utility/export_guard.h"

extern "C" int32_t KVR_DIS_GetKVRDISVersion(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return 20170304;
    });
}

// One entry point under two exported names.
extern "C" int32_t QOB_GetLibVersion(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return 4000;
    });
}
extern "C" int32_t QOBV2_GetLibVersion(void) __attribute__((alias("QOB_GetLibVersion")));
