/*
 * Exercises the platform's dialog emulation with gtest: a modal progress dialog whose worker
 * thread reports through sent messages, modal dialogs ended by buttons, keys and close requests, a
 * modeless dialog pumped by the caller, progress bar message results, and failing templates and
 * owners. The progress dialog and its worker share an Operation whose atomic flag carries Cancel
 * from the dialog thread to the worker. Threaded tests run the modal call on a helper thread, find
 * the window by caption with uitest::WaitForWindow and press through the uitest driver. The driver
 * also counts text and bar updates as reports, and tests check those counts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/ui.h"
#include "platform/ui_driver.h"

namespace {

using namespace plat;

// Control ids of the progress template; kStart and kDone are command ids the dialog posts to
// itself, and no control carries them.
constexpr int kText = 1012;
constexpr int kBar = 1013;
constexpr int kCancel = 1002;
constexpr int kStart = 1008;
constexpr int kDone = 1009;

// Cancel is the only WS_TABSTOP control, which is why the modeless test expects it to take the
// focus.
const DialogControl kProgressControls[] = {
    {WC_STATIC, kText, "Initalizing...", WS_VISIBLE, 5, 5, 90, 10},
    {PROGRESS_CLASS, kBar, "", WS_VISIBLE | PBS_SMOOTH, 5, 20, 90, 8},
    {WC_BUTTON, kCancel, "&Cancel", WS_VISIBLE | WS_TABSTOP, 30, 32, 40, 12},
};
// Found by its caption "progress" in the threaded tests; it lacks WS_VISIBLE, which the modeless
// test adds.
const DialogTemplate kProgress{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 100, 50,
                               "progress", kProgressControls, std::size(kProgressControls)};

// The protocol of a long operation: the dialog starts a worker on its start
// command; the worker reports text and bar position through sent messages and
// stops once Cancel was pressed; its end command carries the steps it finished.
struct Operation {
    // Set on the dialog thread when Cancel is pressed and polled by the worker, so it must be
    // atomic.
    std::atomic<bool> cancel{false};
    // Started on kStart and joined on kDone before EndDialog, so the thread never outlives the
    // modal call.
    std::thread worker;
    // Steps the worker runs when not cancelled; the result of the modal call is at most this.
    int max_steps = 10;
    HWND owner = nullptr;
    // Captured on kStart while the modal loop runs, so the test can check afterwards that the
    // owner was disabled then.
    bool owner_enabled_while_running = true;
};

// The Operation pointer arrives as WM_INITDIALOG's lParam and is kept in GWLP_USERDATA for every
// later message.
INT_PTR ProgressProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Read before the switch, so it is null during WM_INITDIALOG; that branch does not touch it.
    auto *op = reinterpret_cast<Operation *>(GetWindowLongPtr(h, GWLP_USERDATA));
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowLongPtr(h, GWLP_USERDATA, lp);
        // The range 0..100 matches the positions the worker sets: 10 for step 1 up to 100 for step
        // 10.
        SendDlgItemMessage(h, kBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
        // Posted rather than handled here, so the worker starts only after initialisation returns
        // and the modal loop pumps.
        PostMessage(h, WM_COMMAND, kStart, 0);
        return TRUE_;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case kStart:
            if (op->owner) op->owner_enabled_while_running = IsWindowEnabled(op->owner) != 0;
            // The worker holds the window and the Operation; both outlive it because kDone joins
            // it before the dialog ends.
            op->worker = std::thread([op, h] {
                int done = 0;
                // Each step makes two reports, text then bar, and checks for Cancel after each, so
                // a Cancel pressed during either report keeps that step out of done.
                for (int i = 1; i <= op->max_steps; ++i) {
                    std::string text = "step " + std::to_string(i);
                    SetDlgItemText(h, kText, text.c_str());
                    if (op->cancel) break;
                    // Positions cycle in tens: step 1 gives 10, step 10 gives 100, step 11 gives
                    // 10 again, always inside the range set above.
                    SendDlgItemMessage(h, kBar, PBM_SETPOS, static_cast<WPARAM>((i - 1) % 10 * 10 + 10), 0);
                    if (op->cancel) break;
                    done = i;
                }
                // The count of finished steps travels as lParam and becomes the modal result in
                // kDone.
                PostMessage(h, WM_COMMAND, kDone, done);
            });
            return TRUE_;
        case kCancel:
            op->cancel = true;
            // This text update is itself a report, which the counting test adds to its text total.
            SetDlgItemText(h, kText, "Canceling ...");
            return TRUE_;
        case kDone:
            // Joined before EndDialog, since the worker may still be returning from its post.
            op->worker.join();
            EndDialog(h, lp);
            return TRUE_;
        default: return TRUE_;  // Enter and Esc do nothing
        }
    default: return FALSE_;
    }
}

// Every test keeps a uitest::ScopedUi alive for its whole run.
class UiDialog : public ::testing::Test {
protected:
    uitest::ScopedUi ui_;
};

TEST_F(UiDialog, ModalRunsToTheEndCommandAndReturnsItsResult) {
    HWND owner = CreateWindowEx(0, "HostWindow", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                nullptr, nullptr, nullptr);
    Operation op;
    op.owner = owner;
    // Ten uncancelled steps, so the end command carries 10; afterwards the owner is enabled again
    // and no progress dialog remains.
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &kProgress, owner, ProgressProc, reinterpret_cast<LPARAM>(&op)), 10);
    EXPECT_FALSE(op.owner_enabled_while_running);  // the owner is disabled while the dialog runs
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(uitest::FindWindow(WC_DIALOG, "progress"), nullptr);
    // Ten text reports and ten bar reports.
    EXPECT_EQ(uitest::ReportCount(), 20);
}

TEST_F(UiDialog, CancelAtTheThirdReportIsSeenByTheWorkerAtOnce) {
    Operation op;
    HWND seen_dialog = nullptr;
    std::string text_at_end;
    int bar_at_end = -1;
    // The hook overwrites these on each report, so after the run they hold what the last report
    // saw.
    uitest::SetReportHook([&](HWND control, bool, int) {
        seen_dialog = GetParent(control);
        text_at_end = uitest::ControlText(seen_dialog, kText);
        bar_at_end = uitest::ProgressPos(seen_dialog, kBar);
    });
    uitest::PressAtReport(3, kCancel);
    // Reports: text 1, bar 10, text 2 (the third: Cancel pressed inside it).
    INT_PTR result = DialogBoxIndirectParam(nullptr, &kProgress, nullptr, ProgressProc, reinterpret_cast<LPARAM>(&op));
    // The worker sees Cancel right after step 2's text, so only step 1 counts.
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(op.cancel);
    EXPECT_EQ(text_at_end, "Canceling ...");
    // The bar was set once, for step 1.
    EXPECT_EQ(bar_at_end, 10);
    EXPECT_TRUE(uitest::IsClosed(seen_dialog));
}

TEST_F(UiDialog, CancelCanCountOnlyProgressReports) {
    Operation op;
    uitest::PressAtReport(3, kCancel, uitest::Reports::kProgress);
    // Bar 10, 20, 30: pressed inside the third; the worker stops before step 4.
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &kProgress, nullptr, ProgressProc, reinterpret_cast<LPARAM>(&op)), 2);
    EXPECT_TRUE(op.cancel);
    EXPECT_EQ(uitest::ReportCount(uitest::Reports::kProgress), 3);
    EXPECT_EQ(uitest::ReportCount(uitest::Reports::kText), 4);  // three steps and "Canceling ..."
    // Three bar reports plus four text reports.
    EXPECT_EQ(uitest::ReportCount(), 7);
}

TEST_F(UiDialog, DriverCancelsADialogRunByAnotherThread) {
    Operation op;
    op.max_steps = 1 << 30;  // runs until cancelled
    std::atomic<INT_PTR> result{-100};
    std::thread runner([&] {
        result = DialogBoxIndirectParam(nullptr, &kProgress, nullptr, ProgressProc, reinterpret_cast<LPARAM>(&op));
    });
    HWND dialog = uitest::WaitForWindow(WC_DIALOG, "progress");
    ASSERT_NE(dialog, nullptr);
    // Five reports (text, bar, text, bar, text) mean at least two whole steps, which is why the
    // result is checked against 2.
    EXPECT_TRUE(uitest::WaitUntil([] { return uitest::ReportCount() >= 5; }));
    // The range set at WM_INITDIALOG is readable from the test's thread.
    EXPECT_EQ(uitest::ProgressRange(dialog, kBar).iHigh, 100);
    EXPECT_TRUE(uitest::PressButton(dialog, kCancel));
    runner.join();
    EXPECT_TRUE(op.cancel);
    EXPECT_GE(result.load(), 2);
    EXPECT_TRUE(uitest::IsClosed(dialog));
}

// Presses from the test's thread on a modal dialog run by a helper thread.
INT_PTR EndOnCommandProc(HWND h, UINT msg, WPARAM wp, LPARAM) {
    // Any command ends the dialog with its id as the result, so the tests can tell which button,
    // key or close request produced it.
    if (msg == WM_INITDIALOG) return TRUE_;
    if (msg == WM_COMMAND) {
        EndDialog(h, LOWORD(wp));
        return TRUE_;
    }
    return FALSE_;
}

// An enabled button, the default button IDYES, a disabled button and a static, so PressButton's
// refusals are tested next to a working press.
const DialogControl kChoiceControls[] = {
    {WC_BUTTON, IDOK, "&OK", WS_VISIBLE | WS_TABSTOP, 5, 30, 40, 12},
    {WC_BUTTON, IDYES, "はい(&Y)", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 50, 30, 40, 12},
    {WC_BUTTON, 1002, "off", WS_VISIBLE | WS_DISABLED, 95, 30, 40, 12},
    {WC_STATIC, 1012, "label", WS_VISIBLE, 5, 5, 40, 12},
};
const DialogTemplate kChoice{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 0, 140, 50,
                             "choice", kChoiceControls, std::size(kChoiceControls)};

TEST_F(UiDialog, ButtonsKeysAndCloseRequestsEndTheDialogAsTheSystemDoes) {
    struct Case {
        const char *name;
        bool (*press)(HWND);
        INT_PTR result;
    } cases[] = {
        {"button", [](HWND d) { return uitest::PressButton(d, IDYES); }, IDYES},
        {"enter presses the default button", [](HWND d) { return uitest::PressKey(d, VK_RETURN); }, IDYES},
        {"escape", [](HWND d) { return uitest::PressKey(d, VK_ESCAPE); }, IDCANCEL},
        {"close request", [](HWND d) { return uitest::PressClose(d); }, IDCANCEL},
    };
    // Each case runs a fresh modal dialog on its own thread; the test thread waits for it by
    // caption, presses, then joins.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<INT_PTR> result{-100};
        std::thread runner([&] { result = DialogBoxIndirectParam(nullptr, &kChoice, nullptr, EndOnCommandProc, 0); });
        HWND dialog = uitest::WaitForWindow(WC_DIALOG, "choice");
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(uitest::PressButton(dialog, 1002));  // disabled
        EXPECT_FALSE(uitest::PressButton(dialog, 1012));  // no button
        EXPECT_FALSE(uitest::PressButton(dialog, 4242));  // missing
        // Enter yields the default button's id; Escape and the close request both yield IDCANCEL.
        EXPECT_TRUE(c.press(dialog));
        runner.join();
        EXPECT_EQ(result.load(), c.result);
        EXPECT_TRUE(uitest::IsClosed(dialog));
    }
}

TEST_F(UiDialog, ModelessDialogLivesOnTheCallersLoop) {
    struct State {
        int commands = 0;
        bool destroyed = false;
        LPARAM init_param = 0;
    } state;
    auto proc = [](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            // State travels as WM_INITDIALOG's lParam and is kept in DWLP_USER for later messages.
            SetWindowLongPtr(h, DWLP_USER, lp);
            reinterpret_cast<State *>(lp)->init_param = lp;
            return TRUE_;
        }
        auto *s = reinterpret_cast<State *>(GetWindowLongPtr(h, DWLP_USER));
        if (msg == WM_COMMAND && LOWORD(wp) == kCancel) ++s->commands;
        if (msg == WM_DESTROY) {
            s->destroyed = true;
            EXPECT_TRUE(DestroyWindow(h));  // again, from inside: no second round
        }
        return FALSE_;
    };
    DialogTemplate visible = kProgress;
    // Without this the dialog would not pass the IsWindowVisible check below.
    visible.style |= WS_VISIBLE;
    HWND dialog = CreateDialogIndirectParam(nullptr, &visible, nullptr, proc, reinterpret_cast<LPARAM>(&state));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(state.init_param, reinterpret_cast<LPARAM>(&state));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kCancel));  // first tab stop
    EXPECT_TRUE(uitest::PressButton(dialog, kCancel));
    EXPECT_EQ(state.commands, 0);  // posted: nothing happens until the caller pumps
    MSG msg;
    // Drains the queue, giving the dialog the first go at each message through IsDialogMessage.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessage(dialog, &msg)) DispatchMessage(&msg);
    EXPECT_EQ(state.commands, 1);
    SendMessage(GetDlgItem(dialog, kCancel), BM_CLICK, 0, 0);  // a click sends at once
    EXPECT_EQ(state.commands, 2);
    HWND bar = GetDlgItem(dialog, kBar);
    // Destroying the dialog takes its child controls with it and leaves no active window.
    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_TRUE(state.destroyed);
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(UiDialog, ProgressBarKeepsRangeAndClampsPosition) {
    HWND dialog = CreateDialogIndirectParam(nullptr, &kProgress, nullptr, EndOnCommandProc, 0);
    HWND bar = GetDlgItem(dialog, kBar);
    ASSERT_NE(bar, nullptr);
    // Rows build on each other. Trace: SETPOS 150 returns the old 50 and clamps to 100; -5 clamps
    // to 0; DELTAPOS 30 returns 0 and moves to 30; SETRANGE(10,20) returns the old range packed as
    // MAKELPARAM(0,100) and pulls 30 down to 20; SETPOS 5 clamps up to 10; SETRANGE32 to 0..1000
    // leaves 10; GETRANGE returns the low bound for nonzero wParam, the high one otherwise;
    // SETBARCOLOR returns the previous colour.
    struct Case {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT result;
        int pos_after;
    } cases[] = {
        {PBM_GETPOS, 0, 0, 0, 0},
        {PBM_SETPOS, 50, 0, 0, 50},
        {PBM_SETPOS, 150, 0, 50, 100},
        {PBM_SETPOS, static_cast<WPARAM>(-5), 0, 100, 0},
        {PBM_DELTAPOS, 30, 0, 0, 30},
        {PBM_SETRANGE, 0, MAKELPARAM(10, 20), MAKELPARAM(0, 100), 20},
        {PBM_SETPOS, 5, 0, 20, 10},
        {PBM_SETRANGE32, 0, 1000, MAKELPARAM(10, 20), 10},
        {PBM_SETPOS, 999, 0, 10, 999},
        {PBM_GETRANGE, 1, 0, 0, 999},
        {PBM_GETRANGE, 0, 0, 1000, 999},
        {PBM_SETBARCOLOR, 0, static_cast<LPARAM>(RGB(255, 0, 0)), static_cast<LRESULT>(CLR_DEFAULT), 999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.msg << " " << c.wp);
        EXPECT_EQ(SendMessage(bar, c.msg, c.wp, c.lp), c.result);
        EXPECT_EQ(uitest::ProgressPos(dialog, kBar), c.pos_after);
    }
    EXPECT_EQ(uitest::BarColor(dialog, kBar), RGB(255, 0, 0));
    EXPECT_EQ(uitest::ProgressPos(dialog, kText), -1);  // not a progress bar
    // A position posted from elsewhere lands when the owner pumps.
    PostMessage(bar, PBM_SETPOS, 7, 0);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(uitest::ProgressPos(dialog, kBar), 7);
    // Check boxes keep their state.
    HWND button = GetDlgItem(dialog, kCancel);
    SendMessage(button, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessage(button, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
}

TEST_F(UiDialog, BadTemplatesAndOwnersFail) {
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, nullptr, nullptr, EndOnCommandProc, 0), -1);
    // A handle that names no window is refused as an owner.
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &kChoice, reinterpret_cast<HWND>(uintptr_t{0x999}), EndOnCommandProc,
                                     0),
              -1);
    DialogTemplate broken = kChoice;
    broken.controls = nullptr;
    // A template whose control pointer is null yields no dialog.
    EXPECT_EQ(CreateDialogIndirectParam(nullptr, &broken, nullptr, EndOnCommandProc, 0), nullptr);
    // A dialog that ends itself during WM_INITDIALOG returns at once.
    auto ends_at_once = [](HWND h, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) EndDialog(h, 77);
        return FALSE_;
    };
    // The value given to EndDialog becomes the modal result.
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &kChoice, nullptr, ends_at_once, 0), 77);
}

}  // namespace
