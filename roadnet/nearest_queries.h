// Nearest nodes and links to a point, and the nodes inside a circle, a rectangle
// or a polygon, over the loaded network of a library object.
//
// Points are (x, y) = (longitude, latitude) in degrees. Distances use the local
// plane of the query point: c = cos(latitude), east = dX * c * 111319 m, north
// = dY * 111319 m. The low byte of `flags` is an attribute mask: without 0x100 a
// node (or link slot) is taken when its attribute shares no bit with the mask,
// with 0x100 only when it shares one.
//
// Two implementations give identical answers: Method::kIndex narrows the
// candidates with the node grid (roadnet/node_grid.h), Method::kScan walks every
// node in internal-number order (the definition of the answers, and what the
// queries on an object without a loaded network use). Ties always go to the
// lower internal number; area lists are in internal-number order.
#pragma once

#include <cstdint>

#include "roadnet/shape_files.h"

struct LibObject;

namespace kvr {

enum class Method { kScan, kIndex };

// Real code of the nearest node by the widening box search (half-width 0.01
// degree, times ten up to `range` degrees, at most 100); -1.0 when none.
double NearestNodeEx(const LibObject *lpDs, double x, double y, double range, uint32_t flags, Method method);
// Real code of the nearest node closer than about radius + 0.5 metres; -1.0 when none.
double NearestNodeByMeter(const LibObject *lpDs, double x, double y, uint32_t radius, uint32_t flags, Method method);
// Metres to the node of the code; -1.0 for an unknown code.
double DistanceToNode(const LibObject *lpDs, double x, double y, double code);
// Metres to the link's shape, the nearest point on it into (*px, *py) when not
// null; (0, 0) and sqrt(DBL_MAX) when the link has fewer than two shape points.
double DistanceToLink(const ShapeState *shapes, double x, double y, double code, double *px, double *py);
// Real code of the link whose shape passes nearest within the radius, among the
// links at nodes closer than the radius; 0.0 when none.
double NearestLink(LibObject *lpDs, const ShapeState *shapes, double x, double y, int32_t radius, uint32_t flags,
                   double *px, double *py, Method method);
// Up to *count nodes within the radius, nearest first; their number.
int32_t EnumNearNodes(const LibObject *lpDs, int32_t *count, double *codes, double x, double y, int32_t radius,
                      uint32_t flags, Method method);

// Area queries. With codes, *count is the capacity (0 when count is null) and
// receives the number written; without, every node in the area is counted.
// The result is that number.
int32_t NodesWithinRange(const LibObject *lpDs, int32_t *count, double *codes, double x, double y, int32_t radius,
                         uint32_t flags, Method method);
int32_t NodesWithinRect(const LibObject *lpDs, int32_t *count, double *codes, double left, double top, double right,
                        double bottom, uint32_t flags, Method method);
int32_t NodesWithinPolygon(const LibObject *lpDs, int32_t *count, double *codes, int32_t points, const double *ring,
                           uint32_t flags, Method method);

}  // namespace kvr
