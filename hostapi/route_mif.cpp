#include "hostapi/route_mif.h"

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

}  // namespace kvr::host
