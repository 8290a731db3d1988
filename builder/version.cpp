/*
 * Reports the library's version: 4085 as the result, and its text copied into a non-null buffer,
 * cut to fit 34 bytes with the NUL.
 */
#include <algorithm>
#include <cstring>

#include "KVRCMP40.h"
#include "utility/export_guard.h"

extern "C" int32_t KVR_CMP_GetLibVersion(char *lpszVersion) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        static const char kText[] = "KVR Calc Map Library Ver 4.085";
        constexpr size_t kRoom = 34;  // the caller's buffer, NUL included
        if (lpszVersion) {
            // The 30-character text is under the 33-byte limit, so it is copied whole.
            size_t n = std::min(sizeof kText - 1, kRoom - 1);
            std::memcpy(lpszVersion, kText, n);
            lpszVersion[n] = '\0';
        }
        return 4085;
    });
}
