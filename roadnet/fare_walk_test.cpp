// The fare walk on hand-made toll tables through the caller's link list: each
// sequence of IC types gives its steps (result and record fields) and totals;
// the ownership of the walk list, the zeroed gate steps, the bounds of keys and
// names, the wrapping totals and the refusals of a bad load.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "roadnet/fare_tables.h"
#include "roadnet/fare_walk.h"
#include "roadnet/lib_object.h"
#include "testing/roadnet_test.h"
#include "testing/toll_data.h"

namespace kvr::test {
namespace {

// Walks hand-made toll tables through the caller-link-list entries and checks each step's result
// and record fields, then the totals. Values turns a standard fare s into six class values by
// integer arithmetic: 1000 gives 800, 1000, 1200, 1600, 2700 and a fixed 99. HandTables builds
// seventeen ICs on link codes 101 to 117, with names and a few pair and flat fares. FareWalk
// writes those tables into its own folder and opens one object's fare state, so Open must run
// before any walk. Each WalkCase lists the steps that must return 1 and the summed FareS; the loop
// compares them, and the other tests cover totals, list ownership, bad lists, field bounds,
// wrapping and broken files.
FareValues Values(int32_t s) { return {s * 8 / 10, s, s * 12 / 10, s * 16 / 10, s * 27 / 10, 99}; }

// One TR_LINK.DAT entry of the hand tables: its link code, its second key under road key R1, and
// its IC type.
struct Ic {
    double code;
    const char *key;
    int16_t type;
};

// Keys "R1"/key; names "<key>出入口" on road "道路<key>".
const Ic kIcs[] = {
    {101, "A", 1},  {102, "B", 2},  {103, "C", 7},  {104, "D", 7},   {105, "G", 15}, {106, "N", 9},
    {107, "X", 16}, {108, "P", 5},  {109, "Q", 4},  {110, "S", 6},   {111, "T", 8},  {112, "U", 10},
    {113, "F", 3},  {114, "Z", 2},  {115, "E", 11}, {116, "W", 12},  {117, "K", 13},
};

// Links and names are pushed in the same order, one each per IC, so the name count equals the link
// count, which the load checks.
TollTables HandTables() {
    TollTables t;
    for (const Ic &ic : kIcs) {
        t.links.push_back(MakeFareLink(ic.code, "R1", ic.key, ic.type));
        t.names.push_back(MakeFareName(std::string("道路") + ic.key, std::string(ic.key) + "出入口", ic.code, ic.code / 2));
    }
    // Pair fares by entry and exit key, with the distance last. B to A is stored against the walk
    // direction A to B and must still be found, while E to W is stored in walk order.
    t.pairs = {MakeFareTwo("R1", "B", "R1", "A", Values(1000), 10.5), MakeFareTwo("R1", "C", "R1", "D", Values(700), 7),
               MakeFareTwo("R1", "A", "R1", "G", Values(1200), 12), MakeFareTwo("R1", "A", "R1", "D", Values(800), 8),
               MakeFareTwo("R1", "E", "R1", "W", Values(500), 5), MakeFareTwo("R1", "X", "R1", "B", Values(300), 3)};
    // The index is built from the finished pair list, so it must follow any change to the pairs.
    t.index = IndexOfPairs(t.pairs);
    // Only Q, S and F get flat fares; K (type 13) has none, and the case "3 flat, 13 without a
    // flat record" relies on that.
    t.flats = {MakeFareThree("R1", "Q", Values(150), 1.5), MakeFareThree("R1", "S", Values(250), 2.5),
               MakeFareThree("R1", "F", Values(400), 4)};
    return t;
}

// One expected step. A type of 0 with empty names and code 0 marks a gate step, whose record must
// stay all zero.
struct Step {
    uint16_t type;
    const char *entry;  // IC names, "" none
    const char *exit;
    int32_t fare;  // FareS
    double code;
};

struct WalkCase {
    const char *what;
    std::vector<double> links;
    std::vector<Step> steps;  // every step that returns 1, in order
    int32_t total;            // FareS of the totals
};

// The IC name HandTables wrote for a key; an empty key expects an empty name.
std::string Name(const char *key) { return key[0] == '\0' ? "" : std::string(key) + "出入口"; }

class FareWalk : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        folder_ = Folder("toll");
        std::filesystem::create_directories(folder_);
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, folder_.c_str()), 1);
    }
    void TearDown() override {
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    // A failed open prints the log, so the reason a load refused the tables is visible.
    void Open(const TollTables &t) {
        ASSERT_TRUE(WriteTollTables(folder_, t));
        ASSERT_EQ(KVR50_TOLL_FareOpen(o_), 1) << LogText();
    }
    std::string folder_;
    LibObject *o_ = nullptr;
};

TEST_F(FareWalk, StepsAndTotalsByIcType) {
    Open(HandTables());
    // Each case walks its own list from scratch. Type 16 shows both behaviours: with a gate held
    // it only drops the gate and A's entry pays A to B (1000), and without a gate it enters at X
    // and pays X to B (300).
    const WalkCase cases[] = {
        {"entry then exit, pair stored the other way", {101, 102}, {{2, "A", "B", 1000, 102}}, 1000},
        {"entry 11 then exit 12, pair stored this way", {115, 116}, {{12, "E", "W", 500, 116}}, 500},
        {"links not in the table are passed over", {999, 101, 998, 102, 997}, {{2, "A", "B", 1000, 102}}, 1000},
        {"exit without entry", {102}, {}, 0},
        {"missing pair drops the entry", {101, 114, 102}, {}, 0},
        {"7 enters, then 7 exits", {103, 104}, {{7, "C", "D", 700, 104}}, 700},
        {"gate then 9: exit at the gate", {101, 105, 106}, {{0, "", "", 0, 0}, {15, "A", "G", 1200, 106}}, 1200},
        {"gate then 16 drops the gate, entry stays", {101, 105, 107, 102},
         {{0, "", "", 0, 0}, {0, "", "", 0, 0}, {2, "A", "B", 1000, 102}}, 1000},
        {"16 without a gate enters", {107, 102}, {{2, "X", "B", 300, 102}}, 300},
        {"5 then 4: names, then the flat fare", {108, 109}, {{5, "P", "", 0, 108}, {4, "Q", "", 150, 109}}, 150},
        {"4 alone: exit names", {109}, {{4, "", "Q", 0, 109}}, 0},
        {"9 alone: exit names", {106}, {{9, "", "N", 0, 106}}, 0},
        {"6 alone: flat fare", {110}, {{6, "S", "", 250, 110}}, 250},
        {"5 then 6: names twice", {108, 110}, {{5, "P", "", 0, 108}, {6, "S", "", 0, 110}}, 0},
        {"8 and 10: entry names", {111, 112}, {{8, "T", "", 0, 111}, {10, "U", "", 0, 112}}, 0},
        {"3 flat, 13 without a flat record", {113, 117}, {{3, "F", "", 400, 113}}, 400},
        {"two rides add up", {101, 102, 113, 103, 104}, {{2, "A", "B", 1000, 102}, {3, "F", "", 400, 113},
                                                        {7, "C", "D", 700, 104}}, 2100},
    };
    for (const WalkCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> links = c.links;
        std::vector<Step> got;
        FareRecord r;
        std::memset(&r, 0x5A, sizeof r);  // stale bytes a step must not leave
        int32_t more = KVR50_TOLL_GetFirstFareLK(o_, static_cast<int32_t>(links.size()), links.data(), &r);
        // The 50-step cap turns a walk that never ends into a failure instead of a hang.
        for (size_t k = 0; more == 1 && k < 50; ++k) {
            ASSERT_LT(got.size(), c.steps.size()) << "extra step";
            const Step &want = c.steps[got.size()];
            EXPECT_EQ(r.unICType, want.type);
            EXPECT_EQ(r.dLinkCode, want.code);
            // Steps that only name an exit (types 4 and 9 alone) are checked on the exit field;
            // all other steps are checked on entry and then exit.
            const bool exit_only = want.entry[0] == '\0' && want.exit[0] != '\0';
            EXPECT_EQ(std::string(exit_only ? r.szExitICName : r.szEntryICName),
                      Name(exit_only ? want.exit : want.entry));
            if (!exit_only) { EXPECT_EQ(std::string(r.szExitICName), Name(want.exit)); }
            EXPECT_EQ(r.FareS, want.fare);
            // FareEtc carries the sixth value, 99, only on steps that charged a fare.
            EXPECT_EQ(r.FareEtc, want.fare != 0 ? 99 : 0);
            if (want.type == 0) {
                const FareRecord zero{};
                EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0) << "a gate step leaves a zeroed record";
            }
            got.push_back(want);
            std::memset(&r, 0x5A, sizeof r);
            more = KVR50_TOLL_GetNextFare(o_, &r);
        }
        EXPECT_EQ(got.size(), c.steps.size());
        FareRecord total;
        ASSERT_EQ(KVR50_TOLL_GetTotalFare(o_, &total), 1);
        EXPECT_EQ(total.FareS, c.total);
        EXPECT_EQ(total.FareEtc, 0) << "the sixth value is reported, not summed";
        // The totals record carries no IC names.
        EXPECT_EQ(total.szEntryICName[0], '\0');
        // The object's other entries see the same walk.
        FareRecord again;
        EXPECT_EQ(KVR50_DDIJ_GetTotalFare(o_, &again), 1);
        EXPECT_EQ(std::memcmp(&again, &total, sizeof total), 0);
        // Once the walk has ended, the DDIJ next step also gives 0.
        EXPECT_EQ(KVR50_DDIJ_GetNextFare(o_, &again), 0);
    }
}

TEST_F(FareWalk, TotalsAddTheFiveClassesAndTheDistance) {
    Open(HandTables());
    std::vector<double> links = {101, 102, 113};
    // Steps accept a null record; only the totals are read in this test.
    ASSERT_EQ(KVR50_TOLL_GetFirstFareLK(o_, 3, links.data(), nullptr), 1);
    while (KVR50_TOLL_GetNextFare(o_, nullptr)) {
    }
    FareRecord t;
    ASSERT_EQ(KVR50_TOLL_GetTotalFare(o_, &t), 1);
    const FareValues a = Values(1000), b = Values(400);
    EXPECT_EQ(t.FareSS, a.fareSS + b.fareSS);
    EXPECT_EQ(t.FareM, a.fareM + b.fareM);
    EXPECT_EQ(t.FareL, a.fareL + b.fareL);
    EXPECT_EQ(t.FareLL, a.fareLL + b.fareLL);
    // 10.5 from the B to A pair plus 4 from flat F gives 14.5.
    EXPECT_DOUBLE_EQ(t.dDistance, 14.5);
    // A new walk starts its totals from zero.
    ASSERT_EQ(KVR50_TOLL_GetFirstFareLK(o_, 1, links.data() + 2, nullptr), 1);
    ASSERT_EQ(KVR50_TOLL_GetTotalFare(o_, &t), 1);
    EXPECT_EQ(t.FareS, 400);
}

TEST_F(FareWalk, TheCallersListStaysTheCallers) {
    Open(HandTables());
    // Allocated with new[] so that the test's own delete[] is the only free of this array.
    auto *links = new double[2]{101, 102};
    FareRecord r{};
    ASSERT_EQ(KVR50_TOLL_GetFirstFareLK(o_, 2, links, &r), 1);
    // A first step over the last route (there is none) and the close must not free
    // the caller's array.
    EXPECT_EQ(KVR50_TOLL_GetFirstFare(o_, 1.0e11, 0, &r), 0);
    ASSERT_EQ(KVR50_TOLL_GetFirstFareLK(o_, 2, links, &r), 1);
    EXPECT_EQ(KVR50_TOLL_FareCloseLK(o_), 1);
    // Closing the link-list walk removes the whole fare state, not just the walk.
    EXPECT_EQ(o_->lpFare, nullptr);
    EXPECT_EQ(links[1], 102.0);
    delete[] links;
    // With no state left, a next step and a second close both give 0.
    EXPECT_EQ(KVR50_TOLL_GetNextFare(o_, &r), 0);
    EXPECT_EQ(KVR50_TOLL_FareClose(o_), 0);
}

TEST_F(FareWalk, EmptyAndBadListsWalkNothing) {
    Open(HandTables());
    FareRecord r{};
    double one = 101;
    // A null array, a negative count and a zero count each start no walk and return 0.
    EXPECT_EQ(KVR50_TOLL_GetFirstFareLK(o_, 5, nullptr, &r), 0);
    EXPECT_EQ(KVR50_TOLL_GetFirstFareLK(o_, -3, &one, &r), 0);
    EXPECT_EQ(KVR50_TOLL_GetFirstFareLK(o_, 0, &one, &r), 0);
    EXPECT_EQ(KVR50_TOLL_GetNextFare(o_, &r), 0);
    EXPECT_EQ(KVR50_TOLL_GetTotalFare(o_, nullptr), 0);
    // Opening again replaces the state.
    ASSERT_EQ(KVR50_TOLL_FareOpen(o_), 1);
    EXPECT_EQ(KVR50_TOLL_FareClose(o_), 1);
    // Without a state every walk entry gives 0.
    EXPECT_EQ(KVR50_TOLL_GetFirstFareLK(o_, 1, &one, &r), 0);
    EXPECT_EQ(KVR50_TOLL_GetTotalFare(o_, &r), 0);
    EXPECT_EQ(KVR50_DDIJ_GetFirstFare(o_, 1.0e11, &r), 0);
}

TEST_F(FareWalk, KeysAndNamesAreReadWithinTheirFields) {
    TollTables t;
    // Keys of all 8 bytes and names of all 32 bytes, none terminated.
    FareLink in = MakeFareLink(1, "", "", 1), out = MakeFareLink(2, "", "", 2);
    std::memcpy(in.key1, "ABCDEFGH", 8);
    std::memcpy(in.key2, "IJKLMNOP", 8);
    std::memcpy(out.key1, "ABCDEFGH", 8);
    std::memcpy(out.key2, "QRSTUVWX", 8);
    t.links = {in, out};
    FareName name = MakeFareName("", "");
    std::memset(name.roadName, 'r', 32);
    std::memset(name.icName, 'i', 32);
    t.names = {name, name};
    FareTwo pair = MakeFareTwo("", "", "", "", Values(100), 1);
    std::memcpy(pair.fromKey1, in.key1, 8);
    std::memcpy(pair.fromKey2, in.key2, 8);
    std::memcpy(pair.toKey1, out.key1, 8);
    std::memcpy(pair.toKey2, out.key2, 8);
    t.pairs = {pair};
    t.index = IndexOfPairs(t.pairs);
    // One flat record with keys the walk never meets, so the flat table is non-empty and the load
    // accepts it.
    t.flats = {MakeFareThree("x", "y", Values(1), 0)};
    Open(t);
    std::vector<double> links = {1, 2};
    FareRecord r;
    ASSERT_EQ(KVR50_TOLL_GetFirstFareLK(o_, 2, links.data(), &r), 1);
    EXPECT_EQ(r.FareS, 100);
    // The 32 unterminated bytes come back as 31, so the record's name stays terminated within its
    // field.
    EXPECT_EQ(std::string(r.szEntryRoadName), std::string(31, 'r'));
    EXPECT_EQ(std::string(r.szExitICName), std::string(31, 'i'));
}

TEST_F(FareWalk, TotalsWrapInsteadOfOverflowing) {
    TollTables t = HandTables();
    // Two steps of INT32_MAX each give 2 × 2147483647 = 4294967294, which wraps in 32 bits to -2.
    t.flats = {MakeFareThree("R1", "F", {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, 1)};
    Open(t);
    std::vector<double> links = {113, 113};
    ASSERT_EQ(KVR50_TOLL_GetFirstFareLK(o_, 2, links.data(), nullptr), 1);
    ASSERT_EQ(KVR50_TOLL_GetNextFare(o_, nullptr), 1);
    FareRecord total;
    ASSERT_EQ(KVR50_TOLL_GetTotalFare(o_, &total), 1);
    EXPECT_EQ(total.FareS, -2);
}

TEST_F(FareWalk, BadTablesLeaveNoFareState) {
    struct Bad {
        const char *what;
        const char *file;
        int64_t size;  // -1 removes the file
        const char *log;
    };
    // Each case breaks one file of a freshly written set. The open must then fail, leave lpFare
    // null and log the loader's error.
    const Bad cases[] = {
        {"missing pair table", "TR_FARE2.DAT", -1, "[Error in KVR_TOLL_LoadPayData]"},
        {"empty index", "TR_FARE2.IDX", 0, "[Error in KVR_TOLL_LoadPayData]"},
        {"flat table not whole records", "TR_FARE3.DAT", 65, "[Error in KVR_TOLL_LoadPayData]"},
        {"names and links disagree", "TR_NAME.DAT", 128, "[Error in KVR_TOLL_LoadPayData]"},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.what);
        // The tables are rewritten each round, so only the current case's file is broken.
        ASSERT_TRUE(WriteTollTables(folder_, HandTables()));
        const std::string path = folder_ + "/" + c.file;
        if (c.size < 0)
            std::filesystem::remove(path);
        else
            std::filesystem::resize_file(path, static_cast<uintmax_t>(c.size));
        EXPECT_EQ(KVR50_TOLL_FareOpen(o_), 0);
        EXPECT_EQ(o_->lpFare, nullptr);
        EXPECT_NE(LogText().find(c.log), std::string::npos) << LogText();
    }
}

}  // namespace
}  // namespace kvr::test
