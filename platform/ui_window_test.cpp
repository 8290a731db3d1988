/*
 * Exercises the platform layer's window emulation with GoogleTest: tests build host windows and
 * dialogs from in-memory templates, then check handle validity, the owner and parent tree,
 * dialog-unit geometry, fixed metrics, text and user data, activation, cursors, icons, capture and
 * timers. The uitest helpers read back state the emulation keeps, such as the cursor log, beeps,
 * the close item and the topmost flag, which the public calls alone do not show. Each test's
 * fixture holds a uitest::ScopedUi, constructed before the test body runs and destroyed after it.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/ui_driver.h"

namespace {

using namespace plat;

// Creates a visible overlapped window of class "HostWindow" at (100, 50), sized 800 x 600, with no
// parent or owner. Tests rely on it having no owner when they check GetParent and activation
// fallback.
HWND MakeHost(const char *caption = "host") {
    return CreateWindowEx(0, "HostWindow", caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 50, 800, 600, nullptr,
                          nullptr, nullptr, nullptr);
}

// Returns FALSE_ for every message, so the dialog's own procedure handles nothing and only the
// emulation's default behaviour is seen.
INT_PTR QuietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE_; }

// Positions and sizes are in dialog units. Order matters: GW_CHILD must yield the text control
// 1012, and its GW_HWNDNEXT must be the bar 1013.
const DialogControl kControls[] = {
    {WC_STATIC, 1012, "Initalizing...", WS_VISIBLE, 5, 5, 20, 10},
    {PROGRESS_CLASS, 1013, "", WS_VISIBLE | PBS_SMOOTH, 5, 20, 90, 8},
    {WC_BUTTON, 1002, "&Cancel", WS_VISIBLE | WS_TABSTOP, 30, 32, 40, 12},
};
// A hidden captioned popup with a modal frame at (10, 20), 100 x 50 dialog units; the geometry
// test's pixel numbers are derived from these values.
const DialogTemplate kTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 10, 20, 100, 50,
                               "geometry", kControls, std::size(kControls)};

class UiWindow : public ::testing::Test {
protected:
    uitest::ScopedUi ui_;
};

// Every call on a handle whose window is gone, or that never was one, fails
// quietly with its failure value.
TEST_F(UiWindow, StaleAndBogusHandlesAreHarmless) {
    HWND gone = MakeHost();
    ASSERT_TRUE(IsWindow(gone));
    ASSERT_TRUE(DestroyWindow(gone));
    // Covers a destroyed handle, null, and a value never issued as a handle; each must give the
    // same failure results.
    for (HWND h : {gone, static_cast<HWND>(nullptr), reinterpret_cast<HWND>(uintptr_t{0x1234})}) {
        SCOPED_TRACE(reinterpret_cast<uintptr_t>(h));
        // The buffer is prefilled so that the STREQ check proves a failed GetWindowText still
        // writes a terminating NUL.
        char buffer[8] = "xxxxxxx";
        RECT r{1, 2, 3, 4};
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(GetWindowText(h, buffer, sizeof buffer), 0);
        EXPECT_STREQ(buffer, "");
        // Cleared first so the next check proves the failing call itself set
        // ERROR_INVALID_WINDOW_HANDLE.
        SetLastError(0);
        EXPECT_FALSE(SetWindowText(h, "x"));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_EQ(SendMessage(h, WM_USER, 1, 2), 0);
        EXPECT_EQ(SendMessage(h, PBM_SETPOS, 5, 0), 0);
        EXPECT_FALSE(EnableWindow(h, FALSE_));
        EXPECT_FALSE(IsWindowEnabled(h));
        EXPECT_EQ(GetDlgItem(h, 1), nullptr);
        EXPECT_FALSE(GetWindowRect(h, &r));
        EXPECT_FALSE(DestroyWindow(h));
        EXPECT_EQ(SetTimer(h, 1, 100, nullptr), 0u);
        EXPECT_FALSE(KillTimer(h, 1));
        EXPECT_FALSE(EndDialog(h, 1));
        EXPECT_EQ(GetParent(h), nullptr);
        EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 0);
        EXPECT_EQ(GetSystemMenu(h, FALSE_), nullptr);
        EXPECT_TRUE(uitest::IsClosed(h));
    }
    // Checked only for the destroyed handle, outside the loop.
    EXPECT_FALSE(PostMessage(gone, WM_USER, 0, 0));
    // A new window never takes the old handle's value.
    HWND next = MakeHost();
    EXPECT_NE(next, gone);
}

TEST_F(UiWindow, OwnerParentAndEnumerationFollowTheTree) {
    HWND host = MakeHost();
    HWND dialog = CreateDialogIndirectParam(nullptr, &kTemplate, host, QuietProc, 0);
    ASSERT_NE(dialog, nullptr);
    HWND text = GetDlgItem(dialog, 1012);
    HWND bar = GetDlgItem(dialog, 1013);
    ASSERT_TRUE(text && bar);

    EXPECT_EQ(GetParent(host), nullptr);  // overlapped, no owner
    // The dialog is a popup, so GetParent returns its owner, while the controls below are true
    // children with no owner.
    EXPECT_EQ(GetParent(dialog), host);   // a popup's parent is its owner
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), host);
    EXPECT_EQ(GetParent(text), dialog);
    EXPECT_EQ(GetWindow(text, GW_OWNER), nullptr);
    EXPECT_EQ(GetWindow(dialog, GW_CHILD), text);
    EXPECT_EQ(GetWindow(text, GW_HWNDNEXT), bar);
    EXPECT_TRUE(IsChild(dialog, bar));
    // False because the dialog is owned by host, not its child, so the bar is not a descendant of
    // host.
    EXPECT_FALSE(IsChild(host, bar));
    EXPECT_EQ(GetDlgCtrlID(bar), 1013);
    SetLastError(0);
    EXPECT_EQ(GetDlgItem(dialog, 4242), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);

    std::vector<HWND> seen;
    // Appends each handle to the vector passed through LPARAM and returns TRUE_ to keep
    // enumerating.
    auto collect = [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND> *>(p)->push_back(h);
        return TRUE_;
    };
    EXPECT_TRUE(EnumThreadWindows(GetCurrentUiThreadId(), collect, reinterpret_cast<LPARAM>(&seen)));
    // Only top-level windows, in creation order; the dialog's controls are not listed.
    EXPECT_EQ(seen, (std::vector<HWND>{host, dialog}));
    seen.clear();
    EnumChildWindows(dialog, collect, reinterpret_cast<LPARAM>(&seen));
    // All three controls of kControls.
    EXPECT_EQ(seen.size(), 3u);
    seen.clear();
    auto stop_at_first = [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND> *>(p)->push_back(h);
        return FALSE_;
    };
    // Returning FALSE_ stops after the first window, and EnumThreadWindows then reports FALSE.
    EXPECT_FALSE(EnumThreadWindows(GetCurrentUiThreadId(), stop_at_first, reinterpret_cast<LPARAM>(&seen)));
    EXPECT_EQ(seen.size(), 1u);

    // Destroying the owner takes the owned dialog and its controls along.
    EXPECT_TRUE(DestroyWindow(host));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(bar));
}

// Scale is 1.5 pixels per dialog unit both ways: 100 x 50 gives 150 x 75 and (10, 20) gives (15,
// 30). Width is 150 + 2 x 3 = 156; height is 75 + 23 + 2 x 3 = 104. The client origin is at (15 +
// 3, 30 + 3 + 23) = (18, 56).
TEST_F(UiWindow, DialogUnitsFramesAndMoves) {
    HWND dialog = CreateDialogIndirectParam(nullptr, &kTemplate, nullptr, QuietProc, 0);
    ASSERT_NE(dialog, nullptr);
    // 100 x 50 dialog units of client area at (10, 20): 150 x 75 pixels at (15, 30),
    // inside a 3-pixel modal frame and a 23-pixel caption.
    RECT r = uitest::WindowRect(dialog);
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 156);
    EXPECT_EQ(r.bottom - r.top, 104);
    RECT c = uitest::ClientRect(dialog);
    EXPECT_EQ(c.right, 150);
    EXPECT_EQ(c.bottom, 75);
    // The text control at (5, 5) dialog units is 7 pixels into the client area.
    RECT t = uitest::WindowRect(GetDlgItem(dialog, 1012));
    // 5 dialog units is 7.5 pixels, truncated to 7, so the left is 15 + 3 + 7 = 25.
    EXPECT_EQ(t.left, 15 + 3 + 7);
    // 26 is the 3-pixel frame plus the 23-pixel caption.
    EXPECT_EQ(t.top, 30 + 26 + 7);
    POINT p{0, 0};
    EXPECT_TRUE(ClientToScreen(dialog, &p));
    EXPECT_EQ(p.x, 18);
    EXPECT_EQ(p.y, 56);
    EXPECT_TRUE(ScreenToClient(dialog, &p));
    EXPECT_EQ(p.x, 0);

    // Size 306 x 229 leaves a client width of 306 - 6 = 300, and the bottom is 100 + 229 = 329.
    EXPECT_TRUE(MoveWindow(dialog, 200, 100, 306, 229, TRUE_));
    r = uitest::WindowRect(dialog);
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.bottom, 329);
    EXPECT_EQ(uitest::ClientRect(dialog).right, 300);
    // SWP_NOMOVE and SWP_NOSIZE mean only the z-order changes, so the left edge stays 200.
    EXPECT_TRUE(SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_TRUE(uitest::IsTopmost(dialog));
    EXPECT_EQ(uitest::WindowRect(dialog).left, 200);
    // The template lacks WS_VISIBLE, so WindowFromPoint skips the dialog until ShowWindow.
    EXPECT_EQ(WindowFromPoint(POINT{250, 150}), nullptr);  // not shown
    ShowWindow(dialog, SW_SHOW);
    EXPECT_EQ(WindowFromPoint(POINT{250, 150}), dialog);
    // (10, 10) lies outside the dialog, which now spans 200 to 506 across.
    EXPECT_EQ(WindowFromPoint(POINT{10, 10}), nullptr);
}

TEST_F(UiWindow, FixedMetricsAndWorkArea) {
    struct Case {
        int index;
        int value;
    } cases[] = {{SM_CXSCREEN, 1920}, {SM_CYSCREEN, 1080}, {SM_CYCAPTION, 23}, {SM_CXDLGFRAME, 3},
                 {SM_CYDLGFRAME, 3},  {SM_CXEDGE, 2},      {SM_CYEDGE, 2},     {SM_CXICON, 32},
                 {9999, 0}};
    // The unknown index 9999 gives 0.
    for (const Case &c : cases) EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
    RECT work{};
    EXPECT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right, 1920);
    // The work area is 40 pixels shorter than the 1080-pixel screen.
    EXPECT_EQ(work.bottom, 1040);
    EXPECT_FALSE(SystemParametersInfo(SPI_GETWORKAREA, 0, nullptr, 0));
}

TEST_F(UiWindow, TextUserDataAndCloseItem) {
    HWND dialog = CreateDialogIndirectParam(nullptr, &kTemplate, nullptr, QuietProc, 0);
    ASSERT_NE(dialog, nullptr);
    // Eleven double-byte characters, so 22 bytes.
    EXPECT_TRUE(SetDlgItemText(dialog, 1012, "キャンセル処理中・・・"));
    char buffer[64];
    EXPECT_EQ(GetDlgItemText(dialog, 1012, buffer, sizeof buffer), 22u);  // CP932: two bytes a character
    EXPECT_STREQ(buffer, "キャンセル処理中・・・");
    // Output is cut to the buffer and always ends in NUL.
    EXPECT_EQ(GetWindowText(GetDlgItem(dialog, 1012), buffer, 5), 4);
    EXPECT_EQ(std::string(buffer), std::string("キャンセル処理中・・・").substr(0, 4));
    // A null text clears the control to the empty string.
    EXPECT_TRUE(SetDlgItemText(dialog, 1012, nullptr));
    EXPECT_EQ(uitest::ControlText(dialog, 1012), "");
    EXPECT_FALSE(SetDlgItemText(dialog, 999, "x"));

    // Returns the previous value, 0 for a fresh window.
    EXPECT_EQ(SetWindowLongPtr(dialog, GWLP_USERDATA, 0x110), 0);
    EXPECT_EQ(GetWindowLongPtr(dialog, GWLP_USERDATA), 0x110);
    EXPECT_EQ(GetWindowLongPtr(GetDlgItem(dialog, 1013), GWLP_ID), 1013);

    EXPECT_TRUE(uitest::IsCloseItemEnabled(dialog));
    // EnableMenuItem returns the item's previous state: MF_ENABLED before graying and MF_GRAYED
    // before re-enabling. It returns -1 for a command not on the menu.
    EXPECT_EQ(EnableMenuItem(GetSystemMenu(dialog, FALSE_), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED),
              static_cast<int>(MF_ENABLED));
    EXPECT_FALSE(uitest::IsCloseItemEnabled(dialog));
    // Pressing close fails while the item is grayed.
    EXPECT_FALSE(uitest::PressClose(dialog));
    EXPECT_EQ(EnableMenuItem(GetSystemMenu(dialog, FALSE_), SC_CLOSE, MF_ENABLED), static_cast<int>(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(GetSystemMenu(dialog, FALSE_), 1234, MF_GRAYED), -1);

    // EnableWindow returns nonzero only if the window was disabled before, so FALSE_ here means it
    // was enabled.
    EXPECT_TRUE(EnableWindow(GetDlgItem(dialog, 1002), FALSE_) == FALSE_);  // was enabled
    EXPECT_FALSE(uitest::IsEnabled(dialog, 1002));
    EXPECT_TRUE(EnableWindow(GetDlgItem(dialog, 1002), TRUE_));  // was disabled
}

TEST_F(UiWindow, ActiveForegroundFocusAndRecordedNoOps) {
    HWND host = MakeHost();
    // Activation follows the most recently created window, and SetForegroundWindow also makes its
    // target active.
    EXPECT_EQ(GetActiveWindow(), host);
    EXPECT_EQ(GetForegroundWindow(), host);
    HWND other = MakeHost("other");
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_TRUE(SetForegroundWindow(host));
    EXPECT_EQ(GetForegroundWindow(), host);
    EXPECT_EQ(GetActiveWindow(), host);
    DestroyWindow(host);
    EXPECT_EQ(GetActiveWindow(), nullptr);  // no owner to fall back to

    HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
    ASSERT_NE(wait, nullptr);
    SetCursor(wait);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    // The log records each SetCursor by the identifier it was loaded from.
    EXPECT_EQ(uitest::CursorLog(), (std::vector<uintptr_t>{IDC_WAIT, IDC_ARROW}));
    MessageBeep(0x30);
    EXPECT_EQ(uitest::Beeps(), std::vector<UINT>{0x30});
    EXPECT_TRUE(InvalidateRect(other, nullptr, TRUE_));
    POINT p{};
    // The position is clamped to the screen: 5000 becomes 1919, the last column, and -3 becomes 0.
    SetCursorPos(5000, -3);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 1919);
    EXPECT_EQ(p.y, 0);
}

// On WM_COMMAND from control 7 it stores 71 in DWLP_USER if the box is now checked, else 70. It
// returns TRUE_ for WM_INITDIALOG and WM_COMMAND.
INT_PTR CheckBoxProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_COMMAND && LOWORD(wp) == 7) SetWindowLongPtr(h, DWLP_USER, IsDlgButtonChecked(h, 7) ? 71 : 70);
    return msg == WM_INITDIALOG || msg == WM_COMMAND ? TRUE_ : FALSE_;
}

TEST_F(UiWindow, CheckBoxesTurnOverOnAClick) {
    const DialogControl controls[] = {
        {WC_BUTTON, 7, "auto", WS_VISIBLE | BS_AUTOCHECKBOX, 5, 5, 50, 10},
        {WC_BUTTON, 8, "plain", WS_VISIBLE | BS_CHECKBOX, 5, 20, 50, 10},
    };
    const DialogTemplate t{WS_POPUP | WS_VISIBLE, 0, 0, 0, 100, 50, "boxes", controls, std::size(controls)};
    HWND d = CreateDialogIndirectParam(nullptr, &t, nullptr, CheckBoxProc, 0);
    ASSERT_NE(d, nullptr);
    // A plain BS_CHECKBOX is set only by calls such as this one, not by clicks.
    EXPECT_TRUE(CheckDlgButton(d, 8, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(d, 8), BST_CHECKED);
    EXPECT_FALSE(CheckDlgButton(d, 99, BST_CHECKED));
    struct Step {
        int id;
        bool auto_checked, plain_checked;
        LONG_PTR heard;
    } steps[] = {{7, true, true, 71}, {7, false, true, 70}, {8, false, true, 70}};
    for (const Step &s : steps) {
        EXPECT_TRUE(uitest::ClickButton(d, s.id));
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
        EXPECT_EQ(uitest::IsChecked(d, 7), s.auto_checked) << s.id;
        EXPECT_EQ(uitest::IsChecked(d, 8), s.plain_checked) << s.id;
        EXPECT_EQ(GetWindowLongPtr(d, DWLP_USER), s.heard) << s.id;
    }
}

TEST_F(UiWindow, NamedCursorsIconsAndCapture) {
    // The handle value serves only as the key under which the named resources are registered.
    HINSTANCE library = reinterpret_cast<HINSTANCE>(intptr_t{0x5000});
    static const char kHand[] = "HandCur";
    static const char kIcon[] = "KVR_ICON";
    AddNamedResource(library, ResourceKind::kCursor, kHand);
    AddNamedResource(library, ResourceKind::kIcon, kIcon);
    const std::string other_name = "HandCur";  // found by name, not by address
    HCURSOR hand = LoadCursor(library, reinterpret_cast<uintptr_t>(other_name.c_str()));
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(ResourceName(reinterpret_cast<uintptr_t>(hand)), "HandCur");
    // A name registered as an icon is not found by LoadCursor.
    EXPECT_EQ(LoadCursor(library, reinterpret_cast<uintptr_t>(kIcon)), nullptr);  // an icon, not a cursor
    EXPECT_EQ(LoadCursor(nullptr, reinterpret_cast<uintptr_t>(kHand)), nullptr);  // not a system cursor
    HCURSOR no = LoadCursor(nullptr, IDC_NO);
    SetCursor(hand);
    SetCursor(no);
    EXPECT_EQ(uitest::CursorLog(), (std::vector<uintptr_t>{reinterpret_cast<uintptr_t>(hand), IDC_NO}));
    // A system cursor identifier has no resource name.
    EXPECT_EQ(ResourceName(IDC_NO), "");

    HWND w = CreateWindowEx(0, "Plain", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    HICON icon = LoadIcon(library, reinterpret_cast<uintptr_t>(kIcon));
    ASSERT_NE(icon, nullptr);
    // WM_SETICON returns the previous icon, none here.
    EXPECT_EQ(SendMessage(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon)), 0);
    EXPECT_EQ(ResourceName(uitest::WindowIcon(w, ICON_SMALL)), "KVR_ICON");
    EXPECT_EQ(uitest::WindowIcon(w, ICON_BIG), 0u);

    EXPECT_EQ(GetCapture(), nullptr);
    // SetCapture returns the previous capture window, none here.
    EXPECT_EQ(SetCapture(w), nullptr);
    EXPECT_EQ(GetCapture(), w);
    DestroyWindow(w);
    EXPECT_EQ(GetCapture(), nullptr);  // the window took its capture along
    // Succeeds even when nothing holds capture.
    EXPECT_TRUE(ReleaseCapture());
}

// FailNextTimer affects only the next SetTimer: that call returns 0 and leaves no timer, and the
// retry succeeds and returns the id 1995.
TEST_F(UiWindow, TimerFailureHookTakesOneTimer) {
    HWND w = CreateWindowEx(0, "Plain", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    uitest::FailNextTimer();
    EXPECT_EQ(SetTimer(w, 1995, 50, nullptr), 0u);
    EXPECT_FALSE(uitest::HasTimer(w, 1995));
    EXPECT_EQ(SetTimer(w, 1995, 50, nullptr), 1995u);
    EXPECT_TRUE(uitest::HasTimer(w, 1995));
}

}  // namespace
