// Shared state of the headless window system: the window registry and the
// per-thread queues. One mutex guards all of it; no window procedure, hook or
// responder is ever called while it is held.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_gdi.h"

namespace plat::ui_detail {

enum class Control { kNone, kButton, kStatic, kEdit, kProgress, kListView };

// A list view in report view: columns, rows with their item data and states.
struct ListColumn {
    std::string text;
    int width = 0;
    int format = 0;
};
struct ListItem {
    std::string text;
    LPARAM data = 0;
    UINT state = 0;  // LVIS_SELECTED, LVIS_FOCUSED
};
// One row of the latest painting: what the owner drew for it into the list.
struct PaintedRow {
    int item = -1;
    RECT rect{};
    std::vector<GdiRecord> records;  // what was drawn into the row's context
};
struct ListData {
    std::vector<ListColumn> columns;
    std::vector<ListItem> items;
    int top = 0;
    int row_height = 0;  // 0 until measured
    int pressed = -1;    // the row the left button went down on
    std::vector<PaintedRow> painted;
};

struct Timer {
    UINT_PTR id;
    UINT period;
    uint64_t due;
};

struct Window {
    uintptr_t id = 0;
    std::string class_name;
    Control control = Control::kNone;
    std::string text;
    DWORD style = 0;
    DWORD ex_style = 0;
    bool enabled = true;
    bool visible = false;
    bool topmost = false;
    bool close_item_enabled = true;
    bool destroying = false;  // DestroyWindow under way (WM_DESTROY may call it again)
    uintptr_t parent = 0;  // children only
    uintptr_t owner = 0;   // top-level only
    RECT rect{};           // children: parent's client coordinates; others: screen
    DWORD thread = 0;
    LONG_PTR user_data = 0;
    LONG_PTR dlg_user = 0;
    LONG_PTR msg_result = 0;
    int32_t control_id = 0;
    // Dialogs.
    bool is_dialog = false;
    DLGPROC dlgproc = nullptr;
    bool ended = false;
    INT_PTR end_result = 0;
    // Controls.
    int32_t pb_low = 0, pb_high = 100, pb_pos = 0, pb_step = 10;
    COLORREF bar_color = CLR_DEFAULT;
    WPARAM check = BST_UNCHECKED;
    std::vector<Timer> timers;
    uintptr_t small_icon = 0, big_icon = 0;
    std::shared_ptr<ListData> list;  // list views only
};

struct SentMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    bool done = false;
    LRESULT result = 0;
    DWORD reply_thread = 0;
};

struct ThreadQueue {
    DWORD thread = 0;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::condition_variable cv;
    uintptr_t active = 0;
    uintptr_t focus = 0;
    bool shift_down = false;  // as the last input message taken says
};

enum class ReportKind { kText, kProgressPos };

struct State {
    std::mutex mu;
    std::map<uintptr_t, std::shared_ptr<Window>> windows;  // ordered by creation
    std::map<DWORD, std::shared_ptr<ThreadQueue>> queues;
    uintptr_t next_id = 0x10010;
    uintptr_t foreground = 0;
    POINT cursor_pos{960, 520};
    uintptr_t cursor = IDC_ARROW;
    std::vector<uintptr_t> cursor_log;
    std::vector<UINT> beep_log;
    uintptr_t capture = 0;
    bool fail_next_timer = false;
    // Named cursors and icons of the libraries: (instance, kind, name) by handle.
    struct NamedResource {
        HINSTANCE instance;
        ResourceKind kind;
        std::string name;
    };
    std::map<uintptr_t, NamedResource> resources;
    uintptr_t next_resource = 0x7F000;
    // Called (without the lock) after a child control's text or a progress bar's
    // position changed, on the thread that changed it.
    std::function<void(HWND, ReportKind)> report_hook;
};

State &S();  // the process-wide state, never destroyed

std::shared_ptr<Window> Find(uintptr_t id);  // under S().mu; null when gone
inline uintptr_t Id(HWND h) { return reinterpret_cast<uintptr_t>(h); }
inline HWND Handle(uintptr_t id) { return reinterpret_cast<HWND>(id); }
DWORD CurrentThread();
std::shared_ptr<ThreadQueue> QueueOf(DWORD thread);  // under S().mu
std::shared_ptr<ThreadQueue> MyQueue();              // under S().mu; makes it when missing
bool IsControlClass(const std::string &name, const char *cls);

// The size of the frame and caption around a window's client area.
RECT NonClientInsets(const Window &w);
// Screen position of the client origin.
POINT ClientOrigin(uintptr_t id);  // under S().mu

// Calls the window's procedure on the calling thread (which must own it).
LRESULT CallWindowProcedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// The built-in behaviour of a standard control.
LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// Default dialog handling when the dialog procedure returned 0.
LRESULT DefDlgHandling(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// Takes the next message for this thread, handling sent ones first. Waits when
// `wait`, until a message comes or `stop` (checked under the lock) holds.
bool NextMessage(MSG *msg, HWND filter, UINT min, UINT max, bool remove, bool wait,
                 const std::function<bool()> &stop);
void WakeThread(DWORD thread);  // under S().mu

// Window records: made by NewWindow, entered by RegisterWindow (under S().mu).
std::shared_ptr<Window> NewWindow(DWORD ex_style, const char *class_name, const char *text, DWORD style, RECT rect,
                                  uintptr_t parent_or_owner, int32_t control_id);
uintptr_t RegisterWindow(std::shared_ptr<Window> w);
void ActivateIfShown(uintptr_t id);  // under S().mu

// Makes a dialog from a template and runs its WM_INITDIALOG; shows it when the
// template says so or when it is modal.
HWND MakeDialog(const DialogTemplate *t, HWND owner, DLGPROC proc, LPARAM param, bool modal);

// The built-in list view (ui_listview.cpp).
LRESULT ListViewProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
// A named resource's handle, 0 when the library declared none such (under S().mu).
uintptr_t FindNamedResource(HINSTANCE instance, ResourceKind kind, const char *name);

// Fires the report hook when one is set.
void Report(HWND control, ReportKind kind);

}  // namespace plat::ui_detail
