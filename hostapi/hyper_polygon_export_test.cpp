// KVR_DIS_MakeHyperPolygon through the loaded host library on a generated
// network, loaded normal and for traffic rules, after searches by time and by
// distance: the outline equals the literal hyper walk's over the same tree made
// in this process. A room too small gives 0 with the array untouched; no network
// and NULL arguments give 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "hostapi/hyper_polygon.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "testing/generated_network.h"
#include "testing/route_tree_costs.h"
#include "testing/host_library.h"

namespace kvr::test {
namespace {

using Getter = TreeCostGetter;

class HostHyperPolygon : public HostApiTest {};

// Each row builds one route tree twice, in the host library through the HOST exports and in the
// local object o loaded from the same folder, and then checks that the host's outline equals
// MakeHyperPolygon over the local tree with the literal kernel. trf picks the traffic-rules load
// and search, byDistanceSearch picks the distance search, distTrf and byDistance are passed to the
// export as the cost selection, and getter reads the matching cost from the local tree.
TEST_F(HostHyperPolygon, SameAsTheLiteralWalkOverTheSameTree) {
    const std::string folder = Path("gen");
    ASSERT_TRUE(BuildGeneratedNetwork(folder, 2500, 14, 7));
    ASSERT_EQ(HOST(KVR_DIS_SetWorkDir)(folder.c_str()), 1);
    struct Row {
        bool trf, byDistanceSearch;
        int32_t distTrf, byDistance;
        Getter getter;
    } rows[] = {
        {false, false, 0, 0, KVR50_DDIJ_GetCalcDSecTimeInt},
        {false, false, 0, 1, KVR50_DDIJ_GetCalcDistanceInt},
        {false, true, 0, 1, KVR50_DDIJ_GetCalcDistanceInt},
        {true, false, 0, 0, KVR50_DDIJ_GetCalcDSecTimeIntTrf},
        {true, true, 1, 1, KVR50_DDIJ_GetCalcDistanceIntDistTrf},
    };
    int walked = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.trf ? "traffic rules" : "normal") + (row.byDistanceSearch ? ", by distance" : ", by time") +
                     ", cost by " + (row.byDistance ? "distance" : "time"));
        LibObject *o = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder.c_str()), 1);
        // The local load flag follows trf, so that it matches the host load on the next line; both
        // trees must come from the same kind of network.
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o, row.trf ? 0x2000 : 0x1000), 1);
        ASSERT_EQ(row.trf ? HOST(KVR_DIS_LoadRoadNetworksTrf)() : HOST(KVR_DIS_LoadRoadNetworks)(), 1);
        // The origin is node 1234 taken modulo the node count. Its code is split into a high part
        // and a remainder at 1e12: for example, 13000000000042 gives pref 13 and id 42, which is
        // the pair form the host exports take.
        const double code = DDIJ_GetRealNodeCode(o, 1234 % o->lnCalcNode);
        const auto pref = static_cast<int16_t>(code / 1e12);
        const auto id = static_cast<int32_t>(code - pref * 1e12);
        ASSERT_EQ(row.byDistanceSearch ? HOST(KVR_DIS_CalcFullRouteDist)(pref, id, 0) : HOST(KVR_DIS_CalcFullRoute)(pref, id, 0),
                  1);
        // The local search mirrors the host search chosen above, so that both trees have the same
        // origin and the same cost kind.
        const int32_t here = !row.trf ? (row.byDistanceSearch ? KVR50_DDIJ_CalcFullRouteDist(o, code, 0)
                                                              : KVR50_DDIJ_CalcFullRoute(o, code, 0))
                                      : (row.byDistanceSearch ? KVR50_DDIJ_CalcRouteDistTrf(o, code, -1.0, 0)
                                                              : KVR50_DDIJ_CalcRouteTrf(o, code, -1.0, 0));
        ASSERT_EQ(here, 1);
        TreeCosts costs(o, row.getter);
        std::vector<int32_t> sorted;
        // A negative cost marks a node the search did not reach. Only reached costs are collected
        // and sorted, so that the ranges below can be taken from the order of costs.
        for (int32_t v = 0; v < o->lnCalcNode; ++v) {
            if (costs.Cost(v) >= 0) sorted.push_back(costs.Cost(v));
        }
        std::sort(sorted.begin(), sorted.end());
        // More than 400 reached nodes are needed because sorted[399] is read for the larger range.
        ASSERT_GT(sorted.size(), 400u);
        for (const size_t size : {30u, 400u}) {  // the hull, the hyper polygon
            // The range is the 30th or 400th smallest cost, so at least that many nodes lie within
            // it, and more when costs tie.
            const int32_t range = sorted[size - 1];
            int32_t want_count = 5000;
            // Both buffers hold 10000 doubles with room declared for 5000 points. They are
            // prefilled with the same sentinel and compared whole, so the tail beyond count must
            // stay untouched in both.
            std::vector<double> want(10000, -9.0);
            ASSERT_EQ(MakeHyperPolygon(o, o->lnCalcNode, o->lnLinkNode, costs, range, &want_count, want.data(),
                                       HyperKernel::kLiteral),
                      1);
            int32_t count = 5000;
            std::vector<double> got(10000, -9.0);
            ASSERT_EQ(HOST(KVR_DIS_MakeHyperPolygon)(pref, id, range, row.trf, row.distTrf, row.byDistance, &count,
                                                     got.data()),
                      1);
            ASSERT_EQ(count, want_count);
            EXPECT_EQ(got, want);
            // Only the 400-node range is counted, and only when its outline has more than 30
            // points. The final EXPECT_GT then shows that at least one row produced an outline
            // longer than the small case.
            walked += size == 400u && count > 30;
            // Room for one point less: nothing written.
            int32_t small = count - 1;
            // With room for one point fewer than the outline needs, the export must return 0,
            // leave *count as it was and write nothing. A different sentinel (-7.0) makes any
            // write visible.
            std::vector<double> untouched(10000, -7.0);
            EXPECT_EQ(HOST(KVR_DIS_MakeHyperPolygon)(pref, id, range, row.trf, row.distTrf, row.byDistance, &small,
                                                     untouched.data()),
                      0);
            EXPECT_EQ(small, count - 1);
            EXPECT_EQ(untouched, std::vector<double>(10000, -7.0));
        }
        KVR50_ADMN_DeleteLibObject(o);
    }
    EXPECT_GT(walked, 0);
}

// The first call comes before any network is loaded and must fail without touching count. After
// the small network is loaded and a tree is built, a NULL count or a NULL xy each give 0 and log
// the same line.
TEST_F(HostHyperPolygon, NoNetworkAndNullArguments) {
    int32_t count = 10;
    std::vector<double> xy(20, -7.0);
    EXPECT_EQ(HOST(KVR_DIS_MakeHyperPolygon)(13, 1, 1000, 0, 0, 0, &count, xy.data()), 0);
    EXPECT_EQ(count, 10);
    UseNetwork(SmallHostNetwork());
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    ASSERT_EQ(HOST(KVR_DIS_CalcFullRoute)(13, 1, 0), 1);
    EXPECT_EQ(HOST(KVR_DIS_MakeHyperPolygon)(13, 1, 100000, 0, 0, 0, nullptr, xy.data()), 0);
    EXPECT_EQ(HOST(KVR_DIS_MakeHyperPolygon)(13, 1, 100000, 0, 0, 0, &count, nullptr), 0);
    EXPECT_NE(VelmoranLog().find("KVR_DIS_MakeHyperPolygon: NULL argument"), std::string::npos);
    // Seven nodes within range: their convex hull.
    ASSERT_EQ(HOST(KVR_DIS_MakeHyperPolygon)(13, 1, 100000, 0, 0, 0, &count, xy.data()), 1);
    // A convex hull of seven nodes needs at least three points.
    EXPECT_GE(count, 3);
}

}  // namespace
}  // namespace kvr::test
