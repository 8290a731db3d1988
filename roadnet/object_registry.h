// The library objects alive in this process. A pointer handed in by a caller is
// only used when it names one of them, so a deleted or foreign pointer gives the
// function's failure value instead of a crash.
#pragma once

#include <cstdint>

struct LibObject;

namespace kvr {

void RegisterObject(LibObject *object);
void UnregisterObject(LibObject *object);
bool IsLiveObject(const LibObject *object);

// The registry's removal count: an object found alive after reading it stays
// alive while the count is unchanged.
uint64_t ObjectRemovals();

}  // namespace kvr
