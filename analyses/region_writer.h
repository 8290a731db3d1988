// The region object of the analyses' result MIFs: "Region  1", the point count,
// one "%.6lf %.6lf" line per point (longitude, latitude) and the style lines; an
// outline of fewer than 2 points is "none", since GDAL stops reading a file at a
// region of 0 or 1 points.
#pragma once

#include <cstdint>
#include <string>

namespace kvr::analyses {

// The style lines of a region drawn in a ramp colour:
// "    Pen (4,2,<colour>)\r\n    Brush (1,0,16777215)\r\n".
std::string RampPenBrush(int32_t colour);

// The whole object for `count` points of `xy` (longitude, latitude pairs), with
// `style` (complete lines) after the points; "none\r\n" below 2 points.
std::string RegionObject(const double *xy, int32_t count, const std::string &style);

// True when RegionObject writes "none" for this count.
inline bool IsNoneRegion(int32_t count) { return count < 2; }

}  // namespace kvr::analyses
