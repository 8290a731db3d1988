// The window registry: creation, destruction, properties and geometry.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/last_error.h"
#include "platform/lasting.h"
#include "platform/ui_internal.h"

namespace plat {
namespace ui_detail {

// Every table the UI layer uses lives in this one State, guarded by its mu. Find, QueueOf, MyQueue
// and the other lookup helpers here take no lock, so their callers must hold mu.
State &S() {
    static Lasting<State> state;  // outlives the thread-exit cleanups
    return *state;
}

// Returns null for an id that was never registered or has been removed.
std::shared_ptr<Window> Find(uintptr_t id) {
    auto &windows = S().windows;
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : it->second;
}

DWORD CurrentThread() {
    // The OS thread id is read once per thread and then cached.
    thread_local DWORD tid = static_cast<DWORD>(gettid());
    return tid;
}

// Class names match regardless of case.
bool IsControlClass(const std::string &name, const char *cls) { return strcasecmp(name.c_str(), cls) == 0; }

// A child gets only a 1-pixel border, and only with WS_BORDER. A top-level window gets a frame of
// 4 for WS_THICKFRAME, 3 for a dialog frame or a modal dialog, or 1 for a plain border. The
// caption is added to the top inset only: a captioned dialog, whose WS_CAPTION includes
// WS_DLGFRAME, gets {3, 26, 3, 3}.
RECT NonClientInsets(const Window &w) {
    if (w.style & WS_CHILD) {
        int b = (w.style & WS_BORDER) ? 1 : 0;
        return {b, b, b, b};
    }
    int frame = 0;
    if (w.style & WS_THICKFRAME)
        frame = 4;
    else if ((w.style & WS_DLGFRAME) || (w.is_dialog && (w.style & DS_MODALFRAME)))
        frame = 3;
    else if (w.style & WS_BORDER)
        frame = 1;
    // Both WS_CAPTION bits must be set, and the height matches SM_CYCAPTION in GetSystemMetrics.
    int caption = (w.style & WS_CAPTION) == WS_CAPTION ? 23 : 0;
    return {frame, frame + caption, frame, frame};
}

// A child's rect is relative to its parent's client area, so the screen origin of a client area is
// the sum of each rect's origin and left/top inset up to the first top-level window. A bordered
// child at (10,10) inside a captioned dialog at (100,50) gets (10+1+100+3, 10+1+50+26) = (114,
// 87).
POINT ClientOrigin(uintptr_t id) {
    POINT origin{0, 0};
    for (auto w = Find(id); w; w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr) {
        RECT in = NonClientInsets(*w);
        origin.x += w->rect.left + in.left;
        origin.y += w->rect.top + in.top;
        if (!(w->style & WS_CHILD)) break;
    }
    return origin;
}

namespace {

// Unlike Find, a miss here sets ERROR_INVALID_WINDOW_HANDLE.
std::shared_ptr<Window> Get(HWND h) {
    auto w = Find(Id(h));
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Any other class is kNone and is handled by DefWindowProc in CallWindowProcedure.
Control ControlOf(const std::string &cls) {
    if (IsControlClass(cls, WC_BUTTON)) return Control::kButton;
    if (IsControlClass(cls, WC_STATIC)) return Control::kStatic;
    if (IsControlClass(cls, WC_EDIT)) return Control::kEdit;
    if (IsControlClass(cls, PROGRESS_CLASS)) return Control::kProgress;
    if (IsControlClass(cls, WC_LISTVIEW)) return Control::kListView;
    return Control::kNone;
}

// Gives 0 when a parent in the chain no longer exists.
uintptr_t TopLevelOf(uintptr_t id) {
    auto w = Find(id);
    while (w && (w->style & WS_CHILD)) w = Find(w->parent);
    return w ? w->id : 0;
}

// Every window below `id` (children, then their children), in creation order.
void CollectDescendants(uintptr_t id, std::vector<uintptr_t> &out) {
    // Each level scans the whole table, which is kept in id order. Ids only grow, so that order
    // follows creation.
    for (auto &[cid, c] : S().windows)
        if ((c->style & WS_CHILD) && c->parent == id) {
            out.push_back(cid);
            CollectDescendants(cid, out);
        }
}

// Owned windows of the same thread go first, then the window and everything below it.
void CollectDoomed(const Window &w, std::vector<uintptr_t> &out) {
    std::vector<std::shared_ptr<Window>> owned;
    for (auto &[oid, o] : S().windows)
        if (!(o->style & WS_CHILD) && o->owner == w.id && o->thread == w.thread && oid != w.id) owned.push_back(o);
    for (auto &o : owned)
        if (std::find(out.begin(), out.end(), o->id) == out.end()) CollectDoomed(*o, out);
    out.push_back(w.id);
    CollectDescendants(w.id, out);
}

// The active window is per thread, while the foreground window is shared by every thread.
void Activate(uintptr_t id, DWORD thread) {
    auto q = QueueOf(thread);
    if (q) q->active = id;
    S().foreground = id;
}

}  // namespace

// Ids start at next_id and step by 2. The window is bound to the creating thread, and MyQueue
// gives that thread a queue and arms its exit hook, so the window is removed when the thread ends.
// The caller holds the lock.
uintptr_t RegisterWindow(std::shared_ptr<Window> w) {
    auto &s = S();
    w->id = s.next_id;
    s.next_id += 2;
    w->thread = CurrentThread();
    MyQueue();
    s.windows[w->id] = w;
    return w->id;
}

// Only a visible top-level window becomes active and foreground.
void ActivateIfShown(uintptr_t id) {
    auto w = Find(id);
    if (w && w->visible && !(w->style & WS_CHILD)) Activate(id, w->thread);
}

// For a child, parent_or_owner becomes the parent and control_id its id. For any other window, the
// owner is the top-level window above parent_or_owner, so passing a control makes its dialog the
// owner.
std::shared_ptr<Window> NewWindow(DWORD ex_style, const char *class_name, const char *text, DWORD style, RECT rect,
                                  uintptr_t parent_or_owner, int32_t control_id) {
    auto w = std::make_shared<Window>();
    w->class_name = class_name;
    w->control = ControlOf(w->class_name);
    if (w->control == Control::kListView) w->list = std::make_shared<ListData>();
    w->text = text ? text : "";
    w->style = style;
    w->ex_style = ex_style;
    w->enabled = !(style & WS_DISABLED);
    w->visible = (style & WS_VISIBLE) != 0;
    w->topmost = (ex_style & WS_EX_TOPMOST) != 0;
    w->rect = rect;
    if (style & WS_CHILD) {
        w->parent = parent_or_owner;
        w->control_id = control_id;
    } else {
        w->owner = parent_or_owner ? TopLevelOf(parent_or_owner) : 0;
    }
    return w;
}

}  // namespace ui_detail

using namespace ui_detail;

// A child must name an existing parent. For a child, menu_or_id carries the control id. The stored
// rect runs from (x, y) to (x + width, y + height).
HWND CreateWindowEx(DWORD ex_style, const char *class_name, const char *text, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu_or_id, HINSTANCE, void *) {
    if (!class_name || !*class_name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::lock_guard lock(S().mu);
    if ((parent && !Find(Id(parent))) || ((style & WS_CHILD) && !parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto w = NewWindow(ex_style, class_name, text, style, RECT{x, y, x + width, y + height}, Id(parent),
                       static_cast<int32_t>(reinterpret_cast<intptr_t>(menu_or_id)));
    uintptr_t id = RegisterWindow(w);
    ActivateIfShown(id);
    return Handle(id);
}

// Destruction runs in three phases: the doomed windows are collected and marked under the lock,
// WM_DESTROY is sent to each without the lock so procedures may call the API, and then all are
// removed and references to them cleared. Because of the destroying mark, a nested DestroyWindow
// from a WM_DESTROY handler returns TRUE_ and does nothing more.
BOOL DestroyWindow(HWND hwnd) {
    std::vector<uintptr_t> doomed;
    {
        std::lock_guard lock(S().mu);
        auto w = Get(hwnd);
        if (!w) return FALSE_;
        if (w->thread != CurrentThread()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE_;
        }
        if (w->destroying) return TRUE_;
        CollectDoomed(*w, doomed);
        for (uintptr_t id : doomed) Find(id)->destroying = true;
    }
    for (uintptr_t id : doomed) {
        bool alive;
        {
            std::lock_guard lock(S().mu);
            // A window removed while earlier procedures ran, for example by its thread ending,
            // gets no WM_DESTROY.
            alive = Find(id) != nullptr;
        }
        if (alive) CallWindowProcedure(Handle(id), WM_DESTROY, 0, 0);
    }
    std::lock_guard lock(S().mu);
    auto &s = S();
    for (uintptr_t id : doomed) {
        auto w = Find(id);
        if (!w) continue;
        s.windows.erase(id);
        auto q = QueueOf(w->thread);
        if (q) {
            // Activation and foreground pass to the owner if it still exists, and otherwise are
            // cleared.
            if (q->active == id) q->active = Find(w->owner) ? w->owner : 0;
            if (q->focus == id) q->focus = 0;
        }
        if (s.foreground == id) s.foreground = Find(w->owner) ? w->owner : 0;
        if (s.capture == id) s.capture = 0;
        // Whoever still waits on a message sent to the window is released with
        // 0, so a sender is never left waiting on a thread that no longer pumps.
        if (q) {
            // This check runs after the erase, so every queued send whose window is gone is
            // released, including sends to windows removed earlier.
            for (auto it = q->sent.begin(); it != q->sent.end();) {
                if (Find(Id((*it)->hwnd))) {
                    ++it;
                    continue;
                }
                (*it)->done = true;
                (*it)->result = 0;
                WakeThread((*it)->reply_thread);
                it = q->sent.erase(it);
            }
        }
        // The owning thread is woken so that a waiting loop looks at its queue again.
        WakeThread(w->thread);
    }
    return TRUE_;
}

BOOL IsWindow(HWND hwnd) {
    std::lock_guard lock(S().mu);
    return Find(Id(hwnd)) ? TRUE_ : FALSE_;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    std::lock_guard lock(S().mu);
    auto w = Find(Id(hwnd));
    // The walk continues through every WS_CHILD level, so grandchildren count as children too.
    while (w && (w->style & WS_CHILD)) {
        if (w->parent == Id(parent)) return TRUE_;
        w = Find(w->parent);
    }
    return FALSE_;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool was_disabled;
    {
        std::lock_guard lock(S().mu);
        auto w = Get(hwnd);
        if (!w) return FALSE_;
        was_disabled = !w->enabled;
        w->enabled = enable != 0;
    }
    // The return is the previous disabled state, not whether the call succeeded.
    return was_disabled ? TRUE_ : FALSE_;
}

BOOL IsWindowEnabled(HWND hwnd) {
    std::lock_guard lock(S().mu);
    auto w = Find(Id(hwnd));
    return w && w->enabled ? TRUE_ : FALSE_;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    if (!w) return FALSE_;
    bool was = w->visible;
    // Every command except SW_HIDE shows the window, and the return is the previous visibility.
    w->visible = cmd != SW_HIDE;
    if (w->visible) ActivateIfShown(w->id);
    return was ? TRUE_ : FALSE_;
}

BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard lock(S().mu);
    auto w = Find(Id(hwnd));
    return w && w->visible ? TRUE_ : FALSE_;
}

HWND GetParent(HWND hwnd) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    if (!w) return nullptr;
    if (w->style & WS_CHILD) return Handle(w->parent);
    // A popup reports its owner while that owner exists; any other top-level window has no parent.
    if ((w->style & WS_POPUP) && Find(w->owner)) return Handle(w->owner);
    return nullptr;
}

HWND GetWindow(HWND hwnd, UINT relation) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    if (!w) return nullptr;
    auto &windows = S().windows;
    // Siblings of a child share its parent. Siblings of a top-level window are all top-level
    // windows. Order is id order.
    auto sibling = [&](const Window &x) {
        bool child = (w->style & WS_CHILD) != 0;
        return child ? ((x.style & WS_CHILD) && x.parent == w->parent) : !(x.style & WS_CHILD);
    };
    switch (relation) {
    case GW_OWNER: return (w->style & WS_CHILD) || !Find(w->owner) ? nullptr : Handle(w->owner);
    case GW_CHILD:
        for (auto &[id, c] : windows)
            if ((c->style & WS_CHILD) && c->parent == w->id) return Handle(id);
        return nullptr;
    case GW_HWNDFIRST:
        for (auto &[id, c] : windows)
            if (sibling(*c)) return Handle(id);
        return nullptr;
    case GW_HWNDNEXT:
        // upper_bound yields the first window with a larger id.
        for (auto it = windows.upper_bound(w->id); it != windows.end(); ++it)
            if (sibling(*it->second)) return Handle(it->first);
        return nullptr;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND GetDlgItem(HWND dialog, int id) {
    std::lock_guard lock(S().mu);
    if (!Get(dialog)) return nullptr;
    // Only direct children are searched, and the first match in id order wins.
    for (auto &[cid, c] : S().windows)
        if ((c->style & WS_CHILD) && c->parent == Id(dialog) && c->control_id == id) return Handle(cid);
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    return w && (w->style & WS_CHILD) ? w->control_id : 0;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD *process_id) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    if (!w) return 0;
    // Every window reports the current process.
    if (process_id) *process_id = static_cast<DWORD>(getpid());
    return w->thread;
}

int GetClassName(HWND hwnd, char *buffer, int size) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    // The name is truncated to size - 1 characters and the count copied is returned: "Button" with
    // size 4 gives "But" and 3.
    size_t n = std::min(w->class_name.size(), static_cast<size_t>(size - 1));
    memcpy(buffer, w->class_name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

BOOL SetWindowText(HWND hwnd, const char *text) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE_;
    }
    // The text goes through WM_SETTEXT to the window's procedure; for another thread's window the
    // call waits for that thread.
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE_ : FALSE_;
}

// Reads the stored text directly, as the system does for windows of another
// thread, so a reader never waits for a busy window.
int GetWindowText(HWND hwnd, char *buffer, int size) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    // The buffer is emptied when the window is unknown and is truncated as in GetClassName.
    if (!buffer || size <= 0) return 0;
    if (!w) {
        buffer[0] = '\0';
        return 0;
    }
    size_t n = std::min(w->text.size(), static_cast<size_t>(size - 1));
    memcpy(buffer, w->text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int GetWindowTextLength(HWND hwnd) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    return w ? static_cast<int>(w->text.size()) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, const char *text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowText(item, text) : FALSE_;
}

UINT GetDlgItemText(HWND dialog, int id, char *buffer, int size) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        if (buffer && size > 0) buffer[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowText(item, buffer, size));
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wparam, LPARAM lparam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessage(item, msg, wparam, lparam) : 0;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    if (!w) return 0;
    // DWLP_MSGRESULT and DWLP_USER exist only for dialogs. Any other index sets
    // ERROR_INVALID_PARAMETER and returns 0.
    switch (index) {
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ex_style);
    case GWLP_ID: return w->control_id;
    case GWLP_USERDATA: return w->user_data;
    case DWLP_MSGRESULT:
        if (w->is_dialog) return w->msg_result;
        break;
    case DWLP_USER:
        if (w->is_dialog) return w->dlg_user;
        break;
    default: break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    // Returns the old value. A bad index also returns 0, so a caller must read GetLastError to
    // tell it from an old value of 0.
    switch (index) {
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(w->style);
        w->style = static_cast<DWORD>(value);
        break;
    case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(w->ex_style);
        w->ex_style = static_cast<DWORD>(value);
        break;
    case GWLP_ID: old = std::exchange(w->control_id, static_cast<int32_t>(value)); break;
    case GWLP_USERDATA: old = std::exchange(w->user_data, value); break;
    case DWLP_MSGRESULT:
        if (!w->is_dialog) goto bad;
        old = std::exchange(w->msg_result, value);
        break;
    case DWLP_USER:
        if (!w->is_dialog) goto bad;
        old = std::exchange(w->dlg_user, value);
        break;
    default: goto bad;
    }
    return old;
bad:
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

BOOL GetWindowRect(HWND hwnd, RECT *rect) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    if (!w || !rect) return FALSE_;
    *rect = w->rect;
    // A child's stored rect is relative to its parent's client area, so the parent's client origin
    // is added to give screen coordinates.
    if (w->style & WS_CHILD) {
        POINT o = ClientOrigin(w->parent);
        *rect = {rect->left + o.x, rect->top + o.y, rect->right + o.x, rect->bottom + o.y};
    }
    return TRUE_;
}

BOOL GetClientRect(HWND hwnd, RECT *rect) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    if (!w || !rect) return FALSE_;
    // A 200x100 captioned dialog with insets {3, 26, 3, 3} gives a client of 194x71. Negative
    // sizes are clamped to 0.
    RECT in = NonClientInsets(*w);
    int width = w->rect.right - w->rect.left - in.left - in.right;
    int height = w->rect.bottom - w->rect.top - in.top - in.bottom;
    *rect = {0, 0, std::max(width, 0), std::max(height, 0)};
    return TRUE_;
}

BOOL ClientToScreen(HWND hwnd, POINT *point) {
    std::lock_guard lock(S().mu);
    if (!Get(hwnd) || !point) return FALSE_;
    POINT o = ClientOrigin(Id(hwnd));
    point->x += o.x;
    point->y += o.y;
    return TRUE_;
}

BOOL ScreenToClient(HWND hwnd, POINT *point) {
    std::lock_guard lock(S().mu);
    if (!Get(hwnd) || !point) return FALSE_;
    POINT o = ClientOrigin(Id(hwnd));
    point->x -= o.x;
    point->y -= o.y;
    return TRUE_;
}

BOOL SetWindowPos(HWND hwnd, HWND insert_after, int x, int y, int width, int height, UINT flags) {
    bool resized = false;
    {
        std::lock_guard lock(S().mu);
        auto w = Get(hwnd);
        if (!w) return FALSE_;
        RECT r = w->rect;
        // A move keeps the current size, and SWP_NOMOVE keeps the current position.
        if (!(flags & SWP_NOMOVE)) r = {x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
        if (!(flags & SWP_NOSIZE)) {
            r.right = r.left + width;
            r.bottom = r.top + height;
            resized = width != w->rect.right - w->rect.left || height != w->rect.bottom - w->rect.top;
        }
        w->rect = r;
        if (!(flags & SWP_NOZORDER)) {
            if (insert_after == HWND_TOPMOST) w->topmost = true;
            if (insert_after == HWND_NOTOPMOST) w->topmost = false;
        }
        if (flags & SWP_SHOWWINDOW) w->visible = true;
        if (flags & SWP_HIDEWINDOW) w->visible = false;
    }
    // WM_SIZE is sent only when the size changed, after the lock is released, with the client
    // width in the low word and the height in the high word.
    if (resized) {
        RECT c{};
        GetClientRect(hwnd, &c);
        SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(static_cast<unsigned>(c.right), static_cast<unsigned>(c.bottom)));
    }
    return TRUE_;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND WindowFromPoint(POINT p) {
    std::lock_guard lock(S().mu);
    auto &windows = S().windows;
    // Only visible top-level windows are tested, in reverse id order so a later window wins. Right
    // and bottom edges are excluded, and topmost is ignored.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const Window &w = *it->second;
        if ((w.style & WS_CHILD) || !w.visible) continue;
        if (p.x >= w.rect.left && p.x < w.rect.right && p.y >= w.rect.top && p.y < w.rect.bottom)
            return Handle(w.id);
    }
    return nullptr;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM lparam) {
    if (!proc) return FALSE_;
    // Ids are gathered under the lock and the callback runs without it. Windows destroyed in the
    // meantime are skipped, and a false return from the callback stops the walk with FALSE_.
    std::vector<uintptr_t> ids;
    {
        std::lock_guard lock(S().mu);
        for (auto &[id, w] : S().windows)
            if (!(w->style & WS_CHILD) && w->thread == thread_id) ids.push_back(id);
    }
    for (uintptr_t id : ids)
        if (IsWindow(Handle(id)) && !proc(Handle(id), lparam)) return FALSE_;
    return TRUE_;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam) {
    if (!proc) return FALSE_;
    std::vector<uintptr_t> ids;
    {
        std::lock_guard lock(S().mu);
        if (!Get(parent)) return FALSE_;
        // Descendants at every depth are enumerated, not just direct children.
        CollectDescendants(Id(parent), ids);
    }
    for (uintptr_t id : ids)
        if (IsWindow(Handle(id)) && !proc(Handle(id), lparam)) return FALSE_;
    return TRUE_;
}

HWND GetForegroundWindow() {
    std::lock_guard lock(S().mu);
    return Find(S().foreground) ? Handle(S().foreground) : nullptr;
}

BOOL SetForegroundWindow(HWND hwnd) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    if (!w) return FALSE_;
    // A child passes activation up to its top-level window, which is activated on its owning
    // thread's queue.
    uintptr_t top = TopLevelOf(w->id);
    Activate(top, Find(top)->thread);
    return TRUE_;
}

HWND GetActiveWindow() {
    std::lock_guard lock(S().mu);
    auto q = MyQueue();
    return Find(q->active) ? Handle(q->active) : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
    std::lock_guard lock(S().mu);
    auto q = MyQueue();
    auto w = Get(hwnd);
    // Only a window of the calling thread can be made active. The return is the previously active
    // window, or null.
    if (!w || w->thread != q->thread) return nullptr;
    uintptr_t old = Find(q->active) ? q->active : 0;
    Activate(TopLevelOf(w->id), q->thread);
    return Handle(old);
}

HWND GetFocus() {
    std::lock_guard lock(S().mu);
    auto q = MyQueue();
    return Find(q->focus) ? Handle(q->focus) : nullptr;
}

HWND SetFocus(HWND hwnd) {
    std::lock_guard lock(S().mu);
    auto q = MyQueue();
    uintptr_t old = Find(q->focus) ? q->focus : 0;
    // A null hwnd clears the focus. A window of another thread is refused and focus is left
    // unchanged.
    if (hwnd) {
        auto w = Get(hwnd);
        if (!w || w->thread != q->thread) return nullptr;
    }
    q->focus = Id(hwnd);
    return Handle(old);
}

// A window's system menu is named by the window's own id.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    std::lock_guard lock(S().mu);
    auto w = Get(hwnd);
    if (!w) return nullptr;
    // Revert re-enables the close item and returns null.
    if (revert) {
        w->close_item_enabled = true;
        return nullptr;
    }
    return reinterpret_cast<HMENU>(w->id);
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    std::lock_guard lock(S().mu);
    auto w = Find(reinterpret_cast<uintptr_t>(menu));
    // Only SC_CLOSE by command is supported; any other request returns -1. The return is the
    // previous state, MF_ENABLED or MF_GRAYED.
    if (!w || item != SC_CLOSE || (flags & 0x0400 /* by position */)) return -1;
    int old = w->close_item_enabled ? static_cast<int>(MF_ENABLED) : static_cast<int>(MF_GRAYED);
    w->close_item_enabled = (flags & (MF_GRAYED | MF_DISABLED)) == 0;
    return old;
}

int GetSystemMetrics(int index) {
    switch (index) {
    // The frame, border and caption sizes agree with NonClientInsets.
    case SM_CXSCREEN: return kScreenWidth;
    case SM_CYSCREEN: return kScreenHeight;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
    }
}

BOOL SystemParametersInfo(UINT action, UINT, void *pvparam, UINT) {
    // Only SPI_GETWORKAREA is answered.
    if (action != SPI_GETWORKAREA || !pvparam) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    *static_cast<RECT *>(pvparam) = kWorkArea;
    return TRUE_;
}

// X goes in the low word and Y in the high word.
LONG_PTR GetDialogBaseUnits() { return MAKELPARAM(kDialogBaseUnitX, kDialogBaseUnitY); }

BOOL MapDialogRect(HWND dialog, RECT *rect) {
    if (!IsWindow(dialog)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE_;
    }
    if (!rect) return FALSE_;
    // Horizontal units scale by kDialogBaseUnitX / 4 and vertical ones by kDialogBaseUnitY / 8.
    // Integer division truncates each result toward zero.
    rect->left = rect->left * kDialogBaseUnitX / 4;
    rect->right = rect->right * kDialogBaseUnitX / 4;
    rect->top = rect->top * kDialogBaseUnitY / 8;
    rect->bottom = rect->bottom * kDialogBaseUnitY / 8;
    return TRUE_;
}

BOOL GetCursorPos(POINT *point) {
    if (!point) return FALSE_;
    std::lock_guard lock(S().mu);
    *point = S().cursor_pos;
    return TRUE_;
}

BOOL SetCursorPos(int x, int y) {
    std::lock_guard lock(S().mu);
    // The position is clamped to the screen, so (-5, 99999) becomes (0, kScreenHeight - 1).
    S().cursor_pos = {std::clamp(x, 0, kScreenWidth - 1), std::clamp(y, 0, kScreenHeight - 1)};
    return TRUE_;
}

namespace ui_detail {

// The caller holds the lock. A match needs the same instance, kind and exact name, and 0 means not
// found.
uintptr_t FindNamedResource(HINSTANCE instance, ResourceKind kind, const char *name) {
    if (!name) return 0;
    for (auto &[handle, r] : S().resources)
        if (r.instance == instance && r.kind == kind && r.name == name) return handle;
    return 0;
}

}  // namespace ui_detail

void AddNamedResource(HINSTANCE instance, ResourceKind kind, const char *name) {
    std::lock_guard lock(S().mu);
    // Null names and duplicates are ignored, so each name keeps the handle it got first.
    if (!name || FindNamedResource(instance, kind, name)) return;
    auto &s = S();
    s.resources[s.next_resource++] = State::NamedResource{instance, kind, name};
}

std::string ResourceName(uintptr_t handle) {
    std::lock_guard lock(S().mu);
    auto it = S().resources.find(handle);
    // An unknown handle gives an empty string.
    return it == S().resources.end() ? std::string() : it->second.name;
}

// A system cursor's handle is its id; a named cursor's is its entry in the
// resource table.
HCURSOR LoadCursor(HINSTANCE instance, uintptr_t id) {
    // With an instance, an id above 0xFFFF is a pointer to a name. Otherwise only system ids 32512
    // through 32650, with no instance, are accepted.
    if (instance && id > 0xFFFF) {
        std::lock_guard lock(S().mu);
        uintptr_t handle = FindNamedResource(instance, ResourceKind::kCursor, reinterpret_cast<const char *>(id));
        if (!handle) SetLastError(ERROR_RESOURCE_NOT_FOUND);
        return reinterpret_cast<HCURSOR>(handle);
    }
    if (instance || id < 32512 || id > 32650) {
        SetLastError(ERROR_RESOURCE_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR cursor) {
    std::lock_guard lock(S().mu);
    auto &s = S();
    uintptr_t old = s.cursor;
    s.cursor = reinterpret_cast<uintptr_t>(cursor);
    // Every call is logged, even one that sets the same cursor again.
    s.cursor_log.push_back(s.cursor);
    return reinterpret_cast<HCURSOR>(old);
}

HWND SetCapture(HWND hwnd) {
    std::lock_guard lock(S().mu);
    // A null hwnd clears the capture. An unknown window fails and leaves the capture unchanged.
    // The return is the previous capture if it still exists.
    uintptr_t old = Find(S().capture) ? S().capture : 0;
    if (hwnd && !Get(hwnd)) return nullptr;
    S().capture = Id(hwnd);
    return Handle(old);
}

BOOL ReleaseCapture() {
    std::lock_guard lock(S().mu);
    S().capture = 0;
    return TRUE_;
}

HWND GetCapture() {
    std::lock_guard lock(S().mu);
    return Find(S().capture) ? Handle(S().capture) : nullptr;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE_;
    // The call reports TRUE_ whenever the item exists, whatever the button does with the message.
    SendMessage(item, BM_SETCHECK, check, 0);
    return TRUE_;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessage(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL MessageBeep(UINT type) {
    std::lock_guard lock(S().mu);
    // Nothing is sounded; the type is only logged.
    S().beep_log.push_back(type);
    return TRUE_;
}

// Nothing is drawn; a null hwnd is accepted.
BOOL InvalidateRect(HWND hwnd, const RECT *, BOOL) { return hwnd == nullptr || IsWindow(hwnd); }
BOOL UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }
void InitCommonControls() {}

}  // namespace plat
