// A network built from generated KVR source files with one call, loaded and asked
// for routes: the costs are the least ones of the generator's expected graph, and
// the loaded object's shapes run along the route between its nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "KVRLIB40.h"
#include "builder/jobs.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/shape_files.h"
#include "testing/generated_network.h"
#include "testing/roadnet_test.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"

namespace kvr::test {
namespace {

class KvrBuildRoutes : public RoadnetTest {};

TEST_F(KvrBuildRoutes, RoutesOfANetworkBuiltFromKvrSources) {
    struct Case {
        const char *name;
        bool mif;
    };
    for (const Case &c : {Case{"csv", false}, Case{"mif", true}}) {
        SCOPED_TRACE(c.name);
        const std::string root = Folder(c.name);
        std::filesystem::create_directories(root + "/net");
        netgen::Options options;
        options.points = 1500;
        options.seed = 21;
        const netgen::Network net = netgen::Generate(options);
        netgen::Extras extras = netgen::GenerateExtras(net, options);
        extras.oneWays.clear();  // the expected graph knows no one-way rows
        netgen::KvrSourceFiles files;
        ASSERT_TRUE(netgen::WriteKvrSources(net, extras, options, {c.mif, true, netgen::SourceDefect::kNone}, root,
                                            root + "/net", &files));
        // What KVR_CMP_BuildRoadNetworksEx runs.
        ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1);

        LibObject *o = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, (root + "/net").c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1);
        ASSERT_NE(o->lpShape, nullptr) << "the loader opens the shape files it finds";
        std::mt19937 rng(9);
        int reached = 0;
        for (int pair = 0; pair < 25; ++pair) {
            const int32_t from = static_cast<int32_t>(rng() % o->lnCalcNode);
            const int32_t to = static_cast<int32_t>(rng() % o->lnCalcNode);
            const std::vector<uint64_t> best = LexicographicCosts(o->lnCalcNode, ExpectedEdges(net, o), from, true);
            const double a = DDIJ_GetRealNodeCode(o, from), b = DDIJ_GetRealNodeCode(o, to);
            const bool reachable = best[to] != UINT64_MAX;
            ASSERT_EQ(KVR50_DDIJ_CalcRoute(o, a, b, 0), reachable ? 1 : 0);
            if (!reachable) continue;
            ++reached;
            EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTime(o, b), static_cast<int32_t>(best[to] >> 32));
            EXPECT_EQ(KVR50_DDIJ_GetCalcDistance(o, b), static_cast<int32_t>(best[to] & 0xFFFFFFFF));
        }
        EXPECT_GT(reached, 5);
        // Each link's shape ends at its nodes' positions, oriented from either end.
        for (size_t k = 0; k < net.links.size(); k += 97) {
            ShapePoint points[8];
            const int32_t n = SHAPE_GetLinkShape(net.links[k].linkCode, 8, points, o->lpShape);
            ASSERT_GE(n, 3);
            const int32_t na = DDIJ_GetInternalNodeCode(o, net.links[k].nodeCodeA, nullptr);
            if (na < 0) continue;
            const double x = o->lpNodeLoc[na].x / 1e6, y = o->lpNodeLoc[na].y / 1e6;
            std::reverse(points, points + n);
            SHAPE_OrientShape(x, y, n, points);
            EXPECT_EQ(points[0].x / 1e6, x);
            EXPECT_EQ(points[0].y / 1e6, y);
        }
        // An attached object reads the same shapes through a state of its own,
        // and closing it leaves the source's shapes alone.
        LibObject *attached = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(attached, o), 1);
        ASSERT_NE(attached->lpShape, nullptr);
        EXPECT_NE(attached->lpShape, o->lpShape);
        ShapePoint mine[8], theirs[8];
        EXPECT_EQ(SHAPE_GetLinkShape(net.links[0].linkCode, 8, mine, attached->lpShape),
                  SHAPE_GetLinkShape(net.links[0].linkCode, 8, theirs, o->lpShape));
        EXPECT_EQ(KVR50_ADMN_DeleteLibObject(attached), 1);
        EXPECT_GE(SHAPE_GetLinkShape(net.links[0].linkCode, 8, theirs, o->lpShape), 3);
        KVR50_DDIJ_UnloadRoadNetworks(o);
        EXPECT_EQ(o->lpShape, nullptr);
        KVR50_ADMN_DeleteLibObject(o);
    }
}

}  // namespace
}  // namespace kvr::test
