/*
 * Tests the toolkit's message box and input dialog by running each call on a DialogRun thread
 * while the test thread finds the window by its caption, inspects its controls, placement and
 * painted text, and then presses a button or Close to end it. WaitForBox must succeed before any
 * inspection, and each DialogRun's Wait gives the id the box returned. The test clock, cursor
 * position and user country are process-wide, so tests set them before the call that reads them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "WEQ40.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"
#include "platform/ui_gdi.h"
#include "testing/temp_folders.h"

namespace {

namespace ui = plat::uitest;

// Runs a dialog call on a thread of its own, as a host's UI thread would,
// while the test drives it.
class DialogRun {
public:
    // The thread starts in the initializer; result_ is declared before thread_, so it exists
    // before the call can store into it.
    explicit DialogRun(std::function<int32_t()> call) : thread_([this, call] { result_ = call(); }) {}
    // Joins when Wait was not called, for example after a failed ASSERT, so a joinable std::thread
    // is never destroyed, which would call std::terminate.
    ~DialogRun() {
        if (thread_.joinable()) thread_.join();
    }
    // Call at most once: a second join on a thread that is no longer joinable throws.
    int32_t Wait() {
        thread_.join();
        return result_;
    }

private:
    // Keeps -100 until the call returns; the thread writes it and Wait reads it after the join.
    std::atomic<int32_t> result_{-100};
    std::thread thread_;
};

class MessageBoxTest : public ::testing::Test {
protected:
    // Each test starts with country 1 and TearDown puts 0 back, so a test that sets another
    // country, as the template-text test does with 81, changes no other test.
    void SetUp() override { plat::SetUserCountryForTest(1); }
    void TearDown() override { plat::SetUserCountryForTest(0); }
    ui::ScopedUi scoped_;
};

// The box once its set-up is done: it shows only after its initialisation.
HWND WaitForBox(const std::string &caption) {
    // Polls until a window with this caption exists and is visible; callers assert the handle is
    // non-null before using it.
    HWND box = nullptr;
    ui::WaitUntil([&] {
        box = ui::FindWindow(nullptr, caption.c_str());
        return box != nullptr && plat::IsWindowVisible(box);
    });
    return box;
}

std::vector<int> ButtonsLeftToRight(HWND box) {
    // Pairs of (left edge, id), so sorting orders buttons by position, with ties broken by id.
    std::vector<std::pair<int, int>> at;
    for (HWND c : ui::Controls(box)) at.push_back({ui::WindowRect(c).left, plat::GetDlgCtrlID(c)});
    std::sort(at.begin(), at.end());
    std::vector<int> ids;
    for (auto &[x, id] : at) ids.push_back(id);
    return ids;
}

int DefaultButton(HWND box) {
    for (HWND c : ui::Controls(box))
        if ((plat::GetWindowLongPtr(c, plat::GWL_STYLE) & plat::BS_TYPEMASK) == plat::BS_DEFPUSHBUTTON)
            return plat::GetDlgCtrlID(c);
    // 0 when no control has the default push-button style.
    return 0;
}

// What the box painted last.
std::string Painted(HWND box) {
    // Clears the record first, so only texts from this synchronous WM_PAINT count; the last text
    // drawn for the box window itself wins, and the result is empty if nothing was drawn for it.
    plat::ClearDrawnTextsForTest();
    plat::SendMessage(box, plat::WM_PAINT, 0, 0);
    std::string text;
    for (const plat::DrawnText &d : plat::DrawnTextsForTest())
        if (d.hwnd == box) text = d.text;
    return text;
}

// Each case gives a type, the expected button ids from left to right, the default id and whether
// Close is enabled; for example 0x203 gives 6, 7, 2 with 2 as the default.
TEST_F(MessageBoxTest, ButtonSetsOrderDefaultsAndCloseItem) {
    struct Case {
        uint32_t type;
        std::vector<int> buttons;
        int default_id;
        bool close_enabled;
    } cases[] = {
        {0x00, {1}, 1, false},       {0x01, {1, 2}, 1, true},       {0x101, {1, 2}, 2, true},
        {0x02, {3, 4, 5}, 3, false}, {0x102, {3, 4, 5}, 4, false}, {0x202, {3, 4, 5}, 5, false},
        {0x03, {6, 7, 2}, 6, true},  {0x123, {6, 7, 2}, 7, true},  {0x203, {6, 7, 2}, 2, true},
        {0x04, {6, 7}, 6, false},    {0x104, {6, 7}, 7, false},     {0x05, {4, 2}, 4, true},
        {0x105, {4, 2}, 2, true},    {0x06, {1}, 1, true},          {0x10F, {1}, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // A caption for each type keeps WaitForBox from matching a box of another case.
        const std::string caption = "set " + std::to_string(c.type);
        DialogRun run([&] { return WEQ_MessageBox(nullptr, "Text", caption.c_str(), c.type); });
        HWND box = WaitForBox(caption);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(ButtonsLeftToRight(box), c.buttons);
        EXPECT_EQ(DefaultButton(box), c.default_id);
        EXPECT_EQ(ui::IsCloseItemEnabled(box), c.close_enabled);
        // The default button takes the keyboard focus, except a single OK.
        EXPECT_EQ(ui::FocusOf(box), c.buttons.size() > 1 ? plat::GetDlgItem(box, c.default_id) : nullptr);
        EXPECT_TRUE(ui::IsTopmost(box));
        // Pressing the rightmost button ends the box, and its id is the call's result.
        ASSERT_TRUE(ui::PressButton(box, c.buttons.back()));
        EXPECT_EQ(run.Wait(), c.buttons.back());
    }
}

TEST_F(MessageBoxTest, IconBeepOwnerAndCloseRequest) {
    // The owner spans x 100 to 900, so a box centred on it has its middle at 500.
    HWND owner = plat::CreateWindowEx(0, "Plain", "", plat::WS_POPUP | plat::WS_VISIBLE, 100, 100, 800, 600, nullptr,
                                      nullptr, nullptr, nullptr);
    DialogRun question([&] { return WEQ_MessageBox(owner, "Go on?", "q", 0x24); });
    HWND box = WaitForBox("q");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(ui::IsTopmost(box));
    RECT r = ui::WindowRect(box);
    EXPECT_EQ((r.left + r.right) / 2, 500);
    // The Close request is refused here, so the box stays open until button 7 is pressed.
    EXPECT_FALSE(ui::PressClose(box));
    ui::PressButton(box, 7);
    EXPECT_EQ(question.Wait(), 7);

    DialogRun plain([] { return WEQ_MessageBox(nullptr, "x", "c", 0x21); });
    box = WaitForBox("c");
    ASSERT_NE(box, nullptr);
    // This set allows Close, and closing returns 2.
    EXPECT_TRUE(ui::PressClose(box));
    EXPECT_EQ(plain.Wait(), 2);

    DialogRun none([] { return WEQ_MessageBox(nullptr, "x", "n", 0x04); });
    box = WaitForBox("n");
    ASSERT_NE(box, nullptr);
    ui::PressButton(box, 6);
    EXPECT_EQ(none.Wait(), 6);
    // One beep is recorded for each of the three boxes, in the order they were shown.
    EXPECT_EQ(ui::Beeps(), (std::vector<UINT>{0x20, 0x20, 0}));
}

TEST_F(MessageBoxTest, LayoutFitsTextAndButtonRow) {
    DialogRun narrow([] { return WEQ_MessageBox(nullptr, "Hi", "narrow", 0x02); });
    HWND box = WaitForBox("narrow");
    ASSERT_NE(box, nullptr);
    RECT button = ui::WindowRect(plat::GetDlgItem(box, 3));
    // Rectangle width plus one gives the button width used in the layout.
    const int bw = button.right - button.left + 1;
    const int L = 12;  // the text height of the 9-point font at 96 dpi
    // Three buttons with a gap L between them and at both ends; with a button width of 75, the
    // width is 3 * 87 + 12 = 273.
    EXPECT_EQ(ui::ClientRect(box).right, 3 * (bw + L) + L);
    // The buttons sit in one row under the upper area.
    RECT retry = ui::WindowRect(plat::GetDlgItem(box, 4));
    EXPECT_EQ(retry.top, button.top);
    EXPECT_EQ(retry.left - button.left, bw + L);
    ui::PressButton(box, 5);
    EXPECT_EQ(narrow.Wait(), 5);

    const std::string line(100, 'w');  // 600 pixels
    DialogRun wide([&] { return WEQ_MessageBox(nullptr, line.c_str(), "wide", 0x40); });
    box = WaitForBox("wide");
    ASSERT_NE(box, nullptr);
    // Here the text, not the single OK button, sets the width.
    EXPECT_EQ(ui::ClientRect(box).right, 64 + 600 + L);
    EXPECT_EQ(Painted(box), line);
    ui::PressButton(box, 1);
    EXPECT_EQ(wide.Wait(), 1);
}

TEST_F(MessageBoxTest, CountdownEndsWithTheDefaultButtonOnTheInjectedClock) {
    // The manual clock only moves on Advance, so each countdown step happens exactly when the test
    // calls it.
    plat::ManualClock clock(weq::test::MakeTime(2020, 1, 1));
    plat::SetClockForTest(&clock);
    plat::SetCursorPos(400, 300);
    DialogRun run([] { return WEQ_ExMessageBox(nullptr, "Saving", "countdown", 0x24, 0x00050001); });
    HWND box = WaitForBox("countdown");
    ASSERT_NE(box, nullptr);
    RECT r = ui::WindowRect(box);
    // A countdown box is centred on the cursor position set above.
    EXPECT_EQ((r.left + r.right) / 2, 400);
    EXPECT_EQ((r.top + r.bottom) / 2, 300);
    EXPECT_EQ(Painted(box), "Saving\r\n\r\nあと 5 秒でこのメッセージを「はい(&Y)」でクローズします。");
    // Each 1000 ms step must repaint the count one lower, from 4 down to 1; WaitUntil allows time
    // for the box's thread to repaint.
    for (int left = 4; left >= 1; --left) {
        clock.Advance(1000);
        const std::string expected = "あと " + std::to_string(left) + " 秒";
        EXPECT_TRUE(ui::WaitUntil([&] { return Painted(box).find(expected) != std::string::npos; })) << left;
    }
    clock.Advance(1000);
    // The fifth step ends the box with the default button, id 6.
    EXPECT_EQ(run.Wait(), 6);

    // The next box has neither countdown nor placement.
    DialogRun next([] { return WEQ_MessageBox(nullptr, "Plain", "next", 0x00); });
    box = WaitForBox("next");
    ASSERT_NE(box, nullptr);
    // Countdown and cursor placement apply only to the call that asked for them; a later plain box
    // has neither.
    EXPECT_FALSE(ui::HasTimer(box, 320));
    EXPECT_EQ(Painted(box), "Plain");
    r = ui::WindowRect(box);
    EXPECT_NE((r.left + r.right) / 2, 400);
    ui::PressButton(box, 1);
    EXPECT_EQ(next.Wait(), 1);
    plat::SetClockForTest(nullptr);
}

TEST_F(MessageBoxTest, SetMessagePosPlacesTheNextBoxOnly) {
    plat::SetCursorPos(300, 200);
    // Places only the next box at the cursor; the second box shows that the setting was used up.
    WEQ_SetMessagePos(1);
    DialogRun first([] { return WEQ_MessageBox(nullptr, "a", "first", 0); });
    HWND box = WaitForBox("first");
    ASSERT_NE(box, nullptr);
    RECT r = ui::WindowRect(box);
    EXPECT_EQ((r.left + r.right) / 2, 300);
    ui::PressButton(box, 1);
    EXPECT_EQ(first.Wait(), 1);
    DialogRun second([] { return WEQ_MessageBox(nullptr, "a", "second", 0); });
    box = WaitForBox("second");
    ASSERT_NE(box, nullptr);
    r = ui::WindowRect(box);
    EXPECT_NE((r.left + r.right) / 2, 300);
    ui::PressButton(box, 1);
    EXPECT_EQ(second.Wait(), 1);
}

TEST_F(MessageBoxTest, StaleOwnerGivesMinusOne) {
    HWND gone = plat::CreateWindowEx(0, "Plain", "", plat::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    plat::DestroyWindow(gone);
    // A destroyed owner gives -1 at once without showing a window, so these calls run on the test
    // thread without a DialogRun.
    EXPECT_EQ(WEQ_MessageBox(gone, "x", "y", 0), -1);
    EXPECT_EQ(WEQ_SimpleInputDialog(gone, nullptr, 0, nullptr, nullptr), -1);
}

TEST_F(MessageBoxTest, InputDialogReturnsTheEnteredText) {
    struct Case {
        int32_t size;
        const char *typed;
        int press;
        int32_t result;
        const char *expected;
    } cases[] = {
        {10, "abcdefghijkl", 1001, 1, "abcdefgh"},
        {10, "ab", 1001, 1, "ab"},
        {5, "日本語", 1001, 1, "日"},  // never half a double-byte character
        {10, "ignored", 1002, 0, "start"},
        {10, "ignored", 0, 0, "start"},  // the Close request
        {1, "ignored", 1001, 1, "start"},
    };
    // Each case gives the buffer size, the typed text, the button pressed (0 for Close), the
    // result and the buffer afterwards; a size of 10 keeps "abcdefgh" out of twelve letters, while
    // Cancel, Close and a size of 1 leave "start" untouched.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The edit control (1010) must show this initial buffer, and 1011 must show the label.
        char buffer[32] = "start";
        DialogRun run([&] { return WEQ_SimpleInputDialog(nullptr, buffer, c.size, "Name", "Label"); });
        HWND dialog = WaitForBox("Name");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(ui::ControlText(dialog, 1010), "start");
        EXPECT_EQ(ui::ControlText(dialog, 1011), "Label");
        plat::SetDlgItemText(dialog, 1010, c.typed);
        if (c.press != 0)
            ASSERT_TRUE(ui::PressButton(dialog, c.press));
        else
            ASSERT_TRUE(ui::PressClose(dialog));
        EXPECT_EQ(run.Wait(), c.result);
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST_F(MessageBoxTest, InputDialogKeepsTemplateTextsWithoutArguments) {
    // With null caption and label, the template texts stay: the caption "Input", a Cancel text
    // that follows country 81, and an OK text that does not change.
    plat::SetUserCountryForTest(81);
    char buffer[8] = "";
    DialogRun run([&] { return WEQ_SimpleInputDialog(nullptr, buffer, sizeof buffer, nullptr, nullptr); });
    HWND dialog = WaitForBox("Input");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ui::ControlText(dialog, 1002), "キャンセル");
    EXPECT_EQ(ui::ControlText(dialog, 1001), "&OK");
    ui::PressButton(dialog, 1002);
    EXPECT_EQ(run.Wait(), 0);
}

}  // namespace
