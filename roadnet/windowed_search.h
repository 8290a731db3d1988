// The code search over records sorted ascending by code: halve the range while it
// holds more than `window` records (going right when the code is not below the
// middle record), then scan what is left for the first exact match. The window
// keeps the final scan short in memory (512) and bounds the reads in a file (256).
#pragma once

#include <cstdint>

namespace kvr {

inline constexpr int32_t kMemoryWindow = 512;
inline constexpr int32_t kFileWindow = 256;

// code_at(i) gives the code of record i, or false when it cannot be read (then
// the search gives up). Returns the position of the match, or -1.
template <class CodeAt>
int32_t WindowedSearch(int32_t count, int32_t window, double code, CodeAt code_at) {
    int32_t lo = 0, hi = count;
    double record = 0.0;
    while (hi - lo > window) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (!code_at(mid, &record)) return -1;
        if (code >= record)
            lo = mid;
        else
            hi = mid;
    }
    for (int32_t i = lo; i < hi; ++i) {
        if (!code_at(i, &record)) return -1;
        if (record == code) return i;
    }
    return -1;
}

}  // namespace kvr
