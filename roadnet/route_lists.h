// The last route listed page by page: its nodes, links, both interleaved or its
// node positions, traced through the predecessors or the traffic-rule labels into
// the object's route page (lpRoutePage), and its point count.
//
// A list returns 1 while entries remain, 0 when complete, 2 on failure; every
// further call starts with the last entry of the call before it.
#pragma once

#include <cstdint>

struct LibObject;

namespace kvr {

struct RouteDetailCalls;

enum class RouteListForm {
    kPoints,         // X then Y in degrees per node; the capacity counts points
    kNodes,          // node real codes
    kLinks,          // real codes of the links between consecutive nodes
    kNodesAndLinks,  // node, link, node, ..., node
};

// Nodes a route page holds; a longer route keeps the nodes nearest its end.
inline constexpr int32_t kRoutePageNodes = 16384;

// The page's block given back and its three fields zeroed.
void ClearRoutePage(LibObject *lpDs);

// One call of a list. `name` is the export named in the log captions;
// `destination` the internal node number (-1 unknown), read on a first call only.
// Refused (2, nothing written, page cleared): a null count or array, a capacity
// below 1 (3 interleaved) on a first call or below 2 (3) on a further one, a
// destination outside the network, no origin, a traffic-rule list without labels.
int32_t ListCalcRoute(LibObject *lpDs, const char *name, RouteListForm form, bool traffic_rules,
                      int32_t destination, int32_t *count, double *out, int32_t continue_flag);

// Nodes of the route to the destination (labels with flag 0x100), or, with
// 0x800, points of its detailed shape; 0 when it cannot be had.
int32_t CountCalcRoutePoint(LibObject *lpDs, double destination, uint32_t flags);

// The route detail's calls into these lists, set when an object is made.
const RouteDetailCalls *RouteListDetailCalls();

}  // namespace kvr
