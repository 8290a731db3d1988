// The worker team: jobs spread over its members, what a job throws reaches the
// caller, a helper that cannot start leaves its jobs to the others and finally to
// the calling thread, the helpers' signals, and no thread left after the team.
#include "utility/worker_team.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace weq {
namespace {

size_t ThreadsOfProcess() {
    size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

// Every member takes a job at the same time: each job waits until as many jobs
// as the team has members have begun, which only happens if all of them run.
TEST(WorkerTeam, EveryMemberTakesJobsAndEachJobRunsOnce) {
    WorkerTeam team(3);
    ASSERT_EQ(team.Members(), 4);
    EXPECT_EQ(team.Missing(), 0);
    std::mutex mutex;
    std::condition_variable all_in;
    int32_t begun = 0;
    std::set<int32_t> members;
    bool together = true;
    team.For(team.Members(), [&](int32_t member, int64_t) {
        std::unique_lock<std::mutex> lock(mutex);
        members.insert(member);
        if (++begun == team.Members()) all_in.notify_all();
        if (!all_in.wait_for(lock, std::chrono::seconds(20), [&] { return begun == team.Members(); })) together = false;
    });
    EXPECT_TRUE(together);
    EXPECT_EQ(members, (std::set<int32_t>{0, 1, 2, 3}));

    // Many rounds of many jobs, in grains: each job once, in every round.
    for (const int64_t grain : {1, 7, 1000}) {
        std::vector<std::atomic<int32_t>> runs(5000);
        for (int round = 0; round < 20; ++round)
            team.For(static_cast<int64_t>(runs.size()), [&](int32_t, int64_t i) { runs[static_cast<size_t>(i)]++; }, grain);
        for (const auto &r : runs) ASSERT_EQ(r.load(), 20) << "grain " << grain;
    }
    team.For(0, [&](int32_t, int64_t) { ADD_FAILURE() << "a job of an empty round"; });
}

TEST(WorkerTeam, WhatAJobThrowsReachesTheCallerAndTheTeamGoesOn) {
    WorkerTeam team(2);
    std::atomic<int64_t> after_failure{0};
    for (int round = 0; round < 10; ++round) {
        try {
            team.For(1000, [&](int32_t, int64_t i) {
                if (i == 3) throw std::runtime_error("job 3 failed");
                if (i > 500) ++after_failure;
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "job 3 failed");
        }
    }
    // A failure ends the jobs not yet taken (those taken before it may finish).
    EXPECT_LT(after_failure.load(), 10 * 499);
    std::atomic<int64_t> sum{0};
    team.For(100, [&](int32_t, int64_t i) { sum += i; });
    EXPECT_EQ(sum.load(), 4950);
    // Thrown on the calling thread's own job too.
    WorkerTeam alone(0);
    EXPECT_THROW(alone.For(5, [](int32_t, int64_t) { throw std::bad_alloc(); }), std::bad_alloc);
}

TEST(WorkerTeam, AHelperThatCannotStartLeavesItsJobsToTheOthersAndTheCaller) {
    struct Case {
        const char *name;
        int32_t wanted, starting;  // helpers asked for, helpers the gate lets start
    };
    for (const Case c : {Case{"one of three starts", 3, 1}, Case{"none starts", 3, 0}, Case{"none asked", 0, 0}}) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> asked;
        WorkerTeam team(c.wanted, [&](int32_t index) {
            asked.push_back(index);
            return index < c.starting;
        });
        EXPECT_EQ(team.Helpers(), c.starting);
        EXPECT_EQ(team.Missing(), c.wanted - c.starting);
        // The first refusal ends the starting.
        EXPECT_EQ(asked.size(), static_cast<size_t>(std::min(c.wanted, c.starting + 1)));
        std::vector<std::atomic<int32_t>> runs(300);
        std::mutex mutex;
        std::set<int32_t> members;
        std::set<std::thread::id> threads;
        team.For(static_cast<int64_t>(runs.size()), [&](int32_t member, int64_t i) {
            runs[static_cast<size_t>(i)]++;
            std::lock_guard<std::mutex> lock(mutex);
            members.insert(member);
            threads.insert(std::this_thread::get_id());
        });
        for (const auto &r : runs) ASSERT_EQ(r.load(), 1);
        for (int32_t m : members) EXPECT_LE(m, c.starting);
        if (c.starting == 0) {
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
        }

        // Posted jobs with no helper to take them: the caller runs them in Wait.
        std::atomic<int32_t> posted{0};
        team.Post(4, [&](int32_t, int64_t) { ++posted; });
        team.Wait();
        EXPECT_EQ(posted.load(), 4);
    }
}

// Posted jobs run on the helpers while the caller does its own work, which the
// jobs may wait for (a job no helper took by then runs on the caller in Wait).
TEST(WorkerTeam, PostedJobsRunWhileTheCallerWorks) {
    WorkerTeam team(2);
    ASSERT_EQ(team.Helpers(), 2);
    std::mutex mutex;
    std::condition_variable changed;
    int32_t fed = 0, eaten = 0;
    bool closed = false;
    team.Post(team.Helpers(), [&](int32_t, int64_t) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return closed || fed > eaten; });
            if (fed == eaten) return;
            ++eaten;
            changed.notify_all();
        }
    });
    for (int k = 0; k < 1000; ++k) {
        std::lock_guard<std::mutex> lock(mutex);
        ++fed;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        changed.notify_all();
    }
    team.Wait();
    EXPECT_EQ(eaten, 1000);
}

// The helpers leave the host's signals to the host's threads; faults stay
// theirs; the caller's mask is as it was.
TEST(WorkerTeam, HelpersBlockAsynchronousSignalsOnly) {
    sigset_t before;
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &before), 0);
    WorkerTeam team(2);
    sigset_t after;
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &after), 0);
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGCHLD, SIGPIPE}) EXPECT_EQ(sigismember(&after, s), sigismember(&before, s));
    std::atomic<int32_t> checked{0};
    std::atomic<bool> right{true};
    team.For(64, [&](int32_t member, int64_t) {
        if (member == 0) return;
        sigset_t mine;
        pthread_sigmask(SIG_SETMASK, nullptr, &mine);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGCHLD, SIGPIPE, SIGWINCH})
            if (sigismember(&mine, s) != 1) right = false;
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            if (sigismember(&mine, s) != 0) right = false;
        ++checked;
    });
    EXPECT_TRUE(right.load());
}

TEST(WorkerTeam, NoThreadOutlivesTheTeam) {
    // A first thread makes a sanitizer start its own, which stays.
    std::thread([] {}).join();
    const size_t before = ThreadsOfProcess();
    {
        WorkerTeam team(5);
        EXPECT_EQ(ThreadsOfProcess(), before + 5);
        team.For(100, [](int32_t, int64_t) {});
        // A round posted and never waited for: the team still ends it and its helpers.
        team.Post(3, [](int32_t, int64_t) {});
    }
    EXPECT_EQ(ThreadsOfProcess(), before);
}

}  // namespace
}  // namespace weq
