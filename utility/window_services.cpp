/*
 * Window helpers behind the C exports at the end of the file: enabling or disabling the windows
 * owned by a window, or its direct children, through the platform's enumeration calls; placing a
 * window on the work area, on its parent or under the cursor; a bounded message pump; and a shell
 * folder chooser. Enumeration callbacks receive their data as a pointer packed into the LPARAM, so
 * the pointed-to local must live until the synchronous enumeration returns. Each export runs its
 * body through weq::Guarded, named by __func__.
 */
#include "utility/export_guard.h"
#include "utility/window_services.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "WEQ40.h"
#include "platform/ini.h"
#include "platform/ui_dialogs.h"
#include "utility/module_files.h"
#include "utility/text_walk.h"

namespace weq {
namespace {

// The most messages one WEQ_SpinMessageLoop call handles; the rest stay queued for the next call,
// so 1005 waiting messages take two calls (1000, then 5).
constexpr int kPumpLimit = 1000;

// The null check matters because a top-level window's parent is NULL; without it, every parentless
// window would match a NULL owner.
bool BelongsTo(HWND hwnd, HWND owner) {
    if (owner == nullptr) return false;
    return plat::GetParent(hwnd) == owner || plat::GetWindow(hwnd, plat::GW_OWNER) == owner;
}

// `owner` carries the address of an HWND, not the handle itself. Returning 1 keeps the enumeration
// going over every window.
BOOL SetOwnedEnabled(HWND hwnd, LPARAM owner, BOOL enable) {
    const HWND *target = reinterpret_cast<const HWND *>(owner);
    if (target != nullptr && BelongsTo(hwnd, *target)) plat::EnableWindow(hwnd, enable);
    return 1;
}

// Carries the parent and the new state through the single LPARAM of EnumChildWindows.
struct ChildToggle {
    HWND parent;
    BOOL enable;
};

// EnumChildWindows walks every descendant; only the direct children change.
BOOL ToggleDirectChild(HWND hwnd, LPARAM param) {
    const auto *toggle = reinterpret_cast<const ChildToggle *>(param);
    if (plat::GetParent(hwnd) == toggle->parent) plat::EnableWindow(hwnd, toggle->enable);
    return 1;
}

// Reads the current rectangle only to pass the same width and height back; gives 0 when the
// window's rectangle cannot be read.
int MoveKeepingSize(HWND hwnd, int x, int y) {
    RECT r{};
    if (!plat::GetWindowRect(hwnd, &r)) return 0;
    return plat::MoveWindow(hwnd, x, y, r.right - r.left, r.bottom - r.top, 1);
}

// The rectangle starts zeroed, so a failed query yields an empty area rather than garbage.
RECT WorkArea() {
    RECT work{};
    plat::SystemParametersInfo(plat::SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// `data` is the caller's directory buffer. On initialisation a non-empty path becomes the
// preselected folder; on each selection change the chosen path goes into the status line. It
// returns 0 for every message.
int WeqBrowseFolderCallBack(HWND hwnd, UINT msg, LPARAM lparam, LPARAM data) {
    const char *path = reinterpret_cast<const char *>(data);
    if (msg == plat::BFFM_INITIALIZED && path != nullptr && *path != '\0') {
        char selection[plat::MAX_PATH] = {};
        CopyCut(selection, sizeof selection, path);
        plat::SendMessage(hwnd, plat::BFFM_SETSELECTION, 1, reinterpret_cast<LPARAM>(selection));
    } else if (msg == plat::BFFM_SELCHANGED) {
        char chosen[plat::MAX_PATH] = {};
        if (plat::SHGetPathFromIDList(reinterpret_cast<const plat::ITEMIDLIST *>(lparam), chosen)) {
            char status[512];
            // snprintf cuts the status text at 512 bytes if the path is long.
            std::snprintf(status, sizeof status, "現在のﾌｫﾙﾀﾞ: %s", chosen);
            plat::SendMessage(hwnd, plat::BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>(status));
        }
    }
    return 0;
}

}  // namespace

BOOL WeqEnableWindowProc(HWND hwnd, LPARAM owner) { return SetOwnedEnabled(hwnd, owner, 1); }
BOOL WeqDisableWindowProc(HWND hwnd, LPARAM owner) { return SetOwnedEnabled(hwnd, owner, 0); }

// Walks every top-level window of the owner's thread; the owner itself is never changed, because
// it is neither its own parent nor its own owner.
void DisableOwnedWindows(HWND owner) {
    if (owner == nullptr) return;
    plat::EnumThreadWindows(plat::GetWindowThreadProcessId(owner, nullptr), WeqDisableWindowProc,
                            reinterpret_cast<LPARAM>(&owner));
}

void EnableOwnedWindows(HWND owner) {
    if (owner == nullptr) return;
    plat::EnumThreadWindows(plat::GetWindowThreadProcessId(owner, nullptr), WeqEnableWindowProc,
                            reinterpret_cast<LPARAM>(&owner));
}

// Worked values: setting 1, screen 1920, size 400 gives half 960 and (960-400)/2 = 280; setting 2,
// screen 1040, size 300 gives 520 + 110 = 630; other settings give (1920-400)/2 = 760. When the
// size is at least half, setting 1 gives 0 and setting 2 gives screen - size (1920, 960 gives
// 960).
int CenteredPosition(int setting, int screen, int size) {
    const int half = screen / 2;
    switch (setting) {
    case 1: return half > size ? (half - size) / 2 : 0;
    case 2: return half > size ? half + (half - size) / 2 : screen - size;
    default: return (screen - size) / 2;
    }
}

// A paint message is handled like any other: the headless layer removes it
// from the queue when it is taken, so there is nothing left to wait for.
void PumpMessages(HWND dialog, int limit) {
    plat::MSG msg{};
    // Stops at the limit or as soon as the queue is empty; each message is taken off the queue.
    for (int i = 0; i < limit && plat::PeekMessage(&msg, nullptr, 0, 0, plat::PM_REMOVE); ++i) {
        // A message the dialog handles itself is neither translated nor dispatched again.
        if (dialog != nullptr && plat::IsDialogMessage(dialog, &msg)) continue;
        plat::TranslateMessage(&msg);
        plat::DispatchMessage(&msg);
    }
}

void SetWaitCursor() { plat::SetCursor(plat::LoadCursor(nullptr, plat::IDC_WAIT)); }

// No NULL check here, unlike the helpers above: a NULL hWnd still enumerates, but BelongsTo then
// rejects every window. Returns the enumeration's result.
int32_t EnableAssociatedWindows(HWND hWnd, int32_t bEnable) {
    const DWORD thread = plat::GetWindowThreadProcessId(hWnd, nullptr);
    return plat::EnumThreadWindows(thread, bEnable ? weq::WeqEnableWindowProc : weq::WeqDisableWindowProc,
                                   reinterpret_cast<LPARAM>(&hWnd));
}

// Missing keys or a missing INI file give 0, which centres both axes. The positions are computed
// from the work area's width and height only; e.g. HPOS=1, VPOS=2 on 1920 by 1040 with a 400 by
// 300 window puts it at (280, 630).
int32_t CenterMyself(HWND hWnd) {
    char ini[plat::MAX_PATH] = {};
    GetMyIniFile(ini);
    const int hpos = static_cast<int>(plat::GetPrivateProfileInt("CENTER", "HPOS", 0, ini));
    const int vpos = static_cast<int>(plat::GetPrivateProfileInt("CENTER", "VPOS", 0, ini));
    RECT r{};
    if (!plat::GetWindowRect(hWnd, &r)) return 0;
    const RECT work = WorkArea();
    const int x = CenteredPosition(hpos, work.right - work.left, r.right - r.left);
    const int y = CenteredPosition(vpos, work.bottom - work.top, r.bottom - r.top);
    return MoveKeepingSize(hWnd, x, y);
}

// Falls back to the window under the cursor when there is no parent. The left and top clamps come
// before the right and bottom ones, so a window wider than the work area ends flush with its right
// edge. Example on 1920 by 1040: a 400 by 300 window over a parent at (1700, 900) sized 220 by 140
// gets (1610, 820), then is clamped to (1520, 740).
int32_t CenterOnParent(HWND hWnd) {
    if (!plat::IsWindow(hWnd)) return 0;
    HWND reference = plat::GetParent(hWnd);
    if (!plat::IsWindow(reference)) {
        plat::POINT cursor{};
        plat::GetCursorPos(&cursor);
        reference = plat::WindowFromPoint(cursor);
    }
    RECT ref{}, r{};
    if (!plat::IsWindow(reference) || !plat::GetWindowRect(reference, &ref) || !plat::GetWindowRect(hWnd, &r))
        return 0;
    const int w = r.right - r.left, h = r.bottom - r.top;
    int x = ref.left + (ref.right - ref.left - w) / 2;
    int y = ref.top + (ref.bottom - ref.top - h) / 2;
    const RECT work = WorkArea();
    x = std::max(x, static_cast<int>(work.left));
    if (x + w > work.right) x = work.right - w;
    y = std::max(y, static_cast<int>(work.top));
    if (y + h > work.bottom) y = work.bottom - h;
    return MoveKeepingSize(hWnd, x, y);
}

}  // namespace weq

extern "C" {

int32_t WEQ_EnableAssociatedWindows(HWND hWnd, int32_t bEnable) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::EnableAssociatedWindows(hWnd, bEnable);
    });
}

// Only direct children change (see ToggleDirectChild); the system menu's Close item is grayed or
// enabled to match. The enumeration's result is returned.
int32_t WEQ_EnableChildWindows(HWND hWnd, int32_t bEnable) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        weq::ChildToggle toggle{hWnd, bEnable ? 1 : 0};
        const BOOL result = plat::EnumChildWindows(hWnd, weq::ToggleDirectChild, reinterpret_cast<LPARAM>(&toggle));
        plat::EnableMenuItem(plat::GetSystemMenu(hWnd, 0), plat::SC_CLOSE,
                             plat::MF_BYCOMMAND | (bEnable ? plat::MF_ENABLED : plat::MF_GRAYED));
        return result;
    });
}

int32_t WEQ_CenterMyself(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::CenterMyself(hWnd);
    });
}

// Centres the window on the cursor, pulls it back inside the right and bottom of the work area,
// then clamps it to 0. Example: a 400 by 300 window with the cursor at (1900, 1030) gets (1700,
// 880), clamped to (1520, 740).
int32_t WEQ_TrackCursor(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        RECT r{};
        if (!plat::GetWindowRect(hWnd, &r)) return 0;
        plat::POINT cursor{};
        plat::GetCursorPos(&cursor);
        const RECT work = weq::WorkArea();
        const int ww = work.right - work.left, wh = work.bottom - work.top;
        const int w = r.right - r.left, h = r.bottom - r.top;
        int x = cursor.x - w / 2, y = cursor.y - h / 2;
        if (y + h > wh) y = wh - h;
        if (x + w > ww) x = ww - w;
        return weq::MoveKeepingSize(hWnd, std::max(x, 0), std::max(y, 0));
    });
}

int32_t WEQ_CenterOnParent(HWND hWnd) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::CenterOnParent(hWnd);
    });
}

int32_t WEQ_SpinMessageLoop(HWND hDlg, int32_t *lpnFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        weq::PumpMessages(hDlg, weq::kPumpLimit);
        // The flag is read after pumping, so a handler run by the pump may have changed it; 1 when
        // there is no flag.
        return lpnFlag != nullptr ? *lpnFlag : 1;
    });
}

// lpszDir is both the initial selection and the result, written with a MAX_PATH bound. It is
// trimmed before the dialog opens, so even a cancelled choice returns it trimmed. The result is 1
// only when a folder was chosen and turned into a path.
int32_t WEQ_SelectDirNameShell(HWND hWnd, const char *lpszTitle, char *lpszDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpszDir != nullptr) {
            lpszDir[weq::FitLen(lpszDir, 255)] = '\0';
            weq::RemoveTrailingBlanks(lpszDir);
        }
        HWND owner = hWnd != nullptr ? hWnd : plat::GetActiveWindow();
        plat::IMalloc *shell_malloc = nullptr;
        if (plat::SHGetMalloc(&shell_malloc) != plat::S_OK || shell_malloc == nullptr) {
            plat::MessageBox(owner, "Can't get a pointer to the shell's IMalloc interface",
                             "Fatal Error in WEQ_SelectDirNameEx", plat::MB_ICONSTOP);
            return 0;
        }
        char display[plat::MAX_PATH] = {};
        plat::BROWSEINFO info{owner,   nullptr, display, lpszTitle, plat::BIF_RETURNONLYFSDIRS | plat::BIF_STATUSTEXT,
                              weq::WeqBrowseFolderCallBack, reinterpret_cast<LPARAM>(lpszDir), 0};
        plat::ITEMIDLIST *item = plat::SHBrowseForFolder(&info);
        if (item == nullptr) return 0;
        char chosen[plat::MAX_PATH] = {};
        const BOOL have_path = plat::SHGetPathFromIDList(item, chosen);
        // The item list is freed before have_path is tested, so it is also freed when no path
        // could be made from it.
        shell_malloc->Free(item);
        shell_malloc->Release();
        if (!have_path) return 0;
        if (lpszDir != nullptr) weq::CopyCut(lpszDir, plat::MAX_PATH, chosen);
        return 1;
    });
}

// Handles no message: every call returns 0.
INT_PTR WEQ_DirListDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return weq::Guarded(__func__, 0, [&]() -> INT_PTR {
        return 0;
    });
}

}  // extern "C"
