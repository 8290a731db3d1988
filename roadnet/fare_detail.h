// The fare detail file: a walk over the object's last route to a node appended
// to a CSV file (roadnet/fare_walk.h), a line a reported step and the totals.
#pragma once

#include <cstdint>

#include "formats/fare_files.h"
#include "kvr_types.h"

namespace kvr {

// Detail-file flag: TAB instead of ',' between the fields.
inline constexpr uint32_t kFareTabSeparated = 0x80;

// Appends the walk to the file (the object's own fare file when null), with the
// header first when the file is new. 1, or 0 on a file fault (logged when the
// file cannot be opened) or a refused node code.
int32_t DDIJ_CalcTollRoadFareDetail(LibObject *lpDs, double node_code, const char *file, uint32_t flags);
void DDIJ_GetTollRoadFareFileName(const LibObject *lpDs, char *out);

// One line of the detail file; with `skip` a record that names and charges
// nothing writes nothing. 1 when the line was written or skipped.
int32_t TOLL_OutputFareLine(HANDLE file, uint32_t flags, const FareRecord &record, bool skip);
// Every ',' of the text becomes a TAB.
void DDIJ_ChangeCommaToTab(char *text);

}  // namespace kvr
