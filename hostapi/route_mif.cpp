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
    std::unique_ptr<double[]> page(new (std::nothrow) double[2 * static_cast<size_t>(page_points)]);
    if (page == nullptr) return DetailOutcome::kNoMemory;
    try {
        for (int32_t further = 0;; further = 1) {
            int32_t count = page_points;
            const int32_t result = fetch(&count, page.get(), further);
            // A page that is not the last but brings nothing would be asked for forever.
            if (result == 2 || (result == 1 && count < 1)) return DetailOutcome::kNoRoute;
            count = std::max(0, std::min(count, page_points));
            const double *from = page.get();
            const double *end = from + 2 * static_cast<size_t>(count);
            if (further != 0 && count > 0 && xy->size() >= 2 && from[0] == (*xy)[xy->size() - 2] &&
                from[1] == (*xy)[xy->size() - 1])
                from += 2;
            xy->insert(xy->end(), from, end);
            if (result != 1) return DetailOutcome::kRead;
        }
    } catch (const std::bad_alloc &) {
        return DetailOutcome::kNoMemory;
    }
}

char *FixedSix(char *out, double value) {
    // A coordinate is mostly a whole number of millionths i, computed as i / 1e6:
    // that quotient lies far nearer to i millionths than half a millionth, so its
    // six decimals are the digits of i, which are written directly.
    if (std::fabs(value) < 1e6) {
        const long long i = std::llround(value * 1e6);
        if (static_cast<double>(i) / 1e6 == value && !(i == 0 && std::signbit(value))) {
            unsigned long long u = static_cast<unsigned long long>(i);
            if (i < 0) {
                u = 0ull - u;
                *out++ = '-';
            }
            char digits[24];
            int n = 0;
            do {
                digits[n++] = static_cast<char>('0' + u % 10);
                u /= 10;
            } while (u > 0 || n < 7);
            while (n > 6) *out++ = digits[--n];
            *out++ = '.';
            while (n > 0) *out++ = digits[--n];
            return out;
        }
    }
    // Otherwise the exact decimal value rounded to six places, as printf does.
    return std::to_chars(out, out + kFixedSixSize, value, std::chars_format::fixed, 6).ptr;
}

void AppendPointsBackwards(const std::vector<double> &xy, std::string *text) {
    const size_t n = xy.size() / 2;
    size_t at = text->size();
    // Room for the usual line; a longer one grows the text.
    text->resize(at + n * 32);
    char line[2 * kFixedSixSize + 3];
    for (size_t k = n; k-- > 0;) {
        char *end = FixedSix(line, xy[2 * k]);
        *end++ = ' ';
        end = FixedSix(end, xy[2 * k + 1]);
        *end++ = '\r';
        *end++ = '\n';
        const size_t len = static_cast<size_t>(end - line);
        if (at + len > text->size()) text->resize(at + len + k * 32);
        std::memcpy(text->data() + at, line, len);
        at += len;
    }
    text->resize(at);
}

}  // namespace kvr::host
