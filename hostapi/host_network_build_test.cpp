// Building a network and resuming its one-way records through the host exports:
// the network built from generated MSR sources loads, routes as Boost.Graph over the
// generator's expected graph, and marks as highway nodes those whose links are all
// flagged; the one-way pass resumed on a network built without it gives the files of
// a build with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "builder/jobs.h"
#include "formats/real_code.h"
#include "platform/ini.h"
#include "testing/graphs.h"
#include "testing/host_library.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"
#include "testing/netgen_msr_source.h"
#include "testing/oracle.h"

namespace kvr::test {
namespace {

class HostNetworkBuild : public HostApiTest {};

// Prefecture and id of a 14-digit code.
struct Pair {
    int16_t pref;
    int32_t id;
};
Pair PairOf(int64_t code) { return {static_cast<int16_t>(code / 1000000000000LL), static_cast<int32_t>(code % 1000000000000LL)}; }

TEST_F(HostNetworkBuild, TheBuiltNetworkLoadsRoutesAndKnowsItsHighwayNodes) {
    const std::string root = Path("msr");
    const std::string net_folder = root + "/net";
    std::filesystem::create_directories(net_folder);
    netgen::Options options;
    options.points = 900;
    options.seed = 29;
    options.msrLayout = true;
    const netgen::Network net = netgen::Generate(options);
    netgen::MsrSourceFiles files;
    ASSERT_TRUE(netgen::WriteMsrSources(net, {}, options, {false, {}}, root, net_folder, &files));

    EXPECT_EQ(HOST(KVR_DIS_BuildRoadNetworks400)(nullptr, Path("none.ini").c_str()), 0);
    ASSERT_EQ(HOST(KVR_DIS_BuildRoadNetworks400)(nullptr, files.settings.c_str()), 1);
    ASSERT_EQ(HOST(KVR_DIS_SetWorkDir)(net_folder.c_str()), 1);
    ASSERT_EQ(HOST(KVR_DIS_IsRoadNetworksExist)(net_folder.c_str()), 1);
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);

    // Highway nodes: every link of the node carries a road flag, the dummy links
    // joining twin points (length 0, no flag) left aside.
    std::map<int64_t, bool> all_flagged;
    std::map<int64_t, int32_t> number;  // every node, numbered as the codes sort
    for (const netgen::ExpectedLink &l : net.expected)
        for (const int64_t code : {l.codeA, l.codeB}) {
            number.emplace(code, 0);
            if (l.length == 0 && l.roadFlag == 0) continue;
            auto [at, fresh] = all_flagged.emplace(code, true);
            at->second = at->second && l.roadFlag != 0;
        }
    int highway = 0;
    for (const auto &[code, flagged] : all_flagged) {
        const Pair p = PairOf(code);
        ASSERT_EQ(HOST(KVR_DIS_IsNodeExist)(p.pref, p.id), 1) << code;
        EXPECT_EQ(HOST(KVR_DIS_IsHighwayNode)(p.pref, p.id), flagged ? 1 : 0) << code;
        highway += flagged;
    }
    EXPECT_GT(highway, 0);

    // Routes by time over the expected graph.
    int32_t next = 0;
    for (auto &entry : number) entry.second = next++;
    std::vector<std::vector<SlotDef>> slots(number.size());
    for (const netgen::ExpectedLink &l : net.expected) {
        const int32_t a = number[l.codeA], b = number[l.codeB];
        if (l.timeAB != netgen::kNotSlotted) slots[a].push_back({b, static_cast<uint16_t>(l.timeAB), l.length});
        if (l.timeBA != netgen::kNotSlotted) slots[b].push_back({a, static_cast<uint16_t>(l.timeBA), l.length});
    }
    const Graph graph = GraphOf(slots);
    std::vector<int64_t> code_of(number.size());
    for (const auto &[code, n] : number) code_of[n] = code;
    std::mt19937 rng(3);
    int reached = 0;
    for (int k = 0; k < 12; ++k) {
        const int32_t from = static_cast<int32_t>(rng() % number.size());
        const std::vector<uint64_t> best = LexicographicCosts(graph, from, true, 0, 0);
        const Pair a = PairOf(code_of[from]);
        ASSERT_EQ(HOST(KVR_DIS_CalcFullRoute)(a.pref, a.id, 0), 1);
        for (int32_t to = 0; to < graph.count; to += 37) {
            const Pair b = PairOf(code_of[to]);
            EXPECT_EQ(HOST(KVR_DIS_GetCalcDSecTime)(b.pref, b.id),
                      best[to] == UINT64_MAX ? -1 : static_cast<int32_t>(best[to] >> 32));
            reached += best[to] != UINT64_MAX;
        }
    }
    EXPECT_GT(reached, 10);
}

TEST_F(HostNetworkBuild, ResumedOneWaysGiveTheFilesOfABuildWithThem) {
    // The same KVR sources built twice, the second time without the one-way pass.
    netgen::Options options;
    options.points = 700;
    options.seed = 31;
    const netgen::Network net = netgen::Generate(options);
    const netgen::Extras extras = netgen::GenerateExtras(net, options);
    ASSERT_FALSE(extras.oneWays.empty());
    std::string folders[2];
    for (int without = 0; without < 2; ++without) {
        const std::string root = Path(without ? "without" : "with");
        folders[without] = root + "/net";
        std::filesystem::create_directories(folders[without]);
        netgen::KvrSourceFiles files;
        ASSERT_TRUE(netgen::WriteKvrSources(net, extras, options, {false, false, netgen::SourceDefect::kNone}, root,
                                            folders[without], &files));
        if (without) {
            ASSERT_TRUE(plat::WritePrivateProfileString("TUKOUJ", "NOTADDONEWAY", "1", files.settings.c_str()));
        }
        ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1);
    }
    const auto file = [](const std::string &folder) { return weq::test::ReadAll(folder + "/mapcalc.dat"); };
    ASSERT_NE(file(folders[0]), file(folders[1]));

    EXPECT_EQ(HOST(KVR_DIS_ResumeOneWayInfo)(nullptr), 0);  // no work folder yet
    ASSERT_EQ(HOST(KVR_DIS_SetWorkDir)(folders[1].c_str()), 1);
    ASSERT_EQ(HOST(KVR_DIS_ResumeOneWayInfo)(nullptr), 1);
    EXPECT_TRUE(file(folders[0]) == file(folders[1]));
    for (const auto &entry : std::filesystem::directory_iterator(folders[0])) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(weq::test::ReadAll(entry.path().string()) == weq::test::ReadAll(folders[1] + "/" + name)) << name;
    }
}

}  // namespace
}  // namespace kvr::test
