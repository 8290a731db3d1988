// Events, mutexes, semaphores and the waits on them, with the return values and
// timeout rules of the Windows calls they stand in for. Threads and processes
// are waitable too: they become signalled when they end.
//
// A named mutex is shared by every process of the machine through flock on a
// lock file in the temporary folder, so a process that dies holding it drops it.
#pragma once

#include <mutex>

#include "platform/handle.h"
#include "platform/win_types.h"

namespace plat {

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x80;
inline constexpr DWORD WAIT_TIMEOUT = 258;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD ERROR_TOO_MANY_POSTS = 298;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003;

// The security attributes argument is accepted and ignored.
HANDLE CreateEvent(const void *security, BOOL manual_reset, BOOL initial_state, const char *name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// A thread that already owns the mutex may take it again; it must release it
// as often. ReleaseMutex by any other thread fails with ERROR_NOT_OWNER.
// With a name that exists already the existing mutex is returned and the last
// error is ERROR_ALREADY_EXISTS (initial_owner is then ignored, as on Windows).
HANDLE CreateMutex(const void *security, BOOL initial_owner, const char *name);
HANDLE OpenMutex(DWORD access, BOOL inherit, const char *name);  // NULL unless it exists
BOOL ReleaseMutex(HANDLE mutex);

HANDLE CreateSemaphore(const void *security, int32_t initial_count, int32_t maximum_count,
                       const char *name);
BOOL ReleaseSemaphore(HANDLE semaphore, int32_t release_count, int32_t *previous_count);

// WAIT_OBJECT_0 (+ index), WAIT_ABANDONED (+ index) when a mutex's owner ended
// without releasing it (the caller owns it now), WAIT_TIMEOUT, or WAIT_FAILED
// with the last error set. A timeout of 0 only tests; INFINITE never times out.
// Wait-any picks the lowest signalled index; wait-all takes every object at once.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL wait_all, DWORD milliseconds);

// The id of the calling thread (its kernel thread id, never 0).
DWORD GetCurrentThreadId();

// ---- For the other parts of the platform layer -------------------------------

// An object the waits understand. Its state is read and changed only while
// WaitLock() is held; whoever signals it calls NotifyWaiters() afterwards.
struct WaitableObject : KernelObject {
    // True when a wait by thread `tid` would be satisfied now.
    virtual bool IsSignaled(DWORD tid) = 0;
    // Takes the signal for thread `tid` (auto-reset, count, ownership). Returns
    // false when it cannot be had after all (a named mutex held by another
    // process); the wait then goes on. Sets *abandoned for an abandoned mutex.
    virtual bool Acquire(DWORD tid, bool *abandoned) {
        (void)tid;
        (void)abandoned;
        return true;
    }
    // Gives back what Acquire took; used when a wait-all cannot take every object.
    virtual void Undo(DWORD tid) { (void)tid; }
    // True when the signal may depend on another process, so a wait must
    // look again now and then instead of sleeping until notified.
    virtual bool NeedsPolling() { return false; }
    // Called with `lock` (WaitLock) held before a wait looks at the object; it
    // may release the lock for a while and take it again (a thread whose start
    // routine has returned is joined here, outside the lock).
    virtual void Settle(std::unique_lock<std::mutex> &lock) { (void)lock; }
};

std::mutex &WaitLock();
void NotifyWaiters();  // call after changing any object's state, lock released or held
// Sleeps until the next NotifyWaiters (or a spurious wake); `lock` holds WaitLock().
void WaitForChange(std::unique_lock<std::mutex> &lock);

}  // namespace plat
