// Threads with Windows handle semantics: a thread handle is waitable and is
// signalled when the thread ends; its exit code stays readable until the last
// handle is closed. A thread runs on whether or not its handle is kept.
#pragma once

#include <signal.h>

#include <initializer_list>

#include "platform/win_types.h"

namespace plat {

typedef DWORD (*LPTHREAD_START_ROUTINE)(void *parameter);

inline constexpr DWORD STILL_ACTIVE = 259;
inline constexpr DWORD CREATE_SUSPENDED = 0x4;

// The security attributes and the stack size are accepted and ignored.
// Starting suspended is not supported (ERROR_INVALID_PARAMETER).
HANDLE CreateThread(const void *security, size_t stack_size, LPTHREAD_START_ROUTINE start,
                    void *parameter, DWORD creation_flags, DWORD *thread_id);
// STILL_ACTIVE while the thread runs, then the value its start routine returned.
BOOL GetExitCodeThread(HANDLE thread, DWORD *exit_code);

// Blocks, for the calling thread while it lives, every signal a thread may
// receive from outside, so that a thread started meanwhile (which takes the mask
// of the thread that starts it) leaves the host's signals to the host's threads.
// The faults a thread raises itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS, SIGABRT) stay unblocked: a blocked fault ends the process.
class AsyncSignalsBlocked {
public:
    AsyncSignalsBlocked() {
        sigset_t block;
        sigfillset(&block);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&block, fault);
        blocked_ = pthread_sigmask(SIG_BLOCK, &block, &old_) == 0;
    }
    ~AsyncSignalsBlocked() {
        if (blocked_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    AsyncSignalsBlocked(const AsyncSignalsBlocked &) = delete;
    AsyncSignalsBlocked &operator=(const AsyncSignalsBlocked &) = delete;

private:
    sigset_t old_;
    bool blocked_ = false;
};

}  // namespace plat
