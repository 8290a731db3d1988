// Built-in behaviour of the standard controls and the default window handling.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/ui_internal.h"

namespace plat {
namespace ui_detail {
namespace {

// Text messages shared by every kind of window; `handled` tells whether msg was one.
LRESULT TextMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool *handled) {
    *handled = true;
    // Sets handled to true for the four text messages. Any other message clears it, so the caller
    // can fall through to its own handling.
    switch (msg) {
    case WM_SETTEXT: {
        const char *text = reinterpret_cast<const char *>(lparam);
        bool child;
        {
            std::lock_guard lock(S().mu);
            auto w = Find(Id(hwnd));
            if (!w) return FALSE_;
            w->text = text ? text : "";
            // The style is read while the lock is held so that the report below can run after the
            // lock is released. Only child controls are reported, not the captions of top-level
            // windows.
            child = (w->style & WS_CHILD) != 0;
        }
        if (child) Report(hwnd, ReportKind::kText);
        return TRUE_;
    }
    case WM_GETTEXT: {
        char *buffer = reinterpret_cast<char *>(lparam);
        // A null buffer or zero size copies nothing and returns 0; otherwise one byte is kept for
        // the terminator. For example, "Hello World" with wparam 5 copies "Hell", puts the NUL at
        // index 4 and returns 4. An unknown handle yields an empty string.
        if (!buffer || wparam == 0) return 0;
        std::lock_guard lock(S().mu);
        auto w = Find(Id(hwnd));
        size_t n = w ? std::min<size_t>(w->text.size(), wparam - 1) : 0;
        if (n) memcpy(buffer, w->text.data(), n);
        buffer[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard lock(S().mu);
        auto w = Find(Id(hwnd));
        return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_SETICON: {
        std::lock_guard lock(S().mu);
        auto w = Find(Id(hwnd));
        if (!w) return 0;
        // ICON_SMALL selects the small slot and any other wparam selects the big one; the former
        // handle is returned.
        uintptr_t &slot = wparam == ICON_SMALL ? w->small_icon : w->big_icon;
        return static_cast<LRESULT>(std::exchange(slot, static_cast<uintptr_t>(lparam)));
    }
    default: *handled = false; return 0;
    }
}

LRESULT ProgressMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, bool *handled) {
    *handled = true;
    bool moved = false;
    LRESULT result = 0;
    {
        std::lock_guard lock(S().mu);
        auto w = Find(Id(hwnd));
        if (!w) return 0;
        // The upper bound is max(low, high), so a range with high below low still gives std::clamp
        // a valid interval. With low 50, high 20 and position 70, the position becomes 50.
        auto clamp = [&] { w->pb_pos = std::clamp(w->pb_pos, w->pb_low, std::max(w->pb_low, w->pb_high)); };
        // The former range is packed as two 16-bit words, so limits outside 0..65535 come back
        // truncated. Both range setters return this value.
        LRESULT old_range = MAKELPARAM(static_cast<unsigned>(w->pb_low), static_cast<unsigned>(w->pb_high));
        switch (msg) {
        case PBM_SETRANGE:
            result = old_range;
            // The 16-bit form takes low from the low word and high from the high word:
            // MAKELPARAM(10, 200) gives 10..200, and the position is then pulled into that range.
            w->pb_low = static_cast<int32_t>(LOWORD(static_cast<uintptr_t>(lparam)));
            w->pb_high = static_cast<int32_t>(HIWORD(static_cast<uintptr_t>(lparam)));
            clamp();
            break;
        case PBM_SETRANGE32:
            result = old_range;
            w->pb_low = static_cast<int32_t>(wparam);
            w->pb_high = static_cast<int32_t>(lparam);
            clamp();
            break;
        case PBM_GETRANGE:
            if (auto *range = reinterpret_cast<PBRANGE *>(lparam)) *range = {w->pb_low, w->pb_high};
            // A nonzero wparam asks for the low limit and zero asks for the high one; the PBRANGE,
            // when given, receives both.
            result = wparam ? w->pb_low : w->pb_high;
            break;
        case PBM_SETPOS:
            result = w->pb_pos;
            w->pb_pos = static_cast<int32_t>(wparam);
            clamp();
            moved = true;
            break;
        case PBM_DELTAPOS:
            result = w->pb_pos;
            w->pb_pos += static_cast<int32_t>(wparam);
            clamp();
            moved = true;
            break;
        case PBM_SETSTEP:
            result = w->pb_step;
            w->pb_step = static_cast<int32_t>(wparam);
            break;
        case PBM_STEPIT:
            result = w->pb_pos;
            // Stepping is not clamped, and going past high starts over at low. With range 0..100,
            // step 10 and position 95, the position goes to 105, then to 0, and 95 is returned.
            w->pb_pos += w->pb_step;
            if (w->pb_pos > w->pb_high) w->pb_pos = w->pb_low;  // starts over, as the control does
            moved = true;
            break;
        case PBM_GETPOS: result = w->pb_pos; break;
        case PBM_SETBARCOLOR:
            result = static_cast<LRESULT>(w->bar_color);
            w->bar_color = static_cast<COLORREF>(lparam);
            break;
        default: *handled = false; return 0;
        }
    }
    // Only position changes are reported, and only after the lock is released.
    if (moved) Report(hwnd, ReportKind::kProgressPos);
    return result;
}

LRESULT ButtonMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM, bool *handled) {
    *handled = true;
    HWND parent;
    int id;
    {
        std::lock_guard lock(S().mu);
        auto w = Find(Id(hwnd));
        if (!w) return 0;
        switch (msg) {
        case BM_GETCHECK: return static_cast<LRESULT>(w->check);
        case BM_SETCHECK: w->check = wparam; return 0;
        // Keeps the high 16 bits (the WS_ flags) and replaces the low word, which holds the button
        // type tested through BS_TYPEMASK.
        case BM_SETSTYLE: w->style = (w->style & 0xFFFF0000u) | LOWORD(wparam); return 0;
        case BM_CLICK:
            // A disabled button or a top-level one does nothing and sends no notification.
            if (!w->enabled || !(w->style & WS_CHILD)) return 0;
            // An automatic check box turns its check over before it tells its parent.
            if ((w->style & BS_TYPEMASK) == BS_AUTOCHECKBOX)
                w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
            // Parent and id are copied while the lock is held, because the notification below is
            // sent after the lock is released and the parent's handler runs without it.
            parent = Handle(w->parent);
            id = w->control_id;
            break;
        default: *handled = false; return 0;
        }
    }
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(hwnd));
    return 0;
}

}  // namespace

void Report(HWND control, ReportKind kind) {
    // The hook is copied while the lock is held and called after release, so it runs without the
    // registry lock.
    std::function<void(HWND, ReportKind)> hook;
    {
        std::lock_guard lock(S().mu);
        hook = S().report_hook;
    }
    if (hook) hook(control, kind);
}

LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    Control control;
    {
        std::lock_guard lock(S().mu);
        auto w = Find(Id(hwnd));
        if (!w) return 0;
        control = w->control;
    }
    bool handled = false;
    LRESULT r = 0;
    if (control == Control::kProgress) r = ProgressMessage(hwnd, msg, wparam, lparam, &handled);
    if (control == Control::kButton) r = ButtonMessage(hwnd, msg, wparam, lparam, &handled);
    // List views take every message themselves. Progress bars and buttons pass any message they
    // did not handle, text messages included, on to DefWindowProc.
    if (control == Control::kListView) return ListViewProc(hwnd, msg, wparam, lparam);
    return handled ? r : DefWindowProc(hwnd, msg, wparam, lparam);
}

LRESULT DefDlgHandling(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    bool handled;
    LRESULT r = TextMessage(hwnd, msg, wparam, lparam, &handled);
    if (handled) return r;
    // The low four bits of the system command are masked off before comparing with SC_CLOSE.
    if (msg == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) return SendMessage(hwnd, WM_CLOSE, 0, 0);
    if (msg == WM_CLOSE) {
        // A close request is the Cancel command, unless a Cancel button exists
        // and is disabled.
        HWND cancel = GetDlgItem(hwnd, IDCANCEL);
        // A close is refused with a beep when an IDCANCEL control exists but is disabled. A dialog
        // with no such control still gets the command, with a null control handle. The command is
        // posted rather than sent, and nothing is destroyed here.
        if (cancel && !IsWindowEnabled(cancel)) {
            MessageBeep(0);
            return 0;
        }
        PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    }
    return 0;
}

}  // namespace ui_detail

using namespace ui_detail;

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    bool handled;
    LRESULT r = TextMessage(hwnd, msg, wparam, lparam, &handled);
    if (handled) return r;
    if (msg == WM_SYSCOMMAND && (wparam & 0xFFF0) == SC_CLOSE) return SendMessage(hwnd, WM_CLOSE, 0, 0);
    // Unlike a dialog, a plain window is destroyed on WM_CLOSE.
    if (msg == WM_CLOSE) DestroyWindow(hwnd);
    return 0;
}

}  // namespace plat
