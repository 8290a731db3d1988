// Folder test, creation (with missing parents), deletion and copy of whole trees.
//
// The existence test asks the file system whether the folder can be entered
// instead of entering it and coming back: changing the process-wide current
// folder for a moment would race with every other thread that writes a log line
// or opens a relative path.
#include "utility/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/last_error.h"
#include "utility/export_guard.h"
#include "utility/folder_search.h"
#include "utility/paths.h"
#include "utility/text_walk.h"
#include "WEQ40.h"

namespace {

bool IsEmpty(const char *path) { return path == nullptr || path[0] == '\0'; }

bool CanEnter(const char *path) {
    std::string native;
    if (IsEmpty(path) || !plat::ResolvePath(path, &native)) return false;
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return ::access(native.c_str(), X_OK) == 0;
}

bool IsSymbolicLink(const std::string &path) {
    std::string native;
    if (!plat::ResolvePath(path.c_str(), &native)) return false;
    struct stat st {};
    return ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The folder part of path, split at its last '/' or '\'; "" when it has none.
std::string FolderPart(const std::string &path) {
    const ptrdiff_t at = weq::LastSeparator(path.c_str(), false);
    return at < 0 ? std::string() : path.substr(0, static_cast<size_t>(at));
}

// The path made absolute against the current folder, without trailing separators.
bool AbsolutePath(const char *path, std::string *out) {
    std::string given = weq::WithoutTrailingSeparators(path);
    if (given[0] == '/' || given[0] == '\\') {
        *out = given;
        return true;
    }
    std::vector<char> cwd(4096);
    const DWORD n = plat::GetCurrentDirectory(static_cast<DWORD>(cwd.size()), cwd.data());
    if (n == 0 || n >= cwd.size()) return false;
    *out = weq::JoinPath(std::string(cwd.data(), n), given.c_str());
    return true;
}

int32_t MakeDir(const std::string &path) {
    if (CanEnter(path.c_str())) return 1;
    // A relative name of one level, or a folder just under the root, has no parent
    // left to make.
    const std::string parent = FolderPart(path);
    if (!parent.empty() && parent != path && MakeDir(parent) == 0) return 0;
    if (plat::CreateDirectory(path.c_str(), nullptr)) return 1;
    // Another process may have made it in the meantime, or the path ends in a
    // separator that names the folder just made: either way the folder is there.
    return CanEnter(path.c_str()) ? 1 : 0;
}

// Deletes everything under root and root itself, folder by folder: a folder
// entry becomes the folder being emptied, and an emptied folder is removed and
// its parent searched again from its first entry.
bool RemoveTree(const std::string &root) {
    std::vector<std::string> folders{root};
    while (!folders.empty()) {
        const std::string &current = folders.back();
        weq::FolderSearch search;
        if (!search.Open(current)) return false;
        plat::WIN32_FIND_DATA entry;
        bool descended = false;
        while (search.Next(&entry)) {
            const std::string path = weq::JoinPath(current, entry.cFileName);
            if (weq::IsFolderEntry(entry)) {
                search.Close();
                folders.push_back(path);
                descended = true;
                break;
            }
            // A symbolic link is deleted as the link, never what it points to.
            if (!plat::DeleteFile(path.c_str())) return false;
        }
        if (descended) continue;
        if (!search.Close()) return false;
        if (!plat::RemoveDirectory(current.c_str())) return false;
        folders.pop_back();
    }
    return true;
}

int32_t MakeDirChecked(const char *lpszPath) {
    if (IsEmpty(lpszPath)) {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return 0;
    }
    return MakeDir(lpszPath);
}

int32_t RemoveDir(const char *lpszPath) {
    if (IsEmpty(lpszPath)) {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Made absolute first, so that a relative path still names the same folder
    // once the current folder has moved to its parent.
    std::string path;
    if (!AbsolutePath(lpszPath, &path)) return 0;
    // An absolute path always holds a separator; the root itself leaves no name.
    const ptrdiff_t at = weq::LastSeparator(path.c_str(), false);
    const std::string name = at < 0 ? std::string() : path.substr(static_cast<size_t>(at) + 1);
    if (name.empty() || name == "." || name == "..") {
        // The root of the file system is never deleted, and names that do not say
        // which folder goes are refused rather than guessed.
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string parent = at == 0 ? std::string(1, '/') : path.substr(0, static_cast<size_t>(at));
    // A link to a folder is not a tree to empty: the walk would leave the tree through it.
    if (IsSymbolicLink(path) || !CanEnter(path.c_str())) {
        plat::SetLastError(plat::ERROR_DIRECTORY);
        return 0;
    }
    // The current folder stays at the parent after the call, as callers expect.
    if (!plat::SetCurrentDirectory(parent.c_str())) return 0;
    return RemoveTree(path) ? 1 : 0;
}

int32_t CopyDir(const char *lpszSource, const char *lpszTarget) {
    if (IsEmpty(lpszSource) || IsEmpty(lpszTarget)) {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The target must be new: an existing one fails with nothing copied.
    if (!plat::CreateDirectory(lpszTarget, nullptr)) return 0;

    const std::string source_root = weq::WithoutTrailingSeparators(lpszSource);
    const std::string target_root = weq::WithoutTrailingSeparators(lpszTarget);
    weq::TreeWalk walk;
    if (!walk.Open(source_root)) return 0;
    plat::WIN32_FIND_DATA entry;
    std::string source;
    for (;;) {
        const weq::TreeWalk::Step step = walk.Next(&entry, &source);
        if (step == weq::TreeWalk::Step::End) break;
        if (step == weq::TreeWalk::Step::Failed) return 0;
        // The target is the target root followed by what comes after the source root.
        const size_t skip = source_root.size() + (weq::EndsWithSlash(source_root.c_str()) ? 0 : 1);
        const std::string target = weq::JoinPath(target_root, source.c_str() + skip);
        if (weq::IsFolderEntry(entry)) {
            if (!plat::CreateDirectory(target.c_str(), nullptr)) return 0;
        } else if (!plat::CopyFile(source.c_str(), target.c_str(), 0)) {
            return 0;
        }
    }
    return 1;
}

// Paths are held in strings: running out of memory for them fails the call.
template <class Work>
int32_t OrFailure(Work work) {
    try {
        return work();
    } catch (const std::bad_alloc &) {
        plat::SetLastError(plat::ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

}  // namespace

namespace weq {

int32_t IsDirExist(const char *lpszPath) {
    return OrFailure([&] { return CanEnter(lpszPath) ? 1 : 0; });
}

}  // namespace weq

extern "C" KVR_API int32_t WEQ_IsDirExist(const char *lpszPath) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::IsDirExist(lpszPath);
    });
}

extern "C" KVR_API int32_t WEQ_MakeDir(const char *lpszPath) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return OrFailure([&] { return MakeDirChecked(lpszPath); });
    });
}

extern "C" KVR_API int32_t WEQ_RemoveDir(const char *lpszPath) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return OrFailure([&] { return RemoveDir(lpszPath); });
    });
}

extern "C" KVR_API int32_t WEQ_CopyDir(const char *lpszSource, const char *lpszTarget) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return OrFailure([&] { return CopyDir(lpszSource, lpszTarget); });
    });
}
