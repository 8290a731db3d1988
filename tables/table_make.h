// Making the location tables: one one-to-all search per internal location (row)
// into timedij.tbl, distdij.tbl, their highway shares timedijH.tbl and
// distdijH.tbl and, with the both flag (0x200), the second search's
// timedij1.tbl and distdij1.tbl. On one thread or on a pool of workers, each
// with its own search space and buffers; both write the same bytes.
//
// Every made file carries the header kTableBeingMade until all its rows have
// landed and the real N is written last, so a file cut by a failure, a Cancel or
// a crash never passes the coherence check.
#pragma once

#include <cstdint>
#include <functional>

#include "kvr_types.h"

struct LibObject;

namespace kvr {

// The masks a close flag gives.
struct MakeFlags {
    int32_t nBothFlag;    // also make the "1" tables
    uint8_t ucRoadFlag;   // link mask of the main search
    uint8_t ucRoadFlag1;  // link mask of the second search
};
MakeFlags MakeFlagsOf(uint32_t unCloseFlag);

// 1 when [SDIJ] FORCESINGLE of KVRLIB.INI reads 1.
int32_t SDIJ_IsForceSingle();

// Runs job(dialog, single) with `single` read from FORCESINGLE when it starts:
// on the caller's thread when caption is null, else on the worker of the modal
// progress dialog with that caption (bCancel: the dialog offers Cancel). The
// job's result, or the dialog's.
int32_t RunTableJob(HWND hWnd, const char *caption, int32_t bCancel, std::function<int32_t(HWND, bool)> job);

// Slots of the multi-thread maker: max(2, processors).
int32_t TableThreadCount();
// Test hook: takes `processors` as the machine's processor count; 0 restores it.
void SetTableProcessorsForTest(int32_t processors);
// Test hook: the highway shares summed by one walk per cell, as defined, in
// place of the once-per-node sums the makers use.
void SetLiteralHighwaySumsForTest(bool literal);

// The two makers (dialog: the progress dialog or 0). 1 when every table was made
// and the locations got their numbers; 0 on any failure or Cancel.
int32_t SDIJ_SUB_MakeTablesKVR1(HWND hDlg, LibObject *lpDs, int32_t byDistance, uint32_t unCloseFlag);
int32_t TDIJ_SUB_MakeTablesKVR1(HWND hDlg, LibObject *lpDs, int32_t byDistance, uint32_t unCloseFlag);

// Reports `done` of `total` rows (the row's node shown) to the progress dialog
// when one is open: counter, elapsed and remaining time, bar. False once Cancel
// was pressed.
bool ReportTableProgress(int32_t done, int32_t total, int32_t node);

// The make of the exports: key bit 0x4000 time, else distance; under the modal
// progress dialog with Cancel when `dialog`, else on the caller's thread.
int32_t SDIJ_MakeTables(LibObject *lpDs, HWND hWnd, uint32_t key, uint32_t unCloseFlag, int32_t dialog);

}  // namespace kvr
