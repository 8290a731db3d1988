// Several networks by road id: two generated networks of different sizes under
// ids 0 and 1, routes through the default object equal to those of an object
// loaded from the same folder, switching, ending, unloading and reloading the
// copied id (no array of the default object may dangle: run under ASan), and the
// refusals and initialization failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "platform/locations.h"
#include "platform/memory.h"
#include "roadnet/default_object.h"
#include "roadnet/lib_object.h"
#include "testing/generated_network.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

class SeveralNetworks : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        KVR_RNIH_Finalize();
    }
    void TearDown() override {
        plat::FailNextAllocationsForTest(0);
        plat::FailAllocationAfterForTest(-1);
        KVR_RNIH_Finalize();
        RoadnetTest::TearDown();
    }
    // Builds the two networks once per test: 300 and 700 road points.
    void BuildBoth() {
        for (int id = 0; id < 2; ++id) {
            folder_[id] = Folder("net" + std::to_string(id));
            ASSERT_TRUE(BuildGeneratedNetwork(folder_[id], id == 0 ? 300 : 700, 14, 21 + id));
        }
    }
    // Every node's time and distance from a few origins through the default
    // object equal those of an object loaded from the folder itself.
    void ExpectRoutesOf(int id) {
        SCOPED_TRACE("road id " + std::to_string(id));
        LibObject *plain = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(plain, folder_[id].c_str()), 1);
        ASSERT_EQ(KVR50_DDIJ_LoadRoadNetworksEx(plain, 0x1000), 1);
        const int32_t nodes = KVR50_DDIJ_GetNodeNumber(plain);
        ASSERT_EQ(KVR_DDIJ_GetNodeNumber(), nodes);
        ASSERT_EQ(KVR_DDIJ_GetLinkNumber(), KVR50_DDIJ_GetLinkNumber(plain));
        for (int32_t origin : {0, nodes / 2, nodes - 1}) {
            const double code = KVR50_DDIJ_GetRealNodeCode(plain, origin);
            ASSERT_EQ(KVR_DDIJ_CalcFullRoute(code, 0), 1);
            ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(plain, code, 0), 1);
            for (int32_t n = 0; n < nodes; ++n) {
                ASSERT_EQ(KVR_DDIJ_GetCalcDSecTimeInt(n), KVR50_DDIJ_GetCalcDSecTimeInt(plain, n)) << n;
                ASSERT_EQ(KVR_DDIJ_GetCalcDistanceInt(n), KVR50_DDIJ_GetCalcDistanceInt(plain, n)) << n;
            }
        }
        KVR50_ADMN_DeleteLibObject(plain);
    }
    std::string folder_[2];
};

TEST_F(SeveralNetworks, RoutesFollowThePreparedId) {
    BuildBoth();
    ASSERT_EQ(KVR_RNIH_Initialize(1), 1);
    ASSERT_EQ(KVR_RNIH_LoadRoadNetworks(0, folder_[0].c_str(), 0x1000), 1) << LogText();
    ASSERT_EQ(KVR_RNIH_LoadRoadNetworks(1, folder_[1].c_str(), 0x1000), 1) << LogText();
    for (int id : {0, 1, 1, 0}) {  // the second Prepare of an id without End replaces the copy itself
        ASSERT_EQ(KVR_RNIH_PrepareCalculation(id), 1);
        ASSERT_EQ(DefaultObject()->bCopied, 1);
        ExpectRoutesOf(id);
    }
    EXPECT_EQ(KVR_RNIH_EndCalculation(), 1);
    EXPECT_EQ(DefaultObject()->bCopied, 0);
    EXPECT_EQ(KVR_DDIJ_IsRoadNetworksLoaded(), 0);
    EXPECT_EQ(KVR_RNIH_EndCalculation(), 1) << "nothing to end";
    EXPECT_EQ(KVR_RNIH_PrepareCalculation(1), 1);
    ExpectRoutesOf(1);
    EXPECT_EQ(KVR_RNIH_Finalize(), 1);
    EXPECT_EQ(DefaultObject(), nullptr);
}

// Unloading or reloading the copied id drops the default object's copy first:
// the default object then has no network and reads no freed array.
TEST_F(SeveralNetworks, UnloadAndReloadOfTheCopiedIdLeaveNothingDangling) {
    BuildBoth();
    ASSERT_EQ(KVR_RNIH_Initialize(1), 1);
    ASSERT_EQ(KVR_RNIH_LoadRoadNetworks(0, folder_[0].c_str(), 0x1000), 1);
    ASSERT_EQ(KVR_RNIH_LoadRoadNetworks(1, folder_[1].c_str(), 0x1800), 1);
    const double code = [&] {
        LibObject *o = KVR50_ADMN_CreateLibObject();
        KVR50_ADMN_SetWorkDir(o, folder_[0].c_str());
        KVR50_DDIJ_LoadRoadNetworks(o);
        const double first = KVR50_DDIJ_GetRealNodeCode(o, 0);
        KVR50_ADMN_DeleteLibObject(o);
        return first;
    }();

    struct Case {
        const char *name;
        std::function<int32_t()> free_entry;
    };
    const std::vector<Case> cases = {
        {"unload", [] { return KVR_RNIH_UnloadRoadNetworks(0); }},
        {"reload", [&] { return KVR_RNIH_LoadRoadNetworks(0, folder_[0].c_str(), 0x1000); }},
        {"reload in another mode", [&] { return KVR_RNIH_LoadRoadNetworks(0, folder_[0].c_str(), 0x1800); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(KVR_RNIH_LoadRoadNetworks(0, folder_[0].c_str(), 0x1000), 1);
        ASSERT_EQ(KVR_RNIH_PrepareCalculation(0), 1);
        ASSERT_EQ(KVR_DDIJ_CalcFullRoute(code, 0), 1);
        EXPECT_EQ(c.free_entry(), 1);
        LibObject *d = DefaultObject();
        EXPECT_EQ(d->lpSourceDs, nullptr);
        EXPECT_EQ(d->bCopied, 0);
        EXPECT_EQ(d->lpCalcNode, nullptr);
        EXPECT_EQ(KVR_DDIJ_IsRoadNetworksLoaded(), 0);
        EXPECT_EQ(KVR_DDIJ_CalcFullRoute(code, 0), 0);
        EXPECT_EQ(KVR_DDIJ_GetNodeNumber(), 0);
        EXPECT_EQ(KVR_RNIH_EndCalculation(), 1);
    }
    // A copy of the other id is left alone by unloading id 0.
    ASSERT_EQ(KVR_RNIH_PrepareCalculation(1), 1);
    EXPECT_EQ(KVR_RNIH_UnloadRoadNetworks(0), 1);
    EXPECT_EQ(DefaultObject()->bCopied, 1);
    ExpectRoutesOf(1);
}

// A speed change through the default object while it holds a copy changes its
// private arrays only: the entry's arrays stay as they were, and the change goes
// with the copy.
TEST_F(SeveralNetworks, SpeedChangesStayInTheCopy) {
    BuildBoth();
    ASSERT_EQ(KVR_RNIH_Initialize(0), 1);
    ASSERT_EQ(KVR_RNIH_LoadRoadNetworks(0, folder_[0].c_str(), 0x1000), 1);
    ASSERT_EQ(KVR_RNIH_PrepareCalculation(0), 1);
    LibObject *d = DefaultObject();
    const LibObject *entry = d->lpSourceDs;
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(d->lpCalcNode, entry->lpCalcNode);
    auto bytes = [](const void *block, size_t size) {
        return std::string(static_cast<const char *>(block), size);
    };
    const size_t nodes_size = sizeof *entry->lpCalcNode * static_cast<size_t>(entry->lnCalcNode);
    const size_t links_size = sizeof *entry->lpLinkNodeIndex * static_cast<size_t>(entry->lnLinkNode);
    const std::string calc = bytes(entry->lpCalcNode, nodes_size);
    const std::string reverse = bytes(entry->lpReverseCalcNode, nodes_size);
    const std::string links = bytes(entry->lpLinkNodeIndex, links_size);

    // Two neighbours: the first node and the first node joined to it.
    const double a = KVR_DDIJ_GetRealNodeCode(0);
    double b = 0.0;
    for (int32_t n = 1; n < KVR_DDIJ_GetNodeNumber() && b == 0.0; ++n)
        if (KVR_ADMN_GetConnectingLink(a, KVR_DDIJ_GetRealNodeCode(n)) != -1.0) b = KVR_DDIJ_GetRealNodeCode(n);
    ASSERT_NE(b, 0.0);
    const int32_t speed = KVR_ADMN_GetSpeed(a, b, 0x10);
    ASSERT_EQ(KVR_ADMN_ChangeSpeed(a, b, speed + 7, 0x10), 1) << LogText();
    EXPECT_EQ(KVR_ADMN_GetSpeed(a, b, 0x10), speed + 7);
    EXPECT_NE(bytes(d->lpCalcNode, nodes_size), calc) << "the copy changed";
    EXPECT_EQ(bytes(entry->lpCalcNode, nodes_size), calc);
    EXPECT_EQ(bytes(entry->lpReverseCalcNode, nodes_size), reverse);
    EXPECT_EQ(bytes(entry->lpLinkNodeIndex, links_size), links);

    EXPECT_EQ(KVR_RNIH_EndCalculation(), 1);
    ASSERT_EQ(KVR_RNIH_PrepareCalculation(0), 1);
    EXPECT_EQ(KVR_ADMN_GetSpeed(a, b, 0x10), speed) << "a fresh copy";
    EXPECT_EQ(bytes(DefaultObject()->lpCalcNode, nodes_size), calc);
}

// Refused road ids give 0 and log nothing; initialization failures log their line.
// The entries are made without temporary files of their own, and old logs are
// erased once for the whole array: the work grows with the range alone.
TEST_F(SeveralNetworks, EntriesMakeNoTemporaryFiles) {
    char temp[260] = {};
    ASSERT_NE(plat::GetTempPath(sizeof temp, temp), 0u);
    auto files = [&] {
        size_t n = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(temp)) ++n;
        return n;
    };
    const size_t before = files();
    const size_t log_before = LogText().size();
    ASSERT_EQ(KVR_RNIH_Initialize(199), 1);  // the default object makes its two
    EXPECT_EQ(files(), before + 2);
    const std::string added = LogText().substr(log_before);
    EXPECT_LE(std::count(added.begin(), added.end(), '\n'), 2) << added;
    EXPECT_EQ(KVR_RNIH_UnloadRoadNetworks(199), 1);
    EXPECT_EQ(KVR_RNIH_Finalize(), 1);
    EXPECT_EQ(files(), before);
}

TEST_F(SeveralNetworks, RefusalsAndInitialization) {
    const std::string net = Folder("missing");
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        int32_t result;
        const char *log;  // the line's text, or null for no line
    };
    const std::vector<Case> cases = {
        {"finalize before initialize", [] { return KVR_RNIH_Finalize(); }, 1, nullptr},
        {"load before initialize", [&] { return KVR_RNIH_LoadRoadNetworks(0, net.c_str(), 0); }, 0, nullptr},
        {"initialize 0", [] { return KVR_RNIH_Initialize(0); }, 1, nullptr},
        {"id 1 after initialize 0", [&] { return KVR_RNIH_LoadRoadNetworks(1, net.c_str(), 0); }, 0, nullptr},
        {"id -1", [] { return KVR_RNIH_UnloadRoadNetworks(-1); }, 0, nullptr},
        {"prepare an unloaded id", [] { return KVR_RNIH_PrepareCalculation(0); }, 0, nullptr},
        {"unload an unloaded id", [] { return KVR_RNIH_UnloadRoadNetworks(0); }, 1, nullptr},
        {"end without a copy", [] { return KVR_RNIH_EndCalculation(); }, 1, nullptr},
        {"initialize -1", [] { return KVR_RNIH_Initialize(-1); }, 0,
         "[KVR_RNIH_Initialize] Can't allocate the memory for Rnds, nMaxRoadID=-1"},
        {"id 0 after a failed initialize", [] { return KVR_RNIH_UnloadRoadNetworks(0); }, 0, nullptr},
        {"initialize the largest id", [] { return KVR_RNIH_Initialize(INT32_MAX); }, 0,
         "[KVR_RNIH_Initialize] Can't allocate the memory for Rnds, nMaxRoadID=2147483647"},
        {"initialize 2, the first object failing",
         [] {
             plat::FailAllocationAfterForTest(1);  // the array, then the first object
             const int32_t result = KVR_RNIH_Initialize(2);
             plat::FailAllocationAfterForTest(-1);
             return result;
         },
         0, "[KVR_RNIH_Initialize] Can't create the lib object for _lpRnds[0]"},
        {"id 0 after that", [] { return KVR_RNIH_PrepareCalculation(0); }, 0, nullptr},
        {"initialize 2", [] { return KVR_RNIH_Initialize(2); }, 1, nullptr},
        {"id 3 of 0 to 2", [] { return KVR_RNIH_PrepareCalculation(3); }, 0, nullptr},
        {"finalize", [] { return KVR_RNIH_Finalize(); }, 1, nullptr},
        {"id 0 after finalize", [] { return KVR_RNIH_UnloadRoadNetworks(0); }, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = LogText().size();
        EXPECT_EQ(c.call(), c.result);
        const std::string added = WithoutErasures(LogText().substr(before));
        if (c.log == nullptr) {
            EXPECT_EQ(added, "");
        } else {
            EXPECT_NE(added.find(c.log), std::string::npos) << added;
            EXPECT_EQ(added.find('\n'), added.size() - 1) << "one line";
        }
    }
    EXPECT_EQ(KVR_RNIH_Finalize(), 1);
    EXPECT_EQ(DefaultObject(), nullptr) << "finalize ends the default object too";
}

}  // namespace
}  // namespace kvr::test
