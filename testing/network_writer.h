// Writes small calculation networks with the shared network records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/network_files.h"

namespace kvr::test {

struct TestNode {
    double code;
    int32_t x, y;
};

struct TestLink {
    int32_t a, b;  // internal node numbers
    uint16_t length;
    uint16_t speedAB, speedBA;
    int16_t roadClass = 3;
    uint8_t roadFlag = 0;
    double code = 0.0;  // 0: 500000000000 + link number
};

// A prohibited turn: at node `at`, arrived from `from`, leaving for `to` (internal
// node numbers, each joined to `at` by a link).
struct TestTurn {
    int32_t from, at, to;
};

struct TestNetwork {
    std::vector<TestNode> nodes;
    std::vector<TestLink> links;
    std::vector<TestTurn> prohibitedTurns;  // written into maprule.dat
    int32_t icWeight = 0;
    bool withMapAttr = true;
    bool withRtWeight = true;
};

// A grid of w x h nodes (codes 100000000000 + n, in reverse order of the node
// numbers so that node.idx is not the identity) with links to the right and
// down, 100 m at 60 km/h both ways.
TestNetwork GridNetwork(int32_t w, int32_t h);

// Writes every network file of the network into the folder (created as needed).
void WriteNetwork(const std::string &folder, const TestNetwork &net);

// The traffic rules of maprule.dat, 8 bytes a node: at node n, arrived through slot
// s (the first slot toward the node arrived from), bit 0x80 >> k of byte 8n + s
// prohibits leaving by slot k (the first slot toward the node left for). Empty
// when a turn names nodes that no link joins.
std::vector<uint8_t> TurnRules(const TestNetwork &net);

// The slots of a node in link order, as the builder packs them.
struct Slot {
    int32_t neighbour, link;
    uint16_t time, dist;
};
std::vector<std::vector<Slot>> SlotsOf(const TestNetwork &net);

// Writes the bytes as the whole file (read a file back with weq::test::ReadAll).
void WriteBytes(const std::string &path, const void *data, size_t size);

}  // namespace kvr::test
