// Range queries over the route tree of the last search: paged listings and counts
// of the nodes whose time or distance lies in a band, and the check of a CSV file
// of nodes against a limit.
#include <cstdint>
#include <cstdio>
#include <string>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "hostapi/host_state.h"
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

// A field read as a decimal number: blanks, a sign, digits, a fraction; anything
// else reads as 0.
double Number(const std::string &field) {
    size_t at = 0;
    while (at < field.size() && (field[at] == ' ' || field[at] == '\t')) ++at;
    bool negative = false;
    if (at < field.size() && (field[at] == '-' || field[at] == '+')) negative = field[at++] == '-';
    double value = 0.0;
    for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) value = value * 10.0 + (field[at] - '0');
    if (at < field.size() && field[at] == '.') {
        double scale = 0.1;
        for (++at; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at, scale /= 10.0)
            value += (field[at] - '0') * scale;
    }
    return negative ? -value : value;
}

// The node code of a line: the prefecture (possibly between double quotes), then
// the id; a comma or a TAB ends a field.
double LineCode(const std::string &line) {
    std::string fields[2];
    size_t at = 0;
    for (int f = 0; f < 2 && at <= line.size(); ++f) {
        const size_t end = line.find_first_of(",\t", at);
        fields[f] = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    std::string pref = fields[0];
    if (!pref.empty() && pref.back() == '"') pref = pref.size() >= 2 ? pref.substr(1, pref.size() - 2) : std::string();
    return Number(pref) * 10000.0 * 10000.0 * 10000.0 + Number(fields[1]);
}

// The records of the input: each ends at a CR outside double quotes, whose LF goes
// with it; CR and LF inside quotes are dropped; a last line without CR counts.
template <class Each>
void ForEachRecord(const std::string &text, Each each) {
    std::string record;
    bool quoted = false, pending = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (c == '\r' && !quoted) {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (!each(record)) return;
            record.clear();
            pending = false;
            quoted = false;
            continue;
        }
        if ((c == '\r' || c == '\n') && quoted) continue;
        record += c;
        pending = true;
    }
    if (pending) each(record);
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
    std::string text;
    char chunk[65536];
    for (size_t got; (got = in.Read(chunk, sizeof chunk)) > 0;) text.append(chunk, got);
    in.Close();

    const Unit unit = by_distance != 0 ? Unit::Metres : Unit::DSec;
    int32_t within_count = 0;
    bool failed = false;
    ForEachRecord(text, [&](const std::string &line) {
        const double code = LineCode(line);
        const int32_t value = host::CalcValue(code, unit);
        const bool within = value < kUnreached && value <= limit;
        if (within) ++within_count;
        const auto whole = static_cast<int64_t>(code);
        const auto pref = static_cast<int32_t>(whole / 1000000000000LL);
        const auto id = static_cast<int32_t>(whole - static_cast<int64_t>(pref) * 1000000000000LL);
        char row[64];
        int n = 0;
        if (mode == 1)
            n = std::snprintf(row, sizeof row, "%c%02d%c,%d,%d\r\n", '"', pref, '"', id, within ? 1 : 0);
        else if (mode == 2 && within)
            n = std::snprintf(row, sizeof row, "%c%02d%c,%d\r\n", '"', pref, '"', id);
        else if (mode == 3)
            n = std::snprintf(row, sizeof row, "%d\r\n", within ? 1 : 0);
        if (n > 0 && !out.Write(row, static_cast<size_t>(n))) {
            failed = true;
            return false;
        }
        return true;
    });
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
