#include "roadnet/node_code_index.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>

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

struct Entry {
    int32_t count = 0;
    int64_t asks = 0;
    bool refused = false;  // not strictly ascending, or no memory at the last try
    std::shared_ptr<const NodeCodeIndex> index;
};

std::mutex &CacheMutex() {
    static std::mutex m;
    return m;
}

std::map<const void *, Entry> &Cache() {
    static std::map<const void *, Entry> cache;
    return cache;
}

// Counts the drops: a thread's last index is used without the lock while none
// happened since it was taken.
std::atomic<uint64_t> g_drops{0};

// The last index this thread used, and where its last lookup found its code.
// Trivially destructible: no thread-exit work in a library that may be unloaded.
struct Recent {
    const NodeIndex *array = nullptr;
    int32_t count = 0;
    uint64_t drops = 0;
    const NodeCodeIndex *index = nullptr;
    int32_t last = -1;     // position of the last code found
    bool ascending = false;  // it lay just after the one found before it
};
static_assert(std::is_trivially_destructible_v<Recent>, "no thread-exit work in a library that may be unloaded");
thread_local Recent t_recent;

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

// The thread's lookup state, found once per lookup. Where the library is loaded
// late, its thread-local block is made on a thread's first access, and the
// loader's way there (glibc before 2.40) does not keep the caller's
// floating-point registers, which the compiler takes as kept across a
// thread-local descriptor: a code held in one would be lost on a fresh thread's
// first lookup. Behind a call the compiler cannot see into, the caller keeps
// them itself.
[[gnu::noipa]] Recent &ThreadRecent() { return t_recent; }

// The thread's last index made to be the array's: false when there is none (yet).
// Apart from the lookups, which run it only when the array or the drops changed.
[[gnu::noinline]] bool TakeIndex(Recent &recent, const NodeIndex *array, int32_t count, uint64_t drops) {
    std::lock_guard<std::mutex> lock(CacheMutex());
    Entry &entry = Cache()[array];
    if (entry.count != count) entry = Entry{count, 0, false, nullptr};
    if (entry.index == nullptr) {
        if (entry.refused || ++entry.asks < std::min<int64_t>(count, kAsksBeforeIndex)) return false;
        try {
            entry.index = NodeCodeIndex::Build(array, count);
        } catch (const std::bad_alloc &) {
            entry.index = nullptr;
        }
        if (entry.index == nullptr) {
            entry.refused = true;
            return false;
        }
    }
    recent = Recent{array, count, drops, entry.index.get(), -1, false};
    return true;
}

}  // namespace

int32_t IndexedNodePosition(const NodeIndex *array, int32_t count, double code, int32_t *node) {
    if (array == nullptr || count <= 0) return kNoIndexAnswer;
    const uint64_t drops = g_drops.load(std::memory_order_acquire);
    Recent &recent = ThreadRecent();
    if ((recent.array != array || recent.count != count || recent.drops != drops) &&
        !TakeIndex(recent, array, count, drops))
        return kNoIndexAnswer;
    if (recent.ascending) {
        const int32_t found = FingerFind(array, count, recent.last, code, node);
        if (found >= 0) {
            recent.last = found;
            return found;
        }
    }
    const int32_t found = recent.index->Find(code, node);
    if (found >= 0) {
        recent.ascending = recent.last >= 0 && found > recent.last && found - recent.last <= kGallopReach;
        recent.last = found;
    }
    return found;
}

void DropNodeCodeIndex(const void *node_index) {
    if (node_index == nullptr) return;
    std::lock_guard<std::mutex> lock(CacheMutex());
    g_drops.fetch_add(1, std::memory_order_acq_rel);
    Cache().erase(node_index);
}

}  // namespace kvr
