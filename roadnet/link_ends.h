// The links meeting each node of a network, made from its link table
// (linknode.idx in memory): complete, where a node's eight slots may leave links
// out. Each node's links are in ascending order.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/network_files.h"

namespace kvr {

struct LinkEnds {
    int32_t nodes = 0;
    int32_t links = 0;
    std::vector<uint32_t> start;  // nodes + 1 entries
    std::vector<int32_t> link;    // links of node i at start[i] .. start[i + 1]

    // The index of the table's links whose ends are both below nodes (throws
    // std::bad_alloc).
    static LinkEnds Build(const LinkNodeIndex *table, int32_t links, int32_t nodes);

    uint64_t Bytes() const { return start.capacity() * sizeof(uint32_t) + link.capacity() * sizeof(int32_t); }
};

}  // namespace kvr
