// The location-table state that every library object carries at its end. Only
// the location-table functions (tables/) look inside. It is each object's own:
// the block list (roadnet/lib_blocks.h) names every array and handle here, so a
// deletion, an attach, a copy and a detach close and free the object's own and
// no object takes over another's. Every array is one page-allocator block that
// owns nothing further (freed whole by the list); a field is null and its count
// 0 when nothing is held. A new array or handle gets its line in the list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/table_files.h"
#include "kvr_types.h"

namespace kvr {

struct IntLocBase;  // a new internal location while appending

struct SdsState {
    int32_t lnIntLoc;              // N: internal locations of the list being made
    uint32_t *lpIntLoc;            // internal node of each internal location, ascending
    int32_t lnLocation;            // location records loaded
    LocationRecord *lpLocation;    // the records, for lookups
    HANDLE hTimeDis;               // timedij.tbl: being made, or open for cell access
    HANDLE hDistDis;               // distdij.tbl
    HANDLE hTimeDis1;              // timedij1.tbl while making
    HANDLE hDistDis1;              // distdij1.tbl while making
    HANDLE hTimeDisH;              // timedijH.tbl while making
    HANDLE hDistDisH;              // distdijH.tbl while making
    int32_t lnTableFile;           // N of the tables open for cell access
    int32_t lnTableMem;            // N of the tables in memory
    uint32_t *lpTimeTable;         // time table in memory, N x N
    uint32_t *lpDistTable;         // distance table in memory, N x N
    int32_t lnNumRow;              // rows of the table being enlarged
    uint32_t *lpEditTable;         // the table being enlarged
    int32_t lnAllocRow;            // N' after appending
    uint32_t *lpNewIntLoc;         // the enlarged internal-location list, N' entries
    int32_t lnNewIntLoc;           // N' - N
    IntLocBase *lpIntLocBase;      // one per new internal location
    uint32_t *lpNewData;           // new rows and columns
    uint8_t reserved[256 - 160];   // the state keeps its size in the object
};
static_assert(sizeof(SdsState) == 256);
static_assert(offsetof(SdsState, lpIntLoc) == 8 && offsetof(SdsState, lpLocation) == 24 &&
              offsetof(SdsState, hTimeDis) == 32 && offsetof(SdsState, hDistDisH) == 72 &&
              offsetof(SdsState, lnTableFile) == 80 && offsetof(SdsState, lnTableMem) == 84 &&
              offsetof(SdsState, lpTimeTable) == 88 && offsetof(SdsState, lpDistTable) == 96 &&
              offsetof(SdsState, lnNumRow) == 104 && offsetof(SdsState, lpEditTable) == 112 &&
              offsetof(SdsState, lnAllocRow) == 120 && offsetof(SdsState, lpNewIntLoc) == 128 &&
              offsetof(SdsState, lnNewIntLoc) == 136 && offsetof(SdsState, lpIntLocBase) == 144 &&
              offsetof(SdsState, lpNewData) == 152);

}  // namespace kvr
