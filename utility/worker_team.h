// A team of threads for one call: the calling thread and the helpers it starts,
// every one of them joined before the team goes, so that no thread of the team
// outlives the call that made it.
//
//   weq::WorkerTeam team(3);                  // up to 3 helpers beside this thread
//   team.For(rows, [&](int32_t member, int64_t row) { ... });
//
// - The helpers are started with every asynchronous signal blocked, so that the
//   host's signals go to its own threads (plat::AsyncSignalsBlocked).
// - A helper waits for its jobs asleep; nobody spins.
// - A helper that cannot be started (no thread or no memory for one) is left out:
//   its jobs go to the others and finally to the calling thread, so a team of no
//   helper runs every job on the calling thread. `Missing` tells how many are out.
// - What a job throws ends the jobs not yet taken and is thrown again to the
//   caller by `For` or `Wait` once every member has left the round (the first
//   one, when several throw).
// - Member numbers are stable: 0 is the calling thread, 1 .. Helpers() the
//   helpers, so a member may keep its own buffers by its number.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace weq {

class WorkerTeam {
public:
    // Whether the helper numbered `index` (0 for the first) may start: a test's
    // way of making a start fail. An empty gate lets every helper try.
    using StartGate = std::function<bool(int32_t index)>;

    // Starts up to `helpers` helpers (none for 0 or less).
    explicit WorkerTeam(int32_t helpers, const StartGate &gate = {});
    // Lets the helpers go and joins them (after waiting for a round still open).
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam &) = delete;
    WorkerTeam &operator=(const WorkerTeam &) = delete;

    int32_t Helpers() const { return static_cast<int32_t>(threads_.size()); }
    int32_t Members() const { return Helpers() + 1; }
    // The helpers asked for that could not be started.
    int32_t Missing() const { return missing_; }

    // Runs job(member, i) for i in [0, count), `grain` consecutive jobs at a
    // time, on every member; returns once all have ended, throwing the first
    // exception of a job.
    template <class Job>
    void For(int64_t count, Job &&job, int64_t grain = 1) {
        Post(count, std::forward<Job>(job), grain);
        Wait();
    }

    // Opens a round of job(member, i), i in [0, count), on the helpers only, and
    // returns at once: the calling thread is free to do other work (a job may
    // wait for it). Wait() then takes whatever jobs are left on the calling
    // thread, waits for the helpers to leave the round and throws the first
    // exception of a job. A round must be waited for before the next is posted.
    void Post(int64_t count, std::function<void(int32_t, int64_t)> job, int64_t grain = 1);
    void Wait();

private:
    void Serve(int32_t member);
    // Takes jobs of the open round until none is left or one has failed.
    void Take(int32_t member);

    std::vector<std::thread> threads_;
    int32_t missing_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_, left_;
    uint64_t round_ = 0;      // under mutex_: the number of the last round posted
    int32_t inside_ = 0;      // under mutex_: helpers inside the open round
    bool open_ = false;       // under mutex_: a round was posted and not yet waited for
    bool quit_ = false;       // under mutex_
    std::exception_ptr error_;  // under mutex_: the first of the round
    // The open round, written before it is posted and read by the members inside it.
    std::function<void(int32_t, int64_t)> job_;
    int64_t count_ = 0, grain_ = 1;
    std::atomic<int64_t> next_{0};
    std::atomic<bool> failed_{false};
};

}  // namespace weq
