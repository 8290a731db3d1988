// Toll fares of the last route to a node pair, over the road-network library's
// fare walk: the flags that tell the walk how the route was searched, the totals,
// the detail CSV file and its default name, and the walk entries that take a pair.
#pragma once

#include <cstdint>
#include <string>

#include "kvr_types.h"

namespace kvr::host {

// The walk's flags from the host state: 0x100 when the network was loaded for
// traffic rules, plus 0x200 when the last search was keyed by distance.
int32_t FareFlags();

// The totals of the walk to the pair into the summary: the walk's result, the
// summary filled whatever it was. 0 with the summary untouched for a pair below
// (1, 1) or when no pay data were loaded.
int32_t CalcTollRoadFare(int16_t pref, int32_t id, FareSummary *summary);

// Appends the walk to the pair to the CSV file: a header when the file holds at
// most one byte, a row per fare segment (a segment that names and charges nothing
// is skipped), a total row. 1 when every row was written. A file that cannot be
// opened shows the "File Error" box.
int32_t CalcTollRoadFareDetail(int16_t pref, int32_t id, const char *path);

// <temporary folder>/_PayOut.TXT into out (260 bytes); 0, or the negative status
// of a cut path.
int32_t TollRoadFareFileName(char *out);

// The walk at once or its first segment into the caller's record (zeroed first),
// with the flags of the host state: the library's result; 0 with the record
// untouched for a pair below (1, 1).
int32_t GetFareAtOnce(FareState *fare, int16_t pref, int32_t id, FareRecord *record);
int32_t GetFirstFare(FareState *fare, int16_t pref, int32_t id, FareRecord *record);

// A segment of the walk that writes no row: IC kind 0, four names empty or blank
// (ASCII or full-width spaces) and five fares 0.
bool NamesAndChargesNothing(const FareRecord &record);

// One row of the detail file for the record, with its CR LF; the four names are
// read up to their NUL or the end of their 32-byte field.
std::string FareDetailRow(const FareRecord &record);

}  // namespace kvr::host
