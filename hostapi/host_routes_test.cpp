// Routes through the host exports: the least costs of Boost.Graph's Dijkstra over
// the network's slots, the traffic-rule route around a prohibited turn, paged
// route lists and the sums over flagged links.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "testing/host_library.h"
#include "testing/oracle.h"

namespace kvr::test {
namespace {

// Each test loads the same network, the small host network plus one node with no links. edges_
// holds its links in the oracle's form, numbered from 0, while the host exports number nodes from
// 1.
class HostRoutes : public HostApiTest {
protected:
    // The network with one more node (13, 8) that no link reaches.
    void SetUp() override {
        HostApiTest::SetUp();
        net_ = SmallHostNetwork();
        // Appended after the small network's nodes, so it takes the final index, which the origin
        // loop of the first test skips.
        net_.nodes.push_back({PairCode(13, 8), 139100000, 35100000});
        UseNetwork(net_);
        // Binding the slots for the whole loop lets each node's index be taken from its address
        // within them, so from is the 0-based position that the oracle numbers nodes by.
        for (const auto &slots = SlotsOf(net_); const auto &node : slots) {
            const auto from = static_cast<int32_t>(&node - slots.data());
            for (const Slot &s : node) edges_.push_back({from, s.neighbour, s.time, s.dist});
        }
    }
    TestNetwork net_;
    std::vector<OracleEdge> edges_;
};

TEST_F(HostRoutes, SearchResultsAreTheLeastCosts) {
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    const auto count = static_cast<int32_t>(net_.nodes.size());
    // Origins run over every node but the appended one, since it has no link to search from. The
    // host id of each origin is origin + 1.
    for (int32_t origin = 0; origin + 1 < count; ++origin) {  // the last one has no link
        for (const bool by_time : {true, false}) {
            SCOPED_TRACE(testing::Message() << "origin " << origin << (by_time ? " by time" : " by distance"));
            // The oracle packs each node's least cost into 64 bits, with the chosen key in the
            // high half and the other measure in the low half. UINT64_MAX marks a node it never
            // reached.
            const std::vector<uint64_t> best = LexicographicCosts(count, edges_, origin, by_time);
            ASSERT_EQ(by_time ? HOST(KVR_DIS_CalcFullRoute)(13, origin + 1, 0)
                              : HOST(KVR_DIS_CalcFullRouteDist)(13, origin + 1, 0),
                      1);
            for (int32_t node = 0; node < count; ++node) {
                const int32_t id = node + 1;
                // An unreached node, the appended one included, reads -1 in every unit.
                if (best[node] == UINT64_MAX) {
                    EXPECT_EQ(HOST(KVR_DIS_GetCalcDSecTime)(13, id), -1);
                    EXPECT_EQ(HOST(KVR_DIS_GetCalcTime)(13, id), -1);
                    EXPECT_EQ(HOST(KVR_DIS_GetCalcDistance)(13, id), -1);
                    continue;
                }
                // Example: searched by time, best = (1200 << 32) | 3000 gives key 1200 and second
                // 3000, so time 1200 and distance 3000; searched by distance, the two halves swap
                // roles.
                const auto key = static_cast<int32_t>(best[node] >> 32);
                const auto second = static_cast<int32_t>(best[node] & 0xFFFFFFFF);
                const int32_t time = by_time ? key : second, dist = by_time ? second : key;
                EXPECT_EQ(HOST(KVR_DIS_GetCalcDSecTime)(13, id), time) << node;
                EXPECT_EQ(HOST(KVR_DIS_GetCalcDsecTime)(13, id), time) << node;
                // Minutes are the DSec time divided by 600 and rounded half up: 899 gives 1, 900
                // gives 2.
                EXPECT_EQ(HOST(KVR_DIS_GetCalcTime)(13, id), static_cast<int32_t>(time / 600.0 + 0.5));
                EXPECT_EQ(HOST(KVR_DIS_GetCalcDistance)(13, id), dist) << node;
                // A point-to-point search reaches the same value.
                const int16_t pref = 13;
                // After this search only the distance is compared, against the full search's value
                // for this node.
                ASSERT_EQ(by_time ? HOST(KVR_DIS_CalcRoute)(pref, origin + 1, pref, id, 0)
                                  : HOST(KVR_DIS_CalcRouteDist)(pref, origin + 1, pref, id, 0),
                          1);
                EXPECT_EQ(HOST(KVR_DIS_GetCalcDistance)(13, id), dist);
                // The point-to-point search replaced the results, so the full search runs again
                // before the next node is read from it.
                ASSERT_EQ(by_time ? HOST(KVR_DIS_CalcFullRoute)(13, origin + 1, 0)
                                  : HOST(KVR_DIS_CalcFullRouteDist)(13, origin + 1, 0),
                          1);
            }
        }
    }
}

TEST_F(HostRoutes, UnknownAndUnreachedNodes) {
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    // A search returns 0 when either end is an unknown id or the destination cannot be reached,
    // and 1 from a node to itself, whose time is then 0.
    EXPECT_EQ(HOST(KVR_DIS_CalcRoute)(13, 1, 13, 99, 0), 0);
    EXPECT_EQ(HOST(KVR_DIS_CalcRoute)(13, 99, 13, 1, 0), 0);
    EXPECT_EQ(HOST(KVR_DIS_CalcRoute)(13, 1, 13, 8, 0), 0);  // no link reaches it
    EXPECT_EQ(HOST(KVR_DIS_CalcFullRoute)(13, 99, 0), 0);
    EXPECT_EQ(HOST(KVR_DIS_CalcRoute)(13, 2, 13, 2, 0), 1);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcTime)(13, 2), 0);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcTime)(13, 99), -1);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcDistance)(13, 99), -1);
    // For an unknown node, the list exports return 2, apart from the 0 and 1 that a found route's
    // pages return. The highway sums return 0 with both outputs set to -1.
    EXPECT_EQ(HOST(KVR_DIS_CountCalcRoutePointXY)(13, 99), 0);
    int32_t count = 4;
    double buffer[8];
    EXPECT_EQ(HOST(KVR_DIS_GetCalcRouteNode)(13, 99, &count, buffer, 0), 2);
    int32_t time = 0, dist = 0;
    EXPECT_EQ(HOST(KVR_DIS_GetHighWayTimeDist)(13, 99, &time, &dist), 0);
    EXPECT_EQ(time, -1);
    EXPECT_EQ(dist, -1);
    // A limited search leaves far nodes unreached: 1 minute from A reaches D (72 s)
    // but not G.
    ASSERT_EQ(HOST(KVR_DIS_CalcFullRouteEx)(13, 1, 1, 0), 1);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcTime)(13, 7), -1);
    // No network: searches 0, lists 2.
    HOST(KVR_DIS_UnloadRoadNetworks)();
    EXPECT_EQ(HOST(KVR_DIS_CalcRoute)(13, 1, 13, 4, 0), 0);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcRouteNode)(13, 4, &count, buffer, 0), 2);
}

TEST_F(HostRoutes, RouteListsArePaged) {
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    ASSERT_EQ(HOST(KVR_DIS_CalcRoute)(13, 1, 13, 6, 0), 1);  // A B D E F
    EXPECT_EQ(HOST(KVR_DIS_CountCalcRoutePointXY)(13, 6), 5);
    const int32_t order[] = {1, 2, 4, 5, 6};
    // A five-node route in pages of two, each beginning with the previous page's last node, takes
    // four pages: {1,2}, {2,4}, {4,5}, {5,6}. Every page but the last returns 1, and the last
    // returns 0.
    const int32_t expected_results[] = {1, 1, 1, 0};
    // Each page starts with the last item of the page before.
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        int32_t count = 2;
        double codes[2] = {};
        // The last argument is 0 to start the list and 1 to go on from the previous page.
        EXPECT_EQ(HOST(KVR_DIS_GetCalcRouteNode)(13, 6, &count, codes, page > 0 ? 1 : 0), expected_results[page]);
        ASSERT_EQ(count, 2);
        EXPECT_EQ(codes[0], PairCode(13, order[page]));
        EXPECT_EQ(codes[1], PairCode(13, order[page + 1]));
    }
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        int32_t count = 2;
        double xy[4] = {};
        EXPECT_EQ(HOST(KVR_DIS_GetCalcRouteXY)(13, 6, &count, xy, page > 0 ? 1 : 0), expected_results[page]);
        ASSERT_EQ(count, 2);
        // Only the second point of each page is checked, as the coordinates of the node that the
        // page adds.
        EXPECT_DOUBLE_EQ(xy[2], HOST(KVR_DIS_GetNodeX)(13, order[page + 1]));
        EXPECT_DOUBLE_EQ(xy[3], HOST(KVR_DIS_GetNodeY)(13, order[page + 1]));
    }
    int32_t count = 8;
    double links[8] = {};
    // Five nodes are joined by four links, which fit the buffer of eight, so one call returns them
    // all with 0; the first is link 50/1 and the last is 50/6.
    EXPECT_EQ(HOST(KVR_DIS_GetCalcRouteLink)(13, 6, &count, links, 0), 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(links[0], PairCode(50, 1));
    EXPECT_EQ(links[3], PairCode(50, 6));
    count = 1;
    // A null count pointer is refused with 2.
    EXPECT_EQ(HOST(KVR_DIS_GetCalcRouteNode)(13, 6, nullptr, links, 0), 2);
}

TEST_F(HostRoutes, TrafficRuleRoutesAvoidTheProhibitedTurn) {
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworksTrf)(), 1);
    // Under traffic rules the route from node 1 to node 4 has three nodes, with 13/3 in the
    // middle.
    ASSERT_EQ(HOST(KVR_DIS_CalcRoute)(13, 1, 13, 4, 0), 1);
    int32_t count = 8;
    double codes[8] = {};
    EXPECT_EQ(HOST(KVR_DIS_GetCalcRouteNode)(13, 4, &count, codes, 0), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(codes[1], PairCode(13, 3));
    EXPECT_EQ(HOST(KVR_DIS_CountCalcRoutePointXY)(13, 4), 3);
    // An unknown destination makes the search one-to-all.
    EXPECT_EQ(HOST(KVR_DIS_CalcRoute)(13, 1, 13, 99, 0), 1);
    // The unknown destination itself reads -1, while node 7 holds a time from the one-to-all
    // search.
    EXPECT_EQ(HOST(KVR_DIS_GetCalcDSecTime)(13, 99), -1);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcDSecTime)(13, 7), 1800 + 180 * 3);
    // The full search by distance on the same traffic-rule load gives node 7 its distance.
    ASSERT_EQ(HOST(KVR_DIS_CalcFullRouteDist)(13, 1, 0), 1);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcDistance)(13, 7), 1000 + 900);
}

TEST_F(HostRoutes, SumsOverFlaggedLinks) {
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    ASSERT_EQ(HOST(KVR_DIS_CalcFullRoute)(13, 1, 0), 1);
    // The outputs start at -9 so that a 0 shows the export wrote them.
    int32_t time = -9, dist = -9;
    // The route to node 4 crosses no flagged link, so both sums are 0 with result 1.
    EXPECT_EQ(HOST(KVR_DIS_GetHighWayTimeDist)(13, 4, &time, &dist), 1);
    EXPECT_EQ(time, 0);
    EXPECT_EQ(dist, 0);
    EXPECT_EQ(HOST(KVR_DIS_GetHighWayTimeDist)(13, 6, &time, &dist), 1);  // through D-E
    EXPECT_EQ(time, 180);
    EXPECT_EQ(dist, 300);
    // Mask 0x01 selects the same links as the highway sum here, so both give 180 and 300.
    EXPECT_EQ(HOST(KVR_DIS_GetRoadFlagTimeDist)(13, 6, &time, &dist, 0, 0x01), 1);
    EXPECT_EQ(time, 180);
    EXPECT_EQ(dist, 300);
    EXPECT_EQ(HOST(KVR_DIS_GetRoadFlagTimeDist)(13, 6, &time, &dist, 0, 0x80), 1);  // ordinary roads
    EXPECT_EQ(dist, 2000 + 300);
    // The network here yields no detail route, so the detail count is 0 even for a found route.
    EXPECT_EQ(HOST(KVR_DIS_IsDetailRouteExist)(), 0);
    EXPECT_EQ(HOST(KVR_DIS_CountCalcRoutePointDetail)(13, 6), 0);
}

}  // namespace
}  // namespace kvr::test
