/*
 * Emulates Windows process starting on POSIX. CreateProcess splits the command line with
 * SplitCommandLine, spawns through posix_spawn and wraps the pid in a ProcessObject that is
 * registered under two handles. Nothing blocks on a child: waits and GetExitCodeProcess poll it
 * with waitpid WNOHANG under WaitLock. A ProcessObject destroyed before its child ends passes the
 * pid to a shared orphan list, and each later Spawn sweeps that list. ShellExecute hands files to
 * a process-wide ShellOpener guarded by g_opener_mu, or to a default that runs xdg-open.
 */
#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/last_error.h"
#include "platform/lasting.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "platform/thread.h"

extern char **environ;

namespace plat {
namespace {

// Whether the child `pid` has ended, reaped now without waiting (or earlier by
// somebody else: it is no longer our child); its exit code then.
bool Reaped(pid_t pid, DWORD *code) {
    int status = 0;
    pid_t r;
    // waitpid is retried only when a signal interrupted it. Any other negative result, such as
    // ECHILD, means the pid is no longer this process's child, so it counts as ended with code 0.
    while ((r = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // A result of 0 means the child is still running. Otherwise the code is the exit status, or
    // 128 plus the signal number, so a child ended by SIGKILL (9) reports 137.
    if (r == 0) return false;
    *code = r < 0                 ? 0
            : WIFEXITED(status)   ? static_cast<DWORD>(WEXITSTATUS(status))
            : WIFSIGNALED(status) ? static_cast<DWORD>(128 + WTERMSIG(status))
                                  : 0;
    return true;
}

// The children nobody keeps a handle of that had not ended yet: reaped without
// waiting at the next start of a program, so that no thread has to wait for them.
struct Orphans {
    std::mutex mu;
    std::vector<pid_t> pids;
};
Orphans &TheOrphans() {
    static Lasting<Orphans> orphans;
    return *orphans;
}
void AddOrphan(pid_t pid) {
    DWORD code = 0;
    // An orphan that has already ended is reaped here and never enters the list.
    if (Reaped(pid, &code)) return;
    Orphans &o = TheOrphans();
    std::lock_guard lock(o.mu);
    o.pids.push_back(pid);
}
void ReapOrphans() {
    Orphans &o = TheOrphans();
    std::lock_guard lock(o.mu);
    // Every pid that has ended, or was reaped elsewhere, leaves the list; running ones stay for
    // the next sweep.
    std::erase_if(o.pids, [](pid_t pid) {
        DWORD code = 0;
        return Reaped(pid, &code);
    });
}

// A started child. Its end is looked for, without waiting, by the waits on its
// handle (which look again every few milliseconds) and by GetExitCodeProcess; a
// child still running when its last handle goes joins the orphans.
class ProcessObject final : public WaitableObject {
public:
    explicit ProcessObject(pid_t pid) : pid_(pid) {}
    ~ProcessObject() override {
        // The pid moves to the orphan list, so a later Spawn collects the zombie instead of
        // leaving it behind.
        if (!exited_) AddOrphan(pid_);
    }
    bool IsSignaled(DWORD) override { return exited_; }
    // Polling stops once exited_ is set, and only Look sets it.
    bool NeedsPolling() override { return !exited_; }
    void Settle(std::unique_lock<std::mutex> &) override { Look(); }
    // Under WaitLock.
    void Look() {
        if (!exited_ && Reaped(pid_, &exit_code_)) exited_ = true;
    }
    DWORD ExitCode() const { return exited_ ? exit_code_ : STILL_ACTIVE; }

private:
    const pid_t pid_;
    bool exited_ = false;  // under WaitLock
    DWORD exit_code_ = STILL_ACTIVE;
};

// ENOENT, ENOTDIR and ENOEXEC get the three codes that WinExec passes through; every other errno
// goes through the general mapping.
DWORD ErrorFromSpawn(int err) {
    switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case ENOEXEC: return ERROR_BAD_FORMAT;
    default: return ErrorFromErrno(err);
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Walks a block of NUL-terminated strings that ends at an empty one; for example "A=1", "B=2" and
// then an empty string give two entries.
std::vector<std::string> EnvironmentBlock(const char *block) {
    std::vector<std::string> vars;
    for (const char *p = block; *p; p += std::strlen(p) + 1) vars.emplace_back(p);
    return vars;
}

// Starts `program` with `args`; the child's pid, or false with the last error.
bool Spawn(const std::string &program, const std::vector<std::string> &args, const char *directory,
           const void *environment, bool new_group, pid_t *pid_out) {
    // Sweeping orphans here limits how long an ended, unwatched child stays a zombie: it lasts
    // only until the next start.
    ReapOrphans();
    std::vector<char *> argv;
    // argv points into `args` and envp into env_strings, and both outlive the spawn call below.
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    std::vector<char *> envp;
    char **env = environ;
    if (environment) {
        env_strings = EnvironmentBlock(static_cast<const char *>(environment));
        for (auto &e : env_strings) envp.push_back(e.data());
        envp.push_back(nullptr);
        env = envp.data();
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    std::string dir;
    if (directory && *directory) {
        dir = ToNativePath(directory);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    }
    // The child starts with no blocked signals and with SIGPIPE at its default action, whatever
    // mask or disposition this process has set.
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // Process group 0 puts the child in a new group whose id is its own pid.
    if (new_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = 0;
    // A name with no '/' is searched in PATH by posix_spawnp; any other name goes to posix_spawn
    // as it stands.
    bool search = program.find('/') == std::string::npos;
    int err = search ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), env)
                     : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), env);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) {
        SetLastError(ErrorFromSpawn(err));
        return false;
    }
    *pid_out = pid;
    return true;
}

// Empty PATH entries stand for the current folder, and the loop runs one step past the last ':' so
// a trailing colon counts. For example "/bin::/usr/bin:" tries /bin, ., /usr/bin and . in that
// order, stopping at the first executable match.
bool FindInPath(const char *name) {
    const char *path = std::getenv("PATH");
    if (!path) return false;
    std::string p(path);
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::string dir = p.substr(start, end - start);
        if (dir.empty()) dir.assign(1, '.');
        dir.push_back('/');
        dir.append(name);
        if (::access(dir.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Refuses without starting anything when the file is missing or xdg-open is not in PATH. Otherwise
// the xdg-open child goes straight to the orphan list, since no handle is kept for it.
bool DefaultOpener(const char *, const char *file, const char *, const char *, int) {
    struct stat st;
    if (::stat(file, &st) != 0 || !FindInPath("xdg-open")) return false;
    pid_t pid = 0;
    if (!Spawn("xdg-open", {"xdg-open", file}, nullptr, nullptr, false, &pid)) return false;
    AddOrphan(pid);
    return true;
}

std::mutex g_opener_mu;
ShellOpener &Opener() {
    static Lasting<ShellOpener> opener;
    return *opener;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char *command_line) {
    std::vector<std::string> args;
    if (!command_line) return args;
    const std::string s(command_line);
    const size_t n = s.size();
    size_t i = 0;
    while (i < n && IsBlank(s[i])) ++i;
    if (i == n) return args;

    // The program name: quotes delimit, backslashes are path separators.
    std::string first;
    if (s[i] == '"') {
        size_t close = s.find('"', i + 1);
        if (close == std::string::npos) close = n;
        first = s.substr(i + 1, close - i - 1);
        // An unclosed quote makes the rest of the line the program name.
        i = close < n ? close + 1 : n;
    } else {
        while (i < n && !IsBlank(s[i])) {
            // A lead byte and its trail byte are copied as one unit, so the trail is never tested
            // as a blank.
            size_t step = IsDBCSLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < n ? 2 : 1;
            first.append(s, i, step);
            i += step;
        }
    }
    args.push_back(first);

    for (;;) {
        while (i < n && IsBlank(s[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(s[i]))) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (IsDBCSLeadByte(c) && i + 1 < n) {
                arg.append(s, i, 2);
                i += 2;
            } else if (c == '\\') {
                // Example: three backslashes followed by a quote give run = 3, so one backslash
                // and a literal quote are added and i moves past all four characters. Two
                // backslashes followed by a quote add one backslash and leave the quote to toggle
                // quoting.
                size_t run = 0;
                while (i + run < n && s[i + run] == '\\') ++run;
                if (i + run < n && s[i + run] == '"') {
                    arg.append(run / 2, '\\');
                    if (run % 2) {
                        arg += '"';
                        i += run + 1;
                    } else {
                        i += run;
                    }
                } else {
                    arg.append(run, '\\');
                    i += run;
                }
            } else if (c == '"') {
                // Inside quotes, two quotes in a row yield one literal quote and quoting stays on.
                if (quoted && i + 1 < n && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += static_cast<char>(c);
                ++i;
            }
        }
        args.push_back(arg);
    }
    return args;
}

BOOL CreateProcess(const char *application, const char *command_line, const void *,
                   const void *, BOOL, DWORD creation_flags, const void *environment,
                   const char *current_directory, const STARTUPINFO *, PROCESS_INFORMATION *info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::vector<std::string> args = SplitCommandLine(command_line);
    std::string program;
    if (application && *application) {
        program = ToNativePath(application);
        // With an explicit application and an empty command line, the program path becomes the
        // only argument.
        if (args.empty()) args.push_back(program);
    } else if (!args.empty() && !args[0].empty()) {
        program = ToNativePath(args[0]);
        // args[0] is replaced by the native path, so the child sees '/' separators.
        args[0] = program;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (current_directory && *current_directory) {
        struct stat st;
        // The folder is checked before spawning, so a missing path or one that is not a folder
        // fails with ERROR_DIRECTORY.
        if (::stat(ToNativePath(current_directory).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return 0;
        }
    }
    pid_t pid = 0;
    if (!Spawn(program, args, current_directory, environment, (creation_flags & CREATE_NEW_PROCESS_GROUP) != 0,
               &pid))
        return 0;
    // Both handles refer to the same ProcessObject, so a wait on either sees the same end; the
    // thread id repeats the pid.
    auto object = std::make_shared<ProcessObject>(pid);
    info->hProcess = RegisterObject(object);
    info->hThread = RegisterObject(object);
    info->dwProcessId = static_cast<DWORD>(pid);
    info->dwThreadId = static_cast<DWORD>(pid);
    return 1;
}

BOOL GetExitCodeProcess(HANDLE process, DWORD *exit_code) {
    auto object = LookupObjectAs<ProcessObject>(process);
    if (!object || !exit_code) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    // Look and ExitCode read exited_, which WaitLock guards.
    std::lock_guard lock(WaitLock());
    object->Look();
    *exit_code = object->ExitCode();
    return 1;
}

UINT WinExec(const char *command_line, UINT show) {
    STARTUPINFO si{sizeof(STARTUPINFO), STARTF_USESHOWWINDOW, static_cast<uint16_t>(show)};
    PROCESS_INFORMATION pi{};
    if (!CreateProcess(nullptr, command_line, nullptr, nullptr, 0, 0, nullptr, nullptr, &si, &pi)) {
        DWORD e = GetLastError();
        // Only the three start errors pass through. Any other failure, such as
        // ERROR_INVALID_PARAMETER for a NULL line, gives 0.
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_BAD_FORMAT ? e : 0;
    }
    // The handles are closed at once, so the child becomes an orphan that a later start reaps.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 33;
}

HINSTANCE ShellExecute(HWND, const char *verb, const char *file, const char *parameters,
                       const char *directory, int show) {
    if (!file || !*file) return reinterpret_cast<HINSTANCE>(intptr_t{SE_ERR_FNF});
    std::string name(file);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    name = ToNativePath(name);
    std::string dir = directory ? ToNativePath(directory) : std::string();
    ShellOpener opener;
    {
        // The opener is copied under the mutex and called after the mutex is released. An opener
        // may therefore call SetShellOpener, or run long, without deadlocking or blocking other
        // callers.
        std::lock_guard lock(g_opener_mu);
        opener = Opener();
    }
    bool ok = opener ? opener(verb, name.c_str(), parameters, directory ? dir.c_str() : nullptr, show)
                     : DefaultOpener(verb, name.c_str(), parameters, directory ? dir.c_str() : nullptr, show);
    return reinterpret_cast<HINSTANCE>(intptr_t{ok ? 42 : SE_ERR_NOASSOC});
}

void SetShellOpener(ShellOpener opener) {
    std::lock_guard lock(g_opener_mu);
    Opener() = std::move(opener);
}

}  // namespace plat
