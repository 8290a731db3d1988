// The via-point order dialog: the user reorders, deletes, copies and switches
// the highway use of the via points of a point-record file; OK rewrites the file
// and tells the host through the check boxes what to do next.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "KVRDIS40.h"
#include "hostapi/host_dialogs.h"
#include "hostapi/host_state.h"
#include "platform/ini.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_gdi.h"
#include "platform/ui_listview.h"
#include "utility/asc_records.h"
#include "utility/export_guard.h"
#include "utility/module_instance.h"
#include "utility/page_alloc.h"
#include "utility/text_walk.h"
#include "utility/window_services.h"

namespace kvr::host {
namespace {

// Sizes kColumns, the text array and the centring flags in DrawRow; all three are indexed by the
// same column number c.
constexpr int kColumnCount = 6;
constexpr plat::COLORREF kFrameGrey = plat::RGB(192, 192, 192);
constexpr plat::COLORREF kWhite = plat::RGB(255, 255, 255);
constexpr plat::COLORREF kDropBlue = plat::RGB(0, 0, 255);
// Style bit set on the five detail edit fields, which ShowRecord fills and the dialog never reads
// back.
constexpr DWORD kEditReadOnly = 0x0800;

// The five edit controls take consecutive ids from kPointArrive, which ShowRecord relies on when
// it fills or clears kPointArrive through kPointArrive + 4.
const plat::DialogControl kPointControls[] = {
    {plat::WC_LISTVIEW, kPointList, "",
     plat::WS_VISIBLE | plat::WS_BORDER | plat::WS_TABSTOP | plat::LVS_REPORT | plat::LVS_SINGLESEL |
         plat::LVS_SHOWSELALWAYS | plat::LVS_NOSORTHEADER,
     7, 7, 277, 110},
    {plat::WC_BUTTON, kPointUp, "↑", plat::WS_VISIBLE | plat::WS_TABSTOP, 7, 121, 30, 14},
    {plat::WC_BUTTON, kPointDown, "↓", plat::WS_VISIBLE | plat::WS_TABSTOP, 41, 121, 30, 14},
    {plat::WC_BUTTON, kPointDelete, "削除", plat::WS_VISIBLE | plat::WS_TABSTOP, 75, 121, 40, 14},
    {plat::WC_BUTTON, kPointCopy, "コピー", plat::WS_VISIBLE | plat::WS_TABSTOP, 119, 121, 40, 14},
    {plat::WC_BUTTON, kPointHighway, "高速使用可否", plat::WS_VISIBLE | plat::WS_TABSTOP, 163, 121, 60, 14},
    {plat::WC_BUTTON, -1, "変更後のアクション", plat::WS_VISIBLE | plat::BS_GROUPBOX, 7, 140, 130, 58},
    {plat::WC_BUTTON, kPointClear, "表示をクリアする", plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX,
     14, 152, 118, 12},
    {plat::WC_BUTTON, kPointRenumber, "番号表示を更新する",
     plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX, 14, 166, 118, 12},
    {plat::WC_BUTTON, kPointRecalc, "ルート計算を行う", plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_AUTOCHECKBOX,
     14, 180, 118, 12},
    {plat::WC_BUTTON, -1, "選択したレコードの内容", plat::WS_VISIBLE | plat::BS_GROUPBOX, 143, 140, 141, 78},
    {plat::WC_STATIC, -1, "着時間 ：", plat::WS_VISIBLE, 150, 152, 50, 10},
    {plat::WC_STATIC, -1, "発時間 ：", plat::WS_VISIBLE, 150, 164, 50, 10},
    {plat::WC_STATIC, -1, "区間距離 ：", plat::WS_VISIBLE, 150, 176, 50, 10},
    {plat::WC_STATIC, -1, "待機時間 ：", plat::WS_VISIBLE, 150, 188, 50, 10},
    {plat::WC_STATIC, -1, "集計対象 ：", plat::WS_VISIBLE, 150, 200, 50, 10},
    {plat::WC_EDIT, kPointArrive, "", plat::WS_VISIBLE | plat::WS_BORDER | kEditReadOnly, 204, 151, 74, 11},
    {plat::WC_EDIT, kPointArrive + 1, "", plat::WS_VISIBLE | plat::WS_BORDER | kEditReadOnly, 204, 163, 74, 11},
    {plat::WC_EDIT, kPointArrive + 2, "", plat::WS_VISIBLE | plat::WS_BORDER | kEditReadOnly, 204, 175, 74, 11},
    {plat::WC_EDIT, kPointArrive + 3, "", plat::WS_VISIBLE | plat::WS_BORDER | kEditReadOnly, 204, 187, 74, 11},
    {plat::WC_EDIT, kPointArrive + 4, "", plat::WS_VISIBLE | plat::WS_BORDER | kEditReadOnly, 204, 199, 74, 11},
    {plat::WC_BUTTON, plat::IDOK, "OK", plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 7, 204, 50, 14},
    {plat::WC_BUTTON, plat::IDCANCEL, "キャンセル", plat::WS_VISIBLE | plat::WS_TABSTOP, 61, 204, 50, 14},
};
// 291 x 225 dialog units, font ＭＳ Ｐゴシック 9 pt (the layer has one fixed font).
const plat::DialogTemplate kPointRecModDialogBox{
    plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU | plat::DS_MODALFRAME, 0, 0, 0, 291, 225,
    kPointDialogCaption, kPointControls, std::size(kPointControls)};

// Header title and the width OnInit passes when it inserts the column.
struct Column {
    const char *title;
    int width;
};
const Column kColumns[kColumnCount] = {{"順番", 40},  {"地点名１", 150},       {"地点名２", 150},
                                       {"高速", 40}, {"都道府県コード", 40}, {"道路点ＩＤ", 60}};

// The dialog's state: one such dialog at a time in the process.
struct PointDialogState {
    QobPointRecord *records = nullptr;  // room for count + 2 records
    // Number of records in use; Delete lowers it and Copy raises it, while the allocation keeps
    // spare slots beyond it.
    int32_t count = 0;
    // Row named by the last list change notification or by Reselect; it may be -1 or past the end,
    // so every command checks it with Valid first.
    int32_t selected = 0;
    // Value handed to EndDialog: 0 unless OK writes the file, then bit 1 plus 2, 4 and 8 for the
    // checked boxes.
    int32_t result = 0;
    std::string path;
    bool dragging = false;
    int32_t drag_source = -1;
    int32_t drop_side = 0;  // 0 none, 1 above, 2 below
    // Read from CALCFIX/ADDWAITTIMEFLAG in the ini file; while false the wait time field stays
    // blank.
    bool add_wait_time = false;
};
// Reset to defaults by OnInit at each opening; every handler below reads and writes it directly.
PointDialogState g_point;

// Nulls the pointer after freeing, so a later call, such as the one in PointRecModDialog after OK,
// Cancel or Fail already released, passes nullptr to FreeMem.
void ReleaseRecords() {
    weq::FreeMem(g_point.records);
    g_point.records = nullptr;
}

// --- The list -----------------------------------------------------------------

HWND List(HWND dialog) { return plat::GetDlgItem(dialog, kPointList); }

// True only for indices of records in use; -1 for no selection and any index past a shortened tail
// both fail.
bool Valid(int32_t index) { return index >= 0 && index < g_point.count; }

// Row -1 applies the state to every row, which DragOver and Drop use to clear all selections at
// once.
void SetRowState(HWND list, int row, UINT state, UINT mask) {
    plat::LVITEM item{};
    item.state = state;
    item.stateMask = mask;
    plat::SendMessage(list, plat::LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// With no valid record the five detail fields are emptied.
void ShowRecord(HWND dialog, int32_t index) {
    if (!Valid(index) || g_point.records == nullptr) {
        for (int id = kPointArrive; id <= kPointArrive + 4; ++id) plat::SetDlgItemText(dialog, id, "");
        return;
    }
    const QobPointRecord &r = g_point.records[index];
    plat::SetDlgItemText(dialog, kPointArrive, r.szArriveTime);
    plat::SetDlgItemText(dialog, kPointArrive + 1, r.szDepartTime);
    plat::SetDlgItemText(dialog, kPointArrive + 2, r.szSectionDist);
    char text[64] = "";
    // Wait time is shown only when the setting is on and the record's arrive and depart texts
    // differ; otherwise that field is blank.
    if (g_point.add_wait_time && std::strcmp(r.szArriveTime, r.szDepartTime) != 0)
        std::snprintf(text, sizeof text, "%.1lf", r.dWaitTime);
    plat::SetDlgItemText(dialog, kPointArrive + 3, text);
    std::snprintf(text, sizeof text, "%.1lf", r.dSumTarget);
    plat::SetDlgItemText(dialog, kPointArrive + 4, text);
}

// Refills the list; the row that was topmost stays in view.
void FillList(HWND dialog) {
    HWND list = List(dialog);
    // Top row is read before the rows are deleted so the view can be restored after the refill.
    const int top = static_cast<int>(plat::SendMessage(list, plat::LVM_GETTOPINDEX, 0, 0));
    plat::SendMessage(list, plat::LVM_DELETEALLITEMS, 0, 0);
    // Rows carry only lParam, the record's order number; their texts are drawn by DrawRow straight
    // from g_point.records, since the list is owner-drawn.
    for (int32_t i = 0; i < g_point.count; ++i) {
        plat::LVITEM item{};
        item.mask = plat::LVIF_PARAM;
        item.iItem = i;
        item.lParam = g_point.records[i].nOrder;
        plat::SendMessage(list, plat::LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    if (g_point.count > 0) {
        // Scrolling to the last row and then back to the old top puts the old top row at the top
        // of the view rather than just somewhere visible; with 10 rows and top 4, row 9 is
        // scrolled to, then row 4 becomes first. std::min clamps a top past a shortened list.
        plat::SendMessage(list, plat::LVM_ENSUREVISIBLE, static_cast<WPARAM>(g_point.count - 1), 0);
        plat::SendMessage(list, plat::LVM_ENSUREVISIBLE, static_cast<WPARAM>(std::min(top, g_point.count - 1)), 0);
    }
}

// After a change: refill, select and focus the new selection, show it.
void Reselect(HWND dialog, int32_t index) {
    HWND list = List(dialog);
    FillList(dialog);
    g_point.selected = index;
    if (Valid(index)) {
        // Selection and focus are set after the refill, because FillList deleted every row
        // together with its state.
        SetRowState(list, index, plat::LVIS_SELECTED | plat::LVIS_FOCUSED, plat::LVIS_SELECTED | plat::LVIS_FOCUSED);
        // Repaint so DrawRow inverts the newly selected row.
        plat::InvalidateRect(list, nullptr, 0);
        plat::SendMessage(list, plat::LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), 0);
    }
    ShowRecord(dialog, index);
    plat::SetFocus(list);
}

// --- Drawing ------------------------------------------------------------------

void DrawCell(plat::HDC dc, RECT cell, const char *text, bool centred, bool dragged) {
    // Each cell is a grey-framed rectangle, filled grey when its row is being dragged and white
    // otherwise; pen and brush are created and deleted on every call.
    plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 1, kFrameGrey);
    plat::HBRUSH brush = plat::CreateSolidBrush(dragged ? kFrameGrey : kWhite);
    plat::HGDIOBJ old_pen = plat::SelectObject(dc, pen);
    plat::HGDIOBJ old_brush = plat::SelectObject(dc, brush);
    plat::Rectangle(dc, cell.left, cell.top, cell.right, cell.bottom);
    plat::SelectObject(dc, old_pen);
    plat::SelectObject(dc, old_brush);
    plat::DeleteObject(pen);
    plat::DeleteObject(brush);
    plat::SetBkMode(dc, plat::TRANSPARENT);
    plat::SetTextColor(dc, plat::RGB(0, 0, 0));
    // Text is kept one pixel inside the frame.
    RECT inner{cell.left + 1, cell.top + 1, cell.right - 1, cell.bottom - 1};
    plat::DrawText(dc, text, -1, &inner,
                   plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_NOPREFIX | (centred ? plat::DT_CENTER : 0));
}

void DrawRow(HWND dialog, const plat::DRAWITEMSTRUCT *dis) {
    const int32_t index = static_cast<int32_t>(dis->itemID);
    // Only full redraws of an existing record are drawn; focus-only or select-only actions are
    // ignored, which is why selection changes elsewhere are followed by InvalidateRect.
    if (!Valid(index) || g_point.records == nullptr || dis->itemAction != plat::ODA_DRAWENTIRE) return;
    const QobPointRecord &r = g_point.records[index];
    HWND list = List(dialog);
    const RECT row = dis->rcItem;
    int left = row.left;
    plat::POINT first{};
    // Row 0's position carries the horizontal scroll: its x minus the indent is where column 0
    // starts, which goes negative after scrolling right; when the message fails the row rect's
    // left edge is used.
    if (plat::SendMessage(list, plat::LVM_GETITEMPOSITION, 0, reinterpret_cast<LPARAM>(&first)))
        left = first.x - plat::kListItemIndent;
    char texts[kColumnCount][80];
    std::snprintf(texts[0], sizeof texts[0], "%d", r.nOrder);
    std::snprintf(texts[1], sizeof texts[1], " %s", r.szName1);
    std::snprintf(texts[2], sizeof texts[2], " %s", r.szName2);
    // Highway column shows a mark only when nNoHighway is non-zero.
    std::snprintf(texts[3], sizeof texts[3], "%s", r.nNoHighway != 0 ? "×" : "");
    std::snprintf(texts[4], sizeof texts[4], " %s", r.szPrefCode);
    std::snprintf(texts[5], sizeof texts[5], " %d", r.nPointId);
    const bool centred[kColumnCount] = {true, false, false, true, false, false};
    const bool dragged = g_point.dragging && index == g_point.drag_source;
    RECT cell{left, row.top, left, row.bottom};
    int right_edge = left;
    // Cells are laid left to right from the current column widths, so a column resized by the user
    // is drawn at its new width; right_edge ends as the total row width.
    for (int c = 0; c < kColumnCount; ++c) {
        const int width = static_cast<int>(plat::SendMessage(list, plat::LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0));
        cell.left = right_edge;
        cell.right = right_edge + width;
        right_edge = cell.right;
        // Cells wholly left of the view or right of the row are not drawn, but still advance
        // right_edge.
        if (cell.right < 0 || cell.left > row.right) continue;
        DrawCell(dis->hDC, cell, texts[c], centred[c], dragged);
    }
    // A selected row is normally inverted over its full width; during a drag the selected row is
    // the hover target, marked instead with a blue line on the drop side.
    if (!(dis->itemState & plat::ODS_SELECTED)) return;
    if (!g_point.dragging) {
        RECT whole{left, row.top, right_edge, row.bottom};
        plat::InvertRect(dis->hDC, &whole);
        return;
    }
    if (g_point.drop_side == 0) return;
    plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 3, kDropBlue);
    plat::HGDIOBJ old = plat::SelectObject(dis->hDC, pen);
    // Line sits on the row's top edge for a drop above and on its last pixel row for a drop below.
    const int y = g_point.drop_side == 1 ? row.top : row.bottom - 1;
    plat::MoveToEx(dis->hDC, left, y, nullptr);
    plat::LineTo(dis->hDC, right_edge, y);
    plat::SelectObject(dis->hDC, old);
    plat::DeleteObject(pen);
}

// --- Dragging -----------------------------------------------------------------

plat::POINT InList(HWND dialog, LPARAM lparam) {
    // Coordinates arrive relative to the dialog, which holds the capture; reading them as signed
    // 16-bit keeps positions left of or above the dialog negative before they are mapped into the
    // list's client area.
    plat::POINT p{static_cast<int16_t>(plat::LOWORD(static_cast<uintptr_t>(lparam))),
                  static_cast<int16_t>(plat::HIWORD(static_cast<uintptr_t>(lparam)))};
    plat::ClientToScreen(dialog, &p);
    plat::ScreenToClient(List(dialog), &p);
    return p;
}

// Half-open test against the list's client rectangle.
bool OverList(HWND dialog, plat::POINT p) {
    RECT c{};
    plat::GetClientRect(List(dialog), &c);
    return p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom;
}

// Returns the row under p, or -1 when no row is there, for example below the last row.
int HitRow(HWND dialog, plat::POINT p) {
    plat::LVHITTESTINFO info{p, 0, -1, 0};
    return static_cast<int>(plat::SendMessage(List(dialog), plat::LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
}

void BeginDrag(HWND dialog) {
    g_point.dragging = true;
    g_point.drop_side = 0;
    // Dragged row is the one currently selected, found by searching from -1.
    g_point.drag_source = static_cast<int32_t>(
        plat::SendMessage(List(dialog), plat::LVM_GETNEXTITEM, static_cast<WPARAM>(-1), plat::LVNI_SELECTED));
    // Capture routes mouse moves and the button release to the dialog procedure even outside the
    // list.
    plat::SetCapture(dialog);
    plat::SetCursor(plat::LoadCursor(weq::GetModuleInstance(), reinterpret_cast<uintptr_t>(kHandCursor)));
}

void DragOver(HWND dialog, LPARAM lparam) {
    const plat::POINT p = InList(dialog, lparam);
    if (!OverList(dialog, p)) {
        plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_NO));
        return;
    }
    plat::SetCursor(plat::LoadCursor(weq::GetModuleInstance(), reinterpret_cast<uintptr_t>(kHandCursor)));
    HWND list = List(dialog);
    // Every row loses selection so only the hovered row is marked; the source row stays shaded
    // through drag_source.
    SetRowState(list, -1, 0, plat::LVIS_SELECTED);
    const int row = HitRow(dialog, p);
    // Over empty list space the previous drop_side is kept.
    if (row < 0) return;
    RECT r{};
    plat::SendMessage(list, plat::LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
    // Fraction of the row height above the pointer; std::max guards a zero-height rect. With a
    // 20-pixel row at top 100, y 109 gives 0.45, a drop above, and y 110 gives 0.5, a drop below.
    const double offset = static_cast<double>(p.y - r.top) / std::max(1, static_cast<int>(r.bottom - r.top));
    g_point.drop_side = offset < 0.5 ? 1 : 2;
    // Neighbour on the drop side is scrolled into view, so dragging to the list's edge scrolls it.
    const int neighbour = g_point.drop_side == 1 ? row - 1 : row + 1;
    if (neighbour >= 0 && neighbour < g_point.count)
        plat::SendMessage(list, plat::LVM_ENSUREVISIBLE, static_cast<WPARAM>(neighbour), 0);
    SetRowState(list, row, plat::LVIS_SELECTED, plat::LVIS_SELECTED);
    plat::InvalidateRect(list, nullptr, 0);
}

void Drop(HWND dialog, LPARAM lparam) {
    const plat::POINT p = InList(dialog, lparam);
    const int32_t source = g_point.drag_source;
    const int32_t side = g_point.drop_side;
    // Drag state is cleared before any return, so an abandoned drop leaves no marking behind.
    g_point.dragging = false;
    g_point.drag_source = -1;
    g_point.drop_side = 0;
    plat::ReleaseCapture();
    // Nothing moves when the pointer never reached a row or the source index is not a record.
    if (side == 0 || !Valid(source)) return;
    HWND list = List(dialog);
    if (!OverList(dialog, p)) {
        SetRowState(list, -1, 0, plat::LVIS_SELECTED);
        plat::InvalidateRect(list, nullptr, 0);
        return;
    }
    int32_t target = HitRow(dialog, p);
    // Dropping on empty space below the rows targets the last position.
    if (target < 0) target = g_point.count - 1;
    // Target becomes the moved record's final index. Above a later row it lands just before it:
    // source 1 above row 4 gives 3, since removing row 1 shifts row 4 to 3. Below an earlier row:
    // source 5 below row 2 gives 3.
    if (side == 1 && source < target) target = std::max(target - 1, 0);
    if (side == 2 && source > target) target = std::min(target + 1, g_point.count - 1);
    // Adjacent swaps carry the record step by step and keep the others in order: source 1, target
    // 3 moves records 2 and 3 up one each.
    for (int32_t i = source; i < target; ++i) std::swap(g_point.records[i], g_point.records[i + 1]);
    for (int32_t i = source; i > target; --i) std::swap(g_point.records[i], g_point.records[i - 1]);
    Reselect(dialog, target);
}

// --- Commands -----------------------------------------------------------------

void Fail(HWND dialog, const std::string &text) {
    plat::MessageBox(dialog, text.c_str(), kPointDialogCaption, plat::MB_ICONHAND);
    ReleaseRecords();
    plat::EndDialog(dialog, 0);
}

// Appends the file path on a new line in brackets.
std::string WithPath(const char *text) { return std::string(text) + "\r\n（ " + g_point.path + " ）"; }

void OnCommand(HWND dialog, int id) {
    const int32_t sel = g_point.selected;
    switch (id) {
    case kPointUp:
        if (Valid(sel) && sel > 0) {
            // Whole records are swapped, so each order number moves with its row.
            std::swap(g_point.records[sel], g_point.records[sel - 1]);
            Reselect(dialog, sel - 1);
        }
        return;
    case kPointDown:
        if (Valid(sel) && sel < g_point.count - 1) {
            std::swap(g_point.records[sel], g_point.records[sel + 1]);
            Reselect(dialog, sel + 1);
        }
        return;
    case kPointDelete:
        if (Valid(sel)) {
            // Records after sel shift down one and the freed last slot is zeroed. Deleting the
            // last row reselects the new last; deleting the only row leaves count 0 and selection
            // -1.
            std::memmove(&g_point.records[sel], &g_point.records[sel + 1],
                         sizeof(QobPointRecord) * static_cast<size_t>(g_point.count - sel - 1));
            g_point.records[g_point.count - 1] = QobPointRecord{};
            --g_point.count;
            Reselect(dialog, std::min(sel, g_point.count - 1));
        }
        return;
    case kPointCopy:
        if (Valid(sel)) {
            // Grows to count + 2 records before the copy is placed at index count; on failure the
            // dialog ends through Fail.
            void *grown = weq::ReAlloc(g_point.records, sizeof(QobPointRecord) * static_cast<uint64_t>(g_point.count + 2));
            if (grown == nullptr) {
                Fail(dialog, "メモリが足りません。終了します！");
                return;
            }
            g_point.records = static_cast<QobPointRecord *>(grown);
            // Copy gets an order number one above the largest in use, so it repeats none: orders
            // 3, 1, 7 give 8. It is appended as the last row, not beside its source.
            int32_t largest = g_point.records[0].nOrder;
            for (int32_t i = 1; i < g_point.count; ++i) largest = std::max(largest, g_point.records[i].nOrder);
            g_point.records[g_point.count] = g_point.records[sel];
            g_point.records[g_point.count].nOrder = largest + 1;
            ++g_point.count;
            Reselect(dialog, g_point.count - 1);
        }
        return;
    case kPointHighway:
        if (Valid(sel)) {
            // Toggles between 0 and 1; any other non-zero value becomes 0.
            g_point.records[sel].nNoHighway = g_point.records[sel].nNoHighway == 0 ? 1 : 0;
            Reselect(dialog, sel);
        }
        return;
    case plat::IDOK: {
        // File is written from the edited records before the buffer is freed; the check boxes are
        // read only when the write succeeded.
        const int32_t written = QOB_SUB_WritePointRecords(g_point.path.c_str(), g_point.records, g_point.count);
        ReleaseRecords();
        if (written) {
            const bool clear = plat::IsDlgButtonChecked(dialog, kPointClear) == plat::BST_CHECKED;
            const bool renumber = plat::IsDlgButtonChecked(dialog, kPointRenumber) == plat::BST_CHECKED;
            const bool recalc = plat::IsDlgButtonChecked(dialog, kPointRecalc) == plat::BST_CHECKED;
            // Bit 1 means written, bits 2, 4 and 8 the three check boxes; all three checked give
            // 15.
            g_point.result = 1 | (clear ? 2 : 0) | (renumber ? 4 : 0) | (recalc ? 8 : 0);
            // Choices are saved for the next opening, where OnInit reads them back.
            const std::string ini = VelmoranIni();
            plat::WritePrivateProfileString("QOB", "CLEAR", clear ? "1" : "0", ini.c_str());
            plat::WritePrivateProfileString("QOB", "REDRAW", renumber ? "1" : "0", ini.c_str());
            plat::WritePrivateProfileString("QOB", "RECALC", recalc ? "1" : "0", ini.c_str());
        } else {
            plat::MessageBox(dialog, WithPath("ファイルの書き込みに失敗しました。終了します！").c_str(),
                             kPointDialogCaption, plat::MB_ICONHAND);
        }
        // After a failed write result is still 0.
        plat::EndDialog(dialog, g_point.result);
        return;
    }
    case plat::IDCANCEL:
        // Nothing is written, and result stays 0 since only OK sets it.
        ReleaseRecords();
        plat::EndDialog(dialog, g_point.result);
        return;
    default: return;
    }
}

void OnInit(HWND dialog, const char *path) {
    plat::InitCommonControls();
    plat::SendMessage(dialog, plat::WM_SETICON, plat::ICON_SMALL,
                      reinterpret_cast<LPARAM>(
                          plat::LoadIcon(weq::GetModuleInstance(), reinterpret_cast<uintptr_t>(kDialogIcon))));
    // Clears all state left from an earlier opening.
    g_point = PointDialogState{};
    g_point.path = path;
    // Negative count means the file could not be read.
    const int32_t count = weq::CountAscRecord(path);
    if (count < 0) {
        Fail(dialog, WithPath("ファイルの読み込みに失敗しました。終了します！"));
        return;
    }
    // Two spare records beyond count are allocated.
    g_point.records =
        static_cast<QobPointRecord *>(weq::AllocMem(sizeof(QobPointRecord) * static_cast<uint64_t>(count + 2)));
    if (g_point.records == nullptr) {
        Fail(dialog, "メモリが足りません。終了します！");
        return;
    }
    if (!QOB_SUB_ReadPointRecords(path, g_point.records, count)) {
        Fail(dialog, WithPath("ファイルの読み込みに失敗しました。終了します！"));
        return;
    }
    // Count is set only after the read succeeds, so until then Valid fails for every index.
    g_point.count = count;
    weq::CenterOnParent(dialog);
    HWND list = List(dialog);
    // Style switches to owner-drawn report after creation; rows then come through WM_MEASUREITEM
    // and WM_DRAWITEM.
    plat::SetWindowLongPtr(list, plat::GWL_STYLE,
                           (plat::GetWindowLongPtr(list, plat::GWL_STYLE) & ~static_cast<plat::LONG_PTR>(plat::LVS_TYPEMASK)) |
                               plat::LVS_REPORT | plat::LVS_OWNERDRAWFIXED);
    for (int c = 0; c < kColumnCount; ++c) {
        // Headers are centred; alignment of the cells is decided in DrawRow.
        plat::LVCOLUMN column{plat::LVCF_FMT | plat::LVCF_WIDTH | plat::LVCF_TEXT, plat::LVCFMT_CENTER,
                              kColumns[c].width, const_cast<char *>(kColumns[c].title), 0, c};
        plat::SendMessage(list, plat::LVM_INSERTCOLUMN, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    FillList(dialog);
    const std::string ini = VelmoranIni();
    // A box is checked only when its key is exactly 1; a missing key reads as 0.
    plat::CheckDlgButton(dialog, kPointClear, plat::GetPrivateProfileInt("QOB", "CLEAR", 0, ini.c_str()) == 1);
    plat::CheckDlgButton(dialog, kPointRenumber, plat::GetPrivateProfileInt("QOB", "REDRAW", 0, ini.c_str()) == 1);
    plat::CheckDlgButton(dialog, kPointRecalc, plat::GetPrivateProfileInt("QOB", "RECALC", 0, ini.c_str()) == 1);
    g_point.add_wait_time = plat::GetPrivateProfileInt("CALCFIX", "ADDWAITTIMEFLAG", 0, ini.c_str()) == 1;
    // Row 0 is selected at start; with an empty file Valid(0) fails and ShowRecord clears the
    // fields.
    SetRowState(list, 0, plat::LVIS_SELECTED | plat::LVIS_FOCUSED, plat::LVIS_SELECTED | plat::LVIS_FOCUSED);
    g_point.selected = 0;
    ShowRecord(dialog, 0);
}

INT_PTR PointDialogProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    // lparam carries the path given to DialogBoxIndirectParam; returning 1 leaves focus to the
    // default.
    case plat::WM_INITDIALOG: OnInit(dialog, reinterpret_cast<const char *>(lparam)); return 1;
    case plat::WM_MEASUREITEM: {
        auto *m = reinterpret_cast<plat::MEASUREITEMSTRUCT *>(lparam);
        // Row height is 1.2 times the dialog base unit height: a base height of 16 gives 19, with
        // 19.2 truncated.
        m->itemHeight = static_cast<UINT>(plat::HIWORD(static_cast<uintptr_t>(plat::GetDialogBaseUnits())) * 1.2);
        return 1;
    }
    case plat::WM_DRAWITEM: DrawRow(dialog, reinterpret_cast<const plat::DRAWITEMSTRUCT *>(lparam)); return 1;
    case plat::WM_NOTIFY: {
        const auto *nm = reinterpret_cast<const plat::NMLISTVIEW *>(lparam);
        if (nm == nullptr || nm->hdr.idFrom != static_cast<plat::UINT_PTR>(kPointList)) return 0;
        // Each pending change updates the selection, and writing 0 to DWLP_MSGRESULT lets the
        // change go ahead.
        if (nm->hdr.code == plat::LVN_ITEMCHANGING) {
            g_point.selected = nm->iItem;
            // During a drag the detail fields keep showing what was shown before.
            if (Valid(nm->iItem) && !g_point.dragging) ShowRecord(dialog, nm->iItem);
            plat::SetWindowLongPtr(dialog, plat::DWLP_MSGRESULT, 0);
            return 1;
        }
        if (nm->hdr.code == plat::LVN_BEGINDRAG) BeginDrag(dialog);
        return 0;
    }
    // Mouse messages matter only while dragging, when the capture sends them here.
    case plat::WM_MOUSEMOVE:
        if (g_point.dragging) DragOver(dialog, lparam);
        return 0;
    case plat::WM_LBUTTONUP:
        if (g_point.dragging) Drop(dialog, lparam);
        return 0;
    // LOWORD of wparam is the control id.
    case plat::WM_COMMAND: OnCommand(dialog, static_cast<int>(plat::LOWORD(wparam))); return 1;
    default: return 0;
    }
}

}  // namespace

// Registers the hand cursor used while dragging and the icon set on the dialog in OnInit.
void DeclareHostResources() {
    plat::AddNamedResource(weq::GetModuleInstance(), plat::ResourceKind::kCursor, kHandCursor);
    plat::AddNamedResource(weq::GetModuleInstance(), plat::ResourceKind::kIcon, kDialogIcon);
}

int32_t PointRecModDialog(HWND owner, const char *path) {
    DeclareHostResources();
    // With no owner the foreground window is used.
    if (owner == nullptr) owner = plat::GetForegroundWindow();
    // Owner's windows are disabled around the modal loop and enabled again afterwards.
    weq::DisableOwnedWindows(owner);
    const INT_PTR result = plat::DialogBoxIndirectParam(weq::GetModuleInstance(), &kPointRecModDialogBox, owner,
                                                        PointDialogProc, reinterpret_cast<LPARAM>(path));
    weq::EnableOwnedWindows(owner);
    // Frees any records left if the dialog ended without releasing them.
    ReleaseRecords();
    // Zero or negative results, from a failed dialog or from Fail, give 0.
    return result > 0 ? static_cast<int32_t>(result) : 0;
}

}  // namespace kvr::host

extern "C" {

// Returns 0 without opening anything when no path is given; otherwise the dialog's result bits.
int32_t QOBV2_PointRecModDlg(HWND hWnd, const char *lpszPath) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszPath == nullptr) {
            kvr::host::LogLine("QOBV2_PointRecModDlg: no path was given");
            return 0;
        }
        return kvr::host::PointRecModDialog(hWnd, lpszPath);
    });
}

// Same dialog with no explicit owner, so the foreground window owns it.
int32_t QOB_PointRecModDlg(const char *lpszPath) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszPath == nullptr) {
            kvr::host::LogLine("QOB_PointRecModDlg: no path was given");
            return 0;
        }
        return kvr::host::PointRecModDialog(nullptr, lpszPath);
    });
}

}  // extern "C"
