// The progress dialog of long operations, modeless on the caller's thread or
// modal with the operation on a worker thread. One dialog per library copy.
#include <atomic>
#include <climits>
#include <cmath>
#include <new>

#include "WEQ40.h"
#include "platform/handle.h"
#include "platform/sync.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_gdi.h"
#include "utility/export_guard.h"
#include "utility/module_instance.h"
#include "utility/page_alloc.h"
#include "utility/progress.h"
#include "utility/window_services.h"

namespace weq {
namespace {

// Caption that ModalOptionsFor forces on every modal dialog of the KVRCMP40 library, whatever
// caption the caller passed.
constexpr char kBuilderCaption[] = "計算用道路ネットワークデータ作成";
constexpr DWORD kProgressStyle = 0x90C80080;  // popup, visible, caption, system menu, modal frame
// Bytes requested for the page block that holds one DialogTemplate; the static_assert in
// MakeTemplate keeps the template within it.
constexpr size_t kTemplateBlockSize = 82;

// The state of this library's progress dialog. The worker reads what the
// dialog's thread writes, so everything it touches is atomic.
struct ProgressState {
    // Null while no dialog is open. OpenDialog sets it for a modeless dialog after creation;
    // InitDialog sets it for a modal one. The end command and CloseProgress clear it.
    std::atomic<HWND> dialog{nullptr};
    std::atomic<int32_t> with_cancel{1};
    // When set, CloseProgress does nothing and a Cancel press only changes the text, so a modal
    // dialog ends only through its worker's end command.
    std::atomic<int32_t> modal{0};
    // Set only by the Cancel button and cleared only by an open or by InitDialog, so GoOn keeps
    // answering 0 after the cancelled dialog has gone, until the next open.
    std::atomic<int32_t> cancel{0};
    // Last in-range fraction given to ProcessBar; no open resets it.
    std::atomic<float> bar{0.0f};
    // Layout unit from ProgressUnit, stored by InitDialog; WM_SIZE and WM_PAINT lay out and draw
    // from it.
    int unit = 0;
    // The callback, data and buffer of the current modal job, passed unchanged to the callback on
    // the worker thread.
    WeqModalCallBack callback = nullptr;
    void *data = nullptr;
    char *buffer = nullptr;
    // Handle of the last worker, kept after its dialog ends when the worker had not finished
    // within the wait, until the next StartWorker lets it go.
    HANDLE worker = nullptr;
    DWORD worker_id = 0;
};

// A function-local static, built on first use, so every entry point shares one state.
ProgressState &P() {
    static ProgressState state;
    return state;
}

// 1 to go on, 0 once Cancel was pressed; it needs no open dialog.
int32_t GoOn() { return P().cancel.load(std::memory_order_relaxed) ? 0 : 1; }

// Truncates toward zero, e.g. 7.1 * 19 = 134.9 gives 134.
int Trunc(double v) { return static_cast<int>(v); }

void Refuse(HWND owner, const char *text) { plat::MessageBox(owner, text, "WEQ Message", plat::MB_ICONSTOP); }

// The in-memory template of the dialog, in a page block of its own.
plat::DialogTemplate *MakeTemplate(DWORD style) {
    void *block = weq::AllocMem(kTemplateBlockSize);
    if (block == nullptr) return nullptr;
    static_assert(sizeof(plat::DialogTemplate) <= kTemplateBlockSize);
    return new (block) plat::DialogTemplate{style, 0, 0, 0, 0, 0, nullptr, nullptr, 0};
}

void FreeTemplate(plat::DialogTemplate *tmpl) {
    if (tmpl == nullptr) return;
    tmpl->~DialogTemplate();
    weq::FreeMem(tmpl);
}

HWND MakeControl(HWND dialog, const char *cls, const char *text, DWORD style, int id) {
    return plat::CreateWindowEx(0, cls, text, style, 0, 0, 0, 0, dialog,
                                reinterpret_cast<plat::HMENU>(static_cast<intptr_t>(id)), GetModuleInstance(), nullptr);
}

void SetGuiFont(HWND control) {
    plat::SendMessage(control, plat::WM_SETFONT, reinterpret_cast<WPARAM>(plat::GetStockObject(plat::DEFAULT_GUI_FONT)),
                      0);
}

// Closes only the handle; the thread itself is never stopped. With only_when_ended the handle is
// kept unless a zero-timeout wait reports the thread has finished.
void ReleaseEndedWorker(bool only_when_ended) {
    ProgressState &p = P();
    if (p.worker == nullptr) return;
    if (only_when_ended && plat::WaitForSingleObject(p.worker, 0) != plat::WAIT_OBJECT_0) return;
    plat::CloseHandle(p.worker);
    p.worker = nullptr;
    p.worker_id = 0;
}

// The job's result rides in the lParam of the end command, which OnCommand hands to EndDialog and
// DialogBoxIndirectParam returns to OpenModal. Posting rather than sending keeps the worker from
// waiting on the dialog's thread.
DWORD WeqModalThreadProc(void *param) {
    HWND dialog = static_cast<HWND>(param);
    ProgressState &p = P();
    // What the job throws is its failure (0) and a line in the module log, never
    // the end of the host; a job with a line of its own for a lack of memory
    // writes it itself.
    const int32_t result = weq::Guarded("WeqModalThreadProc", 0, [&]() -> int32_t {
        return p.callback != nullptr ? p.callback(dialog, p.data, p.buffer) : 0;
    });
    plat::PostMessage(dialog, plat::WM_COMMAND, kEndCommand, static_cast<LPARAM>(result));
    return 0;
}

// The caption comes in lParam and replaces the window text only when non-null.
void InitDialog(HWND hDlg, LPARAM lParam) {
    ProgressState &p = P();
    plat::InitCommonControls();
    if (lParam != 0) plat::SetWindowText(hDlg, reinterpret_cast<const char *>(lParam));
    // A new dialog starts uncancelled, so the cancel of an earlier dialog is forgotten here.
    p.cancel = 0;
    // Greying the system menu's close item leaves Cancel, a modeless close or the worker's end as
    // the only ways out.
    plat::EnableMenuItem(plat::GetSystemMenu(hDlg, 0), plat::SC_CLOSE, plat::MF_BYCOMMAND | plat::MF_GRAYED);
    // The unit is stored before the resize below, because layout on WM_SIZE and drawing on
    // WM_PAINT both read it.
    p.unit = ProgressUnit(hDlg);
    const bool with_cancel = p.with_cancel != 0;
    SetGuiFont(MakeControl(hDlg, plat::WC_STATIC, "Initalizing...", 0x50000081, kProgressTextId));
    HWND bar = MakeControl(hDlg, plat::PROGRESS_CLASS, "", 0x50000001, kProgressBarId);
    if (with_cancel) {
        SetGuiFont(MakeControl(hDlg, plat::WC_BUTTON, "", 0x50000000, kHiddenButtonId));
        SetGuiFont(MakeControl(hDlg, plat::WC_BUTTON, JapaneseTexts() ? "キャンセル" : "&Cancel", 0x50000000,
                               kProgressCancelId));
    }
    plat::SendMessage(bar, plat::PBM_SETRANGE, 0, plat::MAKELPARAM(0, 100));
    plat::SendMessage(bar, plat::PBM_SETBARCOLOR, 0, static_cast<LPARAM>(plat::RGB(255, 0, 0)));
    plat::SendMessage(bar, plat::PBM_SETPOS, 0, 0);
    RECT window{}, client{};
    plat::GetWindowRect(hDlg, &window);
    plat::GetClientRect(hDlg, &client);
    // Frame overhead plus a client area of 15 by 7.1 units; with a unit of 19 the client area is
    // 285 by 134 pixels.
    const int width = (window.right - window.left) - client.right + 15 * p.unit;
    const int height = (window.bottom - window.top) - client.bottom + Trunc(7.1 * p.unit);
    plat::SetWindowPos(hDlg, nullptr, 0, 0, width, height, plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOREDRAW);
    WEQ_CenterOnParent(hDlg);
    // A modal dialog publishes its handle only here, then posts the start command so the worker
    // starts after initialisation returns and the dialog's loop runs.
    if (p.modal) {
        p.dialog = hDlg;
        plat::PostMessage(hDlg, plat::WM_COMMAND, kStartCommand, 0);
    }
}

// If the thread cannot be made, the dialog ends with 0, which OpenModal returns.
void StartWorker(HWND hDlg) {
    ProgressState &p = P();
    // A worker left over from an earlier dialog is let go; it runs on regardless.
    ReleaseEndedWorker(false);
    p.worker = plat::CreateThread(nullptr, 0, WeqModalThreadProc, hDlg, 0, &p.worker_id);
    if (p.worker == nullptr) {
        plat::MessageBox(hDlg, "Can't create WeqModalThreadProc thread !", "Fatal Error in WEQ_Proc",
                         plat::MB_ICONSTOP);
        plat::EndDialog(hDlg, 0);
        p.dialog = nullptr;
    }
}

void OnCommand(HWND hDlg, WPARAM wParam, LPARAM lParam) {
    ProgressState &p = P();
    switch (plat::LOWORD(wParam)) {
    case kProgressCancelId:
        // A dialog made without Cancel ignores the command, even when it is sent directly.
        if (!p.with_cancel) break;
        p.cancel = 1;
        // The modal dialog stays open until the job sees the flag and returns; the modeless one is
        // destroyed at once.
        if (p.modal) {
            plat::SetDlgItemText(hDlg, kProgressTextId,
                                 JapaneseTexts() ? "キャンセル処理中・・・" : "Canceling ...");
        } else {
            weq::CloseProgress();
        }
        break;
    case kStartCommand: StartWorker(hDlg); break;
    case kEndCommand:
        // Waits up to kWorkerWaitMs for the worker. If it has not finished, the dialog still ends
        // with the posted result and the handle stays for the next StartWorker.
        if (p.worker != nullptr && plat::WaitForSingleObject(p.worker, kWorkerWaitMs) == plat::WAIT_OBJECT_0)
            ReleaseEndedWorker(false);
        plat::EndDialog(hDlg, static_cast<INT_PTR>(static_cast<int32_t>(lParam)));
        p.dialog = nullptr;
        break;
    default: break;
    }
}

// Opens the modeless dialog on the caller's thread; reports then pump its messages through
// PumpMessages. Returns 1 when the dialog was made, else 0.
int32_t OpenDialog(HWND owner, const char *caption, int32_t with_cancel) {
    ProgressState &p = P();
    if (owner == nullptr) owner = plat::GetActiveWindow();
    // A refused open leaves the running dialog's settings alone.
    if (p.dialog.load() != nullptr) {
        Refuse(owner, "WEQ Window has already opened!");
        return 0;
    }
    p.with_cancel = with_cancel;
    p.modal = 0;
    p.cancel = 0;
    // The template is needed only while the dialog is being created, so it is freed right after.
    plat::DialogTemplate *tmpl = MakeTemplate(kProgressStyle);
    if (tmpl == nullptr) {
        Refuse(owner, "Can't create the WEQ dialog template !");
        return 0;
    }
    HWND dialog = plat::CreateDialogIndirectParam(GetModuleInstance(), tmpl, owner, WEQ_Proc,
                                                  reinterpret_cast<LPARAM>(caption));
    // Stored even when null, so a dialog that could not be made leaves nothing open.
    p.dialog = dialog;
    FreeTemplate(tmpl);
    return dialog != nullptr ? 1 : 0;
}

}  // namespace

// KVRCMP40 gets the fixed caption and Cancel, KVRDIS40 keeps the caller's caption but always gets
// Cancel, and every other library keeps both settings.
ModalOptions ModalOptionsFor(Library library, const char *caption, int32_t with_cancel) {
    switch (library) {
    case Library::KVRCMP40: return {kBuilderCaption, 1};
    case Library::KVRDIS40: return {caption, 1};
    default: return {caption, with_cancel};
    }
}

// The Japanese button and cancelling texts are used only when the user country is 81.
bool JapaneseTexts() { return plat::GetUserCountry() == 81; }

// Height of a line of the default GUI font plus 2.5 dialog frames, truncated: a 12-pixel font with
// no leading and a 3-pixel frame give 12 + 0 + 7 = 19.
int ProgressUnit(HWND window) {
    plat::HDC dc = plat::GetDC(window);
    plat::HGDIOBJ old = plat::SelectObject(dc, plat::GetStockObject(plat::DEFAULT_GUI_FONT));
    plat::TEXTMETRIC tm{};
    plat::GetTextMetrics(dc, &tm);
    plat::SelectObject(dc, old);
    plat::ReleaseDC(window, dc);
    return tm.tmHeight + tm.tmExternalLeading + Trunc(2.5 * plat::GetSystemMetrics(plat::SM_CYDLGFRAME));
}

// `w` is the client width. With Cancel, the text sits higher and the Cancel button is 5 units
// wide, centred at 5.5 units down: with u = 19 and w = 285 it starts at x = 95. Without Cancel,
// the text and bar move down to fill the space.
void LayoutProgressControls(HWND window, int u, int w, bool with_cancel) {
    HWND text = plat::GetDlgItem(window, kProgressTextId);
    HWND bar = plat::GetDlgItem(window, kProgressBarId);
    if (with_cancel) {
        plat::MoveWindow(text, Trunc(1.25 * u), Trunc(1.25 * u), w - Trunc(2.5 * u), Trunc(2.25 * u), 1);
        plat::MoveWindow(bar, u - 1, 4 * u - 1, w - 2 * u + 2, u + 2, 1);
        plat::MoveWindow(plat::GetDlgItem(window, kProgressCancelId), (w - 5 * u) / 2, Trunc(5.5 * u), 5 * u,
                         Trunc(1.2 * u), 1);
    } else {
        plat::MoveWindow(text, Trunc(1.25 * u), Trunc(1.5 * u), w - Trunc(2.5 * u), Trunc(2.5 * u), 1);
        plat::MoveWindow(bar, u - 1, 5 * u - 1, w - 2 * u + 2, u + 2, 1);
    }
}

namespace {

// A rectangle in the face colour with a shadow band along its top and left
// edges and a highlight band along its bottom and right edges.
void WeqDrawSunkenFrame(plat::HDC dc, int left, int top, int right, int bottom) {
    // The null pen keeps the polygons below free of any outline, so each band is exactly its
    // brush's fill.
    plat::HBRUSH face = plat::CreateSolidBrush(plat::GetSysColor(plat::COLOR_BTNFACE));
    plat::HBRUSH light = plat::CreateSolidBrush(plat::GetSysColor(plat::COLOR_BTNHIGHLIGHT));
    plat::HBRUSH shadow = plat::CreateSolidBrush(plat::GetSysColor(plat::COLOR_BTNSHADOW));
    plat::HGDIOBJ old_pen = plat::SelectObject(dc, plat::GetStockObject(plat::NULL_PEN));
    RECT r{left, top, right, bottom};
    plat::FillRect(dc, &r, face);
    plat::HGDIOBJ old_brush = plat::SelectObject(dc, shadow);
    // Band one pixel wide just outside the left and top edges, from the bottom-left corner round
    // to the top-right one.
    const plat::POINT shade[] = {{left, bottom},    {left, top},           {right, top},
                                 {right + 1, top - 1}, {left - 1, top - 1}, {left - 1, bottom + 1}};
    plat::Polygon(dc, shade, 6);
    plat::SelectObject(dc, light);
    const plat::POINT lit[] = {{left, bottom},          {right, bottom},         {right, top},
                               {right + 1, top - 1}, {right + 1, bottom + 1}, {left - 1, bottom + 1}};
    plat::Polygon(dc, lit, 6);
    // The old brush and pen are selected back before the three brushes are deleted, so none is
    // still selected in the device context when it is deleted.
    plat::SelectObject(dc, old_brush);
    plat::SelectObject(dc, old_pen);
    plat::DeleteObject(face);
    plat::DeleteObject(light);
    plat::DeleteObject(shadow);
}

}  // namespace

void PaintProgressPanel(HWND window, int u, bool with_cancel) {
    plat::PAINTSTRUCT ps{};
    plat::HDC dc = plat::BeginPaint(window, &ps);
    RECT client{};
    plat::GetClientRect(window, &client);
    // The frame ends at 3.5 units down with Cancel and at 4.25 without, matching the layout that
    // keeps the text inside it.
    WeqDrawSunkenFrame(dc, u, u, client.right - u, Trunc((with_cancel ? 3.5 : 4.25) * u));
    plat::EndPaint(window, &ps);
}

int32_t ProcessBar(float fPos) {
    weq::ProgressState &p = weq::P();
    HWND dialog = p.dialog.load();
    if (dialog == nullptr) return weq::GoOn();
    // Out-of-range fractions and NaN fail this test, so they leave the bar and the stored value
    // unchanged but still pump messages.
    if (fPos >= 0.0f && fPos <= 1.0f) {
        p.bar = fPos;
        const float percent = fPos * 100.0f;
        // Rounds half up: 0.995 gives 99.5 + 0.5 = 100, and 0.004 gives 0.9, truncated to 0. The
        // clamp keeps the position within the 0 to 100 range set in InitDialog.
        int pos = static_cast<int>(static_cast<double>(percent) + 0.5);
        pos = pos < 0 ? 0 : (pos > 100 ? 100 : pos);
        plat::SendDlgItemMessage(dialog, weq::kProgressBarId, plat::PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    }
    weq::PumpMessages(dialog, INT_MAX);
    weq::SetWaitCursor();
    return weq::GoOn();
}

int32_t IsProgressOpen() {
    return weq::P().dialog.load() != nullptr ? 1 : 0;
}

void CloseProgress() {
    weq::ProgressState &p = weq::P();
    HWND dialog = p.dialog.load();
    // A modal dialog is left alone; it ends only with its worker.
    if (dialog == nullptr || p.modal) return;
    plat::DestroyWindow(dialog);
    p.dialog = nullptr;
}

int32_t OpenModal(HWND hWnd, const char *lpszCaption, int32_t bCancel, WeqModalCallBack lpCallBack,
                      void *lpData, char *lpBuffer) {
    weq::ProgressState &p = weq::P();
    // The options are chosen before the open-dialog check, and a refused open changes no state.
    const weq::ModalOptions options = weq::ModalOptionsFor(weq::CurrentProfile().library, lpszCaption, bCancel);
    HWND owner = hWnd != nullptr ? hWnd : plat::GetActiveWindow();
    if (p.dialog.load() != nullptr) {
        weq::Refuse(owner, "WEQ Window has already opened!");
        return 0;
    }
    // All the job's state is written before the dialog exists, because the worker started from the
    // dialog reads it.
    p.data = lpData;
    p.modal = 1;
    p.with_cancel = options.with_cancel;
    p.callback = lpCallBack;
    p.buffer = lpBuffer;
    p.cancel = 0;
    plat::DialogTemplate *tmpl = weq::MakeTemplate(weq::kProgressStyle);
    if (tmpl == nullptr) {
        weq::Refuse(owner, "Can't create the WEQ dialog template !");
        return 0;
    }
    // Blocks until the worker's end command, so the result is the job's result, 0 from a failed
    // thread start, or -1 when the dialog could not be made.
    const INT_PTR result = plat::DialogBoxIndirectParam(weq::GetModuleInstance(), tmpl, owner, WEQ_Proc,
                                                        reinterpret_cast<LPARAM>(options.caption));
    weq::FreeTemplate(tmpl);
    // A dialog that could not be made never became the open one.
    if (result == -1) p.dialog = nullptr;
    return static_cast<int32_t>(result);
}

int32_t ProgressMessage(const char *lpszText) {
    HWND dialog = weq::P().dialog.load();
    if (dialog == nullptr) return weq::GoOn();
    // Once cancelled, the text is not replaced, so the "Canceling" text stays until the job
    // returns.
    if (lpszText != nullptr && weq::GoOn()) plat::SetDlgItemText(dialog, weq::kProgressTextId, lpszText);
    weq::PumpMessages(dialog, INT_MAX);
    weq::SetWaitCursor();
    return weq::GoOn();
}

int32_t OpenProgress(HWND hWnd, const char *lpszCaption, int32_t bCancel) {
    return weq::OpenDialog(hWnd, lpszCaption, bCancel);
}

}  // namespace weq

extern "C" {

// Always opens with a Cancel button.
int32_t WEQ_Open(HWND hWnd, const char *lpszCaption) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::OpenProgress(hWnd, lpszCaption, 1);
    });
}

int32_t WEQ_OpenEx(HWND hWnd, const char *lpszCaption, int32_t bCancel) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::OpenProgress(hWnd, lpszCaption, bCancel);
    });
}

int32_t WEQ_OpenModal(HWND hWnd, const char *lpszCaption, int32_t bCancel, WeqModalCallBack lpCallBack,
                      void *lpData, char *lpBuffer) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::OpenModal(hWnd, lpszCaption, bCancel, lpCallBack, lpData, lpBuffer);
    });
}

// The modal dialog belongs to its own loop and ends only with its worker.
void WEQ_Close(void) {
    weq::Guarded(__func__, weq::kNoResult, [&] { weq::CloseProgress(); });
}

int32_t WEQ_IsOpen(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::IsProgressOpen();
    });
}

// Returns 1 for every message it handles, including WM_COMMAND with an unknown id, and 0 for the
// rest.
INT_PTR WEQ_Proc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    return weq::Guarded(__func__, 0, [&]() -> INT_PTR {
        weq::ProgressState &p = weq::P();
        switch (uMsg) {
        case plat::WM_INITDIALOG: weq::InitDialog(hDlg, lParam); return 1;
        case plat::WM_SIZE:
            // The low word of WM_SIZE's lParam is the new client width.
            weq::LayoutProgressControls(hDlg, p.unit, static_cast<int>(plat::LOWORD(static_cast<uintptr_t>(lParam))),
                                        p.with_cancel != 0);
            return 1;
        case plat::WM_PAINT: weq::PaintProgressPanel(hDlg, p.unit, p.with_cancel != 0); return 1;
        case plat::WM_SETCURSOR: weq::SetWaitCursor(); return 1;
        case plat::WM_COMMAND: weq::OnCommand(hDlg, wParam, lParam); return 1;
        default: return 0;
        }
    });
}

int32_t WEQ_Message(const char *lpszText) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::ProgressMessage(lpszText);
    });
}

int32_t WEQ_ProcessBar(float fPos) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::ProcessBar(fPos);
    });
}

// Last in-range fraction passed to the bar; 0 on any failure.
float WEQ_GetProcessBarPos(void) {
    return weq::Guarded(__func__, 0, [&]() -> float {
        return weq::P().bar.load();
    });
}

// Pumps the dialog's messages without changing it and reports whether to go on.
int32_t WEQ_DummyMessage(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        HWND dialog = weq::P().dialog.load();
        if (dialog != nullptr) weq::PumpMessages(dialog, INT_MAX);
        return weq::GoOn();
    });
}

// A null text leaves the text alone, and a negative position leaves the bar alone.
int32_t WEQ_MessageBar(const char *lpszText, double dPos) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        HWND dialog = weq::P().dialog.load();
        if (dialog == nullptr) return weq::GoOn();
        if (lpszText != nullptr) {
            if (weq::GoOn()) plat::SetDlgItemText(dialog, weq::kProgressTextId, lpszText);
            weq::PumpMessages(dialog, INT_MAX);
            weq::SetWaitCursor();
        }
        if (dPos >= 0.0) weq::ProcessBar(static_cast<float>(dPos));
        // The handle is read again, because a Cancel pressed during the pumps above can have
        // closed a modeless dialog.
        weq::PumpMessages(weq::P().dialog.load(), INT_MAX);
        weq::SetWaitCursor();
        return weq::GoOn();
    });
}

}  // extern "C"
