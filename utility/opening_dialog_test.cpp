/*
 * Tests the opening window. It checks how WeqLoadBitmapFile reads generated bitmaps, the numbered
 * picture cycle, and the live dialog run on its own thread against the platform's test UI, whose
 * clock is advanced by hand. The fixture tests write their bitmaps into a temporary folder.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "WEQ40.h"
#include "platform/ui.h"
#include "platform/ui_driver.h"
#include "platform/ui_gdi.h"
#include "utility/opening_dialog.h"
#include "testing/bitmap_files.h"
#include "testing/temp_folders.h"

namespace {

namespace ui = plat::uitest;

using weq::test::Bmp;
using weq::test::MakeBmp;

// Writes generated bitmaps under root_. scoped_ keeps the test UI in place for each fixture test.
class OpeningTest : public weq::test::TempFoldersTest {
protected:
    // Returns the full path, so a case can load it or store it as bitmap_file.
    std::string Write(const std::string &name, const Bmp &b) {
        const std::string path = root_ + "/" + name;
        weq::test::WriteText(path, MakeBmp(b));
        return path;
    }
    ui::ScopedUi scoped_;
};

// header is the expected header byte count: the info header plus four bytes per colour. bits is
// the pixel byte count, with rows padded to four bytes. A 24-bit 4x2 picture has 12-byte rows, so
// 24 bytes. A 1-bit picture nine pixels wide has a 2-byte row padded to 4, with a header of 40 +
// 2*4 = 48. A V5 header is kept as 40 bytes.
TEST_F(OpeningTest, BitmapsAreReadByTheirHeaders) {
    struct Case {
        const char *what;
        Bmp bmp;
        bool loads;
        size_t header, bits;
    } cases[] = {
        {"24-bit, no table", {4, 2, 24}, true, 40, 24},
        {"8-bit, full table", {3, 3, 8, 40, 0, 0, -1, 256}, true, 40 + 1024, 12},
        {"1-bit, two colours", {9, 1, 1, 40, 0, 0, -1, 2}, true, 48, 4},
        {"4-bit, colours used", {2, 2, 4, 40, 5, 0, -1, 5}, true, 60, 8},
        {"top-down rows", {4, -2, 24}, true, 40, 24},
        {"V5 header", {4, 2, 24, 124}, true, 40, 24},
        {"bits at their own offset", {4, 2, 24, 40, 0, 0, 200}, true, 40, 24},
        {"stated image size too small", {4, 2, 24, 40, 0, 4}, true, 40, 24},
        {"absurd stated image size", {4, 2, 24, 40, 0, 0xFFFFFFF0u}, true, 40, 24},
        {"colour count beyond 256", {2, 2, 8, 40, 100000, 0, -1, 256}, true, 40 + 1024, 8},
        {"bits cut short", {4, 2, 24, 40, 0, 0, -1, 0, 1}, false, 0, 0},
        {"table beyond the file", {2, 2, 8, 40, 0, 0, 54, 0}, false, 0, 0},
        {"no width", {0, 2, 24}, false, 0, 0},
        {"odd depth", {4, 2, 7}, false, 0, 0},
        {"core header", {4, 2, 24, 12}, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("pic.bmp", c.bmp);
        weq::WeqOpeningParam p;
        // The preset header stands for a picture already shown, and a failed load must leave it
        // untouched.
        p.header = {1, 2, 3};  // a picture already shown stays when loading fails
        EXPECT_EQ(weq::WeqLoadBitmapFile(path.c_str(), &p), c.loads ? 1 : 0);
        if (!c.loads) {
            EXPECT_EQ(p.header, (std::vector<uint8_t>{1, 2, 3}));
            continue;
        }
        EXPECT_EQ(p.header.size(), c.header);
        EXPECT_EQ(p.bits.size(), c.bits);
        EXPECT_EQ(weq::PictureWidth(p), c.bmp.width);
        EXPECT_EQ(weq::PictureHeight(p), c.bmp.height < 0 ? -c.bmp.height : c.bmp.height);
        // The first two pixel bytes are checked as 0 then 1, so a misplaced start of the bits
        // shows up here.
        EXPECT_EQ(p.bits[0], 0);
        EXPECT_EQ(p.bits[1], 1);
    }
    // A missing file and a two-byte file both fail to load, and the header stays empty.
    weq::WeqOpeningParam p;
    EXPECT_EQ(weq::WeqLoadBitmapFile((root_ + "/missing.bmp").c_str(), &p), 0);
    EXPECT_TRUE(p.header.empty());
    weq::test::WriteText(root_ + "/short.bmp", "BM");
    EXPECT_EQ(weq::WeqLoadBitmapFile((root_ + "/short.bmp").c_str(), &p), 0);
}

// Widths tell the files apart. The call before any load returns 0, then the cycle runs logo1,
// logo2, the base file, and repeats.
TEST_F(OpeningTest, NumberedPicturesCycleBackToTheFirst) {
    weq::WeqOpeningParam p;
    p.bitmap_file = Write("logo.bmp", Bmp{10, 1});
    Write("logo1.bmp", Bmp{11, 1});
    Write("logo2.bmp", Bmp{12, 1});
    EXPECT_EQ(weq::WeqCycleOpeningImage(&p), 0);  // nothing loaded yet
    ASSERT_EQ(weq::WeqLoadBitmapFile(p.bitmap_file.c_str(), &p), 1);
    std::vector<int32_t> shown;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(weq::WeqCycleOpeningImage(&p), 1);
        shown.push_back(weq::PictureWidth(p));
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{11, 12, 10, 11, 12}));

    // The numbers stop at 9: a tenth picture is never shown.
    weq::WeqOpeningParam many;
    // Ten numbered files exist, but the number wraps after 9 and the base file (width 20) comes
    // back, so width 30 never appears.
    many.bitmap_file = Write("many.bmp", Bmp{20, 1});
    for (int n = 1; n <= 10; ++n) Write("many" + std::to_string(n) + ".bmp", Bmp{20 + n, 1});
    ASSERT_EQ(weq::WeqLoadBitmapFile(many.bitmap_file.c_str(), &many), 1);
    shown.clear();
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(weq::WeqCycleOpeningImage(&many), 1);
        shown.push_back(weq::PictureWidth(many));
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{21, 22, 23, 24, 25, 26, 27, 28, 29, 20, 21, 22}));

    // With no solo1.bmp and the number at 1, each call returns 0 and the picture stays. Setting
    // the number to 0 forces the base file to reload and resets the number to 1.
    weq::WeqOpeningParam alone;
    alone.bitmap_file = Write("solo.bmp", Bmp{7, 1});
    ASSERT_EQ(weq::WeqLoadBitmapFile(alone.bitmap_file.c_str(), &alone), 1);
    EXPECT_EQ(weq::WeqCycleOpeningImage(&alone), 0);
    EXPECT_EQ(weq::WeqCycleOpeningImage(&alone), 0);
    EXPECT_EQ(weq::PictureWidth(alone), 7);
    alone.image_number = 0;
    EXPECT_EQ(weq::WeqCycleOpeningImage(&alone), 1);
    EXPECT_EQ(alone.image_number, 1);

    // The name has no '.' in its last four characters, so it cannot be numbered.
    weq::WeqOpeningParam no_dot;
    no_dot.bitmap_file = root_ + "/picture";
    weq::test::WriteText(no_dot.bitmap_file, MakeBmp(Bmp{5, 1}));
    ASSERT_EQ(weq::WeqLoadBitmapFile(no_dot.bitmap_file.c_str(), &no_dot), 1);
    EXPECT_EQ(weq::WeqCycleOpeningImage(&no_dot), 0);
}

// A missing bitmap gives the 400x300 text form. The window owned by the foreground host is
// disabled while the opening window runs. Advancing the clock by 2999 leaves the window open, and
// one more millisecond reaches the 3000 ms close timer. The run then returns 0 and the owned
// window is enabled again.
TEST_F(OpeningTest, TextFormClosesAfterTheDisplayTime) {
    HWND host = plat::CreateWindowEx(0, "Plain", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                     nullptr, nullptr, nullptr);
    HWND tool = plat::CreateWindowEx(0, "Plain", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 30, 20, host, nullptr,
                                     nullptr, nullptr);
    plat::SetForegroundWindow(host);
    std::atomic<int32_t> result{-1};
    const std::string missing = root_ + "/none.bmp";
    // The dialog runs on its own thread because the call blocks until the window closes.
    std::thread run([&] { result = WEQ_OpeningDialog("Velmoran", "Version 4.0", missing.c_str(), 3000); });
    HWND splash = nullptr;
    ASSERT_TRUE(ui::WaitUntil([&] {
        splash = ui::FindWindow(plat::WC_DIALOG, nullptr);
        return splash != nullptr && plat::IsWindowVisible(splash);
    }));
    EXPECT_FALSE(plat::IsWindowEnabled(tool));
    RECT r = ui::WindowRect(splash);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 300);
    EXPECT_TRUE(ui::HasTimer(splash, 1910));
    EXPECT_TRUE(ui::HasTimer(splash, 1911));
    // Clearing the recorded texts means only this paint's drawing is compared.
    plat::ClearDrawnTextsForTest();
    plat::SendMessage(splash, plat::WM_PAINT, 0, 0);
    std::vector<std::string> drawn;
    for (const plat::DrawnText &d : plat::DrawnTextsForTest()) drawn.push_back(d.text);
    EXPECT_EQ(drawn, (std::vector<std::string>{"Velmoran", "Version 4.0"}));
    clock_->Advance(2999);
    // A short real pause lets the dialog thread handle any timer message before the window is
    // checked as still open.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(ui::IsClosed(splash));
    clock_->Advance(1);
    run.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(ui::IsClosed(splash));
    EXPECT_TRUE(plat::IsWindowEnabled(tool));
}

// A 120x80 picture gives a 124x84 window. A double click removes the image timer but keeps the
// close timer. A posted close request then ends the run long before its 60000 ms.
TEST_F(OpeningTest, PictureSizesTheWindowAndDoubleClickStopsTheCycling) {
    const std::string logo = Write("logo.bmp", Bmp{120, 80, 8, 40, 0, 0, -1, 256});
    std::atomic<int32_t> result{-1};
    std::thread run([&] { result = WEQ_OpeningDialog("p", "v", logo.c_str(), 60000); });
    HWND splash = nullptr;
    ASSERT_TRUE(ui::WaitUntil([&] {
        splash = ui::FindWindow(plat::WC_DIALOG, nullptr);
        return splash != nullptr && plat::IsWindowVisible(splash);
    }));
    RECT r = ui::WindowRect(splash);
    EXPECT_EQ(r.right - r.left, 124);
    EXPECT_EQ(r.bottom - r.top, 84);
    plat::SendMessage(splash, plat::WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_FALSE(ui::HasTimer(splash, 1911));
    EXPECT_TRUE(ui::HasTimer(splash, 1910));
    // A close request ends it before its time.
    plat::PostMessage(splash, plat::WM_SYSCOMMAND, plat::SC_CLOSE, 0);
    run.join();
    EXPECT_EQ(result.load(), 0);
}

// KVRDIS40 is the only library in this list without an opening window.
TEST(OpeningDialog, HostLibraryHasNone) {
    EXPECT_FALSE(weq::HasOpeningDialog(weq::Library::KVRDIS40));
    for (weq::Library l : {weq::Library::WEQ40, weq::Library::KVRLIB40, weq::Library::KVRCMP40,
                           weq::Library::Isogon32})
        EXPECT_TRUE(weq::HasOpeningDialog(l));
}

}  // namespace
