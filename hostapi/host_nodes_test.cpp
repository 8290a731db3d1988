// Node and link queries, nearest nodes and speeds through the host exports: pairs
// name nodes and links, nearest nodes are those of a brute-force scan, and a code
// that names no pair is never handed out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "testing/host_library.h"

namespace kvr::test {
namespace {

class HostNodes : public HostApiTest {};

// Squared local distance in metres as the nearest-node queries measure it.
double SquaredMetres(const TestNode &n, double x, double y) {
    // Coordinates are micro-degree integers, so they are divided by 1e6 and scaled by 111319
    // metres per degree. The x gap is also scaled by the cosine of the query latitude: at 35
    // degrees, a 0.001-degree x gap gives about 91.2 m.
    const double dx = (n.x / 1e6 - x) * 111319.0 * std::cos(y * 3.14159265358979323846 / 180.0);
    const double dy = (n.y / 1e6 - y) * 111319.0;
    return dx * dx + dy * dy;
}

TEST_F(HostNodes, PairsAndCodes) {
    TestNetwork net = SmallHostNetwork();
    net.nodes.push_back({PairCode(13, 4567), 139050000, 35050000});
    net.nodes.push_back({PairCode(47, 123456), 139060000, 35060000});
    UseNetwork(net);
    struct Case {
        int16_t pref;
        int32_t id;
        int exists;
    };
    // Both added pairs exist. The id one past 4567, and the other prefecture with id 4567, do not,
    // so existence needs both parts to match.
    for (const Case &c : {Case{13, 4567, 1}, Case{47, 123456, 1}, Case{13, 4568, 0}, Case{47, 4567, 0}}) {
        SCOPED_TRACE(testing::Message() << c.pref << "," << c.id);
        EXPECT_EQ(HOST(KVR_DIS_IsNodeExist)(c.pref, c.id), c.exists);
    }
    // Read from the files when nothing is loaded, from memory when loaded.
    EXPECT_DOUBLE_EQ(HOST(KVR_DIS_GetNodeX)(13, 4567), 139.05);
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    EXPECT_DOUBLE_EQ(HOST(KVR_DIS_GetNodeY)(47, 123456), 35.06);
    // An unknown node gives INT32_MAX scaled like the stored coordinates (139050000 reads as
    // 139.05), for both x and y.
    EXPECT_DOUBLE_EQ(HOST(KVR_DIS_GetNodeX)(13, 99), 2147.483647);
    EXPECT_DOUBLE_EQ(HOST(KVR_DIS_GetNodeY)(13, 99), 2147.483647);
    int16_t pref = 0;
    int32_t id = 0;
    EXPECT_EQ(HOST(KVR_DIS_GetNearestNodeByMeter)(&pref, &id, 139.06, 35.06, 50, 0), 1);
    EXPECT_EQ(pref, 47);
    EXPECT_EQ(id, 123456);
    // The point lies 0.0001 degree off 13/4567 in each axis, about 14 m by SquaredMetres. The
    // other added node is 0.0099 degree away in each axis.
    EXPECT_EQ(HOST(KVR_DIS_GetNearestNode)(&pref, &id, 139.0501, 35.0501, 1.0, 0), 1);
    EXPECT_EQ(pref, 13);
    EXPECT_EQ(id, 4567);
}

TEST_F(HostNodes, NearestNodesAreThoseOfABruteForceScan) {
    TestNetwork net = SmallHostNetwork();
    std::mt19937 rng(7);
    // Sixty random nodes fall in a 0.02-degree square from 139.0, 35.0. Queries are drawn from the
    // same square, with radii of 100 to 999 m.
    for (int32_t k = 0; k < 60; ++k)
        net.nodes.push_back({PairCode(14, 1000 + k), static_cast<int32_t>(139000000 + rng() % 20000),
                             static_cast<int32_t>(35000000 + rng() % 20000)});
    UseNetwork(net);
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    for (int query = 0; query < 40; ++query) {
        const double x = 139.0 + (rng() % 20000) / 1e6, y = 35.0 + (rng() % 20000) / 1e6;
        const int32_t radius = 100 + static_cast<int32_t>(rng() % 900);
        SCOPED_TRACE(testing::Message() << x << " " << y << " r " << radius);
        std::vector<std::pair<double, double>> within;  // squared metres, code
        for (const TestNode &n : net.nodes) {
            const double d2 = SquaredMetres(n, x, y);
            // The bound is radius times (radius + 1), not radius squared. For radius 100 that is
            // 10100, so nodes out to about 100.5 m count as found.
            if (d2 < static_cast<double>(radius) * (radius + 1)) within.push_back({d2, n.code});
        }
        // Sorted by squared distance with ties broken by code, so within[0] is the expected
        // nearest node and the first five give the expected list order.
        std::sort(within.begin(), within.end());
        int16_t pref = 0;
        int32_t id = 0;
        const int32_t found = HOST(KVR_DIS_GetNearestNodeByMeter)(&pref, &id, x, y, radius, 0);
        ASSERT_EQ(found, within.empty() ? 0 : 1);
        if (found == 1) {
            EXPECT_EQ(PairCode(pref, id), within[0].second);
        }
        int16_t prefs[5] = {};
        int32_t ids[5] = {};
        const int32_t listed = HOST(KVR_DIS_EnumNearNodes)(5, prefs, ids, x, y, radius, 0);
        ASSERT_EQ(listed, static_cast<int32_t>(std::min<size_t>(5, within.size())));
        for (int32_t k = 0; k < listed; ++k) EXPECT_EQ(PairCode(prefs[k], ids[k]), within[k].second) << k;
    }
}

// The room a caller offers is not taken before looking: the largest room lists
// what lies within the radius, nearest first, also past the first block taken.
TEST_F(HostNodes, NearNodesTakeNoMoreThanTheyFind) {
    TestNetwork net = SmallHostNetwork();
    // 5000 nodes on a 100 by 50 grid, 10 micro-degrees apart (about 0.9 m in x and 1.1 m in y).
    // Every node lies within 2 km of the query point, giving more than 4096 hits.
    for (int32_t k = 0; k < 5000; ++k)
        net.nodes.push_back({PairCode(14, 1000 + k), 139300000 + (k % 100) * 10, 35300000 + (k / 100) * 10});
    UseNetwork(net);
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    const double x = 139.3005, y = 35.3002;
    std::vector<std::pair<double, double>> within;  // squared metres, code
    for (const TestNode &n : net.nodes) {
        const double d2 = SquaredMetres(n, x, y);
        // Here the bound is inclusive at radius squared. Tied distances keep their insertion
        // order, but ties are checked below by distance alone.
        if (d2 <= 2000.0 * 2000.0) within.push_back({d2, n.code});
    }
    std::stable_sort(within.begin(), within.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    ASSERT_GT(within.size(), 4096u);
    // Rooms tested are unbounded, one past a block of 4096, and 3. Each must list min(room,
    // found).
    for (const int32_t room : {INT32_MAX, 4097, 3}) {
        SCOPED_TRACE(room);
        // One slot more than the nodes found, prefilled with -1, so the slot after the last
        // possible entry shows whether anything was written past it.
        std::vector<int16_t> prefs(within.size() + 1, -1);
        std::vector<int32_t> ids(within.size() + 1, -1);
        const int32_t listed = HOST(KVR_DIS_EnumNearNodes)(room, prefs.data(), ids.data(), x, y, 2000, 0);
        ASSERT_EQ(listed, static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(room), within.size())));
        // Equal distances may come in either order: each listed node has the
        // distance of its place, and none comes twice.
        std::map<double, double> distance_of;
        for (const auto &[d2, code] : within) distance_of[code] = d2;
        std::set<double> seen;
        for (int32_t k = 0; k < listed; ++k) {
            const double code = PairCode(prefs[k], ids[k]);
            ASSERT_EQ(distance_of.count(code), 1u) << k;
            ASSERT_EQ(distance_of[code], within[k].first) << k;
            ASSERT_TRUE(seen.insert(code).second) << k;
        }
        EXPECT_EQ(prefs[within.size()], -1);
    }
    // One node at the point itself, however large the room.
    int16_t pref = 0;
    int32_t id = 0;
    // Radius 0 exactly on node 14/1000 lists that one node into a one-slot buffer, though the room
    // offered is INT32_MAX.
    EXPECT_EQ(HOST(KVR_DIS_EnumNearNodes)(INT32_MAX, &pref, &id, 139.3, 35.3, 0, 0), 1);
    EXPECT_EQ(pref, 14);
    EXPECT_EQ(id, 1000);
}

TEST_F(HostNodes, CodesNamingNoPairAreNotHandedOut) {
    TestNetwork net = SmallHostNetwork();
    net.nodes.push_back({PairCode(13, 0) + 5000000000.0, 139500000, 35500000});  // id beyond 32 bits
    // This node sits 0.0001 degree east, about 9 m. Radius 5 therefore sees only the code with no
    // pair, and the query returns 0 with pref untouched. Radius 100 sees both nodes but lists only
    // 13/77.
    net.nodes.push_back({PairCode(13, 77), 139500100, 35500000});
    UseNetwork(net);
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    int16_t pref = -1;
    int32_t id = -1;
    EXPECT_EQ(HOST(KVR_DIS_GetNearestNodeByMeter)(&pref, &id, 139.5, 35.5, 5, 0), 0);
    EXPECT_EQ(pref, -1);
    int16_t prefs[4] = {};
    int32_t ids[4] = {};
    EXPECT_EQ(HOST(KVR_DIS_EnumNearNodes)(4, prefs, ids, 139.5, 35.5, 100, 0), 1);
    EXPECT_EQ(prefs[0], 13);
    EXPECT_EQ(ids[0], 77);
    // No room: nothing written, the library not asked.
    EXPECT_EQ(HOST(KVR_DIS_EnumNearNodes)(0, prefs, ids, 139.5, 35.5, 100, 0), 0);
    // A negative room is refused like zero.
    EXPECT_EQ(HOST(KVR_DIS_EnumNearNodes)(-3, prefs, ids, 139.5, 35.5, 100, 0), 0);
    EXPECT_EQ(HOST(KVR_DIS_GetNearestNodeByMeter)(&pref, &id, 139.5, 35.5, 0, 0), 0);
}

TEST_F(HostNodes, RoadFlagsAndSpeeds) {
    UseNetwork(SmallHostNetwork());
    // Before loading, the highway check gives 0 and the road flag gives -1.
    EXPECT_EQ(HOST(KVR_DIS_IsHighwayNode)(13, 4), 0);  // nothing loaded
    EXPECT_EQ(HOST(KVR_DIS_GetNodeRoadFlag)(13, 4), -1);
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    EXPECT_EQ(HOST(KVR_DIS_GetNodeRoadFlag)(13, 99), -1);
    EXPECT_EQ(HOST(KVR_DIS_GetLinkRoadFlag)(50, 5), 0x01);
    EXPECT_EQ(HOST(KVR_DIS_GetLinkRoadFlag)(50, 6), 0);
    EXPECT_EQ(HOST(KVR_DIS_GetLinkRoadFlag)(50, 99), -1);

    int32_t ab = 0, ba = 0;
    // GetSpeedEx gives both directions of link 50/6. GetSpeed by node pairs gives the same two
    // values, the pair order choosing the direction.
    EXPECT_EQ(HOST(KVR_DIS_GetSpeedEx)(50, 6, 16, &ab, &ba), 1);
    EXPECT_EQ(ab, 600);
    EXPECT_EQ(ba, 400);
    // An unknown link returns 0 and writes -1 into both outputs.
    EXPECT_EQ(HOST(KVR_DIS_GetSpeedEx)(50, 99, 16, &ab, &ba), 0);
    EXPECT_EQ(ab, -1);
    EXPECT_EQ(ba, -1);
    EXPECT_EQ(HOST(KVR_DIS_GetSpeed)(13, 5, 13, 6, 16), 600);
    EXPECT_EQ(HOST(KVR_DIS_GetSpeed)(13, 6, 13, 5, 16), 400);
    // A negative speed changes nothing.
    EXPECT_EQ(HOST(KVR_DIS_ChangeBothSpeed)(50, 6, -1), 1);
    EXPECT_EQ(HOST(KVR_DIS_GetSpeed)(13, 6, 13, 5, 16), 400);
    // The two leading arguments do not matter.
    EXPECT_EQ(HOST(KVR_DIS_ChangeSpeed)(0, 0, 13, 6, 13, 5, 500), HOST(KVR_DIS_ChangeSpeed)(7, -9, 13, 6, 13, 5, 500));
    EXPECT_EQ(HOST(KVR_DIS_GetSpeed)(13, 6, 13, 5, 16), 500);
    // The second speed of -1 leaves that direction alone. Ab becomes 300, and ba keeps the 500
    // that ChangeSpeed from 13/6 to 13/5 set.
    EXPECT_EQ(HOST(KVR_DIS_ChangeBothSpeedEx)(50, 6, 300, -1, 0), 1);
    EXPECT_EQ(HOST(KVR_DIS_GetSpeedEx)(50, 6, 16, &ab, &ba), 1);
    EXPECT_EQ(ab, 300);
    EXPECT_EQ(ba, 500);

    // The IC weight set is read back unchanged.
    EXPECT_EQ(HOST(KVR_DIS_SetICWeight)(1234), 1);
    EXPECT_EQ(HOST(KVR_DIS_GetICWeight)(), 1234);
}

}  // namespace
}  // namespace kvr::test
