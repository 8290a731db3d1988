// File reads of the network files: sizes in 64 bits (a missing file is -1, never
// a huge size), records at an offset, and whole files in one read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

namespace kvr {

enum class OpenHint { kPlain, kSequential, kRandom };

// Size of the file, -1 when it does not exist or cannot be opened.
int64_t NetworkFileSize(const char *path);

// Opens for reading with read sharing; the handle or null.
HANDLE OpenForReading(const char *path, OpenHint hint);
void CloseFile(HANDLE *file);  // closes and sets null; null is fine

// Reads size bytes at offset; true only when they all came.
bool ReadAt(HANDLE file, int64_t offset, void *buffer, size_t size);

// Opens the file by name, reads size bytes at offset, closes.
bool ReadAtByName(const char *path, OpenHint hint, int64_t offset, void *buffer, size_t size);

// A block of the page allocator for a network array. Large blocks ask for huge
// pages: touching a big array page by page costs far more in faults than the
// read that fills it.
void *AllocNetworkBlock(uint64_t size);

// Reads from the current position until size bytes or the end of the file; the
// bytes that came. One read for anything below 1 GiB.
uint64_t ReadUpTo(HANDLE file, void *buffer, uint64_t size);

}  // namespace kvr
