// The agreement check of a freshly loaded network: counts, file sizes and every
// node number that the searches and lookups follow without checking.
#pragma once

#include <cstdint>

struct LibObject;

namespace kvr {

// 1 when the loaded arrays agree with each other; otherwise logs the first
// disagreement with the file's path and returns 0.
int32_t CheckLoadedNetwork(LibObject *lpDs);

}  // namespace kvr
