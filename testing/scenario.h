// A small road network for a test, written as text: a node map, link rows,
// prohibited turns and the routes a search should find. It is written as network
// files by the network writer, or made into the in-memory graph of the searches.
//
//   icweight: 70                 optional: the IC weight of linkdef.dat
//   map:                         one row a line; a name a node, '.' a hole
//     A B C                      node numbers in reading order; neighbours in a
//     D . E                      row or column are 1000 millionths of a degree apart
//   links:                       ends, length (m), speed A->B and B->A (0.1 km/h)
//     A B 100 600 600            then optional class=N (default 3), flag=0xNN (0)
//     B C 200 600 0 class=1 flag=0x01
//   turns:                       at the middle node, arrived from the first,
//     A B C                      leaving for the last is prohibited
//   routes:                      from, to, least time (0.1 s) and its length (m),
//     A C 180 300 A B C          then optionally the route's nodes
//
// '#' starts a comment. Node codes are 100000000000 + (count - number), so that a
// code's place in the node index differs from the node's number. A malformed line
// throws std::invalid_argument naming it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/graphs.h"
#include "testing/network_writer.h"

namespace kvr::test {

struct ExpectedRoute {
    int32_t from, to;             // internal node numbers
    uint32_t time, dist;          // tenths of a second, metres
    std::vector<int32_t> nodes;   // in travel order; empty when the text gives none
};

// A 4 x 3 grid, nodes A to L, every link 100 m at 60 km/h both ways, listed in
// the grid writer's order (right, then down): the map and links of a scenario,
// to which a test adds its turns and routes.
inline constexpr char kGrid4x3[] = R"(
map:
  A B C D
  E F G H
  I J K L
links:
  A B 100 600 600
  A E 100 600 600
  B C 100 600 600
  B F 100 600 600
  C D 100 600 600
  C G 100 600 600
  D H 100 600 600
  E F 100 600 600
  E I 100 600 600
  F G 100 600 600
  F J 100 600 600
  G H 100 600 600
  G K 100 600 600
  H L 100 600 600
  I J 100 600 600
  J K 100 600 600
  K L 100 600 600
)";

class Scenario {
public:
    static Scenario Parse(std::string_view text);

    const TestNetwork &network() const { return network_; }
    int32_t NodeCount() const { return static_cast<int32_t>(names_.size()); }
    // The internal number and the code of a named node; throws for an unknown name.
    int32_t Node(std::string_view name) const;
    double Code(std::string_view name) const;

    const std::vector<ExpectedRoute> &routes() const { return routes_; }
    // The expected route between two named nodes; throws when the text has none.
    const ExpectedRoute &Route(std::string_view from, std::string_view to) const;

    // Every network file, turn rules included, into the folder.
    void Write(const std::string &folder) const { WriteNetwork(folder, network_); }
    // The adjacency and slot attributes as the loader reads them from those files.
    Graph ToGraph() const;
    // The bytes of maprule.dat.
    std::vector<uint8_t> TurnRules() const { return kvr::test::TurnRules(network_); }

private:
    TestNetwork network_;
    std::vector<std::string> names_;
    std::vector<ExpectedRoute> routes_;
};

}  // namespace kvr::test
