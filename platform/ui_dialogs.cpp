// The message box, the file dialogs and the folder browser, answered by the
// responders, with a journal of every one shown.
#include "platform/ui_dialogs.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/last_error.h"
#include "platform/lasting.h"
#include "platform/ui_driver.h"
#include "platform/ui_internal.h"

namespace plat {

// A chosen folder: a tag that SHGetPathFromIDList checks, then the NUL-ended path stored in place;
// path[1] leaves room for the terminator, so sizeof plus the path length fits it exactly.
struct ITEMIDLIST {
    uint32_t magic;
    char path[1];
};
namespace {

// Written by MakeItem; anything without it is rejected as an item.
constexpr uint32_t kItemMagic = 0x44494C50;  // "PLID"

// State shared by all dialogs of the process; every member is touched only under mu, and
// responders are copied out under the lock so they run without it.
struct DialogState {
    std::mutex mu;
    MessageBoxResponder message_box;
    FileDialogResponder file;
    FolderDialogResponder folder;
    std::vector<uitest::MessageBoxRecord> boxes;
    std::vector<uitest::FileDialogRecord> files;
    std::vector<uitest::FolderDialogRecord> folders;
    std::map<uintptr_t, LPOFNHOOKPROC> hooks;  // hook window -> its procedure
};

// One instance for every thread, built on the first call.
DialogState &D() {
    static Lasting<DialogState> state;
    return *state;
}

// Per thread, so CommDlgExtendedError reports the calling thread's last file dialog; RunFileDialog
// clears it on entry.
thread_local DWORD t_dialog_error = 0;
// Set only while a hook window is being created, so the trampoline can bind that window to the
// caller's hook on its first message.
thread_local LPOFNHOOKPROC t_pending_hook = nullptr;

// Bytes in these ranges start a two-byte character; the next byte is skipped, so a trail byte
// equal to '\\' is not taken for a separator.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Offset of the file part: just after the last '/' or '\' that is not the trail
// byte of a double-byte character.
size_t FilePartOffset(const std::string &path) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // A lead byte at the very end has no trail byte and is examined on its own.
        if (IsLeadByte(c) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (c == '/' || c == '\\') start = i + 1;
    }
    // Example: "dir/sub\\a.txt" gives 8; no separator gives 0; a path ending in a separator gives
    // its size.
    return start;
}

// Offset of the extension in the file part (after its last '.'), or npos.
size_t ExtensionOffset(const std::string &path) {
    // Starting at the file part keeps dots in folder names out: "a.b/c" gives npos, "a/b.c.txt"
    // gives 6, a trailing dot gives the size.
    size_t start = FilePartOffset(path);
    size_t ext = std::string::npos;
    for (size_t i = start; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (IsLeadByte(c) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (c == '.') ext = i + 1;
    }
    return ext;
}

// Copies at most size - 1 bytes and always terminates; a null buffer or zero size writes nothing.
// Example: size 4 and "hello" leave "hel".
void CopyCut(char *dst, size_t size, const std::string &src) {
    if (!dst || size == 0) return;
    size_t n = std::min(src.size(), size - 1);
    memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// The file dialog --------------------------------------------------------------

struct FileDialogContext {
    // The caller's structure and the folder the dialog shows, which CDM_GETFOLDERPATH reports and
    // RunFileDialog updates when the answer lies elsewhere.
    OPENFILENAME *ofn;
    std::string folder;
};

FileDialogContext *ContextOf(HWND dialog) {
    return reinterpret_cast<FileDialogContext *>(GetWindowLongPtr(dialog, DWLP_USER));
}

// A dialog procedure hands a message's result back through DWLP_MSGRESULT; TRUE marks the message
// handled so that value is used.
LRESULT ReplyWith(HWND dialog, LRESULT value) {
    SetWindowLongPtr(dialog, DWLP_MSGRESULT, value);
    return TRUE_;
}

// Answers the messages a hook sends to its parent file dialog; the context pointer arrives as
// WM_INITDIALOG's lParam.
INT_PTR FileDialogProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
    case WM_INITDIALOG: SetWindowLongPtr(dialog, DWLP_USER, lparam); return FALSE_;
    case CDM_SETCONTROLTEXT:
        SetDlgItemText(dialog, static_cast<int>(wparam), reinterpret_cast<const char *>(lparam));
        return ReplyWith(dialog, 0);
    case CDM_HIDECONTROL:
        ShowWindow(GetDlgItem(dialog, static_cast<int>(wparam)), SW_HIDE);
        return ReplyWith(dialog, 0);
    case CDM_GETFOLDERPATH:
    case CDM_GETSPEC:
    case CDM_GETFILEPATH: {
        FileDialogContext *ctx = ContextOf(dialog);
        // Before WM_INITDIALOG there is no context and the message goes unhandled.
        if (!ctx) return FALSE_;
        char file_spec[MAX_PATH];
        GetDlgItemText(dialog, kFileNameEditId, file_spec, sizeof file_spec);
        std::string text = ctx->folder;
        if (msg == CDM_GETSPEC) text = file_spec;
        if (msg == CDM_GETFILEPATH) {
            // A separator is added unless the folder is empty or already ends in one: "dir" and
            // "a.txt" give "dir/a.txt", and so does "dir/".
            if (!text.empty() && FilePartOffset(text) != text.size()) text += '/';
            text += file_spec;
        }
        // wParam is the caller's buffer size; the reply is the full length plus one even when the
        // copy was cut, so the caller learns the size it needs.
        CopyCut(reinterpret_cast<char *>(lparam), wparam, text);
        return ReplyWith(dialog, static_cast<LRESULT>(text.size() + 1));
    }
    default: return FALSE_;
    }
}

// The hook's window runs the caller's hook, which returns UINT_PTR.
INT_PTR HookTrampoline(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    LPOFNHOOKPROC hook = nullptr;
    {
        std::lock_guard lock(D().mu);
        auto it = D().hooks.find(ui_detail::Id(hwnd));
        // The first message to reach a new hook window arrives while t_pending_hook is set and
        // binds the window's id to that hook; later messages find it in the map.
        if (it == D().hooks.end() && t_pending_hook) it = D().hooks.emplace(ui_detail::Id(hwnd), t_pending_hook).first;
        if (it != D().hooks.end()) hook = it->second;
    }
    // The hook runs outside the lock, so it may send CDM_ messages or call functions here that
    // take the lock; without a hook the message gets 0.
    return hook ? static_cast<INT_PTR>(hook(hwnd, msg, wparam, lparam)) : 0;
}

// RunFileDialog relabels element 7 (IDOK) for saving, so the order must stay. The edit box lies
// over the file-name combo and is the one read for the file name.
const DialogControl kFileControls[] = {
    {WC_STATIC, kLookInLabelId, "Look &in:", WS_VISIBLE, 4, 6, 40, 8},
    {"ComboBox", kLookInComboId, "", WS_VISIBLE | WS_TABSTOP, 48, 4, 140, 12},
    {WC_STATIC, kFileNameLabelId, "File &name:", WS_VISIBLE, 4, 150, 50, 8},
    {"ComboBox", kFileNameComboId, "", WS_VISIBLE | WS_TABSTOP, 60, 148, 140, 12},
    {WC_EDIT, kFileNameEditId, "", WS_VISIBLE | WS_TABSTOP, 60, 148, 140, 12},
    {WC_STATIC, kFileTypeLabelId, "Files of &type:", WS_VISIBLE, 4, 166, 50, 8},
    {"ComboBox", kFileTypeComboId, "", WS_VISIBLE | WS_TABSTOP, 60, 164, 140, 12},
    {WC_BUTTON, IDOK, "&Open", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 210, 148, 50, 14},
    {WC_BUTTON, IDCANCEL, "Cancel", WS_VISIBLE | WS_TABSTOP, 210, 164, 50, 14},
};

// Title and status statics that the browser fills and tests read back, then OK and Cancel.
const DialogControl kBrowseControls[] = {
    {WC_STATIC, kBrowseTitleId, "", WS_VISIBLE, 6, 4, 200, 16},
    {WC_STATIC, kBrowseStatusId, "", WS_VISIBLE, 6, 22, 200, 16},
    {WC_BUTTON, IDOK, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 100, 200, 50, 14},
    {WC_BUTTON, IDCANCEL, "Cancel", WS_VISIBLE | WS_TABSTOP, 156, 200, 50, 14},
};

// Walks NUL-ended description/pattern pairs closed by an extra NUL, so "Text\0*.txt\0\0" gives one
// pair. A description with an empty pattern is kept with it and ends the walk; a null filter gives
// an empty list.
std::vector<std::pair<std::string, std::string>> ParseFilter(const char *filter) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!filter) return out;
    while (*filter) {
        std::string description = filter;
        filter += description.size() + 1;
        std::string pattern = filter;
        out.emplace_back(description, pattern);
        if (pattern.empty()) break;  // a list cut short ends here
        filter += pattern.size() + 1;
    }
    return out;
}

std::string CurrentDirectory() {
    char buffer[4096];
    // Empty when the working directory cannot be read into the buffer.
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Validates, builds the dialog and an optional hook window, asks the responder, writes the answer
// into the caller's buffers and journals the request.
BOOL RunFileDialog(OPENFILENAME *ofn, bool save) {
    t_dialog_error = 0;
    if (!ofn || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        t_dialog_error = CDERR_INITIALIZATION;
        return FALSE_;
    }
    if (ofn->hwndOwner && !IsWindow(ofn->hwndOwner)) {
        t_dialog_error = CDERR_INITIALIZATION;
        return FALSE_;
    }
    // The folder defaults to the working directory; ctx lives in this frame and the dialog keeps
    // its address until DestroyWindow below.
    FileDialogContext ctx{ofn, ofn->lpstrInitialDir ? ofn->lpstrInitialDir : CurrentDirectory()};
    // A copy, so relabelling for save leaves the shared table untouched.
    std::vector<DialogControl> controls(std::begin(kFileControls), std::end(kFileControls));
    if (save) controls[7].text = "&Save";
    DialogTemplate tmpl{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE,
                        0,
                        0,
                        0,
                        270,
                        184,
                        ofn->lpstrTitle ? ofn->lpstrTitle : (save ? "Save As" : "Open"),
                        controls.data(),
                        controls.size()};
    tmpl.style |= DS_CENTER;
    HWND dialog = CreateDialogIndirectParam(nullptr, &tmpl, ofn->hwndOwner, FileDialogProc,
                                            reinterpret_cast<LPARAM>(&ctx));
    if (!dialog) {
        t_dialog_error = CDERR_INITIALIZATION;
        return FALSE_;
    }
    // strnlen bounds the read to nMaxFile in case the buffer holds no NUL within it.
    std::string initial_file(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
    SetDlgItemText(dialog, kFileNameEditId, initial_file.c_str());

    HWND hook_window = nullptr;
    // Notifies only the hook window; pszFile points at an empty local buffer.
    auto notify = [&](UINT code) {
        if (!hook_window) return;
        char file_spec[MAX_PATH] = "";
        OFNOTIFY note{{dialog, 0, code}, ofn, file_spec};
        SendMessage(hook_window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
    };
    if ((ofn->Flags & OFN_ENABLEHOOK) && ofn->lpfnHook) {
        DialogTemplate child{WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, 0, "", nullptr, 0};
        // Set just around creation and cleared right after, so no later window created on this
        // thread is bound to this hook.
        t_pending_hook = ofn->lpfnHook;
        hook_window = CreateDialogIndirectParam(nullptr, &child, dialog, HookTrampoline,
                                                reinterpret_cast<LPARAM>(ofn));
        t_pending_hook = nullptr;
        // The hook hears of setup, then of the starting folder, before the request is built, so
        // control changes it makes show in ok_text.
        notify(CDN_INITDONE);
        notify(CDN_FOLDERCHANGE);
    }

    FileDialogRequest request;
    request.save = save;
    request.dialog = dialog;
    request.owner = ofn->hwndOwner;
    request.title = ofn->lpstrTitle ? ofn->lpstrTitle : "";
    request.initial_dir = ctx.folder;
    request.file = initial_file;
    request.filters = ParseFilter(ofn->lpstrFilter);
    request.filter_index = ofn->nFilterIndex;
    request.flags = ofn->Flags;
    request.default_ext = ofn->lpstrDefExt ? ofn->lpstrDefExt : "";
    char ok_text[256];
    GetDlgItemText(dialog, IDOK, ok_text, sizeof ok_text);
    request.ok_text = ok_text;

    // Copied under the lock and called without it, so a responder may replace responders or read
    // journals without deadlocking.
    FileDialogResponder responder;
    {
        std::lock_guard lock(D().mu);
        responder = D().file;
    }
    std::optional<std::string> answer;
    if (responder) answer = responder(request);

    BOOL ok = FALSE_;
    if (answer) {
        std::string path = *answer;
        // The default extension is added only when the file part has none: "out" with "txt"
        // becomes "out.txt", while "out.dat" stays.
        if (ExtensionOffset(path) == std::string::npos && ofn->lpstrDefExt && *ofn->lpstrDefExt)
            path += std::string(".") + ofn->lpstrDefExt;
        size_t file_at = FilePartOffset(path);
        // The folder drops the final separator: "dir/out.txt" has its file part at 4 and folder
        // "dir"; a bare "out.txt" gives an empty folder. A changed folder notifies the hook.
        std::string folder = path.substr(0, file_at ? file_at - 1 : 0);
        if (folder != ctx.folder) {
            ctx.folder = folder;
            notify(CDN_FOLDERCHANGE);
        }
        // Offsets are 16-bit, hence the 0xFFFF bound. Example: nMaxFile 8 and a 10-byte path store
        // 11 as a 16-bit value in the first two bytes and return FALSE; below 2 bytes nothing is
        // written.
        if (path.size() + 1 > ofn->nMaxFile || path.size() > 0xFFFF) {
            // The caller learns the size it would need, as the system tells it.
            if (ofn->nMaxFile >= 2) {
                uint16_t need = static_cast<uint16_t>(std::min<size_t>(path.size() + 1, 0xFFFF));
                memcpy(ofn->lpstrFile, &need, sizeof need);
            }
            t_dialog_error = FNERR_BUFFERTOOSMALL;
        } else {
            memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
            size_t ext = ExtensionOffset(path);
            ofn->nFileOffset = static_cast<uint16_t>(file_at);
            // Without an extension the offset points at the terminating NUL.
            ofn->nFileExtension = static_cast<uint16_t>(ext == std::string::npos ? path.size() : ext);
            CopyCut(ofn->lpstrFileTitle, ofn->nMaxFileTitle, path.substr(file_at));
            ok = TRUE_;
        }
    }
    {
        std::lock_guard lock(D().mu);
        // Every dialog that got this far is journaled, cancelled and too-small ones included, with
        // the answer as the responder gave it.
        D().files.push_back({request, answer});
    }
    DestroyWindow(dialog);  // the hook sees its WM_DESTROY
    if (hook_window) {
        std::lock_guard lock(D().mu);
        // Erased only after destruction, so the hook still receives WM_DESTROY through the
        // trampoline.
        D().hooks.erase(ui_detail::Id(hook_window));
    }
    return ok;
}

// The folder browser -----------------------------------------------------------

struct BrowseContext {
    // The path the callback chose with BFFM_SETSELECTION, passed on to the responder.
    std::string selection;
};

INT_PTR BrowseProc(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Null until WM_INITDIALOG stores the context.
    auto *ctx = reinterpret_cast<BrowseContext *>(GetWindowLongPtr(dialog, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: SetWindowLongPtr(dialog, DWLP_USER, lparam); return FALSE_;
    case BFFM_SETSELECTION:
        // Only the string form (nonzero wParam) with a path is taken; anything else is ignored but
        // still reported handled.
        if (ctx && wparam && lparam) ctx->selection = reinterpret_cast<const char *>(lparam);
        return TRUE_;
    case BFFM_SETSTATUSTEXT:
        SetDlgItemText(dialog, kBrowseStatusId, reinterpret_cast<const char *>(lparam));
        return TRUE_;
    default: return FALSE_;
    }
}

// Allocated with malloc, so CoTaskMemFree and the shell allocator's Free, both calling free, can
// release it; null when allocation fails.
ITEMIDLIST *MakeItem(const std::string &path) {
    auto *item = static_cast<ITEMIDLIST *>(malloc(sizeof(ITEMIDLIST) + path.size()));
    if (!item) return nullptr;
    item->magic = kItemMagic;
    memcpy(item->path, path.c_str(), path.size() + 1);
    return item;
}

// One static instance; AddRef and Release count nothing and the object is never deleted.
struct ShellMalloc final : IMalloc {
    void *Alloc(size_t size) override { return malloc(size); }
    void Free(void *block) override { free(block); }
    DWORD AddRef() override { return 1; }
    DWORD Release() override { return 1; }
};

}  // namespace

// Only the low four bits choose the set: MB_YESNOCANCEL | MB_ICONQUESTION gives Yes, No, Cancel;
// values 7 to 15 give an empty set.
std::vector<int> MessageBoxButtons(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OK: return {IDOK};
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default: return {};
    }
}

// A default button beyond the set falls back to the first one.
int DefaultMessageBoxAnswer(UINT style) {
    std::vector<int> buttons = MessageBoxButtons(style);
    if (buttons.empty()) return 0;
    // The default-button bits pick an index: MB_YESNO | MB_DEFBUTTON2 gives 1, IDNO; MB_OK |
    // MB_DEFBUTTON3 gives 2, past the single button, so IDOK.
    size_t index = (style & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

int MessageBox(HWND owner, const char *text, const char *caption, UINT style) {
    // The style is checked before the owner, so a bad style with a bad owner reports the style
    // error.
    if (MessageBoxButtons(style).empty()) {
        SetLastError(ERROR_INVALID_MSGBOX_STYLE);
        return 0;
    }
    if (owner && !IsWindow(owner)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A null caption becomes "Error" and a null text becomes empty.
    MessageBoxRequest request{owner, text ? text : "", caption ? caption : "Error", style};
    MessageBoxResponder responder;
    {
        std::lock_guard lock(D().mu);
        responder = D().message_box;
    }
    // The responder runs outside the lock; without one the default button answers.
    int answer = responder ? responder(request) : DefaultMessageBoxAnswer(style);
    // The box is journaled with the answer it returns.
    std::lock_guard lock(D().mu);
    D().boxes.push_back({owner, request.text, request.caption, style, answer});
    return answer;
}

BOOL GetOpenFileName(OPENFILENAME *ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME *ofn) { return RunFileDialog(ofn, true); }
DWORD CommDlgExtendedError() { return t_dialog_error; }

ITEMIDLIST *SHBrowseForFolder(BROWSEINFO *info) {
    if (!info || (info->hwndOwner && !IsWindow(info->hwndOwner))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    BrowseContext ctx;
    DialogTemplate tmpl{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE,
                        0,
                        0,
                        0,
                        212,
                        220,
                        "Browse for Folder",
                        kBrowseControls,
                        std::size(kBrowseControls)};
    HWND dialog = CreateDialogIndirectParam(nullptr, &tmpl, info->hwndOwner, BrowseProc,
                                            reinterpret_cast<LPARAM>(&ctx));
    if (!dialog) return nullptr;
    SetDlgItemText(dialog, kBrowseTitleId, info->lpszTitle ? info->lpszTitle : "");
    // BFFM_INITIALIZED comes before the request is built, so a selection or status the callback
    // sets is what the responder sees.
    if (info->lpfn) info->lpfn(dialog, BFFM_INITIALIZED, 0, info->lParam);

    FolderDialogRequest request;
    request.dialog = dialog;
    request.owner = info->hwndOwner;
    request.title = info->lpszTitle ? info->lpszTitle : "";
    request.flags = info->ulFlags;
    request.selection = ctx.selection;
    char status[1024];
    GetDlgItemText(dialog, kBrowseStatusId, status, sizeof status);
    request.status = status;

    FolderDialogResponder responder;
    {
        std::lock_guard lock(D().mu);
        responder = D().folder;
    }
    std::optional<std::string> answer;
    if (responder) answer = responder(request);

    ITEMIDLIST *item = nullptr;
    if (answer) {
        item = MakeItem(*answer);
        ctx.selection = *answer;
        // The callback hears of the selection only when the item could be allocated.
        if (item && info->lpfn) info->lpfn(dialog, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item), info->lParam);
        // The display name is the last component, or the whole answer when that is empty, as for
        // "dir/"; CopyCut skips a null pszDisplayName.
        std::string name = answer->substr(FilePartOffset(*answer));
        CopyCut(info->pszDisplayName, MAX_PATH, name.empty() ? *answer : name);
    }
    // Read again so the journal holds the status after BFFM_SELCHANGED, which may have changed it.
    GetDlgItemText(dialog, kBrowseStatusId, status, sizeof status);
    {
        std::lock_guard lock(D().mu);
        D().folders.push_back({request, answer, status});
    }
    DestroyWindow(dialog);
    // Null on Cancel or failed allocation; otherwise the caller owns the item.
    return item;
}

BOOL SHGetPathFromIDList(const ITEMIDLIST *item, char *path) {
    // The tag rejects anything MakeItem did not build.
    if (!item || !path || item->magic != kItemMagic) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    size_t n = strlen(item->path);
    // MAX_PATH includes the terminator, so MAX_PATH - 1 bytes is the longest path copied.
    if (n >= MAX_PATH) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE_;
    }
    memcpy(path, item->path, n + 1);
    return TRUE_;
}

void CoTaskMemFree(void *block) { free(block); }

HRESULT SHGetMalloc(IMalloc **out) {
    static ShellMalloc shell_malloc;
    // The allocator is static and shared, so nothing needs releasing.
    if (!out) return E_INVALIDARG;
    *out = &shell_malloc;
    return S_OK;
}

// Takes effect for the next dialog; one already running keeps the copy it took.
void SetMessageBoxResponder(MessageBoxResponder responder) {
    std::lock_guard lock(D().mu);
    D().message_box = std::move(responder);
}

void SetFileDialogResponder(FileDialogResponder responder) {
    std::lock_guard lock(D().mu);
    D().file = std::move(responder);
}

void SetFolderDialogResponder(FolderDialogResponder responder) {
    std::lock_guard lock(D().mu);
    D().folder = std::move(responder);
}

namespace uitest {

// Returns copies, so callers can read them while dialogs keep running.
std::vector<MessageBoxRecord> MessageBoxJournal() {
    std::lock_guard lock(D().mu);
    return D().boxes;
}

std::vector<FileDialogRecord> FileDialogJournal() {
    std::lock_guard lock(D().mu);
    return D().files;
}

std::vector<FolderDialogRecord> FolderDialogJournal() {
    std::lock_guard lock(D().mu);
    return D().folders;
}

// Responders stay as they are.
void ClearDialogJournals() {
    std::lock_guard lock(D().mu);
    D().boxes.clear();
    D().files.clear();
    D().folders.clear();
}

}  // namespace uitest
}  // namespace plat
