// Sorting and searching of the caller-built index arrays. The sort is an in-place
// heap sort (no memory beyond one record, O(n log n) whatever the input order).
// On a sorted array the windowed search (halving down to a 512-item window, then
// a scan and a step back over equal keys) always yields the first item of the
// key, which is what a lower-bound binary search yields in log2(n) steps.
#include "utility/index_search.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "WEQ40.h"
#include "utility/export_guard.h"

static_assert(sizeof(WeqCommonIndex) == 16 && offsetof(WeqCommonIndex, dKey) == 0);
static_assert(sizeof(WeqCommonAscIndex::szKey) == 60 && sizeof(WeqCommonLongAscIndex::szKey) == 252);

namespace {

// Text keys compare as unsigned bytes up to the first difference or NUL, never
// beyond the key field, so an unterminated key cannot make the compare run off.
template <class Rec>
int CompareKey(const char *a, const Rec &b) {
    return std::strncmp(a, b.szKey, sizeof b.szKey);
}

template <class Rec>
bool KeyLess(const Rec &a, const Rec &b) {
    return std::strncmp(a.szKey, b.szKey, sizeof a.szKey) < 0;
}

bool KeyLessNum(const WeqCommonIndex &a, const WeqCommonIndex &b) { return a.dKey < b.dKey; }

template <class Rec, class Less>
int32_t HeapSort(int32_t count, Rec *items, Less less) {
    if (items == nullptr || count < 2) return 1;
    std::make_heap(items, items + count, less);
    std::sort_heap(items, items + count, less);
    return 1;
}

// First index whose key is not below the searched key (lower bound), given a
// three-way comparison of the searched key with an item.
template <class Cmp>
int32_t LowerBound(int32_t count, Cmp cmp) {
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (cmp(mid) > 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

int CompareNum(double x, double key) { return x < key ? -1 : (x > key ? 1 : (x == key ? 0 : -1)); }

}  // namespace

namespace weq {

int32_t SortCommonIndex(int32_t count, WeqCommonIndex *items) {
    return HeapSort(count, items, KeyLessNum);
}

int32_t SearchFirst(double key, int32_t count, const WeqCommonIndex *items) {
    if (items == nullptr || count <= 0) return -1;
    int32_t i = LowerBound(count, [&](int32_t k) { return CompareNum(key, items[k].dKey); });
    return (i < count && items[i].dKey == key) ? i : -1;
}

}  // namespace weq

extern "C" {

int32_t WEQ_SortCommonIndex(int32_t count, WeqCommonIndex *items) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return weq::SortCommonIndex(count, items);
    });
}

int32_t WEQ_SortCommonAscIndex(int32_t count, WeqCommonAscIndex *items) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return HeapSort(count, items, KeyLess<WeqCommonAscIndex>);
    });
}

int32_t WEQ_SortCommonLongAscIndex(int32_t count, WeqCommonLongAscIndex *items) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return HeapSort(count, items, KeyLess<WeqCommonLongAscIndex>);
    });
}

int32_t WEQ_SearchFirst(double key, int32_t count, const WeqCommonIndex *items) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        return weq::SearchFirst(key, count, items);
    });
}

int32_t WEQ_SearchFirstAsc(const char *key, int32_t count, const WeqCommonAscIndex *items) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (key == nullptr || items == nullptr || count <= 0) return -1;
        int32_t i = LowerBound(count, [&](int32_t k) { return CompareKey(key, items[k]); });
        return (i < count && CompareKey(key, items[i]) == 0) ? i : -1;
    });
}

// The items after the found one are looked at in order up to the first whose key
// is not below the searched key; on a sorted array that is the very next item.
int32_t WEQ_SearchNext(double key, int32_t index, int32_t count, const WeqCommonIndex *items) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (items == nullptr || index < 0 || count <= 0 || index >= count - 1) return -1;
        for (int32_t i = index + 1; i < count; ++i) {
            if (items[i].dKey >= key) return items[i].dKey == key ? i : -1;
        }
        return -1;
    });
}

int32_t WEQ_SearchNextAsc(const char *key, int32_t index, int32_t count, const WeqCommonAscIndex *items) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (key == nullptr || items == nullptr || index < 0 || count <= 0 || index >= count - 1) return -1;
        for (int32_t i = index + 1; i < count; ++i) {
            int c = CompareKey(key, items[i]);
            if (c <= 0) return c == 0 ? i : -1;
        }
        return -1;
    });
}

}  // extern "C"
