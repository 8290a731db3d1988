#include "platform/thread.h"

#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include "platform/last_error.h"
#include "platform/sync.h"

namespace plat {
namespace {

// The thread is joined by the first wait that finds its start routine returned,
// so a wait on the handle returns only when the thread has ended whole: its
// thread-exit cleanups have run and none of its code is left to run (a host may
// unload the library the moment the wait returns). A thread whose handles are
// all closed unwaited is let go (detached).
class ThreadObject final : public WaitableObject {
public:
    ~ThreadObject() override {
        if (thread.joinable()) thread.detach();
    }
    bool IsSignaled(DWORD) override { return joined; }
    void Settle(std::unique_lock<std::mutex> &lock) override {
        if (!finished || joined || joining) return;
        joining = true;
        lock.unlock();
        try {
            thread.join();
        } catch (const std::system_error &) {
        }
        lock.lock();
        joined = true;
        NotifyWaiters();
    }
    // Set before the thread runs; read by the joining wait and the destructor.
    std::thread thread;
    // All under WaitLock.
    bool started = false;
    bool finished = false;  // the start routine has returned
    bool joining = false;   // a wait is joining the thread
    bool joined = false;    // ... and has
    DWORD id = 0;
    DWORD exit_code = STILL_ACTIVE;
};

}  // namespace

HANDLE CreateThread(const void *, size_t, LPTHREAD_START_ROUTINE start, void *parameter,
                    DWORD creation_flags, DWORD *thread_id) {
    if (!start || (creation_flags & CREATE_SUSPENDED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    // The thread takes the mask of the thread that starts it.
    AsyncSignalsBlocked blocked;
    try {
        // The thread keeps its own reference, so it may outlive every handle.
        object->thread = std::thread([object, start, parameter] {
            {
                std::lock_guard lock(WaitLock());
                object->id = GetCurrentThreadId();
                object->started = true;
            }
            NotifyWaiters();
            DWORD code = start(parameter);
            {
                std::lock_guard lock(WaitLock());
                object->exit_code = code;
                object->finished = true;
            }
            NotifyWaiters();
        });
    } catch (const std::system_error &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    } catch (const std::bad_alloc &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE handle = RegisterObject(object);
    if (thread_id) {
        // The id is the new thread's own; wait the moment it takes to start.
        std::unique_lock lock(WaitLock());
        while (!object->started) WaitForChange(lock);
        *thread_id = object->id;
    }
    return handle;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD *exit_code) {
    auto object = LookupObjectAs<ThreadObject>(thread);
    if (!object || !exit_code) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    std::lock_guard lock(WaitLock());
    *exit_code = object->finished ? object->exit_code : STILL_ACTIVE;
    return 1;
}

}  // namespace plat
