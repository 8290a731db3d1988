// The process memory view: a dialog on a thread of its own that draws a map of
// the address space and can hold one test block.
#pragma once

#include "platform/win_types.h"
#include "utility/profile.h"

namespace weq {

inline constexpr int kMemoryUpdateId = 1019;
inline constexpr int kMemorySizeId = 1020;
inline constexpr int kMemoryAllocId = 1021;
inline constexpr int kMemoryFreeId = 1022;
inline constexpr int kMemoryStatusId = 1023;
inline constexpr int kMemoryProcessorId = 1024;
inline constexpr int kMemoryScaleId = 1025;

// The thread routine that runs the memory view (no owner) until it is closed; 1.
DWORD WeqMemoryViewThreadProc(void *parameter);

// True when the library's memory-view template holds the processor and scale
// texts (the host library's has only the buttons, the size and the status).
bool MemoryViewHasDetails(Library library);

}  // namespace weq
