// Runs a piece of a test in a forked child where no thread can be started, as a
// host under a thread limit would run us: an unprivileged user (nobody, when the
// test runs as root, which no limit holds) under RLIMIT_NPROC.
#pragma once

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

namespace kvr::test {

// What the child's status tells.
inline constexpr int kLimitNotHeld = 250;  // a thread could still start: the limit did not hold
inline constexpr int kNoUser = 251;        // the unprivileged user could not be taken

// Runs body() in a child process of an unprivileged user whose thread limit lets
// no new thread start; `owned` (a folder tree) is given to that user first, so
// that the child can write there. Returns the child's exit code (body's result),
// or 1000 + the signal that ended it.
inline int RunWithoutThreads(const std::string &owned, const std::function<int()> &body) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        if (geteuid() == 0) {
            const passwd *nobody = getpwnam("nobody");
            if (nobody == nullptr) _exit(kNoUser);
            std::error_code ignored;
            (void)::chown(owned.c_str(), nobody->pw_uid, nobody->pw_gid);
            for (auto it = std::filesystem::recursive_directory_iterator(owned, ignored);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
                (void)::lchown(it->path().c_str(), nobody->pw_uid, nobody->pw_gid);
            if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(kNoUser);
        }
        const rlimit none{1, 1};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(kLimitNotHeld);
        try {
            std::thread([] {}).join();
            _exit(kLimitNotHeld);
        } catch (const std::system_error &) {
            // as meant: no thread starts
        }
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kvr::test
