// The reached-range points the library gives against the scan over every node
// and link that defines them, on a generated network with shapes: after random
// searches (both keys, limits, targets, the reverse network, link masks,
// traffic rules), for random limits of every kind and every flag, counted and
// fetched into arrays of several sizes, with shapes read from the file and held
// in memory. A count followed by a fetch is also checked across the changes
// that may come between them: a speed change and a new search.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "builder/jobs.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/range_points.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

class RangePointsFast : public RoadnetTest {
protected:
    // A network of generated KVR sources with shapes, built once per test.
    std::string Build() {
        const std::string root = Folder("range");
        std::filesystem::create_directories(root + "/net");
        netgen::Options options;
        options.points = 800;
        options.seed = 17;
        const netgen::Network net = netgen::Generate(options);
        netgen::Extras extras = netgen::GenerateExtras(net, options);
        netgen::KvrSourceFiles files;
        EXPECT_TRUE(netgen::WriteKvrSources(net, extras, options, {false, true, netgen::SourceDefect::kNone}, root,
                                            root + "/net", &files));
        EXPECT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1);
        for (const auto &link : net.links) link_codes_.push_back(link.linkCode);
        return root + "/net";
    }

    // The points of both ways, counted and fetched; the fast one first, so that
    // what it keeps between calls is what is checked.
    void Compare(LibObject *o, int32_t limit, int32_t kind, uint32_t flags, int32_t capacity, const std::string &what) {
        SCOPED_TRACE(what + " limit " + std::to_string(limit) + " kind " + std::to_string(kind) + " flags " +
                     std::to_string(flags) + " capacity " + std::to_string(capacity));
        const int32_t count = DDIJ_GetRangePoints(o, limit, kind, flags, 0, nullptr);
        std::vector<double> fast(2 * static_cast<size_t>(std::max(capacity, 1)) + 2, -7.0);
        std::vector<double> scan(fast.size(), -7.0);
        const int32_t got = DDIJ_GetRangePoints(o, limit, kind, flags, capacity, fast.data());
        EXPECT_EQ(count, reference::DDIJ_GetRangePoints(o, limit, kind, flags, 0, nullptr));
        EXPECT_EQ(got, reference::DDIJ_GetRangePoints(o, limit, kind, flags, capacity, scan.data()));
        EXPECT_EQ(fast, scan);  // bit for bit, and nothing written past the points
        compared_ += count > 0;
    }

    std::vector<double> link_codes_;
    int compared_ = 0;
};

TEST_F(RangePointsFast, SameAsTheScan) {
    const std::string folder = Build();
    struct Mode {
        const char *name;
        uint32_t mode;
    };
    // Shapes and link tables kept open, in memory, and the traffic-rule records.
    for (const Mode &m : {Mode{"file", 0x1000}, Mode{"memory", 0x1800}, Mode{"traffic rules", 0x2000}}) {
        SCOPED_TRACE(m.name);
        LibObject *o = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder.c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o, m.mode), 1) << LogText();
        ASSERT_NE(o->lpShape, nullptr);
        std::mt19937 rng(5);
        auto node_code = [&] { return DDIJ_GetRealNodeCode(o, static_cast<int32_t>(rng() % o->lnCalcNode)); };
        const uint32_t calc_flags[] = {0, 0x1000, 0x01, 0x1004};
        const uint32_t point_flags[] = {0, 0x10, 0x20, 0x30, 0x31, 0x1030};
        for (int round = 0; round < 15; ++round) {
            const double from = node_code();
            const uint32_t cf = calc_flags[rng() % 4];
            switch (rng() % 6) {
                case 0: KVR50_DDIJ_CalcFullRoute(o, from, cf); break;
                case 1: KVR50_DDIJ_CalcFullRouteDist(o, from, cf); break;
                case 2: KVR50_DDIJ_CalcFullRouteEx(o, from, 5 + rng() % 40, cf); break;
                case 3: KVR50_DDIJ_CalcFullRouteDistEx(o, from, 2000 + rng() % 30000, cf); break;
                case 4: KVR50_DDIJ_CalcRoute(o, from, node_code(), cf); break;
                case 5: KVR50_DDIJ_CalcRouteTrf(o, from, node_code(), cf & 0xFF); break;
            }
            for (int ask = 0; ask < 4; ++ask) {
                const int32_t kind = static_cast<int32_t>(rng() % 4);
                const int32_t limit = kind == 2   ? static_cast<int32_t>(rng() % 60) - 2
                                      : kind == 3 ? static_cast<int32_t>(rng() % 40000) - 100
                                                  : static_cast<int32_t>(rng() % 30000) - 100;
                const int32_t capacities[] = {0, 1, 37, 100000};
                Compare(o, limit, kind, point_flags[rng() % 6], capacities[rng() % 4], "round " + std::to_string(round));
            }
            // Between a count and its fetch: a speed change on a link, then a new search.
            const int32_t limit = 5 + static_cast<int32_t>(rng() % 30);
            const int32_t before = DDIJ_GetRangePoints(o, limit, 2, 0x30, 0, nullptr);
            ASSERT_EQ(before, reference::DDIJ_GetRangePoints(o, limit, 2, 0x30, 0, nullptr));
            // A link at the origin, so that the fractions along reached links change.
            const int32_t origin = o->lnFromNode;
            const int32_t link = origin >= 0 ? LNK_GetLinkBetweenNodes(o, origin, o->lpCalcNode[origin].neighbour[0]) : -1;
            const double code = link >= 0 ? LNK_GetRealLinkCode(o, link) : link_codes_[rng() % link_codes_.size()];
            KVR50_ADMN_ChangeBothSpeed(o, code, 1 + static_cast<int32_t>(rng() % 80), 0);
            Compare(o, limit, 2, 0x30, 100000, "after a speed change");
            KVR50_DDIJ_CalcFullRoute(o, node_code(), 0);
            Compare(o, limit, 2, 0x30, 100000, "after a new search");
        }
        KVR50_ADMN_DeleteLibObject(o);
    }
    EXPECT_GT(compared_, 40) << "too few answers with points to compare";
}

}  // namespace
}  // namespace kvr::test
