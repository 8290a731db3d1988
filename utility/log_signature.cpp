// The signature line of a module log: a marker written into the log, and the
// removal of everything up to and including the first marker.
#include <cstring>
#include <string.h>

#include "WEQ40.h"
#include "platform/file.h"
#include "utility/export_guard.h"
#include "utility/file_io.h"
#include "utility/log_mutex.h"
#include "utility/logs.h"

namespace {

constexpr size_t kSignatureSize = sizeof weq::kSignatureLine - 1;  // 23 bytes
constexpr int64_t kShortestLog = 20;  // logs of this size or less are left alone

// Moves the text after the first signature line to the start of the file and ends
// the file there, so no stale bytes of the old text are left behind it.
void DropUpToSignature(HANDLE file, char *text, size_t size) {
    const void *found = memmem(text, size, weq::kSignatureLine, kSignatureSize);
    if (found == nullptr) return;
    const size_t rest_start = static_cast<const char *>(found) - text + kSignatureSize;
    if (!plat::SetFilePointerEx(file, 0, nullptr, plat::FILE_BEGIN)) return;
    if (weq::WriteAll(file, text + rest_start, size - rest_start)) plat::SetEndOfFile(file);
}

}  // namespace

extern "C" {

int32_t WEQ_SignatureLog(HINSTANCE hInstance) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        weq::LogMutexHold hold;
        char path[plat::MAX_PATH] = {};
        weq::WeqGetModuleLogFile(hInstance, path);
        const HANDLE file = plat::CreateFile(path, plat::GENERIC_READ | plat::GENERIC_WRITE, 0,
                                             plat::OPEN_ALWAYS, plat::FILE_ATTRIBUTE_NORMAL);
        if (file == plat::INVALID_HANDLE_VALUE) return 0;
        const bool written = plat::SetFilePointerEx(file, 0, nullptr, plat::FILE_END) &&
                             weq::WriteAll(file, weq::kSignatureLine, kSignatureSize);
        plat::CloseHandle(file);
        return written ? 1 : 0;
    });
}

int32_t WEQ_EraseSignatureLog(HINSTANCE hInstance) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        weq::LogMutexHold hold;
        char path[plat::MAX_PATH] = {};
        weq::WeqGetModuleLogFile(hInstance, path);
        const int64_t size = weq::FileSize(path);
        if (size <= kShortestLog) return 1;
        // One read of a DWORD count holds the whole log; a larger log is more than
        // this marker scheme can take in memory.
        if (size > INT32_MAX) return 0;
        void *block = weq::AllocMem(static_cast<uint64_t>(size));
        if (block == nullptr) return 0;

        const HANDLE file = plat::CreateFile(path, plat::GENERIC_READ | plat::GENERIC_WRITE, 0,
                                             plat::OPEN_ALWAYS, plat::FILE_ATTRIBUTE_NORMAL);
        if (file != plat::INVALID_HANDLE_VALUE) {
            if (weq::ReadUpTo(file, block, static_cast<uint64_t>(size)) == static_cast<uint64_t>(size))
                DropUpToSignature(file, static_cast<char *>(block), static_cast<size_t>(size));
            plat::FlushFileBuffers(file);
            plat::CloseHandle(file);
        }
        weq::FreeMem(block);
        return 1;
    });
}

}  // extern "C"
