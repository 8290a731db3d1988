// What the hyper walk and its fast index both stand on: a node's place in
// degrees, the re-trace's edge record and the segment rules of the walk's three
// tests (the index applies the same rules to the segments its grids find).
#pragma once

#include <cstdint>

#include "geometry/plane_geometry.h"
#include "roadnet/lib_object.h"

namespace kvr::hyper {

// Location of a node in degrees, read from the object's node records.
inline PlanePoint At(const LibObject *object, int32_t node) {
    return {object->lpNodeLoc[node].x / 1e6, object->lpNodeLoc[node].y / 1e6};
}

inline bool SamePoint(PlanePoint p, PlanePoint q) { return p.x == q.x && p.y == q.y; }

// One edge of the re-trace's table: used flag and its two nodes.
struct ReshapeEdge {
    int32_t used;
    int32_t from;
    int32_t to;
};

// Whether two segments meet: each one's ends lie on opposite sides of, or on,
// the other's line (no bounding-box test).
bool SegmentsMeet(PlanePoint a0, PlanePoint a1, PlanePoint b0, PlanePoint b1);
// Neighbour steps a-b against segment s0-s1: an equal segment always counts, a
// shared end never.
bool NeighbourStepHits(PlanePoint a, PlanePoint b, PlanePoint s0, PlanePoint s1);
// Radius steps: a segment ending at the step's start never counts.
bool RadiusStepHits(PlanePoint a, PlanePoint b, PlanePoint s0, PlanePoint s1);
// Links: a link sharing an end with the step never counts.
bool LinkHits(PlanePoint a, PlanePoint b, PlanePoint s0, PlanePoint s1);

}  // namespace kvr::hyper
