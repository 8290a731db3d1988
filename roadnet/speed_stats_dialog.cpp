// The speed-statistics dialog: gathers the figures under a progress pie, then
// shows the summary or the detail table; a right click opens the figure menu.
// Everything shown comes from the model of roadnet/speed_stats.h.
#include "roadnet/speed_stats_dialog.h"

#include <cstring>
#include <memory>

#include "KVRLIB40.h"
#include "platform/clipboard.h"
#include "platform/ui_gdi.h"
#include "platform/ui_input.h"
#include "platform/ui_menu.h"
#include "roadnet/default_twin.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/object_registry.h"
#include "roadnet/speed_stats.h"
#include "utility/export_guard.h"
#include "utility/window_services.h"

namespace kvr {
namespace {

// This is the face name of the table font created by CreateTableFont.
constexpr char kTableFace[] = "ＭＳ Ｐゴシック";

const plat::DialogControl kSpeedControls[] = {
    {plat::WC_BUTTON, kSpeedCloseButton, "閉じる(&C)",
     plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_DEFPUSHBUTTON, 97, 169, 50, 14},
    {plat::WC_BUTTON, kSpeedSwitchButton, kSpeedDetailLabel, plat::WS_VISIBLE | plat::WS_TABSTOP | plat::BS_PUSHBUTTON,
     97, 150, 50, 14},
};
const plat::DialogTemplate kSpeedDialog{0x90C800C0, 0, 0, 0, 154, 190, kSpeedDialogCaption, kSpeedControls,
                                        std::size(kSpeedControls)};

// OnCommand turns an item into a figure by subtracting kSpeedMenuAverage, so these three IDs must
// follow the kFigure order one after another.
const plat::MenuTemplateItem kSpeedMenuItems[] = {
    {plat::MF_STRING, kSpeedMenuAverage, "平均速度表示(&S)", nullptr, 0},
    {plat::MF_STRING, kSpeedMenuLinks, "全区間数表示(&L)", nullptr, 0},
    {plat::MF_STRING, kSpeedMenuZero, "速度ゼロ区間数表示(&Z)", nullptr, 0},
    {plat::MF_SEPARATOR, 0, nullptr, nullptr, 0},
    {plat::MF_STRING, kSpeedMenuCopy, "クリップボードへコピー(&C)", nullptr, 0},
};
const plat::MenuTemplateItem kSpeedMenu[] = {
    {plat::MF_POPUP, 0, "AllSpeedMenu", kSpeedMenuItems, std::size(kSpeedMenuItems)}};

// The state of one open dialog.
struct DialogState {
    // ShowAllSpeed owns the table and keeps it alive for the whole of the modal dialog.
    SpeedTable *table = nullptr;
    // While gathering, the view shows the pie. The first switch command moves it to the summary.
    int32_t view = kViewGathering;
    int32_t figure = kFigureAverage;
    // The margin is the gap between the close button's right edge and the client area's right
    // edge, taken at init. It is used both as the table's margin and in the window size.
    int32_t margin = 0;
    // The array is indexed by the button IDs themselves, so both IDs must stay below 3.
    plat::POINT offset[3] = {};  // buttons 1 and 2: client bottom-right less their top-left
    int32_t button_band = 0;     // from button 1's top to the client area's bottom
    double fraction = 0.0;       // the pie's last fraction
};

// The result is null until WM_INITDIALOG stores the state pointer.
DialogState *StateOf(HWND dialog) {
    return reinterpret_cast<DialogState *>(plat::GetWindowLongPtr(dialog, plat::DWLP_USER));
}

plat::HFONT CreateTableFont(plat::HDC dc) {
    // The 11-point height is converted to pixels through the vertical DPI. The negative sign asks
    // for character height, and weight 400 is normal.
    return plat::CreateFont(-plat::MulDiv(11, plat::GetDeviceCaps(dc, plat::LOGPIXELSY), 72), 0, 0, 0, 400, 0, 0, 0,
                            1, 0, 0, 2, 0, kTableFace);
}

// A device context with the table font selected, put back when it goes.
class TableDc {
public:
    // Without a paint DC, the object takes the window's DC and releases it in the destructor. A DC
    // handed in stays the caller's to end.
    TableDc(HWND hwnd, plat::HDC dc) : hwnd_(hwnd), dc_(dc ? dc : plat::GetDC(hwnd)), owned_(dc == nullptr) {
        font_ = CreateTableFont(dc_);
        old_font_ = plat::SelectObject(dc_, reinterpret_cast<plat::HGDIOBJ>(font_));
    }
    ~TableDc() {
        plat::SelectObject(dc_, old_font_);
        plat::DeleteObject(reinterpret_cast<plat::HGDIOBJ>(font_));
        if (owned_) plat::ReleaseDC(hwnd_, dc_);
    }
    TableDc(const TableDc &) = delete;
    TableDc &operator=(const TableDc &) = delete;
    plat::HDC dc() const { return dc_; }
    // The returned function captures the DC handle, so it may only be used while this TableDc is
    // alive.
    TextExtent Extent() const {
        return [dc = dc_](const char *text) {
            plat::SIZE size{};
            plat::GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
            return size;
        };
    }

private:
    HWND hwnd_;
    plat::HDC dc_;
    bool owned_;
    plat::HFONT font_;
    plat::HGDIOBJ old_font_;
};

// Draws the pie; a negative fraction redraws the stored one.
void ALLSPD_DrawProgressPie(HWND dialog, plat::HDC paint_dc, double fraction) {
    DialogState *s = StateOf(dialog);
    if (s == nullptr) return;
    // A negative fraction leaves the stored value alone, which lets a WM_PAINT redraw the last
    // progress.
    if (fraction >= 0.0) s->fraction = fraction;
    RECT client{};
    plat::GetClientRect(dialog, &client);
    // The client rectangle starts at 0,0, so right and bottom are its width and height.
    const PieLayout p = SpeedPieLayout(client.right, client.bottom, s->fraction);
    TableDc table(dialog, paint_dc);
    plat::HDC dc = table.dc();
    const int32_t r = p.radius;
    plat::HGDIOBJ old_brush = plat::SelectObject(dc, plat::GetStockObject(plat::GRAY_BRUSH));
    plat::HGDIOBJ old_pen = plat::SelectObject(dc, plat::GetStockObject(plat::NULL_PEN));
    // Pie runs counter-clockwise: the done part from its end back to the top.
    plat::Pie(dc, p.cx - r, p.cy - r, p.cx + r, p.cy + r, p.end.x, p.end.y, p.top.x, p.top.y);
    // The remaining part is drawn only before completion, in light grey with a white outline.
    if (s->fraction < 1.0) {
        plat::SelectObject(dc, plat::GetStockObject(plat::LTGRAY_BRUSH));
        plat::SelectObject(dc, plat::GetStockObject(plat::WHITE_PEN));
        plat::Pie(dc, p.cx - r, p.cy - r, p.cx + r, p.cy + r, p.top.x, p.top.y, p.end.x, p.end.y);
    }
    plat::SelectObject(dc, old_pen);
    plat::SelectObject(dc, old_brush);
    plat::SetBkMode(dc, plat::TRANSPARENT);
    plat::SetTextColor(dc, plat::RGB(0, 0, 255));
    RECT text = p.text;
    plat::DrawText(dc, p.percent.c_str(), -1, &text, plat::DT_CENTER | plat::DT_SINGLELINE);
    // Completion resets the stored fraction, so a later stored-value redraw starts from an empty
    // pie.
    if (s->fraction >= 1.0) s->fraction = 0.0;
}

void DrawTable(HWND dialog, plat::HDC paint_dc, const DialogState &s) {
    TableDc table(dialog, paint_dc);
    plat::HDC dc = table.dc();
    const TextExtent extent = table.Extent();
    // The layout is measured again on every paint with the font selected into that DC.
    const SpeedTableLayout layout = MeasureSpeedTable(*s.table, extent);
    plat::SetBkMode(dc, plat::TRANSPARENT);
    plat::SetTextColor(dc, plat::RGB(0, 0, 0));
    for (SpeedCell &cell : SpeedTableCells(*s.table, layout, s.view, s.figure, s.margin, extent)) {
        plat::DrawEdge(dc, &cell.rect, plat::EDGE_ETCHED, plat::BF_RECT);
        RECT r = cell.rect;
        UINT format = plat::DT_SINGLELINE | plat::DT_VCENTER | plat::DT_NOPREFIX;
        switch (cell.align) {
        case CellAlign::kLeft: r.left += 2; break;
        case CellAlign::kCentre: format |= plat::DT_CENTER; break;
        case CellAlign::kRight:
            r.right -= 2;
            format |= plat::DT_RIGHT;
            break;
        case CellAlign::kWrap:
            r.left += 2;
            r.top += 3;
            // Wrapped text replaces the whole format, dropping the single-line and vertical
            // centring flags.
            format = plat::DT_WORDBREAK | plat::DT_NOPREFIX;
            break;
        }
        plat::DrawText(dc, cell.text.c_str(), static_cast<int>(cell.text.size()), &r, format);
    }
}

// Places the table text on the clipboard in a 4096-byte movable block.
int32_t ALLSPD_SendToClipboard(HWND dialog, int32_t view, int32_t figure, const SpeedTable &table) {
    plat::HGLOBAL block =
        plat::GlobalAlloc(plat::GMEM_MOVEABLE | plat::GMEM_ZEROINIT | plat::GMEM_DDESHARE, kSpeedClipboardSize);
    if (block == nullptr) return 0;
    char *text = static_cast<char *>(plat::GlobalLock(block));
    if (text == nullptr) {
        plat::GlobalFree(block);
        return 0;
    }
    const std::string content = SpeedClipboardText(table, view, figure);
    std::memcpy(text, content.data(), content.size());  // shorter than the block, which stays NUL-terminated
    plat::GlobalUnlock(block);
    // If the clipboard cannot be opened, the block is freed here because no one else owns it, and
    // the failure is logged.
    if (!plat::OpenClipboard(dialog)) {
        plat::GlobalFree(block);
        ADMN_SaveLog(table.object, "Can't send the data to the clip board !", "Memory Error in ALLSPD_SendToClipboard");
        return 0;
    }
    plat::EmptyClipboard();
    // When SetClipboardData succeeds, the block belongs to the clipboard; it is freed here only on
    // failure.
    if (plat::SetClipboardData(plat::CF_TEXT, reinterpret_cast<HANDLE>(block)) == nullptr) plat::GlobalFree(block);
    plat::CloseClipboard();
    return 1;
}

// Gathers under the wait cursor, drawing the pie as it goes.
int32_t ALLSPD_GetSpeedMainProc(HWND dialog, SpeedTable &table) {
    plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_WAIT));
    // Each progress call passes no DC, so the pie takes and releases the window's own DC.
    const int32_t result = GatherSpeeds(table, [dialog](double f) { ALLSPD_DrawProgressPie(dialog, nullptr, f); });
    plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_ARROW));
    return result;
}

void Repaint(HWND dialog) {
    // Invalidating with erase and then updating repaints at once rather than waiting for the
    // queue.
    plat::InvalidateRect(dialog, nullptr, 1);
    plat::UpdateWindow(dialog);
}

// Switches between summary and detail and fits the window to the table.
void SwitchView(HWND dialog, DialogState &s) {
    // Both the gathering view and the detail view go to the summary, and the summary goes to the
    // detail. The button then names the view it would switch to.
    if (s.view != kViewSummary) {
        s.view = kViewSummary;
        plat::SetDlgItemText(dialog, kSpeedSwitchButton, kSpeedDetailLabel);
    } else {
        s.view = kViewDetail;
        plat::SetDlgItemText(dialog, kSpeedSwitchButton, kSpeedSummaryLabel);
    }
    plat::SIZE table_size{};
    {
        // The block scope releases the window DC before the window is moved.
        TableDc table(dialog, nullptr);
        table_size = SpeedTableExtent(*s.table, MeasureSpeedTable(*s.table, table.Extent()), s.view);
    }
    RECT window{}, client{};
    plat::GetWindowRect(dialog, &window);
    plat::GetClientRect(dialog, &client);
    const plat::SIZE frame{(window.right - window.left) - client.right, (window.bottom - window.top) - client.bottom};
    const plat::SIZE size = SpeedWindowSize(table_size, s.margin, frame, s.button_band);
    // The window is centred on the parent when there is one, and on the screen otherwise. For
    // example, a 400-wide window on a 1024-wide screen gets x = 312.
    RECT reference{0, 0, plat::GetSystemMetrics(plat::SM_CXSCREEN), plat::GetSystemMetrics(plat::SM_CYSCREEN)};
    HWND parent = plat::GetParent(dialog);
    if (parent != nullptr) plat::GetWindowRect(parent, &reference);
    const int x = reference.left + (reference.right - reference.left - size.cx) / 2;
    const int y = reference.top + (reference.bottom - reference.top - size.cy) / 2;
    plat::MoveWindow(dialog, x, y, size.cx, size.cy, 1);
    Repaint(dialog);
}

void MoveButtons(HWND dialog, const DialogState &s) {
    RECT client{};
    plat::GetClientRect(dialog, &client);
    // Each button keeps its distance from the client area's bottom-right corner, as measured in
    // InitDialog.
    for (int id : {kSpeedSwitchButton, kSpeedCloseButton}) {
        HWND button = plat::GetDlgItem(dialog, id);
        RECT r{};
        plat::GetWindowRect(button, &r);
        plat::MoveWindow(button, client.right - s.offset[id].x, client.bottom - s.offset[id].y, r.right - r.left,
                         r.bottom - r.top, 1);
    }
}

void InitDialog(HWND dialog, DialogState &s) {
    // Both buttons stay disabled until gathering ends, so the dialog cannot be closed or switched
    // during it.
    plat::EnableWindow(plat::GetDlgItem(dialog, kSpeedSwitchButton), 0);
    plat::EnableWindow(plat::GetDlgItem(dialog, kSpeedCloseButton), 0);
    RECT client{};
    plat::GetClientRect(dialog, &client);
    for (int id : {kSpeedSwitchButton, kSpeedCloseButton}) {
        RECT r{};
        plat::GetWindowRect(plat::GetDlgItem(dialog, id), &r);
        plat::POINT top_left{r.left, r.top}, bottom_right{r.right, r.bottom};
        plat::ScreenToClient(dialog, &top_left);
        plat::ScreenToClient(dialog, &bottom_right);
        // The offsets are kept from the client area's bottom-right to each button's top-left, in
        // client coordinates.
        s.offset[id] = {client.right - top_left.x, client.bottom - top_left.y};
        if (id == kSpeedCloseButton) s.margin = client.right - bottom_right.x;
        if (id == kSpeedSwitchButton) s.button_band = client.bottom - top_left.y;
    }
    weq::CenterOnParent(dialog);
    // Gathering is posted rather than run here, so the dialog appears before the long read starts.
    plat::PostMessage(dialog, plat::WM_COMMAND, kSpeedGatherCommand, 0);
}

void OnCommand(HWND dialog, DialogState &s, unsigned command) {
    switch (command) {
    case kSpeedGatherCommand:
        if (ALLSPD_GetSpeedMainProc(dialog, *s.table) == 1) {
            // The view switch is queued before the buttons take input.
            plat::PostMessage(dialog, plat::WM_COMMAND, kSpeedSwitchButton, 0);
            plat::EnableWindow(plat::GetDlgItem(dialog, kSpeedSwitchButton), 1);
            plat::EnableWindow(plat::GetDlgItem(dialog, kSpeedCloseButton), 1);
        } else {
            // A failed gather closes the dialog through the same command as the close button.
            plat::PostMessage(dialog, plat::WM_COMMAND, kSpeedCloseButton, 0);
        }
        break;
    case kSpeedSwitchButton: SwitchView(dialog, s); break;
    case kSpeedCloseButton: plat::EndDialog(dialog, 1); break;
    case kSpeedMenuAverage:
    case kSpeedMenuLinks:
    case kSpeedMenuZero:
        // This gives 0, 1 or 2, matching the average, links and zero figures.
        s.figure = static_cast<int32_t>(command - kSpeedMenuAverage);
        Repaint(dialog);
        break;
    case kSpeedMenuCopy: ALLSPD_SendToClipboard(dialog, s.view, s.figure, *s.table); break;
    default: break;
    }
}

INT_PTR ALLSPD_DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == plat::WM_INITDIALOG) {
        // lparam carries the DialogState that ShowAllSpeed passed to DialogBoxIndirectParam.
        plat::SetWindowLongPtr(dialog, plat::DWLP_USER, lparam);
        InitDialog(dialog, *reinterpret_cast<DialogState *>(lparam));
        return 1;
    }
    DialogState *s = StateOf(dialog);
    // Messages that arrive before WM_INITDIALOG are left to the default handling.
    if (s == nullptr) return 0;
    switch (message) {
    case plat::WM_COMMAND: OnCommand(dialog, *s, plat::LOWORD(wparam)); return 1;
    case plat::WM_SIZE: MoveButtons(dialog, *s); return 1;
    case plat::WM_PAINT: {
        plat::PAINTSTRUCT paint{};
        plat::HDC dc = plat::BeginPaint(dialog, &paint);
        if (s->view == kViewGathering)
            ALLSPD_DrawProgressPie(dialog, dc, -1.0);
        else
            DrawTable(dialog, dc, *s);
        plat::EndPaint(dialog, &paint);
        return 1;
    }
    case plat::WM_INITMENUPOPUP: {
        plat::HMENU menu = reinterpret_cast<plat::HMENU>(wparam);
        for (UINT item : {kSpeedMenuAverage, kSpeedMenuLinks, kSpeedMenuZero})
            plat::CheckMenuItem(menu, item, plat::MF_BYCOMMAND | plat::MF_UNCHECKED);
        // Only the current figure's item ends up checked.
        plat::CheckMenuItem(menu, kSpeedMenuAverage + static_cast<UINT>(s->figure),
                            plat::MF_BYCOMMAND | plat::MF_CHECKED);
        return 1;
    }
    case plat::WM_RBUTTONDOWN: {
        // No menu is offered while gathering is still running.
        if (s->view == kViewGathering) return 0;
        plat::HMENU menu = plat::LoadMenuIndirect(kSpeedMenu, std::size(kSpeedMenu));
        plat::POINT at{};
        plat::GetCursorPos(&at);
        plat::TrackPopupMenu(plat::GetSubMenu(menu, 0), plat::TPM_LEFTALIGN | plat::TPM_RIGHTBUTTON, at.x, at.y, 0,
                             dialog, nullptr);
        // The chosen item arrives as a WM_COMMAND during TrackPopupMenu, so the menu can be
        // destroyed right after it returns.
        plat::DestroyMenu(menu);
        return 1;
    }
    case plat::WM_LBUTTONDBLCLK:
    case plat::WM_RBUTTONDBLCLK:
        // Shift with a double click selects the zero figure. Otherwise the figure toggles between
        // average and links, and from zero it goes to average.
        if (plat::GetKeyState(plat::VK_SHIFT) & 0x8000)
            s->figure = kFigureZero;
        else
            s->figure = s->figure == kFigureAverage ? kFigureLinks : kFigureAverage;
        Repaint(dialog);
        return 1;
    default: return 0;
    }
}

}  // namespace

int32_t ShowAllSpeed(LibObject *object, HWND owner, int32_t reserved) {
    // The owner's windows are disabled for the dialog's lifetime and enabled again below on every
    // path.
    if (owner != nullptr) weq::EnableAssociatedWindows(owner, 0);
    int32_t result = 0;
    int32_t types = 0, widths = 0;
    // Without a network folder there is no definition to read.
    if (object->szWorkDir[0] != '\0') ReadSpeedDefinitionCounts(object, &types, &widths);
    if (types >= 1 && widths >= 1) {
        auto table = std::make_unique<SpeedTable>();
        table->object = object;
        table->reserved = reserved;
        if (!table->Allocate(types, widths)) {
            ADMN_SaveLog(object, "Can't allocate the internal memories !", "Internal Memory Error");
        } else if (ALLSPD_SetRoadDefinitions(table.get()) == 1) {
            DialogState state;
            state.table = table.get();
            const INT_PTR ran = plat::DialogBoxIndirectParam(nullptr, &kSpeedDialog, owner, ALLSPD_DialogProc,
                                                             reinterpret_cast<LPARAM>(&state));
            // Only a failure to create the dialog (-1) gives 0; a dialog that closed after a
            // failed gather still gives 1.
            result = ran == -1 ? 0 : 1;
        }
    }
    if (owner != nullptr) weq::EnableAssociatedWindows(owner, 1);
    return result;
}

}  // namespace kvr

extern "C" {

int32_t KVR50_ADMN_ShowAllSpeed(LibObject *lpDs, HWND hWnd, int32_t nReserved) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::ShowAllSpeed(lpDs, hWnd, nReserved);
    });
}

int32_t KVR_ADMN_ShowAllSpeed(HWND hWnd, int32_t nReserved) {
    // This passes the default-object helper the object-taking export and the window and reserved
    // arguments.
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_ShowAllSpeed, hWnd, nReserved);
}

}  // extern "C"
