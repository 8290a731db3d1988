/*
 * Tests of the window services, run against the headless UI layer that ui::ScopedUi sets up. The
 * expected coordinates imply a 1920 by 1040 work area at the origin. Windows are made through
 * plat, and their results are read back through the ui test driver.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "WEQ40.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"
#include "utility/module_files.h"
#include "testing/temp_folders.h"
#include "utility/window_services.h"

namespace {

namespace ui = plat::uitest;

// A visible popup window of class "Plain", owned by `owner` when one is given.
HWND Popup(int x, int y, int w, int h, HWND owner = nullptr) {
    return plat::CreateWindowEx(0, "Plain", "", plat::WS_POPUP | plat::WS_VISIBLE, x, y, w, h, owner, nullptr,
                                nullptr, nullptr);
}

// A button child whose control id travels in the menu argument, so ui::IsEnabled(parent, id) can
// find it.
HWND Child(HWND parent, int id) {
    return plat::CreateWindowEx(0, plat::WC_BUTTON, "", plat::WS_CHILD | plat::WS_VISIBLE, 0, 0, 10, 10, parent,
                                reinterpret_cast<plat::HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// Builds the rectangle from an origin and a size, the form the expectations are written in.
RECT At(int x, int y, int w, int h) { return RECT{x, y, x + w, y + h}; }

bool SameRect(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Cases cover both halves, an unknown setting (7) falling back to centring, and sizes at or over
// half the screen.
TEST(WindowPlacement, CentredPositionPerAxisSetting) {
    struct Case {
        int setting, screen, size, expected;
    } cases[] = {
        {1, 1920, 400, 280}, {2, 1040, 300, 630}, {0, 1920, 400, 760}, {7, 1040, 300, 370},
        {1, 1920, 1000, 0},  {2, 1920, 1000, 920}, {2, 1920, 960, 960},
    };
    for (const Case &c : cases)
        EXPECT_EQ(weq::CenteredPosition(c.setting, c.screen, c.size), c.expected)
            << c.setting << " " << c.screen << " " << c.size;
}

TEST(WindowPlacement, CenterMyselfReadsTheLibraryIni) {
    ui::ScopedUi scoped;
    char ini[260] = {};
    weq::GetMyIniFile(ini);
    // The INI file must not exist yet: the test creates it and removes it again.
    ASSERT_FALSE(std::filesystem::exists(ini));
    weq::test::WriteText(ini, "[CENTER]\r\nHPOS=1\r\nVPOS=2\r\n");
    HWND w = Popup(5, 5, 400, 300);
    EXPECT_NE(WEQ_CenterMyself(w), 0);
    // HPOS=1 and VPOS=2 on 1920 by 1040 for a 400 by 300 window give (280, 630).
    EXPECT_TRUE(SameRect(ui::WindowRect(w), At(280, 630, 400, 300)));
    std::filesystem::remove(ini);
    // Without the file every axis is centred.
    WEQ_CenterMyself(w);
    EXPECT_TRUE(SameRect(ui::WindowRect(w), At(760, 370, 400, 300)));
    // A NULL window has no rectangle, so nothing moves and the result is 0.
    EXPECT_EQ(WEQ_CenterMyself(nullptr), 0);
}

// Cases: near the bottom-right corner (clamped to 1520, 740), near the top-left (clamped to 0),
// and the middle: 960-200 = 760 and 520-150 = 370.
TEST(WindowPlacement, TrackCursorStaysInsideTheWorkArea) {
    ui::ScopedUi scoped;
    HWND w = Popup(0, 0, 400, 300);
    struct Case {
        int cx, cy;
        RECT expected;
    } cases[] = {
        {1900, 1030, At(1520, 740, 400, 300)},
        {10, 10, At(0, 0, 400, 300)},
        {960, 520, At(760, 370, 400, 300)},
    };
    for (const Case &c : cases) {
        plat::SetCursorPos(c.cx, c.cy);
        EXPECT_NE(WEQ_TrackCursor(w), 0);
        EXPECT_TRUE(SameRect(ui::WindowRect(w), c.expected)) << c.cx << "," << c.cy;
    }
}

TEST(WindowPlacement, CenterOnParentUsesOwnerOrWindowUnderCursor) {
    ui::ScopedUi scoped;
    HWND owner = Popup(100, 100, 800, 600);
    HWND owned = Popup(0, 0, 400, 300, owner);
    EXPECT_NE(WEQ_CenterOnParent(owned), 0);
    // 100 + (800-400)/2 = 300 and 100 + (600-300)/2 = 250.
    EXPECT_TRUE(SameRect(ui::WindowRect(owned), At(300, 250, 400, 300)));
    // Kept inside the work area at the right and bottom edges.
    plat::MoveWindow(owner, 1700, 900, 220, 140, 1);
    WEQ_CenterOnParent(owned);
    EXPECT_TRUE(SameRect(ui::WindowRect(owned), At(1520, 740, 400, 300)));
    plat::MoveWindow(owner, -500, -500, 200, 200, 1);
    WEQ_CenterOnParent(owned);
    // The centred x of -500 + (200-400)/2 = -600 is clamped to the work area's left edge, 0; the
    // same happens to y.
    EXPECT_TRUE(SameRect(ui::WindowRect(owned), At(0, 0, 400, 300)));

    // Without an owner: the window under the cursor, or nothing at all.
    HWND lone = Popup(1500, 10, 100, 50);
    plat::SetCursorPos(1000, 500);
    // The lone popup has no parent, and no window lies under the cursor yet, so the result is 0
    // and nothing moves.
    EXPECT_EQ(WEQ_CenterOnParent(lone), 0);
    EXPECT_TRUE(SameRect(ui::WindowRect(lone), At(1500, 10, 100, 50)));
    HWND under = Popup(900, 400, 300, 200);
    EXPECT_NE(WEQ_CenterOnParent(lone), 0);
    // 900 + (300-100)/2 = 1000 and 400 + (200-50)/2 = 475.
    EXPECT_TRUE(SameRect(ui::WindowRect(lone), At(1000, 475, 100, 50)));
    plat::DestroyWindow(under);
    EXPECT_EQ(WEQ_CenterOnParent(nullptr), 0);
}

// Counts the WM_COMMAND messages that CountingProc receives across a test.
int g_commands = 0;

// Reports WM_COMMAND as handled (1) and every other message as not handled.
INT_PTR CountingProc(HWND, UINT msg, WPARAM, LPARAM) {
    if (msg == plat::WM_COMMAND) ++g_commands;
    return msg == plat::WM_COMMAND ? 1 : 0;
}

HWND CountingDialog() {
    // Static, so the template outlives the call that creates the dialog.
    static const plat::DialogTemplate tmpl{plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 0, 100, 50, "count", nullptr, 0};
    return plat::CreateDialogIndirectParam(nullptr, &tmpl, nullptr, CountingProc, 0);
}

TEST(MessagePump, SpinHandlesAtMostAThousandMessages) {
    ui::ScopedUi scoped;
    HWND dialog = CountingDialog();
    ASSERT_NE(dialog, nullptr);
    g_commands = 0;
    for (int i = 0; i < 1005; ++i) plat::PostMessage(dialog, plat::WM_COMMAND, 5000, 0);
    int32_t flag = 0;
    // 1005 messages are posted: the first spin handles exactly 1000 and returns the flag, 0.
    EXPECT_EQ(WEQ_SpinMessageLoop(dialog, &flag), 0);
    EXPECT_EQ(g_commands, 1000);
    // Without a dialog, dispatching still routes the remaining 5 to CountingProc, and with no flag
    // the result is 1.
    EXPECT_EQ(WEQ_SpinMessageLoop(nullptr, nullptr), 1);
    EXPECT_EQ(g_commands, 1005);
    flag = 7;
    EXPECT_EQ(WEQ_SpinMessageLoop(nullptr, &flag), 7);
}

TEST(WindowEnabling, ChildWindowsAndCloseItem) {
    ui::ScopedUi scoped;
    HWND dialog = CountingDialog();
    HWND a = Child(dialog, 1);
    Child(dialog, 2);
    HWND grandchild = Child(a, 3);
    EXPECT_NE(WEQ_EnableChildWindows(dialog, 0), 0);
    EXPECT_FALSE(ui::IsEnabled(dialog, 1));
    EXPECT_FALSE(ui::IsEnabled(dialog, 2));
    // The grandchild keeps its state because only direct children are toggled.
    EXPECT_TRUE(plat::IsWindowEnabled(grandchild));
    EXPECT_FALSE(ui::IsCloseItemEnabled(dialog));
    WEQ_EnableChildWindows(dialog, 1);
    EXPECT_TRUE(ui::IsEnabled(dialog, 1));
    EXPECT_TRUE(ui::IsEnabled(dialog, 2));
    EXPECT_TRUE(ui::IsCloseItemEnabled(dialog));
}

TEST(WindowEnabling, OwnedWindowsOfTheThread) {
    ui::ScopedUi scoped;
    HWND owner = Popup(0, 0, 100, 100);
    HWND first = Popup(0, 0, 10, 10, owner);
    HWND second = Popup(0, 0, 10, 10, owner);
    HWND other = Popup(0, 0, 10, 10);
    EXPECT_NE(WEQ_EnableAssociatedWindows(owner, 0), 0);
    EXPECT_FALSE(plat::IsWindowEnabled(first));
    EXPECT_FALSE(plat::IsWindowEnabled(second));
    // `other` has no owner and the owner is not its own owner, so neither is touched.
    EXPECT_TRUE(plat::IsWindowEnabled(other));
    EXPECT_TRUE(plat::IsWindowEnabled(owner));
    weq::EnableOwnedWindows(owner);
    EXPECT_TRUE(plat::IsWindowEnabled(first));
    weq::DisableOwnedWindows(owner);
    EXPECT_FALSE(plat::IsWindowEnabled(second));
    WEQ_EnableAssociatedWindows(owner, 1);
    EXPECT_TRUE(plat::IsWindowEnabled(second));
}

TEST(ShellFolderChooser, SelectsAndReportsTheChosenFolder) {
    ui::ScopedUi scoped;
    // The first dialog answers with a path; the second is cancelled.
    ui::AnswerFolderDialogs({std::string("/data/maps"), std::nullopt});
    char dir[260] = "/data/old  ";
    EXPECT_EQ(WEQ_SelectDirNameShell(nullptr, "Network folder", dir), 1);
    EXPECT_STREQ(dir, "/data/maps");
    std::strcpy(dir, "/data/keep\x81\x40 ");
    EXPECT_EQ(WEQ_SelectDirNameShell(nullptr, "Network folder", dir), 0);
    // The bytes after "/data/keep" are removed before the dialog opens, and the cancelled dialog
    // leaves that trimmed text.
    EXPECT_STREQ(dir, "/data/keep");
    auto journal = ui::FolderDialogJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].request.selection, "/data/old");
    EXPECT_EQ(journal[0].request.title, "Network folder");
    EXPECT_EQ(journal[0].request.flags, 5u);
    EXPECT_EQ(journal[0].final_status, "現在のﾌｫﾙﾀﾞ: /data/maps");
    EXPECT_EQ(journal[1].request.selection, "/data/keep");
}

// Needs no UI scope: the procedure returns 0 for any message.
TEST(DirListDialogProc, HandlesNothing) {
    EXPECT_EQ(WEQ_DirListDialogProc(nullptr, plat::WM_INITDIALOG, 0, 0), 0);
    EXPECT_EQ(WEQ_DirListDialogProc(nullptr, plat::WM_COMMAND, 1, 0), 0);
}

}  // namespace
