// The polygon core: convex hull and super polygon of a point array, worked in
// place. A point array is a count and (longitude, latitude) doubles, 16 bytes a
// point; the outline is written over the input from point 0 on, clockwise from the
// topmost point, and the caller leaves room for count + 1 points. The hull raises
// the top point's latitude by 1e-7 in the caller's array; the super polygon first
// rounds every coordinate to 6 decimals.
#pragma once

#include <cstdint>

namespace kvr {

// Which walk the kernels run. The literal walks scan every point at every step;
// the fast ones visit only the points that can matter and give identical output.
enum class PolygonKernel { kLiteral, kFast };

// Whether the fast kernels may run on the n points: every coordinate finite and
// within +-1000 (longitudes and latitudes, with room). Their margins and grids are
// reasoned for such coordinates; with any other point the literal walks run, as
// they define the output for every input.
bool FastKernelsApply(int32_t n, const double *xy);

// Gift-wrapping hull narrowed by the eight extreme points: writes at most n point
// indices to out (n ints) and returns their number. The ring starts at the top
// point (lowest index among equal latitudes), runs clockwise and repeats the top
// at the end unless the walk stored all n entries first. Raises the top point's
// latitude by 1e-7 in xy. The fast kernel runs only where FastKernelsApply.
int32_t PLGN_SUB_CalcConvexHull(int32_t n, double *xy, int32_t *out, PolygonKernel kernel = PolygonKernel::kFast);

// Convex hull of the array in place: 1 (also for fewer than three points, nothing
// changed), 0 when a work array cannot be had.
int32_t PLGN_CalcPolygon(int32_t *count, double *xy, PolygonKernel kernel = PolygonKernel::kFast);

// Super polygon of the array in place with the settings of [SYSTEM] in ini_path,
// read on every call: 1 with the outline written, 0 with *count unchanged (xy may
// already be rounded). level: the last digging level, a negative one gives the
// hull of the rounded points.
int32_t CalcSuperPolygon(int32_t *count, double *xy, int32_t level, const char *ini_path,
                         PolygonKernel kernel = PolygonKernel::kFast);

// The same with the settings of the library that carries this copy of the core.
int32_t PLGN_CalcSuperPolygon(int32_t *count, double *xy, int32_t level);

// Local distance in metres from a to b: 111319 m per degree, the longitude
// difference scaled by the cosine of a's latitude (so a-b and b-a may differ).
double LocalMetres(const double *a, const double *b);

}  // namespace kvr

namespace kvr {

// Every work block of the core comes from here (zero-filled pages, freed with
// WEQ_FreeMem); size computed in 64 bits.
void *TakePolygonBlock(uint64_t bytes);

// Test hooks: the skip-th next block taken (0 = the next one) fails; a negative
// skip fails none. The count of blocks taken since the last reset.
void FailPolygonBlockForTest(int skip);
int PolygonBlocksTakenForTest(bool reset);

}  // namespace kvr
