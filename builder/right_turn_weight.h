// The right-turn weights of a network: rtweight.dat holds, for every node and
// every pair of its slots, whether passing from the first slot's link into the
// second slot's link is a right turn by the right-turn test. Byte s of a node,
// bit (7 - t): arriving through slot s and leaving through slot t. Nodes with at
// most 2 used slots are all 0. Built from the link shapes, so a network without
// shape files gets no rtweight.dat (the loader then holds zeros).
#pragma once

#include <cstdint>

#include "formats/network_files.h"
#include "kvr_types.h"
#include "roadnet/shape_files.h"

namespace kvr {

// The builder's step over the build's network folder: 1 done (also without
// shapes), 0 failed with one error report.
int MM_CreateRightTurnWeight(HWND owner, const char *ini);

// 1 when the shape points and the step's blocks can all be held in memory at once
// (a trial allocation); 0 for reading the points from shapedat.dat, also when
// there are no shape files.
int MM_SUB_IsMemoryOperation(const char *ini);

// The real code of every link (the first 8 bytes of its mapdraw.dat record) into
// codes[0 .. link_count). A record that cannot be read ends the reading; the codes
// read so far stay. 0 when the file cannot be opened (reported).
int MM_SUB_LoadLinkCodes(int32_t link_count, double *codes, const char *ini);

// Fills out[0 .. node_count) with the weights. Link numbers of node_links at or
// beyond link_count count as links without shape. Always 1.
int MM_RightTurnWeightMain(int32_t node_count, const CalcNode *nodes, RtWeight *out, const NodeLinkIndex *node_links,
                           int32_t link_count, const double *codes, const ShapeState *shapes,
                           const char *network_folder);

}  // namespace kvr
