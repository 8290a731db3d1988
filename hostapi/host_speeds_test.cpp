// Link speeds through the host exports: a batch of temporary changes in memory is
// counted, cleared and committed, and the routes follow the speeds in memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "testing/host_library.h"

namespace kvr::test {
namespace {

class HostSpeeds : public HostApiTest {
protected:
    void SetUp() override {
        HostApiTest::SetUp();
        UseNetwork(SmallHostNetwork());
        rows_ = Path("speeds.csv");
        // E-F (link 50/6, 600 and 400 at first) and F-G (50/7), and a link the
        // network does not hold.
        weq::test::WriteText(rows_, "50,6,300,200\r\n50,7,100,100\r\n99,1,5,5\r\n");
    }
    // A->B and B->A of link 50/id, from memory (0x10) or from the file (0x20).
    static std::pair<int32_t, int32_t> Speeds(int32_t id, uint32_t where) {
        int32_t ab = 0, ba = 0;
        EXPECT_EQ(HOST(KVR_DIS_GetSpeedEx)(50, id, where, &ab, &ba), 1);
        return {ab, ba};
    }
    // The time from E to F by the route search.
    static int32_t TimeEtoF() {
        EXPECT_EQ(HOST(KVR_DIS_CalcRoute)(13, 5, 13, 6, 0), 1);
        return HOST(KVR_DIS_GetCalcDSecTime)(13, 6);
    }
    std::string rows_;
};

TEST_F(HostSpeeds, TemporaryChangesAreCountedClearedAndCommitted) {
    using Pair = std::pair<int32_t, int32_t>;
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    const int32_t before = TimeEtoF();
    EXPECT_EQ(HOST(KVR_DIS_CountTempSpeed)(), 0);

    ASSERT_EQ(HOST(KVR_DIS_ChangeSpeedBatch)(nullptr, rows_.c_str(), 0x10), 1);
    EXPECT_EQ(Speeds(6, 0x10), Pair(300, 200));
    EXPECT_EQ(Speeds(6, 0x20), Pair(600, 400));  // the files are as they were
    EXPECT_EQ(HOST(KVR_DIS_CountTempSpeed)(), 2);
    EXPECT_EQ(TimeEtoF(), 2 * before);  // half the speed

    EXPECT_EQ(HOST(KVR_DIS_ClearTempSpeed)(), 1);
    EXPECT_EQ(Speeds(6, 0x10), Pair(600, 400));
    EXPECT_EQ(HOST(KVR_DIS_CountTempSpeed)(), 0);
    EXPECT_EQ(TimeEtoF(), before);

    ASSERT_EQ(HOST(KVR_DIS_ChangeSpeedBatch)(nullptr, rows_.c_str(), 0x10), 1);
    EXPECT_EQ(HOST(KVR_DIS_CommitTempSpeed)(), 1);
    EXPECT_EQ(HOST(KVR_DIS_CountTempSpeed)(), 0);
    EXPECT_EQ(Speeds(6, 0x20), Pair(300, 200));
    EXPECT_EQ(Speeds(7, 0x20), Pair(100, 100));
    // A new load reads the committed speeds.
    ASSERT_EQ(HOST(KVR_DIS_UnloadRoadNetworks)(), 1);
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    EXPECT_EQ(Speeds(6, 0x10), Pair(300, 200));
    EXPECT_EQ(TimeEtoF(), 2 * before);
}

TEST_F(HostSpeeds, BatchesAndTemporarySpeedsFailWithoutTheirInput) {
    // Nothing loaded: memory-only changes are refused, nothing is counted.
    EXPECT_EQ(HOST(KVR_DIS_ChangeSpeedBatch)(nullptr, rows_.c_str(), 0x10), 0);
    EXPECT_EQ(HOST(KVR_DIS_CountTempSpeed)(), -1);
    EXPECT_EQ(HOST(KVR_DIS_ClearTempSpeed)(), 0);
    EXPECT_EQ(HOST(KVR_DIS_CommitTempSpeed)(), 0);
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    EXPECT_EQ(HOST(KVR_DIS_ChangeSpeedBatch)(nullptr, Path("none.csv").c_str(), 0x10), 0);
    EXPECT_EQ(HOST(KVR_DIS_CountTempSpeed)(), 0);
    // The network has no road definitions: the statistics cannot be shown.
    EXPECT_EQ(HOST(KVR_DIS_ShowAllSpeed)(nullptr, 0), 0);
}

}  // namespace
}  // namespace kvr::test
