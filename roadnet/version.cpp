#include <cstring>

#include "KVRLIB40.h"
#include "utility/export_guard.h"

// Callers provide room for 28 bytes; the text is copied without a length check,
// as the callers of this function have always relied on.
extern "C" int32_t KVR_ADMN_GetLibVersion(char *lpszVersion) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        static const char kText[] = "KVR Basic Library Ver 4.306";
        static_assert(sizeof kText == 28);
        if (lpszVersion) std::memcpy(lpszVersion, kText, sizeof kText);
        return 4306;
    });
}
