/*
 * Wraps a platform file handle in File, which owns it and opens it in one of several modes. On top
 * of it are chunked reading and writing, positioned reads, batched range reads, whole-file reads
 * and writes, and replacement of files through a temporary file and a rename. Transfers are cut
 * into 1 GiB steps because the platform counts bytes in 32 bits. A null handle means closed: Open
 * stores nullptr for a failed open, and ReadUpTo, ReadAt, WriteAll and the positioned methods
 * refuse it. Replacement writes a sibling temporary file, flushes and closes it, and only then
 * renames it over the target.
 */
#include "utility/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/handle.h"
#include "utility/files.h"

namespace weq {
namespace {

// One transfer moves at most this much; the platform counts in 32 bits.
constexpr uint64_t kStep = uint64_t{1} << 30;

// Maps each mode to access, sharing, disposition and cache hint. The read modes share reading and
// need an existing file; the writing modes share nothing. kCreate always starts empty, while
// kReadWriteCreate and kOverwrite open or create. A null path or an unknown mode gives the invalid
// handle.
HANDLE OpenHandle(const char *path, File::Mode mode) {
    if (path == nullptr) return plat::INVALID_HANDLE_VALUE;
    switch (mode) {
    case File::kRead:
        return plat::CreateFile(path, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                                plat::FILE_FLAG_SEQUENTIAL_SCAN);
    case File::kReadAt:
        return plat::CreateFile(path, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
    case File::kReadRandom:
        return plat::CreateFile(path, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                                plat::FILE_FLAG_RANDOM_ACCESS);
    case File::kReadWrite:
        return plat::CreateFile(path, plat::GENERIC_READ | plat::GENERIC_WRITE, 0, plat::OPEN_EXISTING, 0);
    case File::kCreate:
        return plat::CreateFile(path, plat::GENERIC_WRITE, 0, plat::CREATE_ALWAYS, 0);
    case File::kReadWriteCreate:
        return plat::CreateFile(path, plat::GENERIC_READ | plat::GENERIC_WRITE, 0, plat::OPEN_ALWAYS, 0);
    case File::kOverwrite:
        return plat::CreateFile(path, plat::GENERIC_WRITE, 0, plat::OPEN_ALWAYS, 0);
    }
    return plat::INVALID_HANDLE_VALUE;
}

// A new, empty file beside `path` under a name no one else uses: the target's
// name with a number of this process and call, and ".tmp".
bool CreateBeside(const std::string &path, File *file, std::string *temp) {
    // Shared by every call in the process, so two calls never try the same name.
    static std::atomic<uint32_t> next{0};
    // CREATE_NEW fails when the name is taken. If the name still does not exist after a failure,
    // the cause was something else and retrying cannot help, so only a name clash moves on to the
    // next of at most 100 names.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%x.%x.tmp", static_cast<unsigned>(::getpid()),
                      static_cast<unsigned>(next.fetch_add(1)));
        *temp = path + suffix;
        HANDLE h = plat::CreateFile(temp->c_str(), plat::GENERIC_WRITE, 0, plat::CREATE_NEW, 0);
        if (h != plat::INVALID_HANDLE_VALUE) {
            // The creating handle is closed and the file is reopened through File, in read-write
            // mode.
            plat::CloseHandle(h);
            return file->Open(*temp, File::kReadWrite);
        }
        if (plat::GetFileAttributes(temp->c_str()) == plat::INVALID_FILE_ATTRIBUTES) return false;
    }
    return false;
}

}  // namespace

// Closes any handle it holds first, then takes other's, leaving other empty; the self-check keeps
// a self-assignment from closing the handle it means to keep.
File &File::operator=(File &&other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.Release();
    }
    return *this;
}

namespace {

// What a file to be written over held is made zeros at once, its disk blocks
// kept (or, where the file system cannot, the file is emptied): a writing that a
// crash cuts short leaves the new bytes followed by zeros, never by the old
// bytes, which could pass for the rest of the new ones.
bool ClearForOverwrite(HANDLE file) {
    const int fd = plat::FdFromHandle(file);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return false;
    if (st.st_size == 0) return true;
    // Zeroes the whole old length in place without changing the size; if the file system refuses,
    // truncating to zero also leaves no old bytes.
    if (::fallocate(fd, FALLOC_FL_ZERO_RANGE | FALLOC_FL_KEEP_SIZE, 0, st.st_size) == 0) return true;
    return ::ftruncate(fd, 0) == 0;
}

}  // namespace

bool File::Open(const char *path, Mode mode) {
    // Closes first, so a failed Open leaves the object closed rather than still holding the old
    // file.
    Close();
    const HANDLE h = OpenHandle(path, mode);
    handle_ = h == plat::INVALID_HANDLE_VALUE ? nullptr : h;
    // An overwrite whose old contents cannot be cleared counts as a failed open.
    if (handle_ != nullptr && mode == kOverwrite && !ClearForOverwrite(handle_)) Close();
    return handle_ != nullptr;
}

// CloseFile ignores a null handle and nulls it after closing, so a second Close does nothing.
void File::Close() { CloseFile(&handle_); }

// Hands the handle to the caller, who must then close it; the object becomes closed without
// closing the file.
HANDLE File::Release() {
    const HANDLE h = handle_;
    handle_ = nullptr;
    return h;
}

size_t File::Read(void *buffer, size_t bytes) { return static_cast<size_t>(ReadUpTo(handle_, buffer, bytes)); }

bool File::ReadAt(int64_t offset, void *buffer, size_t size) { return weq::ReadAt(handle_, offset, buffer, size); }

bool File::Write(const void *data, size_t bytes) { return WriteAll(handle_, data, bytes); }

bool File::Seek(int64_t offset) { return plat::SetFilePointerEx(handle_, offset, nullptr, plat::FILE_BEGIN); }

bool File::SeekEnd() { return plat::SetFilePointerEx(handle_, 0, nullptr, plat::FILE_END); }

bool File::Truncate() { return plat::SetEndOfFile(handle_) != 0; }

// at is a record index, not a byte offset: record 3 of 16-byte records is written at byte 48. The
// previous position is restored only after success; a failed seek or write leaves it moved.
bool File::WriteAt(int64_t at, const void *record, size_t size) {
    int64_t back = 0;
    if (!plat::SetFilePointerEx(handle_, 0, &back, plat::FILE_CURRENT)) return false;
    const bool ok = Seek(at * static_cast<int64_t>(size)) && Write(record, size);
    return ok && Seek(back);
}

// Reads exactly size bytes at offset in one platform call; sizes beyond 32 bits and short reads
// fail.
bool File::ReadPositioned(int64_t offset, void *buffer, size_t size) {
    DWORD done = 0;
    return handle_ != nullptr && size <= 0xFFFFFFFFu &&
           plat::ReadFileAt(handle_, offset, buffer, static_cast<DWORD>(size), &done) && done == size;
}

bool File::WritePositioned(int64_t offset, const void *data, size_t size) {
    DWORD done = 0;
    return handle_ != nullptr && size <= 0xFFFFFFFFu &&
           plat::WriteFileAt(handle_, offset, data, static_cast<DWORD>(size), &done) && done == size;
}

bool File::Flush() { return handle_ != nullptr && plat::FlushFileBuffers(handle_); }

void CloseFile(HANDLE *file) {
    if (file == nullptr || *file == nullptr) return;
    plat::CloseHandle(*file);
    *file = nullptr;
}

// Reads until size bytes are in, a read comes up short or a read fails, in 1 GiB steps, and
// returns the bytes read. 3 GiB takes three steps, and a 100-byte file asked for 4 KiB returns
// 100.
uint64_t ReadUpTo(HANDLE file, void *buffer, uint64_t size) {
    if (file == nullptr) return 0;
    uint64_t total = 0;
    auto *bytes = static_cast<char *>(buffer);
    while (total < size) {
        const uint64_t want = std::min(size - total, kStep);
        DWORD done = 0;
        if (!plat::ReadFile(file, bytes + total, static_cast<DWORD>(want), &done)) break;
        total += done;
        if (done < want) break;  // the end of the file
    }
    return total;
}

bool ReadAt(HANDLE file, int64_t offset, void *buffer, size_t size) {
    if (file == nullptr || offset < 0) return false;
    // A descriptor is read in place, without moving its position.
    const int fd = plat::FdFromHandle(file);
    // pread leaves the position alone; an interrupted call is retried, and reaching the end of the
    // file before size bytes fails.
    if (fd >= 0) {
        auto *bytes = static_cast<char *>(buffer);
        size_t total = 0;
        while (total < size) {
            const auto at = static_cast<off_t>(offset + static_cast<int64_t>(total));
            const ssize_t got = ::pread(fd, bytes + total, size - total, at);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            total += static_cast<size_t>(got);
        }
        return true;
    }
    int64_t landed = -1;
    // Without a descriptor, the handle's position is moved to offset and stays after the read.
    if (!plat::SetFilePointerEx(file, offset, &landed, plat::FILE_BEGIN) || landed != offset) return false;
    return ReadUpTo(file, buffer, size) == size;
}

// Ranges lying this close in a file are read as one.
constexpr int64_t kReadGap = 4096;
// A joint read spans at most 1 MiB.
constexpr int64_t kMostRead = int64_t{1} << 20;

// Sorts wants by offset, reordering the caller's vector. It groups each range with the following
// ones that start within 4096 bytes of the group's end, while the group spans at most 1 MiB.
// Example: with [0,100), [2000,2100) and [10000,10100), the second range starts 1900 bytes after
// 100 and joins, giving one 2100-byte read. 10000 lies beyond 2100 + 4096 = 6196, so the third
// range is read alone.
void ReadRanges(HANDLE file, std::vector<RangeRead> *wants) {
    std::sort(wants->begin(), wants->end(), [](const RangeRead &x, const RangeRead &y) { return x.offset < y.offset; });
    // Neighbours [i, j) read jointly into `joint`, a range alone straight into
    // place; what a joint read did not give whole is read range by range, so
    // results and failures are those of reads one by one.
    std::vector<char> joint;
    size_t i = 0;
    while (i < wants->size()) {
        const int64_t first = (*wants)[i].offset;
        int64_t end = first + (*wants)[i].bytes;
        size_t j = i + 1;
        while (j < wants->size() && (*wants)[j].offset <= end + kReadGap &&
               std::max(end, (*wants)[j].offset + (*wants)[j].bytes) - first <= kMostRead) {
            // Taking the larger end lets a range that lies inside an earlier one join without
            // shrinking the group.
            end = std::max(end, (*wants)[j].offset + (*wants)[j].bytes);
            ++j;
        }
        if (j == i + 1) {
            RangeRead &w = (*wants)[i];
            *w.ok = ReadAt(file, w.offset, w.to, static_cast<size_t>(w.bytes));
        } else {
            joint.resize(static_cast<size_t>(end - first));
            const bool whole = ReadAt(file, first, joint.data(), joint.size());
            for (size_t m = i; m < j; ++m) {
                RangeRead &w = (*wants)[m];
                if (whole) {
                    // Each range is copied from its distance past the group's first offset in the
                    // joint buffer.
                    std::memcpy(w.to, joint.data() + (w.offset - first), static_cast<size_t>(w.bytes));
                    *w.ok = true;
                } else {
                    *w.ok = ReadAt(file, w.offset, w.to, static_cast<size_t>(w.bytes));
                }
            }
        }
        i = j;
    }
}

// Writes in 1 GiB steps; a failed or partial step returns false, with the earlier steps already
// written.
bool WriteAll(HANDLE file, const void *data, uint64_t bytes) {
    if (file == nullptr) return false;
    const auto *in = static_cast<const char *>(data);
    while (bytes > 0) {
        const uint64_t want = std::min(bytes, kStep);
        DWORD done = 0;
        if (!plat::WriteFile(file, in, static_cast<DWORD>(want), &done) || done != want) return false;
        in += want;
        bytes -= want;
    }
    return true;
}

// Returns -1 when the file cannot be opened or its size cannot be read.
int64_t FileSize(const char *path) {
    File file;
    if (!file.Open(path, File::kReadAt)) return -1;
    int64_t size = -1;
    if (!plat::GetFileSizeEx(file.Handle(), &size) || size < 0) return -1;
    return size;
}

int64_t FileRecordCount(const std::string &path, size_t record_size) {
    const int64_t size = FileSize(path);
    // A missing file counts as 0 records; the division truncates, so 100 bytes of 16-byte records
    // give 6.
    return size < 0 ? 0 : size / static_cast<int64_t>(record_size);
}

bool ReadFileAt(const char *path, int64_t offset, void *buffer, size_t size) {
    File file;
    return file.Open(path, File::kReadAt) && file.ReadAt(offset, buffer, size);
}

// out is emptied first, so every failure leaves it without a block. The block holds the file's
// bytes plus extra bytes past them, which this function does not write. A short read frees the
// block.
WholeResult ReadWholeFile(const std::string &path, uint64_t extra, WholeFile *out) {
    out->block.Free();
    out->bytes = 0;
    File file(path, File::kRead);
    if (!file.IsOpen()) return WholeResult::kOpenFailed;
    int64_t size = -1;
    // A failed size query also reports kOpenFailed.
    if (!plat::GetFileSizeEx(file.Handle(), &size) || size < 0) return WholeResult::kOpenFailed;
    const uint64_t bytes = static_cast<uint64_t>(size);
    if (!out->block.AllocateLarge(bytes + extra)) return WholeResult::kAllocFailed;
    if (file.Read(out->block.get(), bytes) != bytes) {
        out->block.Free();
        return WholeResult::kReadFailed;
    }
    out->bytes = bytes;
    return WholeResult::kOk;
}

// kCreate empties any existing file before writing; a failing slice returns false and leaves what
// was written so far.
bool WriteWholeFile(const std::string &path, const void *data, uint64_t bytes) {
    File file(path, File::kCreate);
    if (!file.IsOpen()) return false;
    const auto *in = static_cast<const char *>(data);
    while (bytes > 0) {
        const uint32_t slice = static_cast<uint32_t>(std::min(bytes, kStep));
        if (!WriteBigFile(file.Handle(), in, slice)) return false;
        in += slice;
        bytes -= slice;
    }
    return true;
}

// Only the final rename touches the target. write must succeed, and the data must be flushed and
// the file closed, before MoveFileEx replaces the target. Any failure deletes the temporary and
// leaves the target as it was.
bool ReplaceFileAtomically(const std::string &path, const std::function<bool(File &)> &write) {
    if (path.empty()) return false;
    File file;
    std::string temp;
    if (!CreateBeside(path, &file, &temp)) return false;
    bool ok = write(file) && file.Flush();
    file.Close();
    ok = ok && plat::MoveFileEx(temp.c_str(), path.c_str(), plat::MOVEFILE_REPLACE_EXISTING);
    if (!ok) plat::DeleteFile(temp.c_str());
    return ok;
}

// Creates and writes one temporary per file in order, stopping at the first failure. Only when all
// are written are they renamed over their targets, in order, so a rename failure at index k leaves
// the targets before k already replaced. Temporaries that were not renamed are deleted, and failed
// receives the stage and index of the failure.
bool ReplaceFilesAtomically(const std::vector<FileReplacement> &files, ReplaceOutcome *failed) {
    ReplaceOutcome outcome;
    std::vector<std::string> temps;
    temps.reserve(files.size());
    for (size_t i = 0; i < files.size() && outcome.stage == ReplaceStage::kDone; ++i) {
        File file;
        std::string temp;
        if (files[i].path.empty() || !CreateBeside(files[i].path, &file, &temp)) {
            outcome = {ReplaceStage::kCreate, i};
            break;
        }
        temps.push_back(temp);
        const bool ok = files[i].write(file) && file.Flush();
        file.Close();
        // After a write failure the loop condition ends the loop, and this temporary, already
        // listed, is deleted below.
        if (!ok) outcome = {ReplaceStage::kWrite, i};
    }
    size_t renamed = 0;
    if (outcome.stage == ReplaceStage::kDone) {
        for (; renamed < files.size(); ++renamed) {
            if (!plat::MoveFileEx(temps[renamed].c_str(), files[renamed].path.c_str(), plat::MOVEFILE_REPLACE_EXISTING)) {
                outcome = {ReplaceStage::kRename, renamed};
                break;
            }
        }
    }
    for (size_t i = renamed; i < temps.size(); ++i) plat::DeleteFile(temps[i].c_str());
    if (failed != nullptr) *failed = outcome;
    return outcome.stage == ReplaceStage::kDone;
}

// Writes the bytes through File::Write, which is WriteAll in 1 GiB steps.
bool ReplaceFileAtomically(const std::string &path, const void *data, uint64_t bytes) {
    return ReplaceFileAtomically(path, [&](File &file) { return file.Write(data, bytes); });
}

}  // namespace weq
