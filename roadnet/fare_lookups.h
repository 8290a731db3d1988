// Lookups in the toll-fare tables of a fare state, two ways with the same
// answers: the literal scans (the definition of every answer, and the oracle of
// the tests) and the index made at load (roadnet/fare_index.h), which the walk
// uses whenever the state has one.
#pragma once

#include <cstdint>

#include "formats/fare_files.h"

namespace kvr {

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

// The same answers through the state's index when it has one.
int32_t TOLL_SearchFareLink(const FareState &state, double code);
const FareTwo *TOLL_SearchFareTwo(const FareState &state, const char *entry_key1, const char *entry_key2,
                                  const char *exit_key1, const char *exit_key2);
const FareThree *TOLL_SearchFareThree(const FareState &state, const char *key1, const char *key2);

}  // namespace kvr
