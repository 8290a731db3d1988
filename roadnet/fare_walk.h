// The fare walk of a library object along a route's links, with its totals.
//
// A walk is a first step (over the last route to a node, or over the caller's
// link codes), any number of next steps, then the totals. Each step that reports
// fills the caller's 208-byte record, zeroed first; a step that reports nothing
// but a gate leaves the record all zero.
//
// A whole walk over an ordinary search's route steps on from a memo of the walk
// states along that search's route tree, kept in the fare state.
#pragma once

#include <cstdint>

#include "formats/fare_files.h"
#include "kvr_types.h"

namespace kvr {

// Walk flag: the last route is a traffic-rule route.
inline constexpr int32_t kFareTrafficRules = 0x100;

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
// Frees the walk's own list and its memo (the fare state's lpLinkCodes when it
// owns them, and lpWalkMemo).
void TOLL_FreeFareWalk(FareState *state);

// The toll step of the route-name report for TR_LINK.DAT record `at`: the event
// code (1 entry, 2 exit with a fare, 15 gate, 16 gate dropped, 3, 4, 6 flat fare,
// 5, 8, 9, 10 names only; -1 none), with the record's name and the pair or flat
// fare found (each zeroed first). Type 4 without pending stays 4, a gate held.
int32_t TOLL_StepRouteLink(LibObject *lpDs, int32_t at, FareName *name, FareTwo *pair, FareThree *flat);

// The walk flags of the object's load mode (kFareTrafficRules for a traffic-rule
// load).
int32_t FareLoadFlags(const LibObject *lpDs);

// The forms over the object's last route with the flags of its load mode; they
// refuse a node code that holds no positive whole number.
int32_t DDIJ_GetFirstFare(LibObject *lpDs, double node_code, FareRecord *record);
int32_t DDIJ_CalcTollRoadFare(LibObject *lpDs, double node_code, TollFareSummary *summary);

// Off: every walk looks each link of its route up, and TOLL_GetFareAtOnce walks
// step by step (the definition, and the oracle of the tests).
void SetFareWalkMemoForTest(bool on);

// True when the node code holds a positive whole number in either code form.
bool IsUsableNodeCode(double code);

}  // namespace kvr
