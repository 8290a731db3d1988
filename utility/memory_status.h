// Diagnostics of the process's memory: the walk over its address space, the
// one-line status that logs append, and the texts of the memory view.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/memory.h"

namespace weq {

inline constexpr double kBytesPerMb = 1048576.0;

struct AddressSpaceSummary {
    uint64_t objects = 0;     // regions in any state but free
    uint64_t used_bytes = 0;  // their sizes summed
    uint64_t free_bytes = 0;  // sizes of the free regions met
};

// Called for every region that is not free, in address order.
using RegionVisitor = void (*)(const plat::MEMORY_BASIC_INFORMATION &region, void *context);

// Walks the address space from address 0, one region at a time, until the pages
// passed reach total_virtual / page_size (or the platform knows no further region).
AddressSpaceSummary WalkAddressSpace(uint64_t page_size, uint64_t total_virtual,
                                     RegionVisitor visit = nullptr, void *context = nullptr);

// The memory view's texts: the processor line of an architecture number and the
// status text (objects, used MB, free MB) with thousands commas. Both cut to size.
void FormatProcessorLine(uint32_t architecture, char *out, size_t size);
void FormatMemoryViewStatus(const AddressSpaceSummary &summary, char *out, size_t size);

}  // namespace weq
