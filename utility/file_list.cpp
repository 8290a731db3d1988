// The files of a folder that match a wildcard pattern: listing, counting and
// deleting them; and the free space of the drive a path names.
#include "utility/file_list.h"

#include <cstring>

#include "WEQ40.h"
#include "platform/file.h"
#include "platform/find.h"
#include "platform/text.h"
#include "utility/export_guard.h"
#include "utility/files.h"
#include "utility/paths.h"

namespace {

constexpr int32_t kNothingMatched = -1;

bool IsFolder(const plat::WIN32_FIND_DATA &entry) {
    return (entry.dwFileAttributes & plat::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The joined folder and pattern; false when the join was cut, since a search over
// a cut pattern would reach files the caller never named.
bool JoinWhole(const char *folder, const char *name, char *out) {
    return weq::CombinePathFile(out, folder, name) == weq::kJoinOk;
}

}  // namespace

namespace weq {

void DiskFreeSpaceFolder(const char *path, char *out) {
    plat::CopyCut(out, kPathSize, path ? path : "");
    char *colon = std::strchr(out, ':');
    if (colon) *colon = '\0';
    const size_t length = std::strlen(out);
    if (length == 0) {
        std::strcpy(out, ":\\");
    } else if (length == 1) {
        out[1] = ':';
        out[2] = '\0';
    }
}

double GetDiskFreeSpace(const char *lpszPath) {
    char folder[weq::kPathSize];
    weq::DiskFreeSpaceFolder(lpszPath, folder);
    uint64_t total_free = 0;
    if (!plat::GetDiskFreeSpaceEx(folder, nullptr, nullptr, &total_free)) return 0.0;
    return static_cast<double>(total_free);
}

}  // namespace weq

extern "C" {

KVR_API int32_t WEQ_EnumFileNames(const char *lpszDir, const char *lpszPattern, int32_t nCapacity,
                                  WeqCommonLongAscIndex *lpNames) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        char pattern[weq::kPathSize];
        if (!JoinWhole(lpszDir, lpszPattern, pattern)) return 0;
        plat::WIN32_FIND_DATA entry{};
        const HANDLE search = plat::FindFirstFile(pattern, &entry);
        if (search == plat::INVALID_HANDLE_VALUE) return 0;
        const bool storing = lpNames != nullptr && nCapacity > 0;
        int32_t count = 0;
        do {
            if (IsFolder(entry)) continue;
            if (storing) {
                // Bytes 0 to 3 of the entry stay as the caller set them.
                plat::CopyCut(lpNames[count].szKey, sizeof lpNames[count].szKey, entry.cFileName);
                if (++count == nCapacity) break;
            } else {
                ++count;
            }
        } while (plat::FindNextFile(search, &entry));
        plat::FindClose(search);
        return count;
    });
}

KVR_API int32_t WEQ_CountFileNames(const char *lpszDir, const char *lpszPattern) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return WEQ_EnumFileNames(lpszDir, lpszPattern, 0, nullptr);
    });
}

KVR_API int32_t WEQ_EraseFiles(const char *lpszDir, const char *lpszPattern) {
    return weq::Guarded(__func__, kNothingMatched, [&]() -> int32_t {
        char pattern[weq::kPathSize];
        if (!JoinWhole(lpszDir, lpszPattern, pattern)) return kNothingMatched;
        plat::WIN32_FIND_DATA entry{};
        const HANDLE search = plat::FindFirstFile(pattern, &entry);
        if (search == plat::INVALID_HANDLE_VALUE) return kNothingMatched;
        // A deletion that fails is reported (0) instead of being passed off as done.
        bool all_erased = true;
        do {
            if (IsFolder(entry)) continue;
            char path[weq::kPathSize];
            if (!JoinWhole(lpszDir, entry.cFileName, path) || !plat::DeleteFile(path)) all_erased = false;
        } while (plat::FindNextFile(search, &entry));
        plat::FindClose(search);
        return all_erased ? 1 : 0;
    });
}

KVR_API double WEQ_GetDiskFreeSpace(const char *lpszPath) {
    return weq::Guarded(__func__, 0.0, [&]() -> double {
        return weq::GetDiskFreeSpace(lpszPath);
    });
}

}  // extern "C"
