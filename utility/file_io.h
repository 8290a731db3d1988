// The file layer for code inside the suite: an open file that closes itself,
// sizes in 64 bits, whole reads and writes in as many transfers as they take, and
// whole-file rewrites that never leave a half-written file under the real name.
// Paths are as the platform takes them ('\' is read as '/').
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "utility/page_alloc.h"

namespace weq {

// An open file, closed when it goes.
class File {
public:
    enum Mode {
        kRead,        // reading front to back (shared with other readers)
        kReadAt,      // a few reads at offsets (shared with other readers)
        kReadRandom,  // many reads at offsets (shared with other readers)
        kReadWrite,   // an existing file, not shared
        kCreate,      // created anew (emptied when it exists), for writing
        kReadWriteCreate,  // reading and writing, created empty when missing, not shared
        kOverwrite,   // writing over what the file held, made zeros at the open (its blocks kept), created
                      // when missing, not shared (Truncate cuts it)
    };
    File() = default;
    File(const std::string &path, Mode mode) { Open(path.c_str(), mode); }
    ~File() { Close(); }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    File(File &&other) noexcept : handle_(other.Release()) {}
    File &operator=(File &&other) noexcept;

    // False (and closed) when the file cannot be opened; a null path fails.
    bool Open(const char *path, Mode mode);
    bool Open(const std::string &path, Mode mode) { return Open(path.c_str(), mode); }
    void Close();
    bool IsOpen() const { return handle_ != nullptr; }
    HANDLE Handle() const { return handle_; }
    // Gives the handle up to the caller, who closes it (see CloseFile).
    HANDLE Release();

    // Bytes read (a short count at the end of the file).
    size_t Read(void *buffer, size_t bytes);
    bool ReadRecord(void *record, size_t size) { return Read(record, size) == size; }
    // True only when all `size` bytes at `offset` came.
    bool ReadAt(int64_t offset, void *buffer, size_t size);
    bool Write(const void *data, size_t bytes);
    bool Seek(int64_t offset);
    bool SeekEnd();
    // Ends the file at the current position.
    bool Truncate();
    // Rewrites `size` bytes at record number `at` of records of `size` bytes,
    // leaving the position where it was.
    bool WriteAt(int64_t at, const void *record, size_t size);
    // One record read or written at a byte offset in one positioned transfer,
    // the file position left alone; true only when all `size` bytes went.
    bool ReadPositioned(int64_t offset, void *buffer, size_t size);
    bool WritePositioned(int64_t offset, const void *data, size_t size);
    // Pushes what was written to the disk.
    bool Flush();

private:
    HANDLE handle_ = nullptr;
};

// Closes a handle given up by File::Release and sets it null; null is fine.
void CloseFile(HANDLE *file);

// Reads from the current position until `size` bytes or the end of the file;
// the bytes that came.
uint64_t ReadUpTo(HANDLE file, void *buffer, uint64_t size);
// Reads `size` bytes at `offset`; true only when they all came. The file's
// position is left where it was when the handle is a file descriptor, else it
// ends just after the bytes read.
bool ReadAt(HANDLE file, int64_t offset, void *buffer, size_t size);
// One wanted range of a file for ReadRanges: `bytes` at `offset` into `to`;
// *ok tells whether they all came.
struct RangeRead {
    int64_t offset;
    int64_t bytes;
    void *to;
    bool *ok;
};
// Reads every wanted range of the file by positioned reads, ranges lying close
// together (gaps of at most 4 KiB, at most 1 MiB in all) in one read; a range
// that did not come whole that way is read alone, so results and failures are
// those of ReadAt on each. The wants may be left in another order.
void ReadRanges(HANDLE file, std::vector<RangeRead> *wants);
// Writes all the bytes at the current position; false on any failure or short write.
bool WriteAll(HANDLE file, const void *data, uint64_t bytes);

// Size of the file in bytes; -1 when it is missing or cannot be opened (never a
// huge size from a failure).
int64_t FileSize(const char *path);
inline int64_t FileSize(const std::string &path) { return FileSize(path.c_str()); }
// Records of `record_size` bytes in the file (a partial record ignored); 0 when
// it is missing.
int64_t FileRecordCount(const std::string &path, size_t record_size);

// Opens the file, reads `size` bytes at `offset`, closes; true only when they all came.
bool ReadFileAt(const char *path, int64_t offset, void *buffer, size_t size);

// A file read whole into a zero-filled page block of its size plus `extra` bytes.
struct WholeFile {
    PageArray<uint8_t> block;
    uint64_t bytes = 0;  // the size read
    template <class T>
    T *As() const { return reinterpret_cast<T *>(block.get()); }
};
enum class WholeResult { kOk, kOpenFailed, kAllocFailed, kReadFailed };
// Reads the file whole in one pass; on failure `out` holds no block.
WholeResult ReadWholeFile(const std::string &path, uint64_t extra, WholeFile *out);

// Creates the file anew and writes the bytes with WriteBigFile (its pause and
// retry, its log lines). False on any failure; a file cut short may be left
// under the name (see ReplaceFileAtomically).
bool WriteWholeFile(const std::string &path, const void *data, uint64_t bytes);

// Replaces the file whole: `write` fills a new temporary file beside it, which is
// flushed and then renamed over the target. On any failure (including `write`
// returning false) the temporary file is removed and the target is left as it was.
bool ReplaceFileAtomically(const std::string &path, const std::function<bool(File &)> &write);
bool ReplaceFileAtomically(const std::string &path, const void *data, uint64_t bytes);

// Replaces several files as one step: every temporary file is written and
// flushed before the first rename, so a failed or cut write leaves all targets
// as they were. Only a rename failing after an earlier one succeeded can leave
// the set half replaced. On failure `failed` says which file and where.
struct FileReplacement {
    std::string path;
    std::function<bool(File &)> write;
};
enum class ReplaceStage { kDone, kCreate, kWrite, kRename };
struct ReplaceOutcome {
    ReplaceStage stage = ReplaceStage::kDone;
    size_t file = 0;  // index of the file that failed
};
bool ReplaceFilesAtomically(const std::vector<FileReplacement> &files, ReplaceOutcome *failed = nullptr);

}  // namespace weq
