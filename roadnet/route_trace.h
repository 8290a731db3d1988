// Reading the route of the last search back: the node sequence through the
// predecessors or the traffic-rule labels, and sums of time and distance over
// the route's links that carry given road classes, road flags or slot attributes.
//
// The sums walk the whole route, whatever its length.
#pragma once

#include <cstdint>
#include <vector>

#include "roadnet/route_buffers.h"

struct LibObject;

namespace kvr {

// Calculation flag (unCalcFlag): the last search followed the reverse adjacency,
// so its routes run from each node to the origin.
inline constexpr uint32_t kReverseSearch = 0x1000;

// Flag of the object sums: the last calculation was a traffic-rule one.
inline constexpr uint32_t kTrfRoute = 0x100;

// The route to the node through the predecessors into nodes[] (capacity in
// *count): from the origin to the node, or, after a search on the reverse
// adjacency, from the node to the origin. A longer route keeps the part nearest
// the node. Returns the count, also written to *count.
int32_t DDIJ_GetCalcRoute(LibObject *lpDs, int32_t origin, int32_t node, int32_t *count, int32_t *nodes);

// Traffic-rule route to the node on the object's labels (DijTraceTrfRoute:
// kTrfRouteLoop with a count of 0 when they lead round a loop); 0x40000000 with
// a count of 0 when the object has no labels.
int32_t DDIJ_GetCalcRouteTrf(LibObject *lpDs, int32_t origin, int32_t node, int32_t *count, int32_t *nodes,
                             int32_t distFlag);
// Least label of the node; the node must be a valid internal number.
int32_t DDIJ_GetNodeDSecTimeTrf(const LibObject *lpDs, int32_t node);

// The nodes of the whole last route from the origin to the node in travel
// order (through the traffic-rule labels with traffic_rules); false when it
// cannot be had.
bool TraceWholeRoute(LibObject *lpDs, int32_t origin, int32_t node, bool traffic_rules, std::vector<int32_t> *nodes);

// Summed slot time (byDistance false) or length along the whole traffic-rule
// route from the origin to the node; 0x40000000 when the node has no label, the
// labels lead round a loop, or the object has no labels. One whole trace per
// call: the getters read TracedTrfSum (roadnet/trf_route_sums.h), which gives
// the same without walking each route again; this is its definition.
int32_t TrfRouteSum(const LibObject *lpDs, int32_t origin, int32_t node, bool byDistance);

// Time and distance over the links of the route from the origin to the node
// whose road class is one of classes[0..classCount-1]; IC weight on links whose
// road flag has 0x20. Flags 0x100: a traffic-rule route. 1, or 0 with 0xFFFFFFFF
// in both outputs when the route cannot be had.
int32_t DDIJ_GetAttribTimeDist(LibObject *lpDs, int32_t origin, int32_t node, uint32_t *time, uint32_t *distance,
                               uint32_t flags, int32_t classCount, const int32_t *classes);
// The same over links whose road flag (0x80 standing for an ordinary road)
// shares a bit with the mask; IC weight on slots with attribute 0x20.
int32_t DDIJ_GetRoadFlagTimeDist(LibObject *lpDs, int32_t origin, int32_t node, uint32_t *time, uint32_t *distance,
                                 uint32_t flags, uint8_t mask);

// Time and distance over the links along the predecessors of the given records
// whose slot attribute shares a bit with the low byte of the flags (0x1000: the
// records come from a search on the reverse adjacency). Reads only the object's
// network arrays, so worker threads call it with their own records. 1/0.
int32_t DijSumFlaggedTimeDist(int32_t origin, int32_t node, uint32_t *time, uint32_t *distance, uint32_t flags,
                              const CalcBuffer *records, const LibObject *lpDs);

}  // namespace kvr
