// The bucketed searches: the sorted list of open_list.h, kept as one bucket per
// cost (a ring, since open costs lie within one largest key of the node being
// expanded) so that no insertion walks. Each bucket is a doubly linked list
// through the records' prev/next, in the exact order the sorted list gives nodes
// of equal cost:
//   - the sorted list appends after all equal costs when the new cost reaches
//     the tail, or when its walk starts at the expanded node, goes backward from
//     the hint or starts at the tail: push back;
//   - its forward walk from past the hint stops before the first equal cost:
//     push front;
//   - a cost equal to the hint's goes right after the hint.
// Which walk the list takes depends on the hint and the two thresholds, which
// are computed here from the same costs. Expanded nodes leave their buckets;
// the list's "next of the expanded node" is the head of the lowest bucket and
// its tail the last node of the highest, or the expanded node when none is open.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>

#include "roadnet/search_kernels.h"
#include "roadnet/search_slots.h"

namespace kvr::fast {
namespace {

using Stop = SearchStop;

constexpr int32_t kExpanded = -2;  // prev of a node out of every bucket after its expansion
constexpr int64_t kLargestRing = int64_t{1} << 20;

// The ring size the searches need: a power of two above the largest key, at
// least one word of bits; 0 when an IC weight this large leaves no ring worth having.
uint64_t RingSize(int64_t largestKey) {
    if (largestKey >= kLargestRing) return 0;
    return std::max<uint64_t>(64, std::bit_ceil(static_cast<uint64_t>(largestKey) + 1));
}

int64_t LargestKey(bool by_time, int32_t ic_weight) {
    return by_time ? int64_t{kNoPassageTime} - 1 + std::clamp(ic_weight, 0, kUnreachedCost) : int64_t{65535};
}

class Buckets {
public:
    // The ring holds at least `size` buckets.
    Buckets(CalcBuffer *rec, BucketRing &ring, uint64_t size) : rec_(rec) {
        std::fill_n(ring.bits.get(), size / 64, uint64_t{0});
        mask_ = size - 1;
        head_ = ring.head.get();
        tail_ = ring.tail.get();
        bits_ = ring.bits.get();
    }

    bool Empty() const { return open_ == 0; }
    int32_t MinCost() const { return minCost_; }
    int32_t MaxCost() const { return maxCost_; }
    int32_t First() const { return open_ == 0 ? -1 : head_[minCost_ & mask_]; }

    void PushBack(int32_t w, int32_t c) {
        const uint64_t b = c & mask_;
        rec_[w].next = -1;
        if (IsSet(b)) {
            rec_[w].prev = tail_[b];
            rec_[tail_[b]].next = w;
            tail_[b] = w;
        } else {
            rec_[w].prev = -1;
            head_[b] = tail_[b] = w;
            Opened(b, c);
        }
        ++open_;
    }

    void PushFront(int32_t w, int32_t c) {
        const uint64_t b = c & mask_;
        rec_[w].prev = -1;
        if (IsSet(b)) {
            rec_[w].next = head_[b];
            rec_[head_[b]].prev = w;
            head_[b] = w;
        } else {
            rec_[w].next = -1;
            head_[b] = tail_[b] = w;
            Opened(b, c);
        }
        ++open_;
    }

    // h is open with cost c.
    void InsertAfter(int32_t w, int32_t h, int32_t c) {
        const int32_t after = rec_[h].next;
        rec_[w].prev = h;
        rec_[w].next = after;
        rec_[h].next = w;
        if (after == -1) {
            tail_[c & mask_] = w;
        } else {
            rec_[after].prev = w;
        }
        ++open_;
    }

    void Remove(int32_t w, int32_t c) {
        const uint64_t b = c & mask_;
        const int32_t p = rec_[w].prev;
        const int32_t n = rec_[w].next;
        if (p == -1) {
            head_[b] = n;
        } else {
            rec_[p].next = n;
        }
        if (n == -1) {
            tail_[b] = p;
        } else {
            rec_[n].prev = p;
        }
        --open_;
        if (p == -1 && n == -1) Closed(b, c);
    }

    // The last open node of the highest bucket with a cost in [low, high], or -1.
    int32_t LastAtOrBelow(int32_t high, int32_t low) const {
        const int64_t c = PrevSet(high, std::max(low, minCost_));
        return c < 0 ? -1 : tail_[c & mask_];
    }

private:
    bool IsSet(uint64_t b) const { return (bits_[b >> 6] >> (b & 63) & 1) != 0; }

    void Opened(uint64_t b, int32_t c) {
        bits_[b >> 6] |= uint64_t{1} << (b & 63);
        if (open_ == 0) {
            minCost_ = maxCost_ = c;
        } else {
            minCost_ = std::min(minCost_, c);
            maxCost_ = std::max(maxCost_, c);
        }
    }

    void Closed(uint64_t b, int32_t c) {
        bits_[b >> 6] &= ~(uint64_t{1} << (b & 63));
        if (open_ == 0) return;
        if (c == minCost_) minCost_ = static_cast<int32_t>(NextSet(c + 1, maxCost_));
        if (c == maxCost_) maxCost_ = static_cast<int32_t>(PrevSet(c - 1, minCost_));
    }

    // Least cost in [from, to] with an open bucket, -1 when none.
    int64_t NextSet(int64_t from, int64_t to) const {
        for (int64_t p = from; p <= to;) {
            const uint64_t i = static_cast<uint64_t>(p) & mask_;
            const uint64_t word = bits_[i >> 6] >> (i & 63);
            if (word != 0) {
                p += std::countr_zero(word);
                return p <= to ? p : -1;
            }
            p += 64 - static_cast<int64_t>(i & 63);
        }
        return -1;
    }

    // Greatest cost in [to, from] with an open bucket, -1 when none.
    int64_t PrevSet(int64_t from, int64_t to) const {
        for (int64_t p = from; p >= to;) {
            const uint64_t i = static_cast<uint64_t>(p) & mask_;
            const uint64_t word = bits_[i >> 6] << (63 - (i & 63));
            if (word != 0) {
                p -= std::countl_zero(word);
                return p >= to ? p : -1;
            }
            p -= static_cast<int64_t>(i & 63) + 1;
        }
        return -1;
    }

    CalcBuffer *rec_;
    uint64_t mask_ = 0;
    int32_t *head_ = nullptr;
    int32_t *tail_ = nullptr;
    uint64_t *bits_ = nullptr;
    int64_t open_ = 0;
    int32_t minCost_ = 0;
    int32_t maxCost_ = 0;
};

template <bool kByTime, Stop kStop>
int32_t Run(const SearchGraph &graph, int32_t origin, int32_t bound, uint8_t mask, SearchSpace &space) {
    const int32_t count = graph.count;
    const CalcNode *adjacency = graph.adjacency;
    CalcBuffer *rec = space.records;
    uint32_t *second = space.second;
    const SlotCosts<kByTime> slots{adjacency, graph.calcAttribute, graph.icWeight, mask};
    const uint64_t ring_size = RingSize(LargestKey(kByTime, graph.icWeight));
    if (ring_size == 0 || space.ring.size < ring_size) {
        return reference::Search(graph, {origin, kStop, bound, kByTime ? SearchKey::kTime : SearchKey::kDistance, mask},
                                 space);
    }

    for (int32_t i = 0; i < count; ++i) {
        rec[i] = CalcBuffer{kUnreachedCost, -1, -1, -1};
        second[i] = kUnreachedCost;
    }
    if (origin < 0 || origin >= count) return 0;
    if constexpr (kStop == Stop::kTarget) {
        if (bound < 0 || bound >= count) return 0;
    }
    rec[origin].cost = 0;
    second[origin] = 0;
    if constexpr (kStop == Stop::kTarget) {
        if (origin == bound) return 1;
    }

    const CalcNode &start = adjacency[origin];
    int k = 0;
    for (;; ++k) {
        if (k == kSlotCount || start.neighbour[k] == kEmptySlot) return 0;
        if (start.neighbour[k] != origin && slots.Usable(origin, k)) break;
    }
    Buckets open(rec, space.ring, ring_size);
    rec[origin].prev = kExpanded;
    const int32_t first = start.neighbour[k];
    rec[first].cost = slots.Key(origin, k);
    second[first] = slots.Second(origin, k);
    rec[first].pred = origin;
    open.PushBack(first, rec[first].cost);
    int32_t hint = first;

    auto insert = [&](int32_t w, int32_t u) {
        const int32_t c = rec[w].cost;
        const int32_t cu = rec[u].cost;
        const int32_t ct = open.Empty() ? cu : open.MaxCost();
        if (c >= ct) {
            open.PushBack(w, c);
            hint = w;
            return;
        }
        if (rec[hint].cost <= cu) hint = open.First();
        const int32_t hc = rec[hint].cost;
        const int32_t t1 = static_cast<int32_t>((3.0 * cu + hc) * 0.25);
        const int32_t t2 = static_cast<int32_t>((64.0 * hc + ct) / 65.0);
        if (c <= t1 || c > t2 || c < hc) {
            open.PushBack(w, c);
        } else if (c > hc) {
            open.PushFront(w, c);
        } else {
            open.InsertAfter(w, hint, c);
        }
        hint = w;
    };

    // The list's unlink: a hint that leaves moves to the node before it.
    auto unlink = [&](int32_t w, int32_t cw, int32_t u) {
        if (w == hint) {
            const int32_t p = rec[w].prev;
            if (p >= 0) {
                hint = p;
            } else {
                const int32_t last = open.LastAtOrBelow(cw - 1, rec[u].cost + 1);
                hint = last >= 0 ? last : u;
            }
        }
        open.Remove(w, cw);
    };

    auto expand = [&](int32_t u, int from) {
        const CalcNode &node = adjacency[u];
        const int32_t cu = rec[u].cost;
        const uint32_t du = second[u];
        for (int s = from; s < kSlotCount; ++s) {
            const int32_t w = node.neighbour[s];
            if (w == kEmptySlot) break;
            if (!slots.Usable(u, s)) continue;
            const int32_t c = cu + slots.Key(u, s);
            const uint32_t d = du + slots.Second(u, s);
            const int32_t cw = rec[w].cost;
            if (c < cw || (c == cw && d < second[w])) {
                if (cw != kUnreachedCost && rec[w].prev != kExpanded) unlink(w, cw, u);
                rec[w].cost = c;
                rec[w].pred = u;
                second[w] = d;
                insert(w, u);
            }
        }
    };
    expand(origin, k + 1);

    int32_t current = open.First();
    hint = current;
    while (current != -1) {
        if constexpr (kStop == Stop::kLimit) {
            if (rec[current].cost > bound) break;
        }
        if constexpr (kStop == Stop::kTarget) {
            if (current == bound) break;
        }
        open.Remove(current, rec[current].cost);
        rec[current].prev = kExpanded;
        expand(current, 0);
        current = open.First();
    }
    if constexpr (kStop == Stop::kTarget) return rec[bound].cost < kUnreachedCost ? 1 : 0;
    return 1;
}

}  // namespace

int32_t Search(const SearchGraph &graph, const SearchRequest &request, SearchSpace &space) {
    return ForKeyAndStop(request, [&](auto by_time, auto stop) {
        return Run<decltype(by_time)::value, decltype(stop)::value>(graph, request.origin, request.bound, request.mask,
                                                                    space);
    });
}

}  // namespace kvr::fast

namespace kvr {

void SearchSpace::Fit(const SearchGraph &graph) {
    const uint64_t size = fast::RingSize(fast::LargestKey(true, graph.icWeight));
    if (size <= ring.size) return;
    ring.head = std::make_unique_for_overwrite<int32_t[]>(size);
    ring.tail = std::make_unique_for_overwrite<int32_t[]>(size);
    ring.bits = std::make_unique_for_overwrite<uint64_t[]>(size / 64);
    ring.size = size;
}

}  // namespace kvr
