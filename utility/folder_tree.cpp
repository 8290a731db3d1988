/*
 * Counts or lists the entries under a root folder by driving a TreeWalk, taking folders, files, or
 * files whose names match a pattern, and copies each taken full path into a listing of fixed-width
 * entries. WeqWalkTree turns an allocation failure during the walk into -1 with
 * ERROR_NOT_ENOUGH_MEMORY. The exported count functions return its count; the get functions go
 * through ListTree, which succeeds only when the walk finds exactly as many entries as the
 * caller's listing holds. Counting goes on past the listing's capacity.
 */
#include "utility/export_guard.h"
#include "utility/folder_tree.h"

#include <climits>
#include <new>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/text.h"
#include "utility/file_name_match.h"
#include "utility/folder_search.h"
#include "WEQ40.h"

namespace weq {

namespace {

int32_t WalkTree(const char *root, char (*listing)[kListingEntrySize], int32_t capacity,
                 const char *pattern, bool include_folders, bool include_files) {
    // A NULL or empty root is refused with ERROR_INVALID_PARAMETER rather than searched.
    if (root == nullptr || root[0] == '\0') {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return -1;
    }
    const bool any_name = pattern == nullptr || pattern[0] == '\0';

    TreeWalk walk;
    // Trailing separators are stripped from the root before paths are joined onto it.
    if (!walk.Open(WithoutTrailingSeparators(root))) return -1;

    // The count is 64-bit so that a tree with more than INT32_MAX taken entries gives -1 instead
    // of a wrapped count.
    int64_t count = 0;
    plat::WIN32_FIND_DATA entry;
    std::string path;
    for (;;) {
        const TreeWalk::Step step = walk.Next(&entry, &path);
        if (step == TreeWalk::Step::End) break;
        if (step == TreeWalk::Step::Failed) return -1;
        // Folders are taken only when folders are wanted. Files are taken only when files are
        // wanted and folders are wanted too, or no pattern is given, or the name matches the
        // pattern, so the pattern filters only when files alone are listed.
        const bool take =
            IsFolderEntry(entry)
                ? include_folders
                : include_files &&
                      (include_folders || any_name || WeqMatchFileName(entry.cFileName, pattern));
        if (!take) continue;
        // The listing holds no more entries than the caller said; the count goes on.
        if (listing != nullptr && count < capacity)
            plat::CopyCut(listing[count], kListingEntrySize, path);
        ++count;
    }
    return count > INT32_MAX ? -1 : static_cast<int32_t>(count);
}

}  // namespace

int32_t WeqWalkTree(const char *root, char (*listing)[kListingEntrySize], int32_t capacity,
                    const char *pattern, bool include_folders, bool include_files) {
    try {
        return WalkTree(root, listing, capacity, pattern, include_folders, include_files);
    } catch (const std::bad_alloc &) {
        // The stack of open searches could not grow.
        plat::SetLastError(plat::ERROR_NOT_ENOUGH_MEMORY);
        return -1;
    }
}

}  // namespace weq

namespace {

// A listing holds exactly the expected number of entries; the walk must find
// that many. A listing may only be missing when none is expected.
int32_t ListTree(const char *root, int32_t expected, char (*listing)[weq::kListingEntrySize],
                 const char *pattern, bool include_folders, bool include_files) {
    // A negative count, or a positive count without a listing, is refused with
    // ERROR_INVALID_PARAMETER.
    if (expected < 0 || (listing == nullptr && expected > 0)) {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int32_t found =
        weq::WeqWalkTree(root, listing, expected, pattern, include_folders, include_files);
    // With 3 expected and 5 found, the first 3 entries are written and the result is still 0; with
    // 5 expected and 3 found, 3 entries are written and the result is 0.
    return found >= 0 && found == expected ? 1 : 0;
}

}  // namespace

// Counts folders only; the empty pattern puts no condition on names. A walk failure returns -1.
extern "C" KVR_API int32_t WEQ_CountDir(const char *lpszRoot) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::WeqWalkTree(lpszRoot, nullptr, 0, "", true, false);
    });
}

extern "C" KVR_API int32_t WEQ_GetDirPath(const char *lpszRoot, int32_t nCount,
                                          char (*lpszList)[260]) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return ListTree(lpszRoot, nCount, lpszList, "", true, false);
    });
}

// Counts folders and files together; with folders included no pattern is applied.
extern "C" KVR_API int32_t WEQ_CountDirFile(const char *lpszRoot) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::WeqWalkTree(lpszRoot, nullptr, 0, "", true, true);
    });
}

extern "C" KVR_API int32_t WEQ_GetDirFilePath(const char *lpszRoot, int32_t nCount,
                                              char (*lpszList)[260]) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return ListTree(lpszRoot, nCount, lpszList, "", true, true);
    });
}

// Counts files only, so lpszPattern selects them; a NULL or empty pattern takes every file.
extern "C" KVR_API int32_t WEQ_CountFile(const char *lpszRoot, const char *lpszPattern) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::WeqWalkTree(lpszRoot, nullptr, 0, lpszPattern, false, true);
    });
}

extern "C" KVR_API int32_t WEQ_GetFilePath(const char *lpszRoot, int32_t nCount,
                                           char (*lpszList)[260], const char *lpszPattern) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return ListTree(lpszRoot, nCount, lpszList, lpszPattern, false, true);
    });
}
