// Loading the datum-conversion object from a parameter file of two blocks.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "utility/datum_records.h"

namespace weq {

// Records per read while loading: one buffer of 2,000,000 bytes.
inline constexpr int32_t kRecordsPerRead = 100000;

// Reads one block at the file position: header, fine records, coarse records.
// *remaining holds the bytes left in the file and is reduced by what was read.
// False (block empty) for a short read, a count of 0 or less, counts that the
// rest of the file cannot hold, or codes that are not strictly ascending.
bool WeqReadParamBlock(HANDLE file, unsigned char *buffer, int64_t *remaining, WeqParamBlock *block);

// A new empty object, counted alive until ReleaseItrfObject; null without memory.
WeqItrfObject *NewItrfObject();

// Whether the pointer names an object made by NewItrfObject and not yet released.
bool IsLiveItrfObject(const WeqItrfObject *object);

// The object of a parameter file, or null (with a log line) when it is missing
// or either block cannot be read whole.
WeqItrfObject *LoadItrfObject(const char *path);

// Releases both blocks and the object; false when a release failed or the
// object is not alive (then nothing is touched).
bool ReleaseItrfObject(WeqItrfObject *object);

}  // namespace weq
