/*
 * Tests the index sort and search exports on number keys and on text keys of two field sizes,
 * checking number searches against a reference search written here. Cases include the first item
 * of equal keys, stepping to the next equal item, absent keys, empty and null arrays, and the byte
 * order of text keys. They also include keys that fill their field with no NUL.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "WEQ40.h"

namespace {

// The search as first laid down: halve while more than 512 items remain, scan
// the window, step back over equal keys. The fast search must agree with it.
int32_t WindowSearch(double x, int32_t n, const WeqCommonIndex *items) {
    // A key equal to items[mid] moves lo up to mid, so the window can start inside a run of equal
    // keys. For example, with equal keys at 499999 to 500001 of a million, the first mid of 500000
    // matches, lo becomes 500000, the scan finds x at lo, and the step back reaches 499999.
    int32_t lo = 0, hi = n, mid = n / 2;
    while (hi - lo > 512) {
        if (x < items[mid].dKey) hi = mid;
        else lo = mid;
        mid = (lo + hi) / 2;
    }
    int32_t result = -1;
    for (int32_t i = lo; i < hi; ++i) {
        if (items[i].dKey >= x) {
            result = items[i].dKey == x ? i : -1;
            break;
        }
    }
    // Equal keys can lie before the window only when the match is its first item, so the step back
    // runs only then.
    if (result == lo) {
        while (result > 0 && items[result - 1].dKey == x) --result;
    }
    return result;
}

std::vector<WeqCommonIndex> NumIndex(const std::vector<double> &keys) {
    std::vector<WeqCommonIndex> v(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        v[i].dKey = keys[i];
        // lnItem records each item's first position, so after sorting an item can be checked
        // against the key it started with.
        v[i].lnItem = static_cast<int64_t>(i);
    }
    return v;
}

template <class Rec>
std::vector<Rec> TextIndex(const std::vector<const char *> &keys) {
    std::vector<Rec> v(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // Zeroing first leaves every key NUL-padded, and the copy stops one byte short, so the
        // last byte stays NUL.
        std::memset(&v[i], 0, sizeof(Rec));
        v[i].lnItem = static_cast<int32_t>(i);
        std::strncpy(v[i].szKey, keys[i], sizeof v[i].szKey - 1);
    }
    return v;
}

TEST(IndexSearch, FirstOfEqualKeysAcrossAHalvingPointThenNextInTurn) {
    const int32_t n = 1000000;
    std::vector<double> keys(n);
    for (int32_t i = 0; i < n; ++i) keys[i] = i * 2.0;
    // Three equal keys straddling the first halving point n / 2.
    keys[n / 2 - 1] = keys[n / 2] = keys[n / 2 + 1] = keys[n / 2 - 1];
    auto items = NumIndex(keys);
    const double x = keys[n / 2 - 1];
    // SearchNext moves through the run one item at a time and gives -1 once the following item is
    // greater.
    EXPECT_EQ(WEQ_SearchFirst(x, n, items.data()), n / 2 - 1);
    EXPECT_EQ(WEQ_SearchNext(x, n / 2 - 1, n, items.data()), n / 2);
    EXPECT_EQ(WEQ_SearchNext(x, n / 2, n, items.data()), n / 2 + 1);
    EXPECT_EQ(WEQ_SearchNext(x, n / 2 + 1, n, items.data()), -1);
}

TEST(IndexSearch, RunOfEqualKeysLongerThanTheWindowGivesItsFirstItem) {
    std::vector<double> keys;
    for (int i = 0; i < 300; ++i) keys.push_back(1.0);
    for (int i = 0; i < 2000; ++i) keys.push_back(5.0);
    for (int i = 0; i < 300; ++i) keys.push_back(9.0);
    auto items = NumIndex(keys);
    const int32_t n = static_cast<int32_t>(items.size());
    // The run spans 300 to 2299, far longer than the 512-item window, and its first item, 300, is
    // still returned; SearchNext from 2299 meets 9.0 and gives -1.
    EXPECT_EQ(WEQ_SearchFirst(5.0, n, items.data()), 300);
    EXPECT_EQ(WEQ_SearchFirst(9.0, n, items.data()), 2300);
    EXPECT_EQ(WEQ_SearchFirst(1.0, n, items.data()), 0);
    EXPECT_EQ(WEQ_SearchNext(5.0, 2299, n, items.data()), -1);
}

TEST(IndexSearch, KeysNotInTheArrayAndEmptyArrays) {
    auto items = NumIndex({1.0, 3.0, 3.0, 7.0});
    struct Case {
        double key;
        int32_t first;
    } cases[] = {{0.5, -1}, {2.0, -1}, {8.0, -1}, {1.0, 0}, {3.0, 1}, {7.0, 3}};
    for (const auto &c : cases) EXPECT_EQ(WEQ_SearchFirst(c.key, 4, items.data()), c.first) << c.key;
    // Index 3 is count - 1, so there is no next item, and the check fails before any item is read.
    EXPECT_EQ(WEQ_SearchNext(7.0, 3, 4, items.data()), -1);  // last item
    EXPECT_EQ(WEQ_SearchNext(3.0, 0, 4, items.data()), 1);   // skips nothing smaller than the key
    EXPECT_EQ(WEQ_SearchNext(1.0, 1, 4, items.data()), -1);  // next key is greater
    EXPECT_EQ(WEQ_SearchFirst(1.0, 0, items.data()), -1);
    EXPECT_EQ(WEQ_SearchNext(1.0, 0, 0, items.data()), -1);
    EXPECT_EQ(WEQ_SearchFirstAsc("a", 0, nullptr), -1);
    EXPECT_EQ(WEQ_SearchNextAsc("a", 0, 0, nullptr), -1);
    // Null or one-item arrays give 1, as there is nothing to move.
    EXPECT_EQ(WEQ_SortCommonIndex(0, nullptr), 1);
    EXPECT_EQ(WEQ_SortCommonAscIndex(0, nullptr), 1);
    EXPECT_EQ(WEQ_SortCommonLongAscIndex(1, nullptr), 1);
    // Bad indexes and keys fail without reading outside the array.
    EXPECT_EQ(WEQ_SearchNext(1.0, -5, 4, items.data()), -1);
    EXPECT_EQ(WEQ_SearchNext(1.0, INT32_MAX, 4, items.data()), -1);
    EXPECT_EQ(WEQ_SearchFirstAsc(nullptr, 4, nullptr), -1);
}

TEST(IndexSearch, SortThenSearchAgreesWithTheWindowSearch) {
    // A fixed seed makes the keys repeatable; 20000 keys drawn from 3001 values give runs of about
    // seven equal keys on average.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> key(0, 3000);
    std::vector<double> keys(20000);
    for (auto &k : keys) k = key(rng);
    auto items = NumIndex(keys);
    const int32_t n = static_cast<int32_t>(items.size());
    ASSERT_EQ(WEQ_SortCommonIndex(n, items.data()), 1);
    for (int32_t i = 1; i < n; ++i) ASSERT_LE(items[i - 1].dKey, items[i].dKey);
    // Items moved whole: every item still carries its own key.
    for (const auto &it : items) ASSERT_EQ(it.dKey, keys[static_cast<size_t>(it.lnItem)]);
    // Keys -1 and 3001 are never drawn, so misses at both ends are checked too.
    for (int k = -1; k <= 3001; ++k) {
        ASSERT_EQ(WEQ_SearchFirst(k, n, items.data()), WindowSearch(k, n, items.data())) << k;
    }
    // Prefixes of the sorted array are sorted as well; these counts sit around 512, where the
    // reference switches from halving to scanning.
    for (int32_t count : {1, 2, 511, 512, 513, 1025}) {
        for (int k = -1; k <= 3001; k += 7) {
            ASSERT_EQ(WEQ_SearchFirst(k, count, items.data()), WindowSearch(k, count, items.data()))
                << count << " " << k;
        }
    }
}

TEST(IndexSearch, TextKeysOrderByUnsignedBytesAndCase) {
    // "表" is 0x95 0x5C: it sorts after every ASCII key. Case matters and a key
    // sorts before the longer keys it begins.
    auto items = TextIndex<WeqCommonAscIndex>({"表", "abc", "ab", "ABC", "abd", "ab"});
    // Bytes compare as unsigned, so uppercase sorts before lowercase, and a key's ending NUL sorts
    // before any longer key it begins.
    ASSERT_EQ(WEQ_SortCommonAscIndex(6, items.data()), 1);
    const char *order[] = {"ABC", "ab", "ab", "abc", "abd", "表"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(items[i].szKey, order[i]) << i;
    EXPECT_EQ(WEQ_SearchFirstAsc("ab", 6, items.data()), 1);
    EXPECT_EQ(WEQ_SearchNextAsc("ab", 1, 6, items.data()), 2);
    EXPECT_EQ(WEQ_SearchNextAsc("ab", 2, 6, items.data()), -1);
    EXPECT_EQ(WEQ_SearchFirstAsc("Abc", 6, items.data()), -1);
    EXPECT_EQ(WEQ_SearchFirstAsc("表", 6, items.data()), 5);
    // The lower bound for "a" lands on "ab", which is not equal, so a key that only begins others
    // is not found.
    EXPECT_EQ(WEQ_SearchFirstAsc("a", 6, items.data()), -1);

    auto names = TextIndex<WeqCommonLongAscIndex>({"b.txt", "a.txt", "B.TXT"});
    ASSERT_EQ(WEQ_SortCommonLongAscIndex(3, names.data()), 1);
    EXPECT_STREQ(names[0].szKey, "B.TXT");
    EXPECT_STREQ(names[1].szKey, "a.txt");
    // lnItem 1 shows that "a.txt" carried its first position with it through the sort.
    EXPECT_EQ(names[1].lnItem, 1);
}

TEST(IndexSearch, UnterminatedTextKeysCompareWithinTheirField) {
    std::vector<WeqCommonAscIndex> items(2);
    std::memset(items[0].szKey, 'x', sizeof items[0].szKey);  // no NUL
    std::memset(items[1].szKey, 'w', sizeof items[1].szKey);
    items[0].lnItem = 0;
    items[1].lnItem = 1;
    // Only the 60 bytes of each field are compared, and 'w' before 'x' puts item 1 first.
    ASSERT_EQ(WEQ_SortCommonAscIndex(2, items.data()), 1);
    EXPECT_EQ(items[0].lnItem, 1);
    std::string key(60, 'x');
    // The searched key is 60 'x' bytes followed by a NUL, and the compare stops at 60 bytes, so it
    // equals the unterminated field.
    EXPECT_EQ(WEQ_SearchFirstAsc(key.c_str(), 2, items.data()), 1);
}

TEST(IndexSearch, EqualKeysStandTogetherAfterSorting) {
    auto items = TextIndex<WeqCommonAscIndex>({"b", "a", "b", "c", "a", "b"});
    WEQ_SortCommonAscIndex(6, items.data());
    const char *order[] = {"a", "a", "b", "b", "b", "c"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(items[i].szKey, order[i]);
    int32_t found = 0;
    // Starting from the first "b" and stepping with SearchNextAsc until -1 visits each of the
    // three equal keys once.
    for (int32_t i = WEQ_SearchFirstAsc("b", 6, items.data()); i >= 0; i = WEQ_SearchNextAsc("b", i, 6, items.data()))
        ++found;
    EXPECT_EQ(found, 3);
}

}  // namespace
