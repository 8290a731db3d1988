// Route calculations on a library object: take the object's graph for the flags
// (GraphOf), keep the flags in the object, note the search (search_notes.h), run
// it in a space over the object's route buffers whose ring the object lends, and after a distance-keyed search
// exchange the two cost fields, so that the search record always holds the time
// and the second-cost array the distance.
//
// Flags: low byte = link mask of the ordinary searches; 0x1000 = search the
// reverse adjacency (costs from each node to the origin). The traffic-rule
// searches always use the forward adjacency, and any nonzero flags keep them out
// of nodes with a node attribute.
//
// All return 0 at once when nothing is loaded; the traffic-rule ones also when
// the network was not loaded with traffic-rule buffers. Otherwise the search's result.
#pragma once

#include <cstdint>

#include "roadnet/search_kernels.h"
#include "roadnet/search_notes.h"

struct LibObject;

namespace kvr {

// The object's network as the searches read it for the flags: the reverse
// adjacency with kReverseSearch; for the traffic-rule searches, the node
// attributes as closed nodes when any flag is set. The one place that takes a
// library object apart for a search: a worker with its own SearchSpace searches
// the graph it returns.
SearchGraph GraphOf(const LibObject &object, uint32_t flags);

int32_t DDIJ_CalcFullRoute(LibObject *lpDs, int32_t origin, uint32_t flags);
int32_t DDIJ_CalcFullRouteDist(LibObject *lpDs, int32_t origin, uint32_t flags);
int32_t DDIJ_CalcFullRouteEx(LibObject *lpDs, int32_t origin, int32_t limit, uint32_t flags);
int32_t DDIJ_CalcFullRouteDistEx(LibObject *lpDs, int32_t origin, int32_t limit, uint32_t flags);
int32_t DDIJ_CalcRoute(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags);
int32_t DDIJ_CalcRouteDist(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags);
// A target of -1 means none.
int32_t DDIJ_CalcRouteTrf(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags);
int32_t DDIJ_CalcRouteDistTrf(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags);

// Time and distance of a node after the last search; the node must be a valid
// internal number. After an ordinary search they are its record's cost and its
// second cost. A traffic-rule search keeps its costs in the labels: its own key
// is the node's least label, the other quantity the sum along the route the
// labels give (0x40000000 when they give none), as the traffic-rule getters
// have them.
uint32_t DDIJ_GetNodeDSecTime(const LibObject *lpDs, int32_t node);
uint32_t DDIJ_GetNodeDistance(const LibObject *lpDs, int32_t node);
// The same for a known kind of last search (LastSearchKind), for callers that
// read many nodes.
uint32_t NodeTimeAfter(const LibObject *lpDs, int32_t node, SearchKind kind);
uint32_t NodeDistanceAfter(const LibObject *lpDs, int32_t node, SearchKind kind);

}  // namespace kvr
