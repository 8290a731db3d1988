// The fare tables of a library object: its fare state loaded from the network
// folder's five pay-data tables (with their lookup index), or attached to
// another object's, and freed with everything the state owns.
#pragma once

#include <cstdint>

#include "formats/fare_files.h"
#include "kvr_types.h"

namespace kvr {

// Reads the five tables of the object's network folder into the zeroed state.
// 1, or 0 (logged, the state zeroed again) when a file is missing, empty, not
// whole records, unreadable, or TR_NAME.DAT's count differs from TR_LINK.DAT's.
int32_t KVR_TOLL_LoadPayData(LibObject *lpDs, FareState *state);
// Frees what the state owns (tables, index, walk list, walk memo) and zeroes it.
void TOLL_FreePayData(FareState *state);

// The object's fare state made and loaded (one it had is closed first). 1/0; on
// failure lpFare is null.
int32_t TOLL_FareOpen(LibObject *lpDs);
// Frees the object's fare state: its own walk list, the tables when it loaded
// them, the state; lpFare null. 0 when there was none.
int32_t TOLL_FareClose(LibObject *lpDs);
// A fare state for an attached object reading the source's tables and index. 1/0.
int32_t TOLL_AttachFare(LibObject *lpDs, const FareState *source);
// Bytes the state holds in page blocks (its tables only when it owns them).
uint64_t TOLL_FareMemorySize(const FareState *state);

// 1 when the object's network folder holds pay data.
int32_t TOLL_IsFareExist(const LibObject *lpDs);

}  // namespace kvr
