/*
 * Maps the Windows-style file calls onto POSIX calls on file descriptors wrapped as handles. Each
 * name goes through ResolvePath, which checks the name and, when the exact name is missing, takes
 * a case-insensitive match for the last component. OpenNative turns access, share mode and
 * disposition into open flags and flock locks. Every failure sets a Windows error, and
 * ErrorForErrno tells a missing file from a missing folder. Writes pass through a process-wide
 * fault hook that tests set with InjectWriteFaults or FailWritesAfterBytes, and time conversions
 * count 100-ns units from 1601 as FILETIME does.
 */
#include "platform/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/file_internal.h"
#include "platform/last_error.h"
#include "platform/lasting.h"
#include "platform/text.h"

namespace plat {
namespace {

// Windows share modes become advisory flock locks, which belong to the open
// file description and so hold between handles of one process as well as
// between processes. A handle that shares both reading and writing takes no
// lock; a handle that writes or shares nothing excludes everyone else; a
// reader that shares reading only coexists with other such readers. Turning
// kEmulateShareModes off makes every open succeed as far as sharing goes.
constexpr bool kEmulateShareModes = true;

// Example: read access with FILE_SHARE_READ gives LOCK_SH, so such readers can coexist. A write
// handle that shares only reading gives LOCK_EX, which fails against any other lock. A return of 0
// means no lock is taken.
int LockForShare(DWORD access_write, DWORD share) {
    if (!kEmulateShareModes) return 0;
    if ((share & FILE_SHARE_READ) && (share & FILE_SHARE_WRITE)) return 0;
    if (access_write || !(share & FILE_SHARE_READ)) return LOCK_EX;
    return LOCK_SH;
}

constexpr int64_t kUnixEpochIn100ns = 116444736000000000LL;  // 1601 to 1970

// Fault-hook state, guarded by mu. A budget of 0 or more limits the bytes that writes may still
// put out. Otherwise the first skip writes pass and the next count writes misbehave in the way
// kind says.
struct WriteFaults {
    std::mutex mu;
    uint32_t skip = 0;
    uint32_t count = 0;
    WriteFaultKind kind = WriteFaultKind::kFail;
    int64_t budget = -1;
};

WriteFaults &Faults() {
    static Lasting<WriteFaults> faults;
    return *faults;
}

// Counts a file as read-only when no one has write permission, whatever rights the process itself
// has.
bool HasNoWriteBits(const struct stat &st) { return (st.st_mode & 0222) == 0; }

// MAX_PATH is exclusive, so a name of exactly MAX_PATH characters is already refused.
bool ValidName(const char *name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    size_t n = std::strlen(name);
    if (n == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (n >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}

// Example: "/a/b" gives "/a", "/b" gives "/", and "b" gives "." for the current folder.
std::string ParentOf(const std::string &native) {
    size_t slash = native.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return native.substr(0, slash);
}

}  // namespace

// Example: ENOENT for "/x/y/f" gives ERROR_PATH_NOT_FOUND when "/x/y" is missing or is not a
// folder, and ERROR_FILE_NOT_FOUND when only f is missing.
DWORD ErrorForErrno(int err, const std::string &native) {
    if (err == ENOENT) {
        struct stat st;
        std::string parent = ParentOf(native);
        if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
        return ERROR_FILE_NOT_FOUND;
    }
    if (err == ENOTDIR) return ERROR_PATH_NOT_FOUND;
    if (err == ENAMETOOLONG) return ERROR_FILENAME_EXCED_RANGE;
    return ErrorFromErrno(err);
}

bool ResolvePath(const char *name, std::string *native) {
    if (!ValidName(name)) return false;
    *native = ToNativePath(name);
    struct stat st;
    // A case-insensitive match is looked for only when the exact name does not exist. Any other
    // lstat error is left for the caller's own call to report.
    if (::lstat(native->c_str(), &st) == 0 || errno != ENOENT) return true;
    size_t slash = native->find_last_of('/');
    std::string base = slash == std::string::npos ? *native : native->substr(slash + 1);
    // Names that end in a slash, or that name "." or "..", are kept as they are.
    if (base.empty() || base == "." || base == "..") return true;
    std::string dir_path = slash == std::string::npos ? "." : (slash == 0 ? "/" : native->substr(0, slash));
    DIR *dir = ::opendir(dir_path.c_str());
    // Only the last component is matched. A folder that cannot be opened leaves the name
    // unchanged, and the later call reports the error.
    if (dir == nullptr) return true;
    std::string best;
    while (struct dirent *e = ::readdir(dir)) {
        std::string_view entry(e->d_name);
        // Of several names that differ only in case, the byte-wise smallest is
        // taken so that the choice does not depend on the listing order.
        if (EqualNoCase(entry, base) && (best.empty() || entry < best)) best = entry;
    }
    ::closedir(dir);
    // Example: asking for "Data.TXT" when "data.txt" is present makes native the same folder plus
    // "data.txt". With no match the name stays as given, so a new file is created under the
    // caller's spelling.
    if (!best.empty()) *native = (slash == std::string::npos ? std::string() : native->substr(0, slash + 1)) + best;
    return true;
}

// Example: 1 second after the Unix epoch gives 116444736010000000, and times before 1601 are
// clamped to 0. The 64-bit value is then split into its low and high halves.
FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    int64_t v = seconds * 10000000LL + nanoseconds / 100 + kUnixEpochIn100ns;
    if (v < 0) v = 0;
    auto u = static_cast<uint64_t>(v);
    return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
}

DWORD AttributesFromMode(unsigned mode) {
    if (S_ISDIR(mode)) return FILE_ATTRIBUTE_DIRECTORY;
    // Links are never reported read-only, since their own mode bits carry no meaning.
    if ((mode & 0222) == 0 && !S_ISLNK(mode)) return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_NORMAL;
}

namespace {

// Writes all of count bytes unless the fault hook says otherwise; at `offset`
// without moving the file position when it is 0 or more.
bool WriteAllAt(int fd, const void *buffer, size_t count, size_t *done, int64_t offset) {
    // Decides under the hook's lock how many bytes this call may write. With budget 10 and count
    // 16, 10 bytes are written, the budget drops to 0 and the call fails with ERROR_WRITE_FAULT.
    // kZero writes nothing yet reports success, so the caller must notice that done falls short of
    // count.
    size_t allowed = count;
    bool fail = false;
    {
        WriteFaults &f = Faults();
        std::lock_guard lock(f.mu);
        if (f.budget >= 0) {
            if (static_cast<int64_t>(count) > f.budget) {
                allowed = static_cast<size_t>(f.budget);
                fail = true;
            }
            f.budget -= static_cast<int64_t>(allowed);
        } else if (f.skip > 0) {
            --f.skip;
        } else if (f.count > 0) {
            --f.count;
            switch (f.kind) {
            case WriteFaultKind::kFail: allowed = 0; fail = true; break;
            case WriteFaultKind::kZero: allowed = 0; break;
            case WriteFaultKind::kShort: allowed = count / 2; break;
            }
        }
    }
    const char *p = static_cast<const char *>(buffer);
    size_t written = 0;
    // Partial writes are resumed, and EINTR retries the same piece.
    while (written < allowed) {
        ssize_t n = offset < 0 ? ::write(fd, p + written, allowed - written)
                               : ::pwrite(fd, p + written, allowed - written, offset + static_cast<int64_t>(written));
        if (n < 0) {
            if (errno == EINTR) continue;
            *done = written;
            // EBADF here means the descriptor is not open for writing, which is reported as access
            // denied.
            SetLastError(errno == EBADF ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
            return false;
        }
        written += static_cast<size_t>(n);
    }
    *done = written;
    if (fail) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return true;
}

}  // namespace

// Writes all of count bytes unless the fault hook says otherwise.
bool WriteAll(int fd, const void *buffer, size_t count, size_t *done) {
    return WriteAllAt(fd, buffer, count, done, -1);
}

HANDLE OpenNative(const std::string &native, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    bool want_read = (access & (GENERIC_READ | 0x1u)) != 0;
    bool want_write = (access & (GENERIC_WRITE | 0x2u | 0x4u)) != 0;
    // The disposition must lie in the range CREATE_NEW to TRUNCATE_EXISTING, and truncation needs
    // write access.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !want_write)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    int mode = want_write ? (want_read ? O_RDWR : O_WRONLY) : O_RDONLY;
    struct stat st;
    // These checks run on the existing file before open so that the errors match Windows. The file
    // can still change before open, which the loop below allows for.
    bool existed = ::stat(native.c_str(), &st) == 0;
    if (existed) {
        if (S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if (disposition == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        // Root ignores permissions; a read-only file must still refuse writers.
        if (want_write && HasNoWriteBits(st)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
    }
    int fd = -1;
    bool created = false;
    bool may_create = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
    // O_EXCL tells a newly created file from an opened one. If creation meets EEXIST, the existing
    // file is opened instead; if that file has since vanished (ENOENT), creation is tried again,
    // for at most three attempts. CREATE_NEW stops at EEXIST.
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        if (may_create) {
            fd = ::open(native.c_str(), mode | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                created = true;
                break;
            }
            if (errno != EEXIST || disposition == CREATE_NEW) break;
        }
        fd = ::open(native.c_str(), mode | O_CLOEXEC);
        if (fd < 0 && !(may_create && errno == ENOENT)) break;  // retry only a vanished file
    }
    if (fd < 0) {
        int err = errno;
        // EISDIR from open is reported as access denied, matching the directory check above.
        SetLastError(err == EEXIST ? ERROR_FILE_EXISTS : err == EISDIR ? ERROR_ACCESS_DENIED : ErrorForErrno(err, native));
        return INVALID_HANDLE_VALUE;
    }
    if (fd < 3) {  // keep handle values clear of 0 and the standard streams
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
        fd = moved;
        if (fd < 0) {
            SetLastError(ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
    }
    // The descriptor is checked again, since the name may have become a folder after the stat
    // above.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // LOCK_NB makes a conflicting share mode fail at once with ERROR_SHARING_VIOLATION instead of
    // waiting.
    if (int op = LockForShare(want_write, share); op != 0 && ::flock(fd, op | LOCK_NB) != 0) {
        ::close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // Truncation waits for the lock, so a refused open leaves the file intact.
    if (!created && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) && ::ftruncate(fd, 0) != 0) {
        SetLastError(ErrorFromErrno(errno));
        ::close(fd);
        return INVALID_HANDLE_VALUE;
    }
    // These are access-pattern hints only, and their results are ignored.
    if (flags & FILE_FLAG_RANDOM_ACCESS) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    if (flags & FILE_FLAG_SEQUENTIAL_SCAN) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed with ERROR_ALREADY_EXISTS as the
    // last error. Every other success leaves ERROR_SUCCESS.
    bool reports_existing = !created && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    SetLastError(reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return HandleFromFd(fd);
}

HANDLE CreateFile(const char *name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    std::string native;
    if (!ResolvePath(name, &native)) return INVALID_HANDLE_VALUE;
    return OpenNative(native, access, share, disposition, flags);
}

namespace {

int FdOrFail(HANDLE file) {
    int fd = FdFromHandle(file);
    if (fd < 0) SetLastError(ERROR_INVALID_HANDLE);
    return fd;
}

// Reads until count bytes, end of file or an error; `next(dst, n, got)` reads at
// most n bytes into dst once `got` bytes have arrived.
template <class Next>
BOOL ReadUntilDone(int fd, void *buffer, DWORD count, DWORD *done, Next next) {
    // Stops short of count only at end of file, so a success with done below count means the file
    // ended.
    char *p = static_cast<char *>(buffer);
    DWORD got = 0;
    while (got < count) {
        ssize_t n = next(p + got, count - got, got);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (done != nullptr) *done = got;
            // EBADF on a descriptor that is still open means it was not opened for reading, which
            // gives access denied. A closed descriptor gives the plain mapped error.
            SetLastError(errno == EBADF && ::fcntl(fd, F_GETFD) >= 0 ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
            return 0;
        }
        if (n == 0) break;
        got += static_cast<DWORD>(n);
    }
    if (done != nullptr) *done = got;
    return 1;
}

}  // namespace

// done is zeroed first, so callers see 0 after every early failure.
BOOL ReadFile(HANDLE file, void *buffer, DWORD count, DWORD *done) {
    if (done != nullptr) *done = 0;
    int fd = FdOrFail(file);
    if (fd < 0) return 0;
    if (buffer == nullptr && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return ReadUntilDone(fd, buffer, count, done,
                         [fd](char *dst, size_t n, DWORD) { return ::read(fd, dst, n); });
}

BOOL WriteFile(HANDLE file, const void *buffer, DWORD count, DWORD *done) {
    if (done != nullptr) *done = 0;
    int fd = FdOrFail(file);
    if (fd < 0) return 0;
    if (buffer == nullptr && count > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A handle whose descriptor is already closed is refused as invalid before any write or fault
    // accounting.
    if (::fcntl(fd, F_GETFD) < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    size_t written = 0;
    bool ok = WriteAll(fd, buffer, count, &written);
    if (done != nullptr) *done = static_cast<DWORD>(written);
    return ok ? 1 : 0;
}

// Reading with pread at offset plus the bytes already received leaves the file position unchanged.
BOOL ReadFileAt(HANDLE file, int64_t offset, void *buffer, DWORD count, DWORD *done) {
    if (done != nullptr) *done = 0;
    int fd = FdOrFail(file);
    if (fd < 0) return 0;
    if ((buffer == nullptr && count > 0) || offset < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return ReadUntilDone(fd, buffer, count, done, [fd, offset](char *dst, size_t n, DWORD got) {
        return ::pread(fd, dst, n, static_cast<off_t>(offset + got));
    });
}

BOOL WriteFileAt(HANDLE file, int64_t offset, const void *buffer, DWORD count, DWORD *done) {
    if (done != nullptr) *done = 0;
    int fd = FdOrFail(file);
    if (fd < 0) return 0;
    if ((buffer == nullptr && count > 0) || offset < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t written = 0;
    bool ok = WriteAllAt(fd, buffer, count, &written, offset);
    if (done != nullptr) *done = static_cast<DWORD>(written);
    return ok ? 1 : 0;
}

BOOL SetFilePointerEx(HANDLE file, int64_t distance, int64_t *new_position, DWORD method) {
    int fd = FdOrFail(file);
    if (fd < 0) return 0;
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    off_t pos = ::lseek(fd, static_cast<off_t>(distance), whence);
    if (pos < 0) {
        // whence has already been checked, so EINVAL here means the new position would be
        // negative.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
        return 0;
    }
    if (new_position != nullptr) *new_position = static_cast<int64_t>(pos);
    return 1;
}

BOOL GetFileSizeEx(HANDLE file, int64_t *size) {
    int fd = FdOrFail(file);
    if (fd < 0) return 0;
    struct stat st;
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (::fstat(fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    *size = static_cast<int64_t>(st.st_size);
    return 1;
}

// Example: a size of 0x100000010 returns 0x10 and sets *high to 1. A failure returns
// INVALID_FILE_SIZE.
DWORD GetFileSize(HANDLE file, DWORD *high) {
    int64_t size = 0;
    if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
    auto u = static_cast<uint64_t>(size);
    if (high != nullptr) *high = static_cast<DWORD>(u >> 32);
    // A low part equal to INVALID_FILE_SIZE is told apart by the last error, as on Windows.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(u & 0xFFFFFFFFu);
}

// Cuts or extends the file to the current position. EINVAL or EBADF mean the handle cannot write,
// which is reported as access denied.
BOOL SetEndOfFile(HANDLE file) {
    int fd = FdOrFail(file);
    if (fd < 0) return 0;
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(fd, pos) != 0) {
        SetLastError(errno == EINVAL || errno == EBADF ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
        return 0;
    }
    return 1;
}

BOOL FlushFileBuffers(HANDLE file) {
    int fd = FdOrFail(file);
    if (fd < 0) return 0;
    // fdatasync flushes the data and the metadata needed to read it back.
    if (::fdatasync(fd) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    return 1;
}

void FileTimesOf(const struct statx &sx, FILETIME *creation, FILETIME *access, FILETIME *write) {
    // Without a birth time the last change of the content stands in for it.
    const struct statx_timestamp &born = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
    if (creation != nullptr) *creation = FileTimeFromUnix(born.tv_sec, born.tv_nsec);
    if (access != nullptr) *access = FileTimeFromUnix(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    if (write != nullptr) *write = FileTimeFromUnix(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
}

BOOL GetFileTime(HANDLE file, FILETIME *creation, FILETIME *access, FILETIME *write) {
    int fd = FdOrFail(file);
    if (fd < 0) return 0;
    struct statx sx;
    // AT_EMPTY_PATH with "" makes statx describe the descriptor itself. STATX_BTIME is only a
    // request, honoured where the file system keeps birth times.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    FileTimesOf(sx, creation, access, write);
    return 1;
}

BOOL DeleteFile(const char *name) {
    std::string native;
    if (!ResolvePath(name, &native)) return 0;
    struct stat st;
    // lstat looks at a link itself, so a link is removed and never its target.
    if (::lstat(native.c_str(), &st) != 0) {
        SetLastError(ErrorForErrno(errno, native));
        return 0;
    }
    // Read-only files are refused as on Windows, even though unlink itself needs only permission
    // on the folder.
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && HasNoWriteBits(st))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (::unlink(native.c_str()) != 0) {
        SetLastError(ErrorForErrno(errno, native));
        return 0;
    }
    return 1;
}

BOOL CopyFile(const char *from, const char *to, BOOL fail_if_exists) {
    std::string source;
    std::string target;
    if (!ResolvePath(from, &source) || !ResolvePath(to, &target)) return 0;
    // The source is shared for reading and the target is opened with no sharing, so a conflicting
    // lock on either makes the copy fail with a sharing violation.
    HANDLE in = OpenNative(source, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (in == INVALID_HANDLE_VALUE) return 0;
    HANDLE out = OpenNative(target, GENERIC_WRITE, 0, fail_if_exists ? CREATE_NEW : CREATE_ALWAYS, 0);
    if (out == INVALID_HANDLE_VALUE) {
        // The error is saved because CloseHandle may change the last error.
        DWORD err = GetLastError();
        CloseHandle(in);
        SetLastError(err);
        return 0;
    }
    int ifd = FdFromHandle(in);
    int ofd = FdFromHandle(out);
    // Copies in 1 MiB pieces. A zero-length write from the fault hook counts as a failure through
    // the done check.
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    DWORD err = ERROR_SUCCESS;
    for (;;) {
        ssize_t n = ::read(ifd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            err = ErrorFromErrno(errno);
            break;
        }
        if (n == 0) break;
        size_t done = 0;
        bool wrote = WriteAll(ofd, buffer.data(), static_cast<size_t>(n), &done);
        if (!wrote || done != static_cast<size_t>(n)) {
            ok = false;
            err = wrote ? ERROR_WRITE_FAULT : GetLastError();
            break;
        }
    }
    struct stat st;
    // Runs only after a full copy, and failures of these two calls are ignored.
    if (ok && ::fstat(ifd, &st) == 0) {
        // The copy keeps the source's last-write time and its read-only state.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(ofd, times);
        ::fchmod(ofd, st.st_mode & 07777);
    }
    CloseHandle(in);
    CloseHandle(out);
    if (!ok) {
        ::unlink(target.c_str());  // no half-copied file is left behind
        SetLastError(err == ERROR_SUCCESS ? ERROR_WRITE_FAULT : err);
        return 0;
    }
    SetLastError(ERROR_SUCCESS);
    return 1;
}

BOOL MoveFileEx(const char *from, const char *to, DWORD flags) {
    // Without MOVEFILE_REPLACE_EXISTING, existing targets are refused, which MoveFile handles.
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return MoveFile(from, to);
    std::string source;
    std::string target;
    if (!ResolvePath(from, &source) || !ResolvePath(to, &target)) return 0;
    struct stat to_st;
    // rename would replace an empty folder, so a folder target is refused first.
    if (::lstat(target.c_str(), &to_st) == 0 && S_ISDIR(to_st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        const int err = errno;
        // For ENOENT the target is passed, so ERROR_PATH_NOT_FOUND marks a missing target folder
        // and ERROR_FILE_NOT_FOUND otherwise points at the source.
        SetLastError(ErrorForErrno(err, err == ENOENT ? target : source));
        return 0;
    }
    return 1;
}

BOOL MoveFile(const char *from, const char *to) {
    std::string source;
    std::string target;
    if (!ResolvePath(from, &source) || !ResolvePath(to, &target)) return 0;
    struct stat from_st;
    if (::lstat(source.c_str(), &from_st) != 0) {
        SetLastError(ErrorForErrno(errno, source));
        return 0;
    }
    struct stat to_st;
    if (::lstat(target.c_str(), &to_st) == 0) {
        // The same device and inode mean both names reach one file, as when only the case differs
        // after case-insensitive resolution.
        bool same = to_st.st_dev == from_st.st_dev && to_st.st_ino == from_st.st_ino;
        if (!same) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return 0;
        }
        target = ToNativePath(to);  // only the case of the name changes
    }
    // RENAME_NOREPLACE fails with EEXIST if the target appears after the check above.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 1;
    int err = errno;
    if (err == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return 0;
    }
    if (err == EINVAL || err == ENOSYS) {
        // File systems without the no-replace rename: link refuses an existing
        // name as well; folders cannot be linked and are renamed after a check.
        if (!S_ISDIR(from_st.st_mode)) {
            // The link makes the file reachable under both names, and unlinking the source
            // completes the move; that unlink's result is ignored.
            if (::link(source.c_str(), target.c_str()) == 0) {
                ::unlink(source.c_str());
                return 1;
            }
            err = errno;
            if (err != EXDEV && err != EPERM) {
                SetLastError(err == EEXIST ? ERROR_ALREADY_EXISTS : ErrorForErrno(err, target));
                return 0;
            }
        } else if (::lstat(target.c_str(), &to_st) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return 0;
        } else if (::rename(source.c_str(), target.c_str()) == 0) {
            return 1;
        } else {
            err = errno;
        }
    }
    // Across devices, or where linking is refused, a file is copied with fail-if-exists and then
    // the source is removed. If that removal fails, the copy is deleted so that only one name
    // remains.
    if (err == EXDEV || err == EPERM) {
        if (S_ISDIR(from_st.st_mode)) {
            SetLastError(ERROR_NOT_SAME_DEVICE);
            return 0;
        }
        if (!CopyFile(source.c_str(), target.c_str(), 1)) return 0;
        if (::unlink(source.c_str()) != 0) {
            DWORD e = ErrorFromErrno(errno);
            ::unlink(target.c_str());
            SetLastError(e);
            return 0;
        }
        return 1;
    }
    SetLastError(ErrorForErrno(err, err == ENOENT ? target : source));
    return 0;
}

BOOL CreateDirectory(const char *name, const void *) {
    std::string native;
    if (!ResolvePath(name, &native)) return 0;
    // Mode 0777 is narrowed by the process umask.
    if (::mkdir(native.c_str(), 0777) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
        return 0;
    }
    return 1;
}

BOOL RemoveDirectory(const char *name) {
    std::string native;
    if (!ResolvePath(name, &native)) return 0;
    if (::rmdir(native.c_str()) != 0) {
        int err = errno;
        // Example: ENOTDIR gives ERROR_DIRECTORY and a non-empty folder gives ERROR_DIR_NOT_EMPTY.
        // Other errors go through ErrorForErrno.
        SetLastError(err == ENOTDIR ? ERROR_DIRECTORY : (err == ENOTEMPTY || err == EEXIST) ? ERROR_DIR_NOT_EMPTY
                                                                                          : ErrorForErrno(err, native));
        return 0;
    }
    return 1;
}

BOOL SetCurrentDirectory(const char *name) {
    std::string native;
    if (!ResolvePath(name, &native)) return 0;
    if (::chdir(native.c_str()) != 0) {
        int err = errno;
        SetLastError(err == ENOTDIR ? ERROR_DIRECTORY : ErrorForErrno(err, native));
        return 0;
    }
    return 1;
}

DWORD GetCurrentDirectory(DWORD size, char *buffer) {
    std::vector<char> cwd(4096);
    // The buffer is doubled on ERANGE, giving up once it passes 1 MiB.
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE || cwd.size() > (1u << 20)) {
            SetLastError(ErrorFromErrno(errno));
            return 0;
        }
        cwd.resize(cwd.size() * 2);
    }
    size_t len = std::strlen(cwd.data());
    // Returns the size needed, terminator included, when the buffer is null or too small, and the
    // length without the terminator after copying. Example: "/tmp" with size 4 returns 5; with
    // size 5 it copies and returns 4.
    if (buffer == nullptr || size < len + 1) return static_cast<DWORD>(len + 1);
    std::memcpy(buffer, cwd.data(), len + 1);
    return static_cast<DWORD>(len);
}

DWORD GetFileAttributes(const char *name) {
    std::string native;
    if (!ResolvePath(name, &native)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    // A link counts as what it points to; a dangling link as a file.
    if (::stat(native.c_str(), &st) != 0 && ::lstat(native.c_str(), &st) != 0) {
        SetLastError(ErrorForErrno(errno, native));
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesFromMode(st.st_mode);
}

BOOL SetFileAttributes(const char *name, DWORD attributes) {
    std::string native;
    if (!ResolvePath(name, &native)) return 0;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) {
        SetLastError(ErrorForErrno(errno, native));
        return 0;
    }
    if (S_ISDIR(st.st_mode)) return 1;  // a folder's read-only flag means nothing here
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears every write bit. Clearing it grants write to the owner only, and
    // only when no write bit is set, so existing group or other write bits stay.
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= ~static_cast<mode_t>(0222);
    else if ((mode & 0222) == 0)
        mode |= S_IWUSR;
    // chmod runs only when the mode actually changes.
    if (mode != (st.st_mode & 07777) && ::chmod(native.c_str(), mode) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    return 1;
}

BOOL GetDiskFreeSpaceEx(const char *folder, uint64_t *free_to_caller, uint64_t *total, uint64_t *total_free) {
    std::string native = ".";
    // A null folder means the current directory.
    if (folder != nullptr && !ResolvePath(folder, &native)) return 0;
    struct statvfs vs;
    if (::statvfs(native.c_str(), &vs) != 0) {
        SetLastError(ErrorForErrno(errno, native));
        return 0;
    }
    // f_frsize is the unit of the block counts, and f_bsize is used when it is 0. Example: 1000
    // available blocks of 4096 bytes give 4096000 bytes free to the caller.
    uint64_t unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
    if (free_to_caller != nullptr) *free_to_caller = uint64_t{vs.f_bavail} * unit;
    if (total != nullptr) *total = uint64_t{vs.f_blocks} * unit;
    if (total_free != nullptr) *total_free = uint64_t{vs.f_bfree} * unit;
    return 1;
}

UINT GetTempFileName(const char *path, const char *prefix, UINT unique, char *out) {
    if (path == nullptr || out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = ToNativePath(path);
    if (!base.empty() && base.back() != '/') base += '/';
    std::string_view pre = prefix != nullptr ? std::string_view(prefix) : std::string_view();
    // SafeCutLength cuts the prefix to at most three.
    base.append(pre.substr(0, SafeCutLength(pre, 3)));
    // Example: base "/tmp/", prefix "abc" and u 0x1F give "/tmp/abc1F.TMP".
    auto make = [&](UINT u) {
        char tail[16];
        std::snprintf(tail, sizeof tail, "%X.TMP", u);
        return base + tail;
    };
    unique &= 0xFFFFu;
    // A nonzero unique is only formatted: no file is created, and the value is returned as given
    // after being cut to 16 bits.
    if (unique != 0) {
        std::string name = make(unique);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        std::memcpy(out, name.c_str(), name.size() + 1);
        return unique;
    }
    struct timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // A start mixed from the process id and the clock spreads callers over the 16-bit numbers. The
    // loop tries each number once and skips 0.
    UINT start = static_cast<UINT>(::getpid() ^ ts.tv_nsec ^ ts.tv_sec);
    for (UINT i = 0; i < 0x10000u; ++i) {
        UINT u = (start + i) & 0xFFFFu;
        if (u == 0) continue;
        std::string name = make(u);
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        // O_EXCL claims the name, and the empty file is left in place for the caller.
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(out, name.c_str(), name.size() + 1);
            return u;
        }
        if (errno != EEXIST) {
            // A missing or non-folder path is reported as ERROR_DIRECTORY.
            SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno));
            return 0;
        }
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

BOOL FileTimeToLocalFileTime(const FILETIME *utc, FILETIME *local) {
    if (utc == nullptr || local == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int64_t v = static_cast<int64_t>((uint64_t{utc->dwHighDateTime} << 32) | utc->dwLowDateTime);
    // The offset is taken from the local zone at that instant, so daylight saving follows the
    // given time.
    time_t seconds = static_cast<time_t>((v - kUnixEpochIn100ns) / 10000000LL);
    struct tm tm;
    if (v < 0 || ::localtime_r(&seconds, &tm) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // tm_gmtoff is seconds east of UTC, converted here to 100-ns units. A result before 1601 is
    // clamped to 0.
    int64_t shifted = v + static_cast<int64_t>(tm.tm_gmtoff) * 10000000LL;
    if (shifted < 0) shifted = 0;
    auto u = static_cast<uint64_t>(shifted);
    *local = FILETIME{static_cast<DWORD>(u & 0xFFFFFFFFu), static_cast<DWORD>(u >> 32)};
    return 1;
}

BOOL FileTimeToSystemTime(const FILETIME *time, SYSTEMTIME *out) {
    // A set top bit would make the value negative as int64_t, so it is refused.
    if (time == nullptr || out == nullptr || (time->dwHighDateTime & 0x80000000u)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int64_t v = static_cast<int64_t>((uint64_t{time->dwHighDateTime} << 32) | time->dwLowDateTime);
    int64_t since_unix = v - kUnixEpochIn100ns;
    int64_t seconds = since_unix / 10000000LL;
    int64_t rest = since_unix % 10000000LL;
    // Keeps rest in the range 0 to 9999999 for times before 1970. One 100-ns unit before the epoch
    // gives seconds -1 and rest 9999999, which is 1969-12-31 23:59:59.999.
    if (rest < 0) {
        rest += 10000000LL;
        --seconds;
    }
    time_t t = static_cast<time_t>(seconds);
    struct tm tm;
    if (::gmtime_r(&t, &tm) == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    out->wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    out->wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    out->wDay = static_cast<uint16_t>(tm.tm_mday);
    out->wHour = static_cast<uint16_t>(tm.tm_hour);
    out->wMinute = static_cast<uint16_t>(tm.tm_min);
    out->wSecond = static_cast<uint16_t>(tm.tm_sec);
    // 10000 units of 100 ns make 1 ms.
    out->wMilliseconds = static_cast<uint16_t>(rest / 10000);
    return 1;
}

// Setting these faults cancels any byte budget. The first skip writes pass, and the next count
// writes misbehave as kind says.
void InjectWriteFaults(uint32_t skip, uint32_t count, WriteFaultKind kind) {
    WriteFaults &f = Faults();
    std::lock_guard lock(f.mu);
    f.skip = skip;
    f.count = count;
    f.kind = kind;
    f.budget = -1;
}

// Reports only the skip and count faults; a budget is not counted.
bool WriteFaultsPending() {
    WriteFaults &f = Faults();
    std::lock_guard lock(f.mu);
    return f.skip > 0 || f.count > 0;
}

void FailWritesAfterBytes(int64_t budget) {
    WriteFaults &f = Faults();
    std::lock_guard lock(f.mu);
    f.skip = 0;
    f.count = 0;
    // Any negative budget turns the budget off. Setting a budget also cancels the skip and count
    // faults.
    f.budget = budget < 0 ? -1 : budget;
}

void ClearWriteFaults() { FailWritesAfterBytes(-1); }

}  // namespace plat
