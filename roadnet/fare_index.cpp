#include "roadnet/fare_index.h"

#include <cstring>
#include <new>
#include <string_view>

namespace kvr {

FareKeyPair MakeFareKeyPair(const char *key1, const char *key2) {
    FareKeyPair pair{};
    std::memcpy(pair.data(), key1, strnlen(key1, kFareKeyBytes));
    std::memcpy(pair.data() + kFareKeyBytes, key2, strnlen(key2, kFareKeyBytes));
    return pair;
}

size_t FareKeyPairHash::operator()(const FareKeyPair &k) const {
    return std::hash<std::string_view>{}(std::string_view(k.data(), k.size()));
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
            index->firstFlatFare.emplace(MakeFareKeyPair(r.key1, r.key2), i);
        }
        bool ascending = true;
        for (int32_t i = 0; i < state.lnFareLink && ascending; ++i) {
            const double code = state.lpFareLink[i].linkCode;
            ascending = code == code && (i == 0 || state.lpFareLink[i - 1].linkCode <= code);
        }
        index->linksAscending = ascending;
        return index;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void FreeFareIndex(FareIndex *index) { delete index; }

}  // namespace kvr
