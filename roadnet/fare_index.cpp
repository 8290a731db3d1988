/*
 * Builds and queries a lookup index over one set of fare tables, so that each indexed lookup
 * returns exactly what the literal scan would. MakeFareIndex fills two hash maps keyed by
 * MakeFareKeyPair, which keys keys the way FareKeyEqual compares them, and keeps the first table
 * position of each pair. It also keeps a digest for each TR_FARE2.DAT record's second IC and a
 * flag for ascending link order. Through MakeLinkAnswers it builds an open-addressed table holding
 * the literal link search's answer for every code in TR_LINK.DAT. IndexedFareLink probes that
 * table with the same hash, LinkSlotOf, that filled it.
 */
#include "roadnet/fare_index.h"
#include "roadnet/fare_scans.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace kvr {

FareKeyPair MakeFareKeyPair(const char *key1, const char *key2) {
    FareKeyPair pair{};
    // Copies at most 8 bytes, stopping at the first NUL, onto a zeroed pair, so bytes after the
    // NUL are dropped: "ab\0z" and "ab" give the same pair, just as FareKeyEqual finds them equal.
    std::memcpy(pair.data(), key1, strnlen(key1, kFareKeyBytes));
    std::memcpy(pair.data() + kFareKeyBytes, key2, strnlen(key2, kFareKeyBytes));
    return pair;
}

size_t FareKeyPairHash::operator()(const FareKeyPair &k) const {
    return std::hash<std::string_view>{}(std::string_view(k.data(), k.size()));
}

uint32_t FareKeyDigest(const FareKeyPair &k) {
    uint64_t a, b;
    std::memcpy(&a, k.data(), 8);
    std::memcpy(&b, k.data() + 8, 8);
    // Mixes the two 8-byte halves by multiplication and a shift and keeps the top 32 bits; unequal
    // pairs can share a digest, so a match must still be confirmed on the record.
    uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<uint32_t>(h >> 32);
}

uint64_t LinkSlotOf(double code, uint64_t mask) {
    uint64_t bits;
    std::memcpy(&bits, &code, 8);
    // Multiplies the raw bits so that nearby codes spread out, then takes the bits from 20 upward
    // under the power-of-two mask.
    bits *= 0x9E3779B97F4A7C15ull;
    return (bits >> 20) & mask;
}

// The answers of the lookup for the codes the table holds.
void MakeLinkAnswers(const FareState &state, FareIndex *index) {
    const int32_t n = std::max(state.lnFareLink, 0);
    // The table is a power of two of at least 16 slots and at least twice the record count, so at
    // most half of it is filled and every probe meets an empty slot; for 3000 links, 16 doubles up
    // to 8192, the first size not below 6000.
    uint64_t size = 16;
    while (size < 2 * static_cast<uint64_t>(n)) size *= 2;
    index->linkAnswers.assign(size, {0.0, -1});
    index->linkMask = size - 1;
    for (int32_t i = 0; i < n; ++i) {
        double code = state.lpFareLink[i].linkCode;
        if (code != code) continue;
        // -0.0 equals 0.0 but has other bits; storing it as 0.0 sends both to one slot, matching
        // the literal scan's == comparison.
        if (code == 0.0) code = 0.0;
        for (uint64_t at = LinkSlotOf(code, index->linkMask);; at = (at + 1) & index->linkMask) {
            FareIndex::LinkSlot &slot = index->linkAnswers[at];
            if (slot.answer >= 0 && slot.code == code) break;
            if (slot.answer < 0) {
                // The answer can be -1 when the halving window misses the code in an unordered
                // table; such a slot still counts as empty, so a lookup gives -1, as the literal
                // search does.
                slot = {code, literal::SearchFareLink(state, code)};
                break;
            }
        }
    }
}

int32_t IndexedFareLink(const FareIndex &index, double code) {
    if (code != code || index.linkAnswers.empty()) return -1;
    if (code == 0.0) code = 0.0;
    for (uint64_t at = LinkSlotOf(code, index.linkMask);; at = (at + 1) & index.linkMask) {
        const FareIndex::LinkSlot &slot = index.linkAnswers[at];
        if (slot.answer < 0) return -1;
        if (slot.code == code) return slot.answer;
    }
}

FareIndex *MakeFareIndex(const FareState &state) {
    try {
        auto *index = new FareIndex;
        index->firstIndexEntry.reserve(static_cast<size_t>(std::max(state.lnFareTwoIndex, 0)));
        for (int32_t i = 0; i < state.lnFareTwoIndex; ++i) {
            const FareTwoIndex &e = state.lpFareTwoIndex[i];
            index->firstIndexEntry.emplace(MakeFareKeyPair(e.key1, e.key2), i);  // the first entry stays
        }
        index->firstFlatFare.reserve(static_cast<size_t>(std::max(state.lnFareThree, 0)));
        for (int32_t i = 0; i < state.lnFareThree; ++i) {
            const FareThree &r = state.lpFareThree[i];
            // emplace ignores a later record with an equal pair, so the map points at the first
            // one, which is what SearchFareThree's front-to-back scan returns.
            index->firstFlatFare.emplace(MakeFareKeyPair(r.key1, r.key2), i);
        }
        index->secondDigest.resize(static_cast<size_t>(std::max(state.lnFareTwo, 0)));
        for (int32_t i = 0; i < state.lnFareTwo; ++i)
            index->secondDigest[static_cast<size_t>(i)] =
                FareKeyDigest(MakeFareKeyPair(state.lpFareTwo[i].toKey1, state.lpFareTwo[i].toKey2));
        bool ascending = true;
        for (int32_t i = 0; i < state.lnFareLink && ascending; ++i) {
            const double code = state.lpFareLink[i].linkCode;
            ascending = code == code && (i == 0 || state.lpFareLink[i - 1].linkCode <= code);
        }
        index->linksAscending = ascending;
        MakeLinkAnswers(state, index);
        return index;
    } catch (const std::bad_alloc &) {
        // Running out of memory gives null, and the lookups then fall back to the literal scans.
        return nullptr;
    }
}

void FreeFareIndex(FareIndex *index) { delete index; }

}  // namespace kvr
