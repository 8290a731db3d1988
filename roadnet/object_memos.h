// What a library object keeps between its calls besides its route buffers, as
// one block of its own (`lpMemos`, roadnet/lib_blocks.h): made with the route
// buffers and freed with them, never shared with attached objects.
//
//   the note of the last search  its number (counted per object) and kind
//                                (roadnet/search_notes.h)
//   range result                 the points of the last range-point call after
//                                that search (roadnet/range_points.cpp)
//   traced sums                  the traced traffic-rule sums of that search
//                                (roadnet/trf_route_sums.cpp)
//   search spaces, range scratch per-call working memory, lent to one call at a
//                                time and taken back, so that a call after the
//                                first on the object allocates nothing
//
// Threads may read one object's results at once: the note is one word, the
// memos are handed out under the block's lock, and each call borrows its own
// working memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "roadnet/search_kernels.h"

struct LibObject;

namespace kvr {

struct RangeResult;  // roadnet/range_points.cpp
struct TrfSums;      // roadnet/trf_route_sums.cpp

// Idle working memory of one kind: a call takes one (or a new one) and gives it
// back when it ends.
template <class T>
class Stash {
public:
    // Throws std::bad_alloc when a new one cannot be made.
    std::unique_ptr<T> Take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<T> taken = std::move(idle_.back());
                idle_.pop_back();
                return taken;
            }
        }
        return std::make_unique<T>();
    }
    void Give(std::unique_ptr<T> given) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            idle_.push_back(std::move(given));
        } catch (const std::bad_alloc &) {
            // freed here: the next call makes another
        }
    }
    size_t Idle() {
        std::lock_guard<std::mutex> lock(mutex_);
        return idle_.size();
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> idle_;
};

// One T for the length of a call: borrowed from the stash when there is one,
// else the call's own.
template <class T>
class Lent {
public:
    explicit Lent(Stash<T> *stash) : stash_(stash), held_(stash != nullptr ? stash->Take() : std::make_unique<T>()) {}
    ~Lent() {
        if (stash_ != nullptr) stash_->Give(std::move(held_));
    }
    Lent(const Lent &) = delete;
    Lent &operator=(const Lent &) = delete;
    T &operator*() const { return *held_; }
    T *operator->() const { return held_.get(); }

private:
    Stash<T> *stash_;
    std::unique_ptr<T> held_;
};

// Marks and bit sets of the range points, one entry per node or link, all clear
// between calls.
struct RangeScratch {
    std::vector<uint8_t> seen;
    std::vector<uint64_t> linkBits;
    std::vector<uint8_t> nodeMarks;
};

struct ObjectMemos {
    std::atomic<uint64_t> note{0};      // the last search: number << 2 | kind; 0 none
    std::atomic<uint64_t> searches{0};  // searches noted on the object

    std::mutex mutex;  // the memos below
    uint64_t rangeSearch = 0;  // the search the range result belongs to
    std::shared_ptr<const RangeResult> range;
    std::shared_ptr<TrfSums> sums;  // made once; its user renews what it holds for each search
    std::atomic<TrfSums *> sumsMade{nullptr};  // `sums` once made, read without the mutex

    Stash<SearchSpace> spaces;
    Stash<RangeScratch> scratch;
};

// A new block; null when memory runs out.
ObjectMemos *MakeObjectMemos();
void FreeObjectMemos(ObjectMemos *memos);

}  // namespace kvr
