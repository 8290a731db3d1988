// Folder listing and path joining shared by the folder functions and the tree
// walk. An entry is a folder only when it really is one: symbolic links are
// listed as files, so no walk or deletion ever leaves the tree through a link.
#pragma once

#include <string>
#include <vector>

#include "platform/find.h"

namespace weq {

// One open listing of a folder's entries, without "." and "..". An empty folder
// opens as a listing without entries.
class FolderSearch {
public:
    FolderSearch() = default;
    FolderSearch(const FolderSearch &) = delete;
    FolderSearch &operator=(const FolderSearch &) = delete;
    FolderSearch(FolderSearch &&other) noexcept;
    FolderSearch &operator=(FolderSearch &&other) = delete;
    ~FolderSearch();

    // False (with the platform's last error) when the folder cannot be searched.
    bool Open(const std::string &folder);
    // The next entry; false when the listing has run out.
    bool Next(plat::WIN32_FIND_DATA *entry);
    // False when an open search could not be closed.
    bool Close();

private:
    HANDLE handle_ = nullptr;
    bool pending_ = false;  // the entry FindFirstFile gave is not handed out yet
    plat::WIN32_FIND_DATA first_{};
};

// A depth-first walk over the tree under a root: each step hands out one entry
// with its full path, a folder's own entry before its contents, the entries of a
// folder in the platform's order. A folder is searched as soon as it is handed out.
class TreeWalk {
public:
    enum class Step {
        Entry,   // *entry and *path hold the next entry
        End,     // the whole tree has been walked
        Failed,  // a folder could not be searched, or a search could not be closed
    };

    // False when the root cannot be searched.
    bool Open(const std::string &root);
    Step Next(plat::WIN32_FIND_DATA *entry, std::string *path);

private:
    struct Level {
        FolderSearch search;
        std::string folder;
    };
    std::vector<Level> levels_;
};

inline bool IsFolderEntry(const plat::WIN32_FIND_DATA &entry) {
    return (entry.dwFileAttributes & plat::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The path without trailing '/' or '\' characters, one character always kept.
std::string WithoutTrailingSeparators(const char *path);

}  // namespace weq
