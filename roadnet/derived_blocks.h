// What a loaded network's arrays give on request, kept as one block of the
// library object (`lpDerived`, roadnet/lib_blocks.h): made empty with the
// network, each member filled on its first need, freed with the arrays. It is
// shared as the copied arrays are: an attached object reads its source's, a
// copied object has its own.
//
//   node-code lookups  the hash index of lpNodeIndex (roadnet/node_code_index.h)
//   node grid          the cells of lpNodeLoc for the nearest and area queries
//   link ends          the links meeting each node, from lpLinkNodeIndex
//   fare edges         the route steps that meet the fare tables
//   slots stamp        changes whenever slots of the adjacency are rewritten in
//                      place (speed changes): memos of the objects reading
//                      these arrays that depend on slots compare it
//
// Any number of threads may ask at once: members are made under the block's
// lock and handed out as shared pointers (the node-code lookups keep their own).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "roadnet/fare_edges.h"
#include "roadnet/link_ends.h"
#include "roadnet/node_code_index.h"
#include "roadnet/node_grid.h"

struct LibObject;

namespace kvr {

struct DerivedBlocks {
    std::atomic<uint64_t> slots{1};
    NodeCodeLookups codes;

    std::mutex mutex;  // the members below
    std::shared_ptr<const NodeGrid> grid;
    std::shared_ptr<const LinkEnds> linkEnds;
    std::shared_ptr<const FareEdges> fareEdges;
};

// A new empty block; null when memory runs out (every user then does without).
DerivedBlocks *MakeDerivedBlocks();
void FreeDerivedBlocks(DerivedBlocks *blocks);

// Bytes held by the object's derived blocks (not in the calculation memory size).
uint64_t DerivedBlockBytes(const LibObject *lpDs);

// The position of the code in the object's loaded node index through its hash
// index, kNoIndexAnswer when there is none (yet), else as NodeCodeLookups::Position.
int32_t IndexedNodePosition(const LibObject *lpDs, double code, int32_t *node);

// The index of the object's link table, made on first use; null without a table
// or derived blocks, or when memory runs out.
std::shared_ptr<const LinkEnds> LinkEndsOf(const LibObject *lpDs);

// The grid of the object's node array, made now when there is none; null when the
// object holds no node array or no derived blocks (a network not loaded), or
// memory runs out (the caller scans instead).
std::shared_ptr<const NodeGrid> NodeGridOf(const LibObject *lpDs);

// The table of the steps that meet the fare tables for the object's present link
// and fare tables, made on first need; null when it cannot be had (no derived
// blocks, a table read by name, no memory): the caller looks each step up.
std::shared_ptr<const FareEdges> FareEdgesOf(LibObject *lpDs, const FareState &state);

// Called wherever slots of an adjacency held in memory are rewritten: memos
// kept from before no longer hold.
void NoteSlotsChanged(const LibObject *lpDs);
// The stamp of the object's slots: the same while they were not rewritten; 0
// without derived blocks (nothing may then be kept across calls).
uint64_t SlotsStamp(const LibObject *lpDs);

}  // namespace kvr
