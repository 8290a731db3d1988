// A network built from generated MSR source files with one call, loaded and asked
// for routes: times and distances are Boost.Graph's least costs over the
// generator's expected graph.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "KVRLIB40.h"
#include "builder/jobs.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "testing/graphs.h"
#include "testing/netgen.h"
#include "testing/netgen_msr_source.h"
#include "testing/oracle.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

// Checks, for each of the two code lengths, a full build against an independent oracle. It
// generates a 1500-point network with a fixed seed, writes it as MSR source files into its own
// folder, and runs the full MSR build entry on the written settings file. A new object is pointed
// at the built folder and loads the ordinary records (0x1000). The expected links are then rebuilt
// as a graph in internal numbering: each link's two codes are mapped through
// DDIJ_GetInternalNodeCode, and one slot is added per direction not marked kNotSlotted.
// Twenty-five node pairs from a seeded mt19937 are routed, and LexicographicCosts gives each
// target a 64-bit cost whose high 32 bits must equal the route time and whose low 32 bits must
// equal the distance. UINT64_MAX marks a target that CalcRoute must report as unreachable. More
// than five pairs must be reachable, and the object is unloaded and deleted after each code
// length.
class MsrBuildRoutes : public RoadnetTest {};

TEST_F(MsrBuildRoutes, RoutesEqualTheLeastCostsOfTheExpectedGraph) {
    for (int32_t cl : {kCodeLength14, kCodeLength18}) {
        SCOPED_TRACE(cl);
        const std::string root = Folder("msr" + std::to_string(cl));
        std::filesystem::create_directories(root + "/net");
        netgen::Options options;
        options.points = 1500;
        options.seed = 23;
        options.codeLength = cl;
        options.msrLayout = true;
        const netgen::Network net = netgen::Generate(options);
        netgen::MsrSourceFiles files;
        ASSERT_TRUE(netgen::WriteMsrSources(net, {}, options, {cl == kCodeLength18, {}}, root, root + "/net", &files));
        // What KVR_CMP_BuildRoadNetworks400 runs.
        ASSERT_EQ(RunBuildEntry(BuildEntry::kFullMsr, nullptr, files.settings.c_str()), 1);

        LibObject *o = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, (root + "/net").c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1);
        std::vector<std::vector<SlotDef>> slots(static_cast<size_t>(o->lnCalcNode));
        for (const netgen::ExpectedLink &l : net.expected) {
            const int32_t a = DDIJ_GetInternalNodeCode(o, MakeCode(l.codeA, cl), nullptr);
            const int32_t b = DDIJ_GetInternalNodeCode(o, MakeCode(l.codeB, cl), nullptr);
            ASSERT_TRUE(a >= 0 && b >= 0);
            if (l.timeAB != netgen::kNotSlotted)
                slots[a].push_back({b, static_cast<uint16_t>(l.timeAB), l.length});
            if (l.timeBA != netgen::kNotSlotted)
                slots[b].push_back({a, static_cast<uint16_t>(l.timeBA), l.length});
        }
        const Graph graph = GraphOf(slots);
        std::mt19937 rng(5);
        int reached = 0;
        for (int pair = 0; pair < 25; ++pair) {
            const int32_t from = static_cast<int32_t>(rng() % o->lnCalcNode);
            const int32_t to = static_cast<int32_t>(rng() % o->lnCalcNode);
            const std::vector<uint64_t> best = LexicographicCosts(graph, from, true, 0, 0);
            const double a = DDIJ_GetRealNodeCode(o, from), b = DDIJ_GetRealNodeCode(o, to);
            const bool reachable = best[to] != UINT64_MAX;
            ASSERT_EQ(KVR50_DDIJ_CalcRoute(o, a, b, 0), reachable ? 1 : 0);
            if (!reachable) continue;
            ++reached;
            EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTime(o, b), static_cast<int32_t>(best[to] >> 32));
            EXPECT_EQ(KVR50_DDIJ_GetCalcDistance(o, b), static_cast<int32_t>(best[to] & 0xFFFFFFFF));
        }
        EXPECT_GT(reached, 5);
        KVR50_DDIJ_UnloadRoadNetworks(o);
        KVR50_ADMN_DeleteLibObject(o);
    }
}

}  // namespace
}  // namespace kvr::test
