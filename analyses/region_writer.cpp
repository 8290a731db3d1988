/*
 * Writes MIF region objects as text: a header line, a count line, one coordinate line per point
 * and the caller's style lines, while RampPenBrush supplies style lines for a ramp colour.
 */
#include "analyses/region_writer.h"

#include <cstdio>

namespace kvr::analyses {

std::string RampPenBrush(int32_t colour) {
    char text[96];
    std::snprintf(text, sizeof text, "    Pen (4,2,%ld)\r\n    Brush (1,0,16777215)\r\n", static_cast<long>(colour));
    return text;
}

std::string RegionObject(const double *xy, int32_t count, const std::string &style) {
    if (IsNoneRegion(count)) return "none\r\n";
    std::string text = "Region  1\r\n";
    char line[96];
    std::snprintf(line, sizeof line, "  %ld\r\n", static_cast<long>(count));
    text += line;
    // About 24 bytes are reserved per point line.
    text.reserve(text.size() + static_cast<size_t>(count) * 24 + style.size());
    for (int32_t k = 0; k < count; ++k) {
        std::snprintf(line, sizeof line, "%.6lf %.6lf\r\n", xy[2 * k], xy[2 * k + 1]);
        text += line;
    }
    return text + style;
}

}  // namespace kvr::analyses
