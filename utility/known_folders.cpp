/*
 * Builds <special folder>/<company folder>[/<sub-folder>] paths and makes sure the folder exists.
 * GetKvrSpecialFolder asks BuildCompanyPath for the path, copies it out, and only then checks or
 * creates the directory. Each exported wrapper fixes one special-folder id and passes the caller's
 * create flag through. Without the flag, whether a missing folder is still made depends on the
 * library named by the current profile.
 */
#include "utility/export_guard.h"
#include "utility/known_folders.h"

#include <cstring>

#include "WEQ40.h"
#include "platform/locations.h"
#include "utility/folders.h"
#include "utility/paths.h"
#include "utility/profile.h"
#include "utility/strings.h"

namespace weq {
namespace {

// The builder and the polygon library have no create flag: they always create.
bool ProfileAlwaysCreates() {
    // The profile is read on each call, so each loaded copy of the toolkit decides by its own
    // library.
    const Library library = CurrentProfile().library;
    return library == Library::KVRCMP40 || library == Library::Isogon32;
}

void CopyPath(char *out, const char *path) {
    // The length is capped at 259, so the terminator lands at index 259 at the latest and out
    // never needs more than 260 bytes.
    const size_t length = strnlen(path, plat::MAX_PATH - 1);
    std::memcpy(out, path, length);
    out[length] = '\0';
}

// <special folder>/Quenlor,Inc.[/<sub-folder>] into path (260 bytes). -1 when the
// platform does not know the folder, 0 when the path fit, 1 when it was cut.
int BuildCompanyPath(int folder, const char *sub_folder, char *path) {
    char base[plat::MAX_PATH] = {};
    if (plat::SHGetFolderPath(nullptr, folder, nullptr, plat::SHGFP_TYPE_CURRENT, base) != plat::S_OK)
        return -1;
    // A cut from the first join is remembered; the second join is written before "|| cut" so that
    // it runs even when the first one was cut.
    bool cut = weq::CombinePathFile(path, base, kCompanyFolder) != 0;
    // IsEmptyString treats a sub-folder of blanks, including full-width ones, as absent, so the
    // path ends at the company folder.
    if (sub_folder != nullptr && !weq::IsEmptyString(sub_folder))
        cut = weq::CombinePathFile(path, path, sub_folder) != 0 || cut;
    return cut ? 1 : 0;
}

}  // namespace

int GetKvrSpecialFolder(int folder, const char *sub_folder, char *out, int create) {
    char path[plat::MAX_PATH] = {};
    const int built = BuildCompanyPath(folder, sub_folder, path);
    // Nothing has been written yet, so out keeps its old contents for an unknown special folder.
    if (built < 0) return 0;
    // The path is handed out even when it was cut or the folder is missing, so the caller sees the
    // path that would be used.
    if (out != nullptr) CopyPath(out, path);
    // Returning before any create keeps a truncated name from ever being made on disk.
    if (built > 0) return 0;
    if (weq::IsDirExist(path)) return 1;
    // WEQ_MakeDir's own result is passed on unchanged, so a folder that cannot be made gives
    // whatever that call reports.
    if (create || ProfileAlwaysCreates()) return WEQ_MakeDir(path);
    return 0;
}

// A missing folder is created here whatever the profile says, because the flag is fixed at 1.
int GetKvrSpecialFolder(int folder, const char *sub_folder, char *out) {
    return GetKvrSpecialFolder(folder, sub_folder, out, 1);
}

}  // namespace weq

extern "C" {

// Exported C entry points; each runs its call through Guarded with 0 as the value it is given.
int32_t WEQ_GetKvrSpecialFolder(int32_t nFolder, const char *lpszSubDir, char *lpszPath,
                                int32_t bCreate) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::GetKvrSpecialFolder(nFolder, lpszSubDir, lpszPath, bCreate);
    });
}

int32_t WEQ_GetKvrRoamingAppDataFolder(const char *lpszSubDir, char *lpszPath, int32_t bCreate) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::GetKvrSpecialFolder(weq::kFolderRoamingAppData, lpszSubDir, lpszPath, bCreate);
    });
}

int32_t WEQ_GetKvrLocalAppDataFolder(const char *lpszSubDir, char *lpszPath, int32_t bCreate) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::GetKvrSpecialFolder(weq::kFolderLocalAppData, lpszSubDir, lpszPath, bCreate);
    });
}

int32_t WEQ_GetKvrCommonAppDataFolder(const char *lpszSubDir, char *lpszPath, int32_t bCreate) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::GetKvrSpecialFolder(weq::kFolderCommonAppData, lpszSubDir, lpszPath, bCreate);
    });
}

int32_t WEQ_GetKvrDocumentFolder(const char *lpszSubDir, char *lpszPath, int32_t bCreate) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::GetKvrSpecialFolder(weq::kFolderDocuments, lpszSubDir, lpszPath, bCreate);
    });
}

}  // extern "C"
