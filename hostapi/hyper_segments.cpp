#include "hostapi/hyper_segments.h"

namespace kvr::hyper {
namespace {

bool ShareEnd(PlanePoint a0, PlanePoint a1, PlanePoint b0, PlanePoint b1) {
    return SamePoint(a0, b0) || SamePoint(a0, b1) || SamePoint(a1, b0) || SamePoint(a1, b1);
}

}  // namespace

// The three tests share one meeting rule and one exception each; the fast index
// applies the same functions to the segments it finds.
bool SegmentsMeet(PlanePoint a0, PlanePoint a1, PlanePoint b0, PlanePoint b1) {
    return PLGN_SUB_GetSideOfLine(a0, a1, b0) * PLGN_SUB_GetSideOfLine(a0, a1, b1) <= 0 &&
           PLGN_SUB_GetSideOfLine(b0, b1, a0) * PLGN_SUB_GetSideOfLine(b0, b1, a1) <= 0;
}

// Neighbour steps: an equal segment always counts, a shared end never.
bool NeighbourStepHits(PlanePoint a, PlanePoint b, PlanePoint s0, PlanePoint s1) {
    if (SamePoint(s0, a) && SamePoint(s1, b)) return true;
    if (ShareEnd(a, b, s0, s1)) return false;
    return SegmentsMeet(a, b, s0, s1);
}

// Radius steps: a segment ending at the step's start never counts.
bool RadiusStepHits(PlanePoint a, PlanePoint b, PlanePoint s0, PlanePoint s1) {
    if (SamePoint(s1, a)) return false;
    return SegmentsMeet(a, b, s0, s1);
}

bool LinkHits(PlanePoint a, PlanePoint b, PlanePoint s0, PlanePoint s1) {
    return !ShareEnd(a, b, s0, s1) && SegmentsMeet(a, b, s0, s1);
}

}  // namespace kvr::hyper
