// Lookups in the toll-fare tables of a fare state, two ways with the same
// answers: the literal scans (roadnet/fare_scans.h: the definition of every
// answer, and the oracle of the tests) and the index made at load
// (roadnet/fare_index.h), which the walk uses whenever the state has one.
#pragma once

#include <cstdint>

#include "formats/fare_files.h"
#include "roadnet/fare_scans.h"

namespace kvr {

// The same answers through the state's index when it has one.
int32_t TOLL_SearchFareLink(const FareState &state, double code);
const FareTwo *TOLL_SearchFareTwo(const FareState &state, const char *entry_key1, const char *entry_key2,
                                  const char *exit_key1, const char *exit_key2);
const FareThree *TOLL_SearchFareThree(const FareState &state, const char *key1, const char *key2);

}  // namespace kvr
