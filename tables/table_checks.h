// The checks that keep locations and tables usable: which calculation nodes can
// serve as locations (those reached from a start node of the network's main
// part) and which are isolated from it, each record of the location file against
// the network (status "No Node" or "Isolated"), and intloc.idx against the
// location file followed by every cell of the time table. Each loads what it
// needs into the object and frees it at its end; the workers run on the progress
// dialog's thread (hDlg the dialog, or 0 without one).
#pragma once

#include <cstdint>

#include "formats/table_files.h"
#include "kvr_types.h"

struct LibObject;

namespace kvr {

// Writes the node code (8 bytes) of every node reached from the start node into
// the file (none when the path is null). 1 when done, also when the file cannot
// be written; 0 when the network or memory cannot be had.
int32_t CBLOC_CanBeLocationNode(HWND hDlg, LibObject *lpDs, const char *lpszNodeFile);
// Writes the node codes of the nodes the start node does not reach. 1 when none
// is isolated (nothing written); 0 when some are, or on failure.
int32_t CBLOC_CheckIsolateNode(HWND hDlg, LibObject *lpDs, const char *lpszNodeFile);

// The start node of both node checks: the first of a fixed sequence of nodes
// whose search reaches at least half the nodes. When none does, every distinct
// candidate is tried once and the one that reaches the most is taken (ties: the
// lowest node). Sets flags[v] to 1 for each node the start reaches, else 0;
// gives the start and the number reached. `isolated` picks the sequence of the
// isolated-node check. Nothing is searched when half the nodes is 0.
struct StartNode {
    int32_t node = -1;
    int32_t reached = 0;
};
StartNode FindStartNode(HWND hDlg, LibObject *lpDs, int32_t *flags, bool isolated);

// Sets every record's node (offsets 48 and 44) and status from node.idx of the
// network folder: 1 "No Node" when the code is not there, else 0. The number of
// non-blank records without a node; -1 when node.idx cannot be read.
int32_t CLOC_CheckLocationNode(LibObject *lpDs, int32_t count, LocationRecord *records);
// Marks "Isolated" the usable records whose node has no link, whose cheapest way
// out is closed, or whose cheapest way out leads back to the node itself (read
// from mapcalc.dat). The number marked; -1 when mapcalc.dat cannot be read.
int32_t CLOC_CheckLocationLinkage(LibObject *lpDs, int32_t count, LocationRecord *records);
// The whole location check, statuses written back: 1 when every location is
// usable and the file was written, else 0.
int32_t CLOC_CheckLocationData(HWND hDlg, LibObject *lpDs);

// intloc.idx against the location file; the file is repaired from intloc.idx.
// Message boxes are owned by `owner`. 1 when they agree or were repaired.
int32_t CTBL_CheckInternalLocationNumber(LibObject *lpDs, HWND owner);
// The location numbers, then every time cell between the locations. 1 when
// sound (also after a Cancel before any error); 0 on an error, a failure or a
// Cancel at an error.
int32_t CTBL_CheckTables(HWND hDlg, LibObject *lpDs);

// The four checks under the modal progress dialog (hWnd its owner).
int32_t RunCanBeLocationNode(LibObject *lpDs, HWND hWnd, const char *lpszNodeFile);
int32_t RunCheckIsolateNode(LibObject *lpDs, HWND hWnd, const char *lpszNodeFile);
int32_t RunCheckLocationData(LibObject *lpDs, HWND hWnd);
int32_t RunCheckTables(LibObject *lpDs, HWND hWnd);

}  // namespace kvr
