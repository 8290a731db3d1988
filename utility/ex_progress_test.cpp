/*
 * Opens real Ex progress windows through the exports and checks them with the UI driver:
 * independent windows on their own threads, texts by country, cancel, the wait on the window's
 * thread in close, placement and layout, failed opens and a re-entrant open. Each test runs with
 * temporary folders, a clock the test can advance, and the English texts selected by country 1;
 * the local log file is read back to check the logged failures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "WEQ40.h"
#include "platform/memory.h"
#include "platform/sync.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"
#include "utility/progress.h"
#include "testing/slow_thread_end.h"
#include "testing/temp_folders.h"

namespace {

namespace ui = plat::uitest;

class ExProgressTest : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        plat::SetUserCountryForTest(1);
    }
    void TearDown() override {
        plat::SetUserCountryForTest(0);
        TempFoldersTest::TearDown();
    }
    // Reads the log that the progress code writes under TOOLS/WEQ in the company's local folder.
    std::string LocalLog() const { return weq::test::ReadAll(CompanyLocal() + "/TOOLS/WEQ/20171124.log"); }
    // A close returns once the window and its thread are gone.
    void CloseAndWait(HWND window) {
        EXPECT_EQ(WEQ_ExClose(window), 1);
        EXPECT_TRUE(ui::IsClosed(window));
    }
    ui::ScopedUi scoped_;
};

RECT Rect(HWND dialog, int id) { return ui::WindowRect(plat::GetDlgItem(dialog, id)); }

// A is centred on its owner; B has no Cancel and a red bar. Each window must run on a thread of
// its own, separate from the test's UI thread.
TEST_F(ExProgressTest, TwoWindowsWorkIndependently) {
    HWND a = WEQ_ExOpen(nullptr, "Window A", nullptr, 0x02);
    HWND b = WEQ_ExOpen(nullptr, "Window B", nullptr, 0x110);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(plat::GetWindowThreadProcessId(a, nullptr), plat::GetWindowThreadProcessId(b, nullptr));
    EXPECT_NE(plat::GetWindowThreadProcessId(a, nullptr), plat::GetCurrentUiThreadId());
    EXPECT_EQ(ui::Text(a), "Window A");
    EXPECT_EQ(ui::ControlText(a, weq::kProgressTextId), "Initializing ...");
    EXPECT_EQ(ui::ControlText(a, weq::kProgressCancelId), "&Cancel");
    EXPECT_EQ(ui::BarColor(a, weq::kProgressBarId), plat::CLR_DEFAULT);
    EXPECT_EQ(ui::BarColor(b, weq::kProgressBarId), plat::RGB(255, 0, 0));
    EXPECT_EQ(WEQ_ExGetStyle(a), 0x02);
    EXPECT_EQ(WEQ_ExGetStyle(b), 0x110);
    EXPECT_FALSE(ui::IsCloseItemEnabled(a));

    EXPECT_EQ(WEQ_ExMessage(a, "a1"), 1);
    // 1.7 is clamped to 100, while A's bar stays at 0.
    EXPECT_EQ(WEQ_ExProcessBar(b, 1.7), 1);
    EXPECT_EQ(ui::ControlText(a, weq::kProgressTextId), "a1");
    EXPECT_EQ(ui::ControlText(b, weq::kProgressTextId), "Initializing ...");
    EXPECT_EQ(ui::ProgressPos(b, weq::kProgressBarId), 100);
    EXPECT_EQ(ui::ProgressPos(a, weq::kProgressBarId), 0);
    EXPECT_EQ(WEQ_ExProcessBar(a, 0.426), 1);
    EXPECT_EQ(ui::ProgressPos(a, weq::kProgressBarId), 43);
    EXPECT_EQ(WEQ_ExProcessBar(a, -0.3), 1);
    EXPECT_EQ(ui::ProgressPos(a, weq::kProgressBarId), 0);
    // A negative position leaves the bar where it is and still reports status 1.
    EXPECT_EQ(WEQ_ExMessageBar(b, "b1", -1.0), 1);
    EXPECT_EQ(ui::ProgressPos(b, weq::kProgressBarId), 100);
    EXPECT_EQ(WEQ_ExMessageBar(b, nullptr, 0.2), 1);
    EXPECT_EQ(ui::ProgressPos(b, weq::kProgressBarId), 20);

    // Cancel stops A's reports and leaves it open; B goes on.
    EXPECT_EQ(WEQ_ExGetStatus(a), 1);
    EXPECT_EQ(WEQ_ExSetCancel(a), 1);
    EXPECT_EQ(WEQ_ExGetStatus(a), 0);
    EXPECT_EQ(ui::ControlText(a, weq::kProgressTextId), "Closing...");
    EXPECT_EQ(WEQ_ExMessage(a, "ignored"), 0);
    EXPECT_EQ(WEQ_ExProcessBar(a, 0.9), 0);
    EXPECT_EQ(WEQ_ExMessageBar(a, nullptr, 0.9), 0);
    EXPECT_EQ(WEQ_ExSetCancel(a), 0);
    EXPECT_EQ(ui::ControlText(a, weq::kProgressTextId), "Closing...");
    EXPECT_EQ(ui::ProgressPos(a, weq::kProgressBarId), 0);
    EXPECT_EQ(WEQ_ExIsOpen(a), 1);
    // B has no Cancel: the command is accepted and changes nothing.
    EXPECT_EQ(WEQ_ExSetCancel(b), 1);
    EXPECT_EQ(WEQ_ExGetStatus(b), 1);
    EXPECT_EQ(WEQ_ExMessage(b, "b2"), 1);

    // Once closed, every call on A refuses with 0 while B goes on.
    CloseAndWait(a);
    EXPECT_EQ(WEQ_ExIsOpen(a), 0);
    EXPECT_EQ(WEQ_ExClose(a), 0);
    EXPECT_EQ(WEQ_ExGetStatus(a), 0);
    EXPECT_EQ(WEQ_ExMessage(a, "x"), 0);
    EXPECT_EQ(WEQ_ExGetStyle(a), 0);
    EXPECT_EQ(WEQ_ExResetProcessPosition(a, nullptr), 0);
    EXPECT_EQ(WEQ_ExMessage(b, "b3"), 1);
    CloseAndWait(b);
}

TEST_F(ExProgressTest, JapaneseTextsAndCancelButton) {
    plat::SetUserCountryForTest(81);
    HWND w = WEQ_ExOpen(nullptr, "日本", nullptr, 0x04);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(ui::ControlText(w, weq::kProgressCancelId), "キャンセル");
    // The button is pressed through the driver, so the test polls until the cancel has been
    // handled.
    ASSERT_TRUE(ui::PressButton(w, weq::kProgressCancelId));
    EXPECT_TRUE(ui::WaitUntil([&] { return WEQ_ExGetStatus(w) == 0; }));
    EXPECT_EQ(ui::ControlText(w, weq::kProgressTextId), "終了処理中...");
    CloseAndWait(w);
}

TEST_F(ExProgressTest, CloseReturnsOnceTheWindowsThreadHasEnded) {
    const DWORD test_thread = plat::GetCurrentThreadId();
    // Arms a slowed thread end when a report is made off the test's thread; the count rising by
    // one by the time WEQ_ExClose returns shows that the close waited for that end.
    ui::SetReportHook([&](HWND, bool, int) {
        if (plat::GetCurrentThreadId() != test_thread) plat::test::ArmSlowThreadEnd();
    });
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // Once with the plain style and once with no Cancel and a red bar.
        HWND w = WEQ_ExOpen(nullptr, "Ends", nullptr, k == 0 ? 0x00 : 0x110);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(WEQ_ExProcessBar(w, 0.5), 1);  // reported on the window's thread
        const int before = plat::test::SlowThreadEnds();
        EXPECT_EQ(WEQ_ExClose(w), 1);
        EXPECT_EQ(plat::test::SlowThreadEnds(), before + 1);
        EXPECT_TRUE(ui::IsClosed(w));
    }
}

TEST_F(ExProgressTest, PlacementBitsAndLayout) {
    // The cursor sits near the corner, and the window is expected to stay inside the area ending
    // at 1920,1040.
    plat::SetCursorPos(1900, 1030);
    HWND w = WEQ_ExOpen(nullptr, "cursor", nullptr, 0x01);
    ASSERT_NE(w, nullptr);
    RECT r = ui::WindowRect(w);
    EXPECT_EQ(r.right, 1920);
    EXPECT_EQ(r.bottom, 1040);
    // The expected progress unit in this environment: the client is 285 by 134 and Cancel is 95
    // wide.
    const int u = 19;
    RECT client = ui::ClientRect(w);
    EXPECT_EQ(client.right, 15 * u);
    EXPECT_EQ(client.bottom, static_cast<int>(7.1 * u));
    RECT cancel = Rect(w, weq::kProgressCancelId);
    EXPECT_EQ(cancel.right - cancel.left, 5 * u);
    CloseAndWait(w);
    // Without Cancel the button stays zero-sized and the bar sits lower.
    HWND n = WEQ_ExOpen(nullptr, "none", nullptr, 0x10);
    ASSERT_NE(n, nullptr);
    cancel = Rect(n, weq::kProgressCancelId);
    EXPECT_EQ(cancel.right - cancel.left, 0);
    RECT bar = Rect(n, weq::kProgressBarId);
    RECT text = Rect(n, weq::kProgressTextId);
    // With u = 19 the bar starts 94 - 28 = 66 pixels below the text.
    EXPECT_EQ(bar.top - text.top, (5 * u - 1) - static_cast<int>(1.5 * u));
    CloseAndWait(n);
}

TEST_F(ExProgressTest, BarOnlyWindowFillsTheGivenRectangle) {
    // The inclusive rectangle gives a 200 by 20 window, with Cancel at 4 x 19 = 76 wide.
    const RECT place{10, 20, 209, 39};
    HWND w = WEQ_ExOpen(nullptr, nullptr, &place, 0x20);
    ASSERT_NE(w, nullptr);
    RECT r = ui::WindowRect(w);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 20);
    RECT cancel = Rect(w, weq::kProgressCancelId);
    EXPECT_EQ(cancel.left - r.left, 124);
    EXPECT_EQ(cancel.right - cancel.left, 76);
    RECT bar = Rect(w, weq::kProgressBarId);
    EXPECT_EQ(bar.right - bar.left, 124);
    EXPECT_EQ(bar.bottom - bar.top, 20);
    // Moved to a new rectangle.
    const RECT moved{100, 200, 399, 209};
    EXPECT_EQ(WEQ_ExResetProcessPosition(w, &moved), 1);
    r = ui::WindowRect(w);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 10);
    EXPECT_EQ(WEQ_ExResetProcessPosition(w, nullptr), 0);
    CloseAndWait(w);

    // Bar only and no Cancel: the bar takes the full 200 and Cancel is zero-sized.
    HWND full = WEQ_ExOpen(nullptr, nullptr, &place, 0x30);
    ASSERT_NE(full, nullptr);
    bar = Rect(full, weq::kProgressBarId);
    EXPECT_EQ(bar.right - bar.left, 200);
    cancel = Rect(full, weq::kProgressCancelId);
    EXPECT_EQ(cancel.right - cancel.left, 0);
    CloseAndWait(full);

    // Only the bar-only form is moved.
    HWND framed = WEQ_ExOpen(nullptr, "framed", nullptr, 0x02);
    ASSERT_NE(framed, nullptr);
    RECT before = ui::WindowRect(framed);
    EXPECT_EQ(WEQ_ExResetProcessPosition(framed, &moved), 1);
    RECT after = ui::WindowRect(framed);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.right, after.right);
    CloseAndWait(framed);
}

TEST_F(ExProgressTest, FailedOpensAreLoggedAndDoNotBlockTheNext) {
    EXPECT_EQ(WEQ_ExOpen(nullptr, "x", nullptr, 0x20), nullptr);
    EXPECT_NE(LocalLog().find("20171124 09:05:03.007 lpBarRect in WEQ_ExOpen, must not be NULL !\r\n"),
              std::string::npos);
    // The window's thread cannot make its template: the opener stops waiting.
    plat::FailNextAllocationsForTest(1);
    EXPECT_EQ(WEQ_ExOpen(nullptr, "x", nullptr, 0), nullptr);
    plat::FailNextAllocationsForTest(0);
    const std::string log = LocalLog();
    EXPECT_NE(log.find("Can't allocate the dialog template, in WEQ_ExThreadProcRegular\r\n"), std::string::npos);
    EXPECT_NE(log.find("The current weq window handle is invalid, in WEQ_ExOpenRegular\r\n"), std::string::npos);
    // A stale owner: the dialog cannot be made.
    HWND gone = plat::CreateWindowEx(0, "Plain", "", plat::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    plat::DestroyWindow(gone);
    // The destroyed owner makes the dialog fail. The next open succeeding shows that each failure
    // released the opening right.
    EXPECT_EQ(WEQ_ExOpen(gone, "x", nullptr, 0), nullptr);
    HWND w = WEQ_ExOpen(nullptr, "next", nullptr, 0);
    ASSERT_NE(w, nullptr);
    CloseAndWait(w);
}

// Starts as a non-null value so that null afterwards proves the inner open ran and failed.
HWND g_inner = reinterpret_cast<HWND>(intptr_t{1});

INT_PTR ReentrantProc(HWND, UINT msg, WPARAM, LPARAM) {
    if (msg == plat::WM_USER) g_inner = WEQ_ExOpen(nullptr, "inner", nullptr, 0);
    return 0;
}

// The ticker advances the fake clock by 1000 per millisecond so the 30 s wait passes quickly; the
// inner open times out and logs, and the outer one still completes.
TEST_F(ExProgressTest, SecondOpenWaitsThirtySecondsForTheOpeningRight) {
    // The opener pumps its own messages while the new window starts; one of
    // them opens again and must wait for the right the first open holds.
    static const plat::DialogTemplate tmpl{plat::WS_POPUP, 0, 0, 0, 10, 10, "host", nullptr, 0};
    HWND host = plat::CreateDialogIndirectParam(nullptr, &tmpl, nullptr, ReentrantProc, 0);
    ASSERT_NE(host, nullptr);
    // Posted so that it is handled during the outer open's message pumping.
    plat::PostMessage(host, plat::WM_USER, 0, 0);
    std::atomic<bool> done{false};
    const uint64_t start = clock_->Ticks();
    std::thread ticker([&] {
        while (!done) {
            clock_->Advance(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    HWND outer = WEQ_ExOpen(nullptr, "outer", nullptr, 0);
    done = true;
    ticker.join();
    EXPECT_EQ(g_inner, nullptr);
    EXPECT_GE(clock_->Ticks() - start, 30000u);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(ui::Text(outer), "outer");
    EXPECT_NE(LocalLog().find("Time out in waiting for the execution right, in WEQ_ExOpen\r\n"), std::string::npos);
    CloseAndWait(outer);
}

}  // namespace
