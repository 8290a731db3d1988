/*
 * Resolves each special folder from its environment variable or a fallback below the home folder,
 * with CSIDL_FLAG_CREATE masked off so that the flag does not change which folder is chosen.
 * SHGetFolderPath copies the result into the caller's MAX_PATH buffer and calls MakeFolders only
 * when the flag is set. MakeFolders reports failures through the last error. GetTempPath reports
 * the size needed whenever the buffer cannot hold the path and its NUL.
 */
#include "platform/locations.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/last_error.h"

namespace plat {
namespace {

std::string Env(const char *name) {
    const char *v = std::getenv(name);
    return v && *v ? std::string(v) : std::string();
}

// HOME comes first, then the password database entry for the real user; "/" is used when neither
// gives a folder.
std::string Home() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    passwd pw{};
    passwd *found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

// A lone "/" is kept, so the root is never emptied; "a//" becomes "a".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool IsDir(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool GetSpecialFolder(int csidl, std::string *out) {
    std::string path;
    switch (csidl & ~CSIDL_FLAG_CREATE) {
    case CSIDL_LOCAL_APPDATA:
        path = Env("XDG_DATA_HOME");
        if (path.empty()) path = WithoutTrailingSlash(Home()) + "/.local/share";
        break;
    case CSIDL_APPDATA:
        path = Env("XDG_CONFIG_HOME");
        if (path.empty()) path = WithoutTrailingSlash(Home()) + "/.config";
        break;
    case CSIDL_COMMON_APPDATA:
        path = Env("WEQ_COMMON_APPDATA");
        if (path.empty()) path = "/var/lib/weq";
        break;
    case CSIDL_PERSONAL:
        path = WithoutTrailingSlash(Home()) + "/Documents";
        break;
    default:
        return false;
    }
    *out = WithoutTrailingSlash(path);
    return true;
}

bool MakeFolders(const std::string &path) {
    if (path.empty()) return false;
    if (IsDir(path)) return true;
    // Creates every prefix that ends before a '/', and then the whole path; i starts at 1, so a
    // leading "/" is never passed to mkdir as an empty name. Example: "/a/b" makes "/a", then
    // "/a/b". EEXIST lets existing parts pass.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
    }
    // Checks again because EEXIST on the last part may come from a file rather than a folder.
    if (IsDir(path)) return true;
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
}

HRESULT SHGetFolderPath(HWND, int csidl, HANDLE, DWORD, char *path) {
    std::string folder;
    if (!path || !GetSpecialFolder(csidl, &folder)) return E_INVALIDARG;
    // The NUL needs one more byte, and on failure an empty string is written.
    if (folder.size() >= MAX_PATH) {
        path[0] = '\0';
        return E_FAIL;
    }
    if ((csidl & CSIDL_FLAG_CREATE) && !MakeFolders(folder)) {
        path[0] = '\0';
        return E_FAIL;
    }
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    return S_OK;
}

std::string GetTempPathString() {
    std::string dir = WithoutTrailingSlash(Env("TMPDIR"));
    if (dir.empty()) dir = "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

DWORD GetTempPath(DWORD buffer_size, char *buffer) {
    std::string dir = GetTempPathString();
    // When buffer_size is not above the length, the NUL has no room: "/tmp/" with buffer_size 5
    // returns 6, and with 6 it copies the path and returns 5.
    if (!buffer || buffer_size <= dir.size()) return static_cast<DWORD>(dir.size() + 1);
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return static_cast<DWORD>(dir.size());
}

}  // namespace plat
