// What the host library keeps between calls, and the rules every host export
// shares: the traffic-rule and distance flags of the last load and search, the
// range cursor, node pairs and their real codes, which result getter of the
// road-network library applies, the load flags of the MEMORY setting, the
// settings files and the header of a result MIF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvr::host {

// Process-wide values, zero at load and never locked: the host calls in on one
// thread at a time.
extern int32_t bTrfNetwork;      // the network was loaded for traffic-rule routes
extern int32_t bCalcByDistance;  // the latest route search was keyed by distance
extern int32_t lnRangeCursor;    // internal node number where the next range page starts

// Clears both flags, as every load and unload does.
void ClearNetworkFlags();

// A node (or link) pair to its real code: prefecture x 1e12 + id, in doubles.
double PairToCode(int16_t pref, int32_t id);

// A real code back to its pair through a 64-bit integer. False, with the outputs
// untouched, when the code is negative, not whole or its parts do not fit the
// pair (an id beyond 32 bits, a prefecture beyond 16).
bool CodeToPair(double code, int16_t *pref, int32_t *id);

// The unit of a result value.
enum class Unit { Minutes, DSec, Metres };

// The result of the last search at a node code (or internal node number), read
// through the plain, traffic-rule or distance-traffic-rule getter as the two
// flags select.
int32_t CalcValue(double code, Unit unit);
int32_t CalcValueInt(int32_t node, Unit unit);
// The getter CalcValue calls for the unit under the present flags, for a caller
// that reads many codes in a row.
using CalcCodeGetter = int32_t (*)(double);
CalcCodeGetter CalcGetter(Unit unit);

// The value a host getter gives for a pair: CalcValue, or -1 when the node was not
// reached (or, in minutes, its time is unknown).
int32_t PairValue(int16_t pref, int32_t id, Unit unit);

// The searches of the host's route exports on the loaded network (the
// traffic-rule entries when it was loaded for them); each notes its key in
// bCalcByDistance. 1 when the search succeeded.
int32_t PairRoute(int16_t from_pref, int32_t from_id, int16_t to_pref, int32_t to_id, uint32_t flags,
                  bool by_distance);
int32_t FullPairRoute(int16_t pref, int32_t id, uint32_t flags, bool by_distance);

// The load flags that the MEMORY setting selects for a normal or traffic-rule load.
uint32_t LoadFlags(int32_t memory, bool trf);

// [SYSTEM] `key` of LocalIni.ini as a number; `missing` when the key, the file or
// its folder cannot be had.
int32_t LocalIniNumber(const char *key, int32_t missing);
// [SYSTEM] MEMORY of LocalIni.ini; 0 when the file or folder cannot be had.
inline int32_t MemorySetting() { return LocalIniNumber("MEMORY", 0); }

// The settings folder <local application data>/Quenlor,Inc./Velmoran, created when
// missing; empty when it cannot be had.
std::string SettingsFolder();
// Velmoran.ini in it; empty when the folder cannot be had.
std::string VelmoranIni();

// One line in today's Velmoran log.
void LogLine(const std::string &text);

// True, with the export's "NULL argument" line logged, when the pointer is null.
bool IsNullArgument(const void *p, const char *export_name);

// The header of a result MIF: Version, Charset, Delimiter, CoordSys, Columns and
// the column definitions (each given whole, without its line end), Data and an
// empty line, every line ending in CR LF. The Charset and CoordSys lines come from
// section INFORMATION of the given INI file, with their defaults.
struct MifHeaderLines {
    std::string charset;   // the whole Charset line
    std::string coordSys;  // the whole CoordSys line
};
MifHeaderLines ReadMifHeaderLines(const std::string &inf_file);
// The two lines from the road-definition file of the default object's work folder
// (KVR_ADMN_GetRoadDefFileName), the defaults when it cannot be named. A batch
// job or analysis reads them once, before it writes its results.
MifHeaderLines RoadDefMifHeaderLines();
std::string MifHeader(const MifHeaderLines &lines, const std::vector<std::string> &columns);

}  // namespace kvr::host
