/*
 * Exercises command-line splitting, process start, exit codes and reaping, the child's folder and
 * environment, start failures, WinExec results and ShellExecute's opener. Reaping is checked from
 * outside through waitpid, kill and /proc, showing that no zombie remains and that no helper
 * thread is created.
 */
#include "platform/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "platform/last_error.h"
#include "platform/sync.h"
#include "platform/thread.h"
#include "testing/temp_folders.h"

namespace {

using Args = std::vector<std::string>;

// The later rows cover backslash runs before quotes, doubled quotes inside quotes, an unclosed
// quote, and double-byte characters whose trail byte equals a backslash.
TEST(CommandLine, SplitsAsWindowsDoes) {
    struct Case {
        const char *line;
        Args expected;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"notepad.exe", {"notepad.exe"}},
        {"  prog  a\tb  ", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\ed\\ed.exe\" \"C:\\logs\\a b.log\"",
         {"C:\\Program Files\\ed\\ed.exe", "C:\\logs\\a b.log"}},
        {"C:\\dir\\prog.exe x", {"C:\\dir\\prog.exe", "x"}},       // first argument: '\' is a separator
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},                          // 3 backslashes + quote
        {"p \"a\\\\\" b", {"p", "a\\", "b"}},                       // 2 backslashes end the quoted part
        {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},                        // no quote after: kept as they are
        {"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},            // "" inside quotes
        {"p \"\"", {"p", ""}},                                      // an empty argument
        {"p \"unterminated arg", {"p", "unterminated arg"}},
        {"p \"表\" 表\\\"", {"p", "表", "表\""}},                  // 0x5C trail byte is no backslash
        {"\"表\" x", {"表", "x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(plat::SplitCommandLine(c.line), c.expected);
    }
    EXPECT_TRUE(plat::SplitCommandLine(nullptr).empty());
}

struct Started {
    BOOL ok;
    plat::PROCESS_INFORMATION pi;
};

// Passes the flags a Windows caller would; of these, only CREATE_NEW_PROCESS_GROUP changes the
// spawn, by putting the child in its own group.
Started Start(const char *command_line, const char *directory = nullptr, const void *env = nullptr) {
    Started s{};
    plat::STARTUPINFO si{sizeof(plat::STARTUPINFO), plat::STARTF_USESHOWWINDOW, plat::SW_HIDE};
    s.ok = plat::CreateProcess(nullptr, command_line, nullptr, nullptr, 0,
                               plat::CREATE_NEW_PROCESS_GROUP | plat::CREATE_DEFAULT_ERROR_MODE, env,
                               directory, &si, &s.pi);
    return s;
}

// Blocks until the child ends, reads its code and closes both handles, so no caller leaves a
// handle or an orphan behind.
DWORD WaitAndExitCode(const Started &s) {
    EXPECT_EQ(plat::WaitForSingleObject(s.pi.hProcess, plat::INFINITE), plat::WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_EQ(plat::GetExitCodeProcess(s.pi.hProcess, &code), 1);
    plat::CloseHandle(s.pi.hThread);
    plat::CloseHandle(s.pi.hProcess);
    return code;
}

TEST(Processes, ExitCodesAndReaping) {
    Started s = Start("/bin/sh -c \"exit 7\"");
    ASSERT_EQ(s.ok, 1);
    EXPECT_GT(s.pi.dwProcessId, 0u);
    pid_t pid = static_cast<pid_t>(s.pi.dwProcessId);
    EXPECT_EQ(WaitAndExitCode(s), 7u);
    errno = 0;
    // waitpid failing with ECHILD shows that the wait already collected the child.
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "already reaped";
    EXPECT_EQ(errno, ECHILD);
}

// The threads of this process.
size_t ThreadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto &task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(Processes, StillActiveUntilEndedBySignal) {
    // Counted before the start, so the check after it proves that starting a child added no
    // thread.
    const size_t threads = ThreadCount();
    Started s = Start("/bin/sh -c \"exec sleep 30\"");
    ASSERT_EQ(s.ok, 1);
    EXPECT_EQ(ThreadCount(), threads) << "no thread waits for the child";
    DWORD code = 0;
    EXPECT_EQ(plat::GetExitCodeProcess(s.pi.hProcess, &code), 1);
    EXPECT_EQ(code, plat::STILL_ACTIVE);
    EXPECT_EQ(plat::WaitForSingleObject(s.pi.hThread, 0), plat::WAIT_TIMEOUT);
    ::kill(static_cast<pid_t>(s.pi.dwProcessId), SIGKILL);
    // sh exec'd sleep, so the pid is the sleeping process itself and the code is 128 + 9 = 137.
    EXPECT_EQ(WaitAndExitCode(s), 128u + SIGKILL);
}

// No thread waits for a child: one whose handles were all closed before it ended
// is reaped at the next start of a program, so no zombie is left for long.
TEST(Processes, ChildNobodyWaitsForIsReapedAtTheNextStart) {
    Started s = Start("/bin/true");
    ASSERT_EQ(s.ok, 1);
    const pid_t pid = static_cast<pid_t>(s.pi.dwProcessId);
    // Closing both handles before the child is seen to end leaves its pid to the orphan list.
    plat::CloseHandle(s.pi.hThread);
    plat::CloseHandle(s.pi.hProcess);
    // A child that has ended and is not reaped is a zombie ('Z' in its stat line).
    const auto state = [pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state letter follows ") " after the command name, which may itself hold ')' or
        // spaces, hence the search from the end. '-' means the stat file is gone or unreadable.
        const size_t close = line.rfind(')');
        return close == std::string::npos || close + 2 >= line.size() ? '-' : line[close + 2];
    };
    // Waits up to roughly five seconds for /bin/true to become a zombie, so the next start has
    // something to reap.
    for (int i = 0; i < 5000 && state() != 'Z' && state() != '-'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // This start sweeps the orphan list and so reaps the earlier child.
    Started next = Start("/bin/sh -c \"exit 3\"");
    ASSERT_EQ(next.ok, 1);
    EXPECT_EQ(WaitAndExitCode(next), 3u);
    errno = 0;
    // kill with signal 0 still succeeds on a zombie, so ESRCH shows that the pid was fully reaped.
    EXPECT_EQ(::kill(pid, 0), -1) << "still a zombie";
    EXPECT_EQ(errno, ESRCH);
}

TEST(Processes, FolderAndEnvironmentOfTheChild) {
    const weq::test::TempFolder folder("process_test");
    const std::filesystem::path dir = folder.path();
    std::string windows_style = dir.string();
    // Backslash separators check that the folder is converted to a native path.
    for (char &c : windows_style)
        if (c == '/') c = '\\';
    // The literal's own trailing NUL supplies the empty string that ends the block.
    const char env[] = "WEQ_PROBE=42\0PATH=/bin:/usr/bin\0";
    Started s = Start("/bin/sh -c \"echo $WEQ_PROBE > out.txt; pwd >> out.txt\"", windows_style.c_str(), env);
    ASSERT_EQ(s.ok, 1);
    EXPECT_EQ(WaitAndExitCode(s), 0u);
    std::ifstream in(dir / "out.txt");
    std::stringstream text;
    text << in.rdbuf();
    // The folder is compared in canonical form, so symbolic links in the temporary path do not
    // make the texts differ.
    EXPECT_EQ(text.str(), "42\n" + std::filesystem::canonical(dir).string() + "\n");
}

TEST(Processes, StartFailures) {
    // The cases cover a missing absolute path, a name found nowhere in PATH, a missing folder
    // caught before spawning, and an empty or NULL command line with no application.
    struct Case {
        const char *line;
        const char *directory;
        DWORD error;
    } cases[] = {
        {"/no/such/program -x", nullptr, plat::ERROR_FILE_NOT_FOUND},
        {"no-such-program-anywhere", nullptr, plat::ERROR_FILE_NOT_FOUND},
        {"/bin/true", "/no/such/folder", plat::ERROR_DIRECTORY},
        {"", nullptr, plat::ERROR_INVALID_PARAMETER},
        {nullptr, nullptr, plat::ERROR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line ? c.line : "(null)");
        Started s = Start(c.line, c.directory);
        EXPECT_EQ(s.ok, 0);
        EXPECT_EQ(plat::GetLastError(), c.error);
    }
    // A NULL handle is not a process handle, so the call fails before the NULL exit-code pointer
    // matters.
    EXPECT_EQ(plat::GetExitCodeProcess(nullptr, nullptr), 0);
}

TEST(Processes, WinExecResults) {
    EXPECT_GE(plat::WinExec("/bin/true", plat::SW_SHOWNORMAL), 32u);
    // The missing program alone yields ERROR_FILE_NOT_FOUND; the Windows-style argument plays no
    // part.
    EXPECT_EQ(plat::WinExec("/no/such/editor.exe \"C:\\a.log\"", plat::SW_SHOWNORMAL), plat::ERROR_FILE_NOT_FOUND);
    EXPECT_LT(plat::WinExec(nullptr, plat::SW_SHOWNORMAL), 32u);
}

TEST(ShellOpen, GoesThroughTheInstalledOpener) {
    struct Call {
        std::string verb, file, parameters, directory;
        int show = -1;
        int count = 0;
    } call;
    bool accept = true;
    // The stub records every argument, writing "(null)" for NULL so that NULL and empty stay
    // distinct, and returns whatever `accept` holds at the time of the call.
    plat::SetShellOpener([&](const char *verb, const char *file, const char *parameters,
                             const char *directory, int show) {
        call.verb = verb ? verb : "(null)";
        call.file = file;
        call.parameters = parameters ? parameters : "(null)";
        call.directory = directory ? directory : "(null)";
        call.show = show;
        ++call.count;
        return accept;
    });
    auto result = [](HINSTANCE h) { return reinterpret_cast<intptr_t>(h); };

    EXPECT_GT(result(plat::ShellExecute(nullptr, nullptr, "\"C:\\out\\表示.pdf\"", nullptr, nullptr,
                                        plat::SW_SHOWNOACTIVATE)),
              32);
    EXPECT_EQ(call.count, 1);
    EXPECT_EQ(call.verb, "(null)");
    EXPECT_EQ(call.file, "C:/out/表示.pdf") << "quotes dropped, separators made native, 0x5C trail kept";
    EXPECT_EQ(call.parameters, "(null)");
    EXPECT_EQ(call.directory, "(null)");
    EXPECT_EQ(call.show, plat::SW_SHOWNOACTIVATE);

    accept = false;
    EXPECT_EQ(result(plat::ShellExecute(nullptr, "open", "/tmp/a.txt", "-x", "/tmp", plat::SW_SHOW)),
              plat::SE_ERR_NOASSOC);
    EXPECT_EQ(call.verb, "open");
    EXPECT_EQ(call.directory, "/tmp");
    // A NULL file is refused before the opener runs, so the call count stays at 2.
    EXPECT_EQ(result(plat::ShellExecute(nullptr, nullptr, nullptr, nullptr, nullptr, 0)), plat::SE_ERR_FNF);
    EXPECT_EQ(call.count, 2);
    plat::SetShellOpener(nullptr);

    // The default opener refuses a file that is not there, without starting anything.
    EXPECT_EQ(result(plat::ShellExecute(nullptr, nullptr, "/no/such/file.txt", nullptr, nullptr, 0)),
              plat::SE_ERR_NOASSOC);
}

}  // namespace
