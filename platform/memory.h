// Page blocks and the memory status of the machine.
//
// VirtualAlloc hands out regions of whole zero-filled pages, each its own
// mapping. Each region describes itself in a hidden page just below its base, so
// that VirtualFree and VirtualQuery of a region's base work in every library's
// copy of this layer, whichever copy made it; VirtualFree of anything but a
// region's base fails, as on Windows. A table of the regions this copy made
// answers for addresses inside them; other addresses are described from
// /proc/self/maps.
#pragma once

#include "platform/win_types.h"

namespace plat {

inline constexpr DWORD kPageSize = 4096;
// End of the user address space of x86-64 with four page-table levels (128 TiB).
inline constexpr uint64_t kUserAddressSpaceEnd = uint64_t{1} << 47;

inline constexpr DWORD ERROR_INVALID_ADDRESS = 487;

inline constexpr DWORD MEM_COMMIT = 0x1000;
inline constexpr DWORD MEM_RESERVE = 0x2000;
inline constexpr DWORD MEM_RELEASE = 0x8000;
inline constexpr DWORD MEM_FREE = 0x10000;
inline constexpr DWORD MEM_PRIVATE = 0x20000;
inline constexpr DWORD MEM_MAPPED = 0x40000;
inline constexpr DWORD MEM_IMAGE = 0x1000000;
inline constexpr DWORD PAGE_NOACCESS = 0x01;
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD PAGE_EXECUTE = 0x10;
inline constexpr DWORD PAGE_EXECUTE_READ = 0x20;
inline constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;

// Only new regions are made (address NULL), reserved and committed at once
// (MEM_COMMIT | MEM_RESERVE) or reserved only (MEM_RESERVE: no access until
// committed by MEM_COMMIT on an address inside the region). Protection
// PAGE_READWRITE, PAGE_READONLY or PAGE_NOACCESS. NULL with the last error set
// on failure, ERROR_INVALID_PARAMETER for size 0.
void *VirtualAlloc(void *address, size_t size, DWORD allocation_type, DWORD protect);
// Only MEM_RELEASE with size 0 of a region's base address; anything else
// fails with ERROR_INVALID_PARAMETER and leaves the memory as it is.
BOOL VirtualFree(void *address, size_t size, DWORD free_type);

struct MEMORY_BASIC_INFORMATION {
    void *BaseAddress;
    void *AllocationBase;
    DWORD AllocationProtect;
    size_t RegionSize;
    DWORD State;  // MEM_COMMIT, MEM_RESERVE or MEM_FREE
    DWORD Protect;
    DWORD Type;  // MEM_PRIVATE, MEM_MAPPED, MEM_IMAGE, or 0 when free
};

// Describes the pages from the page of `address` to the end of its region (or
// of the free gap it lies in). Returns the bytes written into info, 0 (with
// ERROR_INVALID_PARAMETER) for an address beyond the user address space.
size_t VirtualQuery(const void *address, MEMORY_BASIC_INFORMATION *info, size_t length);

// Machine figures from /proc/meminfo:
//   physical: MemTotal, and MemAvailable as the available part;
//   paging (the commit limit): physical plus swap, available = MemAvailable + SwapFree;
//   virtual: the 128 TiB user address space (or the address-space limit of the
//   process when lower), available = that minus the process's VmSize;
//   load: the percent of physical memory in use.
struct MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    uint64_t ullTotalPhys;
    uint64_t ullAvailPhys;
    uint64_t ullTotalPageFile;
    uint64_t ullAvailPageFile;
    uint64_t ullTotalVirtual;
    uint64_t ullAvailVirtual;
    uint64_t ullAvailExtendedVirtual;
};
struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    uint64_t dwTotalPhys;
    uint64_t dwAvailPhys;
    uint64_t dwTotalPageFile;
    uint64_t dwAvailPageFile;
    uint64_t dwTotalVirtual;
    uint64_t dwAvailVirtual;
};
static_assert(sizeof(MEMORYSTATUSEX) == 64 && offsetof(MEMORYSTATUSEX, ullTotalPhys) == 8);
static_assert(sizeof(MEMORYSTATUS) == 56 && offsetof(MEMORYSTATUS, dwAvailVirtual) == 48);

// FALSE (ERROR_INVALID_PARAMETER) unless dwLength is sizeof(MEMORYSTATUSEX).
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX *status);
void GlobalMemoryStatus(MEMORYSTATUS *status);

// ---- Test hooks ---------------------------------------------------------------
// Linux overcommits, so the figures and failures that steer memory-dependent
// choices must be set by tests.

// Replaces the machine figures (dwLength is ignored); nullptr restores them.
void SetMemoryStatusForTest(const MEMORYSTATUSEX *status);
// The next `count` calls of VirtualAlloc fail with ERROR_NOT_ENOUGH_MEMORY.
// Test hook: region headers are read as if the sandbox refused reading this
// process's memory through the kernel, through the memory map instead.
void RefuseProcessReadsForTest(bool refuse);
void FailNextAllocationsForTest(int count);
// After `skip` good calls of VirtualAlloc the next one fails, once; -1 turns it off.
void FailAllocationAfterForTest(int skip);
// True while that failure has not happened yet.
bool AllocationFaultPendingForTest();

}  // namespace plat
