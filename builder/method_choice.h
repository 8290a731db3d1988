// The choice between the memory method and the file method of the compile, by
// trial allocations shaped like each method's peak needs.
#pragma once

#include <cstdint>

#include "kvr_types.h"

namespace kvr {

inline constexpr int32_t kMethodNone = 0;    // not enough memory for either
inline constexpr int32_t kMethodMemory = 1;
inline constexpr int32_t kMethodFile = 2;

// Where the trial blocks come from: the toolkit's page allocator unless a test
// stands in for it.
struct TrialAllocator {
    void *(*alloc)(uint64_t bytes);
    void (*free)(void *block);
    uint64_t (*size)(void *block);  // the page-rounded size
};
const TrialAllocator &PageAllocator();

int32_t CheckMemories(HWND owner, const char *ini, const TrialAllocator &allocator = PageAllocator());

}  // namespace kvr
