// The list view: rows and states with their notifications, geometry, owner
// drawing per visible row, and dragging a row through the test driver.
#include "platform/ui_listview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui_driver.h"

namespace {

using namespace plat;

constexpr int kList = 1027;

// A 100 x 100 dialog unit list: 150 x 150 pixels, a 20-pixel header, then
// 13 rows of 10 pixels.
const DialogControl kControls[] = {
    {WC_LISTVIEW, kList, "", WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 10, 10, 100, 100},
};
// The dialog holds only the list; SetUp creates it modeless, so each test drives it directly from
// the test thread.
const DialogTemplate kTemplate{WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 10, 10, 200, 150, "list", kControls,
                               std::size(kControls)};

// What the dialog heard.
struct Heard {
    // The states are numbers: 3 is LVIS_SELECTED | LVIS_FOCUSED (2 | 1), so "changing 1 3->0" is
    // row 1 losing both.
    std::vector<std::string> notes;  // "changing 2 0->3" ...
    // Sent back as 1 through DWLP_MSGRESULT on LVN_ITEMCHANGING, which makes the list refuse the
    // change.
    bool refuse = false;             // refuse every change
    // Counts WM_MEASUREITEM; the owner-drawn test expects exactly 1 after several geometry
    // queries.
    int measured = 0;
    // Item ids in the order WM_DRAWITEM arrived, so front and back give the first and last painted
    // row.
    std::vector<int> drawn;
    // -1 means no LVN_BEGINDRAG has arrived; each drag case resets it.
    int drag_item = -1;
    // Dialog client coordinates of the mouse messages the dialog got while it held the capture.
    std::vector<POINT> moves, releases;
};
// The dialog procedure is a plain function, so it reaches the fixture's record through this
// pointer, which is set in SetUp and cleared in TearDown.
Heard *g_heard = nullptr;

INT_PTR ListDialogProc(HWND h, UINT msg, WPARAM, LPARAM lp) {
    switch (msg) {
    case WM_MEASUREITEM: {
        ++g_heard->measured;
        // Every row is 10 pixels high, so the 130 pixels below the 20-pixel header hold 13 rows.
        reinterpret_cast<MEASUREITEMSTRUCT *>(lp)->itemHeight = 10;
        return TRUE_;
    }
    case WM_DRAWITEM: {
        auto *dis = reinterpret_cast<DRAWITEMSTRUCT *>(lp);
        g_heard->drawn.push_back(static_cast<int>(dis->itemID));
        RECT r = dis->rcItem;
        std::string text = "row " + std::to_string(dis->itemID);
        // Draws "row N" into the row's rectangle, which ListRowsAsDrawn reports back as the row's
        // cells.
        DrawText(dis->hDC, text.c_str(), -1, &r, DT_SINGLELINE);
        // Inverting only selected rows lets the test tell the selected row apart by its inverted
        // flag.
        if (dis->itemState & ODS_SELECTED) InvertRect(dis->hDC, &r);
        return TRUE_;
    }
    case WM_NOTIFY: {
        const auto *nm = reinterpret_cast<const NMLISTVIEW *>(lp);
        if (nm->hdr.code == LVN_ITEMCHANGING) {
            g_heard->notes.push_back("changing " + std::to_string(nm->iItem) + " " + std::to_string(nm->uOldState) +
                                     "->" + std::to_string(nm->uNewState));
            // A dialog procedure returns a notification's result through DWLP_MSGRESULT; returning
            // TRUE_ tells the list to read it.
            SetWindowLongPtr(h, DWLP_MSGRESULT, g_heard->refuse ? 1 : 0);
            return TRUE_;
        }
        if (nm->hdr.code == LVN_BEGINDRAG) {
            g_heard->drag_item = nm->iItem;
            // Capturing to the dialog makes the following move and release go to the dialog, not
            // to the list.
            SetCapture(h);
        }
        return FALSE_;
    }
    // The coordinates go through int16_t so that a point left of or above the client area keeps
    // its negative sign.
    case WM_MOUSEMOVE: g_heard->moves.push_back({static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))}); return TRUE_;
    case WM_LBUTTONUP:
        g_heard->releases.push_back({static_cast<int16_t>(LOWORD(lp)), static_cast<int16_t>(HIWORD(lp))});
        // Ending the capture on release is what the drag test checks with GetCapture() == nullptr.
        ReleaseCapture();
        return TRUE_;
    default: return msg == WM_INITDIALOG ? TRUE_ : FALSE_;
    }
}

class UiListView : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the dialog is created, so any message sent during creation already finds the
        // record.
        g_heard = &heard_;
        dialog_ = CreateDialogIndirectParam(nullptr, &kTemplate, nullptr, ListDialogProc, 0);
        ASSERT_NE(dialog_, nullptr);
        list_ = GetDlgItem(dialog_, kList);
        ASSERT_NE(list_, nullptr);
    }
    void TearDown() override { g_heard = nullptr; }

    // The owner-drawn style is added before any column or row is inserted. Columns of 40 and 60
    // pixels make every row 100 pixels wide. Row i carries item data 100 + i, so row 3 reads back
    // 103.
    void Fill(int rows, bool owner_drawn) {
        if (owner_drawn) SetWindowLongPtr(list_, GWL_STYLE, GetWindowLongPtr(list_, GWL_STYLE) | LVS_OWNERDRAWFIXED);
        LVCOLUMN c{LVCF_TEXT | LVCF_WIDTH | LVCF_FMT, LVCFMT_CENTER, 40, const_cast<char *>("A"), 0, 0};
        SendMessage(list_, LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&c));
        c.cx = 60;
        c.pszText = const_cast<char *>("B");
        SendMessage(list_, LVM_INSERTCOLUMN, 1, reinterpret_cast<LPARAM>(&c));
        for (int i = 0; i < rows; ++i) {
            LVITEM item{LVIF_PARAM, i, 0, 0, 0, nullptr, 0, 0, 100 + i};
            // Each row is inserted at the end, so LVM_INSERTITEM must return its own index; an
            // ASSERT here leaves only Fill, not the test.
            ASSERT_EQ(SendMessage(list_, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)), i);
        }
    }
    void Select(int row) {
        LVITEM state{};
        // Setting both bits in state and stateMask selects and focuses the row; with LVS_SINGLESEL
        // the previous row loses both.
        state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessage(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    }

    // Declared first, so it is built before and destroyed after the record and the window handles.
    uitest::ScopedUi ui_;
    Heard heard_;
    HWND dialog_ = nullptr;
    HWND list_ = nullptr;
};

TEST_F(UiListView, RowsColumnsAndStatesWithTheirNotifications) {
    Fill(5, false);
    const auto columns = uitest::ListColumns(dialog_, kList);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1].text, "B");
    EXPECT_EQ(columns[1].width, 60);
    EXPECT_EQ(columns[0].format, LVCFMT_CENTER);
    EXPECT_EQ(SendMessage(list_, LVM_GETCOLUMNWIDTH, 0, 0), 40);
    EXPECT_EQ(SendMessage(list_, LVM_GETITEMCOUNT, 0, 0), 5);
    EXPECT_EQ(uitest::ListItemData(dialog_, kList, 3), 103);

    // Single selection: selecting row 3 takes the selection and the focus off row 1,
    // each change offered before it is made.
    Select(1);
    // Cleared so the notes hold only the changes that Select(3) causes.
    heard_.notes.clear();
    Select(3);
    // The old row gives up its state before the new row takes it, and each change is offered as
    // LVN_ITEMCHANGING first.
    EXPECT_EQ(heard_.notes, (std::vector<std::string>{"changing 1 3->0", "changing 3 0->3"}));
    EXPECT_EQ(SendMessage(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 3);
    // Searching from row 3 onwards finds no later selected row, so the result is -1.
    EXPECT_EQ(SendMessage(list_, LVM_GETNEXTITEM, 3, LVNI_SELECTED), -1);
    // The mask asks for the focus bit alone, so the result is LVIS_FOCUSED rather than 3.
    EXPECT_EQ(SendMessage(list_, LVM_GETITEMSTATE, 3, LVIS_FOCUSED), static_cast<LRESULT>(LVIS_FOCUSED));
    EXPECT_EQ(uitest::SelectedListRows(dialog_, kList), std::vector<int>{3});

    // A refused change is not made.
    heard_.refuse = true;
    Select(0);
    // The refused change leaves row 3 as the only selected row.
    EXPECT_EQ(uitest::SelectedListRows(dialog_, kList), std::vector<int>{3});
    heard_.refuse = false;

    // Deselecting every row at once; a click on a row selects it.
    LVITEM none{};
    none.stateMask = LVIS_SELECTED;
    // An index of -1 applies the state to every row; state 0 under the LVIS_SELECTED mask clears
    // the selection and leaves the focus alone.
    SendMessage(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    EXPECT_TRUE(uitest::SelectedListRows(dialog_, kList).empty());
    // The driver's click both selects row 2 and gives the list the keyboard focus.
    EXPECT_TRUE(uitest::SelectListRow(dialog_, kList, 2));
    EXPECT_EQ(uitest::SelectedListRows(dialog_, kList), std::vector<int>{2});
    EXPECT_EQ(GetFocus(), list_);

    EXPECT_EQ(SendMessage(list_, LVM_DELETEALLITEMS, 0, 0), TRUE_);
    EXPECT_EQ(uitest::ListItemCount(dialog_, kList), 0);
    // With no rows left, the search for a selected row finds nothing.
    EXPECT_EQ(SendMessage(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), -1);
}

TEST_F(UiListView, OwnerDrawnRowsScrollHitAndPaintWhatIsVisible) {
    Fill(20, true);
    // One measurement, then the geometry follows it.
    EXPECT_EQ(SendMessage(list_, LVM_GETCOUNTPERPAGE, 0, 0), 13);
    RECT r{};
    ASSERT_TRUE(SendMessage(list_, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r)));
    // Row 2 starts at 20 + 2 * 10 = 40 pixels.
    EXPECT_EQ(r.top, kListHeaderHeight + 20);
    EXPECT_EQ(r.bottom - r.top, 10);
    // The right edge is the sum of the column widths, 40 + 60.
    EXPECT_EQ(r.right, 100);
    POINT at{};
    ASSERT_TRUE(SendMessage(list_, LVM_GETITEMPOSITION, 0, reinterpret_cast<LPARAM>(&at)));
    // With top 0, row 0's left edge is 0, so its position is 4 pixels in.
    EXPECT_EQ(at.x - kListItemIndent, 0);
    EXPECT_EQ(heard_.measured, 1);

    struct Hit {
        POINT pt;
        int item;
    } hits[] = {{{5, 25}, 0}, {{99, 49}, 2}, {{100, 49}, -1}, {{5, 10}, -1}, {{5, 149}, 12}};
    for (const Hit &h : hits) {
        LVHITTESTINFO info{h.pt, 0, 0, 0};
        EXPECT_EQ(SendMessage(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), h.item) << h.pt.x << "," << h.pt.y;
        EXPECT_EQ(info.flags, h.item >= 0 ? LVHT_ONITEM : LVHT_NOWHERE);
    }

    // Ensure-visible scrolls as little as it can.
    SendMessage(list_, LVM_ENSUREVISIBLE, 15, 0);
    // Bringing row 15 into a 13-row page needs top = 15 - 13 + 1 = 3.
    EXPECT_EQ(SendMessage(list_, LVM_GETTOPINDEX, 0, 0), 3);
    SendMessage(list_, LVM_ENSUREVISIBLE, 10, 0);
    // Row 10 already lies within rows 3..15, so the top stays.
    EXPECT_EQ(uitest::ListTopIndex(dialog_, kList), 3);
    SendMessage(list_, LVM_ENSUREVISIBLE, 1, 0);
    // Row 1 is above the page, so it becomes the top row.
    EXPECT_EQ(uitest::ListTopIndex(dialog_, kList), 1);
    LVHITTESTINFO info{{5, 25}, 0, 0, 0};
    // With top 1, the point that hit row 0 before now hits row 1.
    EXPECT_EQ(SendMessage(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), 1);

    Select(4);
    const auto rows = uitest::ListRowsAsDrawn(dialog_, kList);
    ASSERT_EQ(rows.size(), 13u);  // rows 1 ... 13
    EXPECT_EQ(heard_.drawn.front(), 1);
    EXPECT_EQ(heard_.drawn.back(), 13);
    // Drawn rows are in page order from top 1, so index 3 is item 4.
    EXPECT_EQ(rows[3].item, 4);
    EXPECT_EQ(rows[3].cells, std::vector<std::string>{"row 4"});
    EXPECT_TRUE(rows[3].selected);
    EXPECT_TRUE(rows[3].inverted);
    // Row 3 is not selected, so the dialog did not invert it.
    EXPECT_FALSE(rows[2].inverted);
}

TEST_F(UiListView, DraggingARowCapturesTheMouseUntilRelease) {
    Fill(6, true);
    struct Case {
        uitest::DropAt where;
        int onto;
        bool inside;
        int half;  // 0 upper, 1 lower
    } cases[] = {{uitest::DropAt::kUpperHalf, 2, true, 0},
                 {uitest::DropAt::kLowerHalf, 4, true, 1},
                 {uitest::DropAt::kOutside, 0, false, 0}};
    // Read once in screen coordinates; each drop point is compared with it.
    RECT list_rect{};
    GetWindowRect(list_, &list_rect);
    for (const Case &c : cases) {
        heard_.moves.clear();
        heard_.releases.clear();
        heard_.drag_item = -1;
        // Each case drags row 1 onto another row or outside the list.
        ASSERT_TRUE(uitest::DragListRow(dialog_, kList, 1, c.onto, c.where));
        EXPECT_EQ(heard_.drag_item, 1);
        // Exactly one move and one release must have reached the dialog through its capture.
        ASSERT_EQ(heard_.moves.size(), 1u);
        ASSERT_EQ(heard_.releases.size(), 1u);
        EXPECT_EQ(GetCapture(), nullptr);
        // The dialog heard the mouse in its own client coordinates.
        POINT p = heard_.releases[0];
        // The release is in the dialog's client coordinates, so it is moved to the screen before
        // it is tested against the list's half-open window rectangle.
        ClientToScreen(dialog_, &p);
        const bool inside = p.x >= list_rect.left && p.x < list_rect.right && p.y >= list_rect.top &&
                            p.y < list_rect.bottom;
        EXPECT_EQ(inside, c.inside);
        if (c.inside) {
            ScreenToClient(list_, &p);
            LVHITTESTINFO info{p, 0, 0, 0};
            EXPECT_EQ(SendMessage(list_, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)), c.onto);
            RECT r{};
            SendMessage(list_, LVM_GETITEMRECT, static_cast<WPARAM>(c.onto), reinterpret_cast<LPARAM>(&r));
            // The offset from the row's top, doubled, is compared with the row height. For a
            // 10-pixel row, offsets 0..4 fall in the upper half and 5..9 in the lower.
            EXPECT_EQ((p.y - r.top) * 2 >= r.bottom - r.top, c.half == 1);
        }
    }
    // A move without the button held starts nothing.
    heard_.drag_item = -1;
    // wParam 0 means no button is held, so this move over row 0 must not start a drag.
    SendMessage(list_, WM_MOUSEMOVE, 0, MAKELPARAM(5, 25));
    EXPECT_EQ(heard_.drag_item, -1);
}

}  // namespace
