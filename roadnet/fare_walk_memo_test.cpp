// The fare walks as the library runs them (the whole walk at once stepping on
// from the walk states kept along the last search's route tree; step by step
// over the route's links that meet the fare tables) against the step-by-step
// walk over every link of the traced route (the definition): two objects loaded
// from one folder get the same calls, one each way, and must give the same
// results and records and leave the same walk state after every call. The tables are the toll model's,
// and random ones over the network's own links with every IC type (gates held
// from one walk into the next, pending flat fares); searches by time and by
// distance, limited, point to point, on the reverse adjacency and with traffic
// rules; the link tables in memory, in kept-open files and read by name; new
// searches, reloads and abandoned step-by-step walks in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "roadnet/fare_walk.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "testing/generated_network.h"
#include "testing/roadnet_test.h"
#include "testing/toll_data.h"

namespace kvr::test {
namespace {

// Random tables over the loaded network's links: about one link in five an IC of
// any type, keys from a small pool so that most entries find a pair fare, flat
// fares for half the keys.
TollTables RandomTables(LibObject *o, uint32_t seed) {
    std::mt19937 rng(seed);
    static constexpr int16_t kTypes[] = {1, 2, 3, 4, 5, 6, 7, 7, 7, 8, 9, 10, 11, 12, 13, 15, 15, 16, 16};
    const char *keys[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    std::vector<double> codes;
    for (int32_t l = 0; l < LNK_GetLinkCount(o); ++l) codes.push_back(LNK_GetRealLinkCode(o, l));
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    TollTables t;
    for (const double code : codes) {
        if (rng() % 5 != 0) continue;
        const char *key = keys[rng() % 8];
        t.links.push_back(MakeFareLink(code, "R", key, kTypes[rng() % std::size(kTypes)]));
        t.names.push_back(MakeFareName(std::string("道") + key, std::to_string(t.links.size()), code / 1e9,
                                       static_cast<double>(rng() % 1000) / 7.0));
    }
    for (const char *a : keys)
        for (const char *b : keys) {
            if (rng() % 4 == 0) continue;
            const auto yen = static_cast<int32_t>(100 + rng() % 3000);
            t.pairs.push_back(MakeFareTwo("R", a, "R", b, {yen, yen + 1, yen + 2, yen + 3, yen + 4, 7},
                                          static_cast<double>(rng() % 1000) / 3.0));
        }
    t.index = IndexOfPairs(t.pairs);
    for (const char *k : keys)
        if (rng() % 2 == 0) {
            const auto yen = static_cast<int32_t>(50 + rng() % 500);
            t.flats.push_back(MakeFareThree("R", k, {yen, yen, yen, yen, yen, 3}, static_cast<double>(rng() % 100) / 9.0));
        }
    return t;
}

// The walk's part of a fare state: everything but the walk list and the tables.
void ExpectSameWalkState(const FareState &a, const FareState &b) {
    EXPECT_EQ(a.bEntryHeld, b.bEntryHeld);
    EXPECT_EQ(a.bPending, b.bPending);
    EXPECT_EQ(a.bGateHeld, b.bGateHeld);
    EXPECT_EQ(a.lnHeldGate, b.lnHeldGate);
    EXPECT_EQ(0, std::memcmp(a.szEntryKey1, b.szEntryKey1, sizeof a.szEntryKey1));
    EXPECT_EQ(0, std::memcmp(a.szEntryKey2, b.szEntryKey2, sizeof a.szEntryKey2));
    EXPECT_EQ(0, std::memcmp(a.szEntryRoadName, b.szEntryRoadName, sizeof a.szEntryRoadName));
    EXPECT_EQ(0, std::memcmp(a.szEntryICName, b.szEntryICName, sizeof a.szEntryICName));
    EXPECT_EQ(0, std::memcmp(&a.dEntryX, &b.dEntryX, sizeof a.dEntryX));
    EXPECT_EQ(0, std::memcmp(&a.dEntryY, &b.dEntryY, sizeof a.dEntryY));
    EXPECT_EQ(0, std::memcmp(a.lnTotal, b.lnTotal, sizeof a.lnTotal));
    EXPECT_EQ(0, std::memcmp(&a.dTotalDistance, &b.dTotalDistance, sizeof a.dTotalDistance));
}

enum class Search { kTime, kDistance, kTimeLimit, kDistanceLimit, kTarget, kReverse, kTrfTime, kTrfDistance };

class WholeFareWalk : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        TollNetwork toll;
        ASSERT_TRUE(BuildTollWorkNetwork(Folder("net"), 1200, 9, &toll));
        folder_ = toll.folder;
        net_ = std::move(toll.network);
        model_ = std::move(toll.model);
    }
    void TearDown() override {
        SetFareWalkMemoForTest(true);
        for (LibObject *o : objects_) KVR50_ADMN_DeleteLibObject(o);
        RoadnetTest::TearDown();
    }
    LibObject *Load(uint32_t mode) {
        LibObject *o = KVR50_ADMN_CreateLibObject();
        objects_.push_back(o);
        EXPECT_EQ(KVR50_ADMN_SetWorkDir(o, folder_.c_str()), 1);
        EXPECT_EQ(KVR50_DDIJ_LoadRoadNetworksEx(o, mode), 1) << LogText();
        return o;
    }

    // The same calls on both objects: the kept states on `memo`, the step-by-step
    // walk on `literal`; every answer and walk state compared.
    void RunBoth(LibObject *memo, LibObject *literal, uint32_t mode, uint32_t seed) {
        std::mt19937 rng(seed);
        const int32_t n = KVR50_DDIJ_GetNodeNumber(memo);
        ASSERT_GT(n, 100);
        auto code_of = [&](int32_t v) { return KVR50_DDIJ_GetRealNodeCode(memo, v); };
        const bool trf = (mode & 0x1000) == 0;
        const std::vector<Search> searches =
            trf ? std::vector<Search>{Search::kTrfTime, Search::kTrfDistance, Search::kTrfTime}
                : std::vector<Search>{Search::kTime,     Search::kDistance, Search::kTimeLimit, Search::kDistanceLimit,
                                      Search::kTarget,   Search::kReverse,  Search::kTime,      Search::kDistance};
        int walks = 0, tolled = 0, held = 0, steps_seen = 0;
        double from = 0;
        for (size_t round = 0; round < searches.size(); ++round) {
            SCOPED_TRACE(round);
            // Two searches in turn from each origin: different trees, one origin.
            if (round % 2 == 0) from = code_of(static_cast<int32_t>(rng() % n));
            const double target = code_of(static_cast<int32_t>(rng() % n));
            for (LibObject *o : {memo, literal}) {
                switch (searches[round]) {
                    case Search::kTime: ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o, from, 0), 1); break;
                    case Search::kDistance: ASSERT_EQ(KVR50_DDIJ_CalcFullRouteDist(o, from, 0), 1); break;
                    case Search::kTimeLimit: KVR50_DDIJ_CalcFullRouteEx(o, from, 3000, 0); break;
                    case Search::kDistanceLimit: KVR50_DDIJ_CalcFullRouteDistEx(o, from, 20000, 0); break;
                    case Search::kTarget: KVR50_DDIJ_CalcRoute(o, from, target, 0); break;
                    case Search::kReverse: ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o, from, 0x1000), 1); break;
                    case Search::kTrfTime: KVR50_DDIJ_CalcRouteTrf(o, from, target, 0); break;
                    case Search::kTrfDistance: KVR50_DDIJ_CalcRouteDistTrf(o, from, target, 0); break;
                }
            }
            // Destinations in a random order with repeats, the origin, a code no
            // node has; now and then an abandoned step-by-step walk (which may
            // leave a gate held) or a walk over a link list of its own.
            for (int k = 0; k < 160; ++k) {
                const uint32_t pick = rng() % 20;
                const double to = pick == 0 ? from : pick == 1 ? 12345.0 : code_of(static_cast<int32_t>(rng() % n));
                const int32_t flags = (rng() % 4 == 0 ? kFareTrafficRules : 0) | (rng() % 2 == 0 ? 0x200 : 0);
                if (pick == 2 || pick == 4) {
                    // Step by step, every record compared; now and then given up
                    // after a few steps.
                    const int steps = pick == 2 ? static_cast<int>(rng() % 3) : 1 << 20;
                    std::vector<FareRecord> records[2];
                    std::vector<int32_t> results[2];
                    for (int side = 0; side < 2; ++side) {
                        SetFareWalkMemoForTest(side == 0);
                        LibObject *o = side == 0 ? memo : literal;
                        FareRecord r;
                        std::memset(&r, 0x3C, sizeof r);
                        results[side].push_back(TOLL_GetFirstFare(o, to, flags, &r));
                        records[side].push_back(r);
                        for (int s = 0; s < steps && results[side].back() == 1; ++s) {
                            results[side].push_back(TOLL_GetNextFare(o, &r));
                            records[side].push_back(r);
                        }
                    }
                    SetFareWalkMemoForTest(true);
                    ASSERT_EQ(results[0], results[1]) << to;
                    for (size_t i = 0; i < records[0].size(); ++i)
                        ASSERT_EQ(0, std::memcmp(&records[0][i], &records[1][i], sizeof(FareRecord))) << to << " " << i;
                    ExpectSameWalkState(*memo->lpFare, *literal->lpFare);
                    steps_seen += static_cast<int>(results[0].size());
                } else if (pick == 3) {
                    std::vector<double> links;
                    for (int i = 0; i < 30; ++i) links.push_back(LNK_GetRealLinkCode(memo, static_cast<int32_t>(rng() % LNK_GetLinkCount(memo))));
                    for (LibObject *o : {memo, literal}) {
                        FareRecord r{};
                        TOLL_GetFirstFareLK(o, static_cast<int32_t>(links.size()), links.data(), &r);
                        TOLL_GetNextFare(o, &r);
                    }
                }
                FareRecord got{}, want{};
                std::memset(&got, 0x5A, sizeof got);
                std::memset(&want, 0x5A, sizeof want);
                held += memo->lpFare->bGateHeld != 0;
                SetFareWalkMemoForTest(true);
                const int32_t got_result = TOLL_GetFareAtOnce(memo, to, flags, &got);
                SetFareWalkMemoForTest(false);
                const int32_t want_result = TOLL_GetFareAtOnce(literal, to, flags, &want);
                SetFareWalkMemoForTest(true);
                ASSERT_EQ(got_result, want_result) << to;
                ASSERT_EQ(0, std::memcmp(&got, &want, sizeof got)) << to << " " << got.FareS << " " << want.FareS;
                ExpectSameWalkState(*memo->lpFare, *literal->lpFare);
                if (::testing::Test::HasFailure()) return;
                ++walks;
                tolled += want.FareS != 0;
                // A further step after the whole walk finds nothing on either.
                if (k % 17 == 0) {
                    FareRecord r{};
                    EXPECT_EQ(TOLL_GetNextFare(memo, &r), TOLL_GetNextFare(literal, &r));
                }
            }
            if (!trf && searches[round] != Search::kReverse) {
                EXPECT_NE(memo->lpFare->lpWalkMemo, nullptr);
            }
            // Now and then the network is loaded again: nothing kept survives.
            if (round == 3) {
                for (LibObject *o : {memo, literal}) ASSERT_EQ(KVR50_DDIJ_LoadRoadNetworksEx(o, mode), 1) << LogText();
            }
        }
        held_ += held;
        EXPECT_GT(steps_seen, 40);
        EXPECT_EQ(walks, static_cast<int>(searches.size()) * 160);
        EXPECT_GT(tolled, trf ? 0 : 20) << "routes must pay fares";
    }

    int held_ = 0;  // walks that started with a gate held
    std::string folder_;
    netgen::Network net_;
    TollModel model_;
    std::vector<LibObject *> objects_;
};

TEST_F(WholeFareWalk, WholeWalksEqualStepByStepWalksOnTheTollModel) {
    ASSERT_TRUE(WriteTollTables(folder_, TablesOf(model_)));
    // Link tables in kept-open files, and in memory; traffic-rule records.
    for (const uint32_t mode : {0x1000u, 0x1800u, 0x2000u}) {
        SCOPED_TRACE(mode);
        RunBoth(Load(mode), Load(mode), mode, mode);
    }
}

TEST_F(WholeFareWalk, WholeWalksEqualStepByStepWalksWithEveryIcType) {
    LibObject *probe = Load(0x1000);
    const TollTables tables = RandomTables(probe, 21);
    ASSERT_GT(tables.links.size(), 100u);
    ASSERT_TRUE(WriteTollTables(folder_, tables));
    for (const uint32_t mode : {0x1000u, 0x1800u, 0x2000u}) {
        SCOPED_TRACE(mode);
        RunBoth(Load(mode), Load(mode), mode, mode + 1);
    }
    // The link tables read from their files by name (until the reload).
    LibObject *memo = Load(0x1000), *literal = Load(0x1000);
    for (LibObject *o : {memo, literal}) {
        LNK_CloseNodeLinkIndex(o);
        LNK_CloseDrawMap(o);
    }
    RunBoth(memo, literal, 0x1000, 77);
    EXPECT_GT(held_, 100) << "walks must start with a gate held";
}

}  // namespace
}  // namespace kvr::test
