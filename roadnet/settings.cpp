/*
 * Reads the library's debug and log switches from the INI file beside the module as strings of
 * binary digits. It also offers the INI path, the module handle and the log file name through C
 * entry points. Each entry point runs its body through weq::Guarded, passing its own name and a
 * fallback result. The debug and log getters first fetch the INI path, then read DEBUG or LOG from
 * the SYSTEM section.
 */
#include "roadnet/settings.h"

#include <cstring>

#include "KVRLIB40.h"
#include "platform/ini.h"
#include "roadnet/lib_log.h"
#include "utility/export_guard.h"
#include "utility/logs.h"
#include "utility/module_files.h"
#include "utility/module_instance.h"

namespace kvr {

uint32_t BitStringValue(const char *text) {
    if (text == nullptr) return 0;
    // At most 31 characters are looked at. Digit i from the left weighs 2^(n-1-i), so "101" gives
    // 4 + 1 = 5.
    const size_t n = strnlen(text, 31);
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '1')
            value |= uint32_t{1} << (n - 1 - i);
        else if (text[i] != '0')
            return 0;
    }
    return value;
}

uint32_t ReadBitString(const char *ini_file, const char *section, const char *key, const char *def) {
    char text[32] = {};
    // A null default is passed on as empty text. The 32-byte buffer holds 31 digits plus the
    // terminator, matching the 31 that BitStringValue reads.
    plat::GetPrivateProfileString(section, key, def ? def : "", text, sizeof text, ini_file);
    return BitStringValue(text);
}

}  // namespace kvr

extern "C" {

void KVR_ADMN_GetIniFile(char *lpszIniFile) {
    weq::Guarded(__func__, weq::kNoResult, [&] {
        if (lpszIniFile == nullptr) return;
        // A null buffer is left alone; otherwise the path of kIniFileName beside the module is
        // written into the caller's buffer.
        weq::GetMyIniFile(weq::GetModuleInstance(), lpszIniFile, kvr::kIniFileName);
    });
}

HINSTANCE KVR_ADMN_GetLibInstance(void) {
    return weq::Guarded(__func__, nullptr, [&]() -> HINSTANCE {
        return weq::GetModuleInstance();
    });
}

uint32_t KVR_ADMN_GetDebugValue(const char *lpszDefault) {
    return weq::Guarded(__func__, 0, [&]() -> uint32_t {
        char ini[260];
        // The 260-byte buffer is filled by the entry point above before the key is read from that
        // file.
        KVR_ADMN_GetIniFile(ini);
        return kvr::ReadBitString(ini, "SYSTEM", "DEBUG", lpszDefault);
    });
}

uint32_t KVR_ADMN_GetLogValue(const char *lpszDefault) {
    return weq::Guarded(__func__, 0, [&]() -> uint32_t {
        char ini[260];
        KVR_ADMN_GetIniFile(ini);
        return kvr::ReadBitString(ini, "SYSTEM", "LOG", lpszDefault);
    });
}

int32_t KVR_ADMN_GetLogFileName(char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszFileName == nullptr) return 0;
        // A null buffer gives 0 without asking for the file name.
        return weq::GetLocalLogFile(kvr::kLogSource, lpszFileName);
    });
}

}  // extern "C"
