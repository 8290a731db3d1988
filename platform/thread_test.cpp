/*
 * Exercises the thread layer together with the event and wait primitives. It covers exit codes and
 * ids, waits on thread handles, waits that must not return before thread-exit cleanups have run,
 * threads that outlive their closed handle, argument errors, and the system info query. Workers
 * block on an event, so the test can observe a running thread before releasing it.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/last_error.h"
#include "platform/sync.h"
#include "platform/system.h"
#include "testing/slow_thread_end.h"

namespace {

struct Work {
    HANDLE go;
    // The worker writes this and the test thread reads it after the wait.
    std::atomic<DWORD> seen_id{0};
    DWORD result;
};

DWORD RunWork(void *p) {
    auto *w = static_cast<Work *>(p);
    w->seen_id = plat::GetCurrentThreadId();
    // Holding the worker here keeps the thread alive, so the test can see STILL_ACTIVE and a
    // timed-out wait.
    plat::WaitForSingleObject(w->go, plat::INFINITE);
    return w->result;
}

TEST(Threads, ExitCodeIdAndWaitableHandle) {
    Work w{plat::CreateEvent(nullptr, 1, 0, nullptr), {}, 7};
    DWORD id = 0;
    // Passing &id makes CreateThread block until the new thread has recorded its own id.
    HANDLE t = plat::CreateThread(nullptr, 0, RunWork, &w, 0, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, plat::GetCurrentThreadId());
    DWORD code = 0;
    EXPECT_EQ(plat::GetExitCodeThread(t, &code), 1);
    EXPECT_EQ(code, plat::STILL_ACTIVE);
    // A zero timeout only polls, and the worker is still blocked on the event, so the handle is
    // not yet signalled.
    EXPECT_EQ(plat::WaitForSingleObject(t, 0), plat::WAIT_TIMEOUT);

    plat::SetEvent(w.go);
    EXPECT_EQ(plat::WaitForSingleObject(t, plat::INFINITE), plat::WAIT_OBJECT_0);
    EXPECT_EQ(plat::WaitForSingleObject(t, 0), plat::WAIT_OBJECT_0) << "an ended thread stays signalled";
    // The id handed to the creator is the one the thread sees for itself.
    EXPECT_EQ(w.seen_id.load(), id);
    EXPECT_EQ(plat::GetExitCodeThread(t, &code), 1);
    EXPECT_EQ(code, 7u);
    plat::CloseHandle(t);
    plat::CloseHandle(w.go);
}

// A thread's exit cleanups run after its start routine has returned; a wait on
// its handle must not return before them (whoever waited may unload the code
// they run).
TEST(Threads, AWaitReturnsOnlyWhenTheThreadHasEndedWhole) {
    // The routine returns 5 only when arming succeeded, so the exit-code check also confirms that
    // the slow cleanup was armed.
    const auto arm_and_return = [](void *) -> DWORD { return plat::test::ArmSlowThreadEnd() ? 5 : 0; };
    for (DWORD timeout : {plat::INFINITE, DWORD{20000}}) {
        SCOPED_TRACE(timeout);
        const int before = plat::test::SlowThreadEnds();
        HANDLE t = plat::CreateThread(nullptr, 0, arm_and_return, nullptr, 0, nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(plat::WaitForSingleObject(t, timeout), plat::WAIT_OBJECT_0);
        // By the time the wait returns, the counter already includes this thread's cleanup.
        EXPECT_EQ(plat::test::SlowThreadEnds(), before + 1);
        DWORD code = 0;
        EXPECT_EQ(plat::GetExitCodeThread(t, &code), 1);
        EXPECT_EQ(code, 5u);
        plat::CloseHandle(t);
    }
    // Two waiters on one thread: both return, after its cleanup.
    const int before = plat::test::SlowThreadEnds();
    HANDLE t = plat::CreateThread(nullptr, 0, arm_and_return, nullptr, 0, nullptr);
    ASSERT_NE(t, nullptr);
    std::atomic<int> seen_by_other{-1};
    // A second waiter on the same handle: only one wait can join the thread, and the other must
    // still return only after the cleanup.
    std::thread other([&] {
        if (plat::WaitForSingleObject(t, plat::INFINITE) == plat::WAIT_OBJECT_0)
            seen_by_other = plat::test::SlowThreadEnds();
    });
    EXPECT_EQ(plat::WaitForSingleObject(t, plat::INFINITE), plat::WAIT_OBJECT_0);
    EXPECT_EQ(plat::test::SlowThreadEnds(), before + 1);
    other.join();
    EXPECT_EQ(seen_by_other.load(), before + 1);
    plat::CloseHandle(t);
}

TEST(Threads, RunOnAfterTheirHandleIsClosed) {
    Work w{plat::CreateEvent(nullptr, 1, 0, nullptr), {}, 0};
    HANDLE finished = plat::CreateEvent(nullptr, 1, 0, nullptr);
    struct Pair {
        Work *w;
        HANDLE finished;
    } pair{&w, finished};
    // pair and w stay on this stack until finished is signalled, which is the worker's last use of
    // them.
    HANDLE t = plat::CreateThread(
        nullptr, 0,
        [](void *p) -> DWORD {
            auto *pr = static_cast<Pair *>(p);
            RunWork(pr->w);
            plat::SetEvent(pr->finished);
            return 0;
        },
        &pair, 0, nullptr);
    ASSERT_NE(t, nullptr);
    // Closing the handle before releasing the worker checks that the thread runs on without it.
    EXPECT_EQ(plat::CloseHandle(t), 1);
    plat::SetEvent(w.go);
    EXPECT_EQ(plat::WaitForSingleObject(finished, plat::INFINITE), plat::WAIT_OBJECT_0);
    plat::CloseHandle(finished);
    plat::CloseHandle(w.go);
}

TEST(Threads, BadArguments) {
    EXPECT_EQ(plat::CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
    DWORD code = 0;
    HANDLE e = plat::CreateEvent(nullptr, 1, 0, nullptr);
    // Both a null handle and a handle of another kind fail as invalid handles.
    for (HANDLE h : {HANDLE(nullptr), e}) {
        EXPECT_EQ(plat::GetExitCodeThread(h, &code), 0);
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_HANDLE);
    }
    plat::CloseHandle(e);
}

TEST(SystemInfo, PageSizeAndProcessors) {
    plat::SYSTEM_INFO info{};
    plat::GetSystemInfo(&info);
    EXPECT_EQ(info.dwPageSize, 4096u);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_LT(info.lpMinimumApplicationAddress, info.lpMaximumApplicationAddress);
    plat::GetSystemInfo(nullptr);  // no crash
}

}  // namespace
