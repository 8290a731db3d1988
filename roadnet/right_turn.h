// The right-turn test: whether passing a node, arriving from one neighbour and
// leaving to another, counts as a right turn. It is judged from the link shapes
// where they meet the node: a turn counts when it deviates to the right by at
// least RTWEIGHT_RIGHT degrees, or to the left by at least RTWEIGHT_LEFT degrees
// (such sharp left turns cross the opposite lanes like a right turn). Longitude
// and latitude are taken as plane coordinates; "left" is counter-clockwise.
//
// One source for the road-network library and the network builder.
#pragma once

#include <cstdint>

#include "formats/network_files.h"
#include "roadnet/shape_files.h"

struct LibObject;

namespace kvr {

inline constexpr int32_t kDefaultTurnAngleRight = 45;
inline constexpr int32_t kDefaultTurnAngleLeft = 135;

// The two limits as cosines of the angles.
struct TurnLimits {
    double cosRight;
    double cosLeft;
};

// [ROADFLAG] RTWEIGHT_RIGHT and RTWEIGHT_LEFT (whole degrees) of linkdef.dat in the
// network folder, as cosines; 45 and 135 degrees when missing.
TurnLimits ReadTurnLimits(const char *network_folder);

// The end segments of one link's shape, whatever its length. count < 2: the link
// has no usable shape.
struct EndSegments {
    int32_t count;
    ShapePoint first, second, beforeLast, last;
};
EndSegments ReadLinkEnds(double code, const ShapeState *shapes);

// The real code of the link in `slot` of the node's slots: from the DrawMap records
// when given, else from the code array; both hold `link_count` entries. False for
// an empty slot or a link number outside them.
bool SlotLinkCode(const NodeLinkIndex &slots, int slot, int32_t link_count, const DrawMap *draw_map,
                  const double *link_codes, double *code);

// 1 when leaving through `departure` after arriving through `arrival` is a right
// turn; 0 when it is not or cannot be judged (no usable shape, shapes that do not
// meet, an end segment of no length).
int JudgeTurn(const EndSegments &arrival, const EndSegments &departure, TurnLimits limits);

// 1 when the turn at node `at` from node `from` to node `to` (internal numbers) is
// a right turn; 0 otherwise and for every case that cannot be judged. The first
// slot of `at` toward each neighbour is taken. `at` must lie below node_count and
// the link numbers below link_count (the length of draw_map, or of link_codes when
// draw_map is null); outside them the answer is 0.
int MM_IsRightTurn(int32_t from, int32_t at, int32_t to, double cos_right, double cos_left, int32_t node_count,
                   const CalcNode *nodes, const NodeLinkIndex *node_links, int32_t link_count, const DrawMap *draw_map,
                   const double *link_codes, const ShapeState *shapes);

// The test on a network loaded whole into the object (the node-link index and the
// DrawMap records in memory, with shapes), with the limits of its linkdef.dat read
// at every call. Without them: an error report, 0.
int MM_IsRightTurnInt(LibObject *object, int32_t from, int32_t at, int32_t to);

}  // namespace kvr
