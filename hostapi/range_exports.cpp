// Range queries over the route tree of the last search: paged listings and counts
// of the nodes whose time or distance lies in a band, and the check of a CSV file
// of nodes against a limit.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "hostapi/host_state.h"
#include "hostapi/range_lines.h"
#include "hostapi/text_output.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/export_guard.h"
#include "utility/file_io.h"

namespace host = kvr::host;
using host::Unit;

namespace {

constexpr int32_t kUnreached = 0x40000000;
constexpr char kCaption[] = "File Error in KVR_DIS_IsInTheRange (KVRDIS40)";

// A check reads its input whole and takes it a segment at a time. A segment of
// a few lines is checked a run of lines at a time on this thread; a larger one is
// spread over a few workers by its lines (PieceCount). Each segment's rows go out
// in the order of its lines, in one piece.
constexpr size_t kSegmentBytes = size_t{4} << 20;
constexpr size_t kRunLines = size_t{1} << 18;
constexpr size_t kRangesPerPiece = 16;

// One worker's part of a segment: its lines' codes, their order (when they are
// node codes) and their values in that order, their values and rows in the order
// of the lines, its count.
struct Piece {
    std::vector<host::SortedCode> codes, sorted, spare;
    host::LineOrder order;
    bool ordered = false;
    std::vector<int32_t> ordered_values, values;
    std::string rows;
    size_t row_bytes = 0;
    int32_t within_count = 0;
    size_t Bytes() const {
        return rows.capacity() + (codes.capacity() + sorted.capacity() + spare.capacity()) * sizeof(host::SortedCode) +
               order.size() * 2 * sizeof(uint64_t) + (ordered_values.capacity() + values.capacity()) * sizeof(int32_t);
    }
};

// What a range check keeps between calls on its thread, so that a large input
// does not fault in fresh pages each time.
struct Scratch {
    std::string text, rows;
    std::vector<host::SortedCode> lines, sorted, spare;
    host::LineOrder order;
    std::vector<int32_t> values;
    std::vector<Piece> pieces;
    std::vector<uint64_t> splits;
    // Gives back what a large input needed beyond what a usual one does.
    void Trim() {
        constexpr size_t kKeptBytes = size_t{64} << 20;
        size_t bytes = text.capacity() + rows.capacity() +
                       (lines.capacity() + sorted.capacity() + spare.capacity()) * sizeof(host::SortedCode) +
                       order.size() * 2 * sizeof(uint64_t) + values.capacity() * sizeof(int32_t);
        for (const Piece &p : pieces) bytes += p.Bytes();
        if (bytes > kKeptBytes) *this = Scratch{};
    }
};
thread_local Scratch t_scratch;

// How long a called worker looks for its task, and a member out of jobs for the
// next step, before it sleeps: starting a thread or waking a sleeping one takes
// a good part of a check's step on this kind of machine (an idle virtual
// processor is woken), while the waits are short.
constexpr int64_t kTaskSpinNs = 400000;
constexpr int64_t kStepSpinNs = 150000;

int64_t NowNs() {
    timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Looks for ready() for up to spin_ns, giving way to any thread that waits for
// this processor, then sleeps on `woken` under `mutex` until it holds (whoever
// makes it hold notifies after taking the mutex).
template <class Ready>
void AwaitReady(std::mutex &mutex, std::condition_variable &woken, int64_t spin_ns, Ready ready) {
    const int64_t until = NowNs() + spin_ns;
    for (int spin = 1; !ready(); ++spin) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if (spin % 64 != 0) continue;
        if (NowNs() > until) {
            std::unique_lock<std::mutex> lock(mutex);
            woken.wait(lock, ready);
            return;
        }
        std::this_thread::yield();
    }
}

// The range check's workers, kept parked between checks. A check calls them as
// it starts, before it reads its input, so that they are awake by the time it
// has their task; made on the first check that calls them, stopped and joined
// when the library goes. A forked child leaves its parent's workers alone and
// makes its own.
class Helpers {
public:
    explicit Helpers(pid_t owner) : owner_(owner) {}
    ~Helpers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread &t : threads_) t.join();
    }
    Helpers(const Helpers &) = delete;
    Helpers &operator=(const Helpers &) = delete;
    pid_t Owner() const { return owner_; }

    // Calls up to `wanted` workers (started when missing; one that cannot be is
    // left out) for the task this check gives by Serve; how many were called: none
    // while another check has them.
    size_t Call(size_t wanted) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (busy_ || wanted == 0) return 0;
            while (threads_.size() < wanted) {
                try {
                    threads_.emplace_back(&Helpers::Work, this, threads_.size());
                } catch (...) {  // no thread, or no memory for one: the others do its jobs
                    break;
                }
            }
            wanted_ = std::min(wanted, threads_.size());
            if (wanted_ == 0) return 0;
            busy_ = open_ = true;
            task_.store(nullptr, std::memory_order_relaxed);
            ended_.store(false, std::memory_order_relaxed);
            ++round_;
        }
        wake_.notify_all();
        return wanted_;
    }
    // The call's task, run once by each called worker that still waits for it.
    void Serve(const std::function<void()> *task) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            task_.store(task, std::memory_order_release);
        }
        served_.notify_all();
    }
    // Ends the call: a worker that has not come to the task leaves it; returns once
    // every worker that came has left.
    void End() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = false;
            ended_.store(true, std::memory_order_release);
        }
        served_.notify_all();
        std::unique_lock<std::mutex> lock(mutex_);
        left_.wait(lock, [&] { return inside_ == 0; });
        task_.store(nullptr, std::memory_order_relaxed);
        busy_ = false;
    }

private:
    void Work(size_t index) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (uint64_t seen = 0;;) {
            wake_.wait(lock, [&] { return stop_ || round_ != seen; });
            if (stop_) return;
            seen = round_;
            if (!open_ || index >= wanted_) continue;
            ++inside_;
            lock.unlock();
            AwaitReady(mutex_, served_, kTaskSpinNs, [&] {
                return task_.load(std::memory_order_acquire) != nullptr || ended_.load(std::memory_order_acquire);
            });
            if (const std::function<void()> *task = task_.load(std::memory_order_acquire)) (*task)();
            lock.lock();
            if (--inside_ == 0) left_.notify_all();
        }
    }

    const pid_t owner_;
    std::mutex mutex_;
    std::condition_variable wake_, served_, left_;
    std::vector<std::thread> threads_;
    std::atomic<const std::function<void()> *> task_{nullptr};
    std::atomic<bool> ended_{false};
    size_t wanted_ = 0, inside_ = 0;
    uint64_t round_ = 0;
    bool busy_ = false, open_ = false, stop_ = false;
};

std::mutex g_helpers_mutex;
Helpers *g_helpers = nullptr;

Helpers &TheHelpers() {
    std::lock_guard<std::mutex> lock(g_helpers_mutex);
    const pid_t self = ::getpid();
    if (g_helpers == nullptr || g_helpers->Owner() != self) g_helpers = new Helpers(self);  // a child's own
    return *g_helpers;
}

// Stops the workers when the library is unloaded or the process ends.
struct HelpersEnd {
    ~HelpersEnd() {
        std::lock_guard<std::mutex> lock(g_helpers_mutex);
        if (g_helpers != nullptr && g_helpers->Owner() == ::getpid()) delete g_helpers;
        g_helpers = nullptr;
    }
} g_helpers_end;

// The workers a check calls as it starts, for one team's run; ended when it goes.
class HelperCall {
public:
    // Up to `wanted` workers, as many as may start (the test setting).
    explicit HelperCall(size_t wanted) {
        size_t allowed = 0;
        while (allowed < wanted && host::MayStartWorker(static_cast<int32_t>(allowed))) ++allowed;
        if (allowed == 0) return;
        try {
            helpers_ = &TheHelpers();
            called_ = helpers_->Call(allowed);
        } catch (...) {  // no memory for the workers: the team starts its own
            called_ = 0;
        }
    }
    ~HelperCall() {
        if (called_ > 0) helpers_->End();
    }
    HelperCall(const HelperCall &) = delete;
    HelperCall &operator=(const HelperCall &) = delete;
    // Gives the called workers the task; false when there are none or they had one.
    bool Serve(const std::function<void()> *task) {
        if (called_ == 0 || served_) return false;
        served_ = true;
        helpers_->Serve(task);
        return true;
    }

private:
    Helpers *helpers_ = nullptr;
    size_t called_ = 0;
    bool served_ = false;
};

// This thread and up to members - 1 workers running step(s, job) for the steps
// s = 0 .. steps - 1 and the jobs 0 .. jobs[s] - 1, each step on every job before
// the next step starts. The members take the jobs of a step one at a time while
// any is left, and a step opens once the last job of the one before has ended
// (the member that ended it runs between(s) first): a member that starts late or
// is held up by the machine's load leaves its jobs to the others instead of
// making them wait. A worker that cannot be started changes nothing but who does
// the jobs. An exception ends the steps that follow and is thrown again by Run,
// as this thread's own would be.
//
// Run returns once every job has ended; the workers then leave on their own, and
// the team waits for them when it goes (or runs again), so that a caller keeping
// it until its output is written has their leaving overlap the writing. Once
// every job has ended, a worker touches nothing but the team.
class Team {
public:
    Team() = default;
    // Workers called for the team's first run (else it starts its own); the call
    // must end before the team goes, since its workers run the team's members.
    void Use(HelperCall *call) { call_ = call; }
    Team(const Team &) = delete;
    Team &operator=(const Team &) = delete;
    ~Team() { Join(); }

    template <class Step, class Between>
    void Run(size_t members, const std::vector<size_t> &jobs, Step step, Between between) {
        Join();
        {
            // Every member of a run before has left (a called worker may still be
            // leaving one); one that comes later takes part in this run.
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return inside_ == 0; });
            jobs_ = jobs;
            stages_ = std::make_unique<Stage[]>(jobs_.size());
            stages_[0].open.store(true, std::memory_order_relaxed);
            step_ = step;
            between_ = between;
            finished_ = false;
            failed_.store(false, std::memory_order_relaxed);
            error_ = nullptr;
        }
        if (members > 1 && call_ != nullptr && call_->Serve(&called_task_)) members = 1;
        workers_.reserve(members);
        for (size_t m = 1; m < members && host::MayStartWorker(static_cast<int32_t>(m - 1)); ++m) {
            try {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++inside_;
                }
                workers_.emplace_back([this] { Member(true); });
            } catch (...) {  // no thread, or no memory for one: the others do its jobs
                std::lock_guard<std::mutex> lock(mutex_);
                --inside_;
                break;
            }
        }
        Member(false);
        std::exception_ptr error;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return finished_ || inside_ == 0; });
            error = error_;
        }
        if (error) std::rethrow_exception(error);
    }

private:
    struct Stage {
        std::atomic<size_t> next{0}, ended{0};
        std::atomic<bool> open{false};
    };

    void Keep(std::exception_ptr error) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = error;
        failed_.store(true, std::memory_order_release);
    }
    template <class Body>
    void Guard(Body &&body) {
        if (failed_.load(std::memory_order_acquire)) return;
        try {
            body();
        } catch (...) {
            Keep(std::current_exception());
        }
    }
    void Member(bool worker) {
        try {
            const int steps = static_cast<int>(jobs_.size());
            for (int s = 0; s < steps; ++s) {
                Stage &stage = stages_[static_cast<size_t>(s)];
                AwaitReady(mutex_, opened_, kStepSpinNs, [&] { return stage.open.load(std::memory_order_acquire); });
                const size_t jobs = jobs_[static_cast<size_t>(s)];
                for (size_t job; (job = stage.next.fetch_add(1, std::memory_order_relaxed)) < jobs;) {
                    Guard([&] { step_(s, job); });
                    if (stage.ended.fetch_add(1, std::memory_order_acq_rel) + 1 < jobs) continue;
                    if (s + 1 < steps) Guard([&] { between_(s); });
                    {
                        std::lock_guard<std::mutex> lock(mutex_);
                        if (s + 1 < steps) stages_[static_cast<size_t>(s) + 1].open.store(true, std::memory_order_release);
                        else finished_ = true;
                    }
                    (s + 1 < steps ? opened_ : done_).notify_all();
                }
            }
        } catch (...) {  // the team's own locking failed (never seen): keep the first error
            Keep(std::current_exception());
        }
        if (!worker) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (--inside_ == 0) done_.notify_all();
    }
    void Join() {
        for (std::thread &w : workers_) w.join();
        workers_.clear();
    }

    HelperCall *call_ = nullptr;
    // What a called worker runs: the team's run as one of its members.
    const std::function<void()> called_task_ = [this] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++inside_;
        }
        Member(true);
    };
    std::vector<size_t> jobs_;
    std::unique_ptr<Stage[]> stages_;
    std::function<void(int, size_t)> step_;
    std::function<void(int)> between_;
    std::mutex mutex_;
    std::condition_variable opened_, done_;
    bool finished_ = false;
    size_t inside_ = 0;  // workers still in their run
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
    std::vector<std::thread> workers_;
};

struct Arrays {
    double *codes, *x, *y;
    int32_t *times, *dists;
};

// One page of the nodes whose key lies in the band, from the cursor on.
int32_t RangePage(int32_t capacity, const Arrays &out, int32_t lower, int32_t upper, int32_t more, Unit key,
                  Unit time_unit, const char *export_name) {
    if (capacity < 1) {
        if (more == 0) host::lnRangeCursor = 0;  // the start is stored before the page is found full
        return 0;
    }
    for (const void *p : {static_cast<const void *>(out.codes), static_cast<const void *>(out.x),
                          static_cast<const void *>(out.y), static_cast<const void *>(out.times),
                          static_cast<const void *>(out.dists)})
        if (host::IsNullArgument(p, export_name)) return 0;
    const int32_t count = KVR_DDIJ_GetNodeNumber();
    int32_t i = more != 0 ? host::lnRangeCursor : 0;
    host::lnRangeCursor = i;
    if (i >= count) return 0;
    int32_t k = 0;
    for (; i < count && k < capacity; ++i) {
        const int32_t value = host::CalcValueInt(i, key);
        if (value < lower || value > upper) continue;
        out.codes[k] = KVR_DDIJ_GetRealNodeCode(i);
        out.x[k] = KVR_DDIJ_GetNodeXInt(i);
        out.y[k] = KVR_DDIJ_GetNodeYInt(i);
        out.times[k] = key == time_unit ? value : host::CalcValueInt(i, time_unit);
        out.dists[k] = key == Unit::Metres ? value : host::CalcValueInt(i, Unit::Metres);
        ++k;
    }
    host::lnRangeCursor = i;
    return k;
}

int32_t RangeCount(int32_t lower, int32_t upper, Unit key) {
    const int32_t count = KVR_DDIJ_GetNodeNumber();
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t value = host::CalcValueInt(i, key);
        if (value >= lower && value <= upper) ++found;
    }
    return found;
}

void FileError(const char *format, const char *path) {
    char text[600];
    std::snprintf(text, sizeof text, format, path);
    plat::MessageBeep(plat::MB_ICONSTOP);
    plat::MessageBox(nullptr, text, kCaption, plat::MB_ICONSTOP);
}

// The rows of lines whose values are known, in the order of the lines, from row;
// their count within the limit. Returns the end of the rows.
char *FormatRows(const std::vector<host::SortedCode> &codes, const std::vector<int32_t> &values, int32_t limit,
                 int32_t mode, char *row, int32_t *within_count) {
    int32_t within_lines = 0;
    for (size_t k = 0; k < codes.size(); ++k) {
        const bool within = values[k] < kUnreached && values[k] <= limit;
        if (within) ++within_lines;
        if (mode < 1) continue;
        const auto whole = static_cast<int64_t>(codes[k].code);
        const auto pref = static_cast<int32_t>(whole / 1000000000000LL);
        const auto id = static_cast<int32_t>(whole - static_cast<int64_t>(pref) * 1000000000000LL);
        row += host::FormatRow(row, mode, pref, id, within);
    }
    *within_count += within_lines;
    return row;
}

// The values of lines in ascending order of their codes (the library's lookups
// then read its node index front to back) into values, in the order of the lines.
// The getters only read, so the order changes nothing of what is written or counted.
void LookUp(const std::vector<host::SortedCode> &codes, host::LineOrder &order, std::vector<host::SortedCode> &sorted,
            std::vector<host::SortedCode> &spare, host::CalcCodeGetter value_of, std::vector<int32_t> *values) {
    values->resize(codes.size());
    if (order.Order(codes)) {
        for (size_t i = 0; i < codes.size(); ++i) (*values)[order.Line(i)] = value_of(order.Code(i));
        return;
    }
    sorted.assign(codes.begin(), codes.end());
    host::SortByCode(&sorted, &spare);
    for (const host::SortedCode &c : sorted) (*values)[c.position] = value_of(c.code);
}

// A segment's lines on this thread, a run at a time, each run's rows written as
// one piece; the count within the limit, -1 when a write failed.
int32_t CheckRuns(Scratch &scratch, std::string_view text, host::CalcCodeGetter value_of, int32_t limit, int32_t mode,
                  kvr::host::TextOutput *out) {
    int32_t within_count = 0;
    for (size_t at = 0; at < text.size();) {
        std::vector<host::SortedCode> &codes = scratch.lines;
        codes.clear();
        at = host::ReadCodes(text, at, kRunLines, &codes);
        LookUp(codes, scratch.order, scratch.sorted, scratch.spare, value_of, &scratch.values);
        if (mode >= 1 && scratch.rows.size() < codes.size() * host::kRowRoom)
            scratch.rows.resize(codes.size() * host::kRowRoom);
        char *const end = FormatRows(codes, scratch.values, limit, mode, scratch.rows.data(), &within_count);
        if (end != scratch.rows.data() && !out->Write(scratch.rows.data(), static_cast<size_t>(end - scratch.rows.data())))
            return -1;
    }
    return within_count;
}

// The position of the first line of the order whose pair is not below `pair`.
size_t FirstPairFrom(const host::LineOrder &order, uint64_t pair) {
    size_t low = 0, high = order.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (order.Pair(mid) < pair) low = mid + 1;
        else high = mid;
    }
    return low;
}

// The values of the ordered pieces' lines whose pairs lie from `from` on (and
// below `to` unless `last`), looked up as one ascending sequence: the pieces'
// orders merged, so the lookups read the node index as densely as one thread's
// would.
void LookUpPairs(std::vector<Piece> &pieces, size_t count, uint64_t from, uint64_t to, bool last,
                 host::CalcCodeGetter value_of) {
    struct Head {
        Piece *piece;
        size_t at, end;
        uint64_t pair;
    };
    std::vector<Head> heads;
    for (size_t k = 0; k < count; ++k) {
        Piece &p = pieces[k];
        if (!p.ordered) continue;
        const size_t at = FirstPairFrom(p.order, from), end = last ? p.order.size() : FirstPairFrom(p.order, to);
        if (at < end) heads.push_back(Head{&p, at, end, p.order.Pair(at)});
    }
    while (!heads.empty()) {
        size_t next = 0;
        for (size_t h = 1; h < heads.size(); ++h)
            if (heads[h].pair < heads[next].pair) next = h;
        Head &head = heads[next];
        head.piece->ordered_values[head.at] = value_of(host::LineOrder::PairCode(head.pair));
        if (++head.at < head.end) {
            head.pair = head.piece->order.Pair(head.at);
        } else {
            head = heads.back();
            heads.pop_back();
        }
    }
}

// A segment split at `starts` (record starts) over a team: each piece reads its
// lines' codes and orders them; the pieces' orders are cut into as many ranges of
// pairs, each looked up as one sequence; each piece then has its values (a piece
// of other codes looks its own up), counts and formats its rows; the rows are
// written in the order of the pieces.
int32_t CheckSpread(Scratch &scratch, Team &team, std::string_view segment, const std::vector<size_t> &starts,
                    host::CalcCodeGetter value_of, int32_t limit, int32_t mode, kvr::host::TextOutput *out) {
    const size_t count = starts.size();
    // Ranges of pairs finer than the pieces, so that a member whose lookups run
    // faster (its caches already hold the node index) takes more of them.
    const size_t ranges = count * kRangesPerPiece;
    if (scratch.pieces.size() < count) scratch.pieces.resize(count);
    std::vector<Piece> &pieces = scratch.pieces;
    std::vector<uint64_t> &splits = scratch.splits;
    auto text_of = [&](size_t k) {
        const size_t end = k + 1 < count ? starts[k + 1] : segment.size();
        return segment.substr(starts[k], end - starts[k]);
    };
    auto step = [&](int s, size_t k) {
        if (s == 1) {  // look up the k-th range of pairs
            LookUpPairs(pieces, count, splits[k], k + 1 < ranges ? splits[k + 1] : 0, k + 1 == ranges, value_of);
            return;
        }
        Piece &p = pieces[k];
        if (s == 0) {  // read and order
            p.codes.clear();
            host::ReadCodes(text_of(k), 0, text_of(k).size(), &p.codes);
            p.ordered = p.order.Order(p.codes);
            p.ordered_values.resize(p.ordered ? p.codes.size() : 0);
        } else {  // values in the order of the lines, counts and rows
            p.within_count = 0;
            if (p.ordered) {
                p.values.resize(p.codes.size());
                for (size_t i = 0; i < p.codes.size(); ++i) p.values[p.order.Line(i)] = p.ordered_values[i];
            } else {
                LookUp(p.codes, p.order, p.sorted, p.spare, value_of, &p.values);
            }
            if (mode >= 1 && p.rows.size() < p.codes.size() * host::kRowRoom) p.rows.resize(p.codes.size() * host::kRowRoom);
            p.row_bytes = static_cast<size_t>(
                FormatRows(p.codes, p.values, limit, mode, p.rows.data(), &p.within_count) - p.rows.data());
        }
    };
    auto between = [&](int s) {
        if (s == 0) {
            // The ranges' first pairs: equal shares of the largest ordered piece.
            const Piece *sample = nullptr;
            for (size_t k = 0; k < count; ++k)
                if (pieces[k].ordered && (sample == nullptr || pieces[k].order.size() > sample->order.size()))
                    sample = &pieces[k];
            splits.assign(ranges, 0);
            if (sample != nullptr && sample->order.size() > 0)
                for (size_t r = 1; r < ranges; ++r) splits[r] = sample->order.Pair(r * sample->order.size() / ranges);
        }
    };
    team.Run(count, {count, ranges, count}, step, between);
    // The pieces' rows in their order, each as it is (a large one is not copied).
    int32_t within_count = 0;
    for (size_t k = 0; k < count; ++k) {
        within_count += pieces[k].within_count;
        if (pieces[k].row_bytes != 0 && !out->Write(pieces[k].rows.data(), pieces[k].row_bytes)) return -1;
    }
    return within_count;
}

// The verdicts of the input's lines, the rows written to out in modes 1 and up;
// the number of lines within the limit, -1 when a write failed. Apart from the
// export so that the thread's buffers are reached once, not on every line.
[[gnu::noipa]] int32_t CheckLines(Scratch &scratch, Team &team, weq::File &in, const char *in_name, kvr::host::TextOutput *out,
                                  int32_t limit, int32_t by_distance, int32_t mode) {
    // The input whole: read straight into its string at the size it has, then
    // whatever it grew by meanwhile. Sized without emptying it first, so the
    // bytes it kept from the last call are read over rather than zeroed.
    std::string &text = scratch.text;
    const int64_t size = weq::FileSize(in_name);
    text.resize(size > 0 ? static_cast<size_t>(size) : 0);
    if (!text.empty()) text.resize(in.Read(text.data(), text.size()));
    char chunk[65536];
    for (size_t got; (got = in.Read(chunk, sizeof chunk)) > 0;) text.append(chunk, got);
    in.Close();

    const host::CalcCodeGetter value_of = host::CalcGetter(by_distance != 0 ? Unit::Metres : Unit::DSec);
    int32_t within_count = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = host::RecordStartAfter(text, at, at + kSegmentBytes);
        const std::string_view segment(text.data() + at, end - at);
        at = end;
        const std::vector<size_t> starts = host::SplitRecords(segment, host::PieceCount(segment.size()));
        const int32_t within = starts.size() > 1 ? CheckSpread(scratch, team, segment, starts, value_of, limit, mode, out)
                                                 : CheckRuns(scratch, segment, value_of, limit, mode, out);
        if (within < 0) return -1;
        within_count += within;
    }
    return within_count;
}

int32_t InTheRange(const char *in_file, const char *out_file, int32_t limit, int32_t by_distance, int32_t mode) {
    const char *in_name = in_file != nullptr ? in_file : "";
    const char *out_name = out_file != nullptr ? out_file : "";
    // A large input's workers are called before it is read, so that they are
    // awake when their task is ready; the team keeps them until the output is
    // closed, so that their leaving overlaps the writing and the flush.
    const int64_t size = in_file != nullptr ? weq::FileSize(in_name) : -1;
    const size_t pieces = size > 0 ? host::PieceCount(std::min(static_cast<size_t>(size), kSegmentBytes)) : 1;
    Team team;
    HelperCall call(pieces - 1);
    team.Use(&call);
    weq::File in;
    if (in_file == nullptr || !in.Open(in_file, weq::File::kRead)) {
        FileError("Can't open the input csv file (%s) !", in_name);
        return -1;
    }
    kvr::host::TextOutput out;
    if (mode >= 1 && (out_file == nullptr || !out.Overwrite(out_name))) {
        FileError("Can't open the output csv file (%s) !", out_name);
        return -1;
    }
    // The buffers are the thread's, kept from the last call, so a large input does
    // not fault in fresh pages each time.
    Scratch &scratch = t_scratch;
    const int32_t within_count = CheckLines(scratch, team, in, in_name, &out, limit, by_distance, mode);
    scratch.Trim();
    bool failed = within_count < 0;
    if (mode >= 1 && !out.Close()) failed = true;
    if (failed) {
        FileError("Can't write the output file (%s)!", out_name);
        return -1;
    }
    return within_count;
}

}  // namespace

extern "C" {

int32_t KVR_DIS_GetNodeRangeTime(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                 int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        return RangePage(nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper, bContinue,
                         Unit::Minutes, Unit::Minutes, name);
    });
}

int32_t KVR_DIS_GetNodeRangeDSecTime(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                     int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        return RangePage(nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper, bContinue, Unit::DSec,
                         Unit::DSec, name);
    });
}

int32_t KVR_DIS_GetNodeRangeDistance(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                     int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        return RangePage(nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper, bContinue,
                         Unit::Metres, Unit::Minutes, name);
    });
}

int32_t KVR_DIS_GetNodeRangeDisDSec(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                    int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        return RangePage(nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper, bContinue,
                         Unit::Metres, Unit::DSec, name);
    });
}

int32_t KVR_DIS_GetNumNodeRangeTime(int32_t nLower, int32_t nUpper) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return RangeCount(nLower, nUpper, Unit::Minutes); });
}

int32_t KVR_DIS_GetNumNodeRangeDSecTime(int32_t nLower, int32_t nUpper) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return RangeCount(nLower, nUpper, Unit::DSec); });
}

int32_t KVR_DIS_GetNumNodeRangeDistance(int32_t nLower, int32_t nUpper) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return RangeCount(nLower, nUpper, Unit::Metres); });
}

int32_t KVR_DIS_IsInTheRange(const char *lpszInFile, const char *lpszOutFile, int32_t nLimit, int32_t bByDistance,
                             int32_t nMode) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        return InTheRange(lpszInFile, lpszOutFile, nLimit, bByDistance, nMode);
    });
}

}  // extern "C"
