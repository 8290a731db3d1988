// The hyper polygon: the road-following outline of the nodes the last one-to-all
// search reached within a range. It starts from their convex hull, replaces each
// hull edge by a walk over nodes within range that keeps as far out as the roads
// allow, and re-traces the joined walks so that the outline has no inner loops.
//
// The network is read in place from four fields of the library object (bLoaded,
// lpNodeLoc, lpCalcNode, lpLinkNodeIndex); node costs and output coordinates come
// through HyperNodes, so the walk runs on any network a caller can describe.
// Messages go as one line to today's local log of the Plgn folder and into a
// message box without owner.
#pragma once

#include <cstdint>
#include <vector>

#include "roadnet/lib_object.h"

namespace kvr {

// What the hyper polygon asks of the last route tree.
class HyperNodes {
public:
    virtual ~HyperNodes() = default;
    // The cost of an internal node in the unit of the range; -1 when the search
    // never reached it.
    virtual int32_t Cost(int32_t node) = 0;
    // Longitude and latitude of a node in degrees, for the output.
    virtual double X(int32_t node) = 0;
    virtual double Y(int32_t node) = 0;
};

// Which walk runs. The literal one scans every within link, the whole outline
// and walk for each examined step and every within node for each radius try (the
// definition and the test oracle); the fast one asks grids over the same sets
// and gives identical outlines.
enum class HyperKernel { kLiteral, kFast };

// The hyper polygon of the nodes within range into the caller's point array.
// node_count and link_count are the network's; count holds the room of xy in
// points on entry and receives the number of outline points. Up to 50 within
// nodes, and whenever the hyper polygon fails, the outline is the convex hull.
// An outline longer than the room is refused: 0 with count and xy untouched.
// Nonzero for success; 0 (without a message) for a null or unloaded object.
// within_nodes, when given, are the nodes within range in ascending order (as
// nodes.Cost selects them), found by the caller some faster way.
int32_t MakeHyperPolygon(const LibObject *object, int32_t node_count, int32_t link_count, HyperNodes &nodes,
                         int32_t range, int32_t *count, double *xy, HyperKernel kernel = HyperKernel::kFast,
                         const std::vector<int32_t> *within_nodes = nullptr);

// The outline node sequence of the n within nodes (in node order) and the
// n_links within links (in link order) of a network of node_count nodes: 1 with
// the sequence in outline, 0 for failure (outline left empty).
int32_t PLGN_CalcHyperPolygon(const LibObject *object, HyperNodes &costs, int32_t node_count, int32_t range, int32_t n,
                              const int32_t *nodes, int32_t n_links, const int32_t *links,
                              std::vector<int32_t> *outline, HyperKernel kernel = HyperKernel::kFast);

}  // namespace kvr
