// The maker's application keys: Software\Quenlor,Inc.[\<application>] under the
// local machine (installation facts, read only) and the current user.
#include <cstdio>
#include <cstring>

#include "WEQ40.h"
#include "platform/registry.h"
#include "utility/export_guard.h"
#include "utility/known_folders.h"
#include "utility/strings.h"

namespace {

// Sets the size of the key name buffer and bounds both writes into it, so snprintf cuts an
// over-long name instead of overflowing.
constexpr size_t kKeyNameSize = 520;

void ApplicationKeyName(const char *app_name, char *out) {
    std::snprintf(out, kKeyNameSize, "Software\\%s", weq::kCompanyFolder);
    if (app_name != nullptr && !weq::IsEmptyString(app_name)) {
        const size_t used = std::strlen(out);
        std::snprintf(out + used, kKeyNameSize - used, "\\%s", app_name);
    }
}

// Reads a value whatever its registry type, bounded by size; true when it fit.
bool QueryValue(HKEY key, const char *name, void *data, DWORD size) {
    // The size goes in and comes back out. It starts as the buffer's size, and stored data larger
    // than that makes the query fail rather than be cut.
    DWORD got = size;
    return plat::RegQueryValueEx(key, name, nullptr, nullptr, static_cast<uint8_t *>(data), &got) ==
           plat::ERROR_SUCCESS;
}

}  // namespace

extern "C" {

// Opens the local machine key read only. It returns nullptr when the key is missing; otherwise the
// caller owns the handle and closes it with RegCloseKey.
HKEY WEQ_OpenKvrApplicationRegEntry(const char *lpszAppName) {
    return weq::Guarded(__func__, nullptr, [&]() -> HKEY {
        char name[kKeyNameSize];
        ApplicationKeyName(lpszAppName, name);
        HKEY key = nullptr;
        if (plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, name, 0, plat::KEY_READ, &key) !=
            plat::ERROR_SUCCESS)
            return nullptr;
        return key;
    });
}

int32_t WEQ_GetKvrApplicationRegValue(const char *lpszAppName, char *lpszProgramDir,
                                      uint32_t *lpdwVersion, uint32_t *lpdwRelease) {
    // Returns 1 only when the key opens and every output that isn't null is read. Null outputs are
    // skipped, so all nulls just test that the key exists. Each value is still read after another
    // one fails.
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        HKEY key = WEQ_OpenKvrApplicationRegEntry(lpszAppName);
        if (key == nullptr) return 0;
        bool all = true;
        if (lpszProgramDir != nullptr) {
            // The stored string need not end in a NUL: read into a bounded copy and end it.
            char dir[plat::MAX_PATH + 1] = {};
            if (QueryValue(key, "ProgramDirectory", dir, plat::MAX_PATH)) {
                dir[plat::MAX_PATH - 1] = '\0';
                // Copies exactly MAX_PATH bytes, so the caller's buffer must hold that many. A
                // failed read leaves it untouched.
                std::memcpy(lpszProgramDir, dir, plat::MAX_PATH);
            } else {
                all = false;
            }
        }
        if (lpdwVersion != nullptr && !QueryValue(key, "Version", lpdwVersion, sizeof *lpdwVersion))
            all = false;
        if (lpdwRelease != nullptr && !QueryValue(key, "Release", lpdwRelease, sizeof *lpdwRelease))
            all = false;
        plat::RegCloseKey(key);
        return all ? 1 : 0;
    });
}

// A nonzero bCreate creates the current user key with full access, or opens it when it already
// exists. Zero opens it read only and yields nullptr when it is missing.
HKEY WEQ_OpenKvrCurrentUserRegEntry(const char *lpszAppName, int32_t bCreate) {
    return weq::Guarded(__func__, nullptr, [&]() -> HKEY {
        char name[kKeyNameSize];
        ApplicationKeyName(lpszAppName, name);
        HKEY key = nullptr;
        long rc;
        if (bCreate) {
            DWORD disposition = 0;
            rc = plat::RegCreateKeyEx(plat::HKEY_CURRENT_USER, name, 0, nullptr,
                                      plat::REG_OPTION_NON_VOLATILE, plat::KEY_ALL_ACCESS, nullptr,
                                      &key, &disposition);
        } else {
            rc = plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, name, 0, plat::KEY_READ, &key);
        }
        return rc == static_cast<long>(plat::ERROR_SUCCESS) ? key : nullptr;
    });
}

}  // extern "C"
