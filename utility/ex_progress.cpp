// The Ex progress windows: each runs on a user-interface thread of its own and
// is addressed by its handle, so several may be open at once. Opening is
// serialised by a semaphore that guards the fields handed to the new thread.
#include <atomic>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "WEQ40.h"
#include "platform/handle.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "platform/ui.h"
#include "platform/ui_gdi.h"
#include "utility/export_guard.h"
#include "utility/logs.h"
#include "utility/module_instance.h"
#include "utility/page_alloc.h"
#include "utility/progress.h"
#include "utility/window_services.h"

namespace weq {
namespace {

// Bits of nStyle: placement at the cursor, centring on the owner, or centring in the work area
// when neither of the first two is set; no Cancel; bar only, placed at the caller's rectangle; and
// a red bar.
constexpr int32_t kOnCursor = 0x01;
constexpr int32_t kOnOwner = 0x02;
constexpr int32_t kInWorkArea = 0x04;
constexpr int32_t kNoCancel = 0x10;
constexpr int32_t kBarOnly = 0x20;
constexpr int32_t kRedBar = 0x100;
// Limit both for waiting on the opening right in WEQ_ExOpen and for waiting on the end of a
// window's thread in WEQ_ExClose.
constexpr DWORD kOpenWaitMs = 30000;
// The opener looks at its own messages this often while the new window starts.
constexpr DWORD kOpenPumpMs = 10;
// Size of the allocation the dialog template is built in; the static_assert in the thread
// procedure checks that the template fits.
constexpr size_t kTemplateBlockSize = 82;
constexpr char kLogFolder[] = "TOOLS\\WEQ";

// The open in progress; written by the opener under the semaphore before the
// window's thread starts, read by that thread while the opener waits.
struct ExOpening {
    // Manual-reset event, set by the new dialog on kStartCommand; null outside an open, so a late
    // start command finds nothing to set.
    std::atomic<HANDLE> start_event{nullptr};
    // Copied onto the window's user data in WM_INITDIALOG; after that each window reads its own
    // copy through StyleOf, so the next open may overwrite this field.
    std::atomic<int32_t> style{0};
    // Not atomic: written before CreateThread and read on the new thread only while the opener
    // still waits, so thread creation orders the accesses.
    RECT rect{};
    // Set in WM_INITDIALOG; stays null when the thread ends without making a window.
    std::atomic<HWND> new_window{nullptr};
};

// One instance per process, shared by every open; only the semaphore keeps two opens from writing
// it at once.
ExOpening &X() {
    static ExOpening opening;
    return opening;
}

// Made on the first open and kept for the life of the process; NULL when the
// system refused it, and then opens go on unserialised.
HANDLE OpeningSemaphore() {
    // Binary semaphore (initial and maximum count 1). It is not owned by a thread, so a second
    // open from the same thread waits like any other.
    static HANDLE semaphore = plat::CreateSemaphore(nullptr, 1, 1, nullptr);
    return semaphore;
}

// The threads of the open windows, each kept with its window until a close has
// seen it end. A window closed some other way leaves its entry until the next
// open finds the thread ended.
struct ExThreads {
    std::mutex mu;
    std::vector<std::pair<HWND, HANDLE>> list;
};

ExThreads &Threads() {
    static ExThreads threads;
    return threads;
}

// Before adding, drops entries whose window is gone and whose thread has ended, closing their
// handles; an entry whose window is gone but whose thread still runs is kept.
void KeepThread(HWND window, HANDLE thread) {
    ExThreads &t = Threads();
    std::lock_guard lock(t.mu);
    std::erase_if(t.list, [](const std::pair<HWND, HANDLE> &entry) {
        if (plat::IsWindow(entry.first) || plat::WaitForSingleObject(entry.second, 0) != plat::WAIT_OBJECT_0)
            return false;
        plat::CloseHandle(entry.second);
        return true;
    });
    t.list.emplace_back(window, thread);
}

// Removes the window's entry and hands its thread handle to the caller, who must close it; null
// when the window has no entry.
HANDLE TakeThread(HWND window) {
    ExThreads &t = Threads();
    std::lock_guard lock(t.mu);
    for (auto it = t.list.begin(); it != t.list.end(); ++it)
        if (it->first == window) {
            HANDLE thread = it->second;
            t.list.erase(it);
            return thread;
        }
    return nullptr;
}

// Waits for any of the handles while the calling thread's own messages are
// handled, so that its windows stay alive; the wait's result, WAIT_TIMEOUT
// after about `limit_ms` (INFINITE: no limit).
DWORD PumpWhileWaiting(const HANDLE *handles, DWORD count, DWORD limit_ms) {
    // Time is counted by adding kOpenPumpMs per round rather than by measuring, so pumping time is
    // not counted; with a 30000 ms limit the wait gives up after about 3000 rounds of at least 10
    // ms each.
    for (DWORD waited = 0;; waited += kOpenPumpMs) {
        PumpMessages(nullptr, 1000);
        const DWORD r = plat::WaitForMultipleObjects(count, handles, 0, kOpenPumpMs);
        if (r != plat::WAIT_TIMEOUT || (limit_ms != plat::INFINITE && waited >= limit_ms)) return r;
    }
}

void Log(const char *text) { WeqWriteLogLine(GetModuleInstance(), kLogLocal, kLogFolder, text, 1); }

// The style is kept on the window itself, so each open window keeps its own bits after X() is
// reused.
int32_t StyleOf(HWND hwnd) { return static_cast<int32_t>(plat::GetWindowLongPtr(hwnd, plat::GWLP_USERDATA)); }

// Controls are made with zero size and are placed by the layout on WM_SIZE or by
// WEQ_ExResetProcessPosition; the id travels in the menu argument, as Win32 child windows take it.
HWND MakeControl(HWND dialog, const char *cls, const char *text, int id) {
    return plat::CreateWindowEx(0, cls, text, 0x50000000 | (id == kProgressTextId ? 0x81 : 0) |
                                                  (id == kProgressBarId ? 0x01 : 0),
                                0, 0, 0, 0, dialog, reinterpret_cast<plat::HMENU>(static_cast<intptr_t>(id)),
                                GetModuleInstance(), nullptr);
}

void SetGuiFont(HWND control) {
    plat::SendMessage(control, plat::WM_SETFONT, reinterpret_cast<WPARAM>(plat::GetStockObject(plat::DEFAULT_GUI_FONT)),
                      0);
}

// Runs in WM_INITDIALOG on the window's thread; the bar gets the range 0 to 100. The system menu's
// Close is greyed, and a close request is turned into Cancel in the dialog procedure.
void WeqExCreateControls(HWND hwnd) {
    const int32_t style = StyleOf(hwnd);
    plat::EnableMenuItem(plat::GetSystemMenu(hwnd, 0), plat::SC_CLOSE, plat::MF_BYCOMMAND | plat::MF_GRAYED);
    const int u = ProgressUnit(hwnd);
    HWND text = MakeControl(hwnd, plat::WC_STATIC, "Initalizing...", kProgressTextId);
    plat::SetWindowText(text, "Initializing ...");
    HWND bar = MakeControl(hwnd, plat::PROGRESS_CLASS, "", kProgressBarId);
    plat::SendMessage(bar, plat::PBM_SETRANGE, 0, plat::MAKELPARAM(0, 100));
    plat::SendMessage(bar, plat::PBM_SETPOS, 0, 0);
    if (style & kRedBar) plat::SendMessage(bar, plat::PBM_SETBARCOLOR, 0, static_cast<LPARAM>(plat::RGB(255, 0, 0)));
    HWND hidden = MakeControl(hwnd, plat::WC_BUTTON, "", kHiddenButtonId);
    HWND cancel = MakeControl(hwnd, plat::WC_BUTTON, JapaneseTexts() ? "キャンセル" : "&Cancel", kProgressCancelId);
    SetGuiFont(text);
    SetGuiFont(hidden);
    SetGuiFont(cancel);
    // The bar-only form takes the opener's rectangle, still held in X() because the opener is
    // waiting under the semaphore, and skips the sizing and placement below.
    if (style & kBarOnly) {
        WEQ_ExResetProcessPosition(hwnd, &X().rect);
        return;
    }
    RECT window{}, client{};
    plat::GetWindowRect(hwnd, &window);
    plat::GetClientRect(hwnd, &client);
    // The client area becomes 15u by 7.1u whatever the frame; with u = 19 that is 285 by 134, as
    // int truncates 134.9.
    const int width = (window.right - window.left) - client.right + 15 * u;
    const int height = (window.bottom - window.top) - client.bottom + static_cast<int>(7.1 * u);
    plat::SetWindowPos(hwnd, nullptr, 0, 0, width, height, plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOREDRAW);
    if (style & kOnCursor)
        WEQ_TrackCursor(hwnd);
    else if ((style & kOnOwner) || !(style & kInWorkArea))
        WEQ_CenterOnParent(hwnd);
    else
        WEQ_CenterMyself(hwnd);
}

// Called on WM_SIZE with the client width; the bar-only form is laid out only by
// WEQ_ExResetProcessPosition.
void WeqExLayoutControls(HWND hwnd, int width) {
    const int32_t style = StyleOf(hwnd);
    if (style & kBarOnly) return;
    LayoutProgressControls(hwnd, ProgressUnit(hwnd), width, (style & kNoCancel) == 0);
}

void WeqExPaint(HWND hwnd) {
    const int32_t style = StyleOf(hwnd);
    if (style & kBarOnly) return;
    PaintProgressPanel(hwnd, ProgressUnit(hwnd), (style & kNoCancel) == 0);
}

// Cancel disables the Cancel button, which is the state WEQ_ExGetStatus reports, and leaves the
// window open; with kNoCancel it changes nothing. kEndCommand ends the modal loop, after which the
// thread frees its template and ends.
void OnExCommand(HWND hwnd, unsigned id) {
    switch (id) {
    case kProgressCancelId:
        if (StyleOf(hwnd) & kNoCancel) return;
        plat::EnableWindow(plat::GetDlgItem(hwnd, kProgressCancelId), 0);
        plat::EnableMenuItem(plat::GetSystemMenu(hwnd, 0), plat::SC_CLOSE, plat::MF_BYCOMMAND | plat::MF_GRAYED);
        plat::SetDlgItemText(hwnd, kProgressTextId, JapaneseTexts() ? "終了処理中..." : "Closing...");
        return;
    case kStartCommand:
        if (HANDLE event = X().start_event.load()) plat::SetEvent(event);
        return;
    case kEndCommand: plat::EndDialog(hwnd, 1); return;
    default: return;
    }
}

INT_PTR WeqExDialogProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case plat::WM_INITDIALOG:
        plat::InitCommonControls();
        // Stored before the controls are made; the opener reads it only after the start event or
        // the thread's end.
        X().new_window = hwnd;
        plat::SetWindowLongPtr(hwnd, plat::GWLP_USERDATA, X().style.load());
        WeqExCreateControls(hwnd);
        // Posted, not sent, so the opener is released only once the modal loop is running.
        plat::PostMessage(hwnd, plat::WM_COMMAND, kStartCommand, 0);
        return 0;
    case plat::WM_SIZE: WeqExLayoutControls(hwnd, static_cast<int>(plat::LOWORD(static_cast<uintptr_t>(lparam)))); return 0;
    case plat::WM_PAINT: WeqExPaint(hwnd); return 0;
    // Returning 1 keeps the wait cursor in place of the class cursor.
    case plat::WM_SETCURSOR: SetWaitCursor(); return 1;
    case plat::WM_SYSCOMMAND:
        // The low four bits of the command are masked off, as Win32 requires, before comparing
        // with SC_CLOSE.
        if ((wparam & 0xFFF0) == plat::SC_CLOSE) plat::PostMessage(hwnd, plat::WM_COMMAND, kProgressCancelId, 0);
        return 0;
    case plat::WM_COMMAND: OnExCommand(hwnd, plat::LOWORD(wparam)); return 1;
    default: return 0;
    }
}

// Runs the modal dialog on this thread; the argument is the owner given to WEQ_ExOpen. If the
// template cannot be allocated or the dialog cannot be made, the thread ends without a window and
// the opener is woken by the thread handle.
DWORD WEQ_ExThreadProcRegular(void *owner) {
    void *block = weq::AllocMem(kTemplateBlockSize);
    if (block == nullptr) {
        Log("Can't allocate the dialog template, in WEQ_ExThreadProcRegular");
        return 0;
    }
    // The bar-only form gets different template style bits from the framed form.
    const DWORD style = (X().style.load() & kBarOnly) ? 0x90000000u : 0x90C80080u;
    static_assert(sizeof(plat::DialogTemplate) <= kTemplateBlockSize);
    // Built in place in the page allocation and destroyed explicitly before the block is freed.
    auto *tmpl = new (block) plat::DialogTemplate{style, 0, 0, 0, 0, 0, nullptr, nullptr, 0};
    plat::DialogBoxIndirectParam(GetModuleInstance(), tmpl, static_cast<HWND>(owner), WeqExDialogProc, 0);
    tmpl->~DialogTemplate();
    weq::FreeMem(block);
    return 0;
}

// A null semaphore means opens run unserialised, so there is nothing to release.
void Release(HANDLE semaphore) {
    if (semaphore != nullptr) plat::ReleaseSemaphore(semaphore, 1, nullptr);
}

}  // namespace
}  // namespace weq

extern "C" {

// Each exit after the semaphore wait releases it. On a timeout the open fails with a log line and
// nothing is made.
HWND WEQ_ExOpen(HWND hWnd, const char *lpszCaption, const RECT *lpRect, int32_t nStyle) {
    return weq::Guarded(__func__, nullptr, [&]() -> HWND {
        using namespace weq;
        if ((nStyle & kBarOnly) && lpRect == nullptr) {
            Log("lpBarRect in WEQ_ExOpen, must not be NULL !");
            return nullptr;
        }
        HANDLE semaphore = OpeningSemaphore();
        if (semaphore != nullptr && plat::WaitForSingleObject(semaphore, kOpenWaitMs) != plat::WAIT_OBJECT_0) {
            Log("Time out in waiting for the execution right, in WEQ_ExOpen");
            return nullptr;
        }
        HANDLE event = plat::CreateEvent(nullptr, 1, 0, nullptr);
        if (event == nullptr) {
            Log("Can't create the waiting event for the weq dialog, in WEQ_ExOpen");
            Release(semaphore);
            return nullptr;
        }
        ExOpening &x = X();
        // All fields are written before CreateThread so that the new thread sees this open's
        // values.
        x.style = nStyle;
        x.new_window = nullptr;
        x.rect = lpRect != nullptr ? *lpRect : RECT{};
        plat::ResetEvent(event);
        x.start_event = event;
        HANDLE thread = plat::CreateThread(nullptr, 0, WEQ_ExThreadProcRegular, hWnd, 0, nullptr);
        if (thread == nullptr) {
            Log("Can't create the WEQ_ExThreadProcRegular thread, in WEQ_ExOpen");
            x.start_event = nullptr;
            plat::CloseHandle(event);
            Release(semaphore);
            return nullptr;
        }
        // Until the window is ready, or its thread has ended without making one,
        // the caller's own windows stay alive.
        const HANDLE waits[2] = {event, thread};
        // Wakes on the start event or on the thread ending; the result is not used, because
        // new_window decides success.
        PumpWhileWaiting(waits, 2, plat::INFINITE);
        // Cleared before the handle is closed so that a later start command finds no event.
        x.start_event = nullptr;
        plat::CloseHandle(event);
        HWND window = x.new_window.load();
        // Covers both a thread that ended without a window and a window already destroyed.
        if (window == nullptr || !plat::IsWindow(window)) {
            Log("The current weq window handle is invalid, in WEQ_ExOpenRegular");
            plat::CloseHandle(thread);
            Release(semaphore);
            return nullptr;
        }
        plat::SetWindowText(window, lpszCaption);
        // The thread handle is kept for WEQ_ExClose; the semaphore goes last, once X() is no
        // longer needed.
        KeepThread(window, thread);
        Release(semaphore);
        return window;
    });
}

// Returns 1 even when the thread does not end within the limit; the timeout is only logged.
int32_t WEQ_ExClose(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!plat::IsWindow(hWnd)) return 0;
        // Called on the window's own thread, a wait for that thread's end could not finish, so it
        // is skipped.
        const bool own_thread = plat::GetWindowThreadProcessId(hWnd, nullptr) == plat::GetCurrentThreadId();
        // Taken before the close so that a sweep in KeepThread cannot close the handle while it is
        // still needed here.
        HANDLE thread = weq::TakeThread(hWnd);
        // Sent across threads, this returns once the window's thread has handled kEndCommand.
        plat::SendMessage(hWnd, plat::WM_COMMAND, weq::kEndCommand, 0);
        // The close returns once the window's thread has ended, so nothing of
        // ours runs after it; the caller's own windows stay alive meanwhile.
        if (thread != nullptr && !own_thread &&
            weq::PumpWhileWaiting(&thread, 1, weq::kOpenWaitMs) == plat::WAIT_TIMEOUT)
            weq::Log("Time out in waiting for the end of the weq window thread, in WEQ_ExClose");
        if (thread != nullptr) plat::CloseHandle(thread);
        return 1;
    });
}

// Any valid window gives 1, including a cancelled progress window that is still open.
int32_t WEQ_ExIsOpen(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return plat::IsWindow(hWnd) ? 1 : 0;
    });
}

// 1 only while the Cancel button exists and is enabled; the kNoCancel form keeps an enabled,
// zero-sized button, so it reports 1.
int32_t WEQ_ExGetStatus(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!plat::IsWindow(hWnd)) return 0;
        HWND cancel = plat::GetDlgItem(hWnd, weq::kProgressCancelId);
        return cancel != nullptr && plat::IsWindowEnabled(cancel) ? 1 : 0;
    });
}

// Fraction to percent, rounded and clamped: 0.426 gives 43.1 and so 43; 1.7 gives 170.5 and so
// 100; -0.3 and NaN give 0. A cancelled or closed window is left untouched and gives 0.
int32_t WEQ_ExProcessBar(HWND hWnd, double dPos) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!WEQ_ExGetStatus(hWnd)) return 0;
        const double v = dPos * 100.0 + 0.5;
        const int pos = !(v >= 0.0) ? 0 : (v >= 100.0 ? 100 : static_cast<int>(v));
        plat::SendDlgItemMessage(hWnd, weq::kProgressBarId, plat::PBM_SETPOS, static_cast<WPARAM>(pos), 0);
        WEQ_SpinMessageLoop(nullptr, nullptr);
        return 1;
    });
}

int32_t WEQ_ExMessage(HWND hWnd, const char *lpszText) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!WEQ_ExGetStatus(hWnd)) return 0;
        plat::SetDlgItemText(hWnd, weq::kProgressTextId, lpszText);
        WEQ_SpinMessageLoop(nullptr, nullptr);
        return 1;
    });
}

// A null text skips the text and a negative position skips the bar. The result is the status after
// the last spin, so a Cancel pressed meanwhile shows up as 0.
int32_t WEQ_ExMessageBar(HWND hWnd, const char *lpszText, double dPos) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszText != nullptr) {
            if (!WEQ_ExGetStatus(hWnd)) return 0;
            plat::SetDlgItemText(hWnd, weq::kProgressTextId, lpszText);
            WEQ_SpinMessageLoop(nullptr, nullptr);
        }
        if (dPos >= 0.0 && !WEQ_ExProcessBar(hWnd, dPos)) return 0;
        WEQ_SpinMessageLoop(nullptr, nullptr);
        return WEQ_ExGetStatus(hWnd);
    });
}

// The kNoCancel form returns 1 here even though its window ignores the command.
int32_t WEQ_ExSetCancel(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!WEQ_ExGetStatus(hWnd)) return 0;
        plat::SendMessage(hWnd, plat::WM_COMMAND, weq::kProgressCancelId, 0);
        return 1;
    });
}

// Framed windows are left where they are and give 1. The rectangle is treated as inclusive:
// {10,20,209,39} gives a window 200 wide and 20 high, a Cancel 4 x 19 = 76 wide at x 124 and a bar
// 124 wide.
int32_t WEQ_ExResetProcessPosition(HWND hWnd, const RECT *lpRect) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!plat::IsWindow(hWnd)) return 0;
        const int32_t style = weq::StyleOf(hWnd);
        if (!(style & weq::kBarOnly)) return 1;
        if (lpRect == nullptr) return 0;
        const int w = lpRect->right - lpRect->left + 1;
        const int h = lpRect->bottom - lpRect->top;
        plat::MoveWindow(hWnd, lpRect->left, lpRect->top, w, h + 1, 1);
        HWND cancel = plat::GetDlgItem(hWnd, weq::kProgressCancelId);
        HWND bar = plat::GetDlgItem(hWnd, weq::kProgressBarId);
        if (style & weq::kNoCancel) {
            plat::MoveWindow(cancel, 0, 0, 0, 0, 0);
            plat::MoveWindow(bar, 0, 0, w, h + 1, 1);
        } else {
            const int k = static_cast<int>(4.0 * h);
            plat::MoveWindow(cancel, w - k, 0, k, h + 1, 0);
            plat::MoveWindow(bar, 0, 0, w - k, h + 1, 1);
        }
        return 1;
    });
}

// The style stored at WM_INITDIALOG; 0 for a window that is gone.
int32_t WEQ_ExGetStyle(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return plat::IsWindow(hWnd) ? weq::StyleOf(hWnd) : 0;
    });
}

}  // extern "C"
