// Default INI files of the maker's folders: LocalIni.ini in the local and
// CommonIni.ini in the all-users application data.
#include <cstring>

#include "WEQ40.h"
#include "utility/export_guard.h"
#include "utility/known_folders.h"
#include "utility/paths.h"
#include "utility/strings.h"

namespace weq {
namespace {

// The folder is always created; a NULL or blank name takes the default. 1 with the
// path in out, or 0 with out untouched when the folder cannot be had or the path
// does not fit in 260 bytes.
int GetIniFileIn(int folder, const char *sub_folder, char *out, const char *name,
                 const char *default_name) {
    if (out == nullptr) return 0;
    char dir[plat::MAX_PATH] = {};
    if (!GetKvrSpecialFolder(folder, sub_folder, dir, 1)) return 0;
    if (name == nullptr || weq::IsEmptyString(name)) name = default_name;
    char path[plat::MAX_PATH] = {};
    if (weq::CombinePathFile(path, dir, name) != 0) return 0;
    std::memcpy(out, path, sizeof path);
    return 1;
}

}  // namespace

int GetMyLocalIniFile(HINSTANCE /*module*/, char *out) {
    return GetIniFileIn(kFolderLocalAppData, "Velmoran", out, "LocalIni.ini", "LocalIni.ini");
}

}  // namespace weq

extern "C" {

int32_t WEQ_GetMyLocalIniFile(const char *lpszSubDir, char *lpszPath, const char *lpszIniName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::GetIniFileIn(weq::kFolderLocalAppData, lpszSubDir, lpszPath, lpszIniName,
                                 "LocalIni.ini");
    });
}

int32_t WEQ_GetMyCommonIniFile(const char *lpszSubDir, char *lpszPath, const char *lpszIniName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::GetIniFileIn(weq::kFolderCommonAppData, lpszSubDir, lpszPath, lpszIniName,
                                 "CommonIni.ini");
    });
}

}  // extern "C"
