// Synthetic road networks for tests, benchmarks and the sample host: a jittered
// grid with diagonals over Japanese coordinates, split into prefectures whose
// border points are twins, with a highway layer and its IC links, ferries and a
// few isolated components. Deterministic from the seed and the size.
//
// It writes the builder's work files as the source readers would leave them
// (default speeds already applied), linkdef.dat, a settings INI, and the graph
// that a correct build must give.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/work_files.h"

namespace kvr::netgen {

// One defect per broken variant.
enum class Defect {
    kNone,
    kDuplicateNode,    // two road points share a code
    kDuplicateLink,    // two road sections share a code
    kPointAtZero,      // a used road point at (0,0)
    kMissingEnd,       // a road section whose node B does not exist
    kFullSlots,        // a twin point with all 8 link slots taken
    kTruncatedRecord,  // a partial record at the end of the node work file
};

struct Options {
    uint64_t seed = 1;
    int64_t points = 1000;  // road points of the grid, about
    int32_t codeLength = kCodeLength14;
    Defect defect = Defect::kNone;
    uint16_t defaultSpeedA = 400;  // [DEFAULTSPEED] SPEEDA / SPEEDB
    uint16_t defaultSpeedB = 300;
    // The layout the MSR source format needs: every section within one prefecture
    // (highways and ferries too), road points and sections grouped by prefecture
    // in file order, as the per-prefecture source files give them.
    bool msrLayout = false;
    // A north-south highway joining the highway rows at a middle column, so that
    // a route can ride several toll roads in one go.
    bool junctionRoad = false;
    // Nonzero: the speed of every highway and IC link both ways (0.1 km/h), high
    // enough that routes by time between distant points ride the highways.
    uint16_t highwaySpeed = 0;
};

// The road-flag codes of the generated settings ([ROADFLAG]).
inline constexpr uint16_t kHighwayCode = 1;
inline constexpr uint16_t kPayRoadCode = 2;
inline constexpr uint16_t kFerryCode = 3;
inline constexpr uint16_t kTollGateCode = 6;

inline constexpr int32_t kNotSlotted = -1;

// A link as a correct build must show it: ends, length, RoadFlag and the slot
// time leaving each end (kNotSlotted when the end's point does not hold it).
struct ExpectedLink {
    int64_t code;  // the whole number of the code
    int64_t codeA;
    int64_t codeB;
    uint16_t length;
    uint8_t roadFlag;
    int32_t timeAB;
    int32_t timeBA;
    friend bool operator==(const ExpectedLink &, const ExpectedLink &) = default;
    friend auto operator<=>(const ExpectedLink &, const ExpectedLink &) = default;
};

struct Network {
    std::vector<NodeStore> nodes;  // nodestr.~wk, in file order
    std::vector<LinkStore> links;  // linkstr.~wk, in file order
    std::vector<ExpectedLink> expected;
    bool buildFails = false;  // the defect must fail the build
};

Network Generate(const Options &options);

// Writes nodestr.~wk, linkstr.~wk, linkdef.dat and the settings INI "build.ini"
// (silent, memory method, network folder = `folder`) into the folder.
bool WriteWorkFiles(const Network &network, const Options &options, const std::string &folder);

// The settings INI that WriteWorkFiles writes.
std::string SettingsPath(const std::string &folder);

// The expected graph as text, one link a line, CR LF, sorted.
bool WriteExpected(const Network &network, const std::string &path);

// The same lines as WriteExpected, for comparisons.
std::string ExpectedLine(const ExpectedLink &link);

// Great-circle distance in metres between two points in millionths of a degree.
double GeodesicMetres(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

}  // namespace kvr::netgen

namespace kvr::netgen {

// The name, turn-rule and one-way work files that go with a generated network, so
// that every finishing step of Path Two has input. Names are code page 932 text cut
// as the source readers cut them (some exactly 20 bytes, some that had a character
// straddling byte 20); a few records name codes the network does not hold.
struct Extras {
    std::vector<NodeNameStore> nodeNames;  // nnamestr.~wk
    std::vector<LinkNameStore> linkNames;  // lnamestr.~wk
    std::vector<RuleStorage> rules;        // trafrule.~wk: kind 2, with some kind 1
    std::vector<OneWayStorage> oneWays;    // onewayst.~wk: some name the nodes B, A; some leave them 0
};

Extras GenerateExtras(const Network &network, const Options &options);

// Writes the four work files of the extras into the folder.
bool WriteExtras(const Extras &extras, const std::string &folder);

// A name cut to at most `limit` bytes without splitting a double-byte character.
std::string CutName(const std::string &name, size_t limit = 20);

}  // namespace kvr::netgen
