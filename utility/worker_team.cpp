/*
 * Runs an indexed range of jobs on the calling thread and its helper threads. Post writes the
 * round's job, count and grain and bumps the round number under the mutex. Sleeping helpers in
 * Serve wake, join the round and claim grains from the shared atomic counter in Take. Wait makes
 * the caller take jobs as member 0, waits until no helper is inside, and rethrows the first stored
 * exception. The destructor closes any open round before telling the helpers to quit and joining
 * them.
 */
#include "utility/worker_team.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "platform/thread.h"

namespace weq {

WorkerTeam::WorkerTeam(int32_t helpers, const StartGate &gate) {
    if (helpers <= 0) return;
    // A new thread takes the signal mask of the thread that starts it.
    plat::AsyncSignalsBlocked blocked;
    try {
        // Reserving first means a lack of memory shows before any helper runs; all of them then
        // count as missing.
        threads_.reserve(static_cast<size_t>(helpers));
    } catch (const std::bad_alloc &) {
        missing_ = helpers;
        return;
    }
    for (int32_t h = 0; h < helpers; ++h) {
        // The first refusal by the gate, or the first failure to start a thread, ends the
        // starting; the rest count in missing_.
        if (gate && !gate(h)) break;
        try {
            // Helpers are numbered from 1 because member 0 is the calling thread.
            const int32_t member = h + 1;
            threads_.emplace_back([this, member] { Serve(member); });
        } catch (const std::system_error &) {  // no thread
            break;
        } catch (const std::bad_alloc &) {  // no memory for one
            break;
        }
    }
    missing_ = helpers - Helpers();
}

WorkerTeam::~WorkerTeam() {
    {
        // A round left open (its caller threw before waiting): no job is taken
        // any more, and the helpers inside it leave once their jobs end.
        std::unique_lock<std::mutex> lock(mutex_);
        if (open_) {
            // Setting failed_ stops every member from claiming further jobs.
            failed_.store(true, std::memory_order_relaxed);
            left_.wait(lock, [&] { return inside_ == 0; });
            open_ = false;
        }
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread &t : threads_) t.join();
}

void WorkerTeam::Post(int64_t count, std::function<void(int32_t, int64_t)> job, int64_t grain) {
    // These are written outside the mutex; helpers read them only after seeing the new round_
    // under it.
    job_ = std::move(job);
    count_ = std::max<int64_t>(count, 0);
    grain_ = std::max<int64_t>(grain, 1);
    next_.store(0, std::memory_order_relaxed);
    failed_.store(false, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = nullptr;
        open_ = true;
        ++round_;
    }
    // Fewer jobs than helpers wake only as many as can have one.
    if (count_ >= Helpers()) wake_.notify_all();
    else
        for (int64_t k = 0; k < count_; ++k) wake_.notify_one();
}

void WorkerTeam::Wait() {
    // The caller works as member 0 before it waits, so a team without helpers still runs every
    // job.
    Take(0);
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        left_.wait(lock, [&] { return inside_ == 0; });
        open_ = false;
        error = error_;
        error_ = nullptr;
    }
    // Clearing job_ releases whatever the job captured.
    job_ = nullptr;
    if (error) std::rethrow_exception(error);
}

void WorkerTeam::Take(int32_t member) {
    while (!failed_.load(std::memory_order_acquire)) {
        // Each fetch_add claims one grain. With count 10 and grain 4, the claims are 0-3, 4-7 and
        // 8-9, cut by min; the next claim starts at 12 and returns.
        const int64_t first = next_.fetch_add(grain_, std::memory_order_relaxed);
        if (first >= count_) return;
        const int64_t end = std::min(count_, first + grain_);
        try {
            for (int64_t i = first; i < end; ++i) job_(member, i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!error_) error_ = std::current_exception();
            failed_.store(true, std::memory_order_release);
        }
    }
}

void WorkerTeam::Serve(int32_t member) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (uint64_t seen = 0;;) {
        // `seen` keeps a helper from rejoining a round it has already finished; it wakes only for
        // a new open round or for quit.
        wake_.wait(lock, [&] { return quit_ || (open_ && round_ != seen); });
        if (quit_) return;
        seen = round_;
        ++inside_;
        lock.unlock();
        Take(member);
        lock.lock();
        if (--inside_ == 0) left_.notify_all();
    }
}

}  // namespace weq
