// A thread-exit cleanup that takes a while, for tests of waits on a thread's end.
// Armed on a thread, it is counted only once that thread has ended whole, so a
// wait that came back when the thread's start routine returned finds it not yet
// counted.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "platform/thread_exit.h"

namespace plat::test {

inline std::atomic<int> g_slow_thread_ends{0};
inline void CountSlowThreadEnd(uintptr_t) {
    ::usleep(50000);
    g_slow_thread_ends.fetch_add(1);
}
inline ThreadExitKey<CountSlowThreadEnd> g_slow_thread_end;

// Arms the cleanup on the calling thread; false when no key could be had.
inline bool ArmSlowThreadEnd() { return g_slow_thread_end.Arm(1); }
// How many armed threads have ended so far.
inline int SlowThreadEnds() { return g_slow_thread_ends.load(); }

}  // namespace plat::test
