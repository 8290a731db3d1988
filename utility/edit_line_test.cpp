/*
 * Drives WEQ_AppendEditLine against a real edit window and checks the whole text after each call:
 * how CR LF joins lines, trimming with a maximum of three, no maximum, a maximum of one, and the
 * refusals for a null line, a destroyed window and a null handle.
 */
#include <gtest/gtest.h>

#include <string>

#include "WEQ40.h"
#include "platform/ui.h"

namespace {

std::string TextOf(HWND edit) {
    char buf[256] = {};
    plat::GetWindowText(edit, buf, sizeof buf);
    return buf;
}

TEST(EditLine, AppendsLinesAndKeepsTheLastOnes) {
    HWND edit = plat::CreateWindowEx(0, plat::WC_EDIT, "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(WEQ_AppendEditLine(edit, "one", 3), 1);
    EXPECT_EQ(TextOf(edit), "one");  // no CR LF before the first line
    EXPECT_EQ(WEQ_AppendEditLine(edit, "two", 3), 1);
    EXPECT_EQ(WEQ_AppendEditLine(edit, "three", 3), 1);
    EXPECT_EQ(TextOf(edit), "one\r\ntwo\r\nthree");
    // Lines are dropped only once the CR LF pairs outnumber the maximum.
    EXPECT_EQ(WEQ_AppendEditLine(edit, "four", 3), 1);
    EXPECT_EQ(TextOf(edit), "one\r\ntwo\r\nthree\r\nfour");
    // Appending "five" makes four CR LF pairs, more than three, so 4 + 1 - 3 = 2 lines go from the
    // front.
    EXPECT_EQ(WEQ_AppendEditLine(edit, "five", 3), 1);
    EXPECT_EQ(TextOf(edit), "three\r\nfour\r\nfive");
    EXPECT_EQ(WEQ_AppendEditLine(edit, "six", 0), 1);  // no maximum: everything stays
    EXPECT_EQ(TextOf(edit), "three\r\nfour\r\nfive\r\nsix");
    // Five lines with four pairs and a maximum of one: four lines are dropped and only the new one
    // stays.
    EXPECT_EQ(WEQ_AppendEditLine(edit, "seven", 1), 1);
    EXPECT_EQ(TextOf(edit), "seven");
    EXPECT_EQ(WEQ_AppendEditLine(edit, nullptr, 1), 0);
    plat::DestroyWindow(edit);
    EXPECT_EQ(WEQ_AppendEditLine(edit, "gone", 1), 0);
    EXPECT_EQ(WEQ_AppendEditLine(nullptr, "none", 1), 0);
}

}  // namespace
