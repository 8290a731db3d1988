/*
 * Answers the three fare lookups through the state's index when it has one and through the literal
 * scans otherwise, with the same result either way. The pair lookup finds the first index entry of
 * the first IC in a hash map and narrows its range with FareTwoRange. It then skips records whose
 * stored digest differs and checks the rest with KeyMatch. If nothing matches, it retries with the
 * two ICs swapped.
 */
#include "roadnet/fare_lookups.h"

#include <cstring>

#include "roadnet/fare_index.h"

namespace kvr {
namespace {

// A key compared as 8 bytes at once: the bytes up to and including its first NUL
// (all 8 without one) must match, which is the text comparison within 8 bytes.
struct KeyMatch {
    uint64_t value = 0, mask = 0;
    explicit KeyMatch(const char *key) {
        // Compares the bytes up to and including the first NUL: for key "ab" the mask covers 'a',
        // 'b' and the NUL, so the field "ab\0z" matches while "abc" fails on the third byte.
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
        // Unequal digests prove the keys differ, so only an equal digest costs a record read; a
        // digest collision is caught by KeyMatch.
        if (digests[i] != digest) continue;
        const FareTwo &r = state.lpFareTwo[i];
        if (k1.Matches(r.toKey1) && k2.Matches(r.toKey2)) return &r;
    }
    return nullptr;
}

}  // namespace

int32_t TOLL_SearchFareLink(const FareState &state, double code) {
    if (state.lpIndex == nullptr) return literal::SearchFareLink(state, code);
    // With zero links the answer is -1 before the index is asked, as in the literal search.
    if (!HasFareLinks(state)) return -1;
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
