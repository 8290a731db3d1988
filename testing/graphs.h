// Adjacency arrays made in memory for the search tests: hand-made slot lists,
// random tie-heavy graphs and jittered grids.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/network_files.h"

namespace kvr::test {

struct Graph {
    int32_t count = 0;
    std::vector<CalcNode> adjacency;
    std::vector<uint8_t> calcAttribute;  // 8 per node
};

// A node with the given (neighbour, time, dist, attribute) slots, the rest empty.
struct SlotDef {
    int32_t to;
    uint16_t time, dist;
    uint8_t attr = 0;
};
Graph GraphOf(const std::vector<std::vector<SlotDef>> &slots);

// Small integer times and lengths (many equal costs), zero-time slots, some
// slots closed (65535), masked (0x01) or IC (0x20), parallel slots, self-loops
// and slots after an empty one.
Graph RandomTieGraph(uint64_t seed, int32_t count);

// A w x h grid with jittered times of 50 to 600 and lengths, both ways, some
// diagonals, some one-way streets and a few highway (0x01) and IC (0x20) slots.
Graph GridGraph(uint64_t seed, int32_t w, int32_t h);

// Reverse adjacency as the loader builds it: slot k of v is the link from its
// k-th neighbour u to v, with u's first slot back to v (65535/0 when none).
Graph Reversed(const Graph &g);

}  // namespace kvr::test
