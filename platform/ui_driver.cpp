// The test driver: reads the registry directly and presses through messages.
#include "platform/ui_driver.h"

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>

#include "platform/clipboard.h"
#include "platform/ui_gdi.h"
#include "platform/ui_input.h"
#include "platform/ui_internal.h"

namespace plat::uitest {
namespace {

using namespace ui_detail;

struct DriverState {
    std::mutex mu;
    int reports[3] = {0, 0, 0};  // by Reports
    int press_at = 0;            // 0 = not armed
    int press_id = 0;
    Reports press_on = Reports::kAny;
    std::function<void(HWND, bool, int)> hook;
    std::deque<int> box_answers;
    std::deque<std::optional<std::string>> file_answers;
    std::deque<std::optional<std::string>> folder_answers;
    std::deque<UINT> popup_picks;
    std::vector<PopupRequest> popups;
};

DriverState &Drv() {
    static DriverState *state = new DriverState;
    return *state;
}

HWND DialogOf(HWND control) {
    std::lock_guard lock(S().mu);
    auto w = Find(Id(control));
    while (w && (w->style & WS_CHILD) && !w->is_dialog) w = Find(w->parent);
    return w ? Handle(w->id) : nullptr;
}

void OnReport(HWND control, ReportKind kind) {
    int count;
    int press_id = 0;
    std::function<void(HWND, bool, int)> hook;
    {
        std::lock_guard lock(Drv().mu);
        auto &d = Drv();
        Reports kind_of = kind == ReportKind::kProgressPos ? Reports::kProgress : Reports::kText;
        count = ++d.reports[static_cast<int>(Reports::kAny)];
        int of_kind = ++d.reports[static_cast<int>(kind_of)];
        int armed = d.press_on == Reports::kAny ? count : (d.press_on == kind_of ? of_kind : 0);
        if (d.press_at && armed == d.press_at) {
            press_id = Drv().press_id;
            Drv().press_at = 0;
        }
        hook = Drv().hook;
    }
    if (press_id) {
        HWND dialog = DialogOf(control);
        HWND button = dialog ? GetDlgItem(dialog, press_id) : nullptr;
        if (button && IsWindowEnabled(button))
            SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(press_id), BN_CLICKED),
                        reinterpret_cast<LPARAM>(button));
    }
    if (hook) hook(control, kind == ReportKind::kProgressPos, count);
}

void InstallReportHook() {
    std::lock_guard lock(S().mu);
    S().report_hook = OnReport;
}

std::shared_ptr<Window> Item(HWND dialog, int id) {
    for (auto &[cid, c] : S().windows)
        if ((c->style & WS_CHILD) && c->parent == Id(dialog) && c->control_id == id) return c;
    return nullptr;
}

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

bool PostMouse(HWND hwnd, UINT message, WPARAM button, POINT at, bool shift) {
    POINT screen = at;
    if (!ClientToScreen(hwnd, &screen)) return false;
    SetCursorPos(screen.x, screen.y);
    WPARAM keys = button | (shift ? MK_SHIFT : 0);
    return PostMessage(hwnd, message, keys,
                       MAKELPARAM(static_cast<unsigned>(at.x), static_cast<unsigned>(at.y))) != 0;
}

}  // namespace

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
        s.report_hook = OnReport;
        s.cursor_log.clear();
        s.beep_log.clear();
        s.cursor = IDC_ARROW;
        s.cursor_pos = {960, 520};
    }
    SetMessageBoxResponder(nullptr);
    SetFileDialogResponder(nullptr);
    SetFolderDialogResponder(nullptr);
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

bool WaitUntil(const std::function<bool()> &condition, uint32_t timeout_ms) {
    for (uint32_t waited = 0;; ++waited) {
        if (condition()) return true;
        if (waited >= timeout_ms) return false;
        usleep(1000);
    }
}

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

int ProgressPos(HWND dialog, int id) {
    return ReadItem(dialog, id, -1, [](const Window &c) { return c.control == Control::kProgress ? c.pb_pos : -1; });
}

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

bool PressKey(HWND dialog, WPARAM virtual_key) { return PostMessage(dialog, WM_KEYDOWN, virtual_key, 1) != 0; }

bool PressClose(HWND hwnd) {
    if (!IsCloseItemEnabled(hwnd)) return false;
    return PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0) != 0;
}

int ReportCount(Reports which) {
    std::lock_guard lock(Drv().mu);
    return Drv().reports[static_cast<int>(which)];
}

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

}  // namespace plat::uitest
