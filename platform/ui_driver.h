// Test driver of the headless UI (test-only; no library calls it).
//
// Tests find the windows a subsystem opened, read their controls, press their
// buttons, script the answers of message boxes and file or folder dialogs, and
// read the journal of every box shown. Presses made from the test's thread are
// posted to the dialog's thread; a press at the n-th progress report happens
// synchronously inside that report, so the reporting code sees it on return.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_gdi.h"
#include "platform/ui_menu.h"

namespace plat::uitest {

// Resets the UI between tests: default responders, empty journals and logs (the
// drawn texts and shapes, drawing records and sounds too), no popup picks, no capture, no failures armed, an empty clipboard, no report hook, the cursor in the middle of the screen, and the windows that the
// calling thread still owns destroyed.
void Reset();

// Resets on construction and on destruction.
class ScopedUi {
public:
    ScopedUi() { Reset(); }
    ~ScopedUi() { Reset(); }
    ScopedUi(const ScopedUi &) = delete;
    ScopedUi &operator=(const ScopedUi &) = delete;
};

// A safety net for waits on other threads; tests never depend on its length.
inline constexpr uint32_t kWaitMs = 20000;

// Finding windows -----------------------------------------------------------------

std::vector<HWND> TopLevelWindows();  // live ones, in creation order
// The latest live top-level window that matches; nullptr or 0 match anything.
HWND FindWindow(const char *class_name, const char *caption, DWORD thread = 0);
HWND WaitForWindow(const char *class_name, const char *caption, uint32_t timeout_ms = kWaitMs);
// Polls the condition (real time) until it holds; false after the time-out.
bool WaitUntil(const std::function<bool()> &condition, uint32_t timeout_ms = kWaitMs);
std::vector<HWND> Controls(HWND dialog);  // direct children, in creation order

// Reading state -------------------------------------------------------------------

std::string Text(HWND hwnd);
std::string ControlText(HWND dialog, int id);
int ProgressPos(HWND dialog, int id);  // -1 when there is no such control
PBRANGE ProgressRange(HWND dialog, int id);
COLORREF BarColor(HWND dialog, int id);
bool IsEnabled(HWND dialog, int id);
bool IsVisible(HWND dialog, int id);
bool IsClosed(HWND hwnd);  // the window is gone (or never was)
bool IsCloseItemEnabled(HWND hwnd);
bool IsTopmost(HWND hwnd);
HWND FocusOf(HWND hwnd);  // the keyboard focus of the thread that owns the window
RECT WindowRect(HWND hwnd);
RECT ClientRect(HWND hwnd);
bool HasTimer(HWND hwnd, UINT_PTR id);

// Pressing ------------------------------------------------------------------------

// Posts the button's WM_COMMAND to its dialog; false when the dialog has no such
// button or the button is disabled.
bool PressButton(HWND dialog, int id);
// Posts a key press (VK_RETURN, VK_ESCAPE) for the dialog's keyboard handling.
bool PressKey(HWND dialog, WPARAM virtual_key);
// Posts the Close command (SC_CLOSE); false when the Close item is greyed.
bool PressClose(HWND hwnd);

// Posts a mouse click (button down) or a double click at the client point of the
// window, with Shift held or not, and moves the cursor there; false when the
// window is gone.
enum class Mouse { kLeft, kRight };
bool PostClick(HWND hwnd, Mouse button, POINT at, bool shift = false);
bool PostDoubleClick(HWND hwnd, Mouse button, POINT at, bool shift = false);

// A report is a change of a child control's text or of a progress bar's position.
// Counting starts at Reset and again at each PressAtReport.
enum class Reports { kAny, kText, kProgress };
int ReportCount(Reports which = Reports::kAny);
// At the n-th report of the given kind from now, presses the button `id` of the
// dialog that holds the reporting control (if enabled), before the report
// returns. Fires once.
void PressAtReport(int n, int id, Reports which = Reports::kAny);
// A free hook on every report (the control, whether it was a progress bar, the count).
void SetReportHook(std::function<void(HWND control, bool progress, int count)> hook);

// Scripted answers ----------------------------------------------------------------

// Answers in turn; once the queue is empty a box takes its default button.
void AnswerMessageBoxes(std::vector<int> answers);
// Paths (or nullopt for Cancel) in turn; once the queue is empty, Cancel.
void AnswerFileDialogs(std::vector<std::optional<std::string>> answers);
void AnswerFolderDialogs(std::vector<std::optional<std::string>> answers);
// Command ids (0 dismisses the menu) in turn for the popup menus tracked from
// now; once the queue is empty a popup is dismissed.
void PickPopupItems(std::vector<UINT> ids);
// For answers computed from the request use SetMessageBoxResponder, the other
// setters of ui_dialogs.h and SetPopupResponder of ui_menu.h directly.

// Journals and records --------------------------------------------------------------

struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
    int answer;
};

struct FileDialogRecord {
    FileDialogRequest request;
    std::optional<std::string> answer;
};

struct FolderDialogRecord {
    FolderDialogRequest request;
    std::optional<std::string> answer;
    std::string final_status;  // the status text when the browser closed
};

std::vector<MessageBoxRecord> MessageBoxJournal();
std::vector<FileDialogRecord> FileDialogJournal();
std::vector<FolderDialogRecord> FolderDialogJournal();
// Every popup menu tracked since Reset, with its items as shown.
std::vector<PopupRequest> PopupJournal();
// The text on the clipboard (CF_TEXT up to its first NUL), empty when none.
std::string ClipboardText();
void ClearDialogJournals();

std::vector<uintptr_t> CursorLog();  // every SetCursor, as the cursor id (IDC_WAIT...)
std::vector<UINT> Beeps();           // every MessageBeep, by its type
// The icon a window was given with WM_SETICON (ICON_SMALL or ICON_BIG); 0 when none.
uintptr_t WindowIcon(HWND hwnd, WPARAM which);

// Every PlaySound, oldest first.
std::vector<SoundRecord> Sounds();
// Every BitBlt into a window's context (not into memory contexts), oldest first.
std::vector<GdiRecord> Blits();

// Failures on demand: the next timer, the next memory device context.
void FailNextTimer();
void FailNextMemoryContext();

// Check boxes -----------------------------------------------------------------------

// Posts a click to the button itself: an automatic check box turns over, then
// the dialog hears of it. False when there is no such enabled button.
bool ClickButton(HWND dialog, int id);
bool IsChecked(HWND dialog, int id);

// List views ------------------------------------------------------------------------

struct ListColumnShown {
    std::string text;
    int width;
    int format;  // LVCFMT_*
};
std::vector<ListColumnShown> ListColumns(HWND dialog, int id);
int ListItemCount(HWND dialog, int id);  // -1 when there is no such list
int ListTopIndex(HWND dialog, int id);
std::vector<int> SelectedListRows(HWND dialog, int id);
LPARAM ListItemData(HWND dialog, int id, int row);

// One visible row as the list's owner drew it.
struct ListRowDrawn {
    int item;
    std::vector<std::string> cells;  // the texts drawn, left to right
    bool selected;                   // the list's own state
    bool inverted;                   // the owner inverted the row
    bool greyed;                     // a cell was filled light grey
    int drop_line;                   // a line 3 pixels or wider: 0 none, 1 at the top, 2 at the bottom
};
// Has the list paint itself on its thread and reads every visible row.
std::vector<ListRowDrawn> ListRowsAsDrawn(HWND dialog, int id);

// The mouse, sent (handled on return) to the window that holds the capture,
// else to the window under the screen point (a child control when one is there).
bool SendMouseMove(POINT screen, bool left_down);
bool SendMouseRelease(POINT screen);
// A click on the row, sent to the list: it selects and focuses the row.
bool SelectListRow(HWND dialog, int id, int row);
// Presses on row `row`, drags it over the upper or lower half of row `onto` (or
// outside the list, right of it) and releases there.
enum class DropAt { kUpperHalf, kLowerHalf, kOutside };
bool DragListRow(HWND dialog, int id, int row, int onto, DropAt where);

}  // namespace plat::uitest
