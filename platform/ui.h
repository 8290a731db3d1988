// Headless windows, dialogs and message queues.
//
// A window is an entry in a process-wide registry; its HWND is the entry's id,
// never reused, so a handle that outlives its window only makes calls fail.
// Every thread that creates a window or asks for messages gets a queue. Posted
// messages wait in the queue of the window's thread; a message sent to a window
// of another thread is queued for that thread and the sender waits until it has
// been handled (while waiting, the sender handles messages sent to itself, so two
// threads sending to each other do not deadlock). Nothing is drawn: painting,
// cursors and beeps only leave a record for tests.
#pragma once

#include <cstdint>
#include <string>

#include "platform/process.h"  // SW_* show modes, shared with process start-up
#include "platform/win_types.h"

namespace plat {

// WPARAM, LPARAM and INT_PTR come from the public types.
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using COLORREF = DWORD;
using HMENU = struct HMENU__ *;
using HCURSOR = struct HCURSOR__ *;
using HFONT = struct HFONT__ *;

struct POINT {
    int32_t x;
    int32_t y;
};
static_assert(sizeof(POINT) == 8);

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi) {
    return static_cast<WPARAM>((lo & 0xFFFFu) | ((hi & 0xFFFFu) << 16));
}
constexpr LPARAM MAKELPARAM(unsigned lo, unsigned hi) {
    return static_cast<LPARAM>(static_cast<uint32_t>((lo & 0xFFFFu) | ((hi & 0xFFFFu) << 16)));
}
constexpr unsigned LOWORD(uintptr_t v) { return static_cast<unsigned>(v & 0xFFFFu); }
constexpr unsigned HIWORD(uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFFu); }
constexpr COLORREF RGB(unsigned r, unsigned g, unsigned b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

// Errors of the window calls.
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
inline constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;
inline constexpr DWORD ERROR_INVALID_MSGBOX_STYLE = 1158;
inline constexpr DWORD ERROR_RESOURCE_NOT_FOUND = 1814;

// Messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_USER = 0x0400;

inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;

// Button identifiers and notifications.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;
inline constexpr unsigned BN_CLICKED = 0;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD PBS_SMOOTH = 0x0001;

// Window classes of the standard controls (names compare without case).
inline constexpr const char *WC_BUTTON = "Button";
inline constexpr const char *WC_STATIC = "Static";
inline constexpr const char *WC_EDIT = "Edit";
inline constexpr const char *PROGRESS_CLASS = "msctls_progress32";
inline constexpr const char *WC_DIALOG = "#32770";
inline constexpr const char *WC_LISTVIEW = "SysListView32";  // see platform/ui_listview.h

// Window slots.
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_USER = 16;

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(intptr_t{1});
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t{-1});
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t{-2});

inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;

// Progress bar and button messages.
inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_DELTAPOS = WM_USER + 3;
inline constexpr UINT PBM_SETSTEP = WM_USER + 4;
inline constexpr UINT PBM_STEPIT = WM_USER + 5;
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
inline constexpr UINT PBM_GETRANGE = WM_USER + 7;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;
inline constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;

struct PBRANGE {
    int32_t iLow;
    int32_t iHigh;
};

// System menu.
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;

// Metrics.
inline constexpr UINT SPI_GETWORKAREA = 0x0030;
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;
inline constexpr RECT kWorkArea = {0, 0, 1920, 1040};
// Dialog base units of the fixed dialog font: a dialog unit is 6/4 pixels wide
// and 12/8 pixels high.
inline constexpr int kDialogBaseUnitX = 6;
inline constexpr int kDialogBaseUnitY = 12;

// Cursors and sounds.
inline constexpr uintptr_t IDC_ARROW = 32512;
inline constexpr uintptr_t IDC_WAIT = 32514;
inline constexpr uintptr_t IDC_NO = 32648;
// WM_SETICON's wParam.
inline constexpr WPARAM ICON_SMALL = 0;
inline constexpr WPARAM ICON_BIG = 1;

// Windows ------------------------------------------------------------------

// Creates a window of any class. The standard control classes (Button, Static,
// Edit, msctls_progress32) keep their own data; any other class behaves as a
// plain window. For a child (WS_CHILD) `menu_or_id` carries the control id and
// the position is in the parent's client coordinates.
HWND CreateWindowEx(DWORD ex_style, const char *class_name, const char *text, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu_or_id, HINSTANCE instance, void *param);
BOOL DestroyWindow(HWND hwnd);  // only on the window's own thread
BOOL IsWindow(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);  // TRUE when it was disabled before
BOOL IsWindowEnabled(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);  // TRUE when it was visible before
BOOL IsWindowVisible(HWND hwnd);
HWND GetParent(HWND hwnd);  // the parent of a child, the owner of a popup
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD *process_id);
int GetClassName(HWND hwnd, char *buffer, int size);

BOOL SetWindowText(HWND hwnd, const char *text);
int GetWindowText(HWND hwnd, char *buffer, int size);
int GetWindowTextLength(HWND hwnd);
BOOL SetDlgItemText(HWND dialog, int id, const char *text);
UINT GetDlgItemText(HWND dialog, int id, char *buffer, int size);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam);

LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);  // the former value

BOOL GetWindowRect(HWND hwnd, RECT *rect);  // screen coordinates
BOOL GetClientRect(HWND hwnd, RECT *rect);  // (0, 0, width, height)
BOOL ClientToScreen(HWND hwnd, POINT *point);
BOOL ScreenToClient(HWND hwnd, POINT *point);
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
HWND WindowFromPoint(POINT point);  // the latest visible top-level window there

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM lparam);  // top-level, creation order
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam);       // all descendants

HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetActiveWindow();  // of the calling thread
HWND SetActiveWindow(HWND hwnd);
HWND GetFocus();  // of the calling thread
HWND SetFocus(HWND hwnd);

HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// Only the Close item (SC_CLOSE) exists; the former state, or -1 for any other item.
int EnableMenuItem(HMENU menu, UINT item, UINT flags);

// Metrics, cursor, painting and sounds.
int GetSystemMetrics(int index);
BOOL SystemParametersInfo(UINT action, UINT uparam, void *pvparam, UINT flags);
LONG_PTR GetDialogBaseUnits();
BOOL MapDialogRect(HWND dialog, RECT *rect);
BOOL GetCursorPos(POINT *point);
BOOL SetCursorPos(int x, int y);
// A system cursor (NULL instance, its id), or a cursor a library declared by
// name (its instance, the name's address as the id).
HCURSOR LoadCursor(HINSTANCE instance, uintptr_t id);
HCURSOR SetCursor(HCURSOR cursor);  // the former cursor
// A library's named cursors and icons, its resources: declared once, found by
// LoadCursor and LoadIcon through the library's instance and the name.
enum class ResourceKind { kCursor, kIcon };
void AddNamedResource(HINSTANCE instance, ResourceKind kind, const char *name);
// The name of a named cursor or icon handle; empty for a system one.
std::string ResourceName(uintptr_t handle);
// Mouse capture: while a window holds it, the mouse's moves and releases go to it.
HWND SetCapture(HWND hwnd);  // the former capture
BOOL ReleaseCapture();
HWND GetCapture();
// Check boxes of a dialog.
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL MessageBeep(UINT type);
BOOL InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
void InitCommonControls();

// Messages -----------------------------------------------------------------

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL PostThreadMessage(DWORD thread_id, UINT msg, WPARAM wparam, LPARAM lparam);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Handles the messages sent to this thread, then removes (PM_REMOVE) or only
// looks at the next posted message or due timer. hwnd NULL means any window.
BOOL PeekMessage(MSG *msg, HWND hwnd, UINT min, UINT max, UINT remove);
// Waits for the next message. Never returns 0: the layer has no quit message.
BOOL GetMessage(MSG *msg, HWND hwnd, UINT min, UINT max);
BOOL TranslateMessage(const MSG *msg);
LRESULT DispatchMessage(const MSG *msg);
DWORD GetCurrentUiThreadId();  // the thread id the window calls use (the kernel's)

// Timers run on the injectable clock (plat::GetTickCount64): a due timer yields
// one WM_TIMER when its thread looks for messages and no posted one waits.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, void *timer_proc_unsupported);
// Test hook: the next SetTimer fails (0, no timer made).
void FailNextTimerForTest(bool fail = true);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Dialogs ------------------------------------------------------------------

// One control of an in-memory dialog template; position and size in dialog units.
struct DialogControl {
    const char *class_name;  // "Button", "Static", "Edit", "msctls_progress32", ...
    int32_t id;
    const char *text;
    DWORD style;  // WS_CHILD is implied
    int16_t x, y, cx, cy;
};

// An in-memory dialog template: the window's style, its client size and position
// in dialog units (relative to the owner's client area, or centred on the work
// area with DS_CENTER), caption and controls.
struct DialogTemplate {
    DWORD style;
    DWORD ex_style;
    int16_t x, y, cx, cy;
    const char *caption;
    const DialogControl *controls;
    size_t control_count;
};

// Runs the dialog on the calling thread until EndDialog and returns its result;
// -1 when the dialog cannot be made. The owner is disabled meanwhile.
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate *tmpl, HWND owner, DLGPROC proc,
                               LPARAM param);
// Makes a modeless dialog; its messages arrive through the caller's own loop.
HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate *tmpl, HWND owner, DLGPROC proc,
                               LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
// Keyboard handling of a dialog: Enter presses the default button (IDOK when
// none), Esc gives IDCANCEL. TRUE when the message was for the dialog (and was
// handled or dispatched).
BOOL IsDialogMessage(HWND dialog, MSG *msg);
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

}  // namespace plat
