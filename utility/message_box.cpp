// The library's own message box: the system box's type bits and answers, with
// its own layout, optional placement and an optional countdown after which the
// default button presses itself.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "WEQ40.h"
#include "platform/ui.h"
#include "platform/ui_gdi.h"
#include "utility/export_guard.h"
#include "utility/module_instance.h"
#include "utility/text_walk.h"

namespace weq {
namespace {

// Timer id of the countdown; a WM_TIMER with any other id is ignored.
constexpr plat::UINT_PTR kCountdownTimer = 320;
// Task-modal type bit. WEQ_MessageBox adds it when there is no owner, and InitBox then makes the
// box topmost.
constexpr uint32_t kTaskModal = 0x2000;
// The message is cut to 2047 characters, and the countdown sentence is appended only if the whole
// stays under 2048.
constexpr size_t kMessageSize = 2048;
constexpr DWORD kButtonStyle = 0x50010000;
constexpr char kFace[] = "ＭＳ Ｐゴシック";

// Holds every possible button, using the answer ids 1 to 7 as control ids. InitBox destroys those
// the type does not ask for and lays out the rest.
const plat::DialogControl kBoxButtons[] = {
    {plat::WC_BUTTON, 3, "中止(&A)", kButtonStyle, 5, 46, 50, 14},
    {plat::WC_BUTTON, 4, "再試行(&R)", kButtonStyle, 61, 46, 50, 14},
    {plat::WC_BUTTON, 5, "無視(&I)", kButtonStyle, 118, 46, 50, 14},
    {plat::WC_BUTTON, 6, "はい(&Y)", kButtonStyle, 5, 66, 50, 14},
    {plat::WC_BUTTON, 7, "いいえ(&N)", kButtonStyle, 60, 66, 50, 14},
    {plat::WC_BUTTON, 1, "&OK", kButtonStyle, 5, 86, 50, 14},
    {plat::WC_BUTTON, 2, "キャンセル", kButtonStyle, 60, 86, 50, 14},
};

const plat::DialogTemplate kMessageBoxDialogBox{0x90C808C0, 0, 0, 0, 227, 105, "WEQ_MessageBox",
                                                 kBoxButtons, std::size(kBoxButtons)};

// The system's message-box parameter record, handed to the dialog.
struct MessageBoxParams {
    uint32_t cbSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    const char *lpszText;
    const char *lpszCaption;
    uint32_t dwStyle;
    // Holds the icon id from IconOf, or 0 for no icon. A nonzero value also moves the text right
    // to make room for the icon.
    uintptr_t lpszIcon;
    uintptr_t dwContextHelpId;
    void *lpfnMsgBoxCallback;
    uint32_t dwLanguageId;
};
// The record must keep this 80-byte layout, which is the cbSize WEQ_MessageBox writes.
static_assert(sizeof(MessageBoxParams) == 80);

// Consumed by the next box and cleared after every box.
std::atomic<uint32_t> g_placement{0};
// Countdown in milliseconds, set in whole seconds by WEQ_ExMessageBox and lowered by 1000 on each
// tick.
std::atomic<uint32_t> g_countdown_ms{0};

// The open box's layout; one box at a time.
struct BoxState {
    const MessageBoxParams *params = nullptr;
    // Height of one text line, also used as the margin throughout the layout.
    int line = 0;
    // Where the message is drawn, in client coordinates; each tick invalidates only this
    // rectangle.
    RECT text{};
    int buttons = 0;
    // The button the countdown presses, or 0 when none has the default style.
    int default_id = 0;
};
BoxState g_box;

// The 0xF0 bits choose the icon: 0x10 hand, 0x20 question, 0x30 exclamation, 0x40 asterisk. Any
// other value means no icon, and WEQ_MessageBox then beeps with 0.
uintptr_t IconOf(uint32_t type) {
    switch (type & 0xF0) {
    case 0x10: return plat::IDI_HAND;
    case 0x20: return plat::IDI_QUESTION;
    case 0x30: return plat::IDI_EXCLAMATION;
    case 0x40: return plat::IDI_ASTERISK;
    default: return 0;
    }
}

struct ButtonSet {
    std::vector<int> ids;
    int default_id;
};

// The low four bits choose the button set, and bits 0x100 and 0x200 make the second or third
// button the default, with 0x200 taking precedence. Type 0x103 gives Yes, No, Cancel with No (7)
// as the default. Set 0 and any set above 5 give OK alone.
ButtonSet ButtonsOf(uint32_t type) {
    const uint32_t second = type & 0x100, third = type & 0x200;
    switch (type & 0xF) {
    case 1: return {{1, 2}, second ? 2 : 1};
    case 2: return {{3, 4, 5}, third ? 5 : (second ? 4 : 3)};
    case 3: return {{6, 7, 2}, third ? 2 : (second ? 7 : 6)};
    case 4: return {{6, 7}, second ? 7 : 6};
    case 5: return {{4, 2}, second ? 2 : 4};
    default: return {{1}, 1};
    }
}

// Makes a 9-point font. The negative height asks for character height in pixels, so at 96 dots per
// inch MulDiv gives -12.
plat::HFONT WeqCreateDialogFont(plat::HDC dc) {
    return plat::CreateFont(-plat::MulDiv(9, plat::GetDeviceCaps(dc, plat::LOGPIXELSY), 72), 0, 0, 0, 400, 0, 0, 0, 1,
                            0, 0, 2, 0, kFace);
}

// The first button, in the box's order of preference, that is the default.
int WeqFindDefaultButton(HWND box) {
    // Reads the live button styles, so it returns 0 until InitBox has given one button the default
    // style.
    for (int id : {1, 6, 7, 2, 3, 5, 4}) {
        HWND button = plat::GetDlgItem(box, id);
        if (button != nullptr &&
            (plat::GetWindowLongPtr(button, plat::GWL_STYLE) & plat::BS_TYPEMASK) == plat::BS_DEFPUSHBUTTON)
            return id;
    }
    return 0;
}

// The message with the countdown sentence of the remaining time appended
// (when it fits), naming the default button.
std::string WeqFormatCountdown(HWND box, const char *message, int default_id) {
    std::string text;
    text.assign(message != nullptr ? message : "", 0, kMessageSize - 1);
    // Under one second of countdown, the message is returned unchanged.
    if (g_countdown_ms.load() < 1000) return text;
    char name[64] = "？";
    if (default_id != 0) plat::GetWindowText(plat::GetDlgItem(box, default_id), name, sizeof name);
    char sentence[512];
    // The seconds are the remaining milliseconds over 1000 with no decimals, so 5000 shows as 5.
    // The name is the default button's caption, or "？" when there is none.
    std::snprintf(sentence, sizeof sentence, "\r\n\r\nあと %.0lf 秒でこのメッセージを「%s」でクローズします。",
                  g_countdown_ms.load() / 1000.0, name);
    if (text.size() + std::strlen(sentence) < kMessageSize) text += sentence;
    return text;
}

// Bit 0x1 tracks the cursor. Otherwise 0x2, or the absence of 0x4, centres the box on its parent,
// so only 0x4 without 0x1 and 0x2 centres the box by itself. Placement 0 centres on the parent, 4
// on itself and 6 on the parent.
void PlaceBox(HWND box) {
    const uint32_t placement = g_placement.load();
    if (placement & 0x1)
        WEQ_TrackCursor(box);
    else if ((placement & 0x2) || !(placement & 0x4))
        WEQ_CenterOnParent(box);
    else
        WEQ_CenterMyself(box);
}

// Lays the box out once, at WM_INITDIALOG. It measures one line and the message in the dialog font
// and places the text beside the icon. It keeps and centres the chosen buttons below the text,
// sizes the window to fit, and only then places it, so placement sees the final size.
void InitBox(HWND box, const MessageBoxParams *params) {
    BoxState &b = g_box;
    b = BoxState{};
    b.params = params;
    if (params->dwStyle & kTaskModal)
        plat::SetWindowPos(box, plat::HWND_TOPMOST, 0, 0, 0, 0, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
    plat::SetWindowText(box, params->lpszCaption);
    const uint32_t set = params->dwStyle & 0xF;
    // Sets 0, 2 and 4 (OK; Abort, Retry, Ignore; Yes, No) have no Cancel button, so the Close menu
    // item is greyed.
    if (set == 0 || set == 2 || set == 4)
        plat::EnableMenuItem(plat::GetSystemMenu(box, 0), plat::SC_CLOSE, plat::MF_BYCOMMAND | plat::MF_GRAYED);

    plat::HDC dc = plat::GetDC(box);
    plat::HFONT font = WeqCreateDialogFont(dc);
    plat::HGDIOBJ old = plat::SelectObject(dc, reinterpret_cast<plat::HGDIOBJ>(font));
    RECT line{};
    plat::DrawText(dc, "MessageBox", -1, &line, plat::DT_CALCRECT | plat::DT_SINGLELINE | plat::DT_EXTERNALLEADING);
    b.line = line.bottom - line.top;
    // No button has the default style yet, so the measured sentence names "？".
    const std::string measured = WeqFormatCountdown(box, params->lpszText, WeqFindDefaultButton(box));
    RECT size{};
    plat::DrawText(dc, measured.c_str(), -1, &size,
                   plat::DT_CALCRECT | plat::DT_EXPANDTABS | plat::DT_EXTERNALLEADING);
    plat::SelectObject(dc, old);
    plat::DeleteObject(reinterpret_cast<plat::HGDIOBJ>(font));
    plat::ReleaseDC(box, dc);

    const int L = b.line, tw = size.right - size.left, th = size.bottom - size.top;
    // With an icon the text starts 64 pixels in; without one, it starts one line height in.
    b.text.left = params->lpszIcon != 0 ? 64 : L;
    // Text shorter than the 32-pixel icon is centred against it: with a 16-pixel line and 16-pixel
    // text, top is 16 + 8 = 24.
    b.text.top = th >= 32 ? L : L + (32 - th) / 2;
    b.text.right = b.text.left + tw;
    b.text.bottom = b.text.top + th;
    const int upper_width = b.text.right + L;
    // The upper part is at least 64 pixels high.
    const int upper_height = std::max(static_cast<int>(b.text.bottom) + L, 64);

    RECT button{};
    plat::GetWindowRect(plat::GetDlgItem(box, 6), &button);
    // All buttons in the template share one size, so it is read from button 6 before any button is
    // destroyed.
    const int bw = button.right - button.left + 1, bh = button.bottom - button.top + 1;
    const ButtonSet buttons = ButtonsOf(params->dwStyle);
    for (const plat::DialogControl &c : kBoxButtons)
        if (std::find(buttons.ids.begin(), buttons.ids.end(), c.id) == buttons.ids.end())
            plat::DestroyWindow(plat::GetDlgItem(box, c.id));
    b.buttons = static_cast<int>(buttons.ids.size());
    const int n = b.buttons;
    // The box is wide enough for the text or for the buttons with a margin around each, whichever
    // is wider.
    const int cw = std::max(upper_width, n * (bw + L) + L);
    const int ch = upper_height + bh + L;
    std::vector<int> xs;
    if (n == 1) xs = {(cw - bw) / 2};
    // Two buttons sit either side of the centre with a margin between them: cw 300, L 16 and bw 80
    // give x 62 and 158. Three buttons keep the middle one centred with a margin either side.
    if (n == 2) xs = {(cw - L) / 2 - bw, (cw + L) / 2};
    if (n == 3) xs = {(cw - bw) / 2 - bw - L, (cw - bw) / 2, (cw + bw) / 2 + L};
    for (int i = 0; i < n; ++i)
        plat::SetWindowPos(plat::GetDlgItem(box, buttons.ids[static_cast<size_t>(i)]), nullptr, xs[static_cast<size_t>(i)],
                           upper_height, 0, 0, plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOREDRAW);
    HWND def = plat::GetDlgItem(box, buttons.default_id);
    plat::SendMessage(def, plat::BM_SETSTYLE, plat::BS_DEFPUSHBUTTON, 1);
    if (buttons.ids.size() > 1) plat::SetFocus(def);  // a single OK (set 0 or above 5) does not take it
    // Read back from the styles, so the countdown presses the button that actually has the default
    // style.
    b.default_id = WeqFindDefaultButton(box);

    RECT window{}, client{};
    plat::GetWindowRect(box, &window);
    plat::GetClientRect(box, &client);
    // The window size is its non-client border plus the wanted client size.
    plat::SetWindowPos(box, nullptr, 0, 0, (window.right - window.left) - client.right + cw,
                       (window.bottom - window.top) - client.bottom + ch, plat::SWP_NOMOVE | plat::SWP_NOZORDER);
    // Countdowns under one second run no timer.
    if (g_countdown_ms.load() >= 1000) plat::SetTimer(box, kCountdownTimer, 1000, nullptr);
    PlaceBox(box);
}

// Redraws the icon and the text on every paint with the current countdown, so each tick shows the
// remaining seconds.
void PaintBox(HWND box) {
    const BoxState &b = g_box;
    plat::PAINTSTRUCT ps{};
    plat::HDC dc = plat::BeginPaint(box, &ps);
    plat::HFONT font = WeqCreateDialogFont(dc);
    plat::HGDIOBJ old = plat::SelectObject(dc, reinterpret_cast<plat::HGDIOBJ>(font));
    if (b.params != nullptr && b.params->lpszIcon != 0)
        plat::DrawIcon(dc, b.line, b.line, plat::LoadIcon(nullptr, b.params->lpszIcon));
    plat::SetBkMode(dc, plat::TRANSPARENT);
    plat::SetTextColor(dc, plat::RGB(0, 0, 0));
    const std::string text = WeqFormatCountdown(box, b.params ? b.params->lpszText : "", b.default_id);
    RECT r = b.text;
    plat::DrawText(dc, text.c_str(), -1, &r, plat::DT_EXPANDTABS | plat::DT_EXTERNALLEADING);
    plat::SelectObject(dc, old);
    plat::DeleteObject(reinterpret_cast<plat::HGDIOBJ>(font));
    plat::EndPaint(box, &ps);
}

// Lowers the countdown by a second, stopping at 0. From 3000 ms the ticks leave 2000, 1000 and 0.
// At 0 the timer stops and the default button's command is posted, which ends the box with that
// id. From 1500 ms the first tick leaves 500 and the second presses the button.
void Tick(HWND box) {
    const uint32_t left = g_countdown_ms.load();
    const uint32_t now = left > 1000 ? left - 1000 : 0;
    g_countdown_ms = now;
    if (now >= 1) {
        plat::InvalidateRect(box, &g_box.text, 1);
        return;
    }
    plat::KillTimer(box, kCountdownTimer);
    if (g_box.default_id != 0)
        plat::PostMessage(box, plat::WM_COMMAND, static_cast<WPARAM>(g_box.default_id), 0);
}

INT_PTR WeqMessageBoxProc(HWND box, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    // Returning 0 keeps the dialog manager from moving focus, so the focus InitBox set on the
    // default button stays.
    case plat::WM_INITDIALOG: InitBox(box, reinterpret_cast<const MessageBoxParams *>(lparam)); return 0;
    case plat::WM_PAINT: PaintBox(box); return 0;
    case plat::WM_TIMER:
        if (wparam == kCountdownTimer) Tick(box);
        return 0;
    case plat::WM_COMMAND: {
        const unsigned id = plat::LOWORD(wparam);
        // Any id from 1 to 7 ends the box with that id as the answer; other commands are absorbed.
        if (id >= 1 && id <= 7) plat::EndDialog(box, static_cast<INT_PTR>(id));
        return 1;
    }
    case plat::WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) != plat::SC_CLOSE) return 0;
        // Close is posted as IDCANCEL, so the box answers 2.
        plat::PostMessage(box, plat::WM_COMMAND, plat::IDCANCEL, 0);
        return 1;
    default: return 0;
    }
}

}  // namespace
}  // namespace weq

extern "C" {

int32_t WEQ_MessageBox(HWND hWnd, const char *lpszText, const char *lpszCaption, uint32_t unType) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        using namespace weq;
        // A box with no owner gets the task-modal bit and so becomes topmost.
        MessageBoxParams params{80, hWnd, nullptr, lpszText, lpszCaption, unType | (hWnd == nullptr ? kTaskModal : 0u),
                                IconOf(unType), 0, nullptr, 0};
        plat::MessageBeep(IconOf(unType) != 0 ? (unType & 0xF0) : 0);
        const INT_PTR result = plat::DialogBoxIndirectParam(GetModuleInstance(), &kMessageBoxDialogBox, hWnd,
                                                            WeqMessageBoxProc, reinterpret_cast<LPARAM>(&params));
        // Countdown, placement and layout are cleared after every box, so settings from
        // WEQ_ExMessageBox and WEQ_SetMessagePos hold for one box only.
        g_countdown_ms = 0;
        g_placement = 0;
        g_box = BoxState{};
        return static_cast<int32_t>(result);
    });
}

// The low 16 bits of unPlacement are the placement bits and the high 16 bits the countdown in
// seconds. For example, 0x00050004 centres the box on itself and presses its default button after
// 5 seconds.
int32_t WEQ_ExMessageBox(HWND hWnd, const char *lpszText, const char *lpszCaption, uint32_t unType,
                         uint32_t unPlacement) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        weq::g_placement = unPlacement & 0xFFFFu;
        weq::g_countdown_ms = (unPlacement >> 16) * 1000u;
        return WEQ_MessageBox(hWnd, lpszText, lpszCaption, unType);
    });
}

// Sets the placement for the next box only; it is cleared when that box closes.
void WEQ_SetMessagePos(int32_t nPlacement) {
    weq::Guarded(__func__, weq::kNoResult, [&] {
        weq::g_placement = static_cast<uint32_t>(nPlacement);
    });
}

}  // extern "C"
