// A hash index over a loaded network's node index (`node.idx` in memory), from a
// node code to its position and node, for callers that look many codes up one by
// one (a host checking a file of nodes, route lists, fare walks).
//
// It gives the answers of the windowed search over the sorted index: a code has
// at most one position in a strictly ascending index, and both find it. It is
// built only over a strictly ascending array (a loaded network's index is checked
// so at load); elsewhere the windowed search answers.
//
// One index per node-index array, made once that array has been asked as many
// times as it has entries (at most 4096 times), shared by every object reading
// the array (attached objects read their source's), dropped where the array is
// freed (`Release` in roadnet/lib_blocks.cpp and the arrays the nearest-node
// queries read for one call).
#pragma once

#include <cstdint>
#include <memory>

#include "formats/network_files.h"
#include "utility/page_alloc.h"

namespace kvr {

class NodeCodeIndex {
public:
    // The index of count entries; null when they are not strictly ascending by
    // code (then only the windowed search answers) or memory runs out.
    static std::unique_ptr<NodeCodeIndex> Build(const NodeIndex *index, int32_t count);

    // The position of the code among the entries the index was built over, or -1;
    // *node gets the entry's internal node number. Reads only the index's own
    // slots, one cache line for most codes.
    int32_t Find(double code, int32_t *node) const;

private:
    // An entry's code, node and position + 1 (0: the slot is empty), so that a
    // lookup need not read the node index itself.
    struct Slot {
        double code;
        int32_t node;
        int32_t position;
    };
    static_assert(sizeof(Slot) == 16);
    static uint64_t Hash(double code);

    uint64_t mask_ = 0;
    int shift_ = 0;
    weq::PageArray<Slot> slots_;  // huge pages: the lookups land anywhere in it
};

// The position of the code in the array of count entries through its hash index:
// -1 when the array does not hold the code, kNoIndexAnswer when there is no index
// for the array (yet): the caller searches itself. *node gets the entry's internal
// node number.
inline constexpr int32_t kNoIndexAnswer = -2;
int32_t IndexedNodePosition(const NodeIndex *index, int32_t count, double code, int32_t *node);

// Forgets the hash index of a node-index array that is about to be freed.
void DropNodeCodeIndex(const void *node_index);

}  // namespace kvr
