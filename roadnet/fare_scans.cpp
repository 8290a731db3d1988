// The literal scans of the toll-fare tables: the definition of every lookup's
// answer.
#include "roadnet/fare_scans.h"

#include <algorithm>
#include <cstring>

namespace kvr {
namespace {

constexpr int64_t kLinkWindow = 512;

bool PairEqual(const char *a1, const char *a2, const char *b1, const char *b2) {
    return FareKeyEqual(a1, b1) && FareKeyEqual(a2, b2);
}

// The window of TR_LINK.DAT records the halving leaves for the code: [lo, hi).
void LinkWindow(const FareState &state, double code, int64_t *lo_out, int64_t *hi_out) {
    const FareLink *links = state.lpFareLink;
    int64_t lo = 0, hi = state.lnFareLink, mid = hi / 2;
    // Trace for 2000 records: lo 0, hi 2000, mid 1000. A code at or above record 1000 gives lo
    // 1000 and mid 1500. A code below record 1500 then gives hi 1500, leaving 500 records, so the
    // window is [1000, 1500). Tables of 512 or fewer records are scanned whole.
    while (hi - lo > kLinkWindow) {
        if (code >= links[mid].linkCode) {
            lo = mid;
            mid = (mid + hi) / 2;
        } else {
            hi = mid;
            mid = (mid + lo) / 2;
        }
    }
    *lo_out = lo;
    *hi_out = hi;
}

// The first record of the index entry's range whose second IC has the keys.
const FareTwo *InRange(const FareState &state, const FareTwoIndex &entry, const char *key1, const char *key2) {
    int64_t first = 0, end = 0;
    FareTwoRange(state, entry, &first, &end);
    for (int64_t i = first; i < end; ++i) {
        const FareTwo &r = state.lpFareTwo[i];
        if (PairEqual(r.toKey1, r.toKey2, key1, key2)) return &r;
    }
    return nullptr;
}

const FareTwo *LiteralOneOrder(const FareState &state, const char *a1, const char *a2, const char *b1,
                               const char *b2) {
    for (int32_t i = 0; i < state.lnFareTwoIndex; ++i) {
        const FareTwoIndex &entry = state.lpFareTwoIndex[i];
        // Only the first index entry whose keys match is used: if its range lacks the second IC,
        // the result is null even when a later entry with the same keys would hold it.
        if (PairEqual(entry.key1, entry.key2, a1, a2)) return InRange(state, entry, b1, b2);
    }
    return nullptr;
}

}  // namespace

bool FareKeyEqual(const char *a, const char *b) { return std::strncmp(a, b, kFareKeyBytes) == 0; }

void FareTwoRange(const FareState &state, const FareTwoIndex &entry, int64_t *first, int64_t *end) {
    // A null table counts as empty, so every range is then empty.
    const int64_t n = state.lpFareTwo == nullptr ? 0 : std::max<int32_t>(state.lnFareTwo, 0);
    // The sum is taken in 64 bits, so a count of INT32_MAX cannot overflow. With 3 records, first
    // 1 and count 100 give [1, 3), while first -5 and count 2 give [0, 0).
    const int64_t f = std::clamp<int64_t>(entry.first, 0, n);
    *first = f;
    *end = std::clamp<int64_t>(static_cast<int64_t>(entry.first) + entry.count, f, n);
}

namespace literal {

int32_t SearchFareLink(const FareState &state, double code) {
    if (!HasFareLinks(state)) return -1;
    int64_t lo = 0, hi = 0;
    LinkWindow(state, code, &lo, &hi);
    // The lowest index in the window with an equal code wins, so among duplicate codes the
    // earliest in the window is returned.
    for (int64_t i = lo; i < hi; ++i)
        if (state.lpFareLink[i].linkCode == code) return static_cast<int32_t>(i);
    return -1;
}

const FareTwo *SearchFareTwo(const FareState &state, const char *entry_key1, const char *entry_key2,
                             const char *exit_key1, const char *exit_key2) {
    if (state.lpFareTwoIndex == nullptr) return nullptr;
    const FareTwo *found = LiteralOneOrder(state, entry_key1, entry_key2, exit_key1, exit_key2);
    return found != nullptr ? found : LiteralOneOrder(state, exit_key1, exit_key2, entry_key1, entry_key2);
}

const FareThree *SearchFareThree(const FareState &state, const char *key1, const char *key2) {
    if (state.lpFareThree == nullptr) return nullptr;
    for (int32_t i = 0; i < state.lnFareThree; ++i) {
        const FareThree &r = state.lpFareThree[i];
        if (PairEqual(r.key1, r.key2, key1, key2)) return &r;
    }
    return nullptr;
}

}  // namespace literal

}  // namespace kvr
