// A cleanup run when a thread ends, for per-thread state of code that lives in a
// library a host may unload. A thread_local object with a destructor would keep
// the library mapped after dlclose for as long as its thread lives; a pthread key
// does not: it is made on first use and deleted with the library (the object's
// destructor runs at dlclose, or at process exit), so a thread ending after the
// unload runs nothing of the library.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace plat {

// `Cleanup(value)` runs at the end of each thread that armed the key with a
// non-zero value. One object per cleanup, at namespace scope.
template <void (*Cleanup)(uintptr_t)>
class ThreadExitKey {
public:
    constexpr ThreadExitKey() = default;
    ThreadExitKey(const ThreadExitKey &) = delete;
    ThreadExitKey &operator=(const ThreadExitKey &) = delete;
    ~ThreadExitKey() {
        if (state_.exchange(kGone) == kMade) ::pthread_key_delete(key_);
    }

    // The calling thread's value; 0 when it has not armed the key.
    uintptr_t Value() {
        if (!Made()) return 0;
        return reinterpret_cast<uintptr_t>(::pthread_getspecific(key_));
    }
    // Arms the cleanup for the calling thread with `value` (non-zero), or changes
    // the value. False when no key can be had (the cleanup will not run).
    bool Arm(uintptr_t value) {
        return Made() && ::pthread_setspecific(key_, reinterpret_cast<void *>(value)) == 0;
    }
    // The calling thread's cleanup will not run.
    void Disarm() {
        if (Made()) ::pthread_setspecific(key_, nullptr);
    }

private:
    enum : int { kNone, kMade, kGone };
    static void Run(void *value) { Cleanup(reinterpret_cast<uintptr_t>(value)); }
    bool Made() {
        std::call_once(once_, [this] {
            int expected = kNone;
            pthread_key_t key;
            if (::pthread_key_create(&key, &Run) != 0) return;
            key_ = key;
            if (!state_.compare_exchange_strong(expected, kMade)) ::pthread_key_delete(key);
        });
        return state_.load(std::memory_order_acquire) == kMade;
    }

    std::once_flag once_;
    pthread_key_t key_{};
    std::atomic<int> state_{kNone};
};

}  // namespace plat
