// The about boxes, run by a host thread while the test drives them: the version
// text, the memory view on its own thread, and the animated box's images,
// layout, palettes, strip, sound and failures.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "KVRDIS40.h"
#include "hostapi/host_dialogs.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"
#include "platform/ui_gdi.h"
#include "testing/bitmap_files.h"
#include "testing/temp_folders.h"

namespace {

namespace ui = plat::uitest;
using weq::test::Bmp;

// The version text the box must show: the two fixed numbers and the one the linked library
// reports.
const std::string kVersions = "KvrDis40.dll Version 20170304\r\nKvrLib40.dll Version 4306\r\nWEQ40.dll Version 5005\r\n";

// tool_ is a popup owned by host_. Its enabled state shows whether RunBox disabled the owner's
// windows.
class AboutBoxes : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        host_ = plat::CreateWindowEx(0, "Host", "host", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0, 800, 600,
                                     nullptr, nullptr, nullptr, nullptr);
        tool_ = plat::CreateWindowEx(0, "Tool", "tool", plat::WS_POPUP | plat::WS_VISIBLE, 10, 10, 50, 50, host_,
                                     nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        // A box still open is closed first; otherwise join would wait forever on the modal call.
        if (runner_.joinable()) {
            if (box_ != nullptr) ui::PressButton(box_, plat::IDOK);
            runner_.join();
        }
        TempFoldersTest::TearDown();
    }
    // Runs the box on a host thread and waits for it to show.
    void Open(std::function<int32_t()> run, const char *caption) {
        finished_ = false;
        runner_ = std::thread([this, run] {
            result_ = run();
            finished_ = true;
        });
        ui::WaitUntil([&] {
            box_ = ui::FindWindow(plat::WC_DIALOG, caption);
            // The wait also ends when the run finishes without showing a box, as when the demo
            // closes itself, so box_ may be null.
            return (box_ != nullptr && plat::IsWindowVisible(box_)) || finished_.load();
        });
    }
    // Joining waits for the modal call to return. result_ is what that call returned.
    int32_t Close() {
        runner_.join();
        box_ = nullptr;
        return result_;
    }
    void OpenDemo() {
        // The demo box has an empty caption.
        Open([this] { return kvr::host::AboutDemo(host_, root_); }, "");
    }
    void WriteImage(const char *name, const Bmp &b) { weq::test::WriteText(Path(name), weq::test::MakeBmp(b)); }
    // Lists the palettes made, in order; each record's width holds the entry count, as the
    // expected values show.
    std::vector<int> Palettes() {
        std::vector<int> out;
        for (const plat::GdiRecord &r : plat::GdiRecordsForTest())
            if (r.kind == plat::GdiRecord::kPalette) out.push_back(r.width);
        return out;
    }
    // One timer period on the clock, then the blit of that tick.
    plat::GdiRecord Tick() {
        // The tick runs on the host thread, so the test waits until a new blit appears.
        const size_t before = ui::Blits().size();
        clock_->Advance(kvr::host::kDemoTimerMs);
        EXPECT_TRUE(ui::WaitUntil([&] { return ui::Blits().size() > before; }));
        return ui::Blits().back();
    }

    ui::ScopedUi scoped_;
    HWND host_ = nullptr, tool_ = nullptr, box_ = nullptr;
    std::thread runner_;
    // Atomic because the runner thread writes them while the test thread reads.
    std::atomic<int32_t> result_{-1};
    std::atomic<bool> finished_{false};
};

TEST_F(AboutBoxes, VersionTextWithTheExtraTextThatFits) {
    // The versions text, "\r\n" and fits add up to 2047 characters, so with the terminator they
    // fill the 2048-byte buffer exactly. too_long is one over and is refused whole.
    const std::string fits(2048 - 1 - kVersions.size() - 2, 'x');  // the text then fills the buffer
    const std::string too_long = fits + "y";
    struct Case {
        const char *what;
        const char *extra;
        std::string text;
        bool close;
    } cases[] = {
        {"null", nullptr, kVersions, false},
        {"empty", "", kVersions, true},
        {"short", "Licensed to the test", kVersions + "\r\nLicensed to the test", false},
        {"reaching the buffer's end", fits.c_str(), kVersions + "\r\n" + fits, false},
        {"one byte too long", too_long.c_str(), kVersions, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Open([this, &c] { return KVR_DIS_AboutVelmoran(nullptr, c.extra); }, kvr::host::kAboutCaption);
        ASSERT_NE(box_, nullptr);
        EXPECT_EQ(ui::ControlText(box_, kvr::host::kAboutVersions), c.text);
        EXPECT_EQ(ui::ControlText(box_, kvr::host::kAboutProduct), "距離計算パッケージ");
        // Disabled while the box is up, enabled again once Close returns.
        EXPECT_FALSE(plat::IsWindowEnabled(tool_));
        if (c.close)
            ui::PressClose(box_);
        else
            ui::PressButton(box_, plat::IDOK);
        EXPECT_EQ(Close(), 1);
        EXPECT_TRUE(plat::IsWindowEnabled(tool_));
    }
}

TEST_F(AboutBoxes, DoubleClickOpensTheMemoryViewOnItsOwnThread) {
    Open([this] { return KVR_DIS_AboutVelmoran(host_, "x"); }, kvr::host::kAboutCaption);
    ASSERT_NE(box_, nullptr);
    ASSERT_TRUE(ui::PostDoubleClick(box_, ui::Mouse::kLeft, {20, 20}));
    HWND view = ui::WaitForWindow(nullptr, "Process Memory View");
    ASSERT_NE(view, nullptr);
    // A different thread and no parent: the view does not block the box and outlives it.
    EXPECT_NE(plat::GetWindowThreadProcessId(view, nullptr), plat::GetWindowThreadProcessId(box_, nullptr));
    EXPECT_EQ(plat::GetParent(view), nullptr);
    // The box still answers while the view is open.
    plat::SendMessage(box_, plat::WM_SETTEXT, 0, reinterpret_cast<LPARAM>("still here"));
    EXPECT_EQ(ui::Text(box_), "still here");
    ui::PressButton(box_, plat::IDOK);
    EXPECT_EQ(Close(), 1);
    EXPECT_FALSE(ui::IsClosed(view));
    ui::PressClose(view);
    EXPECT_TRUE(ui::WaitUntil([&] { return ui::IsClosed(view); }));
}

TEST_F(AboutBoxes, DemoLaysOutPaletteAndScrollsTheStrip) {
    // A 20 x 3 still image and a strip 6 rows high, as the layout and the steps below show.
    WriteImage("demo01.xpb", Bmp{20, 3, 8, 40, 0, 0, -1, 256});  // biClrUsed 0: 256 colours
    WriteImage("demo02.xpb", Bmp{20, 6, 4, 40, 0, 0, -1, 16});
    OpenDemo();
    ASSERT_NE(box_, nullptr);
    EXPECT_FALSE(plat::IsWindowEnabled(tool_));
    // One palette per canvas: the still's 256 entries, then the strip's 16.
    EXPECT_EQ(Palettes(), (std::vector<int>{256, 16}));

    // The frame at (10, 10) in the box around the image, the button under it:
    // 20 + 4 + 2 x (2 + 10) wide, 23 + 2 x (2 + 10) + 4 + 3 + 21 + 10 high, centred.
    const RECT frame = ui::WindowRect(plat::GetDlgItem(box_, kvr::host::kDemoFrame));
    const RECT box = ui::WindowRect(box_);
    EXPECT_EQ(box.right - box.left, 48);
    EXPECT_EQ(box.bottom - box.top, 85);
    EXPECT_EQ(box.left, (1920 - 48) / 2);
    EXPECT_EQ(box.top, (1080 - 85) / 2);
    EXPECT_EQ(frame.right - frame.left, 24);
    EXPECT_EQ(frame.bottom - frame.top, 7);
    plat::POINT button{0, 0};
    plat::ClientToScreen(plat::GetDlgItem(box_, plat::IDOK), &button);
    plat::ScreenToClient(box_, &button);
    // width - button width - margin - edge = -39: the button is wider than this small box.
    EXPECT_EQ(button.x, 48 - 75 - 10 - 2);
    // h + 2 x margin + border = 3 + 20 + 4.
    EXPECT_EQ(button.y, 3 + 20 + 4);

    const auto sounds = ui::Sounds();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].sound, Path("demo11.xpw"));
    EXPECT_EQ(sounds[0].flags, plat::SND_FILENAME | plat::SND_ASYNC | plat::SND_NODEFAULT | plat::SND_NOSTOP |
                                   plat::SND_NOWAIT);
    EXPECT_TRUE(ui::HasTimer(box_, kvr::host::kDemoTimer));

    // Painting copies the still image into the frame.
    plat::SendMessage(box_, plat::WM_PAINT, 0, 0);
    ASSERT_EQ(ui::Blits().size(), 1u);
    // The frame at 10 plus the 2-pixel border, over the 20 x 3 still.
    EXPECT_EQ(ui::Blits()[0].rect.left, 12);
    EXPECT_EQ(ui::Blits()[0].rect.top, 12);
    EXPECT_EQ(ui::Blits()[0].rect.right, 32);
    EXPECT_EQ(ui::Blits()[0].rect.bottom, 15);

    // Frames 1 ... 5, then 1 again: first the strip's top rows at the bottom of the
    // picture, then a whole picture's height from row frame - 3.
    struct Step {
        int frame, top, height, source_row;
    } steps[] = {{1, 14, 1, 0}, {2, 13, 2, 0}, {3, 12, 3, 0}, {4, 12, 3, 1}, {5, 12, 3, 2}, {1, 14, 1, 0}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.frame);
        const plat::GdiRecord blit = Tick();
        EXPECT_EQ(blit.rect.left, 12);
        EXPECT_EQ(blit.rect.right, 32);
        EXPECT_EQ(blit.rect.top, s.top);
        EXPECT_EQ(blit.rect.bottom - blit.rect.top, s.height);
        EXPECT_EQ(blit.source.y, s.source_row);
    }
    ui::PressButton(box_, plat::IDOK);
    EXPECT_EQ(Close(), 1);
    EXPECT_TRUE(plat::IsWindowEnabled(tool_));
    EXPECT_TRUE(ui::Sounds().back().stop);  // the sound stops with the box
}

TEST_F(AboutBoxes, PaletteHasAnEntryPerColourOfTheTable) {
    struct Case {
        uint16_t bits;
        uint32_t colours_used, table_entries;
        std::vector<int> palettes;
    } cases[] = {
        {1, 0, 2, {2}}, {4, 0, 16, {16}}, {8, 0, 256, {256}}, {8, 5, 5, {5}}, {24, 0, 0, {}}, {24, 3, 3, {3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.colours_used) + " used");
        WriteImage("demo01.xpb", Bmp{6, 2, c.bits, 40, c.colours_used, 0, -1, c.table_entries});
        OpenDemo();
        ASSERT_NE(box_, nullptr);
        EXPECT_EQ(Palettes(), c.palettes);
        ui::PressButton(box_, plat::IDOK);
        EXPECT_EQ(Close(), 1);
        // Cleared between rows, so each row checks only its own palettes and boxes.
        ui::ClearDialogJournals();
        plat::ClearDrawnTextsForTest();
    }
}

TEST_F(AboutBoxes, StripOfOneRowNeverMoves) {
    // An 8 x 4 still, so the one-row strip always lands on the picture's last row.
    WriteImage("demo01.xpb", Bmp{8, 4, 24});
    WriteImage("demo02.xpb", Bmp{8, 1, 1, 40, 0, 0, -1, 2});
    OpenDemo();
    ASSERT_NE(box_, nullptr);
    EXPECT_EQ(Palettes(), std::vector<int>{2});  // a 24-bit image has no palette
    for (int i = 0; i < 3; ++i) {
        const plat::GdiRecord blit = Tick();
        EXPECT_EQ(blit.rect.bottom - blit.rect.top, 1);
        // The frame stays 1, below h = 4, so each tick copies one row to 12 + 4 - 1.
        EXPECT_EQ(blit.rect.top, 12 + 4 - 1);
        EXPECT_EQ(blit.source.y, 0);
    }
    ui::PressClose(box_);
    EXPECT_EQ(Close(), 1);
}

TEST_F(AboutBoxes, UnreadableImagesAreReportedAndTheBoxOpensWithout) {
    struct Case {
        const char *what;
        bool write_still;
        Bmp still;
        std::vector<std::string> failed;
    } cases[] = {
        {"both missing", false, {}, {"demo01.xpb", "demo02.xpb"}},
        {"still cut short", true, Bmp{8, 4, 24, 40, 0, 0, -1, 0, 5}, {"demo01.xpb", "demo02.xpb"}},
        {"absurd colour count and size", true, Bmp{8, 4, 8, 40, 0x7FFFFFFF, 0xFFFFFF00u, -1, 0}, {"demo01.xpb", "demo02.xpb"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui::ClearDialogJournals();
        // A still left from the previous row is removed. demo02 is never written, so it fails on
        // every row.
        std::filesystem::remove(Path("demo01.xpb"));
        if (c.write_still) WriteImage("demo01.xpb", c.still);
        OpenDemo();
        ASSERT_NE(box_, nullptr);
        const auto boxes = ui::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), c.failed.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].text, "Can't read the bitmap file header (" + Path(c.failed[i]) + ") !");
            EXPECT_EQ(boxes[i].caption, "File Error");
            EXPECT_EQ(boxes[i].style, plat::MB_OK);
        }
        // Without the still image the box takes the picture frame's size plus one.
        const RECT box = ui::WindowRect(box_);
        // Matches OnDemoInit's fallback, the frame's screen size plus one.
        EXPECT_EQ(box.right - box.left, (7 + 209) * 6 / 4 - 7 * 6 / 4 + 1);
        EXPECT_EQ(box.bottom - box.top, (7 + 127) * 12 / 8 - 7 * 12 / 8 + 1);
        // Three periods pass and a message is pumped, so any pending tick would have run.
        clock_->Advance(3 * kvr::host::kDemoTimerMs);
        plat::SendMessage(box_, plat::WM_NULL, 0, 0);
        EXPECT_TRUE(ui::Blits().empty());  // nothing to animate
        // The sound still plays once without the images.
        EXPECT_EQ(ui::Sounds().size(), 1u);
        ui::PressButton(box_, plat::IDOK);
        EXPECT_EQ(Close(), 1);
        plat::ClearDrawnTextsForTest();  // the blits and sounds
    }
}

TEST_F(AboutBoxes, TimerAndCanvasFailures) {
    WriteImage("demo01.xpb", Bmp{8, 4, 24});
    WriteImage("demo02.xpb", Bmp{8, 6, 24});
    // SetTimer fails, and the box closes itself through the IDOK path.
    ui::FailNextTimer();
    OpenDemo();
    EXPECT_EQ(Close(), 1);  // the box closed itself
    auto boxes = ui::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Unable to create the image timer!");
    EXPECT_EQ(boxes[0].caption, "About Deno Dialog");
    EXPECT_EQ(boxes[0].style, plat::MB_ICONHAND);
    // One beep, from the timer failure alone; both images read fine.
    EXPECT_EQ(ui::Beeps(), std::vector<UINT>{plat::MB_ICONHAND});

    ui::ClearDialogJournals();
    plat::ClearDrawnTextsForTest();
    // The still's context fails, but its width and height are kept, so the 6-row strip still
    // ticks.
    ui::FailNextMemoryContext();
    OpenDemo();
    ASSERT_NE(box_, nullptr);
    boxes = ui::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't create the first memory canvus!");
    EXPECT_EQ(boxes[0].caption, "About Demo Dialog Box");
    // The strip still scrolls over the still image's place.
    const plat::GdiRecord blit = Tick();
    // Frame 1, below the still's height 4: one row at 12 + 4 - 1.
    EXPECT_EQ(blit.rect.top, 12 + 4 - 1);
    plat::SendMessage(box_, plat::WM_PAINT, 0, 0);
    // Only the tick's blit, since painting skips the missing still.
    EXPECT_EQ(ui::Blits().size(), 1u);  // no still image to paint
    ui::PressButton(box_, plat::IDOK);
    EXPECT_EQ(Close(), 1);
}

TEST_F(AboutBoxes, ExportLooksBesideTheLibrary) {
    Open([] { return KVR_DIS_AboutDemo(nullptr); }, "");
    ASSERT_NE(box_, nullptr);
    const auto sounds = ui::Sounds();
    ASSERT_EQ(sounds.size(), 1u);
    // Only the path's end is checked, since the library's folder depends on the build.
    EXPECT_NE(sounds[0].sound.find("/hostapi/demo11.xpw"), std::string::npos) << sounds[0].sound;
    ui::PressButton(box_, plat::IDOK);
    EXPECT_EQ(Close(), 1);
}

}  // namespace
