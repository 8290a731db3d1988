// Lookups from memory, from kept-open files and from the files by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/network_load.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// A 25 x 13 grid: 325 nodes and 612 links, so that the link index is searched
// with a bisection step in memory (window 512) and several in a file (256).
class NetworkAccessTest : public RoadnetTest {
protected:
    // Builds the network once per test: the grid, the extra parallel link, a code for every link,
    // then the files in the folder, so each Object() below reads the same tables.
    void SetUp() override {
        RoadnetTest::SetUp();
        net_ = GridNetwork(25, 13);
        // Two parallel links between nodes 0 and 1, the later one slower.
        net_.links.push_back({0, 1, 300, 100, 100});
        // Codes step by 7919 modulo 100000 above 700000000000: link 0 gets 700000000000, link 1
        // 700000007919, link 13 700000002947. 7919 shares no factor with 100000 and there are far
        // fewer than 100000 links, so the codes are distinct but out of link order, and link.idx
        // has to be searched rather than read by position.
        for (size_t l = 0; l < net_.links.size(); ++l)
            net_.links[l].code = 700000000000.0 + static_cast<double>((l * 7919) % 100000);
        WriteNetwork(Folder("net"), net_);
    }

    // Mode 0 only sets the work dir, so lookups go to the files by name; any other mode goes
    // through DDIJ_LoadRoadNetworks, and a failed load prints the object's log with the failure.
    LibObject *Object(uint32_t mode) {
        LibObject *o = KVR50_ADMN_CreateLibObject();
        EXPECT_EQ(KVR50_ADMN_SetWorkDir(o, Folder("net").c_str()), 1);
        if (mode != 0) {
            EXPECT_EQ(DDIJ_LoadRoadNetworks(o, mode), 1) << LogText();
        }
        return o;
    }

    TestNetwork net_;
};

// Mode 0 stands for an object with no network loaded.
TEST_F(NetworkAccessTest, EveryFormGivesTheSameAnswers) {
    const auto slots = SlotsOf(net_);
    const auto links = static_cast<int32_t>(net_.links.size());
    const auto nodes = static_cast<int32_t>(net_.nodes.size());
    // The same checks run for each mode, so no answer may depend on the load mode.
    for (uint32_t mode : {0u, 0x1000u, 0x1080u, 0x1800u}) {
        SCOPED_TRACE(mode);
        LibObject *o = Object(mode);
        EXPECT_EQ(LNK_GetLinkCount(o), links);
        EXPECT_EQ(LNK_GetNodeCount(o), nodes);
        for (int32_t l = 0; l < links; ++l) {
            // -2 is a value no lookup returns, so the check below sees that a found link writes
            // its position.
            int32_t position = -2;
            ASSERT_EQ(LNK_GetInternalLinkCode(o, net_.links[l].code, &position), l);
            EXPECT_GE(position, 0);
            EXPECT_EQ(LNK_GetRealLinkCode(o, l), net_.links[l].code);
        }
        // Preset to 5 to show that a miss overwrites the position with -1 rather than leaving it.
        int32_t position = 5;
        EXPECT_EQ(LNK_GetInternalLinkCode(o, 123.0, &position), -1);
        EXPECT_EQ(position, -1);
        // Both sides of the valid range, -1 and one past the last link, give -1.0.
        for (int32_t bad : {-1, links}) EXPECT_EQ(LNK_GetRealLinkCode(o, bad), -1.0);

        for (int32_t v = 0; v < nodes; ++v) {
            position = -2;
            ASSERT_EQ(LNK_GetInternalNodeCode(o, net_.nodes[v].code, &position), v);
            EXPECT_EQ(position, nodes - 1 - v);  // codes fall as the node numbers rise
            EXPECT_EQ(LNK_GetRealNodeCode(o, v), net_.nodes[v].code);
            int32_t x = 0, y = 0;
            ASSERT_EQ(LNK_GetNodeXY(o, v, &x, &y), 1);
            EXPECT_EQ(x, net_.nodes[v].x);
            EXPECT_EQ(y, net_.nodes[v].y);
            NodeLinkIndex record{};
            ASSERT_EQ(LNK_ReadNodeLinkIndex(o, v, &record), 1);
            // Only as many slots as SlotsOf lists for the node are compared.
            for (size_t k = 0; k < slots[v].size(); ++k) EXPECT_EQ(record.link[k], slots[v][k].link);
        }
        EXPECT_EQ(LNK_GetInternalNodeCode(o, 1.0, &position), -1);
        EXPECT_EQ(position, -1);
        NodeLinkIndex record{};
        // A node number one past the end and -1 both fail with 0.
        EXPECT_EQ(LNK_ReadNodeLinkIndex(o, nodes, &record), 0);
        EXPECT_EQ(LNK_ReadNodeLinkIndex(o, -1, &record), 0);

        // Parallel links: the lower slot's link; neighbours and strangers.
        EXPECT_EQ(LNK_GetLinkBetweenNodes(o, 0, 1), 0);
        // Asked from node 1's side, the answer is still link 0.
        EXPECT_EQ(LNK_GetLinkBetweenNodes(o, 1, 0), 0);
        // Node 25 is one row up from node 0 in the 25-wide grid, so it is a neighbour, reached by
        // link 1.
        EXPECT_EQ(LNK_GetLinkBetweenNodes(o, 0, 25), 1);
        EXPECT_EQ(LNK_GetLinkBetweenNodes(o, 0, 2), -1);
        EXPECT_EQ(LNK_GetLinkBetweenNodes(o, 0, nodes), -1);
        EXPECT_EQ(LNK_GetLinkBetweenNodes(o, -1, 0), -1);
        EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
    }
}

// The lookups of a whole route at once answer as the one-by-one lookups do, on
// walks along the grid with strangers, repeats and numbers out of range mixed in.
TEST_F(NetworkAccessTest, LookupsAlongARouteEqualOneByOne) {
    const auto nodes = static_cast<int32_t>(net_.nodes.size());
    const auto links = static_cast<int32_t>(net_.links.size());
    for (uint32_t mode : {0u, 0x1000u, 0x1080u, 0x1800u}) {
        SCOPED_TRACE(mode);
        LibObject *o = Object(mode);
        // A fixed seed gives the same 40 walks in every mode, so a mismatch can be reproduced.
        std::mt19937 rng(3);
        for (int walk = 0; walk < 40; ++walk) {
            std::vector<int32_t> route{static_cast<int32_t>(rng() % nodes)};
            for (int step = 0; step < 60; ++step) {
                const int32_t at = route.back();
                // One step in eight jumps anywhere in -1..nodes, one repeats the node, and six
                // move by one column or row; moves are not clamped, so 24 + 1 gives 25, the first
                // node of the next row, and walks also run below 0 or past the last node.
                switch (rng() % 8) {
                    case 0: route.push_back(static_cast<int32_t>(rng() % (nodes + 2)) - 1); break;  // anywhere
                    case 1: route.push_back(at); break;
                    default: {
                        const int32_t moves[] = {1, -1, 25, -25};
                        route.push_back(at + moves[rng() % 4]);
                    }
                }
            }
            // Filled with -9 so any entry the batch call leaves unwritten fails the comparison; a
            // route of k nodes has k - 1 steps.
            std::vector<int32_t> along(route.size() - 1, -9);
            LNK_GetLinksAlong(o, route.data(), route.size(), along.data());
            std::vector<int32_t> asked;
            for (size_t i = 0; i + 1 < route.size(); ++i) {
                ASSERT_EQ(along[i], LNK_GetLinkBetweenNodes(o, route[i], route[i + 1])) << i;
                asked.push_back(along[i]);
                // Each step adds its own link and a random number in -1..links, so the batch code
                // lookup also meets both out-of-range ends.
                asked.push_back(static_cast<int32_t>(rng() % (links + 2)) - 1);
            }
            const std::vector<double> codes = LNK_GetRealLinkCodes(o, asked);
            ASSERT_EQ(codes.size(), asked.size());
            for (size_t i = 0; i < asked.size(); ++i) ASSERT_EQ(codes[i], LNK_GetRealLinkCode(o, asked[i])) << i;
        }
        EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
    }
}

// Mode 0, so these reads go to maploc.dat by name; the failed LNK_GetNodeXY leaves x at its preset
// 7.
TEST_F(NetworkAccessTest, NodeReadsBeyondTheFileFailWithTheirLines) {
    LibObject *o = Object(0);
    const int32_t nodes = static_cast<int32_t>(net_.nodes.size());
    int32_t x = 7, y = 7;
    EXPECT_EQ(LNK_GetNodeXY(o, nodes, &x, &y), 0);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(LNK_GetRealNodeCode(o, nodes), -1.0);
    EXPECT_EQ(LNK_GetRealNodeCode(o, -1), -1.0);
    const std::string log = LogText();
    const std::string maploc = Folder("net") + "/maploc.dat";
    // Both messages are matched to the letter, each function's own capitalisation included, so any
    // change of wording fails here.
    EXPECT_NE(log.find("[File Error in LNK_GetNodeXY] Can't read the node location file (" + maploc + ") !"),
              std::string::npos);
    EXPECT_NE(log.find("[File Error in LNK_GetRealNodeCode] Can't read the Node Location File (" + maploc + ") !"),
              std::string::npos);
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

TEST_F(NetworkAccessTest, EmptyAndMissingTables) {
    LibObject *o = Object(0);
    const std::string dir = Folder("net");
    // An empty draw map and link index and a missing node-link index cover both zero-byte and
    // absent files.
    WriteBytes(dir + "/mapdraw.dat", "", 0);
    WriteBytes(dir + "/link.idx", "", 0);
    fs::remove(dir + "/nodelink.idx");

    EXPECT_EQ(LNK_LoadDrawMap(o), 0);  // silent
    EXPECT_EQ(LNK_LoadNodeLinkIndex(o), 0);
    EXPECT_EQ(LogText().find("LNK_Load"), std::string::npos);
    EXPECT_EQ(LNK_OpenDrawMap(o), 0);
    EXPECT_NE(LogText().find("[Error in LNK_OpenDrawMap] Can't find the draw map file : " + dir + "/mapdraw.dat"),
              std::string::npos);
    EXPECT_EQ(LNK_OpenLinkIndex(o), 1);  // an empty link index opens, with no records
    EXPECT_NE(o->hLinkIndex, nullptr);
    EXPECT_EQ(o->lnLinkIndexFile, 0);
    EXPECT_EQ(LNK_GetLinkCount(o), 0);
    LNK_CloseLinkIndex(o);
    EXPECT_EQ(o->hLinkIndex, nullptr);

    fs::remove(dir + "/link.idx");
    EXPECT_EQ(LNK_LoadLinkIndex(o), 0);  // never a block sized from a missing file
    EXPECT_EQ(o->lpLinkIndex, nullptr);
    EXPECT_NE(LogText().find("[File Error (LinkIndex) LNK_LoadLinkIndex] Can't open " + dir + "/link.idx !"),
              std::string::npos);
    // A null position is accepted; with no link.idx the lookup answers -1.
    EXPECT_EQ(LNK_GetInternalLinkCode(o, net_.links[0].code, nullptr), -1);
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

}  // namespace
}  // namespace kvr::test
