/*
 * Tests the message layer through its public calls: cross-thread and re-entrant sends, the order
 * of posted messages and their filters, windows ending with the thread that made them, the rules
 * for destroying a window, and timers driven by an injected manual clock. Each test runs in the
 * UiMessage fixture, which holds a ScopedUi. UiThread starts a second thread that creates a dialog
 * and pumps GetMessage and DispatchMessage until it takes WM_USER + 9, which its destructor posts
 * before joining. RecordingProc logs each message, with the id of the thread that handled it, into
 * the Seen passed at creation, so a test can tell which thread ran a procedure.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"

namespace {

using namespace plat;

// The popup dialog template shared by every test.
const DialogTemplate kBare{WS_POPUP, 0, 0, 0, 50, 20, "bare", nullptr, 0};

// Records on which thread each message was handled; WM_USER + 1 answers with
// wParam * 2 and, when lParam names another window, first sends to it.
struct Seen {
    // One entry per recorded message, holding the message and the handling thread's id, in
    // handling order.
    std::vector<std::pair<UINT, DWORD>> messages;
};

// WM_INITDIALOG stores lParam, which is a Seen pointer or 0, in GWLP_USERDATA; it is not itself
// recorded. Handled messages return TRUE_, so the caller gets the value stored under
// DWLP_MSGRESULT: for wParam 1 with lParam naming a window that answers 1000, that is 1 * 2 + 1000
// = 1002.
INT_PTR RecordingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtr(h, GWLP_USERDATA, lp);
        return TRUE_;
    }
    auto *seen = reinterpret_cast<Seen *>(GetWindowLongPtr(h, GWLP_USERDATA));
    if (seen) seen->messages.emplace_back(msg, GetCurrentUiThreadId());
    if (msg == WM_USER + 1) {
        LRESULT extra = lp ? SendMessage(reinterpret_cast<HWND>(lp), WM_USER + 2, 0, 0) : 0;
        SetWindowLongPtr(h, DWLP_MSGRESULT, static_cast<LONG_PTR>(wp * 2 + extra));
        return TRUE_;
    }
    if (msg == WM_USER + 2) {
        SetWindowLongPtr(h, DWLP_MSGRESULT, 1000);
        return TRUE_;
    }
    return FALSE_;
}

// A thread that owns one dialog and pumps its queue until told to stop.
class UiThread {
public:
    // The constructor blocks until the thread has made its dialog and recorded its id, so dialog()
    // and tid() are set before any test uses them. The atomic ready_ orders those writes before
    // the reads.
    UiThread() {
        thread_ = std::thread([this] {
            dialog_ = CreateDialogIndirectParam(nullptr, &kBare, nullptr, RecordingProc,
                                                reinterpret_cast<LPARAM>(&seen_));
            tid_ = GetCurrentUiThreadId();
            ready_ = true;
            MSG msg;
            // GetMessage never returns false here, so the WM_USER + 9 check is the loop's only way
            // out.
            while (GetMessage(&msg, nullptr, 0, 0)) {
                if (msg.message == WM_USER + 9) break;
                DispatchMessage(&msg);
            }
        });
        uitest::WaitUntil([this] { return ready_.load(); });
    }
    // The post succeeds because creating the dialog gave the thread a queue.
    ~UiThread() {
        PostThreadMessage(tid_, WM_USER + 9, 0, 0);
        thread_.join();
    }
    HWND dialog() const { return dialog_; }
    DWORD tid() const { return tid_; }
    // The other thread writes seen_ while handling a send, and the test reads it only after that
    // SendMessage has returned.
    Seen seen_;

private:
    std::thread thread_;
    std::atomic<bool> ready_{false};
    HWND dialog_ = nullptr;
    DWORD tid_ = 0;
};

class UiMessage : public ::testing::Test {
protected:
    uitest::ScopedUi ui_;
};

// 21 is doubled to 42 by the procedure running on the other thread, and the log shows that
// thread's id.
TEST_F(UiMessage, SendToAnotherThreadRunsThereAndWaitsForTheAnswer) {
    UiThread other;
    EXPECT_EQ(SendMessage(other.dialog(), WM_USER + 1, 21, 0), 42);
    ASSERT_FALSE(other.seen_.messages.empty());
    EXPECT_EQ(other.seen_.messages.back().second, other.tid());
    EXPECT_NE(other.tid(), GetCurrentUiThreadId());
    // Same-thread sends call the procedure directly.
    Seen mine;
    HWND local = CreateDialogIndirectParam(nullptr, &kBare, nullptr, RecordingProc, reinterpret_cast<LPARAM>(&mine));
    EXPECT_EQ(SendMessage(local, WM_USER + 1, 5, 0), 10);
    EXPECT_EQ(mine.messages.back().second, GetCurrentUiThreadId());
    DestroyWindow(local);
}

// Our send makes the other thread send WM_USER + 2 back to local. We answer that while still
// waiting, so the result is 1 * 2 + 1000 and our own log holds exactly that one message, handled
// on our thread.
TEST_F(UiMessage, SendersThatSendBackToEachOtherDoNotDeadlock) {
    UiThread other;
    Seen mine;
    HWND local = CreateDialogIndirectParam(nullptr, &kBare, nullptr, RecordingProc, reinterpret_cast<LPARAM>(&mine));
    // The other thread, while handling our message, sends one back to us; we
    // handle it while we wait.
    EXPECT_EQ(SendMessage(other.dialog(), WM_USER + 1, 1, reinterpret_cast<LPARAM>(local)), 1002);
    ASSERT_EQ(mine.messages.size(), 1u);
    EXPECT_EQ(mine.messages[0].first, WM_USER + 2);
    EXPECT_EQ(mine.messages[0].second, GetCurrentUiThreadId());
    DestroyWindow(local);
}

// A window filter without removal skips a's earlier message and leaves b's queued. A range filter
// picks out the thread message. The rest then come in posting order until the queue is empty.
TEST_F(UiMessage, PostedMessagesComeInOrderAndFiltersApply) {
    HWND a = CreateDialogIndirectParam(nullptr, &kBare, nullptr, RecordingProc, 0);
    HWND b = CreateDialogIndirectParam(nullptr, &kBare, nullptr, RecordingProc, 0);
    PostMessage(a, WM_USER + 3, 1, 0);
    PostMessage(b, WM_USER + 4, 2, 0);
    PostMessage(nullptr, WM_USER + 5, 3, 0);  // a thread message
    MSG msg;
    EXPECT_TRUE(PeekMessage(&msg, b, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 4);
    EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 5, WM_USER + 5, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3);
    EXPECT_EQ(msg.hwnd, a);
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 4);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(nullptr, nullptr, 0, 0, PM_REMOVE));
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessage(0xFFFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

// The creating thread ends at join, and its exit hook removes the window, so a later send finds
// nothing and returns 0.
TEST_F(UiMessage, AThreadsWindowsEndWithTheThread) {
    HWND left_behind = nullptr;
    std::thread([&] { left_behind = CreateDialogIndirectParam(nullptr, &kBare, nullptr, RecordingProc, 0); }).join();
    ASSERT_NE(left_behind, nullptr);
    EXPECT_FALSE(IsWindow(left_behind));
    EXPECT_EQ(SendMessage(left_behind, WM_USER + 1, 1, 0), 0);
}

// Another thread's window cannot be destroyed from here. Destroying our own window runs the
// procedure with WM_DESTROY, which is the last message recorded.
TEST_F(UiMessage, DestroyOnlyOnTheOwningThreadAndWmDestroyReachesTheProcedure) {
    UiThread other;
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(other.dialog()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    Seen mine;
    HWND local = CreateDialogIndirectParam(nullptr, &kBare, nullptr, RecordingProc, reinterpret_cast<LPARAM>(&mine));
    EXPECT_TRUE(DestroyWindow(local));
    ASSERT_FALSE(mine.messages.empty());
    EXPECT_EQ(mine.messages.back().first, WM_DESTROY);
}

// Installs a manual clock for the guard's scope and removes it again when the guard ends.
class ClockGuard {
public:
    ClockGuard() : clock_(SYSTEMTIME{2024, 4, 1, 1, 9, 0, 0, 0}) { SetClockForTest(&clock_); }
    ~ClockGuard() { SetClockForTest(nullptr); }
    ManualClock &clock() { return clock_; }

private:
    ManualClock clock_;
};

// The timer is set at t with a period of 1000. It is not due at t+999, ticks at t+1000 and is
// rescheduled to t+2000. After jumping to t+6000 it gives one tick and moves to t+7000. At t+7000
// the posted message comes first and the tick second, and the next due time is t+8000, which never
// fires once the timer is killed.
TEST_F(UiMessage, TimersFireOnTheInjectedClockOncePerLook) {
    ClockGuard guard;
    HWND w = CreateDialogIndirectParam(nullptr, &kBare, nullptr, RecordingProc, 0);
    EXPECT_EQ(SetTimer(w, 7, 1000, nullptr), 7u);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    guard.clock().Advance(999);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    guard.clock().Advance(1);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.hwnd, w);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // A long stall gives one tick, not one per period missed.
    guard.clock().Advance(5000);
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // Posted messages go before a due timer.
    guard.clock().Advance(1000);
    PostMessage(w, WM_USER + 6, 0, 0);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 6);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_TIMER);
    // Killed: nothing more, and a second kill fails.
    EXPECT_TRUE(uitest::HasTimer(w, 7));
    EXPECT_TRUE(KillTimer(w, 7));
    EXPECT_FALSE(uitest::HasTimer(w, 7));
    guard.clock().Advance(1000);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(KillTimer(w, 7));
}

// A modal dialog whose timer ends it on the third tick; each tick moves the
// manual clock on, so the blocked modal loop finds the next one due.
ManualClock *g_clock = nullptr;
// Each Advance makes the next tick due, and the modal loop's polling wait finds it. The tick count
// lives in GWLP_USERDATA, and ending on the third tick relies on that value starting at zero.
// Ticks fall at +1000, +2000 and +3000.
INT_PTR TickingProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
    case WM_INITDIALOG:
        SetTimer(h, 320, 1000, nullptr);
        g_clock->Advance(1000);
        return TRUE_;
    case WM_TIMER: {
        if (wp != 320) return FALSE_;
        LONG_PTR ticks = GetWindowLongPtr(h, GWLP_USERDATA) + 1;
        SetWindowLongPtr(h, GWLP_USERDATA, ticks);
        if (ticks == 3) {
            KillTimer(h, 320);
            EndDialog(h, ticks);
        } else {
            g_clock->Advance(1000);
        }
        return TRUE_;
    }
    default: return FALSE_;
    }
}

// Three ticks end the dialog with 3, and the clock has moved by exactly three periods.
TEST_F(UiMessage, ModalLoopDeliversTimersMadeDueByAnAdvance) {
    ClockGuard guard;
    g_clock = &guard.clock();
    uint64_t start = GetTickCount64();
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &kBare, nullptr, TickingProc, 0), 3);
    EXPECT_EQ(GetTickCount64() - start, 3000u);
    g_clock = nullptr;
}

}  // namespace
