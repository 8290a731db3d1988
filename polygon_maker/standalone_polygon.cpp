#include "polygon_maker/standalone_polygon.h"

#include <cstring>

#include "hostapi/polygon_core.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

// Repeats the first point at the end when the ring is not closed yet (the same
// values or the same bits, so that a point that is not a number closes it too)
// and the caller's room of `room` points holds one more.
void CloseRing(int32_t *count, double *xy, int64_t room) {
    const int64_t n = *count;
    if (n <= 1 || n >= room) return;
    const double *last = xy + 2 * (n - 1);
    if ((xy[0] == last[0] && xy[1] == last[1]) || std::memcmp(xy, last, 2 * sizeof(double)) == 0) return;
    xy[2 * n] = xy[0];
    xy[2 * n + 1] = xy[1];
    *count = static_cast<int32_t>(n + 1);
}

}  // namespace

int32_t CreatePolygon(int32_t *count, double *xy) {
    const int64_t room = static_cast<int64_t>(*count) + 1;
    if (*count >= 3 && !PLGN_CalcPolygon(count, xy)) return 0;
    CloseRing(count, xy, room);
    return 1;
}

int32_t CreateSuperPolygon(int32_t *count, double *xy, int32_t level, const char *ini_path) {
    const int32_t n = *count;
    if (n < 0) return 0;
    const size_t bytes = static_cast<size_t>(n) * 2 * sizeof(double);
    auto *copy = static_cast<double *>(TakePolygonBlock((static_cast<uint64_t>(n) + 2) * 2 * sizeof(double)));
    if (copy == nullptr) return 0;
    std::memcpy(copy, xy, bytes);
    int32_t outline = n;
    bool made = true;
    if (n > 3) {
        if (!CalcSuperPolygon(&outline, copy, level, ini_path)) {
            std::memcpy(copy, xy, bytes);
            outline = n;
            made = PLGN_CalcPolygon(&outline, copy) != 0;
        }
    } else if (n == 3) {
        made = PLGN_CalcPolygon(&outline, copy) != 0;
    }
    if (made) {
        std::memcpy(xy, copy, static_cast<size_t>(outline) * 2 * sizeof(double));
        *count = outline;
        CloseRing(count, xy, static_cast<int64_t>(n) + 1);
    }
    weq::FreeMem(copy);
    return made ? 1 : 0;
}

}  // namespace kvr
