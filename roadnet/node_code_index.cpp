#include "roadnet/node_code_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <new>
#include <thread>

namespace kvr {

uint64_t NodeCodeIndex::Hash(double code) {
    uint64_t x = 0;
    if (code != 0.0) std::memcpy(&x, &code, sizeof x);  // -0.0 equals 0.0: one key
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

std::unique_ptr<NodeCodeIndex> NodeCodeIndex::Build(const NodeIndex *index, int32_t count) {
    if (count < 0 || (index == nullptr && count > 0)) return nullptr;
    for (int32_t i = 1; i < count; ++i)
        if (!(index[i].code > index[i - 1].code)) return nullptr;
    auto built = std::unique_ptr<NodeCodeIndex>(new NodeCodeIndex);
    // At most two thirds full: a few probes, mostly within one cache line.
    const uint64_t capacity = std::bit_ceil(std::max<uint64_t>(16, static_cast<uint64_t>(count) * 3 / 2 + 1));
    if (!built->slots_.AllocateLarge(capacity)) return nullptr;
    built->mask_ = capacity - 1;
    built->shift_ = 64 - std::countr_zero(capacity);
    Slot *slots = built->slots_.get();
    for (int32_t i = 0; i < count; ++i) {
        uint64_t s = Hash(index[i].code) >> built->shift_;
        while (slots[s].position != 0) s = (s + 1) & built->mask_;
        slots[s] = Slot{index[i].code, index[i].node, i + 1};
    }
    return built;
}

int32_t NodeCodeIndex::Find(double code, int32_t *node) const {
    if (code != code) return -1;  // NaN equals nothing
    const Slot *slots = slots_.get();
    for (uint64_t s = Hash(code) >> shift_;; s = (s + 1) & mask_) {
        const Slot &slot = slots[s];
        if (slot.position == 0) return -1;
        if (slot.code == code) {
            *node = slot.node;
            return slot.position - 1;
        }
    }
}

namespace {

// Asks before an index is made: as many lookups as the array has entries, at most
// this many, so a network searched a few times never pays for one.
constexpr int64_t kAsksBeforeIndex = 4096;

// Codes asked in ascending order (a caller that sorted them) are found by looking
// past the last one found: a few entries one by one, then by doubling steps and
// halving back, as far as kGallopReach entries. The node index is then read front
// to back instead of the hash slots at random, also where a sample of the codes
// leaves gaps between them. A code that is not there goes to the hash.
constexpr int32_t kFingerReach = 8;
constexpr int32_t kGallopReach = 4096;

int32_t FingerFind(const NodeIndex *array, int32_t count, int32_t last, double code, int32_t *node) {
    const int32_t near_end = std::min(count, last + 1 + kFingerReach);
    int32_t p = last + 1;
    for (; p < near_end; ++p) {
        if (array[p].code > code) return -1;
        if (array[p].code == code) {
            *node = array[p].node;
            return p;
        }
    }
    // array[p - 1].code < code: the first entry not below it lies in (low, high].
    int32_t low = p - 1, step = kFingerReach;
    int32_t high = low + step;
    while (high < count && high - last <= kGallopReach && array[high].code < code) {
        low = high;
        step *= 2;
        high = low + step;
    }
    if (high - last > kGallopReach) return -1;
    high = std::min(high, count - 1);
    if (high <= low) return -1;  // the code lies past the last entry
    while (high - low > 1) {
        const int32_t mid = low + (high - low) / 2;
        if (array[mid].code < code) low = mid;
        else high = mid;
    }
    if (array[high].code == code) {
        *node = array[high].node;
        return high;
    }
    return -1;
}

constexpr uint64_t kAscending = uint64_t{1} << 32;

// The calling thread's hint slot: threads that look up at once mostly keep
// apart, and one that shares a slot only loses the shortcut.
int HintSlot(int slots) {
    const auto id = static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    return static_cast<int>(((id ^ (id >> 17)) * 0x9E3779B97F4A7C15ULL) >> 32) & (slots - 1);
}

}  // namespace

// The index once made; null while there are too few asks, or when it cannot be
// had. Apart from the lookups, which call it only until the index is there.
[[gnu::noinline]] const NodeCodeIndex *NodeCodeLookups::Index(const NodeIndex *array, int32_t count) {
    if (asks_.fetch_add(1, std::memory_order_relaxed) + 1 < std::min<int64_t>(count, kAsksBeforeIndex)) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (const NodeCodeIndex *made = index_.load(std::memory_order_acquire)) return count_ == count ? made : nullptr;
    if (refused_) return nullptr;
    try {
        owned_ = NodeCodeIndex::Build(array, count);
    } catch (const std::bad_alloc &) {
        owned_ = nullptr;
    }
    if (owned_ == nullptr) {
        refused_ = true;
        return nullptr;
    }
    count_ = count;
    index_.store(owned_.get(), std::memory_order_release);
    return owned_.get();
}

int32_t NodeCodeLookups::Position(const NodeIndex *array, int32_t count, double code, int32_t *node) {
    if (array == nullptr || count <= 0) return kNoIndexAnswer;
    const NodeCodeIndex *index = index_.load(std::memory_order_acquire);
    if (index == nullptr && (index = Index(array, count)) == nullptr) return kNoIndexAnswer;
    if (count != count_) return kNoIndexAnswer;
    std::atomic<uint64_t> &hint = hints_[HintSlot(kHints)].at;
    const uint64_t at = hint.load(std::memory_order_relaxed);
    const int32_t last = static_cast<int32_t>(at & 0xFFFFFFFFu) - 1;
    if ((at & kAscending) != 0 && last >= 0 && last < count) {
        const int32_t found = FingerFind(array, count, last, code, node);
        if (found >= 0) {
            hint.store(kAscending | static_cast<uint64_t>(found + 1), std::memory_order_relaxed);
            return found;
        }
    }
    const int32_t found = index->Find(code, node);
    if (found >= 0) {
        const bool ascending = last >= 0 && found > last && found - last <= kGallopReach;
        hint.store((ascending ? kAscending : 0) | static_cast<uint64_t>(found + 1), std::memory_order_relaxed);
    }
    return found;
}

uint64_t NodeCodeLookups::Bytes() const {
    const NodeCodeIndex *index = index_.load(std::memory_order_acquire);
    return index != nullptr ? index->Bytes() : 0;
}

}  // namespace kvr
