// The route detail MIF/MID writer with the host library's components in this
// process: the boxes it shows when a file cannot be made or a write fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "platform/ui_dialogs.h"
#include "testing/generated_network.h"
#include "testing/host_in_process.h"
#include "testing/netgen.h"

namespace kvr::test {
namespace {

class HostDetailMif : public HostInProcessTest {
protected:
    void BuildShapedNetwork() { ASSERT_TRUE(BuildDetailTestNetwork(Path("kvr"), &net_)); }
    std::string net_;
};

// The boxes of the writer: a file that cannot be made, and a write that fails
// anywhere in either file.
TEST_F(HostDetailMif, FileFaultsShowTheirBoxes) {
    BuildShapedNetwork();
    ASSERT_EQ(KVR_DIS_SetWorkDir(net_.c_str()), 1);
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    const double origin = KVR_DDIJ_GetRealNodeCode(0);
    const auto pref_of = [](double code) { return static_cast<int16_t>(static_cast<int64_t>(code) / 1000000000000LL); };
    const auto id_of = [](double code) { return static_cast<int32_t>(static_cast<int64_t>(code) % 1000000000000LL); };
    ASSERT_EQ(KVR_DIS_CalcFullRoute(pref_of(origin), id_of(origin), 0), 1);
    int16_t pref = 0;
    int32_t id = 0;
    for (int32_t node = KVR_DDIJ_GetNodeNumber() - 1; node > 0 && id == 0; --node) {
        const double code = KVR_DDIJ_GetRealNodeCode(node);
        if (KVR_DIS_CountCalcRoutePointDetail(pref_of(code), id_of(code)) >= 3) {
            pref = pref_of(code);
            id = id_of(code);
        }
    }
    ASSERT_NE(id, 0);
    const std::string caption = "Fatal File Error in KVR_DIS_GetCalcRouteDetailMIF";
    const std::string mif = Path("route.mif"), mid = Path("route.mid"), nowhere = Path("no/such/route.mif");
    const auto only_box = [&](const std::string &text) {
        const std::vector<Box> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, caption);
        EXPECT_EQ(boxes[0].text, text);
        EXPECT_EQ(boxes[0].style, plat::MB_TASKMODAL | plat::MB_ICONSTOP);
    };

    EXPECT_EQ(KVR_DIS_GetCalcRouteDetailMIF(pref, id, nowhere.c_str()), 0);
    only_box("Can't open the output MIF file (" + nowhere + ")");
    ResetUi();
    std::filesystem::create_directories(mid);  // a folder where the MID goes
    EXPECT_EQ(KVR_DIS_GetCalcRouteDetailMIF(pref, id, mif.c_str()), 0);
    only_box("Can't open the output MID file (" + mid + ")");
    std::filesystem::remove(mid);

    // Every write in turn fails, until the writer makes fewer writes than that.
    bool mif_failed = false, mid_failed = false;
    for (uint32_t skip = 0;; ++skip) {
        SCOPED_TRACE(testing::Message() << "write " << skip + 1 << " fails");
        ResetUi();
        InjectWriteFaults(skip, 1);
        const int32_t result = KVR_DIS_GetCalcRouteDetailMIF(pref, id, mif.c_str());
        if (WriteFaultsPending()) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(Boxes().empty());
            break;
        }
        EXPECT_EQ(result, 0);
        const std::vector<Box> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        mif_failed |= boxes[0].text == "Can't write the output MIF file (" + mif + ")";
        mid_failed |= boxes[0].text == "Can't write the output MID file (" + mid + ")";
        EXPECT_TRUE(mif_failed || mid_failed) << boxes[0].text;
    }
    EXPECT_TRUE(mif_failed);
    EXPECT_TRUE(mid_failed);
}

}  // namespace
}  // namespace kvr::test
