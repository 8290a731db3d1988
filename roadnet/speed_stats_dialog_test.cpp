// The speed-statistics dialog driven headless on a generated network: its figures
// against a recomputation from the generator's link records, the view switch, the
// figure menu with its check marks, double clicks, the clipboard, the pie, and the
// ways it ends without a dialog or closes itself.
#include "roadnet/speed_stats_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KVRLIB40.h"
#include "platform/clipboard.h"
#include "platform/ini.h"
#include "platform/ui_driver.h"
#include "platform/ui_gdi.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/speed_stats.h"
#include "testing/generated_network.h"
#include "testing/netgen.h"
#include "testing/roadnet_test.h"
#include "testing/speed_figures.h"

namespace kvr::test {
namespace {

using plat::uitest::Mouse;
namespace ui = plat::uitest;

// Drives the speed-statistics dialog on a generated network, with the dialog's modal run on a
// worker thread and the test posting input from the main thread. SetUp builds the network from a
// fixed seed and point count and writes the speed definitions. It also recomputes the expected
// figures from a second generation with the same options, giving an independent count to compare
// against. Open starts KVR50_ADMN_ShowAllSpeed on runner_ and returns the window once the summary
// is up. Pick and Copy choose popup items and read the clipboard, and Close presses the close
// button and joins the thread so result_ can be checked.
constexpr int64_t kPoints = 600;
// The same seed and point count go to BuildGeneratedNetwork and to netgen::Generate; if they
// differed, expected_ would no longer describe the files the dialog reads.
constexpr uint64_t kSeed = 5;

// Tables have kT + 2 rows (header, one row per type, the all-types row) and, in the detail view,
// kW + 1 columns.
constexpr int32_t kT = kRoadTypeCount, kW = kWidthClassCount;

class SpeedDialog : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        folder_ = Folder("net");
        ASSERT_TRUE(BuildGeneratedNetwork(folder_, kPoints, 14, kSeed));
        WriteSpeedDefinitions(folder_ + "/linkdef.dat");
        netgen::Options options;
        options.seed = kSeed;
        options.points = kPoints;
        // Index 0 of expected_.links and expected_.valid stands for all types or all widths,
        // matching the all-types row and the summary column checked below.
        expected_ = RecomputeSpeedFigures(netgen::Generate(options));
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, folder_.c_str()), 1);
    }
    void TearDown() override {
        // The dialog thread uses o_, so it must have ended before the object is deleted.
        if (runner_.joinable()) runner_.join();
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    // Opens the dialog on its own thread and waits for the summary to show.
    HWND Open(HWND owner = nullptr) {
        // ShowAllSpeed returns only when the dialog closes, so it cannot run on the thread that
        // has to click it.
        runner_ = std::thread([this, owner] { result_ = KVR50_ADMN_ShowAllSpeed(o_, owner, 7); });
        // A null window means the caption never appeared; every test asserts on this before using
        // the handle.
        HWND dialog = ui::WaitForWindow(nullptr, kSpeedDialogCaption);
        if (dialog == nullptr) return nullptr;
        // The dialog shows once its buttons were disabled for the gathering; once
        // the figures are gathered they are enabled again, the first view switch
        // queued before anything a test posts.
        EXPECT_TRUE(ui::WaitUntil(
            [&] { return plat::IsWindowVisible(dialog) && ui::IsEnabled(dialog, kSpeedCloseButton); }));
        return dialog;
    }
    // Right clicks that pick the items in turn; the last must copy. Returns the copied text.
    std::string Pick(HWND dialog, std::vector<UINT> items) {
        // The clipboard is emptied first so that text left by an earlier copy cannot satisfy the
        // wait below.
        plat::ResetClipboardForTest();
        // One queued answer is consumed per popup, in order, so each item needs its own right
        // click; a figure item followed by the copy item takes two popups.
        ui::PickPopupItems(items);
        for (size_t k = 0; k < items.size(); ++k) ui::PostClick(dialog, Mouse::kRight, plat::POINT{30, 30});
        // The wait ends only on clipboard text, which is why the last item must be the copy; on
        // timeout the popup count and the log explain what happened.
        EXPECT_TRUE(ui::WaitUntil([] { return !ui::ClipboardText().empty(); }))
            << ui::PopupJournal().size() << " popups\n" << LogText();
        return ui::ClipboardText();
    }
    // Copying alone leaves the current figure unchanged, so the title in the copied text shows
    // which figure is selected.
    std::string Copy(HWND dialog) { return Pick(dialog, {kSpeedMenuCopy}); }
    void Close(HWND dialog) {
        EXPECT_TRUE(ui::PressButton(dialog, kSpeedCloseButton));
        // Joining here makes result_ readable right after Close.
        runner_.join();
    }
    // Declared first, so it is destroyed after every other member of the fixture.
    ui::ScopedUi ui_;
    std::string folder_;
    SpeedFigures expected_;
    LibObject *o_ = nullptr;
    std::thread runner_;
    // Starts at -1 so a test can tell whether the dialog thread ever stored a result.
    int32_t result_ = -1;
};

TEST_F(SpeedDialog, FiguresMatchTheGeneratorsLinksInBothViews) {
    for (bool loaded : {false, true}) {
        // The first pass reads linknode.idx; the second loads the records into the object first
        // and must give the same figures.
        SCOPED_TRACE(loaded ? "link-node records in memory" : "read from linknode.idx");
        if (loaded) {
            ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
            ASSERT_NE(o_->lpLinkNodeIndex, nullptr);
        }
        HWND dialog = Open();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(ui::ControlText(dialog, kSpeedSwitchButton), kSpeedDetailLabel);

        // Summary: link counts, then averages.
        auto counts = TabRows(Pick(dialog, {kSpeedMenuLinks, kSpeedMenuCopy}));
        ASSERT_EQ(counts.size(), static_cast<size_t>(kT + 2));
        EXPECT_EQ(counts[0], (std::vector<std::string>{"区間種別／幅員区分", "区間数"}));
        // Row i holds type i; column 0 of the expected counts is the total over all widths.
        for (int i = 1; i <= kT; ++i) EXPECT_EQ(counts[i][1], std::to_string(expected_.links[i][0])) << i;
        EXPECT_EQ(counts[kT + 1][0], "（全種別）");
        // The last row is type index 0 in expected_, the total over all types.
        EXPECT_EQ(counts[kT + 1][1], std::to_string(expected_.links[0][0]));
        // Guards against a network so small that matching figures would prove little.
        EXPECT_GT(expected_.links[0][0], 100);

        // Detail: a column per width class, averages (empty where no link is).
        ASSERT_TRUE(ui::PressButton(dialog, kSpeedSwitchButton));
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::ControlText(dialog, kSpeedSwitchButton) == kSpeedSummaryLabel; }));
        auto averages = TabRows(Pick(dialog, {kSpeedMenuAverage, kSpeedMenuCopy}));
        ASSERT_EQ(averages.size(), static_cast<size_t>(kT + 2));
        EXPECT_EQ(averages[0][0], "区間種別／幅員区分");
        EXPECT_EQ(averages[0][1], "幅員13.0m以上");
        ASSERT_EQ(averages[0].size(), static_cast<size_t>(kW + 1));
        for (int r = 1; r <= kT + 1; ++r) {
            // Rows 1..kT map to type r, and row kT + 1 maps to the all-types index 0.
            const int i = r <= kT ? r : 0;
            ASSERT_EQ(averages[r].size(), static_cast<size_t>(kW + 1));
            // Average gives text in the copy's format, which is empty where a cell has no link
            // with a usable speed.
            for (int j = 1; j <= kW; ++j) EXPECT_EQ(averages[r][j], expected_.Average(i, j)) << i << "," << j;
        }
        auto zero = TabRows(Pick(dialog, {kSpeedMenuZero, kSpeedMenuCopy}));
        for (int j = 1; j <= kW; ++j)
            EXPECT_EQ(zero[kT + 1][j], std::to_string(expected_.links[0][j] - expected_.valid[0][j])) << j;

        // Back to the summary.
        ASSERT_TRUE(ui::PressButton(dialog, kSpeedSwitchButton));
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::ControlText(dialog, kSpeedSwitchButton) == kSpeedDetailLabel; }));
        // After switching back, the summary still shows the zero figure picked in the detail view,
        // so the figure survives a view switch.
        EXPECT_EQ(TabRows(Copy(dialog))[0][1], "ゼロ区間");
        Close(dialog);
        EXPECT_EQ(result_, 1);
    }
}

TEST_F(SpeedDialog, MenuChecksTheFigureAndDoubleClicksCycleIt) {
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    auto title = [&](const std::string &text) { return TabRows(text)[0][1]; };
    // With no pick yet, the average is the figure shown.
    EXPECT_EQ(title(Copy(dialog)), "平均速度");
    EXPECT_EQ(title(Pick(dialog, {kSpeedMenuLinks, kSpeedMenuCopy})), "区間数");
    // This copy brings the journal to four popups (copy; links then copy; copy), the last opened
    // while links is selected.
    Copy(dialog);
    auto popups = ui::PopupJournal();
    ASSERT_EQ(popups.size(), 4u);
    auto checked = [](const plat::PopupRequest &p) {
        std::vector<UINT> ids;
        for (const auto &item : p.items)
            if (item.flags & plat::MF_CHECKED) ids.push_back(item.id);
        return ids;
    };
    EXPECT_EQ(checked(popups[0]), (std::vector<UINT>{kSpeedMenuAverage}));
    EXPECT_EQ(checked(popups[3]), (std::vector<UINT>{kSpeedMenuLinks}));
    // Three figure items, then a separator at index 3 and the copy item last.
    ASSERT_EQ(popups[0].items.size(), 5u);
    EXPECT_EQ(popups[0].items[1].text, "全区間数表示(&L)");
    EXPECT_EQ(popups[0].items[3].flags, plat::MF_SEPARATOR);
    EXPECT_EQ(popups[0].items[4].text, "クリップボードへコピー(&C)");
    EXPECT_EQ(popups[0].owner, dialog);

    // Double clicks, left or right: Shift shows the links without speed; a plain
    // one shows the links after the average, and the average after anything else.
    struct Step {
        Mouse button;
        bool shift;
        const char *title;
    } steps[] = {
        {Mouse::kLeft, true, "ゼロ区間"},  {Mouse::kLeft, false, "平均速度"}, {Mouse::kRight, false, "区間数"},
        {Mouse::kRight, false, "平均速度"}, {Mouse::kRight, true, "ゼロ区間"}, {Mouse::kLeft, true, "ゼロ区間"},
    };
    // Starting from links: shift gives zero; plain after zero gives average; plain after average
    // gives links; plain after links gives average; shift gives zero, and shift again keeps zero.
    for (const Step &s : steps) {
        ui::PostDoubleClick(dialog, s.button, plat::POINT{40, 40}, s.shift);
        EXPECT_EQ(title(Copy(dialog)), s.title) << s.shift;
    }

    // Painting the summary: a framed cell for each header, type and value.
    plat::ClearDrawnTextsForTest();
    // Sending rather than posting paints synchronously, so every draw is recorded before the lists
    // are read.
    plat::SendMessage(dialog, plat::WM_PAINT, 0, 0);
    std::vector<std::string> texts;
    for (const auto &d : plat::DrawnTextsForTest())
        if (d.hwnd == dialog) texts.push_back(d.text);
    // Each of the kT + 2 summary rows paints two cells: the label column and the figure column.
    ASSERT_EQ(texts.size(), 2u * (kT + 2));
    EXPECT_EQ(texts[0], "区間種別");
    EXPECT_EQ(texts[1], "ゼロ区間");
    EXPECT_EQ(texts[2], "高速自動車国道");
    // Texts come row by row, label then value, so 2 * kT + 2 is the first text of the last row.
    EXPECT_EQ(texts[2 * kT + 2], "（全種別）");
    size_t edges = 0;
    for (const auto &s : plat::DrawnShapesForTest())
        if (s.hwnd == dialog && s.kind == plat::DrawnShape::kEdge && s.edge == plat::EDGE_ETCHED && s.flags == plat::BF_RECT)
            ++edges;
    // Every painted text has its own etched frame.
    EXPECT_EQ(edges, texts.size());
    Close(dialog);
}

TEST_F(SpeedDialog, WindowFitsTheTableAndTheButtonsFollow) {
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // The template's client area is 231 x 285 pixels; the close button's right edge
    // lies 11 pixels in, button 1's top 60 pixels above the bottom.
    SpeedTable table;
    table.object = o_;
    // The expected extent is computed here from a separate table and font; the equality below
    // holds only if the dialog measures with a font of these parameters.
    ASSERT_TRUE(table.Allocate(kT, kW));
    ASSERT_EQ(ALLSPD_SetRoadDefinitions(&table), 1);
    plat::HDC dc = plat::GetDC(nullptr);
    plat::HFONT font = plat::CreateFont(-15, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 2, 0, "ＭＳ Ｐゴシック");
    plat::SelectObject(dc, reinterpret_cast<plat::HGDIOBJ>(font));
    const SpeedTableLayout layout = MeasureSpeedTable(table, [dc](const char *text) {
        plat::SIZE size{};
        plat::GetTextExtentPoint32(dc, text, -1, &size);
        return size;
    });
    plat::ReleaseDC(nullptr, dc);
    plat::DeleteObject(reinterpret_cast<plat::HGDIOBJ>(font));

    auto expect_fits = [&](int32_t view) {
        const plat::SIZE extent = SpeedTableExtent(table, layout, view);
        const RECT client = ui::ClientRect(dialog);
        // 22 is an 11-pixel margin on each side of the table; the 60 below is the strip that holds
        // the buttons.
        EXPECT_EQ(client.right, extent.cx + 22) << view;
        EXPECT_EQ(client.bottom, extent.cy + 22 + 60) << view;
        RECT button{};
        plat::GetWindowRect(plat::GetDlgItem(dialog, kSpeedCloseButton), &button);
        const RECT window = ui::WindowRect(dialog);
        const plat::POINT origin{window.left, window.top};
        plat::POINT right_bottom{button.right, button.bottom};
        plat::ScreenToClient(dialog, &right_bottom);
        EXPECT_EQ(client.right - right_bottom.x, 11) << view;
        // Centred on the screen, having no owner.
        EXPECT_EQ(origin.x, (plat::GetSystemMetrics(plat::SM_CXSCREEN) - (window.right - window.left)) / 2) << view;
    };
    expect_fits(kViewSummary);
    ASSERT_TRUE(ui::PressButton(dialog, kSpeedSwitchButton));
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::ControlText(dialog, kSpeedSwitchButton) == kSpeedSummaryLabel; }));
    // A copy goes through the dialog's message queue, so the resize caused by the switch has been
    // processed before it is measured.
    Copy(dialog);  // everything before has been handled
    expect_fits(kViewDetail);

    // The pie was drawn while gathering, last in full with its percentage.
    std::vector<plat::DrawnShape> pies;
    for (const auto &s : plat::DrawnShapesForTest())
        if (s.hwnd == dialog && s.kind == plat::DrawnShape::kPie) pies.push_back(s);
    ASSERT_FALSE(pies.empty());
    EXPECT_EQ(pies.back().brush, plat::GetStockObject(plat::GRAY_BRUSH));
    EXPECT_EQ(pies.back().pen, plat::GetStockObject(plat::NULL_PEN));
    // A pie whose start and end points coincide is drawn as a full circle, the final progress
    // state.
    EXPECT_EQ(pies.back().from.x, pies.back().to.x);
    EXPECT_EQ(pies.back().from.y, pies.back().to.y);
    bool percent = false;
    for (const auto &d : plat::DrawnTextsForTest()) percent = percent || (d.hwnd == dialog && d.text == "100.0%");
    EXPECT_TRUE(percent);
    auto cursors = ui::CursorLog();
    EXPECT_NE(std::find(cursors.begin(), cursors.end(), plat::IDC_WAIT), cursors.end());
    // A wait cursor was shown during gathering, and the arrow was the last cursor set.
    EXPECT_EQ(cursors.back(), plat::IDC_ARROW);
    Close(dialog);
}

TEST_F(SpeedDialog, OwnersWindowsAreDisabledOnlyWhileTheDialogRuns) {
    HWND owner = plat::CreateWindowEx(0, "Host", "host", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0, 800, 600,
                                      nullptr, nullptr, nullptr, nullptr);
    HWND tool = plat::CreateWindowEx(0, "Host", "tool", plat::WS_POPUP | plat::WS_VISIBLE, 10, 10, 100, 100, owner,
                                     nullptr, nullptr, nullptr);
    HWND dialog = Open(owner);
    ASSERT_NE(dialog, nullptr);
    // While the dialog is modal, the owner's other windows are disabled along with the owner.
    EXPECT_FALSE(plat::IsWindowEnabled(tool));
    EXPECT_EQ(plat::GetParent(dialog), owner);
    Close(dialog);
    EXPECT_EQ(result_, 1);
    EXPECT_TRUE(plat::IsWindowEnabled(tool));
    EXPECT_TRUE(plat::IsWindowEnabled(owner));

    // Without usable definitions there is no dialog, 0, and the windows are enabled again.
    const std::string linkdef = folder_ + "/linkdef.dat";
    const std::string built = weq::test::ReadAll(linkdef);
    struct Case {
        const char *section, *key, *value;
    } cases[] = {{"WIDTH", "NUMDEF", "0"}, {"ATTRIBUTE", "NUMDEF", nullptr}, {"WIDTH", "DEF03", "3 without a comma"},
                 {"ATTRIBUTE", "DEF02", "2"}};
    for (const Case &c : cases) {
        // Each case starts from the built file and spoils one entry: no width classes, no type
        // count, and a width or a type entry without its comma.
        weq::test::WriteText(linkdef, built);
        plat::WritePrivateProfileString(c.section, c.key, c.value, linkdef.c_str());
        // An unchanged count of top-level windows shows that no dialog was created.
        const size_t windows = ui::TopLevelWindows().size();
        EXPECT_EQ(KVR50_ADMN_ShowAllSpeed(o_, owner, 0), 0) << c.section << c.key;
        EXPECT_EQ(ui::TopLevelWindows().size(), windows);
        EXPECT_TRUE(plat::IsWindowEnabled(tool));
    }
    EXPECT_EQ(KVR50_ADMN_ShowAllSpeed(nullptr, owner, 0), 0);
    // The test expects 0 for a pointer that did not come from KVR50_ADMN_CreateLibObject, and the
    // owner's windows stay enabled.
    EXPECT_EQ(KVR50_ADMN_ShowAllSpeed(reinterpret_cast<LibObject *>(&result_), nullptr, 0), 0);
    EXPECT_TRUE(plat::IsWindowEnabled(tool));
}

TEST_F(SpeedDialog, GatheringFailureClosesTheDialog) {
    std::filesystem::remove(folder_ + "/linknode.idx");
    // Without linknode.idx the definitions are still read, so the dialog runs, but gathering fails
    // and the dialog closes on its own; the thread is joined without pressing anything.
    runner_ = std::thread([this] { result_ = KVR50_ADMN_ShowAllSpeed(o_, nullptr, 0); });
    runner_.join();
    EXPECT_EQ(result_, 1);  // the dialog ran
    EXPECT_NE(LogText().find("Can't open the LinkNodeIndex File ("), std::string::npos);
    EXPECT_TRUE(ui::PopupJournal().empty());
    auto cursors = ui::CursorLog();
    // Exactly one wait cursor shows that gathering started once and was not retried.
    EXPECT_EQ(std::count(cursors.begin(), cursors.end(), plat::IDC_WAIT), 1);
}

TEST_F(SpeedDialog, ClipboardHeldElsewhereIsLoggedAndRefused) {
    HWND dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Holding the clipboard open here makes the dialog's copy fail.
    ASSERT_TRUE(plat::OpenClipboard(nullptr));
    ui::PickPopupItems({kSpeedMenuCopy});
    ui::PostClick(dialog, Mouse::kRight, plat::POINT{30, 30});
    EXPECT_TRUE(ui::WaitUntil(
        [&] { return LogText().find("[Memory Error in ALLSPD_SendToClipboard] Can't send the data to the clip board !") !=
                     std::string::npos; }));
    plat::CloseClipboard();
    // After the clipboard is released it is still empty, so nothing partial was written.
    EXPECT_EQ(ui::ClipboardText(), "");
    Close(dialog);
}

}  // namespace
}  // namespace kvr::test
