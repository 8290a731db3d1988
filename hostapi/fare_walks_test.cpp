// Toll fares through the host library on a generated network with the toll
// model's tables: totals, the segment walk and the detail file equal the model's
// oracle on the route the host searched (by time or distance, normal or
// traffic-rule network); refusals change nothing; the default detail path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testing/generated_network.h"
#include "testing/host_library.h"

namespace kvr::test {
namespace {

// The two parts of a node code that the host entries take.
struct Pair {
    int16_t pref;
    int32_t id;
};

// Node codes hold pref * 10^12 + id; for example, 13000000000005 gives pref 13 and id 5.
Pair PairOf(double code) {
    const auto whole = static_cast<int64_t>(code);
    return {static_cast<int16_t>(whole / 1000000000000LL), static_cast<int32_t>(whole % 1000000000000LL)};
}

// count goes in as the capacity of 40000 links and comes back as the number written; result 2
// yields no links, and any result other than 0 also fails the expectation.
std::vector<double> HostRouteLinks(Pair to) {
    std::vector<double> links(40000);
    int32_t count = static_cast<int32_t>(links.size());
    const int32_t result = HOST(KVR_DIS_GetCalcRouteLink)(to.pref, to.id, &count, links.data(), 0);
    EXPECT_EQ(result, 0);
    links.resize(static_cast<size_t>(result == 2 ? 0 : count));
    return links;
}

// The five class totals must equal the oracle's, FareEtc must be 0, and the distance may differ
// only by a few ulps.
void ExpectTotals(const OracleFares &want, const int32_t (&got)[6], double distance) {
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(got[k], want.totals[k]) << "class " << k + 1;
    EXPECT_EQ(got[5], 0);
    EXPECT_DOUBLE_EQ(distance, want.distance);
}

// Gathers the summary's six fares in class order for the shared check.
void ExpectTotals(const OracleFares &want, const FareSummary &s) {
    const int32_t got[6] = {s.FareSS, s.FareS, s.FareM, s.FareL, s.FareLL, s.FareEtc};
    ExpectTotals(want, got, s.dDistance);
}

void ExpectTotals(const OracleFares &want, const FareRecord &r) {
    const int32_t got[6] = {r.FareSS, r.FareS, r.FareM, r.FareL, r.FareLL, r.FareEtc};
    ExpectTotals(want, got, r.dDistance);
}

class HostFares : public HostApiTest {
protected:
    // Later tests index the first two trips, and the route test expects at least three tolled
    // routes, so four trips are required here.
    void SetUp() override {
        HostApiTest::SetUp();
        ASSERT_TRUE(BuildTollNetwork(Path("kvr"), 1600, 5, &toll_));
        ASSERT_EQ(HOST(KVR_DIS_SetWorkDir)(toll_.folder.c_str()), 1);
        trips_ = TollTrips(toll_.network, toll_.model);
        ASSERT_GE(trips_.size(), 4u);
    }
    enum class Search { kTime, kDistance };
    // Searches the trip on the loaded network and gives the oracle's fares of the
    // route the host lists.
    OracleFares Route(const TollTrip &trip, Search search) {
        const Pair from = PairOf(trip.from), to = PairOf(trip.to);
        // The oracle prices the links the host lists instead of searching a route of its own, so
        // both sides price the same path.
        const int32_t found = search == Search::kTime
                                  ? HOST(KVR_DIS_CalcRoute)(from.pref, from.id, to.pref, to.id, 0)
                                  : HOST(KVR_DIS_CalcRouteDist)(from.pref, from.id, to.pref, to.id, 0);
        EXPECT_EQ(found, 1);
        return TollOracle(toll_.model, HostRouteLinks(to));
    }
    // Totals through every entry that gives them, and the walk segment by segment.
    void ExpectEveryEntry(const TollTrip &trip, const OracleFares &want) {
        const Pair to = PairOf(trip.to);
        FareSummary summary{};
        // The summary is cleared between the two total entries so the second cannot pass on the
        // first's values.
        ASSERT_EQ(HOST(KVR_DIS_CalcTollRoadFare)(to.pref, to.id, &summary), 1);
        ExpectTotals(want, summary);
        summary = {};
        ASSERT_EQ(HOST(KVR_DIS_CalcHiwayFare)(to.pref, to.id, &summary), 1);
        ExpectTotals(want, summary);

        FareState *fare = HOST(KVR_DIS_FareOpen)();
        ASSERT_NE(fare, nullptr);
        FareRecord r;
        // Filling with 0x5A bytes makes any field an entry fails to write show up as a mismatch
        // rather than a lucky zero.
        std::memset(&r, 0x5A, sizeof r);
        ASSERT_EQ(HOST(KVR_DIS_GetFareAtOnce)(fare, to.pref, to.id, &r), 1);
        ExpectTotals(want, r);
        std::vector<FareRecord> steps;
        std::memset(&r, 0x5A, sizeof r);
        // Collects segments until the walk gives anything but 1; r is not refilled between steps,
        // so each step must overwrite what it reports.
        for (int32_t more = HOST(KVR_DIS_GetFirstFare)(fare, to.pref, to.id, &r); more == 1;
             more = HOST(KVR_DIS_GetNextFare)(fare, &r))
            steps.push_back(r);
        ASSERT_EQ(steps.size(), want.steps.size());
        for (size_t k = 0; k < steps.size(); ++k) {
            // Each segment is compared with the oracle's link code, FareS fare and entry and exit
            // IC names, the names read as NUL-terminated strings.
            EXPECT_EQ(steps[k].dLinkCode, want.steps[k].linkCode);
            EXPECT_EQ(steps[k].FareS, want.steps[k].fares.fareS);
            EXPECT_EQ(std::string(steps[k].szEntryICName), want.steps[k].entryIc);
            EXPECT_EQ(std::string(steps[k].szExitICName), want.steps[k].exitIc);
        }
        r = {};
        ASSERT_EQ(HOST(KVR_DIS_GetTotalFare)(fare, &r), 1);
        ExpectTotals(want, r);
        EXPECT_EQ(HOST(KVR_DIS_FareClose)(fare), 1);
        // FareOpen hands out one shared state: after FareClose, the next open returns the same
        // pointer.
        EXPECT_EQ(HOST(KVR_DIS_FareOpen)(), fare) << "closing ends nothing";
    }

    TollNetwork toll_;
    std::vector<TollTrip> trips_;
};

TEST_F(HostFares, TotalsAndWalkEqualTheOracleOnEveryKindOfRoute) {
    struct Case {
        bool trf;
        Search search;
    };
    // All four combinations of network kind and search kind; each case unloads the network so the
    // next load starts fresh.
    for (const Case c : {Case{false, Search::kTime}, Case{false, Search::kDistance}, Case{true, Search::kTime},
                         Case{true, Search::kDistance}}) {
        SCOPED_TRACE(std::string(c.trf ? "traffic rules, " : "normal, ") +
                     (c.search == Search::kTime ? "by time" : "by distance"));
        ASSERT_EQ(c.trf ? HOST(KVR_DIS_LoadRoadNetworksTrf)() : HOST(KVR_DIS_LoadRoadNetworks)(), 1);
        EXPECT_EQ(HOST(KVR_DIS_IsFareExist)(), 1);
        int tolled = 0;
        for (const TollTrip &trip : trips_) {
            const OracleFares want = Route(trip, c.search);
            ExpectEveryEntry(trip, want);
            // A trip counts as tolled when its FareS total (index 1) is positive.
            tolled += want.totals[1] > 0;
        }
        EXPECT_GE(tolled, 3) << "routes must ride the toll roads";
        HOST(KVR_DIS_UnloadRoadNetworks)();
    }
}

TEST_F(HostFares, RouteWithoutTollsGivesZerosAndInvalidPairsChangeNothing) {
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    // A short trip along the grid rides no toll road.
    bool found = false;
    // Looks for the first link the toll model does not price whose route by time has no FareS
    // total and no segment.
    for (size_t k = 0; k + 1 < toll_.network.links.size() && !found; ++k) {
        const LinkStore &l = toll_.network.links[k];
        if (toll_.model.Find(l.linkCode) != nullptr) continue;
        // A one-link trip from the link's A node to its B node.
        const OracleFares want = Route({l.nodeCodeA, l.nodeCodeB}, Search::kTime);
        if (want.totals[1] != 0 || !want.steps.empty()) continue;
        found = true;
        const Pair to = PairOf(l.nodeCodeB);
        FareSummary summary;
        // On a free route the entry must still overwrite every 0x5A byte of the totals with the
        // oracle's zeros.
        std::memset(&summary, 0x5A, sizeof summary);
        EXPECT_EQ(HOST(KVR_DIS_CalcTollRoadFare)(to.pref, to.id, &summary), 1);
        ExpectTotals(want, summary);
    }
    ASSERT_TRUE(found);

    const std::string file = Path("invalid.csv");
    // Each pair has a part at or below zero, so every entry refuses it before touching its output.
    for (const Pair bad : {Pair{0, 5}, Pair{13, 0}, Pair{-1, 5}, Pair{13, -7}}) {
        FareSummary summary;
        std::memset(&summary, 0x5A, sizeof summary);
        FareRecord record;
        std::memset(&record, 0x5A, sizeof record);
        const FareSummary summary_before = summary;
        const FareRecord record_before = record;
        EXPECT_EQ(HOST(KVR_DIS_CalcTollRoadFare)(bad.pref, bad.id, &summary), 0);
        EXPECT_EQ(HOST(KVR_DIS_GetFareAtOnce)(HOST(KVR_DIS_FareOpen)(), bad.pref, bad.id, &record), 0);
        EXPECT_EQ(HOST(KVR_DIS_GetFirstFare)(HOST(KVR_DIS_FareOpen)(), bad.pref, bad.id, &record), 0);
        EXPECT_EQ(HOST(KVR_DIS_CalcTollRoadFareDetail)(bad.pref, bad.id, file.c_str()), 0);
        EXPECT_EQ(std::memcmp(&summary, &summary_before, sizeof summary), 0);
        EXPECT_EQ(std::memcmp(&record, &record_before, sizeof record), 0);
        // The detail entry must refuse before opening, since opening creates the file.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // Null records and buffers.
    EXPECT_EQ(HOST(KVR_DIS_CalcTollRoadFare)(13, 1, nullptr), 0);
    EXPECT_EQ(HOST(KVR_DIS_GetFareAtOnce)(nullptr, 13, 1, nullptr), 0);
    EXPECT_EQ(HOST(KVR_DIS_GetFirstFare)(nullptr, 13, 1, nullptr), 0);
    EXPECT_EQ(HOST(KVR_DIS_CalcTollRoadFareDetail)(13, 1, nullptr), 0);
    // Only a nonzero status is required for a null name buffer.
    EXPECT_NE(HOST(KVR_DIS_GetTollRoadFareFileName)(nullptr), 0);
}

TEST_F(HostFares, WithoutPayDataNothingIsFilled) {
    // Removing the pay tables leaves the network loadable but without fare data, so FareOpen gives
    // null.
    for (const char *name : {"TR_FARE2.DAT", "TR_FARE2.IDX", "TR_FARE3.DAT", "TR_LINK.DAT", "TR_NAME.DAT"})
        std::filesystem::remove(toll_.folder + "/" + name);
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    EXPECT_EQ(HOST(KVR_DIS_IsFareExist)(), 0);
    EXPECT_EQ(HOST(KVR_DIS_FareOpen)(), nullptr);
    const Pair to = PairOf(trips_[0].to);
    const Pair from = PairOf(trips_[0].from);
    ASSERT_EQ(HOST(KVR_DIS_CalcRoute)(from.pref, from.id, to.pref, to.id, 0), 1);
    FareSummary summary;
    std::memset(&summary, 0x5A, sizeof summary);
    const FareSummary before = summary;
    EXPECT_EQ(HOST(KVR_DIS_CalcTollRoadFare)(to.pref, to.id, &summary), 0);
    EXPECT_EQ(std::memcmp(&summary, &before, sizeof summary), 0);
    // The detail file receives its header only.
    const std::string file = Path("detail.csv");
    // The header is written before the walk state turns out to be missing, so the file holds the
    // header alone and its only CR LF is at the very end.
    EXPECT_EQ(HOST(KVR_DIS_CalcTollRoadFareDetail)(to.pref, to.id, file.c_str()), 0);
    EXPECT_EQ(weq::test::ReadAll(file).find("\r\n"), weq::test::ReadAll(file).size() - 2);
}

// Two walks into one file: one header, then each walk's rows, whose steps add up
// to its total row, and the totals are the oracle's.
TEST_F(HostFares, DetailFileTwiceHasOneHeaderAndStepsAddingUpToEachTotal) {
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    const std::string file = Path("detail.csv");
    std::vector<OracleFares> wants;
    for (size_t k = 0; k < 2; ++k) {
        const TollTrip &trip = trips_[k];
        wants.push_back(Route(trip, Search::kTime));
        const Pair to = PairOf(trip.to);
        // The second walk goes through the Hiway export, so both entries must append to one file
        // and share its header.
        auto *detail = k == 0 ? HOST(KVR_DIS_CalcTollRoadFareDetail) : HOST(KVR_DIS_CalcHiwayFareDetail);
        ASSERT_EQ(detail(to.pref, to.id, file.c_str()), 1);
    }
    std::istringstream in(weq::test::ReadAll(file));
    std::string line;
    // getline strips only the LF, so every line keeps its trailing CR.
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line,
              "\"入道路名\",\"入口ＩＣ\",\"出道路名\",\"出口ＩＣ\",\"二輪・軽\",\"普通車\",\"中型車\",\"大型車\","
              "\"特大車\",\"距離\"\r");
    size_t walk = 0, steps = 0;
    int64_t sum[5] = {};
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        EXPECT_EQ(line.find("入道路名"), std::string::npos) << "one header only";
        size_t at = 0;
        // Skips the opening and closing quotes of the four names; the comma after the last quote
        // is dropped by the +1 below.
        for (int q = 0; q < 8; ++q) at = line.find('"', at) + 1;
        std::stringstream numbers(line.substr(at + 1));
        int64_t v[5];
        char comma;
        double distance;
        // Five fares and then the distance, each after a single comma.
        numbers >> v[0] >> comma >> v[1] >> comma >> v[2] >> comma >> v[3] >> comma >> v[4] >> comma >> distance;
        ASSERT_LT(walk, wants.size()) << line;
        // A row with four empty names is the total row: it must equal both the running sum of its
        // walk's segment rows and the oracle's totals, and it resets the sums for the next walk.
        if (line.rfind("\"\",\"\",\"\",\"\",", 0) == 0) {
            EXPECT_EQ(steps, wants[walk].steps.size());
            for (size_t c = 0; c < 5; ++c) {
                EXPECT_EQ(v[c], sum[c]) << line;
                EXPECT_EQ(v[c], wants[walk].totals[c]) << line;
            }
            char want_distance[64];
            // The distance must appear with one decimal place before the CR, for example 12.5 as
            // ",12.5\r".
            std::snprintf(want_distance, sizeof want_distance, ",%.1f\r", wants[walk].distance);
            EXPECT_NE(line.find(want_distance), std::string::npos) << line;
            ++walk;
            steps = 0;
            for (int64_t &s : sum) s = 0;
        } else {
            for (size_t c = 0; c < 5; ++c) sum[c] += v[c];
            ++steps;
        }
    }
    EXPECT_EQ(walk, 2u);
}

TEST_F(HostFares, DefaultDetailFileIsInTheTemporaryFolder) {
    // With or without a trailing separator on the folder, the result has exactly one '/' before
    // the name.
    for (const std::string &tmp : {temp_, temp_ + "/"}) {
        SetEnv("TMPDIR", tmp);
        for (auto *name : {HOST(KVR_DIS_GetTollRoadFareFileName), HOST(KVR_DIS_GetHiwayFareFileName)}) {
            char out[260];
            // The 'x' filling shows that the name is NUL-terminated within the 260 bytes.
            std::memset(out, 'x', sizeof out);
            EXPECT_EQ(name(out), 0);
            EXPECT_EQ(std::string(out), temp_ + "/_PayOut.TXT") << tmp;
        }
    }
    // A folder of 301 characters cannot fit in 260 bytes together with the name, so the status
    // must be negative.
    SetEnv("TMPDIR", "/" + std::string(300, 'd'));
    char out[260];
    EXPECT_LT(HOST(KVR_DIS_GetTollRoadFareFileName)(out), 0) << "a cut path";
}

}  // namespace
}  // namespace kvr::test
