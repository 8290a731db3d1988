// Files and folders over POSIX, with the behaviour callers expect of the
// Windows calls of the same names: dispositions, share modes, attribute words,
// file times and last errors.
//
// A file handle is the file descriptor itself (see handle.h); CloseHandle
// closes it. Names are code page 932 bytes; '\\' separators are accepted, and
// an existing file or folder is also found when only the case of its last
// path component differs. Names of MAX_PATH bytes or more are refused.
#pragma once

#include <string>

#include "platform/handle.h"
#include "platform/win_types.h"

namespace plat {

// Access rights, share modes, dispositions and flags of CreateFile.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;

// Attribute words.
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// Origins of SetFilePointerEx.
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

// 100-nanosecond intervals since 1601-01-01, split as Windows keeps them.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

// The security and template arguments of the Windows call are always NULL in
// this suite and are therefore left out.
HANDLE CreateFile(const char *name, DWORD access, DWORD share, DWORD disposition, DWORD flags);
// Reads until count bytes or the end of the file; at the end it succeeds with 0.
BOOL ReadFile(HANDLE file, void *buffer, DWORD count, DWORD *done);
BOOL WriteFile(HANDLE file, const void *buffer, DWORD count, DWORD *done);
// The same at an offset, in one positioned transfer that leaves the file
// position where it was (the overlapped form of the Windows calls).
BOOL ReadFileAt(HANDLE file, int64_t offset, void *buffer, DWORD count, DWORD *done);
BOOL WriteFileAt(HANDLE file, int64_t offset, const void *buffer, DWORD count, DWORD *done);
BOOL SetFilePointerEx(HANDLE file, int64_t distance, int64_t *new_position, DWORD method);
DWORD GetFileSize(HANDLE file, DWORD *high);  // INVALID_FILE_SIZE on failure
BOOL GetFileSizeEx(HANDLE file, int64_t *size);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
BOOL GetFileTime(HANDLE file, FILETIME *creation, FILETIME *access, FILETIME *write);

BOOL DeleteFile(const char *name);
BOOL CopyFile(const char *from, const char *to, BOOL fail_if_exists);
// Never replaces an existing target (ERROR_ALREADY_EXISTS).
BOOL MoveFile(const char *from, const char *to);
// With MOVEFILE_REPLACE_EXISTING an existing file named `to` is replaced in one
// step (never a folder); without it, as MoveFile.
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
BOOL MoveFileEx(const char *from, const char *to, DWORD flags);
BOOL CreateDirectory(const char *name, const void *security);
BOOL RemoveDirectory(const char *name);
BOOL SetCurrentDirectory(const char *name);
// As Windows: the length without the NUL, or the size needed (with the NUL)
// when the buffer is too small; 0 on failure.
DWORD GetCurrentDirectory(DWORD size, char *buffer);
DWORD GetFileAttributes(const char *name);  // INVALID_FILE_ATTRIBUTES when missing
// Only FILE_ATTRIBUTE_READONLY has an effect: it clears or restores write permission.
BOOL SetFileAttributes(const char *name, DWORD attributes);
// Free space of the file system holding the folder (any output may be NULL).
BOOL GetDiskFreeSpaceEx(const char *folder, uint64_t *free_to_caller, uint64_t *total,
                        uint64_t *total_free);
// "<path>/<first 3 of prefix><hex>.TMP". With unique 0 a new empty file is
// created under a number not in use; otherwise only the name is made. The
// number used, or 0 on failure. out holds MAX_PATH bytes.
UINT GetTempFileName(const char *path, const char *prefix, UINT unique, char *out);

BOOL FileTimeToLocalFileTime(const FILETIME *utc, FILETIME *local);
BOOL FileTimeToSystemTime(const FILETIME *time, SYSTEMTIME *out);

// Helpers shared by the file, listing and profile services.
// The native form of name with the last component matched without case when
// the exact name does not exist. False (with the last error) for NULL, empty or
// over-long names.
bool ResolvePath(const char *name, std::string *native);
// FILETIME of a POSIX time.
FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
// The attribute word of a stat mode.
DWORD AttributesFromMode(unsigned mode);

// Test hook: makes file writes fail, since running as root defeats permission
// tricks. Writes counted by WriteFile (and the copies and profile rewrites
// built on it). After `skip` good writes, the next `count` writes fault: with
// kFail they fail (ERROR_WRITE_FAULT), with kZero they succeed having written
// nothing, with kShort they write half of the request and succeed. A byte
// budget >= 0 lets writes through until the budget is used up; the write that
// crosses it writes up to the budget and fails, as does every write after it.
enum class WriteFaultKind { kFail, kZero, kShort };
void InjectWriteFaults(uint32_t skip, uint32_t count, WriteFaultKind kind = WriteFaultKind::kFail);
// True while injected faults have not all happened yet.
bool WriteFaultsPending();
void FailWritesAfterBytes(int64_t budget);
void ClearWriteFaults();

}  // namespace plat
