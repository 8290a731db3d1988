#include "hostapi/route_mif.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace kvr::host {

namespace {

// A MIF polyline holds at most this many points.
constexpr size_t kMaxPoints = 32762;

bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

// The MID path of a MIF path: cut at the last '.' from the fourth character on that
// comes after the last separator, then ".mid"; at most 259 characters.
std::string MidPath(const std::string &mif) {
    const std::string path = mif.substr(0, 259);
    size_t dot = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (IsLeadByte(c) && i + 1 < path.size()) {
            ++i;  // the trail byte may be 0x5C
            continue;
        }
        if (c == '/' || c == '\\') dot = std::string::npos;
        else if (c == '.' && i >= 3) dot = i;
    }
    std::string mid = (dot == std::string::npos ? path : path.substr(0, dot)) + ".mid";
    if (mid.size() > 259) mid.resize(259);
    return mid;
}

// Keeps the points of even index and the last point until fewer than 32763 remain.
void ThinPoints(std::vector<double> *xy) {
    size_t n = xy->size() / 2;
    while (n > kMaxPoints) {
        size_t kept = 0;
        for (size_t i = 0; i + 1 < n; i += 2, ++kept) {
            (*xy)[2 * kept] = (*xy)[2 * i];
            (*xy)[2 * kept + 1] = (*xy)[2 * i + 1];
        }
        (*xy)[2 * kept] = (*xy)[2 * (n - 1)];
        (*xy)[2 * kept + 1] = (*xy)[2 * (n - 1) + 1];
        n = kept + 1;
        xy->resize(2 * n);
    }
}

DetailOutcome CollectDetailPoints(const DetailPageFetch &fetch, int32_t page_points, std::vector<double> *xy) {
    xy->clear();
    if (page_points < 1) return DetailOutcome::kNoRoute;
    const size_t page_values = 2 * static_cast<size_t>(page_points);
    try {
        // Each page lands straight behind the points before it.
        for (int32_t further = 0;; further = 1) {
            const size_t at = xy->size();
            xy->resize(at + page_values);
            int32_t count = page_points;
            const int32_t result = fetch(&count, xy->data() + at, further);
            // A page that is not the last but brings nothing would be asked for forever.
            if (result == 2 || (result == 1 && count < 1)) {
                xy->clear();
                return DetailOutcome::kNoRoute;
            }
            count = std::max(0, std::min(count, page_points));
            xy->resize(at + 2 * static_cast<size_t>(count));
            if (further != 0 && count > 0 && at >= 2 && (*xy)[at] == (*xy)[at - 2] && (*xy)[at + 1] == (*xy)[at - 1])
                xy->erase(xy->begin() + static_cast<ptrdiff_t>(at), xy->begin() + static_cast<ptrdiff_t>(at) + 2);
            if (result != 1) return DetailOutcome::kRead;
        }
    } catch (const std::bad_alloc &) {
        xy->clear();
        return DetailOutcome::kNoMemory;
    }
}

namespace {

// "00" to "99", two characters each.
struct DigitPairs {
    char c[200];
    constexpr DigitPairs() : c() {
        for (int i = 0; i < 100; ++i) {
            c[2 * i] = static_cast<char>('0' + i / 10);
            c[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitPairs kPairs;

// "0000" to "9999", four characters each.
struct DigitQuads {
    char c[40000];
    constexpr DigitQuads() : c() {
        for (int i = 0; i < 10000; ++i) {
            c[4 * i] = static_cast<char>('0' + i / 1000);
            c[4 * i + 1] = static_cast<char>('0' + i / 100 % 10);
            c[4 * i + 2] = static_cast<char>('0' + i / 10 % 10);
            c[4 * i + 3] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr DigitQuads kQuads;

// A whole number of millionths below 10^12 as "I.FFFFFF".
char *Millionths(char *out, uint64_t u) {
    uint32_t whole = static_cast<uint32_t>(u / 1000000);
    const uint32_t part = static_cast<uint32_t>(u - uint64_t{whole} * 1000000);
    if (whole < 10000) {
        // Four characters copied from the first digit on; what lies past the
        // number is written over by what follows it.
        const int skip = whole >= 1000 ? 0 : whole >= 100 ? 1 : whole >= 10 ? 2 : 3;
        std::memcpy(out, kQuads.c + 4 * whole + skip, 4);
        out += 4 - skip;
    } else {
        char digits[8];
        int n = 0;
        for (; whole > 0; whole /= 10) digits[n++] = static_cast<char>('0' + whole % 10);
        while (n > 0) *out++ = digits[--n];
    }
    *out++ = '.';
    const uint32_t high = part / 10000;
    std::memcpy(out, kPairs.c + 2 * high, 2);  // the first two decimals, then four
    std::memcpy(out + 2, kQuads.c + 4 * (part - high * 10000), 4);
    return out + 6;
}

// The longest line of two values below 10^6 in magnitude: "-999999.999999 -999999.999999\r\n".
constexpr size_t kUsualLine = 31;

}  // namespace

char *FixedSix(char *out, double value) {
    // A coordinate is mostly a whole number of millionths i, computed as i / 1e6:
    // that quotient lies far nearer to i millionths than half a millionth, so its
    // six decimals are the digits of i, which are written directly. Whichever way
    // the scaled value is rounded, only an i that gives the value back is used.
    if (std::fabs(value) < 1e6) {
        const double scaled = value * 1e6;
        const long long i = static_cast<long long>(scaled + (scaled < 0 ? -0.5 : 0.5));
        if (static_cast<double>(i) / 1e6 == value && !(i == 0 && std::signbit(value))) {
            if (i < 0) *out++ = '-';
            return Millionths(out, i < 0 ? 0ull - static_cast<unsigned long long>(i) : static_cast<unsigned long long>(i));
        }
    }
    // Otherwise the exact decimal value rounded to six places, as printf does.
    return std::to_chars(out, out + kFixedSixSize, value, std::chars_format::fixed, 6).ptr;
}

void AppendPointsBackwards(const std::vector<double> &xy, std::string *text) {
    constexpr size_t kLongestLine = 2 * kFixedSixSize + 3;
    const size_t n = xy.size() / 2;
    size_t at = text->size();
    // Room for the usual lines; an unusually long one grows the text.
    text->resize(at + n * kUsualLine + kLongestLine);
    for (size_t k = n; k-- > 0;) {
        if (text->size() - at < kLongestLine) text->resize(at + kLongestLine + k * kUsualLine);
        char *const line = text->data() + at;
        char *end = FixedSix(line, xy[2 * k]);
        *end++ = ' ';
        end = FixedSix(end, xy[2 * k + 1]);
        *end++ = '\r';
        *end++ = '\n';
        at += static_cast<size_t>(end - line);
    }
    text->resize(at);
}

}  // namespace kvr::host
