// The small network of the host tests, for the programs that load the host
// library and for those that link its components.
#pragma once

#include <cstdint>

#include "testing/network_writer.h"

namespace kvr::test {

// Pair codes: prefecture x 1e12 + id.
inline double PairCode(int16_t pref, int32_t id) { return pref * 1e12 + id; }
// The prefecture and the id of a pair code.
inline int16_t PrefOf(double code) { return static_cast<int16_t>(static_cast<int64_t>(code) / 1000000000000LL); }
inline int32_t IdOf(double code) { return static_cast<int32_t>(static_cast<int64_t>(code) % 1000000000000LL); }

// A small network whose node codes are pairs of prefecture 13, ids 1 to 7
// (internal numbers 0 to 6): A(0) - B(1) - D(3) is the fast way and A - C(2) - D
// the short one; D - E(4) - F(5) - G(6) goes on. With `prohibit`, the turn at B
// from A to D is prohibited, so the traffic-rule route by time goes through C.
inline TestNetwork SmallHostNetwork(bool prohibit = true) {
    TestNetwork net;
    for (int32_t i = 0; i < 7; ++i) net.nodes.push_back({PairCode(13, i + 1), 139000000 + i * 2000, 35000000 + (i % 2) * 1500});
    net.links.push_back({0, 1, 1000, 1000, 1000, 3, 0, PairCode(50, 1)});  // A-B fast
    net.links.push_back({1, 3, 1000, 1000, 1000, 3, 0, PairCode(50, 2)});  // B-D fast
    net.links.push_back({0, 2, 500, 200, 200, 3, 0, PairCode(50, 3)});     // A-C slow
    net.links.push_back({2, 3, 500, 200, 200, 3, 0, PairCode(50, 4)});     // C-D slow
    net.links.push_back({3, 4, 300, 600, 600, 1, 0x01, PairCode(50, 5)});  // D-E highway
    net.links.push_back({4, 5, 300, 600, 400, 3, 0, PairCode(50, 6)});     // E-F
    net.links.push_back({5, 6, 300, 600, 600, 3, 0, PairCode(50, 7)});     // F-G
    if (prohibit) net.prohibitedTurns.push_back({0, 1, 3});
    return net;
}

}  // namespace kvr::test
