// Toll data for tests, benchmarks and the sample host: the five toll tables
// written from record lists, and a toll model of a generated network whose
// oracle gives a route's fare steps and totals from the model itself (roads, IC
// positions, tariffs), never from the files.
//
// The model: the highways of the generated network (chains of highway points,
// each with an IC link down to the grid, and the junction road joining them when
// generated) form closed toll systems whose IC links have IC type 7 (entry when
// no entry is held, else exit); the road name of an IC is that of its highway
// row. A few pay-road links of the grid are barriers of an open road (IC type 3,
// flat fares). A fare is the system's base plus its rate per km times the km
// between the ICs along the highways, times the class factor, rounded to 10 yen;
// the sixth value is ten times the km, never summed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/fare_files.h"
#include "testing/netgen.h"

namespace kvr::test {

// The records of the five files, in file order.
struct TollTables {
    std::vector<FareLink> links;  // ascending by code
    std::vector<FareName> names;  // one per link
    std::vector<FareTwo> pairs;
    std::vector<FareTwoIndex> index;
    std::vector<FareThree> flats;
};

// Record builders; text is cut to fit and terminated.
FareLink MakeFareLink(double code, const std::string &key1, const std::string &key2, int16_t type, uint8_t flag = 1);
FareName MakeFareName(const std::string &road, const std::string &ic, double x = 0.0, double y = 0.0);
FareTwo MakeFareTwo(const std::string &a1, const std::string &a2, const std::string &b1, const std::string &b2,
                    const FareValues &fares, double distance);
FareThree MakeFareThree(const std::string &key1, const std::string &key2, const FareValues &fares, double distance);
// The index of pair records grouped by first IC: one entry per run of records with
// the same first IC.
std::vector<FareTwoIndex> IndexOfPairs(const std::vector<FareTwo> &pairs);

// Writes the five files; with `inf` also a PayData.Inf that says they are complete.
bool WriteTollTables(const std::string &folder, const TollTables &tables, bool inf = true);
// Writes a PayData.Inf with the given Result.
bool WritePayDataInf(const std::string &folder, const std::string &result);

struct TollIc {
    double linkCode;     // the IC or barrier link
    int road;            // index into TollModel::roads: its toll system
    double km;           // a barrier's distance
    std::string key1, key2, name, roadName;
    double x, y;         // degrees
    uint8_t flag;        // the IC flag of TR_LINK.DAT
};

struct TollRoad {
    bool closed;      // pair fares between its ICs; else flat fares at barriers
    int32_t base;     // yen
    int32_t perKm;    // yen per km
};

struct TollModel {
    std::vector<TollRoad> roads;
    std::vector<TollIc> ics;  // ascending by link code
    static constexpr std::array<double, 5> kClassFactor{0.8, 1.0, 1.2, 1.65, 2.75};

    // The fare of one class for the km on the road, rounded to 10 yen.
    static int32_t Fare(const TollRoad &road, double km, int klass);
    // The six values for a ride of `km` on the road.
    FareValues Fares(int road, double km) const;
    const TollIc *Find(double link_code) const;
    // Km along the highways between two ICs of one closed system.
    double PairKm(double code_a, double code_b) const;
    std::map<std::pair<double, double>, double> pairKm;  // by link codes, smaller first
};

// The toll model of a generated network (code length as generated).
TollModel ModelOf(const netgen::Network &network, int32_t code_length, uint64_t seed = 7);
// Its tables: the pairs of each closed road once, in a random order of the two
// ICs; flat fares of the barriers.
TollTables TablesOf(const TollModel &model, uint64_t seed = 11);

struct OracleFareStep {
    double linkCode;  // the route link that gave the step
    std::string entryIc, exitIc;
    FareValues fares;
};

struct OracleFares {
    std::vector<OracleFareStep> steps;
    std::array<int32_t, 5> totals{};
    double distance = 0.0;
};

// Node-code pairs whose routes ride the toll model: from the grid end of an IC
// link to that of another IC of the same closed road more than 12 km away along
// the highways (while fewer than `closed` trips are listed), and across two neighbouring barriers
// of an open road.
struct TollTrip {
    double from, to;
};
std::vector<TollTrip> TollTrips(const netgen::Network &network, const TollModel &model, size_t closed = 14);

// The fare steps and totals of a route given as its link codes in travel order.
OracleFares TollOracle(const TollModel &model, const std::vector<double> &route_links);

}  // namespace kvr::test
