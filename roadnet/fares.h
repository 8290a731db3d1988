// Toll fares of a library object: the fare state loaded with the network, the
// fare walk along a route's links with its totals, and the fare detail file.
//
// A walk is a first step (over the last route to a node, or over the caller's
// link codes), any number of next steps, then the totals. Each step that reports
// fills the caller's 208-byte record, zeroed first; a step that reports nothing
// but a gate leaves the record all zero.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/fare_files.h"
#include "kvr_types.h"

namespace kvr {

// Walk flag: the last route is a traffic-rule route.
inline constexpr int32_t kFareTrafficRules = 0x100;
// Detail-file flag: TAB instead of ',' between the fields.
inline constexpr uint32_t kFareTabSeparated = 0x80;

// Reads the five tables of the object's network folder into the zeroed state.
// 1, or 0 (logged, the state zeroed again) when a file is missing, empty, not
// whole records, unreadable, or TR_NAME.DAT's count differs from TR_LINK.DAT's.
int32_t KVR_TOLL_LoadPayData(LibObject *lpDs, FareState *state);
// Frees what the state owns (tables, index, walk list) and zeroes it.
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

int32_t TOLL_GetFirstFare(LibObject *lpDs, double node_code, int32_t flags, FareRecord *record);
// A walk over the caller's link codes, which stay the caller's; a null array or
// a negative count is an empty list.
int32_t TOLL_GetFirstFareLK(LibObject *lpDs, int32_t count, double *codes, FareRecord *record);
int32_t TOLL_GetNextFare(LibObject *lpDs, FareRecord *record);
int32_t TOLL_GetTotalFare(LibObject *lpDs, FareRecord *record);
// The whole walk at once: the totals of the walk the first and next steps make,
// leaving the state as they leave it. Over an ordinary route it steps on from the
// state of the nearest node of the route already walked to since the search.
int32_t TOLL_GetFareAtOnce(LibObject *lpDs, double node_code, int32_t flags, FareRecord *record);
// Clears the walk's entry, pending flag and totals; a held gate stays.
void TOLL_ResetFareWalk(FareState *state);

// The toll step of the route-name report for TR_LINK.DAT record `at`: the event
// code (1 entry, 2 exit with a fare, 15 gate, 16 gate dropped, 3, 4, 6 flat fare,
// 5, 8, 9, 10 names only; -1 none), with the record's name and the pair or flat
// fare found (each zeroed first). Type 4 without pending stays 4, a gate held.
int32_t TOLL_StepRouteLink(LibObject *lpDs, int32_t at, FareName *name, FareTwo *pair, FareThree *flat);

// The forms over the object's last route with the flags of its load mode; they
// refuse a node code that holds no positive whole number.
int32_t DDIJ_GetFirstFare(LibObject *lpDs, double node_code, FareRecord *record);
int32_t DDIJ_CalcTollRoadFare(LibObject *lpDs, double node_code, TollFareSummary *summary);
int32_t DDIJ_CalcTollRoadFareDetail(LibObject *lpDs, double node_code, const char *file, uint32_t flags);
void DDIJ_GetTollRoadFareFileName(const LibObject *lpDs, char *out);

// One line of the detail file; with `skip` a record that names and charges
// nothing writes nothing. 1 when the line was written or skipped.
int32_t TOLL_OutputFareLine(HANDLE file, uint32_t flags, const FareRecord &record, bool skip);
// Every ',' of the text becomes a TAB.
void DDIJ_ChangeCommaToTab(char *text);

// The nodes of the whole last route from the origin to the node in travel
// order (through the traffic-rule labels with traffic_rules); false when it
// cannot be had.
bool TraceWholeRoute(LibObject *lpDs, int32_t origin, int32_t node, bool traffic_rules, std::vector<int32_t> *nodes);

// Off: every walk looks each link of its route up, and TOLL_GetFareAtOnce walks
// step by step (the definition, and the oracle of the tests).
void SetFareWalkMemoForTest(bool on);

// True when the node code holds a positive whole number in either code form.
bool IsUsableNodeCode(double code);

}  // namespace kvr
