// Toll fares end to end: a generated network with the toll model's tables,
// built and loaded; routes between IC links and over barriers give per-class
// totals equal to the model's oracle through every entry (step by step, at once,
// the detail file, the default object, an attached object), on ordinary and
// traffic-rule loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "formats/real_code.h"
#include "roadnet/default_object.h"
#include "roadnet/lib_object.h"
#include "testing/generated_network.h"
#include "testing/roadnet_test.h"
#include "testing/toll_data.h"

namespace kvr::test {
namespace {

// Gives each test a generated toll network, built in the folder "net" with 1600 and 5 as its
// parameters, together with its model and fare tables. Every object made through Load, or pushed
// by a test, is kept in objects_ and deleted in TearDown.
class FaresEndToEnd : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        TollNetwork toll;
        ASSERT_TRUE(BuildTollWorkNetwork(Folder("net"), 1600, 5, &toll));
        folder_ = toll.folder;
        net_ = std::move(toll.network);
        model_ = std::move(toll.model);
        // The tables go into the network's own folder after the build, so a later Load finds both
        // the network and the tables.
        ASSERT_TRUE(WriteTollTables(folder_, TablesOf(model_)));
    }
    void TearDown() override {
        // Attached objects are deleted here too, and the default object is released last.
        for (LibObject *o : objects_) KVR50_ADMN_DeleteLibObject(o);
        ReleaseDefaultObject();
        RoadnetTest::TearDown();
    }
    // The mode goes straight to the loader: the tests use 0x1000 for ordinary loads and 0x2000 for
    // traffic-rule loads.
    LibObject *Load(uint32_t mode) {
        LibObject *o = KVR50_ADMN_CreateLibObject();
        objects_.push_back(o);
        // EXPECT is used rather than ASSERT because the function returns a value; a failure is
        // recorded and the object is still returned.
        EXPECT_EQ(KVR50_ADMN_SetWorkDir(o, folder_.c_str()), 1);
        // The library log is printed with a failed load.
        EXPECT_EQ(KVR50_DDIJ_LoadRoadNetworksEx(o, mode), 1) << LogText();
        // Loading this folder must create the fare state.
        EXPECT_NE(o->lpFare, nullptr);
        return o;
    }
    // The trip list is rebuilt from the network and the model on each call.
    std::vector<TollTrip> Trips() const { return TollTrips(net_, model_); }
    std::vector<double> RouteLinks(LibObject *o, double to, bool trf) {
        // count passes in the capacity of 40000 and receives the number of links written.
        std::vector<double> links(40000);
        int32_t count = static_cast<int32_t>(links.size());
        const int32_t result = trf ? KVR50_DDIJ_GetCalcRouteLinkTrf(o, to, &count, links.data(), 0)
                                   : KVR50_DDIJ_GetCalcRouteLink(o, to, &count, links.data(), 0);
        EXPECT_EQ(result, 0);
        // A result of 2 yields no links; otherwise the vector is trimmed to the count returned.
        links.resize(static_cast<size_t>(result == 2 ? 0 : count));
        return links;
    }

    std::string folder_;
    netgen::Network net_;
    TollModel model_;
    std::vector<LibObject *> objects_;
};

// The oracle's totals are in class order: index 0 is FareSS up to index 4 for FareLL. FareEtc must
// be 0, and the distance must match within a few units in the last place.
void ExpectTotals(const OracleFares &want, const TollFareSummary &got) {
    EXPECT_EQ(got.FareSS, want.totals[0]);
    EXPECT_EQ(got.FareS, want.totals[1]);
    EXPECT_EQ(got.FareM, want.totals[2]);
    EXPECT_EQ(got.FareL, want.totals[3]);
    EXPECT_EQ(got.FareLL, want.totals[4]);
    EXPECT_EQ(got.FareEtc, 0);
    EXPECT_DOUBLE_EQ(got.dDistance, want.distance);
}

TEST_F(FaresEndToEnd, TotalsEqualTheModelThroughEveryEntry) {
    LibObject *o = Load(0x1000);
    LibObject *attached = KVR50_ADMN_CreateLibObject();
    objects_.push_back(attached);
    // Attaching shares the loaded network, but the attached object must get fare state of its own.
    ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(attached, o), 1);
    ASSERT_NE(attached->lpFare, nullptr);
    EXPECT_NE(attached->lpFare, o->lpFare);
    // The default object loads the same folder for the entries that take no object.
    LibObject *shared = TakeDefaultObject();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(shared, folder_.c_str()), 1);
    ASSERT_EQ(KVR50_DDIJ_LoadRoadNetworks(shared), 1);
    ASSERT_NE(KVR_TOLL_FareOpen(), nullptr);
    EXPECT_EQ(KVR50_TOLL_IsFareExist(o), 1);
    EXPECT_EQ(KVR_ADMN_IsFareExist(), 1);

    int tolled = 0, barriers = 0, steps_seen = 0, across = 0;
    for (const TollTrip &trip : Trips()) {
        SCOPED_TRACE(std::to_string(trip.from) + " -> " + std::to_string(trip.to));
        ASSERT_EQ(KVR50_DDIJ_CalcRoute(o, trip.from, trip.to, 0), 1);
        // The oracle prices the links of the route the library itself calculated, so both sides
        // price one and the same path.
        const OracleFares want = TollOracle(model_, RouteLinks(o, trip.to, false));
        // Counts the routes that charge the ordinary class anything.
        tolled += want.totals[1] > 0;
        // A step with no exit IC is a barrier step.
        for (const OracleFareStep &s : want.steps) barriers += s.exitIc.empty();

        TollFareSummary at_once{};
        ASSERT_EQ(KVR50_DDIJ_CalcTollRoadFare(o, trip.to, &at_once), 1);
        ExpectTotals(want, at_once);

        // Step by step: the reporting steps are the oracle's.
        FareRecord r{};
        std::vector<FareRecord> steps;
        // A return of 1 means the record was filled. The loop keeps each such record and stops at
        // the first other result.
        for (int32_t more = KVR50_DDIJ_GetFirstFare(o, trip.to, &r); more == 1; more = KVR50_DDIJ_GetNextFare(o, &r))
            steps.push_back(r);
        ASSERT_EQ(steps.size(), want.steps.size());
        for (size_t k = 0; k < steps.size(); ++k) {
            EXPECT_EQ(steps[k].dLinkCode, want.steps[k].linkCode);
            EXPECT_EQ(steps[k].FareS, want.steps[k].fares.fareS);
            EXPECT_EQ(steps[k].FareEtc, want.steps[k].fares.fareEtc);
            EXPECT_EQ(std::string(steps[k].szEntryICName), want.steps[k].entryIc);
            EXPECT_EQ(std::string(steps[k].szExitICName), want.steps[k].exitIc);
            // Counts steps that leave on a named road different from the one they entered on.
            across += steps[k].szExitRoadName[0] != '\0' &&
                      std::strcmp(steps[k].szEntryRoadName, steps[k].szExitRoadName) != 0;
        }
        steps_seen += static_cast<int>(steps.size());

        // The same route on the attached object and on the default object.
        ASSERT_EQ(KVR50_DDIJ_CalcRoute(attached, trip.from, trip.to, 0), 1);
        // The attached object calculates its own route over the shared network and must give the
        // same totals.
        TollFareSummary other{};
        ASSERT_EQ(KVR50_DDIJ_CalcTollRoadFare(attached, trip.to, &other), 1);
        ExpectTotals(want, other);
        ASSERT_EQ(KVR50_DDIJ_CalcRoute(shared, trip.from, trip.to, 0), 1);
        other = {};
        // The entry without an object prices the route last calculated on the default object.
        ASSERT_EQ(KVR_DDIJ_CalcTollRoadFare(trip.to, &other), 1);
        ExpectTotals(want, other);
        FareRecord twin{};
        ASSERT_EQ(KVR_TOLL_GetFareAtOnce(nullptr, trip.to, 0, &twin), 1);
        // Only the largest class is compared on the at-once record.
        EXPECT_EQ(twin.FareLL, want.totals[4]);
    }
    // These floors make sure the generated trips really reach tolls, barriers, several steps and a
    // change of road. Without them the equality checks above could pass on routes that charge
    // nothing.
    EXPECT_GE(tolled, 3) << "routes must ride the toll roads";
    EXPECT_GE(barriers, 1) << "routes must pass a barrier";
    EXPECT_GE(steps_seen, 4);
    EXPECT_GE(across, 1) << "a route must ride from one highway over the junction road to another";
}

TEST_F(FaresEndToEnd, TrafficRuleRoutesWalkTheirOwnLinks) {
    // The traffic-rule load is paired with the Trf route and the Trf link getter.
    LibObject *o = Load(0x2000);
    int tolled = 0;
    for (const TollTrip &trip : Trips()) {
        ASSERT_EQ(KVR50_DDIJ_CalcRouteTrf(o, trip.from, trip.to, 0), 1);
        const OracleFares want = TollOracle(model_, RouteLinks(o, trip.to, true));
        TollFareSummary got{};
        // The fare entry is the ordinary one, now applied after a Trf route.
        ASSERT_EQ(KVR50_DDIJ_CalcTollRoadFare(o, trip.to, &got), 1);
        ExpectTotals(want, got);
        tolled += want.totals[1] > 0;
    }
    EXPECT_GE(tolled, 3);
}

TEST_F(FaresEndToEnd, DetailLinesAddUpToTheTotalLine) {
    LibObject *o = Load(0x1000);
    // The lines for every trip go into this one file, and the reads below expect a single header
    // line first.
    const std::string file = Folder("detail.csv");
    int lines_seen = 0;
    for (const TollTrip &trip : Trips()) {
        ASSERT_EQ(KVR50_DDIJ_CalcRoute(o, trip.from, trip.to, 0), 1);
        ASSERT_EQ(KVR50_DDIJ_CalcTollRoadFareDetail(o, trip.to, file.c_str(), 0), 1);
    }
    std::ifstream in(file, std::ios::binary);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    // The first header field is compared byte for byte.
    EXPECT_EQ(line.substr(0, 10), "\"入道路名\"");
    // Running per-class sums over the detail lines since the last total line.
    int64_t sum[6] = {};
    int totals = 0;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty());
        // Lines end in CR LF; getline drops only the LF.
        EXPECT_EQ(line.back(), '\r');
        // The four quoted names hold no comma; the numbers follow.
        size_t at = 0;
        // Stops just past the eighth quote, which closes the fourth name; the +1 below then skips
        // the comma after it.
        for (int q = 0; q < 8; ++q) at = line.find('"', at) + 1;
        std::stringstream numbers(line.substr(at + 1));
        int64_t v[5];
        char comma;
        double distance;
        numbers >> v[0] >> comma >> v[1] >> comma >> v[2] >> comma >> v[3] >> comma >> v[4] >> comma >> distance;
        // A total line starts with four empty quoted names.
        const bool total_line = line.rfind("\"\",\"\",\"\",\"\",", 0) == 0;
        if (total_line) {
            // Each total must equal the sum of the detail lines since the previous total, after
            // which the sums restart at zero.
            for (int k = 0; k < 5; ++k) EXPECT_EQ(v[k], sum[k]) << line;
            ++totals;
            for (int64_t &s : sum) s = 0;
        } else {
            for (int k = 0; k < 5; ++k) sum[k] += v[k];
            ++lines_seen;
        }
    }
    // There is exactly one total line per trip.
    EXPECT_EQ(totals, static_cast<int>(Trips().size()));
    EXPECT_GE(lines_seen, 3);
}

// With flag 0x80 the detail file is the comma file with TABs between its fields
// (the toll names hold no comma); a path that cannot be opened writes nothing.
TEST_F(FaresEndToEnd, DetailFileWithTabsAndAPathThatCannotBeOpened) {
    LibObject *o = Load(0x1000);
    const std::string commas = Folder("detail.csv"), tabs = Folder("detail.txt");
    for (const TollTrip &trip : Trips()) {
        ASSERT_EQ(KVR50_DDIJ_CalcRoute(o, trip.from, trip.to, 0), 1);
        ASSERT_EQ(KVR50_DDIJ_CalcTollRoadFareDetail(o, trip.to, commas.c_str(), 0), 1);
        ASSERT_EQ(KVR50_DDIJ_CalcTollRoadFareDetail(o, trip.to, tabs.c_str(), 0x80), 1);
    }
    const std::string with_commas = weq::test::ReadAll(commas), with_tabs = weq::test::ReadAll(tabs);
    // rfind at position 0 tests whether the tab file starts with the ten quoted header fields
    // separated by tabs and ending in CR LF.
    EXPECT_EQ(with_tabs.rfind("\"入道路名\"\t\"入口ＩＣ\"\t\"出道路名\"\t\"出口ＩＣ\"\t\"二輪・軽\"\t\"普通車\"\t\"中型車\"\t"
                              "\"大型車\"\t\"特大車\"\t\"距離\"\r\n",
                              0),
              0u);
    std::string expected = with_commas;
    int lines = 0;
    // Turns every comma of the comma file into a tab. Each finished line must then hold 9 tabs,
    // that is, 10 fields.
    for (size_t at = 0, start = 0; at < expected.size(); ++at) {
        if (expected[at] == ',') expected[at] = '\t';
        if (expected[at] != '\n') continue;
        EXPECT_EQ(std::count(expected.begin() + static_cast<long>(start), expected.begin() + static_cast<long>(at), '\t'), 9)
            << "line " << lines;
        start = at + 1;
        ++lines;
    }
    // The header plus one total line per trip already gives more lines than there are trips.
    EXPECT_GT(lines, static_cast<int>(Trips().size()));
    EXPECT_EQ(with_tabs, expected);

    // The missing subfolder is never created, so the open fails.
    const std::string nowhere = Folder("missing/detail.csv");
    ASSERT_EQ(KVR50_DDIJ_CalcRoute(o, Trips()[0].from, Trips()[0].to, 0), 1);
    // The failure returns 0, logs the path and leaves no file behind.
    EXPECT_EQ(KVR50_DDIJ_CalcTollRoadFareDetail(o, Trips()[0].to, nowhere.c_str(), 0x80), 0);
    EXPECT_NE(LogText().find("[File Error in KVR_DIS_CalcTollRoadFareDetail] Can't open the output file (" + nowhere +
                             ") !"),
              std::string::npos)
        << LogText();
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// The route-name report read back by Python's csv module as code page 932: every
// row has the header's fields, and the trip's last row holds the route getters'
// time and distance and the oracle's fares.
TEST_F(FaresEndToEnd, RouteNameReportReadsBackWithPythonsCsv) {
    LibObject *o = Load(0x1000);
    const std::vector<TollTrip> trips = Trips();
    ASSERT_GE(trips.size(), 2u);
    std::array<int64_t, 5> fares{};
    int64_t time = 0, dist = 0;
    for (size_t k = 0; k < 2; ++k) {
        // The second leg starts where the first ended, from trips[0].to to trips[1].to. The last
        // row must hold the sums over both legs.
        const TollTrip &trip = k == 0 ? trips[0] : TollTrip{trips[0].to, trips[1].to};
        ASSERT_EQ(KVR50_DDIJ_CalcRoute(o, trip.from, trip.to, 0), 1);
        const OracleFares want = TollOracle(model_, RouteLinks(o, trip.to, false));
        for (size_t c = 0; c < 5; ++c) fares[c] += want.totals[c];
        time += KVR50_DDIJ_GetCalcDSecTime(o, trip.to);
        dist += KVR50_DDIJ_GetCalcDistance(o, trip.to);
        ASSERT_EQ(KVR50_DDIJ_OutputCalcRouteName(o, trip.to, 0x1B), 1);
    }
    // Python reads the report as code page 932, rejects rows of uneven length, and prints the last
    // row's SE, TIME and DIST followed by the five fares.
    const std::string script =
        "import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],encoding='cp932',newline='')))\n"
        "n=len(rows[0])\n"
        "assert all(len(r)==n for r in rows), 'ragged rows'\n"
        "last=dict(zip(rows[0],rows[-1]))\n"
        "print(last['SE'],last['TIME'],last['DIST'],last['FareSS'],last['FareS'],last['FareM'],last['FareL'],last['FareLL'])\n";
    weq::test::WriteText(Folder("read.py"), script);
    // The report file is the one the object names in szRouteNameFile.
    const std::string command = "python3 " + Folder("read.py") + " " + o->szRouteNameFile;
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char out[256] = {};
    const bool got = std::fgets(out, sizeof out, pipe) != nullptr;
    // A nonzero exit status, such as a failed assert or no python3, fails here and shows any
    // output.
    ASSERT_EQ(pclose(pipe), 0) << out;
    ASSERT_TRUE(got);
    std::ostringstream want;
    // SE must read 1, and time, distance and fares must be the sums built over the two legs.
    want << "1 " << time << " " << dist << " " << fares[0] << " " << fares[1] << " " << fares[2] << " " << fares[3]
         << " " << fares[4] << "\n";
    EXPECT_EQ(std::string(out), want.str());
    EXPECT_GT(fares[1], 0);
}

TEST_F(FaresEndToEnd, RefusalsAndTheFareFileName) {
    LibObject *o = Load(0x1000);
    TollFareSummary s{};
    FareRecord r{};
    // The code 0.0, a negative code, a null summary, a null object and a null detail path are all
    // refused.
    EXPECT_EQ(KVR50_DDIJ_CalcTollRoadFare(o, 0.5 - 0.5, &s), 0);
    EXPECT_EQ(KVR50_DDIJ_CalcTollRoadFare(o, -3.0, &s), 0);
    EXPECT_EQ(KVR50_DDIJ_CalcTollRoadFare(o, 1.0e11, nullptr), 0);
    EXPECT_EQ(KVR50_DDIJ_GetFirstFare(o, 0.0, &r), 0);
    EXPECT_EQ(KVR50_DDIJ_CalcTollRoadFareDetail(o, 0.0, nullptr, 0), 0);
    // Below 1.0 only the bit patterns of 18-digit codes (below 10^18) are codes:
    // 0.5 is none, in every entry.
    EXPECT_EQ(KVR50_DDIJ_CalcTollRoadFare(o, 0.5, &s), 0);
    EXPECT_EQ(KVR50_DDIJ_GetFirstFare(o, 0.5, &r), 0);
    EXPECT_EQ(KVR50_DDIJ_CalcTollRoadFareDetail(o, 0.5, nullptr, 0), 0);
    // 10^18 built as an 18-digit code is refused, and 10^18 - 1 is accepted.
    EXPECT_EQ(KVR50_DDIJ_CalcTollRoadFare(o, MakeCode(1000000000000000000LL, 18), &s), 0);
    EXPECT_EQ(KVR50_DDIJ_CalcTollRoadFare(o, MakeCode(999999999999999999LL, 18), &s), 1);
    EXPECT_EQ(KVR50_DDIJ_CalcTollRoadFare(nullptr, 1.0e11, &s), 0);
    // No route calculated: the walk cannot have its links.
    EXPECT_EQ(KVR50_TOLL_GetFirstFare(o, net_.nodes[0].nodeCode, 0, &r), 0);
    // The refusal leaves this message in the log.
    EXPECT_NE(LogText().find("Error in Getting the Route Link Code !"), std::string::npos);
    char name[260];
    // Filling with x makes an untouched buffer or a missing terminator show up in the comparison.
    std::memset(name, 'x', sizeof name);
    KVR50_DDIJ_GetTollRoadFareFileName(o, name);
    EXPECT_EQ(std::string(name), std::string(o->szFareFile));
    // Memory size counts the tables of the object that loaded them only.
    LibObject *attached = KVR50_ADMN_CreateLibObject();
    objects_.push_back(attached);
    ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(attached, o), 1);
    EXPECT_GT(KVR50_DDIJ_GetCalcMemorySize(o), KVR50_DDIJ_GetCalcMemorySize(attached));
    // An unload frees the state; the next load makes it again.
    KVR50_DDIJ_UnloadRoadNetworks(o);
    // After the unload the fare state pointer must be null.
    EXPECT_EQ(o->lpFare, nullptr);
}

}  // namespace
}  // namespace kvr::test
