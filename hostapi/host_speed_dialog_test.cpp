// The speed-statistics dialog through the host library's export, linked into the
// test program so that the driver reaches the road-network library's dialog: it
// shows the statistics of the network in the host's work folder on the host's
// window, keeps the host's other windows disabled while it runs, and however it
// is closed the export returns the dialog's 1.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KVRDIS40.h"
#include "platform/clipboard.h"
#include "platform/ui_driver.h"
#include "roadnet/speed_stats_dialog.h"
#include "testing/generated_network.h"
#include "testing/netgen.h"
#include "testing/speed_figures.h"
#include "testing/temp_folders.h"

namespace kvr::test {
namespace {

namespace ui = plat::uitest;

constexpr int64_t kPoints = 600;
constexpr uint64_t kSeed = 5;

class HostSpeedDialog : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        folder_ = root_ + "/net";
        ASSERT_TRUE(BuildGeneratedNetwork(folder_, kPoints, 14, kSeed));
        WriteSpeedDefinitions(folder_ + "/linkdef.dat");
        netgen::Options options;
        options.seed = kSeed;
        options.points = kPoints;
        expected_ = RecomputeSpeedFigures(netgen::Generate(options));
        ASSERT_EQ(KVR_DIS_SetWorkDir(folder_.c_str()), 1);
    }
    void TearDown() override {
        if (runner_.joinable()) runner_.join();
        KVR_DIS_Finalize();
        TempFoldersTest::TearDown();
    }
    ui::ScopedUi ui_;
    std::string folder_;
    SpeedFigures expected_;
    std::thread runner_;
    int32_t result_ = -1;
};

TEST_F(HostSpeedDialog, ShowsTheWorkFoldersFiguresOnTheOwnerUntilClosed) {
    HWND owner = plat::CreateWindowEx(0, "Host", "host", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0, 800, 600,
                                      nullptr, nullptr, nullptr, nullptr);
    HWND tool = plat::CreateWindowEx(0, "Host", "tool", plat::WS_POPUP | plat::WS_VISIBLE, 10, 10, 100, 100, owner,
                                     nullptr, nullptr, nullptr);
    struct Ending {
        const char *what;
        std::function<bool(HWND)> end;
    } endings[] = {
        {"the close button", [](HWND d) { return ui::PressButton(d, kSpeedCloseButton); }},
        {"Escape", [](HWND d) { return ui::PressKey(d, plat::VK_ESCAPE); }},
        {"the Close command", [](HWND d) { return ui::PressClose(d); }},
    };
    bool figures_checked = false;
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.what);
        result_ = -1;
        runner_ = std::thread([this, owner] { result_ = KVR_DIS_ShowAllSpeed(owner, 7); });
        HWND dialog = ui::WaitForWindow(nullptr, kSpeedDialogCaption);
        ASSERT_NE(dialog, nullptr);
        // Once the figures are gathered the buttons are enabled again.
        EXPECT_TRUE(ui::WaitUntil(
            [&] { return plat::IsWindowVisible(dialog) && ui::IsEnabled(dialog, kSpeedCloseButton); }));
        EXPECT_EQ(plat::GetParent(dialog), owner);
        EXPECT_FALSE(plat::IsWindowEnabled(tool));

        if (!figures_checked) {
            // The summary's link count per road type, copied to the clipboard.
            figures_checked = true;
            plat::ResetClipboardForTest();
            ui::PickPopupItems({kSpeedMenuLinks, kSpeedMenuCopy});
            for (int k = 0; k < 2; ++k) ui::PostClick(dialog, ui::Mouse::kRight, plat::POINT{30, 30});
            ASSERT_TRUE(ui::WaitUntil([] { return !ui::ClipboardText().empty(); }));
            const auto rows = TabRows(ui::ClipboardText());
            ASSERT_EQ(rows.size(), static_cast<size_t>(kRoadTypeCount + 2));
            EXPECT_EQ(rows[0], (std::vector<std::string>{"区間種別／幅員区分", "区間数"}));
            for (int i = 1; i <= kRoadTypeCount; ++i) {
                ASSERT_EQ(rows[i].size(), 2u) << i;
                EXPECT_EQ(rows[i][1], std::to_string(expected_.links[i][0])) << i;
            }
            EXPECT_EQ(rows[kRoadTypeCount + 1][1], std::to_string(expected_.links[0][0]));
            EXPECT_GT(expected_.links[0][0], 100);
        }

        ASSERT_TRUE(ending.end(dialog));
        runner_.join();
        EXPECT_EQ(result_, 1);
        EXPECT_TRUE(ui::IsClosed(dialog));
        EXPECT_TRUE(plat::IsWindowEnabled(tool));
        EXPECT_TRUE(plat::IsWindowEnabled(owner));
    }
}

// Without a work folder there is nothing to show: no dialog, 0.
TEST_F(HostSpeedDialog, NoDialogWithoutAWorkFolder) {
    KVR_DIS_Finalize();
    const size_t windows = ui::TopLevelWindows().size();
    EXPECT_EQ(KVR_DIS_ShowAllSpeed(nullptr, 0), 0);
    EXPECT_EQ(ui::TopLevelWindows().size(), windows);
}

}  // namespace
}  // namespace kvr::test
