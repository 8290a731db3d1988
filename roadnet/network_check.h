// The agreement check of a freshly loaded network: counts, file sizes and every
// node number that the searches and lookups follow without checking.
#pragma once

#include <cstdint>

struct LibObject;

namespace kvr {

// 1 when the loaded arrays agree with each other; otherwise logs the first
// disagreement with the file's path and returns 0.
int32_t CheckLoadedNetwork(LibObject *lpDs);

// Whether the link-shape files of the folder agree with each other: the index
// and the data whole records, the information file's counts equal to theirs, and
// with `records` also every index record's points inside the data (the index is
// read in pieces). Logs nothing.
bool ShapeFilesAgree(const char *folder, bool records);

}  // namespace kvr
