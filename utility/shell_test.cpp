// File associations, opening files, starting programs and showing logs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "WEQ40.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "utility/logs.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

using test::Native;
using test::ReadAll;
using test::WriteText;

// Creates the key under the class root and sets its default (unnamed) value, counting the NUL.
// Because it uses ASSERT inside a void helper, a failure returns only from this helper.
void SetClassValue(const std::string &key_name, const char *value) {
    HKEY key = nullptr;
    ASSERT_EQ(plat::RegCreateKeyEx(plat::HKEY_CLASSES_ROOT, key_name.c_str(), 0, nullptr, 0,
                                   plat::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    ASSERT_EQ(plat::RegSetValueEx(key, nullptr, 0, plat::REG_SZ,
                                  reinterpret_cast<const uint8_t *>(value),
                                  static_cast<DWORD>(std::strlen(value) + 1)),
              0);
    plat::RegCloseKey(key);
}

// One recorded call to the shell opener: the file it got and the show mode.
struct OpenerCall {
    std::string file;
    int show;
};

class ShellTest : public test::TempFoldersTest {
protected:
    // Points WEQ_WINDOWS_DIR at root_/windows, so %SystemRoot% resolves there. Calls to the shell
    // opener are recorded in opened_ instead of opening anything, and each returns opener_result_,
    // which lets a test make the shell open succeed or fail.
    void SetUp() override {
        TempFoldersTest::SetUp();
        bin_ = StubFolderOnPath();
        SetEnv("WEQ_WINDOWS_DIR", root_ + "/windows");
        plat::SetShellOpener([this](const char *, const char *file, const char *, const char *,
                                    int show) {
            opened_.push_back({file ? file : "", show});
            return opener_result_;
        });
    }
    void TearDown() override {
        // Clears the opener before the base teardown, because the lambda holds this fixture.
        plat::SetShellOpener({});
        TempFoldersTest::TearDown();
    }

    std::string MakeStub(const std::string &name) { return test::MakeStub(bin_ + "/" + name); }
    static std::string StubRecord(const std::string &stub) { return test::StubRecord(stub); }
    static void WaitForFile(const std::string &path) { test::WaitForFile(path); }
    static std::string Here() { return std::filesystem::current_path().string(); }
    // Reads the log that a failed launch writes into the TOOLS/WEQ folder.
    std::string LaunchLog() const {
        return ReadAll(CompanyLocal() + "/TOOLS/WEQ/20171124.log");
    }

    std::string bin_;
    // Every call the shell opener got, in order.
    std::vector<OpenerCall> opened_;
    bool opener_result_ = true;
};

// The extension key's default value names a class, then class\shell\Open\command is tried, else
// class\shell\Read\command. "txt" gets its dot added, ".TXT" finds ".txt", and both a class
// without a command key and an unknown extension give 0 with the output left empty.
TEST_F(ShellTest, ExecutableFileNameFollowsTheAssociation) {
    SetClassValue(".txt", "txtfile");
    SetClassValue("txtfile\\shell\\Open\\command", "editor.exe \"%1\"");
    SetClassValue(".rd", "readonly");
    SetClassValue("readonly\\shell\\Read\\command", "reader %1");
    SetClassValue(".none", "nocommand");
    SetClassValue("nocommand\\shell", "");
    struct Case {
        const char *ext;
        int32_t result;
        const char *command;
    };
    const Case cases[] = {
        {".txt", 1, "editor.exe \"%1\""}, {"txt", 1, "editor.exe \"%1\""},
        {".TXT", 1, "editor.exe \"%1\""}, {"rd", 1, "reader %1"},
        {".none", 0, ""},                 {".xyz", 0, ""},
    };
    for (const Case &c : cases) {
        char command[260] = {};
        EXPECT_EQ(WEQ_GetExecutableFileName(c.ext, command) != 0, c.result != 0) << c.ext;
        EXPECT_STREQ(command, c.command) << c.ext;
    }
    char command[260] = {};
    EXPECT_EQ(WEQ_GetExecutableFileName(nullptr, command), 0);
    EXPECT_EQ(WEQ_GetExecutableFileName(".txt", nullptr), 0);
}

// The program part ends at the first blank outside quotes and keeps its quotes. A leading
// %SystemRoot%, in any case, is replaced: "%SystemRoot%\system32\NOTEPAD.EXE %1" gives
// root_/windows joined with "\system32\NOTEPAD.EXE", with the backslashes left as they are.
TEST_F(ShellTest, TextEditorIsTheProgramPartOfTheCommand) {
    struct Case {
        const char *command;
        std::string editor;
    };
    const Case cases[] = {
        {"\"/opt/my editor/edit\" \"%1\"", "\"/opt/my editor/edit\""},
        {"/usr/bin/edit %1", "/usr/bin/edit"},
        {"/usr/bin/edit", "/usr/bin/edit"},
        {"%SystemRoot%\\system32\\NOTEPAD.EXE %1", root_ + "/windows/\\system32\\NOTEPAD.EXE"},
        {"%systemroot%\\notepad.exe", root_ + "/windows/\\notepad.exe"},
    };
    SetClassValue(".txt", "txtfile");
    for (const Case &c : cases) {
        SetClassValue("txtfile\\shell\\Open\\command", c.command);
        char editor[260] = {};
        EXPECT_NE(WEQ_GetTextEditor(editor), 0);
        EXPECT_EQ(std::string(editor), c.editor);
    }
}

// The first bytes are zeroed before the lookup, so a failed lookup leaves an empty string and not
// "stale".
TEST_F(ShellTest, NoTextAssociationClearsTheOutput) {
    char editor[260] = "stale";
    EXPECT_EQ(WEQ_GetTextEditor(editor), 0);
    EXPECT_STREQ(editor, "");
    EXPECT_EQ(WEQ_GetTextEditor(nullptr), 0);
}

// No .txt association exists, so notepad.exe is started from the stub folder. Its record holds the
// working folder and then each argument on its own line, and the quoted name with its blank
// arrives as one argument.
TEST_F(ShellTest, TextEditorFallsBackToNotepad) {
    const std::string stub = MakeStub("notepad.exe");
    EXPECT_EQ(WEQ_ShowByTextEditor("/data/a b.txt"), 1);
    EXPECT_EQ(StubRecord(stub), Here() + "\n/data/a b.txt\n");
}

// The quoted path with its blank stays whole as the program. "%1" is dropped, and the file name is
// appended in quotes.
TEST_F(ShellTest, TextEditorOfTheAssociationWithQuotedPath) {
    const std::string stub = MakeStub("my editor");
    SetClassValue(".txt", "txtfile");
    SetClassValue("txtfile\\shell\\Open\\command", ("\"" + stub + "\" \"%1\"").c_str());
    EXPECT_EQ(WEQ_ShowByTextEditor("report.txt"), 1);
    EXPECT_EQ(StubRecord(stub), Here() + "\nreport.txt\n");
}

// ShowPdf is asked not to log, so only the editor and ShowFile add a line each. Since the
// associations exist, the shell opener is never used, even when the launch fails.
TEST_F(ShellTest, FailedLaunchesAreLoggedByShowFileAndTheEditorOnly) {
    SetClassValue(".txt", "txtfile");
    SetClassValue("txtfile\\shell\\Open\\command", "/no/such/editor %1");
    SetClassValue(".pdf", "pdffile");
    SetClassValue("pdffile\\shell\\Open\\command", "/no/such/reader %1");
    const std::string line = "20171124 09:05:03.007 Can't launch the executable file.\r\n";

    EXPECT_EQ(WEQ_ShowPdf("a.pdf"), 0);
    EXPECT_EQ(LaunchLog(), "");
    EXPECT_EQ(WEQ_ShowByTextEditor("a.txt"), 0);
    EXPECT_EQ(LaunchLog(), line);
    EXPECT_EQ(WEQ_ShowFile("a.txt"), 0);
    EXPECT_EQ(LaunchLog(), line + line);
    EXPECT_TRUE(opened_.empty());
}

// The extension is taken from the last '.', so the dot in "v1.0" is ignored and ".csv" is used.
// The "/view" option is dropped because the program part stops at the first blank outside quotes.
TEST_F(ShellTest, ShowFileUsesTheAssociationOfTheLastExtension) {
    const std::string stub = MakeStub("viewer");
    SetClassValue(".csv", "csvfile");
    SetClassValue("csvfile\\shell\\Open\\command",
                  ("\"" + stub + "\" /view \"%1\"").c_str());
    EXPECT_EQ(WEQ_ShowFile("/data/v1.0/table.csv"), 1);
    EXPECT_EQ(StubRecord(stub), Here() + "\n/data/v1.0/table.csv\n");
    EXPECT_TRUE(opened_.empty());
}

// With no association, ShowFile hands the file to the shell opener, and its result decides 1 or 0.
// "/data/.hidden" gives ".hidden", which has no association, so the shell opens it too.
TEST_F(ShellTest, WithoutAssociationTheShellOpensTheFile) {
    struct Case {
        const char *file;
        bool opener_takes;
        int32_t result;
    };
    const Case cases[] = {{"/data/map.mif", true, 1}, {"/data/.hidden", true, 1},
                          {"/data/map.mif", false, 0}};
    for (const Case &c : cases) {
        opened_.clear();
        opener_result_ = c.opener_takes;
        EXPECT_EQ(WEQ_ShowFile(c.file), c.result) << c.file;
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0].file, c.file);
        EXPECT_EQ(opened_[0].show, plat::SW_SHOWNOACTIVATE);
    }
    opened_.clear();
    opener_result_ = true;
    EXPECT_EQ(WEQ_ShowPdf("/data/manual.pdf"), 1);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].file, "/data/manual.pdf");
    EXPECT_EQ(WEQ_ShowFile(nullptr), 0);
    EXPECT_EQ(WEQ_ShowPdf(nullptr), 0);
    EXPECT_EQ(WEQ_ShowByTextEditor(nullptr), 0);
}

// ShowPdf takes the program part but does not resolve %SystemRoot%, so the literal path can't be
// launched and the result is 0.
TEST_F(ShellTest, ShowPdfTakesTheProgramPartWithoutTheSystemRoot) {
    const std::string stub = MakeStub("reader");
    SetClassValue(".PDF", "pdffile");
    SetClassValue("pdffile\\shell\\Open\\command", ("\"" + stub + "\" /s \"%1\"").c_str());
    EXPECT_EQ(WEQ_ShowPdf("/data/manual.pdf"), 1);
    EXPECT_EQ(StubRecord(stub), Here() + "\n/data/manual.pdf\n");

    std::filesystem::create_directories(root_ + "/windows");
    std::filesystem::copy_file(stub, root_ + "/windows/reader");
    SetClassValue("pdffile\\shell\\Open\\command", "%SystemRoot%/reader \"%1\"");
    EXPECT_EQ(WEQ_ShowPdf("/data/manual.pdf"), 0);
    EXPECT_EQ(WEQ_ShowFile("/data/manual.pdf"), 1);  // ShowFile resolves it
}

// ---- Programs started and waited for --------------------------------------------

TEST_F(ShellTest, ExecAndWaitRunsTheProgramInItsOwnFolder) {
    // The record's first line, bin_, shows that the program ran in its own folder.
    const std::string stub = MakeStub("tool");
    EXPECT_EQ(WEQ_ExecAndWait(stub.c_str()), 1);
    // The wait is over, so the record is there already.
    EXPECT_EQ(ReadAll(stub + ".args"), bin_ + "\n");
    EXPECT_EQ(WEQ_ExecAndWait("tool"), 0);  // no folder part: no folder to start in
    // A missing program and a null name both return 0.
    EXPECT_EQ(WEQ_ExecAndWait((bin_ + "/missing").c_str()), 0);
    EXPECT_EQ(WEQ_ExecAndWait(nullptr), 0);
}

TEST_F(ShellTest, ExecuteWaitsForTheProgramInTheGivenFolder) {
    const std::string stub = MakeStub("tool");
    // The command line starts with the program's name, which doesn't reach the program's
    // arguments. The quoted "second arg" stays one argument, root_ is the working folder, and the
    // limit -1 waits, so the record is complete on return.
    EXPECT_EQ(WEQ_Execute(stub.c_str(), "tool first \"second arg\"", root_.c_str(),
                          plat::SW_SHOWNORMAL, -1),
              1);
    EXPECT_EQ(ReadAll(stub + ".args"), root_ + "\nfirst\nsecond arg\n");
    EXPECT_EQ(WEQ_Execute((bin_ + "/missing").c_str(), nullptr, nullptr, plat::SW_HIDE, -1), 0);
}

// The script loops until the .go file exists, so .done being absent right after the call shows
// that a limit of 0 returns without waiting. Creating .go then lets the script finish.
TEST_F(ShellTest, ExecuteWithLimitZeroReturnsWhileTheProgramRuns) {
    const std::string waiter = bin_ + "/waiter";
    WriteText(waiter, "#!/bin/sh\nwhile [ ! -e \"$0.go\" ]; do sleep 0.01; done\ntouch \"$0.done\"\n");
    chmod(waiter.c_str(), 0755);
    EXPECT_EQ(WEQ_Execute(waiter.c_str(), nullptr, nullptr, plat::SW_HIDE, 0), 1);
    EXPECT_FALSE(std::filesystem::exists(waiter + ".done"));
    WriteText(waiter + ".go", "");
    WaitForFile(waiter + ".done");
    EXPECT_TRUE(std::filesystem::exists(waiter + ".done"));
}

}  // namespace
}  // namespace weq
