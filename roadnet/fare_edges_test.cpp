// The table of fare steps answers every step a -> b as the one-by-one lookups do
// (LNK_GetLinkBetweenNodes, LNK_GetRealLinkCode, TOLL_SearchFareLink), on a grid
// whose fare table knows code -1, as loaded and with node-link records naming
// links past the table and before it and a draw map shorter than the link index
// (those links read code -1); link tables in memory and in kept-open files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "formats/network_files.h"
#include "roadnet/fare_edges.h"
#include "roadnet/fare_lookups.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/network_load.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"
#include "testing/toll_data.h"
#include "utility/file_io.h"

namespace kvr::test {
namespace {


class FareEdgesTest : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        folder_ = Folder("net");
        net_ = GridNetwork(25, 13);
        net_.links.push_back({0, 1, 300, 100, 100});  // a parallel link: the lower slot's counts
        for (size_t l = 0; l < net_.links.size(); ++l)
            net_.links[l].code = 700000000000.0 + static_cast<double>(l * 7);
        WriteNetwork(folder_, net_);
        std::mt19937 rng(5);
        TollTables t;
        t.links.push_back(MakeFareLink(-1.0, "R", "M", 3));
        t.names.push_back(MakeFareName("道", "M"));
        for (const TestLink &link : net_.links)
            if (rng() % 3 == 0) {
                t.links.push_back(MakeFareLink(link.code, "R", "K", 7));
                t.names.push_back(MakeFareName("道", "K"));
            }
        t.pairs = {MakeFareTwo("R", "K", "R", "K", {1, 2, 3, 4, 5, 6}, 1.0)};
        t.index = IndexOfPairs(t.pairs);
        t.flats = {MakeFareThree("R", "M", {1, 1, 1, 1, 1, 1}, 1.0)};
        ASSERT_TRUE(WriteTollTables(folder_, t));
    }
    // Node-link records naming links past the end and negative ones, and a draw
    // map of two thirds of the links, as the loaded object sees them (a load
    // refuses such files): in memory, or the kept-open file rewritten in place.
    void Damage(LibObject *o) {
        const auto past = static_cast<int32_t>(net_.links.size()) + 3;
        if (o->lpNodeLinkIndex != nullptr) {
            for (int32_t v = 0; v < o->lnNodeLinkIndex; v += 7) o->lpNodeLinkIndex[v].link[0] = past;
            for (int32_t v = 3; v < o->lnNodeLinkIndex; v += 11) o->lpNodeLinkIndex[v].link[1] = -7;
            o->lnDrawMap = o->lnDrawMap * 2 / 3;
            return;
        }
        std::fstream file(folder_ + "/" + kNodeLinkIndexFile, std::ios::in | std::ios::out | std::ios::binary);
        for (int32_t v = 0; v < o->lnNodeLinkIndexFile; ++v) {
            NodeLinkIndex record{};
            file.seekg(int64_t{v} * int64_t{sizeof record});
            file.read(reinterpret_cast<char *>(&record), sizeof record);
            if (v % 7 == 0) record.link[0] = past;
            if (v % 11 == 3) record.link[1] = -7;
            file.seekp(int64_t{v} * int64_t{sizeof record});
            file.write(reinterpret_cast<const char *>(&record), sizeof record);
        }
        ASSERT_TRUE(file.good());
        o->lnDrawMapFile = o->lnDrawMapFile * 2 / 3;
    }

    std::string folder_;
    TestNetwork net_;
};

TEST_F(FareEdgesTest, StepsAnswerAsTheLookupsOneByOne) {
    for (const bool damaged : {false, true}) {
        // The kept-open file's damage stays on disk: it comes last.
        for (const uint32_t mode : {0x1800u, 0x1000u}) {
            SCOPED_TRACE(std::to_string(mode) + (damaged ? " damaged" : ""));
            LibObject *o = KVR50_ADMN_CreateLibObject();
            ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder_.c_str()), 1);
            ASSERT_EQ(DDIJ_LoadRoadNetworks(o, mode), 1) << LogText();
            ASSERT_NE(o->lpFare, nullptr);
            if (damaged) Damage(o);
            FareEdges edges;
            ASSERT_TRUE(edges.Make(o, *o->lpFare));
            EXPECT_TRUE(edges.MadeFor(o, *o->lpFare));
            const int32_t n = o->lnCalcNode;
            int met = 0;
            for (int32_t a = -1; a <= n; ++a)
                for (int32_t b : {a - 25, a - 1, a + 1, a + 25, a, -1, n, 0}) {
                    double code = 0.0;
                    int32_t at = -9;
                    const bool found = edges.Step(o, a, b, &code, &at);
                    const int32_t link = LNK_GetLinkBetweenNodes(o, a, b);
                    const double want_code = link < 0 ? 0.0 : LNK_GetRealLinkCode(o, link);
                    const int32_t want_at = link < 0 ? -1 : TOLL_SearchFareLink(*o->lpFare, want_code);
                    ASSERT_EQ(found, want_at >= 0) << a << " -> " << b;
                    if (!found) continue;
                    EXPECT_EQ(code, want_code);
                    EXPECT_EQ(at, want_at);
                    ++met;
                }
            EXPECT_GT(met, 100);
            // Other tables: not made for them.
            FareState other = *o->lpFare;
            other.lnFareLink -= 1;
            EXPECT_FALSE(edges.MadeFor(o, other));
            EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
        }
    }
}

}  // namespace
}  // namespace kvr::test
