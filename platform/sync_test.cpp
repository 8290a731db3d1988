/*
 * Tests of the plat events, mutexes, semaphores and waits, each checking return values and the
 * last error. PrivateTmpDir points $TMPDIR at a folder of its own for the tests of named mutexes,
 * so that their lock files start fresh. The cross-process test forks a child that holds a named
 * mutex and uses two pipes so that both sides act in a fixed order. The ManualClockWaits fixture
 * swaps in a ManualClock, so that timeouts follow the injected clock, and puts the real clock back
 * afterwards.
 */
#include "platform/sync.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/last_error.h"
#include "testing/temp_folders.h"

namespace {

using plat::WAIT_ABANDONED;
using plat::WAIT_FAILED;
using plat::WAIT_OBJECT_0;
using plat::WAIT_TIMEOUT;

// A private temporary folder as $TMPDIR, where named mutexes keep their lock files.
class PrivateTmpDir {
public:
    PrivateTmpDir() { env_.Set("TMPDIR", folder_.path()); }
    const std::string &path() const { return folder_.path(); }

private:
    // folder_ is declared before env_, so the folder exists before TMPDIR is set, and TMPDIR is
    // restored before the folder is removed.
    weq::test::TempFolder folder_{"sync_test"};
    weq::test::ScopedEnv env_;
};

// Example: {0, 0, true}. SetEvent signals the event, the first wait's Acquire clears the
// auto-reset flag and returns WAIT_OBJECT_0, and the second finds it clear, giving WAIT_TIMEOUT.
TEST(Events, AutoAndManualResetTable) {
    struct Case {
        BOOL manual, initial;
        bool set_first;
        DWORD first, second;  // two zero-timeout waits in a row
    } cases[] = {
        {0, 1, false, WAIT_OBJECT_0, WAIT_TIMEOUT},   // auto: one waiter takes the signal
        {1, 1, false, WAIT_OBJECT_0, WAIT_OBJECT_0},  // manual: stays signalled
        {0, 0, false, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {0, 0, true, WAIT_OBJECT_0, WAIT_TIMEOUT},
        {1, 0, true, WAIT_OBJECT_0, WAIT_OBJECT_0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "manual=" << c.manual << " initial=" << c.initial
                                        << " set=" << c.set_first);
        HANDLE e = plat::CreateEvent(nullptr, c.manual, c.initial, nullptr);
        ASSERT_NE(e, nullptr);
        if (c.set_first) {
            EXPECT_EQ(plat::SetEvent(e), 1);
        }
        // A zero timeout makes WaitOn return after a single TryTake pass, without sleeping.
        EXPECT_EQ(plat::WaitForSingleObject(e, 0), c.first);
        EXPECT_EQ(plat::WaitForSingleObject(e, 0), c.second);
        // Every row ends reset, whatever its kind, so the wait after it must time out.
        EXPECT_EQ(plat::ResetEvent(e), 1);
        EXPECT_EQ(plat::WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        EXPECT_EQ(plat::CloseHandle(e), 1);
    }
}

TEST(Events, SetWakesAnInfiniteWaitOnAnotherThread) {
    HANDLE e = plat::CreateEvent(nullptr, 0, 0, nullptr);
    std::atomic<DWORD> result{12345};
    std::thread waiter([&] { result = plat::WaitForSingleObject(e, plat::INFINITE); });
    // SetEvent may run before the waiter starts waiting. Either order works, because the flag
    // stays set until taken and WaitOn checks it under WaitLock before it sleeps.
    plat::SetEvent(e);
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    EXPECT_EQ(plat::WaitForSingleObject(e, 0), WAIT_TIMEOUT);  // consumed by the waiter
    plat::CloseHandle(e);
}

TEST(Mutexes, RecursiveForTheOwnerAndClosedToOthers) {
    HANDLE m = plat::CreateMutex(nullptr, 1, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(plat::WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    // The count goes from 1 (initial owner) to 2 to 3. An INFINITE wait returns at once because
    // IsSignaled is true for the owner's tid.
    EXPECT_EQ(plat::WaitForSingleObject(m, plat::INFINITE), WAIT_OBJECT_0);  // held three times

    // The new thread has another tid, so Release fails (owner_ differs) and IsSignaled is false
    // while the main thread holds the mutex.
    auto other = [&](DWORD *wait, BOOL *release, DWORD *error) {
        std::thread t([&] {
            *release = plat::ReleaseMutex(m);
            *error = plat::GetLastError();
            *wait = plat::WaitForSingleObject(m, 0);
            // A thread that ended while owning the mutex would leave it abandoned for the next
            // waiter.
            if (*wait == WAIT_OBJECT_0) plat::ReleaseMutex(m);
        });
        t.join();
    };
    DWORD wait = 0, error = 0;
    BOOL release = 1;
    other(&wait, &release, &error);
    EXPECT_EQ(release, 0);
    EXPECT_EQ(error, plat::ERROR_NOT_OWNER);
    EXPECT_EQ(wait, WAIT_TIMEOUT);

    EXPECT_EQ(plat::ReleaseMutex(m), 1);
    EXPECT_EQ(plat::ReleaseMutex(m), 1);
    other(&wait, &release, &error);
    EXPECT_EQ(wait, WAIT_TIMEOUT) << "still held once";
    EXPECT_EQ(plat::ReleaseMutex(m), 1);
    // count_ is already 0, so Release returns false and ReleaseMutex sets ERROR_NOT_OWNER.
    EXPECT_EQ(plat::ReleaseMutex(m), 0) << "released more often than taken";
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_NOT_OWNER);
    other(&wait, &release, &error);
    EXPECT_EQ(wait, WAIT_OBJECT_0);
    plat::CloseHandle(m);
}

TEST(Mutexes, ThreadEndingWhileOwningAbandonsIt) {
    HANDLE m = plat::CreateMutex(nullptr, 0, nullptr);
    // The thread ends while owning the mutex. NoteOwned armed its exit key, so AbandonOwned clears
    // the owner and sets abandoned_.
    std::thread([&] { EXPECT_EQ(plat::WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
    // With one handle, WAIT_ABANDONED is WAIT_ABANDONED_0 + 0.
    EXPECT_EQ(plat::WaitForSingleObject(m, 1000), WAIT_ABANDONED);
    EXPECT_EQ(plat::ReleaseMutex(m), 1) << "the abandoned mutex now belongs to the waiter";
    // Acquire cleared abandoned_ when it reported it, so the next take is a plain one.
    EXPECT_EQ(plat::WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "abandonment is reported once";
    plat::ReleaseMutex(m);
    plat::CloseHandle(m);
}

TEST(Mutexes, SameNameInOneProcessIsOneObject) {
    PrivateTmpDir tmp;
    HANDLE a = plat::CreateMutex(nullptr, 1, "WeqLogRightMutexName");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_SUCCESS);
    // FindNamed returns the live mutex, so initial_owner 0 has no effect and RegisterNew sets
    // ERROR_ALREADY_EXISTS.
    HANDLE b = plat::CreateMutex(nullptr, 0, "WeqLogRightMutexName");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_ALREADY_EXISTS);
    HANDLE c = plat::OpenMutex(plat::SYNCHRONIZE, 0, "WeqLogRightMutexName");
    ASSERT_NE(c, nullptr);

    // All three handles reach one MutexObject, already owned since creation, so this take raises
    // the count to 2.
    EXPECT_EQ(plat::WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "the owner may take it through any handle";
    DWORD other = 0;
    std::thread([&] { other = plat::WaitForSingleObject(c, 0); }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    // Two releases, through any handles, bring the count back to 0.
    EXPECT_EQ(plat::ReleaseMutex(c), 1);
    EXPECT_EQ(plat::ReleaseMutex(a), 1);
    std::thread([&] {
        other = plat::WaitForSingleObject(c, 0);
        plat::ReleaseMutex(c);
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);

    for (HANDLE h : {a, b, c}) plat::CloseHandle(h);
}

TEST(Mutexes, NamesThatDoNotFit) {
    PrivateTmpDir tmp;
    plat::SetLastError(0);
    // The private folder is empty, so no users file exists for the name, and OpenMutex does not
    // create one.
    EXPECT_EQ(plat::OpenMutex(plat::SYNCHRONIZE, 0, "NoSuchMutex"), nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(plat::OpenMutex(plat::SYNCHRONIZE, 0, nullptr), nullptr);

    HANDLE e = plat::CreateEvent(nullptr, 1, 0, "SharedName");
    ASSERT_NE(e, nullptr);
    // FindNamed finds a live event under this name, so the kinds clash and no mutex is made.
    EXPECT_EQ(plat::CreateMutex(nullptr, 0, "SharedName"), nullptr) << "names are one namespace";
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_HANDLE);
    HANDLE e2 = plat::CreateEvent(nullptr, 1, 0, "SharedName");
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_ALREADY_EXISTS);
    // e2 is the same EventObject as e, so setting it through e2 is seen through e.
    plat::SetEvent(e2);
    EXPECT_EQ(plat::WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    plat::CloseHandle(e2);
    plat::CloseHandle(e);

    // Names with separators and double-byte characters still map to one lock file.
    HANDLE odd = plat::CreateMutex(nullptr, 0, "Local\\表/x%");
    // LockFileBase escapes the backslash, slash and percent as %5C, %2F and %25. The bytes of the
    // double-byte character are all at least 0x80 and are kept as they are.
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(plat::WaitForSingleObject(odd, 0), WAIT_OBJECT_0);
    plat::ReleaseMutex(odd);
    plat::CloseHandle(odd);
}

// The child takes the named mutex and, on the parent's word, ends with or
// without releasing it. Returns the child's pid; the pipes carry the handshake.
pid_t StartHolder(const char *name, bool release_before_exit, int *ready_fd, int *go_fd) {
    // ready carries the child's 'y' or 'n' to the parent; go carries the parent's word to the
    // child. Each side closes the ends it does not use.
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        // Initial ownership is only granted when no other process has the name open, so the parent
        // opens it only after reading the answer.
        HANDLE m = plat::CreateMutex(nullptr, 1, name);
        char c = m ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(go[0], &c, 1);
        // When the child does not release, _exit ends it while it holds the flock. Closing its
        // descriptors frees the lock, but the byte in the file stays '1'.
        if (release_before_exit) plat::ReleaseMutex(m);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    *ready_fd = ready[0];
    *go_fd = go[1];
    return pid;
}

TEST(Mutexes, NamedMutexIsSharedWithAnotherProcess) {
    PrivateTmpDir tmp;
    struct Case {
        bool release_before_exit;
        DWORD after_exit;
    } cases[] = {{false, WAIT_ABANDONED}, {true, WAIT_OBJECT_0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.release_before_exit ? "released" : "died holding it");
        int ready = -1, go = -1;
        pid_t pid = StartHolder("CrossProcess", c.release_before_exit, &ready, &go);
        ASSERT_GT(pid, 0);
        char answer = 0;
        ASSERT_EQ(::read(ready, &answer, 1), 1);
        ASSERT_EQ(answer, 'y');

        HANDLE m = plat::CreateMutex(nullptr, 0, "CrossProcess");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_ALREADY_EXISTS);
        // The child holds the flock, so the LOCK_NB try in Acquire fails. The 30 ms wait polls
        // every 10 ms, since NeedsPolling is true while no thread here owns the mutex.
        EXPECT_EQ(plat::WaitForSingleObject(m, 0), WAIT_TIMEOUT);
        EXPECT_EQ(plat::WaitForSingleObject(m, 30), WAIT_TIMEOUT);

        (void)!::write(go, "g", 1);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The child is gone, so the flock is free. Acquire then reads '1' when the child died
        // holding the mutex (WAIT_ABANDONED), or '0' after its release.
        EXPECT_EQ(plat::WaitForSingleObject(m, 10000), c.after_exit);
        // The release writes '0' and drops the flock, so the next case's child starts from a mutex
        // that is not marked abandoned.
        EXPECT_EQ(plat::ReleaseMutex(m), 1);
        plat::CloseHandle(m);
        ::close(ready);
        ::close(go);
    }
}

TEST(Semaphores, CountsAndLimits) {
    HANDLE s = plat::CreateSemaphore(nullptr, 2, 3, nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(plat::WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(plat::WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(plat::WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    int32_t previous = -1;
    EXPECT_EQ(plat::ReleaseSemaphore(s, 2, &previous), 1);
    EXPECT_EQ(previous, 0);
    // With count 2 and maximum 3, maximum_ - count_ is 1, which is less than 2, so Release refuses
    // and leaves the count unchanged.
    EXPECT_EQ(plat::ReleaseSemaphore(s, 2, &previous), 0) << "2 + 2 exceeds the maximum of 3";
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_TOO_MANY_POSTS);
    // A count of 0 is refused by ReleaseSemaphore, with ERROR_INVALID_PARAMETER, before Release is
    // reached.
    EXPECT_EQ(plat::ReleaseSemaphore(s, 0, nullptr), 0);
    EXPECT_EQ(plat::ReleaseSemaphore(s, 1, &previous), 1);
    EXPECT_EQ(previous, 2) << "the failed release changed nothing";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(plat::WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(plat::WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    plat::CloseHandle(s);

    struct Bad {
        int32_t initial, maximum;
    } bad[] = {{0, 0}, {-1, 1}, {2, 1}, {0, -5}};
    for (const Bad &b : bad) {
        EXPECT_EQ(plat::CreateSemaphore(nullptr, b.initial, b.maximum, nullptr), nullptr);
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
    }
}

TEST(WaitForMultiple, AnyTakesTheLowestSignalledIndex) {
    HANDLE h[3] = {plat::CreateEvent(nullptr, 0, 0, nullptr), plat::CreateEvent(nullptr, 0, 1, nullptr),
                   plat::CreateEvent(nullptr, 0, 1, nullptr)};
    // TryTake scans from index 0 and stops at the first object it takes: h[0] is clear, so h[1] is
    // taken and its auto-reset clears it. The next call reaches h[2].
    EXPECT_EQ(plat::WaitForMultipleObjects(3, h, 0, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(plat::WaitForMultipleObjects(3, h, 0, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(plat::WaitForMultipleObjects(3, h, 0, 0), WAIT_TIMEOUT);
    plat::SetEvent(h[2]);
    plat::SetEvent(h[0]);
    EXPECT_EQ(plat::WaitForMultipleObjects(3, h, 0, 0), WAIT_OBJECT_0);
    EXPECT_EQ(plat::WaitForSingleObject(h[2], 0), WAIT_OBJECT_0) << "only the chosen object is taken";
    for (HANDLE x : h) plat::CloseHandle(x);
}

TEST(WaitForMultiple, AllTakesEverythingAtOnceOrNothing) {
    HANDLE ev = plat::CreateEvent(nullptr, 0, 1, nullptr);
    HANDLE sem = plat::CreateSemaphore(nullptr, 1, 1, nullptr);
    HANDLE mtx = plat::CreateMutex(nullptr, 0, nullptr);
    HANDLE h[3] = {ev, sem, mtx};

    // Manual events as a handshake, so the owner thread holds the mutex for the whole of both
    // wait-all attempts.
    HANDLE held = plat::CreateEvent(nullptr, 1, 0, nullptr), done = plat::CreateEvent(nullptr, 1, 0, nullptr);
    std::thread owner([&] {
        plat::WaitForSingleObject(mtx, 0);
        plat::SetEvent(held);
        plat::WaitForSingleObject(done, plat::INFINITE);
        // It releases before ending. An abandoned mutex would make the later wait-all return
        // WAIT_ABANDONED_0 + 2.
        plat::ReleaseMutex(mtx);
    });
    plat::WaitForSingleObject(held, plat::INFINITE);
    // TryTake checks every IsSignaled before acquiring anything. The owned mutex stops the pass,
    // so ev and sem stay signalled for later.
    EXPECT_EQ(plat::WaitForMultipleObjects(3, h, 1, 0), WAIT_TIMEOUT);
    EXPECT_EQ(plat::WaitForMultipleObjects(3, h, 1, 20), WAIT_TIMEOUT);
    plat::SetEvent(done);
    owner.join();

    EXPECT_EQ(plat::WaitForMultipleObjects(3, h, 1, 0), WAIT_OBJECT_0);
    // The wait-all took all three: the event auto-reset, the semaphore went from 1 to 0, and the
    // mutex now belongs to this thread.
    EXPECT_EQ(plat::WaitForSingleObject(ev, 0), WAIT_TIMEOUT);
    EXPECT_EQ(plat::WaitForSingleObject(sem, 0), WAIT_TIMEOUT);
    EXPECT_EQ(plat::ReleaseMutex(mtx), 1);
    for (HANDLE x : {ev, sem, mtx, held, done}) plat::CloseHandle(x);
}

TEST(WaitForMultiple, BadArgumentsFail) {
    HANDLE ev = plat::CreateEvent(nullptr, 1, 1, nullptr);
    HANDLE closed = plat::CreateEvent(nullptr, 1, 1, nullptr);
    plat::CloseHandle(closed);
    HANDLE file_like = reinterpret_cast<HANDLE>(uintptr_t{5});
    HANDLE dup[2] = {ev, ev};
    // One more than MAXIMUM_WAIT_OBJECTS (64).
    HANDLE many[65];
    for (HANDLE &x : many) x = ev;
    struct Case {
        const char *what;
        DWORD count;
        const HANDLE *handles;
        BOOL all;
        DWORD error;
    } cases[] = {
        {"null", 1, nullptr, 0, plat::ERROR_INVALID_PARAMETER},
        {"none", 0, dup, 0, plat::ERROR_INVALID_PARAMETER},
        {"65", 65, many, 0, plat::ERROR_INVALID_PARAMETER},
        {"twice in wait-all", 2, dup, 1, plat::ERROR_INVALID_PARAMETER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plat::WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED);
        EXPECT_EQ(plat::GetLastError(), c.error);
    }
    for (HANDLE bad : {HANDLE(nullptr), plat::INVALID_HANDLE_VALUE, closed, file_like}) {
        EXPECT_EQ(plat::WaitForSingleObject(bad, plat::INFINITE), WAIT_FAILED);
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_HANDLE);
    }
    // Duplicates are only refused in wait-all. ev is manual-reset and signalled, so index 0 is
    // taken.
    EXPECT_EQ(plat::WaitForMultipleObjects(2, dup, 0, 0), WAIT_OBJECT_0) << "wait-any allows repeats";
    plat::CloseHandle(ev);
}

class ManualClockWaits : public testing::Test {
protected:
    // ClockIsReal turns false, so WaitOn sleeps in 1 ms slices and compares GetTickCount64 with
    // its deadline. The destructor restores the real clock for later tests.
    ManualClockWaits() : clock_({2024, 4, 1, 1, 12, 0, 0, 0}) { plat::SetClockForTest(&clock_); }
    ~ManualClockWaits() override { plat::SetClockForTest(nullptr); }
    plat::ManualClock clock_;
};

TEST_F(ManualClockWaits, TimeoutEndsWhenTheClockPassesTheDeadline) {
    HANDLE e = plat::CreateEvent(nullptr, 1, 0, nullptr);
    std::atomic<bool> done{false};
    DWORD result = 0;
    std::thread waiter([&] {
        result = plat::WaitForSingleObject(e, 5000);
        done = true;
    });
    // 4999 is still short of the 5000 ms deadline, so the waiter must still be waiting.
    clock_.Advance(4999);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // give a wrong wake-up its chance
    EXPECT_FALSE(done.load()) << "the deadline is not reached yet";
    // The waiter may have read the clock only after the first advance; its
    // deadline is then later, so keep moving the clock until it gives up.
    while (!done.load()) {
        clock_.Advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    waiter.join();
    EXPECT_EQ(result, WAIT_TIMEOUT);
    plat::CloseHandle(e);
}

TEST_F(ManualClockWaits, RealTimeDoesNotEndTheWaitAndSleepingElsewhereDoes) {
    HANDLE e = plat::CreateEvent(nullptr, 0, 0, nullptr);
    // 30 ms of real time pass, but the clock stands still: the event decides.
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        plat::SetEvent(e);
    });
    // The injected clock does not move, so the 10 ms timeout never expires. The wait checks again
    // every millisecond until the event is set.
    EXPECT_EQ(plat::WaitForSingleObject(e, 10), WAIT_OBJECT_0);
    setter.join();

    std::atomic<bool> done{false};
    std::thread sleeper([&] {  // sleeping moves the injected clock
        while (!done.load()) {
            plat::Sleep(1000);
            std::this_thread::yield();
        }
    });
    // Each Sleep(1000) moves the injected clock, so the 59999 ms deadline passes after about 60
    // sleeps.
    EXPECT_EQ(plat::WaitForSingleObject(e, 59999), WAIT_TIMEOUT);
    done = true;
    sleeper.join();
    plat::CloseHandle(e);
}

TEST(RealClockWaits, TimeoutLastsAtLeastItsLength) {
    HANDLE e = plat::CreateEvent(nullptr, 1, 0, nullptr);
    uint64_t start = plat::GetTickCount64();
    // With the real clock, WaitOn sleeps until a steady_clock deadline, so it returns no sooner
    // than that.
    EXPECT_EQ(plat::WaitForSingleObject(e, 25), WAIT_TIMEOUT);
    EXPECT_GE(plat::GetTickCount64() - start, 25u);
    plat::CloseHandle(e);
}

}  // namespace
