// The built-in list view: report view with owner-drawn fixed rows.
#include "platform/ui_listview.h"

#include <algorithm>
#include <cstring>

#include "platform/ui_input.h"
#include "platform/ui_internal.h"

namespace plat {
namespace ui_detail {
namespace {

// Copies of a list view's fields taken under the lock, so later steps can send messages without
// holding it. The shared pointer keeps the ListData alive even if the window goes away meanwhile.
struct Snapshot {
    std::shared_ptr<ListData> list;
    DWORD style = 0;
    HWND parent = nullptr;
    int32_t id = 0;
};

// Returns an empty snapshot, with a null list, when the window is gone or is not a list view;
// ListViewProc then falls back to DefWindowProc.
Snapshot Take(HWND hwnd) {
    std::lock_guard lock(S().mu);
    auto w = Find(Id(hwnd));
    if (!w || !w->list) return {};
    return {w->list, w->style, Handle(w->parent), w->control_id};
}

// The row height: asked of the parent once when the rows are owner-drawn.
int RowHeight(const Snapshot &s) {
    {
        // The lock is dropped before WM_MEASUREITEM is sent, since no window procedure may run
        // while S().mu is held.
        std::lock_guard lock(S().mu);
        if (s.list->row_height > 0) return s.list->row_height;
    }
    // Without owner draw the fixed height is returned every time and never stored.
    if (!(s.style & LVS_OWNERDRAWFIXED)) return kListRowHeight;
    // The parent sees kListRowHeight as the proposed itemHeight and may overwrite it.
    MEASUREITEMSTRUCT m{ODT_LISTVIEW, static_cast<UINT>(s.id), 0, 0, static_cast<UINT>(kListRowHeight), 0};
    SendMessage(s.parent, WM_MEASUREITEM, static_cast<WPARAM>(s.id), reinterpret_cast<LPARAM>(&m));
    std::lock_guard lock(S().mu);
    // A reply of 0 falls back to kListRowHeight. Either way the value is cached, so the parent is
    // asked only once per list.
    s.list->row_height = m.itemHeight > 0 ? static_cast<int>(m.itemHeight) : kListRowHeight;
    return s.list->row_height;
}

int ClientHeight(HWND hwnd) {
    RECT c{};
    GetClientRect(hwnd, &c);
    return c.bottom;
}

// Counts only whole rows below the header, never less than 0. For example, with a 20-pixel header,
// 16-pixel rows and a 100-pixel client, (100 - 20) / 16 = 5.
int PerPage(HWND hwnd, int height) { return std::max(0, (ClientHeight(hwnd) - kListHeaderHeight) / height); }

// Under S().mu.
RECT Bounds(const ListData &list, int item, int height) {
    // Every row is as wide as all the columns together; a list with no columns gives rows of width
    // 0.
    int width = 0;
    for (const ListColumn &c : list.columns) width += c.width;
    // Rows are placed relative to the scroll top, so rows above it get a top above the header. For
    // example, with top 3, item 5 and height 16, the top is kListHeaderHeight + 32.
    int top = kListHeaderHeight + (item - list.top) * height;
    return {0, top, width, top + height};
}

// Sends one WM_NOTIFY to the parent, always marked as a state change, and returns the parent's
// reply. For LVN_ITEMCHANGING, a nonzero reply refuses the change.
LRESULT Notify(HWND hwnd, const Snapshot &s, UINT code, int item, UINT new_state, UINT old_state, POINT at,
               LPARAM data) {
    NMLISTVIEW nm{};
    nm.hdr = NMHDR{hwnd, static_cast<UINT_PTR>(s.id), code};
    nm.iItem = item;
    nm.iSubItem = 0;
    nm.uNewState = new_state;
    nm.uOldState = old_state;
    nm.uChanged = LVIF_STATE;
    nm.ptAction = at;
    nm.lParam = data;
    return SendMessage(s.parent, WM_NOTIFY, static_cast<WPARAM>(s.id), reinterpret_cast<LPARAM>(&nm));
}

// Changes the states of one item (or every item for -1); a single-selection
// list keeps one selected item, every list one focused item. Each change is
// offered to the parent first and can be refused there.
void SetStates(HWND hwnd, const Snapshot &s, int item, UINT state, UINT mask) {
    // One planned state write: the bits in mask are set from state and all others are kept.
    struct Change {
        int item;
        UINT state, mask;
    };
    std::vector<Change> changes;
    {
        // Phase one plans under the lock. Phase two applies each change with the lock dropped
        // around every notification, because the parent's handlers may call back into the list.
        std::lock_guard lock(S().mu);
        const int count = static_cast<int>(s.list->items.size());
        // An index past the end, or below -1, changes nothing and sends nothing.
        if (item >= count || item < -1) return;
        if (item == -1) {
            // For -1 the same state is applied to every item, with no exclusivity.
            for (int i = 0; i < count; ++i) changes.push_back({i, state, mask});
        } else {
            UINT exclusive = 0;
            // Selecting in a single-selection list is exclusive, and so is focusing in every list.
            // Other items holding any exclusive bit are first planned to lose all of them, so the
            // parent sees the old item cleared before the new one is set.
            if ((mask & LVIS_SELECTED) && (state & LVIS_SELECTED) && (s.style & LVS_SINGLESEL))
                exclusive |= LVIS_SELECTED;
            if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) exclusive |= LVIS_FOCUSED;
            for (int i = 0; i < count; ++i)
                if (i != item && (s.list->items[static_cast<size_t>(i)].state & exclusive))
                    changes.push_back({i, 0, exclusive});
            changes.push_back({item, state, mask});
        }
    }
    // For example, when item 2 is selected and item 4 gets LVIS_SELECTED in a single-selection
    // list, two changes result: first item 2 loses the selection, then item 4 gains it.
    for (const Change &c : changes) {
        UINT old_state, new_state;
        LPARAM data;
        {
            std::lock_guard lock(S().mu);
            // Items may have been deleted by a handler during an earlier notification, so the
            // index is checked again each time.
            if (c.item >= static_cast<int>(s.list->items.size())) continue;
            const ListItem &it = s.list->items[static_cast<size_t>(c.item)];
            old_state = it.state;
            new_state = (it.state & ~c.mask) | (c.state & c.mask);
            data = it.data;
        }
        // A change that alters no bit is skipped silently, without notifications.
        if (old_state == new_state) continue;
        if (Notify(hwnd, s, LVN_ITEMCHANGING, c.item, new_state, old_state, POINT{0, 0}, data)) continue;
        {
            std::lock_guard lock(S().mu);
            // Checked again because the LVN_ITEMCHANGING handler ran without the lock.
            if (c.item >= static_cast<int>(s.list->items.size())) continue;
            s.list->items[static_cast<size_t>(c.item)].state = new_state;
        }
        Notify(hwnd, s, LVN_ITEMCHANGED, c.item, new_state, old_state, POINT{0, 0}, data);
    }
}

int HitTest(HWND hwnd, const Snapshot &s, POINT at) {
    // The height is fetched before locking, since it may need to send WM_MEASUREITEM.
    const int height = RowHeight(s);
    // Points in the header, below the client area or left of it hit nothing.
    if (at.y < kListHeaderHeight || at.y >= ClientHeight(hwnd) || at.x < 0) return -1;
    std::lock_guard lock(S().mu);
    RECT first = Bounds(*s.list, s.list->top, height);
    // Points right of the last column hit nothing, as do rows past the last item.
    if (at.x >= first.right) return -1;
    // For example, with top 2, height 16 and y = kListHeaderHeight + 40, the hit is item 2 + 40 /
    // 16 = 4.
    int item = s.list->top + (at.y - kListHeaderHeight) / height;
    return item < static_cast<int>(s.list->items.size()) ? item : -1;
}

// The coordinates are sign-extended from 16 bits, so a point left of or above the list comes out
// negative; a low word of 0xFFFF gives x = -1.
POINT PointOf(LPARAM lparam) {
    return POINT{static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lparam))),
                 static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lparam)))};
}

// Paints the visible rows: each row is the owner's to draw when the list is
// owner-drawn, else its text is drawn.
void Paint(HWND hwnd, const Snapshot &s) {
    const int height = RowHeight(s);
    const int client = ClientHeight(hwnd);
    std::vector<PaintedRow> painted;
    // Walks from the top row and stops at the last item or at the first row that starts at or
    // below the client bottom, so a partly visible last row is still painted.
    for (int i = 0;; ++i) {
        DRAWITEMSTRUCT dis{};
        std::string text;
        {
            std::lock_guard lock(S().mu);
            int item = s.list->top + i;
            if (item >= static_cast<int>(s.list->items.size())) break;
            RECT r = Bounds(*s.list, item, height);
            if (r.top >= client) break;
            const ListItem &it = s.list->items[static_cast<size_t>(item)];
            // The item's data goes to the owner as itemData, and the selected and focused states
            // become ODS_SELECTED and ODS_FOCUS.
            dis = DRAWITEMSTRUCT{ODT_LISTVIEW, static_cast<UINT>(s.id), static_cast<UINT>(item), ODA_DRAWENTIRE,
                                 ((it.state & LVIS_SELECTED) ? ODS_SELECTED : 0u) |
                                     ((it.state & LVIS_FOCUSED) ? ODS_FOCUS : 0u),
                                 hwnd, nullptr, r, static_cast<uintptr_t>(it.data)};
            text = it.text;
        }
        // Each row gets a fresh context, taken and released outside the lock.
        HDC dc = GetDC(hwnd);
        dis.hDC = dc;
        // Records made from this mark on, on this context, are what the row's drawing produced,
        // and they are kept in that row's PaintedRow.
        const size_t mark = GdiRecordCountForTest();
        if (s.style & LVS_OWNERDRAWFIXED) {
            SendMessage(s.parent, WM_DRAWITEM, static_cast<WPARAM>(s.id), reinterpret_cast<LPARAM>(&dis));
        } else {
            RECT r = dis.rcItem;
            DrawText(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
        painted.push_back({static_cast<int>(dis.itemID), dis.rcItem, GdiRecordsOfDcForTest(mark, dc)});
        ReleaseDC(hwnd, dc);
    }
    std::lock_guard lock(S().mu);
    // The whole painting replaces the previous one at once; a list with no visible rows leaves
    // painted empty.
    s.list->painted = std::move(painted);
}

}  // namespace

LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    Snapshot s = Take(hwnd);
    if (!s.list) return DefWindowProc(hwnd, msg, wparam, lparam);
    ListData &list = *s.list;
    // The index comes from wparam as a signed value, so -1 ("all" or "from the start") survives.
    const int index = static_cast<int>(static_cast<intptr_t>(wparam));
    switch (msg) {
    case LVM_GETITEMCOUNT: {
        std::lock_guard lock(S().mu);
        return static_cast<LRESULT>(list.items.size());
    }
    case LVM_INSERTCOLUMN: {
        const auto *c = reinterpret_cast<const LVCOLUMN *>(lparam);
        if (!c) return -1;
        std::lock_guard lock(S().mu);
        ListColumn column;
        if (c->mask & LVCF_TEXT) column.text = c->pszText ? c->pszText : "";
        if (c->mask & LVCF_WIDTH) column.width = c->cx;
        if (c->mask & LVCF_FMT) column.format = c->fmt;
        // Out-of-range positions are clamped, and the position actually used is returned. For
        // example, inserting at 99 into 5 columns appends at 5.
        const int at = std::clamp(index, 0, static_cast<int>(list.columns.size()));
        list.columns.insert(list.columns.begin() + at, column);
        return at;
    }
    case LVM_GETCOLUMNWIDTH: {
        std::lock_guard lock(S().mu);
        return index >= 0 && index < static_cast<int>(list.columns.size()) ? list.columns[static_cast<size_t>(index)].width
                                                                            : 0;
    }
    case LVM_GETCOLUMN: {
        auto *c = reinterpret_cast<LVCOLUMN *>(lparam);
        std::lock_guard lock(S().mu);
        if (!c || index < 0 || index >= static_cast<int>(list.columns.size())) return FALSE_;
        const ListColumn &column = list.columns[static_cast<size_t>(index)];
        if (c->mask & LVCF_FMT) c->fmt = column.format;
        if (c->mask & LVCF_WIDTH) c->cx = column.width;
        if ((c->mask & LVCF_TEXT) && c->pszText && c->cchTextMax > 0) {
            // Text is cut to fit the buffer with its terminator. For example, "Name" copied into
            // cchTextMax 4 comes out as "Nam".
            size_t n = std::min(column.text.size(), static_cast<size_t>(c->cchTextMax - 1));
            std::memcpy(c->pszText, column.text.data(), n);
            c->pszText[n] = '\0';
        }
        return TRUE_;
    }
    case LVM_INSERTITEM: {
        const auto *item = reinterpret_cast<const LVITEM *>(lparam);
        if (!item) return -1;
        std::lock_guard lock(S().mu);
        ListItem row;
        if ((item->mask & LVIF_TEXT) && item->pszText) row.text = item->pszText;
        if (item->mask & LVIF_PARAM) row.data = item->lParam;
        // The initial state is masked by stateMask and stored directly, without sending any
        // notification.
        if (item->mask & LVIF_STATE) row.state = item->state & item->stateMask;
        // The insertion index is clamped like a column's; a negative iItem inserts at 0.
        const int at = std::clamp(item->iItem, 0, static_cast<int>(list.items.size()));
        list.items.insert(list.items.begin() + at, row);
        return at;
    }
    case LVM_SETITEM: {
        const auto *item = reinterpret_cast<const LVITEM *>(lparam);
        {
            std::lock_guard lock(S().mu);
            if (!item || item->iItem < 0 || item->iItem >= static_cast<int>(list.items.size())) return FALSE_;
            ListItem &row = list.items[static_cast<size_t>(item->iItem)];
            if ((item->mask & LVIF_TEXT) && item->pszText) row.text = item->pszText;
            if (item->mask & LVIF_PARAM) row.data = item->lParam;
        }
        // State changes go through SetStates outside the lock, so the parent is notified and can
        // refuse them, unlike text and data.
        if (item->mask & LVIF_STATE) SetStates(hwnd, s, item->iItem, item->state, item->stateMask);
        return TRUE_;
    }
    case LVM_GETITEM: {
        auto *item = reinterpret_cast<LVITEM *>(lparam);
        std::lock_guard lock(S().mu);
        if (!item || item->iItem < 0 || item->iItem >= static_cast<int>(list.items.size())) return FALSE_;
        const ListItem &row = list.items[static_cast<size_t>(item->iItem)];
        if (item->mask & LVIF_PARAM) item->lParam = row.data;
        // Only the state bits asked for in stateMask are returned.
        if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
        if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
            size_t n = std::min(row.text.size(), static_cast<size_t>(item->cchTextMax - 1));
            std::memcpy(item->pszText, row.text.data(), n);
            item->pszText[n] = '\0';
        }
        return TRUE_;
    }
    case LVM_DELETEITEM: {
        std::lock_guard lock(S().mu);
        if (index < 0 || index >= static_cast<int>(list.items.size())) return FALSE_;
        list.items.erase(list.items.begin() + index);
        // Keeps top on an existing row. For example, with 3 items and top 2, deleting one leaves 2
        // items and top 1. No notification is sent.
        list.top = std::min(list.top, std::max(0, static_cast<int>(list.items.size()) - 1));
        return TRUE_;
    }
    case LVM_DELETEALLITEMS: {
        std::lock_guard lock(S().mu);
        list.items.clear();
        list.top = 0;
        return TRUE_;
    }
    case LVM_GETNEXTITEM: {
        const UINT flags = static_cast<UINT>(LOWORD(static_cast<uintptr_t>(lparam)));
        std::lock_guard lock(S().mu);
        // The search starts after index, or at 0 for -1, and returns the first item holding every
        // bit in flags; flags of 0 match the next item.
        for (int i = std::max(index + 1, 0); i < static_cast<int>(list.items.size()); ++i)
            if ((list.items[static_cast<size_t>(i)].state & flags) == flags) return i;
        return -1;
    }
    case LVM_GETITEMRECT:
    case LVM_GETITEMPOSITION: {
        const int height = RowHeight(s);
        std::lock_guard lock(S().mu);
        if (!lparam || index < 0 || index >= static_cast<int>(list.items.size())) return FALSE_;
        RECT r = Bounds(list, index, height);
        if (msg == LVM_GETITEMRECT)
            *reinterpret_cast<RECT *>(lparam) = r;
        else
            *reinterpret_cast<POINT *>(lparam) = POINT{r.left + kListItemIndent, r.top};
        return TRUE_;
    }
    case LVM_HITTEST: {
        auto *info = reinterpret_cast<LVHITTESTINFO *>(lparam);
        if (!info) return -1;
        info->iItem = HitTest(hwnd, s, info->pt);
        info->iSubItem = 0;
        info->flags = info->iItem >= 0 ? LVHT_ONITEM : LVHT_NOWHERE;
        // The item index is returned as well as stored, with -1 for no hit.
        return info->iItem;
    }
    case LVM_ENSUREVISIBLE: {
        const int height = RowHeight(s);
        // A page is at least one row, so a list too short for any whole row still scrolls to the
        // item.
        const int page = std::max(1, PerPage(hwnd, height));
        std::lock_guard lock(S().mu);
        if (index < 0 || index >= static_cast<int>(list.items.size())) return FALSE_;
        // Scrolls as little as needed. For example, with a page of 5 rows, top 0 and index 7, top
        // becomes 7 - 5 + 1 = 3.
        if (index < list.top) list.top = index;
        if (index >= list.top + page) list.top = index - page + 1;
        return TRUE_;
    }
    // Nothing is cached per item, so redrawing is left to the next WM_PAINT.
    case LVM_REDRAWITEMS: return TRUE_;
    case LVM_GETTOPINDEX: {
        std::lock_guard lock(S().mu);
        return list.top;
    }
    case LVM_GETCOUNTPERPAGE: return PerPage(hwnd, RowHeight(s));
    case LVM_SETITEMSTATE: {
        const auto *item = reinterpret_cast<const LVITEM *>(lparam);
        if (!item) return FALSE_;
        SetStates(hwnd, s, index, item->state, item->stateMask);
        return TRUE_;
    }
    case LVM_GETITEMSTATE: {
        std::lock_guard lock(S().mu);
        if (index < 0 || index >= static_cast<int>(list.items.size())) return 0;
        // lparam is the mask of state bits to return.
        return static_cast<LRESULT>(list.items[static_cast<size_t>(index)].state & static_cast<UINT>(lparam));
    }
    case LVM_GETSELECTEDCOUNT: {
        std::lock_guard lock(S().mu);
        return std::count_if(list.items.begin(), list.items.end(),
                             [](const ListItem &it) { return (it.state & LVIS_SELECTED) != 0; });
    }
    case WM_LBUTTONDOWN: {
        const int item = HitTest(hwnd, s, PointOf(lparam));
        // Pressing on a row selects and focuses it, with the exclusivity rules of SetStates.
        // Pressing elsewhere clears the selection of every item but leaves the focus where it is.
        if (item >= 0)
            SetStates(hwnd, s, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        else
            SetStates(hwnd, s, -1, 0, LVIS_SELECTED);
        {
            std::lock_guard lock(S().mu);
            list.pressed = item;
        }
        // Focus moves only after the state notifications have all been sent.
        SetFocus(hwnd);
        return 0;
    }
    case WM_MOUSEMOVE: {
        // Moving with the button held on a row starts dragging it.
        int pressed;
        LPARAM data = 0;
        {
            std::lock_guard lock(S().mu);
            // The pressed row is consumed by the first move, so each press starts at most one
            // drag. That move must still report the left button down, and the row must still
            // exist.
            pressed = (wparam & MK_LBUTTON) ? list.pressed : -1;
            list.pressed = -1;
            if (pressed >= 0 && pressed < static_cast<int>(list.items.size()))
                data = list.items[static_cast<size_t>(pressed)].data;
            else
                pressed = -1;
        }
        if (pressed >= 0) Notify(hwnd, s, LVN_BEGINDRAG, pressed, 0, 0, PointOf(lparam), data);
        return 0;
    }
    case WM_LBUTTONUP: {
        std::lock_guard lock(S().mu);
        // Releasing the button ends any chance of a drag from this press.
        list.pressed = -1;
        return 0;
    }
    case WM_PAINT: Paint(hwnd, s); return 0;
    default: return DefWindowProc(hwnd, msg, wparam, lparam);
    }
}

}  // namespace ui_detail
}  // namespace plat
