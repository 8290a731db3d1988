/*
 * Tests for the headless menus: building a menu bar and its popup from an in-code template,
 * reading and changing check marks by command or by position, and destroying a menu together with
 * its popups. A second test runs a dialog modally on its own thread and right-clicks it four
 * times. Each click tracks the popup, and the owner ticks its colour in the popup before the
 * responder's pick. The picks and what reaches the owner are then read from the popup journal and
 * the owner's record. A last test checks that the Shift key state changes only when an input
 * message is removed from the queue.
 */
#include "platform/ui_menu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/ui_driver.h"
#include "platform/ui_input.h"

namespace {

using namespace plat;

constexpr UINT kRed = 501, kGreen = 502, kCopy = 503, kLocked = 504;

const MenuTemplateItem kColours[] = {
    {MF_STRING | MF_CHECKED, kRed, "Red", nullptr, 0},
    {MF_STRING, kGreen, "Green", nullptr, 0},
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    {MF_STRING, kCopy, "Copy", nullptr, 0},
    {MF_STRING | MF_GRAYED, kLocked, "Locked", nullptr, 0},
};
// The bar has a single popup item with id 0, so the colour items are reached through it.
const MenuTemplateItem kBar[] = {{MF_POPUP, 0, "Colours", kColours, std::size(kColours)}};

class UiMenu : public ::testing::Test {
protected:
    uitest::ScopedUi ui_;
};

TEST_F(UiMenu, TemplateMakesPopupsWithCheckMarks) {
    HMENU bar = LoadMenuIndirect(kBar, std::size(kBar));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 1);
    HMENU popup = GetSubMenu(bar, 0);
    ASSERT_NE(popup, nullptr);
    // Red is a plain item, so asking for its submenu gives null.
    EXPECT_EQ(GetSubMenu(popup, 0), nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 5);
    EXPECT_EQ(GetMenuState(popup, kRed, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(bar, kRed, MF_BYCOMMAND), MF_CHECKED);  // found through the popup
    EXPECT_EQ(GetMenuState(popup, 2, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(GetMenuState(popup, kLocked, MF_BYCOMMAND), MF_GRAYED);

    // Each call returns the former state: Red was checked and Green was not.
    EXPECT_EQ(CheckMenuItem(popup, kRed, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(popup, kGreen, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    // Position 3 is Copy, counting the separator at position 2.
    EXPECT_EQ(CheckMenuItem(popup, 3, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(popup, kGreen, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(GetMenuState(popup, kCopy, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(CheckMenuItem(popup, 999, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));

    EXPECT_TRUE(DestroyMenu(bar));
    // The popup's handle went away with its bar.
    EXPECT_EQ(GetMenuItemCount(popup), -1);  // popups go with their menu
    EXPECT_FALSE(DestroyMenu(bar));
}

// A dialog that tracks the popup on a right click, ticks the item of its colour
// before the popup shows, and takes the picked commands; Shift on a double click
// picks green.
struct Owner {
    HMENU bar = nullptr;
    UINT colour = kRed;
    std::vector<UINT> commands;
    // Atomic because the test thread polls it while the dialog thread increments it; the vectors
    // are read only after the join.
    std::atomic<int> command_count{0};
    std::vector<bool> shift_at_double_click;
};

INT_PTR OwnerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // GWLP_USERDATA is still null before WM_INITDIALOG stores the Owner, and that message does not
    // use o.
    auto *o = reinterpret_cast<Owner *>(GetWindowLongPtr(h, GWLP_USERDATA));
    switch (msg) {
    case WM_INITDIALOG: SetWindowLongPtr(h, GWLP_USERDATA, lp); return TRUE_;
    case WM_RBUTTONDOWN: {
        POINT at{};
        GetCursorPos(&at);
        // TrackPopupMenu sends WM_INITMENUPOPUP back to this procedure before it asks the
        // responder.
        TrackPopupMenu(GetSubMenu(o->bar, 0), TPM_RIGHTBUTTON, at.x, at.y, 0, h, nullptr);
        return TRUE_;
    }
    case WM_INITMENUPOPUP: {
        HMENU popup = reinterpret_cast<HMENU>(wp);
        // Both items are set each time, so a change of colour moves the tick.
        CheckMenuItem(popup, kRed, MF_BYCOMMAND | (o->colour == kRed ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(popup, kGreen, MF_BYCOMMAND | (o->colour == kGreen ? MF_CHECKED : MF_UNCHECKED));
        return TRUE_;
    }
    case WM_LBUTTONDBLCLK:
        // The key state agrees with the message's own key bits.
        o->shift_at_double_click.push_back((GetKeyState(VK_SHIFT) & 0x8000) != 0 && (wp & MK_SHIFT) != 0);
        return TRUE_;
    case WM_COMMAND:
        if (LOWORD(wp) == IDCANCEL) {
            EndDialog(h, 1);
            return TRUE_;
        }
        o->commands.push_back(LOWORD(wp));
        ++o->command_count;
        // Only the colours change the owner's colour, which the next popup then shows as ticked.
        if (LOWORD(wp) == kRed || LOWORD(wp) == kGreen) o->colour = LOWORD(wp);
        return TRUE_;
    }
    return FALSE_;
}

TEST_F(UiMenu, TrackedPopupShowsTheOwnersChecksAndPostsThePick) {
    const DialogTemplate tmpl{WS_POPUP | WS_CAPTION, 0, 10, 10, 100, 80, "menu owner", nullptr, 0};
    Owner owner;
    owner.bar = LoadMenuIndirect(kBar, std::size(kBar));
    // Four scripted picks for the four right clicks, in order: green, the grayed item, a dismissal
    // and copy.
    uitest::PickPopupItems({kGreen, kLocked, 0, kCopy});
    // The modal dialog runs its own loop on this thread, and the test thread drives it only by
    // posting.
    std::thread ui([&] { DialogBoxIndirectParam(nullptr, &tmpl, nullptr, OwnerProc, reinterpret_cast<LPARAM>(&owner)); });
    HWND dialog = uitest::WaitForWindow(nullptr, "menu owner");
    ASSERT_NE(dialog, nullptr);
    // Each click waits for what its pick leads to, as a user would.
    auto click = [&](const std::function<bool()> &then) {
        uitest::PostClick(dialog, uitest::Mouse::kRight, POINT{20, 30});
        EXPECT_TRUE(uitest::WaitUntil(then));
    };
    click([&] { return owner.command_count == 1; });
    // A grayed pick posts no command, so this click can only be waited on through the journal.
    click([&] { return uitest::PopupJournal().size() == 2; });
    click([&] { return uitest::PopupJournal().size() == 3; });
    // Copy is the second command to arrive after the dismissal.
    click([&] { return owner.command_count == 2; });
    // Shift held on this double click and not on the next, matching the expected true, false.
    uitest::PostDoubleClick(dialog, uitest::Mouse::kLeft, POINT{5, 5}, true);
    uitest::PostDoubleClick(dialog, uitest::Mouse::kLeft, POINT{5, 5});
    // IDCANCEL ends the modal loop, so the join returns.
    PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    ui.join();

    // The grayed pick and the dismissal post nothing.
    EXPECT_EQ(owner.commands, (std::vector<UINT>{kGreen, kCopy}));
    EXPECT_EQ(owner.shift_at_double_click, (std::vector<bool>{true, false}));
    auto popups = uitest::PopupJournal();
    ASSERT_EQ(popups.size(), 4u);
    EXPECT_EQ(popups[0].owner, dialog);
    EXPECT_EQ(popups[0].flags, TPM_RIGHTBUTTON);
    ASSERT_EQ(popups[0].items.size(), 5u);
    EXPECT_EQ(popups[0].items[0].flags, MF_CHECKED);  // red, as the owner ticked it
    EXPECT_EQ(popups[0].items[1].flags, MF_UNCHECKED);
    EXPECT_EQ(popups[0].items[1].text, "Green");
    EXPECT_EQ(popups[1].items[0].flags, MF_UNCHECKED);
    // The first pick set the colour to green, so the owner ticked Green in the second popup.
    EXPECT_EQ(popups[1].items[1].flags, MF_CHECKED);  // green after the first pick
    EXPECT_EQ(popups[0].items[2].flags, MF_SEPARATOR);
    DestroyMenu(owner.bar);
}

TEST_F(UiMenu, ShiftFollowsTheInputMessagesTaken) {
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    PostMessage(nullptr, WM_KEYDOWN, VK_SHIFT, 0);
    MSG m{};
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    // A message that is only peeked at leaves the key state unchanged.
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);  // only looked at
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_EQ(GetKeyState('A'), 0);
    PostMessage(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    // The mouse message's key bits lack MK_SHIFT, so taking it clears the Shift state.
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
}

}  // namespace
