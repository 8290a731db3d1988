// The shortest-path oracle of the tests: lexicographic least costs by Boost.Graph's
// Dijkstra, and a checker that a route runs over usable slots and what it sums to.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/network_files.h"
#include "testing/graphs.h"

namespace kvr::test {

// One directed edge of an oracle graph: time in tenths of a second, length in metres.
struct OracleEdge {
    int32_t from, to;
    uint32_t time, dist;
};

// What makes a slot usable: it is not empty and no empty slot comes before it, its
// time is not 65535, its attribute meets no bit of the mask, and the turn into it
// is not prohibited. IC slots (attribute 0x20) cost the IC weight more time.
struct SlotRules {
    const uint8_t *calcAttribute = nullptr;  // 8 a node; nullptr: nothing masked, no IC slot
    int32_t icWeight = 0;
    uint8_t mask = 0;
    // 8 a node, as maprule.dat: at node n, arrived from the neighbour of slot s (the
    // first slot toward it), bit 0x80 >> k of byte 8n + s prohibits leaving by slot k.
    const uint8_t *turnRules = nullptr;
};

// The usable slots of an adjacency as edges (turn rules are not edges' business).
std::vector<OracleEdge> UsableEdges(const Graph &g, int32_t icWeight, uint8_t mask);

// Lexicographic (key, second) least costs from the origin, by Boost.Graph's
// Dijkstra: key << 32 | second, UINT64_MAX when unreached. The key is the time
// when byTime, else the length.
std::vector<uint64_t> LexicographicCosts(int32_t count, const std::vector<OracleEdge> &edges, int32_t origin,
                                         bool byTime);
std::vector<uint64_t> LexicographicCosts(const Graph &g, int32_t origin, bool byTime, int32_t icWeight,
                                         uint8_t mask);

// The same costs with Boost's shortest-path tree: the predecessor of each reached
// node (-1 at the origin and where unreached), and whether its least-cost path is
// the only one: exactly one edge reaches it at its cost (parallel edges count
// apart), from a node whose own path is the only one.
struct LexicographicTree {
    std::vector<uint64_t> cost;
    std::vector<int32_t> pred;
    std::vector<bool> unique;
};
LexicographicTree LexicographicTreeOf(int32_t count, const std::vector<OracleEdge> &edges, int32_t origin,
                                      bool byTime);

struct RouteSums {
    uint64_t time = 0, dist = 0;
};

// Checks a route of `count` nodes given in travel order: every node is in range and
// every consecutive pair is joined by a usable slot of the first; where parallel
// slots join a pair, the one least by (key, second) counts. Gives the route's sums
// of time (IC weight included) and length.
::testing::AssertionResult RouteFollowsSlots(const CalcNode *adjacency, int32_t nodeCount, const int32_t *route,
                                             int32_t count, bool byTime, const SlotRules &rules, RouteSums *sums);

// The same, and the sums are the given time and length.
::testing::AssertionResult RouteAddsUpTo(const CalcNode *adjacency, int32_t nodeCount, const int32_t *route,
                                         int32_t count, bool byTime, const SlotRules &rules, uint64_t time,
                                         uint64_t dist);

}  // namespace kvr::test
