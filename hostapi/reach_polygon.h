// Reach polygons from the route tree of the last one-to-all search of the
// default library object: the nodes within a time or distance range, their
// convex hull (plain polygon) and their concave outline (super polygon). The
// host reaches them through KVR_DIS_MakePolygon and KVR_DIS_MakeSuperPolygon;
// the multi-area job and the hyper polygon call these functions directly.
//
// Costs. A node's cost comes from one integer getter of the road-network
// library, chosen by (trf, distTrf, byDistance):
//
//   trf byDistance distTrf  getter                                unit
//   0   0          any      KVR_DDIJ_GetCalcDSecTimeInt           0.1 s
//   0   1          any      KVR_DDIJ_GetCalcDistanceInt           m
//   1   0          0        KVR_DDIJ_GetCalcDSecTimeIntTrf        0.1 s
//   1   0          1        KVR_DDIJ_GetCalcDSecTimeIntDistTrf    0.1 s
//   1   1          0        KVR_DDIJ_GetCalcDistanceIntTrf        m
//   1   1          1        KVR_DDIJ_GetCalcDistanceIntDistTrf    m
//
// trf and distTrf describe the tree (a traffic-rule search; keyed by distance),
// byDistance the cost measured. A node is within range when 0 <= cost <= range.
//
// Point arrays are (longitude, latitude) doubles, 16 bytes a point; *count is the
// room of xy in points on entry and the number of outline points on return.
#pragma once

#include <cstdint>
#include <vector>

namespace kvr::host {

inline constexpr int32_t kUnreachedNodeCost = 0x40000000;

// Which getter reads the costs of the tree.
struct CostSelection {
    int32_t trf = 0;
    int32_t distTrf = 0;
    int32_t byDistance = 0;
};

// The getter's answer at node (internal number) as it is, 0x40000000 or more
// when the node was not reached.
int32_t RawNodeCost(int32_t node, const CostSelection &cost);

// True for a raw getter answer that is within range: as unsigned at most
// 0x3FFFFFFF and as signed at most range.
inline bool RawWithin(int32_t raw, int32_t range) {
    return static_cast<uint32_t>(raw) <= 0x3FFFFFFFu && raw <= range;
}

// The cost of a node in the last route tree, -1 when it was not reached.
int32_t PLGN_SUB_GetNodeCost(int32_t node, int32_t trf, int32_t distTrf, int32_t byDistance);

// The nodes within range, as internal numbers in ascending order. After an
// ordinary search (trf 0) the costs are read from the default object's route
// buffers in one pass; otherwise node by node through the getter. Both give
// exactly the nodes RawWithin(RawNodeCost(i)) selects (WithinNodesByGetter is
// that literal scan, kept as the test oracle).
std::vector<int32_t> WithinNodes(int32_t range, const CostSelection &cost);
std::vector<int32_t> WithinNodesByGetter(int32_t range, const CostSelection &cost);

// The within nodes' (X, Y) in degrees, in order, into xy (room for nodes.size()
// points): as KVR_DDIJ_GetNodeXInt and GetNodeYInt give them, read from the
// default object's node records when they are in memory (NodePointsByGetter
// calls the getters, the test oracle).
void NodePoints(const std::vector<int32_t> &nodes, double *xy);
void NodePointsByGetter(const std::vector<int32_t> &nodes, double *xy);

// [CALCRANGE] EXPANDTERMINALLIMIT of Velmoran.ini, 1000000 when missing.
int32_t PLGN_SUB_GetExpandTerminalLimit();

// The convex hull of the nodes within range. Nonzero (the hull's result) with the
// outline in xy and *count set; 0 when the point buffer cannot be had (message
// "Can't allocate the internal buffer" to the Velmoran log and a box, also for a
// network without nodes), when the hull fails, or when the outline is longer
// than the room (count and xy untouched).
int32_t PLGN_MakePolygon(int32_t range, int32_t trf, int32_t distTrf, int32_t byDistance, int32_t *count,
                         double *xy);

// The super polygon of the nodes within range, or with a level of 256 or more
// (level & 0xFF used) of the library's range points with their terminal and
// middle points (while their count stays within EXPANDTERMINALLIMIT). Up to 50
// points give their convex hull; when the super polygon fails, the hull of the
// same points. Log lines "SuperPolygon : ..." and "lnNumPolygon=%d, End=%s" go to
// the Velmoran log. 0 on failure, also when the outline is longer than the room
// (count and xy untouched, "End=ERROR"). origin is the origin's node code; it is
// looked up but not used.
int32_t PLGN_MakeSuperPolygon(double origin, int32_t range, int32_t trf, int32_t distTrf, int32_t byDistance,
                              int32_t *count, double *xy, int32_t level);

}  // namespace kvr::host
