// The table state across an object's life: deletion, attach, copy and detach
// close the object's own tables and free its blocks, and never take over or
// close another object's. A handle or block left behind keeps the table files
// shut for every other object (the share locks) or leaks; one taken over is
// closed and freed twice, under the feet of the object that opened it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "platform/memory.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "testing/location_files.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

constexpr uint32_t kUnreached = 0x40000000;

// True when p is the base of a live page block.
bool IsBlockBase(const void *p) {
    if (p == nullptr) return false;
    plat::MEMORY_BASIC_INFORMATION info{};
    return plat::VirtualQuery(p, &info, sizeof info) != 0 && info.AllocationBase == p &&
           info.State == plat::MEM_COMMIT;
}

// Every block and handle of the table state, by the list.
std::vector<const void *> TableBlocks(const LibObject *o) {
    std::vector<const void *> words;
    for (const BlockField &b : kLibObjectBlocks) {
        if (b.owner != BlockOwner::kTables) continue;
        const void *word;
        std::memcpy(&word, reinterpret_cast<const char *>(o) + b.offset, sizeof word);
        words.push_back(word);
    }
    return words;
}

bool TableStateEmpty(const LibObject *o) {
    for (const void *word : TableBlocks(o))
        if (word != nullptr) return false;
    const SdsState &s = o->Sds;
    return s.lnIntLoc == 0 && s.lnLocation == 0 && s.lnTableFile == 0 && s.lnTableMem == 0;
}

class TableState : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        net_ = Folder("net");
        WriteNetwork(net_, GridNetwork(4, 3));
        source_ = NewObject("one");
        ASSERT_EQ(DDIJ_LoadRoadNetworks(source_, 0x1000), 1) << LogText();
        for (const char *name : {"one", "two"}) {
            const std::string folder = Folder(name);
            std::filesystem::create_directories(folder);
            WriteLocations(folder + "/location.iff",
                           {MakeLocation("AA", "P0", DDIJ_GetRealNodeCode(source_, 0)),
                            MakeLocation("AA", "P1", DDIJ_GetRealNodeCode(source_, 5)),
                            MakeLocation("BB", "Q", DDIJ_GetRealNodeCode(source_, 11))});
            LibObject *maker = NewObject(name);
            ASSERT_EQ(KVR50_SDIJ_MakeTablesEx(maker, nullptr, 0x4001, 0, 0), 1) << LogText();
            ASSERT_EQ(KVR50_ADMN_DeleteLibObject(maker), 1);
        }
        // The source reads its tables from memory and from the open files.
        ASSERT_EQ(KVR50_SDIJ_LoadTables(source_), 1) << LogText();
        ASSERT_EQ(KVR50_SDIJ_OpenTables(source_), 1) << LogText();
        expected_ = KVR50_SDIJ_GetTableDistanceInt(source_, 0, 2);
        ASSERT_NE(expected_, kUnreached);
    }
    void TearDown() override {
        if (source_ != nullptr) {
            EXPECT_EQ(KVR50_ADMN_DeleteLibObject(source_), 1);
        }
        RoadnetTest::TearDown();
    }

    LibObject *NewObject(const char *tables) {
        const std::string folder = Folder(tables);
        std::filesystem::create_directories(folder);
        LibObject *o = KVR50_ADMN_CreateLibObject();
        EXPECT_EQ(KVR50_ADMN_SetWorkDir(o, net_.c_str()), 1);
        EXPECT_EQ(KVR50_ADMN_SetDijWorkDir(o, folder.c_str()), 1);
        return o;
    }
    // An object with the tables of `tables` open and loaded, as the source has.
    LibObject *WithTables(const char *tables) {
        LibObject *o = NewObject(tables);
        EXPECT_EQ(KVR50_SDIJ_LoadTables(o), 1) << LogText();
        EXPECT_EQ(KVR50_SDIJ_OpenTables(o), 1) << LogText();
        return o;
    }
    // The source's tables still work: its records and tables in memory, and its
    // open file (a distance setter writes the file only).
    void ExpectSourceWorks() {
        EXPECT_EQ(KVR50_SDIJ_IsDijTablesLoaded(source_), 1);
        EXPECT_EQ(KVR50_SDIJ_GetTableDistance(source_, "AA", "P0", "BB", "Q"), expected_);
        EXPECT_EQ(KVR50_SDIJ_SetTableDistanceInt(source_, 1, 1, 0), 1);
    }
    // Nobody holds the tables of `tables` open any more: another object opens them.
    void ExpectFree(const char *tables) {
        LibObject *other = NewObject(tables);
        EXPECT_EQ(KVR50_SDIJ_OpenTables(other), 1) << tables << "\n" << LogText();
        EXPECT_EQ(KVR50_ADMN_DeleteLibObject(other), 1);
    }

    std::string net_;
    LibObject *source_ = nullptr;
    uint32_t expected_ = 0;
};

TEST_F(TableState, OpenTablesShutThemForOtherObjects) {
    // What the checks below rely on: an open table refuses a second opener.
    LibObject *other = NewObject("one");
    EXPECT_EQ(KVR50_SDIJ_OpenTables(other), 0);
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(other), 1);
}

TEST_F(TableState, DeletionClosesAndFreesTheTables) {
    LibObject *o = WithTables("two");
    ASSERT_EQ(o->Sds.lnTableFile, 3);
    const std::vector<const void *> blocks = TableBlocks(o);
    ASSERT_TRUE(IsBlockBase(o->Sds.lpTimeTable) && IsBlockBase(o->Sds.lpLocation));
    ASSERT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
    for (const void *block : blocks) EXPECT_FALSE(IsBlockBase(block));
    ExpectFree("two");
    ExpectSourceWorks();
}

TEST_F(TableState, AttachAndCopyCloseTheObjectsOwnAndTakeNothingOver) {
    using Share = int32_t (*)(LibObject *, LibObject *);
    for (Share share : {Share{KVR50_ADMN_AttachRoadNetwork}, Share{KVR50_ADMN_CopyRoadNetwork}}) {
        LibObject *o = WithTables("two");
        const void *own_table = o->Sds.lpTimeTable;
        ASSERT_EQ(share(o, source_), 1);
        // Freed: gone, or made again since as one of the attach's own blocks.
        EXPECT_TRUE(!IsBlockBase(own_table) || own_table == o->lpCalcBuffer || own_table == o->lpCalcDistance ||
                    own_table == o->lpLinkNodeIndex || own_table == o->lpCalcNode ||
                    own_table == o->lpReverseCalcNode);
        EXPECT_TRUE(TableStateEmpty(o));
        ExpectFree("two");
        // The attached object reads no tables until it opens some of its own.
        EXPECT_EQ(KVR50_SDIJ_IsDijTablesLoaded(o), 0);
        EXPECT_EQ(KVR50_SDIJ_GetTableDistanceInt(o, 0, 2), kUnreached);
        // Its deletion leaves the source's alone.
        ASSERT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
        ExpectSourceWorks();
    }
}

TEST_F(TableState, DetachAndFreeCopyCloseWhatTheObjectOpenedMeanwhile) {
    using Share = int32_t (*)(LibObject *, LibObject *);
    using End = int32_t (*)(LibObject *);
    struct Case {
        const char *name;
        Share share;
        End end;
    };
    const Case cases[] = {
        {"attach, detach", KVR50_ADMN_AttachRoadNetwork, KVR50_ADMN_DetachRoadNetwork},
        {"copy, detach", KVR50_ADMN_CopyRoadNetwork, KVR50_ADMN_DetachRoadNetwork},
        {"copy, free the copy", KVR50_ADMN_CopyRoadNetwork, KVR50_ADMN_FreeCopiedRoadNetwork},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LibObject *o = NewObject("two");
        ASSERT_EQ(c.share(o, source_), 1);
        ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(o, Folder("two").c_str()), 1);
        ASSERT_EQ(KVR50_SDIJ_LoadTables(o), 1) << LogText();
        ASSERT_EQ(KVR50_SDIJ_OpenTables(o), 1) << LogText();
        EXPECT_EQ(KVR50_SDIJ_GetTableDistanceInt(o, 0, 2), expected_);
        const std::vector<const void *> blocks = TableBlocks(o);
        ASSERT_EQ(c.end(o), 1);
        for (const void *block : blocks) EXPECT_FALSE(IsBlockBase(block));
        EXPECT_TRUE(TableStateEmpty(o));
        ExpectFree("two");
        ASSERT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
        ExpectSourceWorks();
    }
}

TEST_F(TableState, UnloadingTheNetworkKeepsTheTables) {
    // Own network and attached network alike: the tables outlive the network.
    LibObject *o = NewObject("two");
    ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(o, source_), 1);
    ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(o, Folder("two").c_str()), 1);
    ASSERT_EQ(KVR50_SDIJ_OpenTables(o), 1) << LogText();
    for (LibObject *unloaded : {o, source_}) KVR50_DDIJ_UnloadRoadNetworks(unloaded);
    EXPECT_EQ(KVR50_SDIJ_GetTableDistanceInt(o, 0, 2), expected_);
    ExpectSourceWorks();
    ASSERT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

}  // namespace
}  // namespace kvr::test
