#include "roadnet/fare_lookups.h"

#include <algorithm>
#include <cstring>

#include "roadnet/fare_index.h"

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
        if (PairEqual(entry.key1, entry.key2, a1, a2)) return InRange(state, entry, b1, b2);
    }
    return nullptr;
}

// A key compared as 8 bytes at once: the bytes up to and including its first NUL
// (all 8 without one) must match, which is the text comparison within 8 bytes.
struct KeyMatch {
    uint64_t value = 0, mask = 0;
    explicit KeyMatch(const char *key) {
        unsigned char bytes[8] = {};
        unsigned char mask_bytes[8] = {};
        for (size_t i = 0; i < kFareKeyBytes; ++i) {
            bytes[i] = static_cast<unsigned char>(key[i]);
            mask_bytes[i] = 0xFF;
            if (key[i] == '\0') break;
        }
        std::memcpy(&value, bytes, 8);
        std::memcpy(&mask, mask_bytes, 8);
    }
    bool Matches(const char *field) const {
        uint64_t v;
        std::memcpy(&v, field, 8);
        return ((v ^ value) & mask) == 0;
    }
};

const FareTwo *IndexedOneOrder(const FareState &state, const FareIndex &index, const char *a1, const char *a2,
                               const char *b1, const char *b2) {
    const auto found = index.firstIndexEntry.find(MakeFareKeyPair(a1, a2));
    if (found == index.firstIndexEntry.end()) return nullptr;
    int64_t first = 0, end = 0;
    FareTwoRange(state, state.lpFareTwoIndex[found->second], &first, &end);
    const KeyMatch k1(b1), k2(b2);
    const uint32_t digest = FareKeyDigest(MakeFareKeyPair(b1, b2));
    const uint32_t *digests = index.secondDigest.data();
    for (int64_t i = first; i < end; ++i) {
        if (digests[i] != digest) continue;
        const FareTwo &r = state.lpFareTwo[i];
        if (k1.Matches(r.toKey1) && k2.Matches(r.toKey2)) return &r;
    }
    return nullptr;
}

bool Usable(const FareState &state) {
    return state.lnFareLink > 0 && state.lpFareLink != nullptr;
}

}  // namespace

bool FareKeyEqual(const char *a, const char *b) { return std::strncmp(a, b, kFareKeyBytes) == 0; }

void FareTwoRange(const FareState &state, const FareTwoIndex &entry, int64_t *first, int64_t *end) {
    const int64_t n = state.lpFareTwo == nullptr ? 0 : std::max<int32_t>(state.lnFareTwo, 0);
    const int64_t f = std::clamp<int64_t>(entry.first, 0, n);
    *first = f;
    *end = std::clamp<int64_t>(static_cast<int64_t>(entry.first) + entry.count, f, n);
}

namespace literal {

int32_t SearchFareLink(const FareState &state, double code) {
    if (!Usable(state)) return -1;
    int64_t lo = 0, hi = 0;
    LinkWindow(state, code, &lo, &hi);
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

int32_t TOLL_SearchFareLink(const FareState &state, double code) {
    if (state.lpIndex == nullptr) return literal::SearchFareLink(state, code);
    if (!Usable(state)) return -1;
    return IndexedFareLink(*state.lpIndex, code);
}

const FareTwo *TOLL_SearchFareTwo(const FareState &state, const char *entry_key1, const char *entry_key2,
                                  const char *exit_key1, const char *exit_key2) {
    if (state.lpIndex == nullptr)
        return literal::SearchFareTwo(state, entry_key1, entry_key2, exit_key1, exit_key2);
    if (state.lpFareTwoIndex == nullptr) return nullptr;
    const FareTwo *found = IndexedOneOrder(state, *state.lpIndex, entry_key1, entry_key2, exit_key1, exit_key2);
    return found != nullptr ? found
                            : IndexedOneOrder(state, *state.lpIndex, exit_key1, exit_key2, entry_key1, entry_key2);
}

const FareThree *TOLL_SearchFareThree(const FareState &state, const char *key1, const char *key2) {
    if (state.lpIndex == nullptr) return literal::SearchFareThree(state, key1, key2);
    const auto found = state.lpIndex->firstFlatFare.find(MakeFareKeyPair(key1, key2));
    return found == state.lpIndex->firstFlatFare.end() ? nullptr : &state.lpFareThree[found->second];
}

}  // namespace kvr
