// The caller's error code on an object: only the caller sets it.
#include <cstdio>

#include "KVRLIB40.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/object_registry.h"
#include "utility/export_guard.h"
#include "utility/logs.h"

extern "C" {

// Packs the two 16-bit codes into one value, code2 in the high half and code1 in the low half.
// Example: code1 5 and code2 2 give 2 * 65536 + 5 = 131077. An object that IsLiveObject does not
// accept gives 0.
uint32_t KVR50_ADMN_GetErrorCode(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> uint32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return uint32_t{lpDs->unErrorCode2} * 65536u + lpDs->unErrorCode1;
    });
}

void KVR50_ADMN_SetErrorCode(LibObject *lpDs, uint16_t unErrorCode1, uint16_t unErrorCode2, const char *lpszText1,
                             const char *lpszText2) {
    weq::Guarded(__func__, weq::kNoResult, [&] {
        if (!kvr::IsLiveObject(lpDs)) return;
        // Both codes are stored before the zero check, so a call with 0 and 0 clears the pair.
        lpDs->unErrorCode1 = unErrorCode1;
        lpDs->unErrorCode2 = unErrorCode2;
        // Clearing writes nothing to the log.
        if (unErrorCode1 == 0 && unErrorCode2 == 0) return;
        char line[64];
        std::snprintf(line, sizeof line, "Error %u %u : ", unsigned{unErrorCode1}, unsigned{unErrorCode2});
        // One header line with both codes, then each text that is not null as a line of its own.
        weq::SaveLocalLog(kvr::kLogSource, line, 1);
        if (lpszText1 != nullptr) weq::SaveLocalLog(kvr::kLogSource, lpszText1, 0);
        if (lpszText2 != nullptr) weq::SaveLocalLog(kvr::kLogSource, lpszText2, 0);
    });
}

}  // extern "C"
