// Page blocks of a few fixed sizes that a thread takes and gives back over and
// over (the buffers of one route listing): a block given back is kept for the
// thread's next request of that size instead of going back to the system, which
// would cost its unmapping now and a fault per page on the next use.
#pragma once

#include <cstdint>

namespace weq {

// A zero-filled page block of `size` bytes (as AllocMem gives), the one the
// thread kept when it has one of that size; nullptr when none can be had.
void *TakeBlock(uint64_t size);
// Gives back a page block of `size` bytes (from TakeBlock or AllocMem): kept when
// the thread keeps none of that size yet, freed (FreeMem) otherwise. Null is fine.
// Kept blocks are freed when the thread ends or the library unloads, whichever
// comes first; nothing of the thread's is left for the unloaded library to run.
void GiveBackBlock(void *block, uint64_t size);

}  // namespace weq
