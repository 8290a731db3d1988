// Folder listings with Windows wildcards. A search takes its snapshot of the
// folder at FindFirstFile and hands the entries out sorted without regard to
// case, so that results do not depend on the order of the file system.
#pragma once

#include <string_view>

#include "platform/file.h"

namespace plat {

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATA) == 320 && offsetof(WIN32_FIND_DATA, cFileName) == 44);

// pattern is a folder and a last component with '*' and '?'. "." and ".." are
// never listed; symbolic links are listed as themselves, not followed.
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when nothing matches and
// ERROR_PATH_NOT_FOUND when the folder does not exist.
HANDLE FindFirstFile(const char *pattern, WIN32_FIND_DATA *data);
BOOL FindNextFile(HANDLE search, WIN32_FIND_DATA *data);  // ERROR_NO_MORE_FILES at the end
BOOL FindClose(HANDLE search);

// Windows wildcard match of one name: '*' any run, '?' one character (a
// double-byte character counts as one), ASCII letters without case; "*.*" and
// a trailing ".*" also match names without a dot.
bool MatchWildcard(std::string_view pattern, std::string_view name);

}  // namespace plat
