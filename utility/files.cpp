// Opening, closing, sizing, deleting and renaming files, their attributes and
// times: the small fixed vocabulary every library uses for its file work.
#include "utility/export_guard.h"
#include "utility/files.h"

#include "WEQ40.h"
#include "platform/file.h"
#include "platform/find.h"
#include "platform/last_error.h"
#include "utility/file_io.h"

namespace {

// Opens name with the given access, sharing and disposition, adding the hint flags to the normal
// attribute. A NULL handle pointer sets ERROR_INVALID_PARAMETER and returns 0 before anything is
// opened; otherwise the result is 1 for a valid handle and 0 otherwise.
int32_t OpenWith(HANDLE *handle, const char *name, DWORD access, DWORD share, DWORD disposition,
                 DWORD hint) {
    if (handle == nullptr) {
        plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
        return 0;
    }
    *handle = plat::CreateFile(name, access, share, disposition, plat::FILE_ATTRIBUTE_NORMAL | hint);
    // The handle is stored before the check, so on failure the caller's variable holds
    // INVALID_HANDLE_VALUE rather than its old value, as the tests expect.
    return *handle != plat::INVALID_HANDLE_VALUE ? 1 : 0;
}

// Both access rights for the in-out modes; those pass a share mode of 0, so while they hold a file
// no other open of it succeeds.
constexpr DWORD kReadWrite = plat::GENERIC_READ | plat::GENERIC_WRITE;

// The first entry the platform's search finds for name.
bool FindEntry(const char *name, plat::WIN32_FIND_DATA *entry) {
    if (name == nullptr) return false;
    // With a wildcard name the first match in the platform's order is used, and the search is
    // closed at once so no search handle outlives the call.
    const HANDLE search = plat::FindFirstFile(name, entry);
    if (search == plat::INVALID_HANDLE_VALUE) return false;
    plat::FindClose(search);
    return true;
}

// UTC is turned into local file time and then into calendar fields; *out is written only when both
// conversions succeed, so on failure it keeps its old content. With TZ set to JST-9, 00:05:03 UTC
// comes out as 09:05:03.
bool ToLocalSystemTime(const plat::FILETIME &utc, SYSTEMTIME *out) {
    plat::FILETIME local{};
    SYSTEMTIME time{};
    if (!plat::FileTimeToLocalFileTime(&utc, &local) || !plat::FileTimeToSystemTime(&local, &time)) return false;
    *out = time;
    return true;
}

// Selects which of the three time stamps of a found entry GetOneLocalTime converts.
enum class Which { kCreation, kLastAccess, kLastWrite };

int32_t GetOneLocalTime(const char *name, SYSTEMTIME *out, Which which) {
    // A NULL output fails before the name is searched, so nothing is looked up for a call that
    // could not report it.
    if (out == nullptr) return 0;
    plat::WIN32_FIND_DATA entry{};
    if (!FindEntry(name, &entry)) return 0;
    const plat::FILETIME &time = which == Which::kCreation     ? entry.ftCreationTime
                                 : which == Which::kLastAccess ? entry.ftLastAccessTime
                                                               : entry.ftLastWriteTime;
    return ToLocalSystemTime(time, out) ? 1 : 0;
}

}  // namespace

namespace weq {

// Existence is judged by opening for reading with read sharing, so a folder, or a file another
// handle holds without read sharing, counts as missing. The handle is closed straight away.
int32_t IsFileExist(const char *lpszFileName) {
    const HANDLE file = plat::CreateFile(lpszFileName, plat::GENERIC_READ, plat::FILE_SHARE_READ,
                                         plat::OPEN_EXISTING, plat::FILE_ATTRIBUTE_NORMAL);
    if (file == plat::INVALID_HANDLE_VALUE) return 0;
    plat::CloseHandle(file);
    return 1;
}

int32_t GetLastWriteLocalTime(const char *lpszFileName, SYSTEMTIME *lpTime) {
    return GetOneLocalTime(lpszFileName, lpTime, Which::kLastWrite);
}

}  // namespace weq

extern "C" {

// Each export passes its own name and 0, the failure value its body returns, to weq::Guarded. The
// three input modes open existing files only, with read access and read sharing, so a missing file
// fails and is not created; they differ only in the hint flag.
KVR_API int32_t WEQ_OpenInputFile(HANDLE *lphFile, const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return OpenWith(lphFile, lpszFileName, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
    });
}

KVR_API int32_t WEQ_OpenInputSequential(HANDLE *lphFile, const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return OpenWith(lphFile, lpszFileName, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                        plat::FILE_FLAG_SEQUENTIAL_SCAN);
    });
}

KVR_API int32_t WEQ_OpenInputRandom(HANDLE *lphFile, const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return OpenWith(lphFile, lpszFileName, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                        plat::FILE_FLAG_RANDOM_ACCESS);
    });
}

// CREATE_ALWAYS creates a missing file or truncates an existing one to zero bytes: "abc" becomes
// "Z" after writing "Z". Share mode 0 keeps every other open out.
KVR_API int32_t WEQ_OpenOutputFile(HANDLE *lphFile, const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return OpenWith(lphFile, lpszFileName, plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS, 0);
    });
}

// OPEN_ALWAYS keeps existing content and creates the file when missing: "abc" becomes "Zbc" after
// writing "Z" at 0.
KVR_API int32_t WEQ_OpenInOutFile(HANDLE *lphFile, const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return OpenWith(lphFile, lpszFileName, kReadWrite, 0, plat::OPEN_ALWAYS, 0);
    });
}

KVR_API int32_t WEQ_OpenInOutRandom(HANDLE *lphFile, const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return OpenWith(lphFile, lpszFileName, kReadWrite, 0, plat::OPEN_ALWAYS, plat::FILE_FLAG_RANDOM_ACCESS);
    });
}

// Closes without flushing and leaves *lphFile as it was, so the variable still holds the closed
// handle.
KVR_API int32_t WEQ_CloseInputFile(HANDLE *lphFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lphFile == nullptr) {
            plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
            return 0;
        }
        return plat::CloseHandle(*lphFile);
    });
}

KVR_API int32_t WEQ_CloseOutputFile(HANDLE *lphFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lphFile == nullptr) {
            plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
            return 0;
        }
        // The flush result is not checked; only the close decides the result.
        plat::FlushFileBuffers(*lphFile);
        return plat::CloseHandle(*lphFile);
    });
}

KVR_API int32_t WEQ_CloseInOutFile(HANDLE *lphFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return WEQ_CloseOutputFile(lphFile);
    });
}

// Failure is 0xFFFFFFFF. The size comes as a 64-bit value from FileSize, so 0x100000000 + 10 bytes
// is reported as 0xFFFFFFFF instead of 10.
KVR_API uint32_t WEQ_FileLength(const char *lpszFileName) {
    return weq::Guarded(__func__, 0xFFFFFFFFu, [&]() -> uint32_t {
        const int64_t size = weq::FileSize(lpszFileName);
        // A size the 32-bit result cannot hold is reported as the failure value, not
        // wrapped into a small, plausible one.
        if (size < 0 || size > 0xFFFFFFFFll) return 0xFFFFFFFFu;
        return static_cast<uint32_t>(size);
    });
}

KVR_API int32_t WEQ_IsFileExist(const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::IsFileExist(lpszFileName);
    });
}

// The platform's result is passed through: nonzero on success, 0 when the file is missing or
// cannot be deleted.
KVR_API int32_t WEQ_EraseFile(const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return plat::DeleteFile(lpszFileName);
    });
}

// The tests hold that an existing target is not replaced: the rename fails and both files keep
// their content.
KVR_API int32_t WEQ_Rename(const char *lpszOldName, const char *lpszNewName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return plat::MoveFile(lpszOldName, lpszNewName);
    });
}

KVR_API uint32_t WEQ_GetAttributes(const char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> uint32_t {
        // The raw attribute bits are returned; a missing name gives 0xFFFFFFFF, as the tests show.
        return plat::GetFileAttributes(lpszFileName);
    });
}

KVR_API int32_t WEQ_GetLocalTimes(const char *lpszFileName, SYSTEMTIME *lpCreation, SYSTEMTIME *lpLastAccess,
                                  SYSTEMTIME *lpLastWrite) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        plat::WIN32_FIND_DATA entry{};
        // A single search supplies all three stamps, so they come from the same entry.
        if (!FindEntry(lpszFileName, &entry)) return 0;
        // An output the caller did not give is skipped rather than written through NULL.
        SYSTEMTIME creation{}, access{}, write{};
        // All three are converted before any output is written, so a failed conversion leaves
        // every output unchanged.
        if (!ToLocalSystemTime(entry.ftCreationTime, &creation) || !ToLocalSystemTime(entry.ftLastAccessTime, &access) ||
            !ToLocalSystemTime(entry.ftLastWriteTime, &write))
            return 0;
        if (lpCreation) *lpCreation = creation;
        if (lpLastAccess) *lpLastAccess = access;
        if (lpLastWrite) *lpLastWrite = write;
        return 1;
    });
}

// The creation and last-access exports share GetOneLocalTime with the last-write one and differ
// only in the stamp they select.
KVR_API int32_t WEQ_GetCreationLocalTime(const char *lpszFileName, SYSTEMTIME *lpTime) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return GetOneLocalTime(lpszFileName, lpTime, Which::kCreation);
    });
}

KVR_API int32_t WEQ_GetLastAccessLocalTime(const char *lpszFileName, SYSTEMTIME *lpTime) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return GetOneLocalTime(lpszFileName, lpTime, Which::kLastAccess);
    });
}

KVR_API int32_t WEQ_GetLastWriteLocalTime(const char *lpszFileName, SYSTEMTIME *lpTime) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::GetLastWriteLocalTime(lpszFileName, lpTime);
    });
}

}  // extern "C"
