// Slot attributes for networks without mapattr.dat: derived from nodelink.idx and
// linkname.dat (a slot whose link has road class 1 or 2 is a highway slot, 0x01)
// and written to mapattr.dat so that the next load finds them.
#pragma once

#include <cstdint>

struct LibObject;

namespace kvr {

// block holds 8 * nodes bytes, zero-filled by the caller. 1 when derived and
// written; 0 when the derivation failed (block zeroed, nothing written) or the
// file could not be written (the derived block stays).
int32_t V21TO30_CreateCalcAttribute(const LibObject *lpDs, int32_t nodes, uint8_t *block);

// Both inputs read whole; on failure the block is untouched.
int32_t V21TO30_SUB_CreateCalcAttributeMem(const LibObject *lpDs, int32_t nodes, uint8_t *block);
// One nodelink.idx record after the other, each link's name record read at its place.
int32_t V21TO30_SUB_CreateCalcAttributeFile(const LibObject *lpDs, int32_t nodes, uint8_t *block);

}  // namespace kvr
