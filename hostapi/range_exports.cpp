// Range queries over the route tree of the last search: paged listings and counts
// of the nodes whose time or distance lies in a band, and the check of a CSV file
// of nodes against a limit.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "hostapi/host_state.h"
#include "hostapi/range_lines.h"
#include "hostapi/text_output.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/export_guard.h"
#include "utility/file_io.h"

namespace host = kvr::host;
using host::Unit;

namespace {

constexpr int32_t kUnreached = 0x40000000;
constexpr char kCaption[] = "File Error in KVR_DIS_IsInTheRange (KVRDIS40)";

// What a range check keeps between calls on its thread.
constexpr size_t kRunLines = size_t{1} << 18;

struct Scratch {
    std::string text, rows;
    std::vector<host::SortedCode> lines, sorted, spare;
    host::LineOrder order;
    std::vector<int32_t> values;
    // Gives back what a large input needed beyond what a usual one does.
    void Trim() {
        constexpr size_t kKeptBytes = size_t{64} << 20;
        if (text.capacity() + rows.capacity() +
                (lines.capacity() + sorted.capacity() + spare.capacity()) * sizeof(host::SortedCode) +
                order.size() * 2 * sizeof(uint64_t) + values.capacity() * sizeof(int32_t) >
            kKeptBytes)
            *this = Scratch{};
    }
};
thread_local Scratch t_scratch;

struct Arrays {
    double *codes, *x, *y;
    int32_t *times, *dists;
};

// One page of the nodes whose key lies in the band, from the cursor on.
int32_t RangePage(int32_t capacity, const Arrays &out, int32_t lower, int32_t upper, int32_t more, Unit key,
                  Unit time_unit, const char *export_name) {
    if (capacity < 1) return 0;
    for (const void *p : {static_cast<const void *>(out.codes), static_cast<const void *>(out.x),
                          static_cast<const void *>(out.y), static_cast<const void *>(out.times),
                          static_cast<const void *>(out.dists)})
        if (host::IsNullArgument(p, export_name)) return 0;
    const int32_t count = KVR_DDIJ_GetNodeNumber();
    int32_t i = more != 0 ? host::lnRangeCursor : 0;
    host::lnRangeCursor = i;
    if (i >= count) return 0;
    int32_t k = 0;
    for (; i < count && k < capacity; ++i) {
        const int32_t value = host::CalcValueInt(i, key);
        if (value < lower || value > upper) continue;
        out.codes[k] = KVR_DDIJ_GetRealNodeCode(i);
        out.x[k] = KVR_DDIJ_GetNodeXInt(i);
        out.y[k] = KVR_DDIJ_GetNodeYInt(i);
        out.times[k] = key == time_unit ? value : host::CalcValueInt(i, time_unit);
        out.dists[k] = key == Unit::Metres ? value : host::CalcValueInt(i, Unit::Metres);
        ++k;
    }
    host::lnRangeCursor = i;
    return k;
}

int32_t RangeCount(int32_t lower, int32_t upper, Unit key) {
    const int32_t count = KVR_DDIJ_GetNodeNumber();
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t value = host::CalcValueInt(i, key);
        if (value >= lower && value <= upper) ++found;
    }
    return found;
}

void FileError(const char *format, const char *path) {
    char text[600];
    std::snprintf(text, sizeof text, format, path);
    plat::MessageBeep(plat::MB_ICONSTOP);
    plat::MessageBox(nullptr, text, kCaption, plat::MB_ICONSTOP);
}

// The verdicts of the input's lines, the rows written to out in modes 1 and up;
// the number of lines within the limit, -1 when a write failed. Apart from the
// export so that the thread's buffers are reached once, not on every line.
[[gnu::noipa]] int32_t CheckLines(Scratch &scratch, weq::File &in, const char *in_name, kvr::host::TextOutput *out,
                                  int32_t limit, int32_t by_distance, int32_t mode) {
    // The input whole: read straight into its string at the size it has, then
    // whatever it grew by meanwhile. Sized without emptying it first, so the
    // bytes it kept from the last call are read over rather than zeroed.
    std::string &text = scratch.text;
    const int64_t size = weq::FileSize(in_name);
    text.resize(size > 0 ? static_cast<size_t>(size) : 0);
    if (!text.empty()) text.resize(in.Read(text.data(), text.size()));
    char chunk[65536];
    for (size_t got; (got = in.Read(chunk, sizeof chunk)) > 0;) text.append(chunk, got);
    in.Close();

    const host::CalcCodeGetter value_of = host::CalcGetter(by_distance != 0 ? Unit::Metres : Unit::DSec);
    int32_t within_count = 0;
    bool failed = false;
    // A run of lines at a time: their codes, then their values in ascending order
    // of code (the library's lookups then read its node index front to back), then
    // their rows in the order of the lines, written as one piece. The getters only
    // read, so this changes nothing of what is written or counted.
    std::vector<host::SortedCode> &codes = scratch.lines;
    std::vector<int32_t> &values = scratch.values;
    std::string &rows = scratch.rows;
    for (size_t at = 0; at < text.size() && !failed;) {
        codes.clear();
        at = host::ReadCodes(text, at, kRunLines, &codes);
        const size_t lines = codes.size();
        values.resize(lines);
        if (host::LineOrder &order = scratch.order; order.Order(codes)) {
            for (size_t i = 0; i < lines; ++i) values[order.Line(i)] = value_of(order.Code(i));
        } else {
            std::vector<host::SortedCode> &sorted = scratch.sorted;
            sorted.assign(codes.begin(), codes.end());
            host::SortByCode(&sorted, &scratch.spare);
            for (const host::SortedCode &c : sorted) values[c.position] = value_of(c.code);
        }
        if (mode < 1) {
            for (size_t k = 0; k < lines; ++k) within_count += values[k] < kUnreached && values[k] <= limit ? 1 : 0;
            continue;
        }
        if (rows.size() < lines * host::kRowRoom) rows.resize(lines * host::kRowRoom);
        char *row = rows.data();
        for (size_t k = 0; k < lines; ++k) {
            const bool within = values[k] < kUnreached && values[k] <= limit;
            if (within) ++within_count;
            const auto whole = static_cast<int64_t>(codes[k].code);
            const auto pref = static_cast<int32_t>(whole / 1000000000000LL);
            const auto id = static_cast<int32_t>(whole - static_cast<int64_t>(pref) * 1000000000000LL);
            row += host::FormatRow(row, mode, pref, id, within);
        }
        if (row != rows.data() && !out->Write(rows.data(), static_cast<size_t>(row - rows.data()))) failed = true;
    }
    return failed ? -1 : within_count;
}

int32_t InTheRange(const char *in_file, const char *out_file, int32_t limit, int32_t by_distance, int32_t mode) {
    const char *in_name = in_file != nullptr ? in_file : "";
    const char *out_name = out_file != nullptr ? out_file : "";
    weq::File in;
    if (in_file == nullptr || !in.Open(in_file, weq::File::kRead)) {
        FileError("Can't open the input csv file (%s) !", in_name);
        return -1;
    }
    kvr::host::TextOutput out;
    if (mode >= 1 && (out_file == nullptr || !out.Create(out_name))) {
        FileError("Can't open the output csv file (%s) !", out_name);
        return -1;
    }
    // The buffers are the thread's, kept from the last call, so a large input does
    // not fault in fresh pages each time.
    Scratch &scratch = t_scratch;
    const int32_t within_count = CheckLines(scratch, in, in_name, &out, limit, by_distance, mode);
    scratch.Trim();
    bool failed = within_count < 0;
    if (mode >= 1 && !out.Close()) failed = true;
    if (failed) {
        FileError("Can't write the output file (%s)!", out_name);
        return -1;
    }
    return within_count;
}

}  // namespace

extern "C" {

int32_t KVR_DIS_GetNodeRangeTime(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                 int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        return RangePage(nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper, bContinue,
                         Unit::Minutes, Unit::Minutes, name);
    });
}

int32_t KVR_DIS_GetNodeRangeDSecTime(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                     int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        return RangePage(nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper, bContinue, Unit::DSec,
                         Unit::DSec, name);
    });
}

int32_t KVR_DIS_GetNodeRangeDistance(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                     int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        return RangePage(nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper, bContinue,
                         Unit::Metres, Unit::Minutes, name);
    });
}

int32_t KVR_DIS_GetNodeRangeDisDSec(int32_t nCount, double *lpdCodes, double *lpdX, double *lpdY, int32_t *lpnTime,
                                    int32_t *lpnDistance, int32_t nLower, int32_t nUpper, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        return RangePage(nCount, {lpdCodes, lpdX, lpdY, lpnTime, lpnDistance}, nLower, nUpper, bContinue,
                         Unit::Metres, Unit::DSec, name);
    });
}

int32_t KVR_DIS_GetNumNodeRangeTime(int32_t nLower, int32_t nUpper) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return RangeCount(nLower, nUpper, Unit::Minutes); });
}

int32_t KVR_DIS_GetNumNodeRangeDSecTime(int32_t nLower, int32_t nUpper) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return RangeCount(nLower, nUpper, Unit::DSec); });
}

int32_t KVR_DIS_GetNumNodeRangeDistance(int32_t nLower, int32_t nUpper) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return RangeCount(nLower, nUpper, Unit::Metres); });
}

int32_t KVR_DIS_IsInTheRange(const char *lpszInFile, const char *lpszOutFile, int32_t nLimit, int32_t bByDistance,
                             int32_t nMode) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        return InTheRange(lpszInFile, lpszOutFile, nLimit, bByDistance, nMode);
    });
}

}  // extern "C"
