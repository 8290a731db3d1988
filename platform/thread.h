// Threads with Windows handle semantics: a thread handle is waitable and is
// signalled when the thread ends; its exit code stays readable until the last
// handle is closed. A thread runs on whether or not its handle is kept.
#pragma once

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

}  // namespace plat
