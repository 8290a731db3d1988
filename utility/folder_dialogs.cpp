// Folder selection on the open-file dialog: the hook hides the file controls,
// relabels the dialog and shows the current folder; the folder in which the
// user presses OK is taken.
#include <cstring>
#include <string>

#include "WEQ40.h"
#include "platform/ini.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/export_guard.h"
#include "utility/file_dialogs.h"
#include "utility/text_walk.h"

namespace weq {
namespace {

constexpr DWORD kFolderFlags = 0x882924;
// A pattern no real file matches, so the list shows folders only.
constexpr char kNoFilePattern[] = "*._?_";
// Filter entries come as pairs of display text and pattern, each NUL-ended, with the literal's own
// terminator closing the list; the single pair is chosen by nFilterIndex 1 below.
constexpr char kFolderFilter[] = "special(*._?_)\0*._?_\0";

// CDM_SETCONTROLTEXT takes the control id in wParam and the text in lParam.
void SetControlText(HWND dialog, int id, const char *text) {
    plat::SendMessage(dialog, plat::CDM_SETCONTROLTEXT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(text));
}

// The control's screen rectangle is converted corner by corner into the dialog's client
// coordinates, which is what MoveWindow on a child control expects.
RECT ClientRectOf(HWND dialog, int id) {
    RECT r{};
    HWND control = plat::GetDlgItem(dialog, id);
    plat::GetWindowRect(control, &r);
    plat::POINT a{r.left, r.top}, b{r.right, r.bottom};
    plat::ScreenToClient(dialog, &a);
    plat::ScreenToClient(dialog, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

// Runs once at CDN_INITDONE. The file-name edit, file-name combo and type combo are hidden, and
// the file-type label is moved to start at the bottom of the file-name label and stretch to the OK
// button's left edge: with path.left 10 and ok.left 300 its width is 290.
void SetUpDialog(HWND dialog) {
    SetControlText(dialog, plat::kLookInLabelId, "ﾌｫﾙﾀﾞ(&I):");
    SetControlText(dialog, plat::IDOK, "&OK");
    for (int id : {plat::kFileNameEditId, plat::kFileNameComboId, plat::kFileTypeComboId})
        plat::SendMessage(dialog, plat::CDM_HIDECONTROL, static_cast<WPARAM>(id), 0);
    SetControlText(dialog, plat::kFileNameLabelId, "現在のﾌｫﾙﾀﾞ:");
    // The former file-type label shows the current folder, under the new label.
    const RECT path = ClientRectOf(dialog, plat::kFileTypeLabelId);
    const RECT label = ClientRectOf(dialog, plat::kFileNameLabelId);
    const RECT ok = ClientRectOf(dialog, plat::IDOK);
    plat::MoveWindow(plat::GetDlgItem(dialog, plat::kFileTypeLabelId), path.left, label.bottom, ok.left - path.left,
                     path.bottom - label.bottom, 1);
    SetControlText(dialog, plat::kFileTypeLabelId, "???");
}

void ShowCurrentFolder(HWND dialog) {
    char folder[plat::MAX_PATH] = {};
    // Passing one byte less than the buffer keeps its last byte zero whatever the dialog writes.
    plat::SendMessage(dialog, plat::CDM_GETFOLDERPATH, sizeof folder - 1, reinterpret_cast<LPARAM>(folder));
    plat::SetDlgItemText(dialog, plat::kFileTypeLabelId, folder);
}

// The hook gets the messages of the child dialog, so GetParent gives the dialog whose controls are
// changed. It returns 0 for every message.
plat::UINT_PTR WeqSelectDirHookProc(HWND hook, UINT msg, WPARAM, LPARAM lparam) {
    if (msg != plat::WM_NOTIFY || lparam == 0) return 0;
    const auto *note = reinterpret_cast<const plat::NMHDR *>(lparam);
    HWND dialog = plat::GetParent(hook);
    if (note->code == plat::CDN_INITDONE) SetUpDialog(dialog);
    // Each folder change writes the new path into the moved file-type label, so it follows the
    // user's browsing.
    if (note->code == plat::CDN_FOLDERCHANGE) ShowCurrentFolder(dialog);
    return 0;
}

// The chosen path without its file part; a separator before the file part
// goes too, except the one that is the root itself.
void FolderOfChoice(const char *chosen, char *folder) {
    // When the character at the cut is a slash, the cut characters are kept; otherwise one more is
    // kept. "\x" gives an empty string at cut 0, which becomes "\". With no separator found,
    // folder becomes empty.
    const ptrdiff_t cut = LastSeparator(chosen, true);
    std::string result;
    if (cut >= 0) {
        const bool slash = IsSlash(chosen[cut]);
        result.assign(chosen, static_cast<size_t>(slash ? cut : cut + 1));
        if (result.empty() && slash) result.assign(chosen, 1);
    }
    CopyCut(folder, plat::MAX_PATH, result.c_str());
}

}  // namespace

// folder is both the starting folder and the result. It is shortened and stripped of trailing
// blanks before the dialog opens, so a cancel, which returns 0, still leaves it changed.
int32_t WeqSelectDirDialog(HWND owner, const char *title, char *folder) {
    if (folder == nullptr) return 0;
    folder[FitLen(folder, 255)] = '\0';
    RemoveTrailingBlanks(folder);
    if (owner == nullptr) owner = plat::GetActiveWindow();
    char file[plat::MAX_PATH] = {};
    // The file buffer starts with the pattern no file matches, so the list shows folders and the
    // chosen path ends in that pattern inside the current folder.
    std::strcpy(file, kNoFilePattern);
    char initial[plat::MAX_PATH] = {};
    CopyCut(initial, sizeof initial, folder);
    plat::OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = kFolderFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    // An empty starting folder passes NULL so the dialog picks its own starting folder.
    ofn.lpstrInitialDir = *initial != '\0' ? initial : nullptr;
    ofn.lpstrTitle = title;
    ofn.Flags = kFolderFlags;
    ofn.lpfnHook = WeqSelectDirHookProc;
    if (!plat::GetOpenFileName(&ofn)) return 0;
    FolderOfChoice(file, folder);
    return 1;
}

}  // namespace weq

extern "C" {

int32_t WEQ_SelectDirNameEx(HWND hWnd, const char *lpszTitle, char *lpszDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::WeqSelectDirDialog(hWnd, lpszTitle, lpszDir);
    });
}

int32_t WEQ_SelectDirName(HWND hWnd, const char *lpszTitle, const char *lpszIniFile, const char *lpszSection,
                          const char *lpszKey) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        char folder[plat::MAX_PATH] = {};
        // The empty default makes a missing key open the dialog with no starting folder.
        plat::GetPrivateProfileString(lpszSection, lpszKey, "", folder, plat::MAX_PATH, lpszIniFile);
        if (!weq::WeqSelectDirDialog(hWnd, lpszTitle, folder)) return 0;
        plat::WritePrivateProfileString(lpszSection, lpszKey, folder, lpszIniFile);
        // Calling with all three NULL flushes the platform's cached copy of the ini file so the
        // new value reaches the disk.
        plat::WritePrivateProfileString(nullptr, nullptr, nullptr, lpszIniFile);
        return 1;
    });
}

}  // extern "C"
