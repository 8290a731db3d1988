/*
 * Maps code addresses to module handles and module handles to file paths, using dladdr and the
 * /proc/self/exe link. A handle is the load base that dladdr reports, so every address inside one
 * library yields the same value, and NULL stands for the main program. GetModuleFileName finds the
 * path through ModulePath and copies it with Windows-style truncation and last-error codes.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/last_error.h"

namespace plat {

HINSTANCE ModuleOf(const void *address) {
    Dl_info info{};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fbase) return nullptr;
    return static_cast<HINSTANCE>(info.dli_fbase);
}

namespace {

// readlink writes no NUL and silently fills the buffer on overflow, so a result of exactly
// PATH_MAX bytes may be cut and is refused.
bool MainProgramPath(std::string *out) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return false;
    out->assign(buf, static_cast<size_t>(n));
    return true;
}

bool ModulePath(HINSTANCE module, std::string *out) {
    if (!module) return MainProgramPath(out);
    Dl_info info{};
    if (::dladdr(module, &info) == 0 || !info.dli_fname || !*info.dli_fname) return false;
    // glibc names the main program by its argv[0], which may be relative;
    // libraries carry the path they were loaded from.
    if (info.dli_fname[0] != '/') return MainProgramPath(out);
    out->assign(info.dli_fname);
    return true;
}

}  // namespace

DWORD GetModuleFileName(HINSTANCE module, char *buffer, DWORD size) {
    std::string path;
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (!ModulePath(module, &path)) {
        buffer[0] = '\0';
        SetLastError(ERROR_INVALID_HANDLE);  // ERROR_MOD_NOT_FOUND would be closer; callers test 0
        return 0;
    }
    // Example: for the path "/usr/bin/x" (10 bytes) and size 5, this copies "/usr", writes the NUL
    // at index 4 and returns 5.
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

}  // namespace plat
