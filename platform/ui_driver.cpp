// The test driver: reads the registry directly and presses through messages.
#include "platform/ui_driver.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/clipboard.h"
#include "platform/lasting.h"
#include "platform/ui_gdi.h"
#include "platform/ui_input.h"
#include "platform/ui_internal.h"
#include "platform/ui_listview.h"

namespace plat::uitest {
namespace {

using namespace ui_detail;

// Shared state for the scripted answers and the report-triggered press. Every field is read and
// written under mu, which is separate from the window registry's S().mu.
struct DriverState {
    std::mutex mu;
    // Counters indexed by the Reports value: kAny counts every report, and the other two count
    // only their own kind.
    int reports[3] = {0, 0, 0};  // by Reports
    // The 1-based report number at which press_id is pressed. It is cleared when it fires, so each
    // arming presses at most once.
    int press_at = 0;            // 0 = not armed
    int press_id = 0;
    Reports press_on = Reports::kAny;
    // Called after each report with the control, whether it was a progress-position report, and
    // the running total.
    std::function<void(HWND, bool, int)> hook;
    std::deque<int> box_answers;
    std::deque<std::optional<std::string>> file_answers;
    std::deque<std::optional<std::string>> folder_answers;
    // Popup ids that JournalPopup hands out in order.
    std::deque<UINT> popup_picks;
    std::vector<PopupRequest> popups;
};

DriverState &Drv() {
    static Lasting<DriverState> state;
    return *state;
}

// Climbs parents from a control while the window is a child and not a dialog, so a nested control
// resolves to its dialog. A top-level window is its own dialog, and an unknown handle gives null.
HWND DialogOf(HWND control) {
    std::lock_guard lock(S().mu);
    auto w = Find(Id(control));
    while (w && (w->style & WS_CHILD) && !w->is_dialog) w = Find(w->parent);
    return w ? Handle(w->id) : nullptr;
}

// Runs for every control report once installed as the registry's report_hook. It counts the
// report, fires the armed press when its number is reached, then calls the test's hook.
void OnReport(HWND control, ReportKind kind) {
    int count;
    int press_id = 0;
    std::function<void(HWND, bool, int)> hook;
    {
        std::lock_guard lock(Drv().mu);
        auto &d = Drv();
        // Progress positions count as kProgress, and every other kind counts as kText.
        Reports kind_of = kind == ReportKind::kProgressPos ? Reports::kProgress : Reports::kText;
        count = ++d.reports[static_cast<int>(Reports::kAny)];
        int of_kind = ++d.reports[static_cast<int>(kind_of)];
        // Chooses which counter the armed number is compared with. With press_on kText and
        // press_at 3, the third text report presses even if progress reports came in between.
        int armed = d.press_on == Reports::kAny ? count : (d.press_on == kind_of ? of_kind : 0);
        if (d.press_at && armed == d.press_at) {
            press_id = Drv().press_id;
            Drv().press_at = 0;
        }
        // The hook is copied so that it can run after the lock is dropped.
        hook = Drv().hook;
    }
    // The press is sent outside Drv().mu, because the dialog's handler may report again and
    // re-enter this function.
    if (press_id) {
        HWND dialog = DialogOf(control);
        HWND button = dialog ? GetDlgItem(dialog, press_id) : nullptr;
        // A missing or disabled button is skipped silently, and the press is still used up because
        // press_at was already cleared.
        if (button && IsWindowEnabled(button))
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(press_id), BN_CLICKED),
                        reinterpret_cast<LPARAM>(button));
    }
    if (hook) hook(control, kind == ReportKind::kProgressPos, count);
}

// Routes every control report into OnReport. PressAtReport and SetReportHook call it so their
// setup takes effect even without an earlier Reset.
void InstallReportHook() {
    std::lock_guard lock(S().mu);
    S().report_hook = OnReport;
}

// Returns the child of dialog with the given control id. The caller must hold S().mu, because this
// walks the registry without locking.
std::shared_ptr<Window> Item(HWND dialog, int id) {
    for (auto &[cid, c] : S().windows)
        if ((c->style & WS_CHILD) && c->parent == Id(dialog) && c->control_id == id) return c;
    return nullptr;
}

// Reads one field of a dialog item under the registry lock, or returns otherwise when there is no
// such item.
template <class T, class F>
T ReadItem(HWND dialog, int id, T otherwise, F read) {
    std::lock_guard lock(S().mu);
    auto c = Item(dialog, id);
    return c ? read(*c) : otherwise;
}

template <class T, class F>
T ReadWindow(HWND hwnd, T otherwise, F read) {
    std::lock_guard lock(S().mu);
    auto w = Find(Id(hwnd));
    return w ? read(*w) : otherwise;
}

// The popup responder the driver keeps: journals the popup and takes the next pick.
UINT JournalPopup(const PopupRequest &request) {
    std::lock_guard lock(Drv().mu);
    auto &d = Drv();
    d.popups.push_back(request);
    if (d.popup_picks.empty()) return 0;
    UINT pick = d.popup_picks.front();
    d.popup_picks.pop_front();
    return pick;
}

// Posts a mouse message as if the user clicked at a client point. The cursor is first moved to the
// matching screen point, and lParam carries the client coordinates. Returns false when hwnd cannot
// be mapped to the screen.
bool PostMouse(HWND hwnd, UINT message, WPARAM button, POINT at, bool shift) {
    POINT screen = at;
    if (!ClientToScreen(hwnd, &screen)) return false;
    SetCursorPos(screen.x, screen.y);
    WPARAM keys = button | (shift ? MK_SHIFT : 0);
    return PostMessage(hwnd, message, keys,
                       MAKELPARAM(static_cast<unsigned>(at.x), static_cast<unsigned>(at.y))) != 0;
}

}  // namespace

// Puts the driver and the platform back into a fresh state between tests. It destroys the calling
// thread's top-level windows, clears the counters, queues and journals, and reinstates the default
// responders.
void Reset() {
    std::vector<HWND> mine;
    {
        std::lock_guard lock(S().mu);
        for (auto &[id, w] : S().windows)
            if (!(w->style & WS_CHILD) && w->thread == CurrentThread()) mine.push_back(Handle(id));
    }
    for (HWND h : mine)
        if (IsWindow(h)) DestroyWindow(h);
    {
        std::lock_guard lock(Drv().mu);
        auto &d = Drv();
        std::fill(std::begin(d.reports), std::end(d.reports), 0);
        d.press_at = 0;
        d.press_id = 0;
        d.press_on = Reports::kAny;
        d.hook = nullptr;
        d.box_answers.clear();
        d.file_answers.clear();
        d.folder_answers.clear();
        d.popup_picks.clear();
        d.popups.clear();
    }
    {
        std::lock_guard lock(S().mu);
        auto &s = S();
        // The report hook is reinstalled so counting keeps working after Reset.
        s.report_hook = OnReport;
        s.cursor_log.clear();
        s.beep_log.clear();
        s.cursor = IDC_ARROW;
        s.cursor_pos = {960, 520};
        s.capture = 0;
        s.fail_next_timer = false;
    }
    SetMessageBoxResponder(nullptr);
    SetFileDialogResponder(nullptr);
    SetFolderDialogResponder(nullptr);
    // Popups are still journaled, and with no queued picks they answer 0.
    SetPopupResponder(JournalPopup);
    ResetClipboardForTest();
    ClearDialogJournals();
    ClearDrawnTextsForTest();
}

std::vector<HWND> TopLevelWindows() {
    std::lock_guard lock(S().mu);
    std::vector<HWND> out;
    for (auto &[id, w] : S().windows)
        if (!(w->style & WS_CHILD)) out.push_back(Handle(id));
    return out;
}

// Walks the registry backwards from its last entry, so with several matches the last one in
// registry order is returned. A null class or caption, or a zero thread, matches any window.
HWND FindWindow(const char *class_name, const char *caption, DWORD thread) {
    std::lock_guard lock(S().mu);
    auto &windows = S().windows;
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const Window &w = *it->second;
        if (w.style & WS_CHILD) continue;
        if (class_name && !IsControlClass(w.class_name, class_name)) continue;
        if (caption && w.text != caption) continue;
        if (thread && w.thread != thread) continue;
        return Handle(w.id);
    }
    return nullptr;
}

// Polls the condition with a one-millisecond sleep between checks. The timeout counts sleeps
// rather than clock time, so a timeout of 3 checks up to four times and a timeout of 0 checks
// once.
bool WaitUntil(const std::function<bool()> &condition, uint32_t timeout_ms) {
    for (uint32_t waited = 0;; ++waited) {
        if (condition()) return true;
        if (waited >= timeout_ms) return false;
        usleep(1000);
    }
}

// Returns null when no matching top-level window appears before the timeout.
HWND WaitForWindow(const char *class_name, const char *caption, uint32_t timeout_ms) {
    HWND found = nullptr;
    WaitUntil([&] { return (found = FindWindow(class_name, caption)) != nullptr; }, timeout_ms);
    return found;
}

std::vector<HWND> Controls(HWND dialog) {
    std::lock_guard lock(S().mu);
    std::vector<HWND> out;
    for (auto &[id, c] : S().windows)
        if ((c->style & WS_CHILD) && c->parent == Id(dialog)) out.push_back(Handle(id));
    return out;
}

std::string Text(HWND hwnd) {
    return ReadWindow(hwnd, std::string(), [](const Window &w) { return w.text; });
}

std::string ControlText(HWND dialog, int id) {
    return ReadItem(dialog, id, std::string(), [](const Window &c) { return c.text; });
}

// Returns -1 when the item is missing or is not a progress bar.
int ProgressPos(HWND dialog, int id) {
    return ReadItem(dialog, id, -1, [](const Window &c) { return c.control == Control::kProgress ? c.pb_pos : -1; });
}

// Returns {0, 0} when the item is missing.
PBRANGE ProgressRange(HWND dialog, int id) {
    return ReadItem(dialog, id, PBRANGE{0, 0}, [](const Window &c) { return PBRANGE{c.pb_low, c.pb_high}; });
}

COLORREF BarColor(HWND dialog, int id) {
    return ReadItem(dialog, id, CLR_DEFAULT, [](const Window &c) { return c.bar_color; });
}

bool IsEnabled(HWND dialog, int id) {
    return ReadItem(dialog, id, false, [](const Window &c) { return c.enabled; });
}

bool IsVisible(HWND dialog, int id) {
    return ReadItem(dialog, id, false, [](const Window &c) { return c.visible; });
}

bool IsClosed(HWND hwnd) { return !IsWindow(hwnd); }

bool IsCloseItemEnabled(HWND hwnd) {
    return ReadWindow(hwnd, false, [](const Window &w) { return w.close_item_enabled; });
}

bool IsTopmost(HWND hwnd) {
    return ReadWindow(hwnd, false, [](const Window &w) { return w.topmost; });
}

// Focus is kept per thread queue, so this returns the focus of hwnd's thread. It returns null if
// that focused window no longer exists.
HWND FocusOf(HWND hwnd) {
    std::lock_guard lock(S().mu);
    auto w = Find(Id(hwnd));
    auto q = w ? QueueOf(w->thread) : nullptr;
    return q && Find(q->focus) ? Handle(q->focus) : nullptr;
}

RECT WindowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

RECT ClientRect(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}

bool HasTimer(HWND hwnd, UINT_PTR id) {
    return ReadWindow(hwnd, false, [id](const Window &w) {
        return std::any_of(w.timers.begin(), w.timers.end(), [id](const Timer &t) { return t.id == id; });
    });
}

// Posts the BN_CLICKED notification straight to the dialog, bypassing the button's own handling.
// It refuses items that are missing, are not buttons, or are disabled. ClickButton instead posts
// BM_CLICK to the button itself.
bool PressButton(HWND dialog, int id) {
    HWND button;
    {
        std::lock_guard lock(S().mu);
        auto c = Item(dialog, id);
        if (!c || c->control != Control::kButton || !c->enabled) return false;
        button = Handle(c->id);
    }
    return PostMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED),
                       reinterpret_cast<LPARAM>(button)) != 0;
}

// lParam 1 is a repeat count of one.
bool PressKey(HWND dialog, WPARAM virtual_key) { return PostMessage(dialog, WM_KEYDOWN, virtual_key, 1) != 0; }

// Refuses when the window's close item is disabled.
bool PressClose(HWND hwnd) {
    if (!IsCloseItemEnabled(hwnd)) return false;
    return PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0) != 0;
}

int ReportCount(Reports which) {
    std::lock_guard lock(Drv().mu);
    return Drv().reports[static_cast<int>(which)];
}

// Arms a single press of button id at the n-th report of the given kind. Counting starts from this
// call, since all counters are zeroed, and an n of 0 or below disarms.
void PressAtReport(int n, int id, Reports which) {
    InstallReportHook();
    std::lock_guard lock(Drv().mu);
    auto &d = Drv();
    std::fill(std::begin(d.reports), std::end(d.reports), 0);
    d.press_at = n > 0 ? n : 0;
    d.press_id = id;
    d.press_on = which;
}

void SetReportHook(std::function<void(HWND, bool, int)> hook) {
    InstallReportHook();
    std::lock_guard lock(Drv().mu);
    Drv().hook = std::move(hook);
}

// Replaces any earlier queue. Once the queue runs dry, boxes answer their default button, just as
// without a responder.
void AnswerMessageBoxes(std::vector<int> answers) {
    {
        std::lock_guard lock(Drv().mu);
        Drv().box_answers.assign(answers.begin(), answers.end());
    }
    SetMessageBoxResponder([](const MessageBoxRequest &request) {
        std::lock_guard lock(Drv().mu);
        auto &q = Drv().box_answers;
        if (q.empty()) return DefaultMessageBoxAnswer(request.style);
        int answer = q.front();
        q.pop_front();
        return answer;
    });
}

// Each queued value answers one dialog in turn; a nullopt entry and an empty queue both cancel.
void AnswerFileDialogs(std::vector<std::optional<std::string>> answers) {
    {
        std::lock_guard lock(Drv().mu);
        Drv().file_answers.assign(answers.begin(), answers.end());
    }
    SetFileDialogResponder([](const FileDialogRequest &) -> std::optional<std::string> {
        std::lock_guard lock(Drv().mu);
        auto &q = Drv().file_answers;
        if (q.empty()) return std::nullopt;
        auto answer = q.front();
        q.pop_front();
        return answer;
    });
}

// Works like AnswerFileDialogs, but for the folder browser.
void AnswerFolderDialogs(std::vector<std::optional<std::string>> answers) {
    {
        std::lock_guard lock(Drv().mu);
        Drv().folder_answers.assign(answers.begin(), answers.end());
    }
    SetFolderDialogResponder([](const FolderDialogRequest &) -> std::optional<std::string> {
        std::lock_guard lock(Drv().mu);
        auto &q = Drv().folder_answers;
        if (q.empty()) return std::nullopt;
        auto answer = q.front();
        q.pop_front();
        return answer;
    });
}

bool PostClick(HWND hwnd, Mouse button, POINT at, bool shift) {
    return button == Mouse::kLeft ? PostMouse(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at, shift)
                                  : PostMouse(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, at, shift);
}

bool PostDoubleClick(HWND hwnd, Mouse button, POINT at, bool shift) {
    return button == Mouse::kLeft ? PostMouse(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at, shift)
                                  : PostMouse(hwnd, WM_RBUTTONDBLCLK, MK_RBUTTON, at, shift);
}

// Restores the journaling responder before queueing, so the picks are used even after a test
// installed its own responder.
void PickPopupItems(std::vector<UINT> ids) {
    SetPopupResponder(JournalPopup);
    std::lock_guard lock(Drv().mu);
    Drv().popup_picks.assign(ids.begin(), ids.end());
}

std::vector<PopupRequest> PopupJournal() {
    std::lock_guard lock(Drv().mu);
    return Drv().popups;
}

std::string ClipboardText() { return ClipboardTextForTest(); }

std::vector<uintptr_t> CursorLog() {
    std::lock_guard lock(S().mu);
    return S().cursor_log;
}

std::vector<UINT> Beeps() {
    std::lock_guard lock(S().mu);
    return S().beep_log;
}

// ICON_SMALL gives the small icon, and any other value gives the big one.
uintptr_t WindowIcon(HWND hwnd, WPARAM which) {
    return ReadWindow(hwnd, uintptr_t{0}, [which](const Window &w) { return which == ICON_SMALL ? w.small_icon : w.big_icon; });
}

std::vector<SoundRecord> Sounds() { return SoundJournalForTest(); }

// Keeps only blits aimed at a window; records without an hwnd are left out.
std::vector<GdiRecord> Blits() {
    std::vector<GdiRecord> out;
    for (const GdiRecord &r : GdiRecordsForTest())
        if (r.kind == GdiRecord::kBlit && r.hwnd) out.push_back(r);
    return out;
}

void FailNextTimer() { FailNextTimerForTest(true); }
void FailNextMemoryContext() { FailNextMemoryDcForTest(true); }

// Posts BM_CLICK to the button, so the click passes through the button before the dialog hears of
// it.
bool ClickButton(HWND dialog, int id) {
    HWND button;
    {
        std::lock_guard lock(S().mu);
        auto c = Item(dialog, id);
        if (!c || c->control != Control::kButton || !c->enabled) return false;
        button = Handle(c->id);
    }
    return PostMessage(button, BM_CLICK, 0, 0) != 0;
}

bool IsChecked(HWND dialog, int id) {
    return ReadItem(dialog, id, false, [](const Window &c) { return c.check == BST_CHECKED; });
}

namespace {

// Like ReadItem, but reads the item's list data, returning otherwise when the item has none.
template <class T, class F>
T ReadList(HWND dialog, int id, T otherwise, F read) {
    std::lock_guard lock(S().mu);
    auto c = Item(dialog, id);
    return c && c->list ? read(*c->list) : otherwise;
}

// Returns null unless the item exists and has list data.
HWND ListOf(HWND dialog, int id) {
    std::lock_guard lock(S().mu);
    auto c = Item(dialog, id);
    return c && c->list ? Handle(c->id) : nullptr;
}

// Packs a client point into lParam through uint16_t, so negative coordinates keep their low 16
// bits; for example, x = -1 becomes 0xFFFF.
LPARAM ClientPoint(POINT p) {
    return MAKELPARAM(static_cast<unsigned>(static_cast<uint16_t>(p.x)), static_cast<unsigned>(static_cast<uint16_t>(p.y)));
}

// The deepest visible window at the screen point.
HWND WindowAt(POINT screen) {
    HWND top = WindowFromPoint(screen);
    if (!top) return nullptr;
    std::lock_guard lock(S().mu);
    uintptr_t found = Id(top);
    // Descends one level per pass. Each pass looks for a visible child of the current window whose
    // rectangle, offset by the parent's client origin, holds the point. The descent stops when no
    // child does, and right and bottom edges are excluded.
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (auto &[cid, c] : S().windows) {
            if (!(c->style & WS_CHILD) || c->parent != found || !c->visible) continue;
            POINT o = ClientOrigin(found);
            RECT r = c->rect;
            if (screen.x >= r.left + o.x && screen.x < r.right + o.x && screen.y >= r.top + o.y &&
                screen.y < r.bottom + o.y) {
                found = cid;
                deeper = true;
                break;
            }
        }
    }
    return Handle(found);
}

// The window holding mouse capture gets the message; otherwise the deepest window under the point
// gets it. Returns false when there is neither.
bool SendMouse(UINT message, POINT screen, WPARAM keys) {
    SetCursorPos(screen.x, screen.y);
    HWND target = GetCapture();
    if (!target) target = WindowAt(screen);
    if (!target) return false;
    POINT p = screen;
    ScreenToClient(target, &p);
    SendMessage(target, message, keys, ClientPoint(p));
    return true;
}

// A row's rectangle in screen coordinates; false when the list has no such row.
bool RowOnScreen(HWND list, int row, RECT *out) {
    RECT r{};
    // LVM_GETITEMRECT answers in the list's client coordinates, so both corners are mapped to the
    // screen.
    if (!SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r))) return false;
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ClientToScreen(list, &a);
    ClientToScreen(list, &b);
    *out = {a.x, a.y, b.x, b.y};
    return true;
}

}  // namespace

std::vector<ListColumnShown> ListColumns(HWND dialog, int id) {
    return ReadList(dialog, id, std::vector<ListColumnShown>(), [](const ListData &l) {
        std::vector<ListColumnShown> out;
        for (const ListColumn &c : l.columns) out.push_back({c.text, c.width, c.format});
        return out;
    });
}

// Returns -1 when the item has no list.
int ListItemCount(HWND dialog, int id) {
    return ReadList(dialog, id, -1, [](const ListData &l) { return static_cast<int>(l.items.size()); });
}

// Returns -1 when the item has no list.
int ListTopIndex(HWND dialog, int id) {
    return ReadList(dialog, id, -1, [](const ListData &l) { return l.top; });
}

std::vector<int> SelectedListRows(HWND dialog, int id) {
    return ReadList(dialog, id, std::vector<int>(), [](const ListData &l) {
        std::vector<int> out;
        for (size_t i = 0; i < l.items.size(); ++i)
            if (l.items[i].state & LVIS_SELECTED) out.push_back(static_cast<int>(i));
        return out;
    });
}

// Returns 0 for a row out of range, as well as for a missing list.
LPARAM ListItemData(HWND dialog, int id, int row) {
    return ReadList(dialog, id, LPARAM{0}, [row](const ListData &l) {
        return row >= 0 && row < static_cast<int>(l.items.size()) ? l.items[static_cast<size_t>(row)].data : 0;
    });
}

// Forces a paint so the painted rows reflect the current state, then rebuilds each painted row
// from its drawing records.
std::vector<ListRowDrawn> ListRowsAsDrawn(HWND dialog, int id) {
    HWND list = ListOf(dialog, id);
    if (!list) return {};
    SendMessage(list, WM_PAINT, 0, 0);
    return ReadList(dialog, id, std::vector<ListRowDrawn>(), [](const ListData &l) {
        std::vector<ListRowDrawn> out;
        for (const PaintedRow &p : l.painted) {
            ListRowDrawn row{p.item, {}, false, false, false, 0};
            // Row numbers outside the item range stay unselected.
            if (p.item >= 0 && p.item < static_cast<int>(l.items.size()))
                row.selected = (l.items[static_cast<size_t>(p.item)].state & LVIS_SELECTED) != 0;
            for (const GdiRecord &r : p.records) {
                if (r.kind == GdiRecord::kText) row.cells.push_back(r.text);
                if (r.kind == GdiRecord::kInvert) row.inverted = true;
                // A grey RGB(192, 192, 192) fill, either as a plain fill or as a rectangle's fill,
                // marks the row greyed.
                if ((r.kind == GdiRecord::kFill && r.color == RGB(192, 192, 192)) ||
                    (r.kind == GdiRecord::kRectangle && r.fill == RGB(192, 192, 192)))
                    row.greyed = true;
                if (r.kind == GdiRecord::kLine && r.width >= 3) {
                    const int y = r.from.y;
                    row.drop_line = std::abs(y - p.rect.top) <= std::abs(y - p.rect.bottom) ? 1 : 2;
                }
            }
            out.push_back(std::move(row));
        }
        return out;
    });
}

bool SendMouseMove(POINT screen, bool left_down) { return SendMouse(WM_MOUSEMOVE, screen, left_down ? MK_LBUTTON : 0); }

bool SendMouseRelease(POINT screen) { return SendMouse(WM_LBUTTONUP, screen, 0); }

// Sends a press and release at one pixel inside the row's left edge, halfway down. They go
// straight to the list without moving the cursor. Returns false when there is no list or no such
// row.
bool SelectListRow(HWND dialog, int id, int row) {
    HWND list = ListOf(dialog, id);
    RECT r{};
    if (!list || !SendMessage(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)))
        return false;
    SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(POINT{r.left + 1, (r.top + r.bottom) / 2}));
    SendMessage(list, WM_LBUTTONUP, 0, ClientPoint(POINT{r.left + 1, (r.top + r.bottom) / 2}));
    return true;
}

// Drags a row onto another row, or outside the list, and releases it. Returns false when the list
// or either needed row is missing.
bool DragListRow(HWND dialog, int id, int row, int onto, DropAt where) {
    HWND list = ListOf(dialog, id);
    RECT from{}, target{};
    if (!list || !RowOnScreen(list, row, &from)) return false;
    if (where != DropAt::kOutside && !RowOnScreen(list, onto, &target)) return false;
    // Press on the row and move a little: the list starts the drag.
    POINT press{from.left + 2, (from.top + from.bottom) / 2};
    // The press goes to the list in client coordinates, while the cursor is moved in screen
    // coordinates.
    POINT client = press;
    ScreenToClient(list, &client);
    SetCursorPos(press.x, press.y);
    SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(client));
    SendMessage(list, WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(POINT{client.x + 1, client.y + 1}));
    POINT drop{};
    if (where == DropAt::kOutside) {
        // Outside means 10 pixels to the right of the list's window, halfway down.
        RECT r = WindowRect(list);
        drop = {r.right + 10, (r.top + r.bottom) / 2};
    } else {
        // The drop point lies a quarter of the row height in from the top or bottom edge. With h
        // 16, the upper half drops at top + 4 and the lower at top + 11.
        const int h = target.bottom - target.top;
        drop = {target.left + 2, target.top + (where == DropAt::kUpperHalf ? h / 4 : h - 1 - h / 4)};
    }
    // These go through SendMouse, so the window holding capture during the drag receives them even
    // outside the list.
    SendMouseMove(drop, true);
    SendMouseRelease(drop);
    return true;
}

}  // namespace plat::uitest
