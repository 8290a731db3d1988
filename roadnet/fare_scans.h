// The literal scans of the toll-fare tables of a fare state: the definition of
// every lookup's answer, and the oracle of the tests (roadnet/fare_lookups.h
// gives the same answers through the index).
#pragma once

#include <cstdint>

#include "formats/fare_files.h"

namespace kvr {

// True when the state holds TR_LINK.DAT records to look link codes up in.
inline bool HasFareLinks(const FareState &state) { return state.lnFareLink > 0 && state.lpFareLink != nullptr; }

// Keys are text within 8 bytes: equal when equal up to the first NUL or the 8th byte.
bool FareKeyEqual(const char *a, const char *b);

// The [first, end) of TR_FARE2.DAT records an index entry names, kept inside the table.
void FareTwoRange(const FareState &state, const FareTwoIndex &entry, int64_t *first, int64_t *end);

namespace literal {

// Index of the TR_LINK.DAT record of the link code: halving while more than 512
// records remain, then a scan of the rest for an equal code; -1 when absent.
int32_t SearchFareLink(const FareState &state, double code);
// The fare record of the IC pair under (entry, exit), else under (exit, entry):
// the first index entry of the first IC, then the first record of its range for
// the second. Null when neither order is stored.
const FareTwo *SearchFareTwo(const FareState &state, const char *entry_key1, const char *entry_key2,
                             const char *exit_key1, const char *exit_key2);
// The first flat-fare record of the keys; null when absent.
const FareThree *SearchFareThree(const FareState &state, const char *key1, const char *key2);

}  // namespace literal

}  // namespace kvr
