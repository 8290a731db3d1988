/*
 * Lists a folder's entries through the platform's find calls and walks a whole tree depth-first on
 * top of them. FolderSearch keeps the entry that FindFirstFile returns as pending, so Next hands
 * it out before calling FindNextFile, and skips "." and "..". TreeWalk keeps a stack of
 * FolderSearch levels: every folder entry it hands out pushes a newly opened search for that
 * folder, and a search that runs out is closed and popped. Open must come before Next, and opening
 * again closes the earlier search.
 */
#include "utility/folder_search.h"

#include <cstring>

#include "platform/last_error.h"
#include "utility/paths.h"
#include "utility/text_walk.h"

namespace weq {

namespace {

bool IsDotName(const char *name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

// The source loses its handle, so only one destructor closes the search.
FolderSearch::FolderSearch(FolderSearch &&other) noexcept
    : handle_(other.handle_), pending_(other.pending_), first_(other.first_) {
    other.handle_ = nullptr;
    other.pending_ = false;
}

FolderSearch::~FolderSearch() { Close(); }

bool FolderSearch::Open(const std::string &folder) {
    Close();
    HANDLE handle = plat::FindFirstFile(JoinPath(folder, "*").c_str(), &first_);
    if (handle == plat::INVALID_HANDLE_VALUE) {
        // Nothing matched "*" in a folder that exists: it is empty.
        return plat::GetLastError() == plat::ERROR_FILE_NOT_FOUND;
    }
    handle_ = handle;
    pending_ = true;
    return true;
}

bool FolderSearch::Next(plat::WIN32_FIND_DATA *entry) {
    if (handle_ == nullptr) return false;
    for (;;) {
        if (pending_) {
            pending_ = false;
            *entry = first_;
        } else if (!plat::FindNextFile(handle_, entry)) {
            return false;
        }
        // The entries of the folder itself and of its parent are never walked into.
        if (!IsDotName(entry->cFileName)) return true;
    }
}

bool FolderSearch::Close() {
    if (handle_ == nullptr) return true;
    HANDLE handle = handle_;
    // The handle is cleared before FindClose, so a failed close is not tried again later.
    handle_ = nullptr;
    pending_ = false;
    return plat::FindClose(handle) != 0;
}

bool TreeWalk::Open(const std::string &root) {
    levels_.clear();
    levels_.push_back({FolderSearch(), root});
    return levels_.back().search.Open(root);
}

// A folder's own entry is returned first and its search pushed, so the following calls return its
// contents. A failure returns with the levels as they were.
TreeWalk::Step TreeWalk::Next(plat::WIN32_FIND_DATA *entry, std::string *path) {
    while (!levels_.empty()) {
        Level &level = levels_.back();
        if (!level.search.Next(entry)) {
            if (!level.search.Close()) return Step::Failed;
            levels_.pop_back();
            continue;
        }
        *path = JoinPath(level.folder, entry->cFileName);
        if (IsFolderEntry(*entry)) {
            Level deeper{FolderSearch(), *path};
            if (!deeper.search.Open(deeper.folder)) return Step::Failed;
            levels_.push_back(std::move(deeper));
        }
        return Step::Entry;
    }
    return Step::End;
}

// "C:\a\\" gives "C:\a", and "/" stays "/" because one character is always kept.
std::string WithoutTrailingSeparators(const char *path) {
    std::string out = path;
    while (out.size() > 1 && EndsWithSlash(out.c_str())) out.pop_back();
    return out;
}

}  // namespace weq
