// The index of one set of toll-fare tables, made when they are loaded and shared
// by every object that reads them: the first index entry of each first IC and
// the first flat-fare record of each key pair in hash tables, and whether
// TR_LINK.DAT is in ascending order (then the last window of the link lookup is
// searched by halving). Its answers are those of the literal scans.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "formats/fare_files.h"

namespace kvr {

// Two keys, each cut at its first NUL and padded with zeros to 8 bytes.
using FareKeyPair = std::array<char, 16>;
FareKeyPair MakeFareKeyPair(const char *key1, const char *key2);

struct FareKeyPairHash {
    size_t operator()(const FareKeyPair &k) const;
};

// A 32-bit digest of a key pair: equal pairs have equal digests.
uint32_t FareKeyDigest(const FareKeyPair &k);

struct FareIndex {
    std::unordered_map<FareKeyPair, int32_t, FareKeyPairHash> firstIndexEntry;  // TR_FARE2.IDX
    std::unordered_map<FareKeyPair, int32_t, FareKeyPairHash> firstFlatFare;    // TR_FARE3.DAT
    bool linksAscending = false;  // TR_LINK.DAT codes never decrease (and none is NaN)
    // The link lookup's answer for every code TR_LINK.DAT holds, in an open-
    // addressed table of a power-of-two size (code 0 stands for -0 as well; any
    // other code, NaN included, is absent: -1).
    struct LinkSlot {
        double code;
        int32_t answer;  // -1: an empty slot
    };
    std::vector<LinkSlot> linkAnswers;
    uint64_t linkMask = 0;
    // The digest of each TR_FARE2.DAT record's second IC, so that a range is scanned
    // over 4 bytes a record and only a matching digest reads the record.
    std::vector<uint32_t> secondDigest;
};

// The index of the state's tables; null when memory runs out (the lookups then
// scan).
FareIndex *MakeFareIndex(const FareState &state);
// The link lookup through the index: the literal lookup's answer.
int32_t IndexedFareLink(const FareIndex &index, double code);
void FreeFareIndex(FareIndex *index);

}  // namespace kvr
