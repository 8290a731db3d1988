/*
 * Tests the movable-block calls and the clipboard's placement and holding rules through the plat
 * functions, reading placed text back with uitest::ClipboardText. Each test runs with a
 * uitest::ScopedUi member alive for its whole body.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/ui_driver.h"

namespace {

using namespace plat;

class Clipboard : public ::testing::Test {
protected:
    uitest::ScopedUi ui_;
};

// Copies the text into a block of size bytes without its terminator. The NUL after the text comes
// from GlobalAlloc's zero fill, so size must exceed the text length.
HGLOBAL TextBlock(const char *text, size_t size) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, size);
    char *p = static_cast<char *>(GlobalLock(block));
    std::memcpy(p, text, std::strlen(text));
    GlobalUnlock(block);
    return block;
}

TEST_F(Clipboard, TextPlacedWhileOpenIsReadBackAndReplacedByTheNext) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 16u);
    const char *p = static_cast<const char *>(GlobalLock(block));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0) << i;
    // Only one lock was taken, so this single unlock leaves none and returns FALSE.
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalLock(block), nullptr);  // freed
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 0), nullptr);

    // Nothing is placed without holding the clipboard.
    HGLOBAL first = TextBlock("a\tb\r\n", 4096);
    // This fails because no thread holds the clipboard open yet, so first stays an ordinary block.
    EXPECT_EQ(SetClipboardData(CF_TEXT, first), nullptr);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(SetClipboardData(CF_TEXT, first), first);
    EXPECT_EQ(GlobalFree(first), first);  // the clipboard owns it now
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(uitest::ClipboardText(), "a\tb\r\n");
    EXPECT_FALSE(CloseClipboard());

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    // first was on the clipboard, so EmptyClipboard freed it and its handle is now unknown.
    EXPECT_EQ(GlobalLock(first), nullptr);  // emptying freed it
    EXPECT_EQ(uitest::ClipboardText(), "");
    HGLOBAL second = TextBlock("x", 8);
    SetClipboardData(CF_TEXT, second);
    EXPECT_EQ(GetClipboardData(CF_TEXT), second);
    CloseClipboard();
    EXPECT_EQ(uitest::ClipboardText(), "x");
}

TEST_F(Clipboard, OnlyOneThreadHoldsItOpen) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(OpenClipboard(nullptr));  // again on the same thread
    bool other_opened = true, other_emptied = true;
    // While this thread holds the clipboard, the other thread can neither open nor empty it. join
    // makes the other thread's results visible before the checks run.
    std::thread([&] {
        other_opened = OpenClipboard(nullptr) != 0;
        other_emptied = EmptyClipboard() != 0;
    }).join();
    EXPECT_FALSE(other_opened);
    EXPECT_FALSE(other_emptied);
    EXPECT_TRUE(CloseClipboard());
    // Once closed, the clipboard is free, so another thread can open it; that thread closes it
    // again, leaving it closed.
    std::thread([&] {
        other_opened = OpenClipboard(nullptr) != 0;
        CloseClipboard();
    }).join();
    EXPECT_TRUE(other_opened);
}

}  // namespace
