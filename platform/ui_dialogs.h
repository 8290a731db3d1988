// The system's ready-made dialogs: the message box, the open and save file
// dialogs and the folder browser. Nobody sits in front of them, so each one
// asks a replaceable responder for its answer. Without a responder a message
// box answers with its default button at once and a file or folder dialog is
// cancelled.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/locations.h"  // HRESULT
#include "platform/ui.h"

namespace plat {

// Message box styles.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONSTOP = 0x10;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFBUTTON4 = 0x300;
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TASKMODAL = 0x2000;
inline constexpr UINT MB_SETFOREGROUND = 0x10000;
inline constexpr UINT MB_TOPMOST = 0x40000;
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONMASK = 0xF0;
inline constexpr UINT MB_DEFMASK = 0xF00;

// The answer of the box; 0 (ERROR_INVALID_MSGBOX_STYLE) for an unknown button set.
int MessageBox(HWND owner, const char *text, const char *caption, UINT style);

// Buttons of a style's set, left to right (empty for an unknown set), and the
// one that answers when nobody presses anything (0 for an unknown set).
std::vector<int> MessageBoxButtons(UINT style);
int DefaultMessageBoxAnswer(UINT style);

// Open and save file dialogs --------------------------------------------------

inline constexpr DWORD OFN_READONLY = 0x1;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
inline constexpr DWORD OFN_HIDEREADONLY = 0x4;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x8;
inline constexpr DWORD OFN_ENABLEHOOK = 0x20;
inline constexpr DWORD OFN_NOVALIDATE = 0x100;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
inline constexpr DWORD OFN_CREATEPROMPT = 0x2000;
inline constexpr DWORD OFN_EXPLORER = 0x80000;
inline constexpr DWORD OFN_ENABLESIZING = 0x800000;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;
inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;

// Messages a hook sends to its file dialog (the parent of the hook's window).
inline constexpr UINT CDM_GETSPEC = WM_USER + 100;
inline constexpr UINT CDM_GETFILEPATH = WM_USER + 101;
inline constexpr UINT CDM_GETFOLDERPATH = WM_USER + 102;
inline constexpr UINT CDM_SETCONTROLTEXT = WM_USER + 104;
inline constexpr UINT CDM_HIDECONTROL = WM_USER + 105;
// Notifications (WM_NOTIFY) the hook receives.
inline constexpr UINT CDN_INITDONE = static_cast<UINT>(-601);
inline constexpr UINT CDN_FOLDERCHANGE = static_cast<UINT>(-603);

// Controls of the file dialog, by their system ids.
inline constexpr int kFileTypeLabelId = 1089;    // "Files of type:"
inline constexpr int kFileNameLabelId = 1090;    // "File name:"
inline constexpr int kLookInLabelId = 1091;      // "Look in:"
inline constexpr int kFileTypeComboId = 1136;
inline constexpr int kLookInComboId = 1137;
inline constexpr int kFileNameComboId = 1148;
inline constexpr int kFileNameEditId = 1152;

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    const char *lpstrFilter;  // pairs of description and pattern, each NUL-ended, then a NUL
    char *lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;  // 1-based
    char *lpstrFile;     // in: initial file name; out: the chosen path
    DWORD nMaxFile;
    char *lpstrFileTitle;
    DWORD nMaxFileTitle;
    const char *lpstrInitialDir;
    const char *lpstrTitle;
    DWORD Flags;
    uint16_t nFileOffset;
    uint16_t nFileExtension;
    const char *lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    const char *lpTemplateName;
};

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};

struct OFNOTIFY {
    NMHDR hdr;
    OPENFILENAME *lpOFN;
    char *pszFile;
};

BOOL GetOpenFileName(OPENFILENAME *ofn);
BOOL GetSaveFileName(OPENFILENAME *ofn);
DWORD CommDlgExtendedError();  // of the calling thread's last file dialog

// Folder browser ---------------------------------------------------------------

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x1;
inline constexpr UINT BIF_STATUSTEXT = 0x4;
inline constexpr UINT BFFM_INITIALIZED = 1;
inline constexpr UINT BFFM_SELCHANGED = 2;
inline constexpr UINT BFFM_SETSTATUSTEXT = WM_USER + 100;
inline constexpr UINT BFFM_ENABLEOK = WM_USER + 101;
inline constexpr UINT BFFM_SETSELECTION = WM_USER + 102;
// Controls of the browser window that tests read.
inline constexpr int kBrowseTitleId = 14145;
inline constexpr int kBrowseStatusId = 14146;

struct ITEMIDLIST;  // a chosen folder, freed with CoTaskMemFree or the shell allocator
using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFO {
    HWND hwndOwner;
    const ITEMIDLIST *pidlRoot;
    char *pszDisplayName;  // MAX_PATH bytes
    const char *lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};

ITEMIDLIST *SHBrowseForFolder(BROWSEINFO *info);
BOOL SHGetPathFromIDList(const ITEMIDLIST *item, char *path);  // path: MAX_PATH bytes
void CoTaskMemFree(void *block);

// The shell's allocator, as the shell hands it out.
struct IMalloc {
    virtual void *Alloc(size_t size) = 0;
    virtual void Free(void *block) = 0;
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;

protected:
    ~IMalloc() = default;
};
HRESULT SHGetMalloc(IMalloc **out);

// Responders (test hooks) ------------------------------------------------------

struct MessageBoxRequest {
    HWND owner;
    std::string text;
    std::string caption;
    UINT style;
};

struct FileDialogRequest {
    bool save;
    HWND dialog;  // the headless dialog, alive while the responder runs
    HWND owner;
    std::string title;
    std::string initial_dir;
    std::string file;  // the file-name field as the dialog opened
    std::vector<std::pair<std::string, std::string>> filters;  // (description, pattern)
    DWORD filter_index;
    DWORD flags;
    std::string default_ext;
    std::string ok_text;  // the OK button's text after the hook set the dialog up
};

struct FolderDialogRequest {
    HWND dialog;  // the headless browser, alive while the responder runs
    HWND owner;
    std::string title;
    UINT flags;
    std::string selection;  // what the callback selected at start
    std::string status;     // the status text the callback set at start
};

// The answer of a file or folder dialog: a path, or nullopt for Cancel.
using MessageBoxResponder = std::function<int(const MessageBoxRequest &)>;
using FileDialogResponder = std::function<std::optional<std::string>(const FileDialogRequest &)>;
using FolderDialogResponder = std::function<std::optional<std::string>(const FolderDialogRequest &)>;

// Test hooks: replace the responders for the whole process; an empty function
// restores the default answers.
void SetMessageBoxResponder(MessageBoxResponder responder);
void SetFileDialogResponder(FileDialogResponder responder);
void SetFolderDialogResponder(FolderDialogResponder responder);

}  // namespace plat
