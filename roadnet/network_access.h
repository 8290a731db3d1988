// Access to the link and node tables of a network, wherever they are: in memory,
// through a kept-open file, or in the network folder's file opened for the one
// call. The loader puts the link tables in memory or keeps them open by load mode.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/network_files.h"

struct LibObject;

namespace kvr {

// Lookups. "Not found" is -1 (position -1), -1.0 or 0 as noted.
int32_t LNK_GetInternalLinkCode(LibObject *lpDs, double code, int32_t *position);
int32_t LNK_GetInternalNodeCode(LibObject *lpDs, double code, int32_t *position);
double LNK_GetRealLinkCode(LibObject *lpDs, int32_t link);
double LNK_GetRealNodeCode(LibObject *lpDs, int32_t node);
int32_t LNK_GetNodeXY(LibObject *lpDs, int32_t node, int32_t *x, int32_t *y);            // 1 / 0
int32_t LNK_ReadNodeLinkIndex(LibObject *lpDs, int32_t node, NodeLinkIndex *record);  // 1 / 0
// The link of the first slot of a whose neighbour is b, or -1.
int32_t LNK_GetLinkBetweenNodes(LibObject *lpDs, int32_t a, int32_t b);
// The same for each step of a node sequence: links[i] for nodes[i] to nodes[i + 1]
// (count - 1 entries). Tables read from open files are read in few reads.
void LNK_GetLinksAlong(LibObject *lpDs, const int32_t *nodes, size_t count, int32_t *links);
// LNK_GetRealLinkCode of each link, in few reads when the draw map is read from its open file.
std::vector<double> LNK_GetRealLinkCodes(LibObject *lpDs, const std::vector<int32_t> &links);
int32_t LNK_GetLinkCount(const LibObject *lpDs);  // 0 without link.idx
int32_t LNK_GetNodeCount(const LibObject *lpDs);  // 0 without maploc.dat

// Tables: 1 success, 0 failure (logged with the object).
int32_t LNK_LoadLinkIndex(LibObject *lpDs);
int32_t LNK_LoadNodeLinkIndex(LibObject *lpDs);
int32_t LNK_LoadDrawMap(LibObject *lpDs);
int32_t LNK_OpenLinkIndex(LibObject *lpDs);
int32_t LNK_OpenNodeLinkIndex(LibObject *lpDs);
int32_t LNK_OpenDrawMap(LibObject *lpDs);
void LNK_UnloadLinkIndex(LibObject *lpDs);
void LNK_UnloadNodeLinkIndex(LibObject *lpDs);
void LNK_UnloadDrawMap(LibObject *lpDs);
void LNK_CloseLinkIndex(LibObject *lpDs);
void LNK_CloseNodeLinkIndex(LibObject *lpDs);
void LNK_CloseDrawMap(LibObject *lpDs);

}  // namespace kvr
