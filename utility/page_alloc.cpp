// The page allocator: every large array of the suite is a region of whole,
// zero-filled pages of its own, with no header. The platform keeps the region
// sizes, so a block can be sized, grown and released by its address alone, from
// any thread.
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

extern "C" {

KVR_API void *WEQ_AllocMem(uint64_t unSize) {
    // A size the address space cannot hold is refused here rather than wrapped.
    if (unSize == 0 || unSize > plat::kUserAddressSpaceEnd) return nullptr;
    return plat::VirtualAlloc(nullptr, static_cast<size_t>(unSize), plat::MEM_COMMIT | plat::MEM_RESERVE,
                              plat::PAGE_READWRITE);
}

KVR_API int32_t WEQ_FreeMem(void *lpMem) {
    if (lpMem == nullptr) return 0;
    const BOOL released = plat::VirtualFree(lpMem, 0, plat::MEM_RELEASE);
    if (!released) {
        weq::WeqWriteLogLine(nullptr, weq::kLogLocal, "TOOLS\\WEQ", kFreeFailedLine, 1);
        return 0;
    }
    return released;
}

KVR_API uint64_t WEQ_MemSize(void *lpMem) {
    if (lpMem == nullptr) return 0;
    plat::MEMORY_BASIC_INFORMATION info{};
    if (plat::VirtualQuery(lpMem, &info, sizeof info) == 0) return 0;
    return info.RegionSize;
}

KVR_API void *WEQ_ReAlloc(void *lpMem, uint64_t unSize) {
    if (lpMem == nullptr) return nullptr;
    const uint64_t old_size = WEQ_MemSize(lpMem);
    if (old_size == 0) return nullptr;
    if (old_size >= unSize) return lpMem;  // blocks never shrink
    void *grown = WEQ_AllocMem(unSize);
    if (grown == nullptr) return nullptr;  // the old block stays as it was
    std::memcpy(grown, lpMem, static_cast<size_t>(old_size));
    WEQ_FreeMem(lpMem);
    return grown;
}

KVR_API int32_t WEQ_CheckMemoryObject(int32_t nCount) {
    if (nCount < 1) return 0;
    const int32_t tries = nCount < kMostTrialRegions ? nCount : kMostTrialRegions;
    std::unique_ptr<void *[]> regions(new (std::nothrow) void *[static_cast<size_t>(tries)]);
    if (!regions) return 0;
    int32_t obtained = 0;
    while (obtained < tries) {
        void *region = plat::VirtualAlloc(nullptr, 1, plat::MEM_COMMIT | plat::MEM_RESERVE, plat::PAGE_READWRITE);
        if (region == nullptr) break;
        regions[static_cast<size_t>(obtained++)] = region;
    }
    for (int32_t i = 0; i < obtained; ++i) WEQ_FreeMem(regions[static_cast<size_t>(i)]);
    return obtained;
}

}  // extern "C"
