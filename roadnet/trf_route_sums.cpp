#include "roadnet/trf_route_sums.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "formats/network_files.h"
#include "roadnet/derived_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/object_memos.h"
#include "roadnet/search_notes.h"
#include "roadnet/stamped_memo.h"
#include "roadnet/route_trace.h"
#include "roadnet/traffic_rule_search.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

std::atomic<bool> g_memo{true};

// A walk's state: at the node, entered through in-slot `in`.
struct State {
    int32_t node;
    int32_t in;
};

// The in-slot through which the node before was entered, when the walk stands at
// the node entered through `in`: the least of its labels of that in-slot (ties:
// the lowest code), else `in` itself.
int32_t PriorOf(const uint32_t *labels, int32_t node, int32_t in) {
    const int32_t code = LeastTrfCode(labels + int64_t{64} * node, 8 * in, 8);
    return code >= 0 ? code % 8 : in;
}

// LeastTrfCode over the node's 64 labels: the least value by a loop the compiler
// vectorises, then the first code that holds it.
int32_t StartCode(const uint32_t *nodeLabels) {
    int32_t least = kUnreachedCost;
    for (int32_t c = 0; c < 64; ++c) least = std::min(least, static_cast<int32_t>(nodeLabels[c]));
    if (least == kUnreachedCost) return -1;
    for (int32_t c = 0; c < 64; ++c)
        if (static_cast<int32_t>(nodeLabels[c]) == least) return c;
    return -1;
}

}  // namespace

// The rest of the sums of the walks standing at each (node, in-slot), for one
// search, origin and network. A node's entries count only while its stamp is
// the memo's (roadnet/stamped_memo.h).
struct TrfSums {
    struct Key {
        SearchOrigin tree;
        int32_t count = 0;
        const void *calcNode = nullptr;
        const void *labels = nullptr;
        uint64_t slots = 0;
        bool operator==(const Key &) const = default;
    };
    struct Entry {
        uint32_t stamp;
        uint8_t known;   // bit in: the sums from (node, in) are known
        uint8_t loops;   // bit in: the walk from (node, in) circles
        uint8_t onPath;  // bit in: on the walk being summed
        uint8_t start;   // the node's own walk: 1 + its in-slot, kNoLabel none, 0 not yet read
        uint32_t time[kSlotCount];
        uint32_t dist[kSlotCount];
    };
    // A state on the walk being summed and the node before it.
    struct Step {
        int32_t node, in, before;
    };
    static constexpr uint8_t kNoLabel = 0xFF;

    std::mutex mutex;  // everything below
    StampedMemo<Key, Entry> memo;  // an entry per node
    std::vector<Step> path;

    // The entries of the node, cleared when they are from before.
    Entry &At(int32_t node) {
        return memo.Claim(static_cast<uint64_t>(node), [](Entry &e) { e.known = e.loops = e.onPath = e.start = 0; });
    }

    // Fits the memo to the object; false when it cannot have its memory.
    bool Fit(const LibObject *lpDs, uint64_t search, uint64_t slots) {
        const Key now{{search, lpDs->lnFromNode}, lpDs->lnCalcNode, lpDs->lpCalcNode, lpDs->lpTrfLabel, slots};
        bool renewed = false;
        return memo.Fit(static_cast<uint64_t>(lpDs->lnCalcNode), now, &renewed);
    }

    // The sums of the walk from the state, filling the memo along it; false when
    // it circles. False with *failed when the memo cannot say (a neighbour out of
    // range, no memory): the caller traces instead.
    bool Sum(const LibObject *lpDs, State s, uint32_t *time, uint32_t *dist, bool *failed) {
        const CalcNode *calc = lpDs->lpCalcNode;
        const uint32_t *labels = lpDs->lpTrfLabel;
        const int32_t n = lpDs->lnCalcNode, origin = memo.key().tree.origin;
        path.clear();
        // Forward to a state already known, a state on this walk (it circles) or
        // the end of the walk: the origin or an empty in-slot.
        bool loops = false, ended = false;
        uint32_t restTime = 0, restDist = 0;
        for (;;) {
            Entry &e = At(s.node);
            const uint8_t bit = static_cast<uint8_t>(1u << s.in);
            if ((e.known & bit) != 0) {
                loops = (e.loops & bit) != 0;
                restTime = e.time[s.in];
                restDist = e.dist[s.in];
                break;
            }
            if ((e.onPath & bit) != 0) {
                loops = true;
                break;
            }
            const int32_t before = calc[s.node].neighbour[s.in];
            if (before != kEmptySlot && (before < 0 || before >= n)) {
                Abandon();
                *failed = true;
                return false;
            }
            try {
                path.push_back(Step{s.node, s.in, before});
            } catch (const std::bad_alloc &) {
                Abandon();
                *failed = true;
                return false;
            }
            e.onPath |= bit;
            if (before == kEmptySlot || before == origin) {
                ended = true;
                break;
            }
            s = State{before, PriorOf(labels, s.node, s.in)};
        }
        // Back along the walk, each state's sums from the next one's.
        for (size_t i = path.size(); i-- > 0;) {
            const Step &step = path[i];
            Entry &e = memo[static_cast<uint64_t>(step.node)];
            const uint8_t bit = static_cast<uint8_t>(1u << step.in);
            e.onPath &= static_cast<uint8_t>(~bit);
            e.known |= bit;
            if (loops) {
                e.loops |= bit;
                continue;
            }
            if (ended && i + 1 == path.size()) {
                // The last step: to the origin, or none from an empty in-slot.
                restTime = restDist = 0;
                if (step.before == kEmptySlot) {
                    e.time[step.in] = e.dist[step.in] = 0;
                    continue;
                }
            }
            restTime += LinkCostBetween(calc, step.before, step.node, false);
            restDist += LinkCostBetween(calc, step.before, step.node, true);
            e.time[step.in] = restTime;
            e.dist[step.in] = restDist;
        }
        path.clear();
        *time = restTime;
        *dist = restDist;
        return !loops;
    }

    // The in-slot the node's own walk starts from, -1 when it has no label.
    int32_t StartOf(const LibObject *lpDs, int32_t node) {
        Entry &e = At(node);
        if (e.start == 0) {
            const int32_t code = StartCode(lpDs->lpTrfLabel + int64_t{64} * node);
            e.start = code < 0 ? kNoLabel : static_cast<uint8_t>(1 + code / 8);
        }
        return e.start == kNoLabel ? -1 : e.start - 1;
    }

    // Forgets a walk left half done.
    void Abandon() {
        path.clear();
        memo.Drop();
    }
};

namespace {

// The memo of the object's traced sums, made on first need; null without memos
// or memory.
TrfSums *SumsOf(const LibObject *lpDs) {
    ObjectMemos *memos = lpDs->lpMemos;
    if (memos == nullptr) return nullptr;
    if (TrfSums *made = memos->sumsMade.load(std::memory_order_acquire)) return made;
    std::lock_guard<std::mutex> lock(memos->mutex);
    if (memos->sums == nullptr) {
        try {
            memos->sums = std::make_shared<TrfSums>();
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
        memos->sumsMade.store(memos->sums.get(), std::memory_order_release);
    }
    return memos->sums.get();
}

}  // namespace

int32_t TracedTrfSum(const LibObject *lpDs, int32_t node, bool byDistance) {
    if (!g_memo.load(std::memory_order_relaxed)) return TrfRouteSum(lpDs, lpDs->lnFromNode, node, byDistance);
    if (!HasTrfBuffers(lpDs) || node < 0 || node >= lpDs->lnCalcNode) return kUnreachedCost;
    const int32_t origin = lpDs->lnFromNode;
    const SearchNote note = LastSearch(lpDs);
    const uint64_t slots = SlotsStamp(lpDs);
    // Kept only for a noted traffic-rule search on slots whose changes are counted.
    TrfSums *sums = note.search != 0 && note.kind != SearchKind::kOrdinary && slots != 0 ? SumsOf(lpDs) : nullptr;
    if (sums == nullptr) return TrfRouteSum(lpDs, origin, node, byDistance);
    uint32_t time = 0, dist = 0;
    bool failed = false, ended = false;
    {
        std::lock_guard<std::mutex> lock(sums->mutex);
        if (!sums->Fit(lpDs, note.search, slots)) {
            failed = true;
        } else {
            const int32_t in = sums->StartOf(lpDs, node);
            if (in < 0) return kUnreachedCost;
            if (node == origin) return 0;
            ended = sums->Sum(lpDs, State{node, in}, &time, &dist, &failed);
        }
    }
    if (failed) return TrfRouteSum(lpDs, origin, node, byDistance);
    if (!ended) return kUnreachedCost;
    return static_cast<int32_t>(byDistance ? dist : time);
}

void SetTrfSumMemoForTest(bool on) { g_memo.store(on, std::memory_order_relaxed); }

}  // namespace kvr
