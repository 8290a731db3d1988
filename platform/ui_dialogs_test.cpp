/*
 * Exercises the message box, file dialog and folder browser entry points without a real user. Each
 * dialog asks a responder for its answer, and the uitest driver can queue scripted answers and
 * read back a journal of the requests that were shown. The tests first check the fallbacks used
 * when no responder is set: the default button for message boxes, and Cancel for file and folder
 * dialogs. They then cover scripted queues, responder functions, and the hook and callback
 * protocols a dialog runs before answering. They also check how a chosen path is written back into
 * the caller's buffers, and journal counts show which calls were refused before any box appeared.
 */
#include "platform/ui_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/ui_driver.h"

namespace {

using namespace plat;

class UiDialogs : public ::testing::Test {
protected:
    uitest::ScopedUi ui_;
};

TEST_F(UiDialogs, MessageBoxWithoutResponderAnswersItsDefaultButton) {
    // Pairs a style with the button that a box without a responder returns. The MB_DEFBUTTONn bits
    // pick the n-th button of the set, so MB_YESNOCANCEL | MB_DEFBUTTON3 answers IDCANCEL.
    struct Case {
        UINT style;
        int answer;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO | MB_ICONSTOP | MB_TASKMODAL, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},  // beyond the set: the first button
        {MB_RETRYCANCEL, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
        {MB_OK | MB_DEFBUTTON4, IDOK},
    };
    for (const Case &c : cases) {
        // Prints the failing style in hex so its table row can be found.
        SCOPED_TRACE(testing::Message() << std::hex << c.style);
        EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.style), c.answer);
    }
    // Every valid style produced exactly one journal entry.
    EXPECT_EQ(uitest::MessageBoxJournal().size(), std::size(cases));
    // Clears the error so the next check sees only what MessageBox set.
    SetLastError(0);
    // Style 0x7 is expected to be refused as invalid, answering 0 and setting
    // ERROR_INVALID_MSGBOX_STYLE.
    EXPECT_EQ(MessageBox(nullptr, "text", "caption", 0x7), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MSGBOX_STYLE);
    // An owner handle that no window was created with is also refused with 0.
    EXPECT_EQ(MessageBox(reinterpret_cast<HWND>(uintptr_t{0x777}), "text", "caption", MB_OK), 0);
    EXPECT_EQ(uitest::MessageBoxJournal().size(), std::size(cases));  // refused boxes were never shown
}

TEST_F(UiDialogs, ScriptedAnswersAndTheJournal) {
    // A real top-level window, so the journal can be checked for keeping the owner handle.
    HWND owner = CreateWindowEx(0, "HostWindow", "host", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                nullptr, nullptr);
    // The two queued answers are used in call order, and the third box falls back to its default
    // button.
    uitest::AnswerMessageBoxes({IDNO, IDCANCEL});
    EXPECT_EQ(MessageBox(owner, "WEQ Window has already opened!", "WEQ Message", MB_YESNO | MB_ICONSTOP), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "キャンセル処理中・・・", nullptr, MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, nullptr, "third", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);  // queue empty

    auto journal = uitest::MessageBoxJournal();
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].owner, owner);
    EXPECT_EQ(journal[0].text, "WEQ Window has already opened!");
    EXPECT_EQ(journal[0].caption, "WEQ Message");
    EXPECT_EQ(journal[0].style, MB_YESNO | MB_ICONSTOP);
    EXPECT_EQ(journal[0].answer, IDNO);
    EXPECT_EQ(journal[1].text, "キャンセル処理中・・・");
    EXPECT_EQ(journal[1].text.size(), 22u);  // code page 932 bytes
    EXPECT_EQ(journal[1].caption, "Error");  // the system's caption for NULL
    // A null text is journaled as an empty string rather than making the call fail.
    EXPECT_EQ(journal[2].text, "");
    EXPECT_EQ(journal[2].answer, IDNO);

    // A function answers from what the box says.
    SetMessageBoxResponder([](const MessageBoxRequest &r) { return r.caption == "ask" ? IDRETRY : IDCANCEL; });
    EXPECT_EQ(MessageBox(nullptr, "x", "ask", MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(MessageBox(nullptr, "x", "other", MB_RETRYCANCEL), IDCANCEL);
    // Reset drops the responder and the journal, so boxes answer from their styles again: IDRETRY
    // is the first button of MB_RETRYCANCEL.
    uitest::Reset();
    EXPECT_TRUE(uitest::MessageBoxJournal().empty());
    EXPECT_EQ(MessageBox(nullptr, "x", "ask", MB_RETRYCANCEL), IDRETRY);  // default again
}

// Pairs of display name and pattern, each NUL-terminated, with the literal's own NUL closing the
// list. Filter indexes count from 1, so the setup's index 2 is the CSV pair.
const char kFilter[] = "All Files(*.*)\0*.*\0CSV file(*.csv)\0*.csv\0";

// An OPENFILENAME wired to its own arrays. Because it points into itself, a copy would still point
// at the original's buffers, so each test uses it where it was built.
struct FileDialogSetup {
    // Starts with a name so a test can tell an untouched buffer (Cancel) from a written one.
    char file[260] = "old.csv";
    char title[260] = "";
    OPENFILENAME ofn{};
    FileDialogSetup() {
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = kFilter;
        ofn.nFilterIndex = 2;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrFileTitle = title;
        ofn.nMaxFileTitle = sizeof title;
        ofn.lpstrInitialDir = "/data/in";
        ofn.lpstrTitle = "Pick";
        ofn.Flags = 0x881820;
    }
};

TEST_F(UiDialogs, FileDialogsCancelWithoutResponder) {
    FileDialogSetup s;
    EXPECT_FALSE(GetSaveFileName(&s.ofn));
    EXPECT_FALSE(GetOpenFileName(&s.ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);  // a plain Cancel
    // Cancel leaves the caller's file buffer unchanged.
    EXPECT_STREQ(s.file, "old.csv");
    auto journal = uitest::FileDialogJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_TRUE(journal[0].request.save);
    EXPECT_FALSE(journal[1].request.save);
    // Cancel is journaled as an answer without a value.
    EXPECT_FALSE(journal[0].answer.has_value());
    // A null structure is a failure rather than a Cancel, and the extended error tells the two
    // apart.
    EXPECT_FALSE(GetOpenFileName(nullptr));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    EXPECT_TRUE(uitest::TopLevelWindows().empty());  // nothing left behind
}

// A hook as the suite's file dialogs use it: relabels OK and hides the name
// field when set up, and follows the folder through the notifications.
std::vector<std::string> g_folders;
bool g_hook_destroyed = false;
UINT_PTR Hook(HWND hook, UINT msg, WPARAM, LPARAM lp) {
    // The hook window is a child of the dialog, so the CDM_ requests go to that parent.
    HWND dialog = GetParent(hook);
    if (msg == WM_DESTROY) g_hook_destroyed = true;
    if (msg == WM_INITDIALOG) {
        // On WM_INITDIALOG the lParam carries the caller's OPENFILENAME.
        EXPECT_EQ(reinterpret_cast<OPENFILENAME *>(lp)->lpstrTitle, std::string("Pick"));
        SendMessage(dialog, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>("設定(&S)"));
        SendMessage(dialog, CDM_HIDECONTROL, kFileNameEditId, 0);
    }
    if (msg == WM_NOTIFY && reinterpret_cast<OFNOTIFY *>(lp)->hdr.code == CDN_FOLDERCHANGE) {
        char folder[260];
        // CDM_GETFOLDERPATH takes the buffer size in wParam and the buffer in lParam.
        SendMessage(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        g_folders.push_back(folder);
    }
    return 1;
}

TEST_F(UiDialogs, FileDialogAnswersWithAScriptedPathAfterTheHookRan) {
    FileDialogSetup s;
    s.ofn.Flags |= OFN_ENABLEHOOK;
    s.ofn.lpfnHook = Hook;
    g_folders.clear();
    g_hook_destroyed = false;
    // The request and the edit's visibility are copied inside the responder, while the dialog
    // still exists.
    FileDialogRequest seen{};
    bool edit_visible = true;
    SetFileDialogResponder([&](const FileDialogRequest &r) -> std::optional<std::string> {
        seen = r;
        edit_visible = uitest::IsVisible(r.dialog, kFileNameEditId);
        return "/data/out/result.csv";
    });
    ASSERT_TRUE(GetSaveFileName(&s.ofn));
    EXPECT_STREQ(s.file, "/data/out/result.csv");
    // Offsets into the written path: "/data/out/" is 10 bytes, and the extension starts after the
    // dot that follows "result", at 17.
    EXPECT_EQ(s.ofn.nFileOffset, 10);
    EXPECT_EQ(s.ofn.nFileExtension, 17);
    EXPECT_STREQ(s.title, "result.csv");
    // The responder already sees the hook's changes: the relabeled OK button and the hidden name
    // field.
    EXPECT_EQ(seen.ok_text, "設定(&S)");
    EXPECT_FALSE(edit_visible);
    EXPECT_EQ(seen.title, "Pick");
    EXPECT_EQ(seen.initial_dir, "/data/in");
    EXPECT_EQ(seen.file, "old.csv");
    EXPECT_EQ(seen.filter_index, 2u);
    EXPECT_EQ(seen.flags, 0x881820u | OFN_ENABLEHOOK);
    ASSERT_EQ(seen.filters.size(), 2u);
    EXPECT_EQ(seen.filters[1].first, "CSV file(*.csv)");
    EXPECT_EQ(seen.filters[1].second, "*.csv");
    // The folder was reported twice: first the initial directory, then the folder of the chosen
    // path.
    EXPECT_EQ(g_folders, (std::vector<std::string>{"/data/in", "/data/out"}));
    // Once GetSaveFileName returns, the dialog window is gone and the hook has seen WM_DESTROY.
    EXPECT_FALSE(IsWindow(seen.dialog));
    EXPECT_TRUE(g_hook_destroyed);
}

TEST_F(UiDialogs, FileDialogResultEdgeCases) {
    // Each row gives the queued answer, default extension and buffer size, then the expected
    // result, offset and title. The default extension is added only when the answer has none, so
    // report becomes report.txt while report.dat stays. A dot inside a folder name such as a.b
    // does not count as an extension, and an 8-byte buffer cannot hold the path.
    struct Case {
        const char *answer;
        const char *default_ext;
        DWORD max_file;
        BOOL ok;
        const char *path;
        int offset;
        const char *title;
    } cases[] = {
        {"/data/out/report", "txt", 260, TRUE_, "/data/out/report.txt", 10, "report.txt"},
        {"/data/out/report.dat", "txt", 260, TRUE_, "/data/out/report.dat", 10, "report.dat"},
        // 表 ends in the byte 0x5C, which is no separator.
        {"/d/表", nullptr, 260, TRUE_, "/d/表", 3, "表"},
        {"C:\\maps\\a.b\\road", nullptr, 260, TRUE_, "C:\\maps\\a.b\\road", 12, "road"},
        {"/a/very/long/path.csv", nullptr, 8, FALSE_, nullptr, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        FileDialogSetup s;
        s.ofn.lpstrDefExt = c.default_ext;
        // Shrinks only the length the dialog may write; the array stays 260 bytes.
        s.ofn.nMaxFile = c.max_file;
        uitest::AnswerFileDialogs({std::string(c.answer)});
        EXPECT_EQ(GetOpenFileName(&s.ofn), c.ok);
        if (c.ok) {
            EXPECT_STREQ(s.file, c.path);
            EXPECT_EQ(s.ofn.nFileOffset, c.offset);
            EXPECT_STREQ(s.title, c.title);
        } else {
            // A buffer that is too small is a failure with its own extended error, not a Cancel.
            EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
        }
    }
    // Queued answers go in turn, then Cancel.
    uitest::AnswerFileDialogs({std::nullopt, std::string("/x/y.txt")});
    FileDialogSetup s;
    EXPECT_FALSE(GetOpenFileName(&s.ofn));
    EXPECT_TRUE(GetOpenFileName(&s.ofn));
    EXPECT_FALSE(GetOpenFileName(&s.ofn));
}

// Selects the folder passed as callback data when the browser opens, and writes the current path
// into the status line on each selection change.
int BrowseCallback(HWND browser, UINT msg, LPARAM lp, LPARAM data) {
    // TRUE_ as wParam marks lParam as a path string rather than an item list.
    if (msg == BFFM_INITIALIZED) SendMessage(browser, BFFM_SETSELECTION, TRUE_, data);
    if (msg == BFFM_SELCHANGED) {
        char path[MAX_PATH];
        if (SHGetPathFromIDList(reinterpret_cast<ITEMIDLIST *>(lp), path)) {
            char status[512];
            snprintf(status, sizeof status, "現在のﾌｫﾙﾀﾞ: %s", path);
            SendMessage(browser, BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>(status));
        }
    }
    return 0;
}

TEST_F(UiDialogs, FolderBrowserCancelsByDefaultAndAnswersWhenScripted) {
    char name[MAX_PATH] = "";
    // The last field but one carries "/start", which the callback uses as the initial selection.
    BROWSEINFO info{nullptr, nullptr, name, "Choose", BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT, BrowseCallback,
                    reinterpret_cast<LPARAM>("/start"), 0};
    // Without a responder the browser cancels and returns null.
    EXPECT_EQ(SHBrowseForFolder(&info), nullptr);

    uitest::AnswerFolderDialogs({std::string("/data/net")});
    ITEMIDLIST *item = SHBrowseForFolder(&info);
    ASSERT_NE(item, nullptr);
    char path[MAX_PATH];
    EXPECT_TRUE(SHGetPathFromIDList(item, path));
    EXPECT_STREQ(path, "/data/net");
    // The display-name buffer receives only the last path component.
    EXPECT_STREQ(name, "net");
    IMalloc *shell = nullptr;
    ASSERT_EQ(SHGetMalloc(&shell), S_OK);
    // The returned item list is freed with the shell allocator.
    shell->Free(item);
    shell->Release();

    auto journal = uitest::FolderDialogJournal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].request.title, "Choose");
    EXPECT_EQ(journal[1].request.selection, "/start");
    // 5 is BIF_RETURNONLYFSDIRS (1) plus BIF_STATUSTEXT (4).
    EXPECT_EQ(journal[1].request.flags, 5u);
    // The status text the callback set last, after the selection moved to the answer.
    EXPECT_EQ(journal[1].final_status, "現在のﾌｫﾙﾀﾞ: /data/net");
    EXPECT_FALSE(journal[0].answer.has_value());
    // Null inputs fail.
    EXPECT_FALSE(SHGetPathFromIDList(nullptr, path));
    EXPECT_EQ(SHBrowseForFolder(nullptr), nullptr);
}

}  // namespace
