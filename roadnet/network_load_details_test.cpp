// Details of loading on small hand-made networks: the IC weight, right-turn
// weights, attribute files, usable-slot marks and the reverse adjacency.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "WEQ40.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Load writes a network into "net" and loads it. LoadFolder loads whatever "net" holds, expecting
// success and printing the log otherwise. The caller deletes the returned object.
class LoadDetailsTest : public RoadnetTest {
protected:
    LibObject *Load(const TestNetwork &net, uint32_t mode = 0x1000) {
        WriteNetwork(Folder("net"), net);
        return LoadFolder(mode);
    }
    LibObject *LoadFolder(uint32_t mode = 0x1000) {
        LibObject *o = KVR50_ADMN_CreateLibObject();
        KVR50_ADMN_SetWorkDir(o, Folder("net").c_str());
        EXPECT_EQ(DDIJ_LoadRoadNetworks(o, mode), 1) << LogText();
        return o;
    }
};

TEST_F(LoadDetailsTest, NetworkIcWeightReplacesTheCallersWeight) {
    TestNetwork net = GridNetwork(2, 2);
    net.icWeight = 150;
    WriteNetwork(Folder("net"), net);
    LibObject *o = KVR50_ADMN_CreateLibObject();
    KVR50_ADMN_SetWorkDir(o, Folder("net").c_str());
    // The caller's weight of 40 is overwritten by the network's 150. After linkdef.dat is removed,
    // a reload gives 0, not 40.
    KVR50_ADMN_SetICWeight(o, 40);
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1);
    EXPECT_EQ(KVR50_ADMN_GetICWeight(o), 150);
    fs::remove(Folder("net") + "/linkdef.dat");
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1);
    EXPECT_EQ(KVR50_ADMN_GetICWeight(o), 0);
    KVR50_ADMN_DeleteLibObject(o);
}

TEST_F(LoadDetailsTest, RightTurnWeightsOfTheRightSizeAreReadOthersAreZero) {
    const TestNetwork net = GridNetwork(3, 2);
    WriteNetwork(Folder("net"), net);
    // A 3×2 grid has 6 nodes, so 48 bytes is exactly eight per node. Byte 9 is node 1's slot 1.
    std::string weights(8 * 6, '\0');
    weights[9] = '\x40';
    // Three files: the exact size, which is read; one byte too long, which gives zeros; and none,
    // which also gives zeros.
    for (const std::string &file : {weights, weights + "X", std::string()}) {
        if (file.empty())
            fs::remove(Folder("net") + "/rtweight.dat");
        else
            WriteBytes(Folder("net") + "/rtweight.dat", file.data(), file.size());
        LibObject *o = LoadFolder();
        EXPECT_EQ(o->lpRtWeight[9], file == weights ? 0x40 : 0);
        EXPECT_EQ(o->lpRtWeight[47], 0);
        KVR50_ADMN_DeleteLibObject(o);
    }
}

TEST_F(LoadDetailsTest, AttributeFilesAreReadUpToTheirBlocks) {
    // 512 nodes fill whole pages with their 8-byte slot attributes.
    TestNetwork net = GridNetwork(32, 16);
    WriteNetwork(Folder("net"), net);
    // The 5000 bytes past each block must be cut off, not written beyond it.
    const std::string long_attributes(8 * 512 + 5000, '\x01');
    WriteBytes(Folder("net") + "/mapattr.dat", long_attributes.data(), long_attributes.size());
    const std::string long_node_attributes(512 + 5000, '\x02');
    WriteBytes(Folder("net") + "/nodeattr.dat", long_node_attributes.data(), long_node_attributes.size());
    LibObject *o = LoadFolder(0x1800);
    // 0x01 is a blocking flag, so the slot is not marked and the byte stays 0x01.
    EXPECT_EQ(o->lpCalcAttribute[8 * 511 + 1], 0x01);  // highway: no usable-slot mark
    EXPECT_EQ(o->lpNodeAttribute[511], 0x02);
    KVR50_ADMN_DeleteLibObject(o);
}

// Hand-made arrays of two nodes, as the marking and the reverse build see them.
struct TwoNodes {
    // Every neighbour starts at -1, so only the slots a test sets are live. Equal node and calc
    // counts pass the marking's count check.
    TwoNodes() {
        calc = static_cast<CalcNode *>(WEQ_AllocMem(2 * sizeof(CalcNode)));
        attributes = static_cast<uint8_t *>(WEQ_AllocMem(16));
        for (int v = 0; v < 2; ++v)
            for (int k = 0; k < kSlotCount; ++k) calc[v].neighbour[k] = -1;
        o.lpCalcNode = calc;
        o.lpCalcAttribute = attributes;
        o.lnCalcNode = o.lnNodeLoc = 2;
    }
    ~TwoNodes() {
        WEQ_FreeMem(calc);
        WEQ_FreeMem(attributes);
        // Frees the reverse array DijSetReversePointer may have allocated.
        WEQ_FreeMem(o.lpReverseCalcNode);
    }
    LibObject o{};
    CalcNode *calc;
    uint8_t *attributes;
};

TEST_F(LoadDetailsTest, UsableSlotMarkFollowsTimeDistanceAndFlags) {
    const struct {
        uint16_t time, dist;
        uint8_t flag;
        uint8_t marked;
    } cases[] = {
        {600, 100, 0x00, 0x80}, {600, 100, 0x02, 0x82}, {600, 100, 0x20, 0xA0}, {600, 100, 0x22, 0xA2},
        {600, 100, 0x01, 0x01}, {600, 100, 0x04, 0x04}, {600, 100, 0x08, 0x08}, {600, 100, 0x10, 0x10},
        {600, 100, 0x40, 0x40}, {600, 100, 0x80, 0x80}, {0, 100, 0x00, 0x00},   {600, 0, 0x00, 0x00},
        {65535, 100, 0x00, 0x80},
    };
    for (const auto &c : cases) {
        TwoNodes t;
        // A fresh TwoNodes per case starts the attributes from zeros. Node 1's slot 3 leads to
        // node 0.
        t.calc[1].neighbour[3] = 0;
        t.calc[1].time[3] = c.time;
        t.calc[1].dist[3] = c.dist;
        t.attributes[8 + 3] = c.flag;
        EXPECT_EQ(DDIJ_ResetCalcAttribute(&t.o), 1);
        EXPECT_EQ(t.attributes[8 + 3], c.marked) << c.time << ' ' << c.dist << ' ' << int{c.flag};
    }
    TwoNodes t;
    // Three locations against two calc nodes fails on the count mismatch. A null attribute array
    // then fails with the other message.
    t.o.lnNodeLoc = 3;
    EXPECT_EQ(DDIJ_ResetCalcAttribute(&t.o), 0);
    t.o.lpCalcAttribute = nullptr;
    EXPECT_EQ(DDIJ_ResetCalcAttribute(&t.o), 0);
    // Restoring the pointer lets the destructor free the block.
    t.o.lpCalcAttribute = t.attributes;
    const std::string log = LogText();
    EXPECT_NE(log.find("0 20171124 09:05:03 [Logic Error in DDIJ_ResetCalcAttribute] lpDs->lnNodeLoc != "
                       "lpDs->lnCalcNode !\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("[Logic Error in DDIJ_ResetCalcAttribute] CalcAttribute or CalcNode is not on memory !"),
              std::string::npos);
}

TEST_F(LoadDetailsTest, ReverseSlotTakesTheFirstSlotBackOrNoPassage) {
    TwoNodes t;
    // Node 0 reaches node 1 twice (slots 0 and 2); node 1 reaches node 0 once (slot 1).
    t.calc[0].neighbour[0] = 1, t.calc[0].time[0] = 600, t.calc[0].dist[0] = 100;
    t.calc[0].neighbour[2] = 1, t.calc[0].time[2] = 300, t.calc[0].dist[2] = 50;
    t.calc[1].neighbour[1] = 0, t.calc[1].time[1] = 700, t.calc[1].dist[1] = 120;
    ASSERT_EQ(DijSetReversePointer(&t.o), 1);
    const CalcNode *r = t.o.lpReverseCalcNode;
    EXPECT_EQ(r[0].neighbour[0], 1);
    EXPECT_EQ(r[0].time[0], 700);  // node 1's slot back, for both parallel slots
    EXPECT_EQ(r[0].time[2], 700);
    EXPECT_EQ(r[0].dist[2], 120);
    EXPECT_EQ(r[1].time[1], 600);  // node 0's first slot to node 1
    EXPECT_EQ(r[1].dist[1], 100);
    EXPECT_EQ(r[0].time[1], kNoPassageTime);  // empty slots too
    EXPECT_EQ(r[0].neighbour[1], -1);

    t.calc[1].neighbour[1] = -1;  // now no way back from node 1 to node 0
    // The second call frees the first reverse array and rebuilds it. Slot 0 of node 0 now has no
    // way back and returns to no passage with length 0.
    ASSERT_EQ(DijSetReversePointer(&t.o), 1);
    EXPECT_EQ(t.o.lpReverseCalcNode[0].time[0], kNoPassageTime);
    EXPECT_EQ(t.o.lpReverseCalcNode[0].dist[0], 0);
}

}  // namespace
}  // namespace kvr::test
