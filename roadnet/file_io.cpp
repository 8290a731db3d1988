/*
 * Reads the network files through the WEQ file layer. Opening, positioning and reading are kept
 * apart so that a loader can hold one handle and read many records from it. ReadAt seeks and then
 * hands the read to ReadUpTo, and accepts only a complete read. ReadAtByName opens, reads and
 * closes for a single record. Sizes come back as signed 64-bit values with -1 for any failure, and
 * large array blocks carry a huge-page hint.
 */
#include "roadnet/file_io.h"

#include <sys/mman.h>

#include "WEQ40.h"
#include "platform/file.h"
#include "utility/files.h"

namespace kvr {

int64_t NetworkFileSize(const char *path) {
    uint64_t size = 0;
    if (path == nullptr || !weq::GetFileSize64(path, &size)) return -1;
    // A size above INT64_MAX would turn negative when cast, so it is also reported as -1. Every
    // result of 0 or more is therefore a real size.
    return size > static_cast<uint64_t>(INT64_MAX) ? -1 : static_cast<int64_t>(size);
}

HANDLE OpenForReading(const char *path, OpenHint hint) {
    HANDLE file = nullptr;
    int32_t ok = 0;
    switch (hint) {
        case OpenHint::kPlain: ok = WEQ_OpenInputFile(&file, path); break;
        case OpenHint::kSequential: ok = WEQ_OpenInputSequential(&file, path); break;
        case OpenHint::kRandom: ok = WEQ_OpenInputRandom(&file, path); break;
    }
    // Only a successful open returns the handle. Any other outcome returns null, including an
    // out-of-range hint, which leaves ok at 0.
    return ok ? file : nullptr;
}

void CloseFile(HANDLE *file) {
    if (file == nullptr || *file == nullptr) return;
    WEQ_CloseInputFile(file);
    *file = nullptr;
}

bool ReadAt(HANDLE file, int64_t offset, void *buffer, size_t size) {
    if (file == nullptr || offset < 0) return false;
    int64_t landed = -1;
    // The position actually reached is compared with the offset, so a seek that lands anywhere
    // else never reads the wrong record.
    if (!plat::SetFilePointerEx(file, offset, &landed, plat::FILE_BEGIN) || landed != offset) return false;
    // A file that ends before size bytes gives a short count here and so gives false.
    return ReadUpTo(file, buffer, size) == size;
}

bool ReadAtByName(const char *path, OpenHint hint, int64_t offset, void *buffer, size_t size) {
    HANDLE file = OpenForReading(path, hint);
    if (file == nullptr) return false;
    const bool ok = ReadAt(file, offset, buffer, size);
    CloseFile(&file);
    return ok;
}

void *AllocNetworkBlock(uint64_t size) {
    void *block = WEQ_AllocMem(size);
    constexpr uint64_t kHugePage = uint64_t{2} << 20;
    // The hint applies only from 2 << 20 = 2,097,152 bytes. It is advice only; the block is
    // returned either way.
    if (block != nullptr && size >= kHugePage) madvise(block, static_cast<size_t>(size), MADV_HUGEPAGE);
    return block;
}

uint64_t ReadUpTo(HANDLE file, void *buffer, uint64_t size) {
    constexpr uint64_t kStep = uint64_t{1} << 30;
    uint64_t total = 0;
    auto *bytes = static_cast<char *>(buffer);
    while (total < size) {
        // Chunks of at most 1 GiB keep each count within a DWORD. For example, 2.5 GiB is read as
        // 1 GiB, 1 GiB and then 0.5 GiB.
        const uint64_t want = size - total < kStep ? size - total : kStep;
        DWORD done = 0;
        // A failed read stops the loop and returns the bytes that arrived before it.
        if (!plat::ReadFile(file, bytes + total, static_cast<DWORD>(want), &done)) break;
        total += done;
        if (done < want) break;  // end of the file
    }
    return total;
}

}  // namespace kvr
