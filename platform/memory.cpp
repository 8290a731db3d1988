/*
 * Emulates Windows page-block allocation and memory-status calls on Linux with mmap, mprotect and
 * /proc. VirtualAlloc maps each region with one extra page below its base, writes a RegionHeader
 * there, and records the region in this copy's mutex-guarded table. VirtualFree and VirtualQuery
 * trust that header first; they read it through process_vm_readv, or through /proc/self/maps when
 * the kernel refuses, so regions made by another copy of the layer are handled too. VirtualQuery
 * falls back to the table for inner addresses and to /proc/self/maps for everything else.
 * GlobalMemoryStatusEx reads /proc/meminfo unless a test fixed the figures, and atomic counters
 * let tests make chosen VirtualAlloc calls fail.
 */
#include "platform/memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/last_error.h"
#include "platform/lasting.h"

namespace plat {
namespace {

// A region this copy made: its size in whole pages (without the header page), the protection asked
// for, and whether its pages are committed.
struct Region {
    size_t size;
    DWORD protect;
    bool committed;
};

// Keyed by region base, so upper_bound followed by one step back finds the only region that could
// hold a given address.
struct RegionTable {
    std::mutex mu;
    std::map<uintptr_t, Region> regions;
};

RegionTable &Regions() {
    static Lasting<RegionTable> table;  // blocks may be freed during exit
    return *table;
}

// Calls still to fail with ERROR_NOT_ENOUGH_MEMORY; each failed call takes one off, down to 0.
std::atomic<int> g_failing_allocations{0};
// Successful calls left before one injected failure; -1 means no failure is scheduled.
std::atomic<int> g_allocations_before_failure{-1};
// When set, ReadHeader acts as if process_vm_readv were refused with EPERM, so tests reach the
// /proc/self/maps path.
std::atomic<bool> g_refuse_process_reads{false};
std::mutex g_status_mu;
// Read and written only under g_status_mu, together with g_fixed_status.
bool g_status_fixed = false;
MEMORYSTATUSEX g_fixed_status{};

// Only these three protections are accepted for allocation; any other value, execute ones
// included, sets *ok to false.
int ProtFromProtect(DWORD protect, bool *ok) {
    *ok = true;
    switch (protect) {
    case PAGE_READWRITE: return PROT_READ | PROT_WRITE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_NOACCESS: return PROT_NONE;
    default: *ok = false; return PROT_NONE;
    }
}

size_t RoundToPages(size_t size) {
    // Rounds up to a multiple of kPageSize, which the mask requires to be a power of two: 1
    // becomes 4096, 4097 becomes 8192, and 0 stays 0.
    return (size + (kPageSize - 1)) & ~static_cast<size_t>(kPageSize - 1);
}

// Every library carries its own copy of this layer, so the table above only
// knows the regions its own copy made. A block may be sized and released by any
// library, so each region also describes itself in a page just below
// its base; any copy can read it there.
struct RegionHeader {
    // Checked together with base and a nonzero size before any page is trusted as a header.
    uint64_t magic;
    uint64_t base;  // the address handed out, against stale or foreign pages
    uint64_t size;  // whole pages, without this header page
    DWORD protect;
    DWORD committed;
};
constexpr uint64_t kRegionMagic = 0x4B56525045474E31ull;  // "KVRPEGN1"


// Writes the header of the region at `base`. The header page stays writable like
// the usual block, so that neighbouring regions share one kernel mapping: tens of
// thousands of small blocks must not run into the process's limit of mappings.
void WriteHeader(uintptr_t base, const RegionHeader &header) {
    // The page below base must already be mapped writable; the header fills only its first bytes.
    std::memcpy(reinterpret_cast<void *>(base - kPageSize), &header, sizeof header);
}

DWORD ProtectFromPerms(const char *perms) {
    // Reads the first three characters of a maps permission field, so "r-xp" gives
    // PAGE_EXECUTE_READ. Write without read still gives PAGE_READWRITE.
    bool r = perms[0] == 'r', w = perms[1] == 'w', x = perms[2] == 'x';
    if (x) return w ? PAGE_EXECUTE_READWRITE : (r ? PAGE_EXECUTE_READ : PAGE_EXECUTE);
    if (w) return PAGE_READWRITE;
    return r ? PAGE_READONLY : PAGE_NOACCESS;
}

// The mapping of /proc/self/maps that holds `page`, or the first one above it.
struct Mapping {
    uintptr_t start = 0, end = 0;
    char perms[5] = {};
    bool file_backed = false;
    bool found = false;
};

Mapping FindMapping(uintptr_t page) {
    Mapping m;
    // The "e" mode opens the file close-on-exec.
    FILE *f = std::fopen("/proc/self/maps", "re");
    if (!f) return m;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long start = 0, end = 0, inode = 0;
        char perms[5] = {};
        // Takes the address range, the permissions and the inode, and skips offset and device;
        // lines that do not parse are passed over.
        if (std::sscanf(line, "%llx-%llx %4s %*s %*s %llu", &start, &end, perms, &inode) != 4) continue;
        // Mappings are listed in ascending order, so the first one ending above page either holds
        // it or is the next mapping above it.
        if (end <= page) continue;
        m.start = start;
        m.end = end;
        std::memcpy(m.perms, perms, sizeof perms);
        // Inode 0 marks anonymous memory, which is where these regions live.
        m.file_backed = inode != 0;
        m.found = true;
        break;
    }
    std::fclose(f);
    return m;
}

// The header of the region whose base is `base`, when there is one. The page
// below is read through the kernel, which refuses an unmapped or unreadable page
// instead of faulting.
bool ReadHeader(uintptr_t base, RegionHeader *out) {
    // A base must be page aligned and must have a page below it to hold the header.
    if (base % kPageSize != 0 || base < kPageSize) return false;
    const uintptr_t below = base - kPageSize;
    iovec local{out, sizeof *out};
    iovec remote{reinterpret_cast<void *>(below), sizeof *out};
    // Cleared so that a short read which sets no errno is not mistaken for a refusal.
    errno = 0;
    const ssize_t got = g_refuse_process_reads.load()
                            ? (errno = EPERM, -1)
                            : ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (got != static_cast<ssize_t>(sizeof *out)) {
        // Other errors, such as EFAULT for an unmapped page, simply mean there is no header.
        if (errno != ENOSYS && errno != EPERM) return false;
        // A sandbox may refuse the call: ask the kernel's map whether the page
        // below is readable memory of ours, then read it directly.
        Mapping m = FindMapping(below);
        // Only readable anonymous pages can hold a header. The start check catches a page that
        // lies in a gap, where FindMapping returns the next mapping above.
        if (!m.found || m.start > below || m.perms[0] != 'r' || m.file_backed) return false;
        std::memcpy(out, reinterpret_cast<const void *>(below), sizeof *out);
    }
    // The stored base must match too, so a page carrying the magic for some other address is not
    // taken as this region's header.
    return out->magic == kRegionMagic && out->base == base && out->size != 0;
}

// Returns bytes, not kB: "MemTotal: 16384 kB" gives 16777216. The key must be followed directly by
// ':' so it never matches a longer name. Returns 0 with *found false when the file or key is
// missing or the number does not parse.
uint64_t ReadKb(const char *file, const char *key, bool *found) {
    *found = false;
    FILE *f = std::fopen(file, "re");
    if (!f) return 0;
    char line[256];
    size_t key_len = std::strlen(key);
    uint64_t value = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, key_len) == 0 && line[key_len] == ':') {
            unsigned long long kb = 0;
            if (std::sscanf(line + key_len + 1, "%llu", &kb) == 1) {
                value = kb * 1024;
                *found = true;
            }
            break;
        }
    }
    std::fclose(f);
    return value;
}

void MachineStatus(MEMORYSTATUSEX *s) {
    bool found = false;
    s->ullTotalPhys = ReadKb("/proc/meminfo", "MemTotal", &found);
    // Each ReadKb call resets found, so after this line it tells only whether MemAvailable exists.
    s->ullAvailPhys = ReadKb("/proc/meminfo", "MemAvailable", &found);
    if (!found) {  // kernels before 3.14
        bool f2 = false;
        s->ullAvailPhys = ReadKb("/proc/meminfo", "MemFree", &f2) +
                          ReadKb("/proc/meminfo", "Cached", &f2) +
                          ReadKb("/proc/meminfo", "Buffers", &f2);
    }
    // Keeps the available figure within the total, which the summed fallback could otherwise
    // exceed.
    if (s->ullAvailPhys > s->ullTotalPhys) s->ullAvailPhys = s->ullTotalPhys;
    s->ullTotalPageFile = s->ullTotalPhys + ReadKb("/proc/meminfo", "SwapTotal", &found);
    s->ullAvailPageFile = s->ullAvailPhys + ReadKb("/proc/meminfo", "SwapFree", &found);
    uint64_t total_virtual = kUserAddressSpaceEnd;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < total_virtual)
        total_virtual = limit.rlim_cur;
    uint64_t used = ReadKb("/proc/self/status", "VmSize", &found);
    s->ullTotalVirtual = total_virtual;
    // Clamped at 0 when VmSize is not below the total.
    s->ullAvailVirtual = used < total_virtual ? total_virtual - used : 0;
    s->ullAvailExtendedVirtual = 0;
    // Percent of physical memory in use, rounded to nearest: 3 GiB total with 1 GiB available is
    // 66.7 percent, reported as 67.
    s->dwMemoryLoad =
        s->ullTotalPhys == 0
            ? 0
            : static_cast<DWORD>(((s->ullTotalPhys - s->ullAvailPhys) * 100 + s->ullTotalPhys / 2) /
                                 s->ullTotalPhys);
}

}  // namespace

void *VirtualAlloc(void *address, size_t size, DWORD allocation_type, DWORD protect) {
    bool prot_ok = false;
    int prot = ProtFromProtect(protect, &prot_ok);
    // Sizes above the user address space are rejected here, before any rounding, so RoundToPages
    // cannot overflow.
    if (!prot_ok || size == 0 || size > kUserAddressSpaceEnd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    RegionTable &t = Regions();
    if (address) {
        // Committing pages of a region reserved before.
        if (allocation_type != MEM_COMMIT) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::lock_guard lock(t.mu);
        auto a = reinterpret_cast<uintptr_t>(address);
        // The region that could contain a is the one before the first region starting above a.
        auto it = t.regions.upper_bound(a);
        if (it == t.regions.begin()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        --it;
        uintptr_t page = a & ~uintptr_t{kPageSize - 1};
        // Both the start and the end must lie inside the region. For an 8192-byte region at B,
        // committing 3 × 4096 from B exceeds the 8192 left and fails.
        if (a - it->first >= it->second.size || size > it->first + it->second.size - a) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        // Covers every page the range touches: for a = B + 100 and size 5000, page is B and length
        // is RoundToPages(5100) = 8192, two pages.
        size_t length = RoundToPages(a + size - page);
        if (::mprotect(reinterpret_cast<void *>(page), length, prot) != 0) {
            SetLastError(ErrorFromErrno(errno));
            return nullptr;
        }
        it->second.committed = true;
        it->second.protect = protect;
        // The header is rewritten so that other copies, and VirtualQuery of the base, see the
        // region as committed.
        WriteHeader(it->first, RegionHeader{kRegionMagic, it->first, it->second.size, protect, 1});
        // Returns the start of the first committed page, not a itself.
        return reinterpret_cast<void *>(page);
    }
    // A new region needs MEM_RESERVE, optionally with MEM_COMMIT, and no other bits.
    if ((allocation_type & ~(MEM_COMMIT | MEM_RESERVE)) != 0 || !(allocation_type & MEM_RESERVE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    int before = g_allocations_before_failure.load();
    // Takes one off only while the counter is 0 or above, and retries if another thread changed it
    // in between. With skip 2, the first two calls see 2 and 1 and succeed; the third sees 0 and
    // fails, leaving -1, so the failure happens once.
    while (before >= 0 && !g_allocations_before_failure.compare_exchange_weak(before, before - 1)) {
    }
    if (before == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    int pending = g_failing_allocations.load();
    // Same pattern for the failing-call count, which stops at 0.
    while (pending > 0 && !g_failing_allocations.compare_exchange_weak(pending, pending - 1)) {
    }
    if (pending > 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    bool commit = (allocation_type & MEM_COMMIT) != 0;
    size_t length = RoundToPages(size);
    // Leaves room for the extra header page in length + kPageSize.
    if (length > kUserAddressSpaceEnd - kPageSize) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Reserved-only regions get MAP_NORESERVE, so no swap space is reserved for pages that are not
    // yet committed.
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | (commit ? 0 : MAP_NORESERVE);
    // The header page and the data are mapped together as read-write, so the header can be written
    // before the data gets its final protection.
    void *mapped = ::mmap(nullptr, length + kPageSize, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (mapped == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(mapped) + kPageSize;
    void *p = reinterpret_cast<void *>(base);
    WriteHeader(base, RegionHeader{kRegionMagic, base, length, protect, commit ? 1u : 0u});
    const int data_prot = commit ? prot : PROT_NONE;
    // Only the data pages change protection, and only when they need something other than
    // read-write; a reserved-only region gets PROT_NONE until it is committed. The header page
    // stays writable.
    if (data_prot != (PROT_READ | PROT_WRITE) && ::mprotect(p, length, data_prot) != 0) {
        ::munmap(mapped, length + kPageSize);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard lock(t.mu);
    // The region enters the table only after its mapping and header are complete.
    t.regions[base] = Region{length, protect, commit};
    return p;
}

BOOL VirtualFree(void *address, size_t size, DWORD free_type) {
    if (!address || size != 0 || free_type != MEM_RELEASE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The header decides, not this copy's table: the region may have been made
    // by another library's copy, and an entry here may be stale.
    const auto base = reinterpret_cast<uintptr_t>(address);
    RegionTable &t = Regions();
    std::lock_guard lock(t.mu);
    // Erased before the header is read, so a stale entry is dropped even when the release then
    // fails.
    t.regions.erase(base);
    RegionHeader header{};
    if (!ReadHeader(base, &header)) {
        SetLastError(ERROR_INVALID_ADDRESS);
        return 0;
    }
    // header.size leaves out the header page, so the unmap starts one page below base and adds
    // that page back.
    if (::munmap(reinterpret_cast<void *>(base - kPageSize), header.size + kPageSize) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return 0;
    }
    return 1;
}

size_t VirtualQuery(const void *address, MEMORY_BASIC_INFORMATION *info, size_t length) {
    auto a = reinterpret_cast<uintptr_t>(address);
    if (!info || length < sizeof(MEMORY_BASIC_INFORMATION) || a >= kUserAddressSpaceEnd) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    uintptr_t page = a & ~uintptr_t{kPageSize - 1};
    MEMORY_BASIC_INFORMATION mbi{};
    mbi.BaseAddress = reinterpret_cast<void *>(page);
    RegionHeader header{};
    if (ReadHeader(page, &header)) {  // the base of a region, whichever copy made it
        mbi.AllocationBase = mbi.BaseAddress;
        mbi.AllocationProtect = header.protect;
        mbi.RegionSize = header.size;
        mbi.State = header.committed ? MEM_COMMIT : MEM_RESERVE;
        // Reserved pages report Protect 0, as the Windows call does.
        mbi.Protect = header.committed ? header.protect : 0;
        mbi.Type = MEM_PRIVATE;
        *info = mbi;
        return sizeof mbi;
    }
    // The kernel may merge a region's mapping with its neighbours, so the nearest table region
    // above page limits every size reported below; otherwise a walk could step past a region's
    // base.
    uintptr_t next_region = kUserAddressSpaceEnd;
    {
        RegionTable &t = Regions();
        std::lock_guard lock(t.mu);
        auto it = t.regions.upper_bound(page);
        if (it != t.regions.end()) next_region = it->first;
        if (it != t.regions.begin()) {
            --it;
            // An entry whose region another copy released is stale: drop it.
            if (!ReadHeader(it->first, &header) || header.size != it->second.size) {
                t.regions.erase(it);
                it = t.regions.end();
            } else if (page < it->first + it->second.size) {
                mbi.AllocationBase = reinterpret_cast<void *>(it->first);
                mbi.AllocationProtect = it->second.protect;
                // Counts from the queried page to the region's end: for an 8192-byte region at B
                // queried at B + 4100, page is B + 4096 and RegionSize is 4096.
                mbi.RegionSize = it->first + it->second.size - page;
                mbi.State = it->second.committed ? MEM_COMMIT : MEM_RESERVE;
                mbi.Protect = it->second.committed ? it->second.protect : 0;
                mbi.Type = MEM_PRIVATE;
                *info = mbi;
                return sizeof mbi;
            }
        }
    }
    Mapping m = FindMapping(page);
    if (m.found && m.start <= page) {
        uintptr_t end = m.end < next_region ? m.end : next_region;
        mbi.AllocationBase = reinterpret_cast<void *>(m.start);
        mbi.Protect = ProtectFromPerms(m.perms);
        mbi.AllocationProtect = mbi.Protect;
        mbi.RegionSize = end - page;
        // Inaccessible private pages are address space kept back (guard areas).
        mbi.State = mbi.Protect == PAGE_NOACCESS && !m.file_backed ? MEM_RESERVE : MEM_COMMIT;
        if (mbi.State == MEM_RESERVE) mbi.Protect = 0;
        // Executable file mappings count as loaded images, and other file mappings as mapped
        // views.
        mbi.Type = m.file_backed ? (m.perms[2] == 'x' ? MEM_IMAGE : MEM_MAPPED) : MEM_PRIVATE;
    } else {
        // A free gap runs from page to whichever comes first: the next mapping, the next table
        // region, or the end of user space.
        uintptr_t end = m.found && m.start < kUserAddressSpaceEnd ? m.start : kUserAddressSpaceEnd;
        if (next_region < end) end = next_region;
        mbi.RegionSize = end - page;
        mbi.State = MEM_FREE;
        // Type stays 0 from the zero-initialised mbi, as memory.h specifies for free pages.
        mbi.Protect = PAGE_NOACCESS;
    }
    *info = mbi;
    return sizeof mbi;
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX *status) {
    if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    {
        std::lock_guard lock(g_status_mu);
        if (g_status_fixed) {
            *status = g_fixed_status;
            // The injected dwLength is ignored and the caller's size is written back.
            status->dwLength = sizeof(MEMORYSTATUSEX);
            return 1;
        }
    }
    // Runs outside the lock; only the choice between fixed and real figures needs it.
    MachineStatus(status);
    return 1;
}

void GlobalMemoryStatus(MEMORYSTATUS *status) {
    if (!status) return;
    MEMORYSTATUSEX ex{};
    ex.dwLength = sizeof ex;
    // This call cannot fail here, because ex is not null and its dwLength is set just above.
    GlobalMemoryStatusEx(&ex);
    status->dwLength = sizeof(MEMORYSTATUS);
    status->dwMemoryLoad = ex.dwMemoryLoad;
    // Both structures use 64-bit fields, so the figures are copied without narrowing.
    status->dwTotalPhys = ex.ullTotalPhys;
    status->dwAvailPhys = ex.ullAvailPhys;
    status->dwTotalPageFile = ex.ullTotalPageFile;
    status->dwAvailPageFile = ex.ullAvailPageFile;
    status->dwTotalVirtual = ex.ullTotalVirtual;
    status->dwAvailVirtual = ex.ullAvailVirtual;
}

void SetMemoryStatusForTest(const MEMORYSTATUSEX *status) {
    std::lock_guard lock(g_status_mu);
    g_status_fixed = status != nullptr;
    if (status) g_fixed_status = *status;
}

void RefuseProcessReadsForTest(bool refuse) { g_refuse_process_reads.store(refuse); }

// Negative counts are stored as 0, which turns the injection off.
void FailNextAllocationsForTest(int count) { g_failing_allocations.store(count > 0 ? count : 0); }
// Any negative skip becomes -1, which turns the one-time failure off.
void FailAllocationAfterForTest(int skip) { g_allocations_before_failure.store(skip >= 0 ? skip : -1); }
bool AllocationFaultPendingForTest() { return g_allocations_before_failure.load() >= 0; }

}  // namespace plat
