// File names relative to a module (a library or, for a null handle, the host
// program): its own INI file, its folder, and an INI file moved to the temporary
// folder when its own place is read-only.
#include "utility/export_guard.h"
#include "utility/module_files.h"

#include <string>

#include "platform/file.h"
#include "platform/locations.h"
#include "platform/module.h"
#include "utility/module_instance.h"
#include "utility/paths.h"
#include "utility/text_walk.h"
#include "WEQ40.h"

namespace {

// The module's file path (at most 259 characters); empty when it cannot be had.
std::string ModulePath(HINSTANCE module) {
    char path[weq::kPathSize] = {};
    DWORD n = plat::GetModuleFileName(module, path, static_cast<DWORD>(sizeof path));
    if (n == 0) return std::string();
    path[sizeof path - 1] = '\0';
    return std::string(path, weq::FitLen(path, sizeof path - 1));
}

DWORD Attributes(const std::string &path) {
    return path.empty() ? plat::INVALID_FILE_ATTRIBUTES : plat::GetFileAttributes(path.c_str());
}

}  // namespace

namespace weq {

void GetMyIniFile(char *out) { GetMyIniFile(GetModuleInstance(), out, nullptr); }

void GetMyIniFile(HINSTANCE module, char *out, const char *name) {
    if (out == nullptr) return;
    const std::string path = ModulePath(module);
    std::string result;
    if (!path.empty()) {
        if (name != nullptr) {
            std::string folder;
            weq::SplitPath(path, &folder, nullptr);
            result = weq::JoinPath(folder, name);
        } else {
            result = weq::ReplaceExtension(path, ".ini");
        }
    }
    weq::CopyCut(out, weq::kPathSize, result.c_str());
}

}  // namespace weq

extern "C" {

// Only the file part's extension is replaced: a program without one (the rule
// on Linux) gets ".ini" appended instead of a cut inside a folder name.
void WEQ_GetMyIniFile(HINSTANCE module, char *out, const char *name) {
    weq::Guarded(__func__, weq::kNoResult, [&] { weq::GetMyIniFile(module, out, name); });
}

int32_t WEQ_GetMyTempIniFile(HINSTANCE module, char *path, const char *name) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (path == nullptr) return -1;
        if (module != nullptr) {
            weq::GetMyIniFile(module, path, name);
        } else {
            path[weq::FitLen(path, weq::kPathSize - 1)] = '\0';
            weq::RemoveTrailingBlanks(path);
            weq::CombinePathFile(path, path, name);
        }
        const std::string file = path;
        DWORD attributes = Attributes(file);
        if (attributes == plat::INVALID_FILE_ATTRIBUTES) {
            std::string folder;
            weq::SplitPath(file, &folder, nullptr);
            attributes = Attributes(folder);
            if (attributes == plat::INVALID_FILE_ATTRIBUTES) return -1;
        }
        if ((attributes & plat::FILE_ATTRIBUTE_READONLY) == 0) return static_cast<int32_t>(attributes);
        std::string file_name;
        weq::SplitPath(file, nullptr, &file_name);
        return weq::CombinePathFile(path, plat::GetTempPathString().c_str(), file_name.c_str());
    });
}

void WEQ_GetMyDirectory(HINSTANCE module, char *out) {
    weq::Guarded(__func__, weq::kNoResult, [&] {
        if (out == nullptr) return;
        weq::SplitPathFile(ModulePath(module).c_str(), out, nullptr);
    });
}

}  // extern "C"
