// The page allocator: every large array of the suite is a region of whole,
// zero-filled pages of its own, with no header. The platform keeps the region
// sizes, so a block can be sized, grown and released by its address alone, from
// any thread.
#include "utility/export_guard.h"
#include "utility/page_alloc.h"

#include <sys/mman.h>

#include <cstring>
#include <memory>
#include <new>

#include "WEQ40.h"
#include "platform/memory.h"
#include "utility/logs.h"

namespace {

constexpr char kFreeFailedLine[] = "VirtualFree function fails in WEQ_FreeMem !";
constexpr int32_t kMostTrialRegions = 40000;

}  // namespace

namespace weq {

void *AllocMem(uint64_t size) {
    // A size the address space cannot hold is refused here rather than wrapped.
    if (size == 0 || size > plat::kUserAddressSpaceEnd) return nullptr;
    return plat::VirtualAlloc(nullptr, static_cast<size_t>(size), plat::MEM_COMMIT | plat::MEM_RESERVE,
                              plat::PAGE_READWRITE);
}

int32_t FreeMem(void *block) {
    if (block == nullptr) return 0;
    const BOOL released = plat::VirtualFree(block, 0, plat::MEM_RELEASE);
    if (!released) {
        WeqWriteLogLine(nullptr, kLogLocal, "TOOLS\\WEQ", kFreeFailedLine, 1);
        return 0;
    }
    return released;
}

uint64_t MemSize(void *block) {
    if (block == nullptr) return 0;
    plat::MEMORY_BASIC_INFORMATION info{};
    if (plat::VirtualQuery(block, &info, sizeof info) == 0) return 0;
    return info.RegionSize;
}

void *ReAlloc(void *block, uint64_t size) {
    if (block == nullptr) return nullptr;
    const uint64_t old_size = MemSize(block);
    if (old_size == 0) return nullptr;
    if (old_size >= size) return block;  // blocks never shrink
    void *grown = AllocMem(size);
    if (grown == nullptr) return nullptr;  // the old block stays as it was
    std::memcpy(grown, block, static_cast<size_t>(old_size));
    FreeMem(block);
    return grown;
}

int32_t CheckMemoryObject(int32_t count) {
    if (count < 1) return 0;
    const int32_t tries = count < kMostTrialRegions ? count : kMostTrialRegions;
    std::unique_ptr<void *[]> regions(new (std::nothrow) void *[static_cast<size_t>(tries)]);
    if (!regions) return 0;
    int32_t obtained = 0;
    while (obtained < tries) {
        void *region = plat::VirtualAlloc(nullptr, 1, plat::MEM_COMMIT | plat::MEM_RESERVE, plat::PAGE_READWRITE);
        if (region == nullptr) break;
        regions[static_cast<size_t>(obtained++)] = region;
    }
    for (int32_t i = 0; i < obtained; ++i) FreeMem(regions[static_cast<size_t>(i)]);
    return obtained;
}

void *AllocLargeBlock(uint64_t size) {
    void *block = AllocMem(size);
    constexpr uint64_t kHugePage = uint64_t{2} << 20;
    if (block != nullptr && size >= kHugePage) madvise(block, static_cast<size_t>(size), MADV_HUGEPAGE);
    return block;
}

}  // namespace weq

extern "C" {

KVR_API void *WEQ_AllocMem(uint64_t unSize) {
    return weq::Guarded(__func__, nullptr, [&]() -> void * {
        return weq::AllocMem(unSize);
    });
}
KVR_API int32_t WEQ_FreeMem(void *lpMem) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::FreeMem(lpMem);
    });
}
KVR_API uint64_t WEQ_MemSize(void *lpMem) {
    return weq::Guarded(__func__, 0, [&]() -> uint64_t {
        return weq::MemSize(lpMem);
    });
}
KVR_API void *WEQ_ReAlloc(void *lpMem, uint64_t unSize) {
    return weq::Guarded(__func__, nullptr, [&]() -> void * {
        return weq::ReAlloc(lpMem, unSize);
    });
}
KVR_API int32_t WEQ_CheckMemoryObject(int32_t nCount) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::CheckMemoryObject(nCount);
    });
}

}  // extern "C"
