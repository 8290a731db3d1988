// Moving large amounts of data into files: appending one file to another and
// writing a big buffer in bounded chunks, with one delayed retry of a write that
// got nothing through.
#include <cstdio>

#include "WEQ40.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "utility/export_guard.h"
#include "utility/file_io.h"
#include "utility/files.h"
#include "utility/logs.h"
#include "utility/page_alloc.h"
#include "utility/paths.h"

namespace {

// The single pause before WriteBigFile's one retry; the tests see exactly 10000 ticks pass.
constexpr DWORD kRetryDelayMs = 10000;
// WeqEraseLogFiles runs only when today's tools log is larger than this; a log of exactly 0x10000
// bytes is kept.
constexpr uint64_t kLogEraseThreshold = 0x10000;

// Closes what it holds when the concatenation leaves, by whatever path.
struct ConcatenationParts {
    void *buffer = nullptr;
    HANDLE target = plat::INVALID_HANDLE_VALUE;
    HANDLE source = plat::INVALID_HANDLE_VALUE;
    // Runs on every exit, including an exception Guarded catches. The success path closes target
    // itself and marks it invalid so it is not closed twice.
    ~ConcatenationParts() {
        if (target != plat::INVALID_HANDLE_VALUE) plat::CloseHandle(target);
        if (source != plat::INVALID_HANDLE_VALUE) plat::CloseHandle(source);
        if (buffer != nullptr) weq::FreeMem(buffer);
    }
};

void LogWriteProblem(const char *what, uint32_t size, uint32_t written, uint32_t chunk) {
    char line[128];
    std::snprintf(line, sizeof line, "%s OriginalSize=%u, WrittenSize=%u, WrittingSize=%u", what, size, written,
                  chunk);
    weq::WeqWriteBigFileLog(line);
}

}  // namespace

namespace weq {

// Checks the size of today's common tools log before each line, so a large log triggers
// WeqEraseLogFiles ahead of the append.
void WeqWriteBigFileLog(const char *text) {
    char path[kPathSize];
    if (GetDailyLogFile(kLogCommon, kToolsLogFolder, path) && FileSize(path) > static_cast<int64_t>(kLogEraseThreshold))
        WeqEraseLogFiles(nullptr, kLogCommon, kToolsLogFolder);
    WeqWriteLogLine(nullptr, kLogCommon, kToolsLogFolder, text, 1);
}

bool WriteBigFile(HANDLE file, const void *data, uint32_t size) {
    // An empty write succeeds before data or handle is touched, so a null pointer or a bad handle
    // with size 0 still gives true.
    if (size == 0) return true;
    if (data == nullptr) return false;
    const auto *bytes = static_cast<const char *>(data);
    uint32_t written = 0;
    while (written < size) {
        const uint32_t left = size - written;
        const uint32_t chunk = left < weq::kFileChunk ? left : weq::kFileChunk;
        DWORD done = 0;
        const BOOL ok = plat::WriteFile(file, bytes + written, chunk, &done);
        // Only full chunks advance. In the tests kFileChunk comes out at 8 MiB, so 20 MiB go out
        // as 8, 8 and 4.
        if (ok && done >= chunk) {
            written += chunk;
            continue;
        }
        // A partial write is not retried, since part of the chunk is already written; only a write
        // that moved no bytes gets the delayed retry.
        if (done > 0) {
            LogWriteProblem("ERROR!", size, written, chunk);
            return false;
        }
        // Nothing got through (a full disk, a busy network share): wait and try once more.
        LogWriteProblem("RETRY...", size, written, chunk);
        plat::Sleep(kRetryDelayMs);
        done = 0;
        // The retry must take the whole chunk; any shortfall ends the write.
        if (!plat::WriteFile(file, bytes + written, chunk, &done) || done < chunk) {
            WeqWriteBigFileLog("RETRY ERROR!");
            return false;
        }
        written += chunk;
    }
    return true;
}

}  // namespace weq

extern "C" {

KVR_API int32_t WEQ_ConcatenateFile(const char *lpszTarget, const char *lpszSource) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // The size is taken whole (64-bit), so a source of 2 GiB or more is appended
        // like any other rather than taken for an empty one.
        const int64_t source_size = weq::FileSize(lpszSource);
        // A missing or empty source gives 1 before the target is looked at, so nothing is created.
        if (source_size <= 0) return 1;
        uint64_t remaining = static_cast<uint64_t>(source_size);
        if (lpszTarget == nullptr) return 0;

        ConcatenationParts parts;
        // The buffer holds one chunk, or the whole source when that is smaller. For 8 MiB + 3
        // bytes, the loop reads 8 MiB; the remaining 3 is then below chunk, so chunk becomes 3.
        DWORD chunk = remaining < weq::kFileChunk ? static_cast<DWORD>(remaining) : weq::kFileChunk;
        parts.buffer = plat::VirtualAlloc(nullptr, chunk, plat::MEM_COMMIT | plat::MEM_RESERVE, plat::PAGE_READWRITE);
        if (parts.buffer == nullptr) return 0;

        // Share mode 0 makes the open fail while another handle holds the target; OPEN_ALWAYS
        // creates a missing one.
        parts.target = plat::CreateFile(lpszTarget, plat::GENERIC_READ | plat::GENERIC_WRITE, 0, plat::OPEN_ALWAYS,
                                        plat::FILE_ATTRIBUTE_NORMAL);
        if (parts.target == plat::INVALID_HANDLE_VALUE) return 0;
        if (!plat::SetFilePointerEx(parts.target, 0, nullptr, plat::FILE_END)) return 0;
        parts.source = plat::CreateFile(lpszSource, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                                        plat::FILE_ATTRIBUTE_NORMAL | plat::FILE_FLAG_SEQUENTIAL_SCAN);
        if (parts.source == plat::INVALID_HANDLE_VALUE) return 0;

        while (remaining > 0) {
            DWORD read = 0, written = 0;
            // Each read must fill the chunk exactly; a short read fails rather than appending
            // less.
            if (!plat::ReadFile(parts.source, parts.buffer, chunk, &read) || read != chunk) return 0;
            if (!plat::WriteFile(parts.target, parts.buffer, chunk, &written) || written != chunk) return 0;
            remaining -= chunk;
            if (remaining < chunk) chunk = static_cast<DWORD>(remaining);
        }
        // Flushed and closed here so that their failures count in the result.
        const BOOL flushed = plat::FlushFileBuffers(parts.target);
        const BOOL closed = plat::CloseHandle(parts.target);
        parts.target = plat::INVALID_HANDLE_VALUE;
        return flushed && closed ? 1 : 0;
    });
}

KVR_API int32_t WEQ_WriteBigFile(HANDLE hFile, const void *lpData, uint32_t unSize) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::WriteBigFile(hFile, lpData, unSize) ? 1 : 0;
    });
}

}  // extern "C"
