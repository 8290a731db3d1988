// Counting and listing the folders and files of a tree, depth first, a folder's
// own entry before its contents, entries of a folder in the platform's order.
#pragma once

#include <cstdint>

namespace weq {

inline constexpr int32_t kListingEntrySize = 260;

// Walks the tree under root and returns the number of entries counted, or -1
// when root or a folder under it cannot be searched. Folders are counted when
// include_folders is set; files when include_files is set and either folders
// are counted too, or the pattern is empty or NULL, or the name matches it
// (WeqMatchFileName). The full path of each counted entry goes to the listing,
// when one is given, cut at 259 bytes, but never into more than `capacity`
// entries: the count goes on past it.
int32_t WeqWalkTree(const char *root, char (*listing)[kListingEntrySize], int32_t capacity,
                    const char *pattern, bool include_folders, bool include_files);

}  // namespace weq
