// The standalone library's polygon makers: the core's convex hull and super polygon
// returned as closed rings (the caller leaves room for count + 1 points; a ring
// that would need more is left open rather than written past that room).
#pragma once

#include <cstdint>

namespace kvr {

// Convex hull in place, ring closed: 1 (also for fewer than three points), 0 when
// the hull's work arrays cannot be had (the ring is then not closed).
int32_t CreatePolygon(int32_t *count, double *xy);

// Super polygon of a copy of the points with the settings in ini_path; when it
// fails, the convex hull of the caller's unrounded points takes its place. 0 with
// nothing changed when no outline can be made or the count is negative.
int32_t CreateSuperPolygon(int32_t *count, double *xy, int32_t level, const char *ini_path);

}  // namespace kvr
