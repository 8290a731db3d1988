/*
 * Sorts code arrays and Common Index entries by CodeLess at a given code length, and finds codes
 * in them by narrowing a window, then binary-searching it. Both sorts put their name on the
 * progress text and return 0 only when that fails. The searches expect arrays already sorted by
 * one of these sorts at the same code length. Window serves both array kinds through a key
 * function that takes the code from an entry.
 */
#include "builder/code_index.h"

#include <algorithm>
#include <cstdio>

#include "builder/report.h"

namespace kvr {
namespace {

// Halving moves lo to mid whenever key[mid] is not above the code. For example, with count 2000
// and a code between entries 500 and 1000: mid 1000 gives hi = 1000, then mid 500 gives lo = 500,
// leaving the window [500, 1000) of 500 entries.
template <class T, class Key>
int64_t Window(double code, int64_t count, const T *items, int32_t code_length, Key key) {
    int64_t lo = 0;
    int64_t hi = count;
    while (hi - lo > kSearchWindow) {
        int64_t mid = (lo + hi) / 2;
        if (!CodeLess(code, key(items[mid]), code_length))
            lo = mid;
        else
            hi = mid;
    }
    // The window is sorted, so its first equal entry is where a binary search of
    // the window lands: the same answer as scanning it, in far fewer steps.
    const T *first = std::lower_bound(items + lo, items + hi, code, [&](const T &item, double c) {
        return CodeLess(key(item), c, code_length);
    });
    // The result is a position in the whole array, not in the window.
    if (first != items + hi && CodeEqual(key(*first), code, code_length)) return first - items;
    return -1;
}

}  // namespace

// Counts below 2 are taken as already sorted. Each adjacent pair that CodeLess still finds out of
// order is reported, and the result stays 1.
int SortIndex(int64_t count, double *codes, int32_t code_length) {
    if (!SetProgressText("Sorting The Index")) return 0;
    if (count < 2) return 1;
    std::sort(codes, codes + count, CodeOrder{code_length});
    for (int64_t i = 1; i < count; ++i) {
        if (CodeLess(codes[i], codes[i - 1], code_length)) {
            char text[160];
            std::snprintf(text, sizeof text, "%.20e(Rec=%ld) > %.20e(Rec=%ld)", codes[i - 1],
                          static_cast<long>(i - 1), codes[i], static_cast<long>(i));
            ReportError(nullptr, text, "Sort Error");
        }
    }
    return 1;
}

// Same return rules as SortIndex: 0 only when the progress text fails, and 1 otherwise, with
// out-of-order pairs reported.
int SortCommonIndex(int64_t count, CommonIndex *index, int32_t code_length) {
    if (!SetProgressText("Sorting The Common Index")) return 0;
    if (count < 2) return 1;
    // The record number settles equal codes, so the order never depends on the sort.
    std::sort(index, index + count, [code_length](const CommonIndex &a, const CommonIndex &b) {
        if (CodeLess(a.code, b.code, code_length)) return true;
        if (CodeLess(b.code, a.code, code_length)) return false;
        return a.record < b.record;
    });
    for (int64_t i = 1; i < count; ++i) {
        if (CodeLess(index[i].code, index[i - 1].code, code_length)) {
            char text[160];
            std::snprintf(text, sizeof text, "%.20e(Rec=%ld) > %.20e(Rec=%ld) !", index[i - 1].code,
                          static_cast<long>(i - 1), index[i].code, static_cast<long>(i));
            ReportError(nullptr, text, "Common Index Sort Error!");
        }
    }
    return 1;
}

int64_t WindowSearch(double code, int64_t count, const double *codes, int32_t code_length) {
    return Window(code, count, codes, code_length, [](double c) { return c; });
}

int64_t WindowSearch(double code, int64_t count, const CommonIndex *index, int32_t code_length) {
    return Window(code, count, index, code_length, [](const CommonIndex &e) { return e.code; });
}

int IsCodeInIndex(double code, int64_t count, const double *codes, int32_t code_length) {
    return WindowSearch(code, count, codes, code_length) >= 0 ? 1 : 0;
}

int32_t SearchCommonIndex(double code, int64_t count, const CommonIndex *index, int32_t code_length) {
    int64_t at = WindowSearch(code, count, index, code_length);
    // The record field is the entry's position among the unsorted records; -1 means no entry has
    // the code.
    return at >= 0 ? index[at].record : -1;
}

}  // namespace kvr
