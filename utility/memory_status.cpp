// The memory status of the process: a walk over its address space and the
// platform's memory figures, in the one line that the memory logs append.
#include "utility/export_guard.h"
#include "utility/memory_status.h"

#include <cstdio>
#include <cstring>

#include "WEQ40.h"
#include "platform/system.h"

namespace weq {

// Counts every non-free region and sums the sizes of the used and the free regions, handing each
// non-free one to visit along with context. A zero page size returns the empty summary at once,
// since the page count below divides by it. The page counter is what ends the walk: with 4096-byte
// pages and a total_virtual of 2^47, last_page is 2^35, and each region adds its size in pages, so
// a 12288-byte region adds 3. A failed query ends the walk early and keeps the totals so far.
AddressSpaceSummary WalkAddressSpace(uint64_t page_size, uint64_t total_virtual, RegionVisitor visit,
                                     void *context) {
    AddressSpaceSummary summary;
    if (page_size == 0) return summary;
    const uint64_t last_page = total_virtual / page_size;
    uint64_t address = 0;
    uint64_t page = 0;
    while (page < last_page) {
        plat::MEMORY_BASIC_INFORMATION region{};
        if (plat::VirtualQuery(reinterpret_cast<const void *>(static_cast<uintptr_t>(address)), &region,
                               sizeof region) == 0)
            break;
        const uint64_t size = region.RegionSize;
        if (size == 0) break;  // a region that does not move the walk on would hold it forever
        if (region.State != plat::MEM_FREE) {
            ++summary.objects;
            summary.used_bytes += size;
            if (visit) visit(region, context);
        } else {
            summary.free_bytes += size;
        }
        // A region no bigger than one page still moves both the address and the page count on by
        // one whole page.
        if (size > page_size) {
            address += size;
            page += size / page_size;
        } else {
            address += page_size;
            ++page;
        }
    }
    return summary;
}

// Writes a fixed line for architecture numbers 9, 6 and 0 and prints any other number in hex, so
// 12 gives "Unknown Processor : c". A null or zero-sized buffer is left alone, and longer lines
// are cut by snprintf.
void FormatProcessorLine(uint32_t architecture, char *out, size_t size) {
    if (out == nullptr || size == 0) return;
    switch (architecture) {
    case 9: std::snprintf(out, size, "processor : x64 (AMD or Intel)"); break;
    case 6: std::snprintf(out, size, "processor : Intel Itanium Processor Family (IPF)"); break;
    case 0: std::snprintf(out, size, "processor : x86"); break;
    default: std::snprintf(out, size, "Unknown Processor : %x", architecture); break;
    }
}

void FormatMemoryViewStatus(const AddressSpaceSummary &summary, char *out, size_t size) {
    if (out == nullptr || size == 0) return;
    std::snprintf(out, size, " %" KVR_PRIu64 " objects,  %.0lf MB,   %.0lf MB free ", summary.objects,
                  static_cast<double>(summary.used_bytes) / kBytesPerMb,
                  static_cast<double>(summary.free_bytes) / kBytesPerMb);
    // The extra spaces in the format give the commas room. The test expects " 5 objects,  2048 MB,
    // 131072 MB free " to become " 5 objects, 2,048 MB,  131,072 MB free ", so each comma takes
    // the place of one padding space and the length stays the same.
    WEQ_InsertDigitComma(out, static_cast<int32_t>(std::strlen(out)));
}

}  // namespace weq

// Returns the available virtual bytes whether or not a line is written. The line goes into the
// buffer only when the buffer is non-null and nSize is positive, and it is cut to nSize. Sizes are
// shown in MiB with one decimal, so 1536 MiB of free physical memory reads "FreePhys=1536.0mb".
extern "C" KVR_API uint64_t WEQ_CreateMemoryStatusString(char *lpszBuffer, int32_t nSize) {
    return weq::Guarded(__func__, 0, [&]() -> uint64_t {
        plat::SYSTEM_INFO info{};
        plat::GetSystemInfo(&info);
        // A zero page size from the system would make the walk return nothing, so the page size
        // falls back on plat::kPageSize.
        const uint64_t page_size = info.dwPageSize != 0 ? info.dwPageSize : plat::kPageSize;
        plat::MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        // A failed query zeroes the figures, so a total virtual size of 0 gives the walk no pages
        // to visit and the function returns 0.
        if (!plat::GlobalMemoryStatusEx(&status)) status = plat::MEMORYSTATUSEX{};
        const weq::AddressSpaceSummary summary = weq::WalkAddressSpace(page_size, status.ullTotalVirtual);
        if (lpszBuffer != nullptr && nSize > 0) {
            std::snprintf(lpszBuffer, static_cast<size_t>(nSize),
                          "Memory : %" KVR_PRIu64
                          " objects, %.1lf mb use, %.1lf mb free : FreePhys=%.1lfmb, FreeVirtual=%.1lfmb",
                          summary.objects, static_cast<double>(summary.used_bytes) / weq::kBytesPerMb,
                          static_cast<double>(summary.free_bytes) / weq::kBytesPerMb,
                          static_cast<double>(status.ullAvailPhys) / weq::kBytesPerMb,
                          static_cast<double>(status.ullAvailVirtual) / weq::kBytesPerMb);
        }
        return status.ullAvailVirtual;
    });
}
