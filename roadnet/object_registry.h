// The library objects alive in this process. A pointer handed in by a caller is
// only used when it names one of them, so a deleted or foreign pointer gives the
// function's failure value instead of a crash.
#pragma once

struct LibObject;

namespace kvr {

void RegisterObject(LibObject *object);
void UnregisterObject(LibObject *object);
bool IsLiveObject(const LibObject *object);

}  // namespace kvr
