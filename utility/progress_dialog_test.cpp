/*
 * Tests that drive the progress dialog through the exported functions and a scripted UI driver,
 * with English texts by default. ReportingJob is the shared callback: it reports numbered steps
 * through WEQ_Message and records what it saw into a Job. The driver presses buttons at a chosen
 * report and keeps a journal of message boxes. The tests cover modal jobs on a worker, cancels,
 * throwing jobs, refused nested opens, layout in units of 19 pixels, the worker timeout on a
 * manual clock, modeless bar rounding, and failures to make the template or the dialog.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "WEQ40.h"
#include "platform/clock.h"
#include "platform/handle.h"
#include "platform/memory.h"
#include "platform/sync.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"
#include "utility/progress.h"
#include "testing/temp_folders.h"

namespace {

namespace ui = plat::uitest;

class ProgressTest : public ::testing::Test {
protected:
    // Country 1 selects the English texts; the Japanese case sets its own country.
    void SetUp() override { plat::SetUserCountryForTest(1); }
    void TearDown() override { plat::SetUserCountryForTest(0); }
    ui::ScopedUi scoped_;
};

// What a callback saw and did, shared with the test's thread.
struct Job {
    int reports = 100;       // reports to make before giving up
    int made = 0;            // reports answered with 1
    std::string text_after;  // the dialog's text after the job was cancelled
    bool open_after = false;
    // Thread on which the callback ran, compared with the test's thread.
    DWORD thread = 0;
    HWND dialog = nullptr;
    std::string caption;
    char *buffer = nullptr;
};

// Returns the number of reports answered with 1, negated when one came back 0; a cancel at the
// third report leaves made at 2 and returns -2.
int32_t ReportingJob(HWND dialog, void *data, char *buffer) {
    Job &job = *static_cast<Job *>(data);
    job.thread = plat::GetCurrentThreadId();
    job.dialog = dialog;
    job.caption = ui::Text(dialog);
    job.buffer = buffer;
    for (int i = 1; i <= job.reports; ++i) {
        if (!WEQ_Message(("step " + std::to_string(i)).c_str())) {
            // A cancelled dialog keeps its text and stays until the job returns.
            EXPECT_EQ(WEQ_Message("more"), 0);
            EXPECT_EQ(WEQ_ProcessBar(0.5f), 0);
            job.text_after = ui::ControlText(dialog, weq::kProgressTextId);
            job.open_after = plat::IsWindow(dialog) && WEQ_IsOpen();
            return -job.made;
        }
        job.made = i;
    }
    return job.made;
}

TEST_F(ProgressTest, RefusedSecondOpenLeavesTheRunningDialogAlone) {
    struct Outer {
        Job job;
        int32_t second_modal = -1, second_modeless = -1;
        bool inner_ran = false;
    } outer;
    // Static so that the captureless inner callback, converted to a plain function pointer, can
    // reach the test's state.
    static Outer *current = nullptr;
    current = &outer;
    auto job = [](HWND dialog, void *data, char *buffer) -> int32_t {
        Outer &o = *static_cast<Outer *>(data);
        o.second_modal = WEQ_OpenModal(nullptr, "second", 0, +[](HWND, void *, char *) -> int32_t {
            current->inner_ran = true;
            return 99;
        }, nullptr, nullptr);
        o.second_modeless = WEQ_OpenEx(nullptr, "third", 0);
        // Cancel is pressed at the second text report, so made stops at 1 and the outer dialog
        // returns -1.
        ui::PressAtReport(2, weq::kProgressCancelId, ui::Reports::kText);
        o.job.reports = 10;
        return ReportingJob(dialog, &o.job, buffer);
    };
    EXPECT_EQ(WEQ_OpenModal(nullptr, "first", 1, job, &outer, nullptr), -1);
    EXPECT_EQ(outer.second_modal, 0);
    EXPECT_EQ(outer.second_modeless, 0);
    EXPECT_FALSE(outer.inner_ran);
    // The first dialog kept its Cancel and its modal form: the press only
    // changed the text and the dialog waited for the job.
    EXPECT_EQ(outer.job.text_after, "Canceling ...");
    EXPECT_TRUE(outer.job.open_after);
    auto boxes = ui::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto &box : boxes) {
        EXPECT_EQ(box.text, "WEQ Window has already opened!");
        EXPECT_EQ(box.caption, "WEQ Message");
        EXPECT_EQ(box.style, 0x10u);
    }
}

TEST_F(ProgressTest, ModalRunsTheJobOnAWorkerAndReturnsItsResult) {
    Job job;
    job.reports = 3;
    char buffer[16] = "buf";
    auto minus_five = [](HWND dialog, void *data, char *buffer) -> int32_t {
        ReportingJob(dialog, data, buffer);
        EXPECT_EQ(WEQ_IsOpen(), 1);
        return -5;
    };
    EXPECT_EQ(WEQ_OpenModal(nullptr, "Building", 1, minus_five, &job, buffer), -5);
    // The job must run on a worker, not on the thread that opened the dialog.
    EXPECT_NE(job.thread, plat::GetCurrentThreadId());
    EXPECT_EQ(job.caption, "Building");
    EXPECT_EQ(job.buffer, buffer);
    EXPECT_EQ(job.made, 3);
    EXPECT_TRUE(ui::IsClosed(job.dialog));
    EXPECT_EQ(WEQ_IsOpen(), 0);
    // No cancel was pressed, so a report after the close answers 1.
    EXPECT_EQ(WEQ_Message("after"), 1);
}

// A job that throws fails (0) instead of ending the process, and the dialog
// closes as after any job; the next one runs.
TEST_F(ProgressTest, AJobThatThrowsFailsAndTheDialogCloses) {
    auto throwing = [](HWND, void *data, char *) -> int32_t {
        // Kind 0 throws std::bad_alloc and kind 1 a std::runtime_error; both must come back as 0.
        if (*static_cast<int *>(data) == 0) throw std::bad_alloc();
        throw std::runtime_error("the job's fault");
    };
    for (int kind : {0, 1}) {
        EXPECT_EQ(WEQ_OpenModal(nullptr, "Throwing", 1, throwing, &kind, nullptr), 0);
        EXPECT_EQ(WEQ_IsOpen(), 0);
    }
    EXPECT_EQ(WEQ_OpenModal(nullptr, "After", 1, [](HWND, void *, char *) -> int32_t { return 6; }, nullptr, nullptr), 6);
}

TEST_F(ProgressTest, CancelAtTheNthReportStopsTheJobWithTheCountryTexts) {
    struct Case {
        int32_t country;
        const char *cancel_text;
        const char *canceling;
    } cases[] = {{1, "&Cancel", "Canceling ..."}, {81, "キャンセル", "キャンセル処理中・・・"}};
    for (const Case &c : cases) {
        plat::SetUserCountryForTest(c.country);
        Job job;
        // Static so the captureless callback can store the button text it read.
        static std::string cancel_text;
        auto job_fn = [](HWND dialog, void *data, char *buffer) -> int32_t {
            cancel_text = ui::ControlText(dialog, weq::kProgressCancelId);
            return ReportingJob(dialog, data, buffer);
        };
        ui::PressAtReport(3, weq::kProgressCancelId, ui::Reports::kText);
        EXPECT_EQ(WEQ_OpenModal(nullptr, "c", 1, job_fn, &job, nullptr), -2);
        EXPECT_EQ(cancel_text, c.cancel_text);
        EXPECT_EQ(job.made, 2);
        EXPECT_EQ(job.text_after, c.canceling);
        EXPECT_TRUE(job.open_after);
        // The cancel survives the close until the next open.
        EXPECT_EQ(WEQ_Message("x"), 0);
        EXPECT_EQ(WEQ_DummyMessage(), 0);
        EXPECT_EQ(WEQ_MessageBar(nullptr, -1.0), 0);
    }
}

TEST_F(ProgressTest, ModalWithoutCancelIgnoresCancelCommands) {
    struct Seen {
        std::vector<int> ids;
        RECT text{}, bar{}, client{};
        int32_t after = -1;
    } seen;
    auto job = [](HWND dialog, void *data, char *) -> int32_t {
        Seen &s = *static_cast<Seen *>(data);
        for (HWND c : ui::Controls(dialog)) s.ids.push_back(plat::GetDlgCtrlID(c));
        s.text = ui::WindowRect(plat::GetDlgItem(dialog, weq::kProgressTextId));
        s.bar = ui::WindowRect(plat::GetDlgItem(dialog, weq::kProgressBarId));
        s.client = ui::ClientRect(dialog);
        // None of these commands may end or relabel a dialog made without Cancel.
        plat::SendMessage(dialog, plat::WM_COMMAND, weq::kProgressCancelId, 0);
        plat::SendMessage(dialog, plat::WM_COMMAND, plat::IDCANCEL, 0);
        plat::SendMessage(dialog, plat::WM_COMMAND, plat::IDOK, 0);
        s.after = WEQ_Message("still");
        return 4;
    };
    EXPECT_EQ(WEQ_OpenModal(nullptr, "n", 0, job, &seen, nullptr), 4);
    EXPECT_EQ(seen.ids, (std::vector<int>{weq::kProgressTextId, weq::kProgressBarId}));
    EXPECT_EQ(seen.after, 1);
    // Client 15u = 285 and Trunc(134.9) = 134; text height Trunc(47.5) = 47; bar height 21; bar
    // top minus text top is 94 - 28 = 66.
    const int u = 19;  // 12-pixel font, no leading, 2.5 frames of 3 pixels
    EXPECT_EQ(seen.client.right, 15 * u);
    EXPECT_EQ(seen.client.bottom, static_cast<int>(7.1 * u));
    EXPECT_EQ(seen.text.bottom - seen.text.top, static_cast<int>(2.5 * u));
    EXPECT_EQ(seen.bar.bottom - seen.bar.top, u + 2);
    EXPECT_EQ(seen.bar.top - seen.text.top, (5 * u - 1) - static_cast<int>(1.5 * u));
}

TEST_F(ProgressTest, EachLibraryChoosesItsCaptionAndCancel) {
    struct Case {
        weq::Library library;
        const char *caption;
        int32_t with_cancel;
        const char *expected_caption;
        int32_t expected_cancel;
    } cases[] = {
        {weq::Library::KVRCMP40, "mine", 0, "計算用道路ネットワークデータ作成", 1},
        {weq::Library::KVRCMP40, nullptr, 1, "計算用道路ネットワークデータ作成", 1},
        {weq::Library::KVRDIS40, "mine", 0, "mine", 1},
        {weq::Library::KVRLIB40, "mine", 0, "mine", 0},
        {weq::Library::WEQ40, nullptr, 1, nullptr, 1},
        {weq::Library::Isogon32, "p", 0, "p", 0},
    };
    for (const Case &c : cases) {
        weq::ModalOptions options = weq::ModalOptionsFor(c.library, c.caption, c.with_cancel);
        if (c.expected_caption == nullptr)
            EXPECT_EQ(options.caption, nullptr);
        else
            EXPECT_STREQ(options.caption, c.expected_caption);
        EXPECT_EQ(options.with_cancel, c.expected_cancel);
    }
}

TEST_F(ProgressTest, DialogEndsAfterFiveSecondsWithoutItsWorker) {
    // The manual clock lets the wait for the worker pass without real seconds going by.
    plat::ManualClock clock(weq::test::MakeTime(2020, 1, 1));
    plat::SetClockForTest(&clock);
    static HANDLE release = plat::CreateEvent(nullptr, 1, 0, nullptr);
    static std::atomic<bool> posted{false};
    auto stuck = [](HWND dialog, void *, char *) -> int32_t {
        // Posts the end command with 7 and then blocks, so the dialog must end on its wait timing
        // out while the worker is still running.
        plat::PostMessage(dialog, plat::WM_COMMAND, weq::kEndCommand, 7);
        posted = true;
        plat::WaitForSingleObject(release, plat::INFINITE);
        return 9;
    };
    std::atomic<bool> done{false};
    // Advances the clock 500 ticks every 2 ms, once the end command is posted, until the dialog
    // has returned.
    std::thread ticker([&] {
        while (!posted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (!done) {
            clock.Advance(500);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const uint64_t start = clock.Ticks();
    EXPECT_EQ(WEQ_OpenModal(nullptr, "s", 1, stuck, nullptr, nullptr), 7);
    EXPECT_GE(clock.Ticks() - start, weq::kWorkerWaitMs);
    done = true;
    ticker.join();
    // Lets the stuck worker finish; its handle is still kept in the shared state.
    plat::SetEvent(release);
    // The next dialog lets the old worker go and runs normally.
    auto quick = [](HWND, void *, char *) -> int32_t { return 3; };
    EXPECT_EQ(WEQ_OpenModal(nullptr, "t", 1, quick, nullptr, nullptr), 3);
    plat::SetClockForTest(nullptr);
    plat::CloseHandle(release);
}

TEST_F(ProgressTest, ModelessReportsPumpTheCallersQueue) {
    ASSERT_EQ(WEQ_Open(nullptr, "Matrix"), 1);
    HWND dialog = ui::FindWindow(nullptr, "Matrix");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(WEQ_IsOpen(), 1);
    EXPECT_EQ(ui::ControlText(dialog, weq::kProgressTextId), "Initalizing...");
    EXPECT_FALSE(ui::IsCloseItemEnabled(dialog));
    EXPECT_EQ(ui::BarColor(dialog, weq::kProgressBarId), plat::RGB(255, 0, 0));
    const int u = 19;
    RECT cancel = ui::WindowRect(plat::GetDlgItem(dialog, weq::kProgressCancelId));
    EXPECT_EQ(cancel.right - cancel.left, 5 * u);
    // Cancel is 5u = 95 wide and Trunc(1.2 * 19) = Trunc(22.8) = 22 high.
    EXPECT_EQ(cancel.bottom - cancel.top, static_cast<int>(1.2 * u));

    struct Case {
        float fraction;
        int pos;
        float stored;
    } cases[] = {{0.004f, 0, 0.004f}, {0.995f, 100, 0.995f}, {1.5f, 100, 0.995f},
                 {0.5f, 50, 0.5f},     {-0.1f, 50, 0.5f},     {std::nanf(""), 50, 0.5f}};
    for (const Case &c : cases) {
        EXPECT_EQ(WEQ_ProcessBar(c.fraction), 1);
        EXPECT_EQ(ui::ProgressPos(dialog, weq::kProgressBarId), c.pos) << c.fraction;
        EXPECT_EQ(WEQ_GetProcessBarPos(), c.stored);
    }
    EXPECT_EQ(WEQ_MessageBar(nullptr, -1.0), 1);
    EXPECT_EQ(ui::ProgressPos(dialog, weq::kProgressBarId), 50);
    // 0.25 gives 25 + 0.5, truncated to 25.
    EXPECT_EQ(WEQ_MessageBar("half", 0.25), 1);
    EXPECT_EQ(ui::ControlText(dialog, weq::kProgressTextId), "half");
    EXPECT_EQ(ui::ProgressPos(dialog, weq::kProgressBarId), 25);

    // Cancel closes the modeless dialog at once; the flag outlives it.
    ASSERT_TRUE(ui::PressButton(dialog, weq::kProgressCancelId));
    EXPECT_EQ(WEQ_Message("next"), 0);
    EXPECT_TRUE(ui::IsClosed(dialog));
    EXPECT_EQ(WEQ_IsOpen(), 0);
    EXPECT_EQ(WEQ_ProcessBar(0.1f), 0);

    // A new open clears it; a close does not set it.
    ASSERT_EQ(WEQ_OpenEx(nullptr, nullptr, 0), 1);
    EXPECT_EQ(WEQ_Message("again"), 1);
    WEQ_Close();
    EXPECT_EQ(WEQ_IsOpen(), 0);
    EXPECT_EQ(WEQ_Message("closed"), 1);
    // A second close with nothing open must do nothing.
    WEQ_Close();
}

TEST_F(ProgressTest, TemplateFailureShowsItsBox) {
    // Makes the next allocation, that of the dialog template, fail.
    plat::FailNextAllocationsForTest(1);
    EXPECT_EQ(WEQ_OpenEx(nullptr, "x", 1), 0);
    plat::FailNextAllocationsForTest(1);
    EXPECT_EQ(WEQ_OpenModal(nullptr, "x", 1, [](HWND, void *, char *) -> int32_t { return 5; }, nullptr, nullptr),
              0);
    plat::FailNextAllocationsForTest(0);
    auto boxes = ui::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Can't create the WEQ dialog template !");
    EXPECT_EQ(boxes[1].caption, "WEQ Message");
    EXPECT_EQ(WEQ_IsOpen(), 0);
}

TEST_F(ProgressTest, DialogThatCannotBeMadeLeavesNothingOpen) {
    // A handle that no longer names a window, so creating the dialog with it as owner fails
    // without any message box.
    HWND gone = plat::CreateWindowEx(0, "Plain", "", plat::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    plat::DestroyWindow(gone);
    EXPECT_EQ(WEQ_OpenEx(gone, "x", 1), 0);
    // The modeless open reports 0 and the modal one the -1 of a dialog that could not be made.
    EXPECT_EQ(WEQ_OpenModal(gone, "x", 1, [](HWND, void *, char *) -> int32_t { return 5; }, nullptr, nullptr), -1);
    EXPECT_EQ(WEQ_IsOpen(), 0);
    EXPECT_TRUE(ui::MessageBoxJournal().empty());
    EXPECT_EQ(WEQ_OpenModal(nullptr, "x", 1, [](HWND, void *, char *) -> int32_t { return 5; }, nullptr, nullptr), 5);
}

TEST_F(ProgressTest, ProcIgnoresUnknownMessages) {
    // A null dialog handle is fine for messages that are not handled.
    EXPECT_EQ(WEQ_Proc(nullptr, plat::WM_TIMER, 0, 0), 0);
    EXPECT_EQ(WEQ_Proc(nullptr, plat::WM_COMMAND, 4242, 0), 1);
}

}  // namespace
