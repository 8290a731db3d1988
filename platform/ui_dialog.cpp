// Dialogs from in-memory templates: modal and modeless, with keyboard handling.
#include "platform/last_error.h"
#include "platform/ui_internal.h"

namespace plat {
namespace ui_detail {
namespace {

// Converts dialog units to pixels with integer division. A width of 200 units is 200*6/4 = 300
// pixels, a height of 100 units is 100*12/8 = 150, and 3 units across truncate to 4.
int DluX(int v) { return v * kDialogBaseUnitX / 4; }
int DluY(int v) { return v * kDialogBaseUnitY / 8; }

// Returns the first child button of type BS_DEFPUSHBUTTON in the registry's iteration order, or
// null if there is none.
HWND DefaultPushButton(HWND dialog) {
    std::lock_guard lock(S().mu);
    for (auto &[id, c] : S().windows)
        if ((c->style & WS_CHILD) && c->parent == Id(dialog) && c->control == Control::kButton &&
            (c->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return Handle(id);
    return nullptr;
}

// Picks the proposed initial focus: the first child that has WS_TABSTOP and is both visible and
// enabled.
HWND FirstTabStop(uintptr_t dialog) {
    std::lock_guard lock(S().mu);
    for (auto &[id, c] : S().windows)
        if ((c->style & WS_CHILD) && c->parent == dialog && (c->style & WS_TABSTOP) && c->visible && c->enabled)
            return Handle(id);
    return nullptr;
}

}  // namespace

HWND MakeDialog(const DialogTemplate *t, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
    // A missing template, or a control count with no control array, is rejected. A child dialog
    // also needs an existing owner.
    if (!t || (t->control_count && !t->controls)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    uintptr_t id;
    {
        std::lock_guard lock(S().mu);
        if (owner && !Find(Id(owner))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((t->style & WS_CHILD) && !owner) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // The dialog is created hidden whatever the template says, so WM_INITDIALOG runs before it
        // can be shown.
        auto w = NewWindow(t->ex_style, WC_DIALOG, t->caption, t->style & ~WS_VISIBLE, RECT{}, Id(owner), 0);
        w->is_dialog = true;
        w->dlgproc = proc;
        RECT in = NonClientInsets(*w);
        // The template size is the client area, so the non-client insets are added to get the
        // window rectangle.
        int width = DluX(t->cx) + in.left + in.right;
        int height = DluY(t->cy) + in.top + in.bottom;
        POINT at{DluX(t->x), DluY(t->y)};
        if (t->style & WS_CHILD) {
            // Positioned in the parent's client area already.
        } else if (t->style & DS_CENTER) {
            // Centres the window on the work area: a 320 by 200 window lands at (800, 420).
            // Otherwise a popup's template position is taken relative to its owner's client
            // origin.
            at = {kWorkArea.left + (kWorkArea.right - kWorkArea.left - width) / 2,
                  kWorkArea.top + (kWorkArea.bottom - kWorkArea.top - height) / 2};
        } else if (w->owner) {
            POINT o = ClientOrigin(w->owner);
            at = {at.x + o.x, at.y + o.y};
        }
        w->rect = {at.x, at.y, at.x + width, at.y + height};
        // The dialog and all its controls are registered under one lock, so they all exist before
        // WM_INITDIALOG.
        id = RegisterWindow(w);
        for (size_t i = 0; i < t->control_count; ++i) {
            const DialogControl &c = t->controls[i];
            // Entries without a class name are skipped. The far corner is converted from the
            // summed units rather than by adding a converted size.
            if (!c.class_name) continue;
            RECT r{DluX(c.x), DluY(c.y), DluX(c.x + c.cx), DluY(c.y + c.cy)};
            RegisterWindow(NewWindow(0, c.class_name, c.text, c.style | WS_CHILD, r, id, c.id));
        }
    }
    HWND dialog = Handle(id);
    HWND focus = FirstTabStop(id);
    // Called after the lock is released. The procedure may destroy the dialog, in which case null
    // is returned; a nonzero result moves focus to the proposed control.
    INT_PTR set_focus = CallWindowProcedure(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);
    if (!IsWindow(dialog)) return nullptr;
    if (set_focus && focus && IsWindow(focus)) SetFocus(focus);
    if ((t->style & WS_VISIBLE) || modal) {
        std::lock_guard lock(S().mu);
        // A dialog ended during WM_INITDIALOG stays hidden. Modal dialogs are shown even without
        // WS_VISIBLE.
        if (auto w = Find(id); w && !w->ended) {
            w->visible = true;
            ActivateIfShown(id);
        }
    }
    return dialog;
}

}  // namespace ui_detail

using namespace ui_detail;

INT_PTR DialogBoxIndirectParam(HINSTANCE, const DialogTemplate *tmpl, HWND owner, DLGPROC proc, LPARAM param) {
    HWND dialog = MakeDialog(tmpl, owner, proc, param, true);
    if (!dialog) return -1;
    HWND top_owner = GetWindow(dialog, GW_OWNER);
    // The owner is disabled only if it was enabled, so it is re-enabled afterwards only in that
    // case.
    bool disabled_owner = top_owner && IsWindowEnabled(top_owner);
    if (disabled_owner) EnableWindow(top_owner, FALSE_);
    uintptr_t id = Id(dialog);
    auto ended = [id] {
        auto w = Find(id);
        return !w || w->ended;
    };
    MSG msg;
    // Runs until NextMessage returns false; the predicate reports whether the dialog has ended or
    // is gone.
    while (NextMessage(&msg, nullptr, 0, 0, true, true, ended)) {
        if (!IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    INT_PTR result = 0;
    {
        std::lock_guard lock(S().mu);
        // The result is read before the window is destroyed; a dialog that is already gone yields
        // 0.
        if (auto w = Find(id)) result = w->end_result;
    }
    if (disabled_owner) EnableWindow(top_owner, TRUE_);
    if (IsWindow(dialog)) DestroyWindow(dialog);
    return result;
}

HWND CreateDialogIndirectParam(HINSTANCE, const DialogTemplate *tmpl, HWND owner, DLGPROC proc, LPARAM param) {
    return MakeDialog(tmpl, owner, proc, param, false);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    std::lock_guard lock(S().mu);
    auto w = Find(Id(dialog));
    if (!w || !w->is_dialog) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE_;
    }
    // Only marks and hides the dialog: the modal loop destroys it, while a modeless dialog stays
    // registered. Waking its thread lets a waiting loop see the flag.
    w->ended = true;
    w->end_result = result;
    w->visible = false;
    WakeThread(w->thread);
    return TRUE_;
}

BOOL IsDialogMessage(HWND dialog, MSG *msg) {
    if (!msg || !dialog || !IsWindow(dialog)) return FALSE_;
    // Messages for other windows return FALSE so that the caller dispatches them.
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE_;
    if (msg->message == WM_KEYDOWN && (msg->wParam == VK_ESCAPE || msg->wParam == VK_RETURN)) {
        int id = IDCANCEL;
        if (msg->wParam == VK_RETURN) {
            HWND def = DefaultPushButton(dialog);
            // Enter uses the default push button's id, or IDOK when there is no default button.
            id = def ? GetDlgCtrlID(def) : IDOK;
        }
        HWND item = GetDlgItem(dialog, id);
        if (item && !IsWindowEnabled(item)) {
            MessageBeep(0);
            return TRUE_;
        }
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED),
                    reinterpret_cast<LPARAM>(item));
        return TRUE_;
    }
    // Any other message of the dialog is dispatched here, so the caller must not dispatch it
    // again.
    DispatchMessage(msg);
    return TRUE_;
}

}  // namespace plat
