// The indexed fare lookups against the literal scans on random tables: duplicate
// keys in the index, overlapping ranges and ranges outside the pair table,
// unterminated keys, link tables in and out of order, above and below the
// window the link lookup scans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "roadnet/fare_index.h"
#include "roadnet/fare_lookups.h"

namespace kvr {
namespace {

// Keys from a small alphabet so that many collide; one in eight fills all 8
// bytes without a NUL, and some carry bytes after their NUL.
void RandomKey(std::mt19937_64 &random, char *key) {
    std::memset(key, 0, kFareKeyBytes);
    const int length = random() % 8 == 0 ? 8 : static_cast<int>(random() % 3);
    for (int i = 0; i < length; ++i) key[i] = static_cast<char>('a' + random() % 3);
    if (length < 7 && random() % 5 == 0) key[length + 1] = 'z';  // after the NUL: not part of the key
}

struct Tables {
    std::vector<FareTwo> pairs;
    std::vector<FareTwoIndex> index;
    std::vector<FareThree> flats;
    std::vector<FareLink> links;
    std::vector<FareName> names;
    FareState state{};
};

void Fill(std::mt19937_64 &random, Tables *t, int link_count, bool sorted) {
    t->pairs.resize(random() % 60);
    for (FareTwo &p : t->pairs) {
        RandomKey(random, p.fromKey1);
        RandomKey(random, p.fromKey2);
        RandomKey(random, p.toKey1);
        RandomKey(random, p.toKey2);
    }
    t->index.resize(random() % 20);
    const int64_t n = static_cast<int64_t>(t->pairs.size());
    for (FareTwoIndex &e : t->index) {
        RandomKey(random, e.key1);
        RandomKey(random, e.key2);
        e.first = static_cast<int32_t>(static_cast<int64_t>(random() % (n + 10)) - 5);
        e.count = static_cast<int32_t>(static_cast<int64_t>(random() % (n + 10)) - 3);
        if (random() % 10 == 0) e.count = INT32_MAX;
    }
    t->flats.resize(random() % 30);
    for (FareThree &f : t->flats) {
        RandomKey(random, f.key1);
        RandomKey(random, f.key2);
    }
    t->links.resize(static_cast<size_t>(link_count));
    double code = 0;
    for (FareLink &l : t->links) {
        code += static_cast<double>(random() % 3);  // duplicates where the step is 0
        l.linkCode = sorted ? code : static_cast<double>(random() % (2 * link_count + 1));
        if (!sorted && random() % 50 == 0) l.linkCode = random() % 2 ? -0.0 : std::nan("");
    }
    t->names.resize(t->links.size());
    FareState &s = t->state;
    s.lnFareTwo = static_cast<int32_t>(t->pairs.size());
    s.lpFareTwo = t->pairs.data();
    s.lnFareTwoIndex = static_cast<int32_t>(t->index.size());
    s.lpFareTwoIndex = t->index.data();
    s.lnFareThree = static_cast<int32_t>(t->flats.size());
    s.lpFareThree = t->flats.data();
    s.lnFareLink = static_cast<int32_t>(t->links.size());
    s.lpFareLink = t->links.data();
    s.lpFareName = t->names.data();
}

TEST(FareLookups, IndexAnswersAsTheScans) {
    std::mt19937_64 random(20261212);
    int differed = 0;
    for (int round = 0; round < 400; ++round) {
        Tables t;
        const int link_count = round % 4 == 0 ? 3000 + static_cast<int>(random() % 2000) : static_cast<int>(random() % 40);
        Fill(random, &t, link_count, round % 3 != 0);
        FareState literal_state = t.state;
        FareState fast = t.state;
        fast.lpIndex = MakeFareIndex(fast);
        ASSERT_NE(fast.lpIndex, nullptr);
        for (int q = 0; q < 200; ++q) {
            char k[4][kFareKeyBytes];
            for (auto &key : k) RandomKey(random, key);
            if (literal::SearchFareTwo(literal_state, k[0], k[1], k[2], k[3]) !=
                TOLL_SearchFareTwo(fast, k[0], k[1], k[2], k[3]))
                ++differed;
            if (literal::SearchFareThree(literal_state, k[0], k[1]) != TOLL_SearchFareThree(fast, k[0], k[1]))
                ++differed;
            double code = static_cast<double>(random() % (3 * static_cast<uint64_t>(link_count) + 2)) - 1;
            if (q % 50 == 0) code = q % 100 == 0 ? -0.0 : std::nan("");
            if (literal::SearchFareLink(literal_state, code) != TOLL_SearchFareLink(fast, code)) ++differed;
        }
        FreeFareIndex(fast.lpIndex);
    }
    EXPECT_EQ(differed, 0);
}

TEST(FareLookups, ScansFollowTheirRules) {
    Tables t;
    std::mt19937_64 random(5);
    Fill(random, &t, 0, true);
    // Pairs: the second index entry of the same first IC is never looked at, and
    // a range past the end is cut at the end.
    t.pairs.assign(3, FareTwo{});
    std::strcpy(t.pairs[0].toKey1, "x");
    std::strcpy(t.pairs[2].toKey1, "y");
    std::strcpy(t.pairs[2].fromKey1, "y");
    FareTwoIndex first{}, second{};
    std::strcpy(first.key1, "k");
    first.first = 1;
    first.count = 100;
    std::strcpy(second.key1, "k");
    second.first = 0;
    second.count = 1;
    t.index = {first, second};
    t.state.lnFareTwo = 3;
    t.state.lpFareTwo = t.pairs.data();
    t.state.lnFareTwoIndex = 2;
    t.state.lpFareTwoIndex = t.index.data();
    const char empty[8] = {};
    for (bool fast : {false, true}) {
        FareState s = t.state;
        if (fast) s.lpIndex = MakeFareIndex(s);
        EXPECT_EQ(TOLL_SearchFareTwo(s, "k", empty, "x", empty), nullptr);
        EXPECT_EQ(TOLL_SearchFareTwo(s, "k", empty, "y", empty), &t.pairs[2]);
        // Under (y, k) nothing: the swapped retry finds (k, y).
        EXPECT_EQ(TOLL_SearchFareTwo(s, "y", empty, "k", empty), &t.pairs[2]);
        FreeFareIndex(s.lpIndex);
    }
}

}  // namespace
}  // namespace kvr
