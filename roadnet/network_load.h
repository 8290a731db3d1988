// Loading a calculation network into a library object: the reads of its files.
// Releasing it again, the route buffers and the memory size are with the
// object's blocks (roadnet/lib_blocks.h).
#pragma once

#include <cstdint>

struct LibObject;

namespace kvr {

// Loads the network of lpDs->szWorkDir in the mode (0x1000 ordinary or 0x2000
// traffic-rule search records, 0x1000 winning; 0x800 link tables in memory, 0x80
// nodelink.idx in memory). Whatever network the object held is released first.
// 1 when loaded; 0 otherwise, with the object unloaded and the failure logged.
int32_t DDIJ_LoadRoadNetworks(LibObject *lpDs, uint32_t mode);

// maploc.dat, node.idx, nodeattr.dat and mapattr.dat (derived and written when
// missing while nodeattr.dat is there).
int32_t DDIJ_LoadNodeLoc(LibObject *lpDs);

int32_t DDIJ_LoadLinkNodeIndex(LibObject *lpDs);

// Marks usable slots of ordinary roads with 0x80 in the slot attributes.
int32_t DDIJ_ResetCalcAttribute(LibObject *lpDs);

// (Re)builds the reverse adjacency: slot k of node v describes the link to its
// k-th neighbour u travelled towards v, taking the time and length of u's first
// slot back to v (65535 and 0 when u has none).
int32_t DijSetReversePointer(LibObject *lpDs);

// Refills the reverse adjacency the object already has from its forward one, in
// place (an attached object's array is its source's and stays where it is); 0
// without either array.
int32_t DijRefreshReversePointer(LibObject *lpDs);

}  // namespace kvr
