// Appending new locations to made tables: the records at the end of the location
// file that have no internal location yet take the number of a location on the
// same node, and each distinct new node gets one new row (a forward search) and
// one new column (a search over the reverse network) in every table, twice with
// the both flag (0x200). The old cells keep their places.
//
// Every enlarged table and the renumbered location file and intloc.idx are
// written under "~" names first (each whole, through a temporary file and a
// rename); only when all were written do they replace the real files, tables
// first, then intloc.idx, then the location file, so that a failure at any
// point leaves the old tables and numbers usable. The "~" names of an append are
// removed when it starts, so nothing an earlier run left is ever taken.
//
// On one thread, or with four threads per new location (forward and reverse,
// each mask), each with its own search space; both write the same bytes.
#pragma once

#include <cstdint>
#include <string>

#include "kvr_types.h"

struct LibObject;

namespace kvr {

// One new internal location while appending: its number, its node and the
// offsets (in cells, 64 bits) of its blocks in the new data. A block is 2 N'
// cells, the row (from the location to every internal location) then the
// column (from every internal location to it). Without the both flag the "1"
// blocks are the main ones.
struct IntLocBase {
    int32_t intLoc;  // N + k
    int32_t node;    // internal node, -1 for a location without a node
    uint64_t time;   // timedij.tbl block
    uint64_t dist;   // distdij.tbl block
    uint64_t time1;  // timedij1.tbl block
    uint64_t dist1;  // distdij1.tbl block
    uint64_t timeH;  // timedijH.tbl block
    uint64_t distH;  // distdijH.tbl block
};

// Largest N' an append makes.
inline constexpr int32_t kMaxAppendedTableSize = 32766;

// The two appenders (dialog: the progress dialog or 0); key bit 0x4000 time, else
// distance. 1 when appended (or nothing to append) and activated, else 0.
int32_t SDIJ_EDIT_MakeTables(HWND hDlg, LibObject *lpDs, uint32_t key, uint32_t unCloseFlag);
int32_t TDIJ_EDIT_MakeTables(HWND hDlg, LibObject *lpDs, uint32_t key, uint32_t unCloseFlag);

// The append of the exports: under the modal progress dialog (no Cancel) when
// `dialog`, with the caption of the key when `distance_caption`, else on the
// caller's thread; [SDIJ] FORCESINGLE chooses the appender.
int32_t SDIJ_AppendTables(LibObject *lpDs, HWND hWnd, uint32_t key, uint32_t unCloseFlag, int32_t dialog,
                          bool distance_caption);

// The path with "~" put before its file name.
std::string TildeName(const std::string &path);

// Growing a table of n x n cells (row by row at the front of `table`, which holds
// at least max(n', n)^2 cells) to n' x n': the old cell (i, j) moves to i * n' + j.
// The cells of the new rows and columns are left for the new data.
//
// The literal form: one row and column at a time, n -> n + 1, each new cell
// 0x40000000 but the last one of row 0.
void ExpandTableByOne(uint32_t *table, int32_t n);
// The same result as n' - n calls of ExpandTableByOne, old cells moved once.
void PlaceOldCells(uint32_t *table, int32_t n, int32_t grown);
// Writes the new rows and then the new columns of every new location, in order,
// from its block in `data` (row first, then column; later writes win).
void CopyNewBlocks(uint32_t *table, int32_t n, int32_t grown, const uint32_t *data, const IntLocBase *bases,
                   uint64_t IntLocBase::*block);

// Test hook: grow the tables one row at a time, as defined, instead of placing
// the old cells in one pass.
void SetLiteralTableGrowthForTest(bool literal);
// Test hook: the multi-thread appender waits `wait_ms` for each of its role
// threads (0 or less: the usual 60000 ms), which first sleep `delay_ms`.
void SetRoleThreadTimingForTest(int32_t wait_ms, int32_t delay_ms);

}  // namespace kvr
