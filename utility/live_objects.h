// The objects of one kind alive in this process. A pointer handed in by a caller
// is only used when it names one of them, so a deleted or foreign pointer gives
// the function's failure value instead of a read of whatever it points at.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace weq {

class LiveObjects {
public:
    void Add(const void *object) {
        std::lock_guard<std::mutex> lock(mutex_);
        objects_.insert(object);
    }
    // False when the object was not alive.
    bool Remove(const void *object) {
        std::lock_guard<std::mutex> lock(mutex_);
        removals_.fetch_add(1, std::memory_order_acq_rel);
        return objects_.erase(object) != 0;
    }
    bool Contains(const void *object) const {
        if (object == nullptr) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        return objects_.count(object) != 0;
    }

    // How many removals there have been. An object found alive after this count
    // was read stays alive for as long as the count is unchanged, so a caller
    // holding one object can check it once and then only compare the count.
    uint64_t Removals() const { return removals_.load(std::memory_order_acquire); }

private:
    std::atomic<uint64_t> removals_{0};
    mutable std::mutex mutex_;
    std::unordered_set<const void *> objects_;
};

}  // namespace weq
