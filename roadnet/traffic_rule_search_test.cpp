// Traffic-rule searches: prohibitions obeyed, equality with the ordinary search
// when there are none, the trace, and the calls through the exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/search_kernels.h"
#include "testing/graphs.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"
#include "roadnet/traffic_rule_search.h"

namespace kvr::test {
namespace {

struct TrfRun {
    int32_t code;
    std::vector<TrfSearchRecord> rec;
    std::vector<uint32_t> labels;
};

TrfRun RunTrf(const Graph &g, const std::vector<uint8_t> &rules, int32_t origin, int32_t target, bool byTime,
              const uint8_t *nodeAttribute = nullptr) {
    TrfRun r{0, std::vector<TrfSearchRecord>(g.count), std::vector<uint32_t>(64 * static_cast<size_t>(g.count))};
    DijPrepareTrfCounts(g.count, g.adjacency.data(), rules.data(), r.rec.data());
    r.code = (byTime ? DijSearchTimeTrf : DijSearchDistTrf)(origin, target, g.count, g.adjacency.data(), rules.data(),
                                                            nodeAttribute, r.rec.data(), r.labels.data());
    return r;
}

int FirstSlotTo(const CalcNode &n, int32_t to) {
    for (int k = 0; k < kSlotCount; ++k) {
        if (n.neighbour[k] == to) return k;
    }
    return -1;
}

// Prohibits at node n, after arriving from `from`, the exit to `to`.
void Prohibit(const Graph &g, std::vector<uint8_t> &rules, int32_t n, int32_t from, int32_t to) {
    const int s = FirstSlotTo(g.adjacency[n], from);
    const int k = FirstSlotTo(g.adjacency[n], to);
    ASSERT_GE(s, 0);
    ASSERT_GE(k, 0);
    rules[8 * static_cast<size_t>(n) + s] |= static_cast<uint8_t>(0x80 >> k);
}

TEST(TrafficRuleSearch, WithoutRulesTheLabelsAreTheOrdinaryCosts) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        const Graph g = GridGraph(seed, 12 + static_cast<int32_t>(seed % 7), 9);
        const std::vector<uint8_t> rules(8 * static_cast<size_t>(g.count), 0);
        const int32_t origin = static_cast<int32_t>((seed * 37) % g.count);
        for (const bool byTime : {true, false}) {
            const TrfRun t = RunTrf(g, rules, origin, -1, byTime);
            EXPECT_EQ(t.code, 1);
            std::vector<CalcBuffer> rec(g.count);
            std::vector<uint32_t> second(g.count);
            if (byTime) {
                DijSearchTimeAll(origin, g.count, g.adjacency.data(), nullptr, g.calcAttribute.data(), rec.data(),
                                 second.data(), 0, 0);
            } else {
                DijSearchDistAll(origin, g.count, g.adjacency.data(), g.calcAttribute.data(), rec.data(),
                                 second.data(), 0, 0);
            }
            for (int32_t v = 0; v < g.count; ++v) {
                ASSERT_EQ(t.rec[v].allowance, 0);
                ASSERT_EQ(DijMinTrfLabel(t.labels.data(), v), rec[v].cost) << "seed " << seed << " node " << v;
            }
        }
    }
}

// Every step of every traced route is allowed by the rules, and the trace adds
// up to the node's least label.
TEST(TrafficRuleSearch, TracedRoutesObeyEveryProhibition) {
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        const Graph g = GridGraph(seed, 10, 8);
        std::mt19937_64 rng(seed);
        std::vector<uint8_t> rules(8 * static_cast<size_t>(g.count), 0);
        for (uint8_t &r : rules) {
            if (rng() % 6 == 0) r = static_cast<uint8_t>(1u << (rng() % 8));
        }
        const int32_t origin = static_cast<int32_t>(rng() % g.count);
        for (const bool byTime : {true, false}) {
            const TrfRun t = RunTrf(g, rules, origin, -1, byTime);
            for (int32_t v = 0; v < g.count; ++v) {
                const int32_t least = DijMinTrfLabel(t.labels.data(), v);
                if (least == kUnreachedCost) continue;
                std::vector<int32_t> route(64 * static_cast<size_t>(g.count));
                int32_t count = static_cast<int32_t>(route.size());
                const int32_t sum =
                    DijTraceTrfRoute(g.adjacency.data(), t.labels.data(), origin, v, &count, route.data(), !byTime);
                const std::string where = "seed " + std::to_string(seed) + " node " + std::to_string(v);
                ASSERT_EQ(route[0], origin) << where;
                ASSERT_EQ(route[count - 1], v) << where;
                ASSERT_EQ(sum, least) << where;
                for (int32_t i = 1; i + 1 < count; ++i) {
                    const CalcNode &b = g.adjacency[route[i]];
                    const int s = FirstSlotTo(b, route[i - 1]);
                    bool allowed = false;
                    for (int k = 0; k < kSlotCount && !allowed; ++k) {
                        allowed = b.neighbour[k] == route[i + 1] && b.time[k] != kNoPassageTime &&
                                  (rules[8 * static_cast<size_t>(route[i]) + s] & (0x80 >> k)) == 0;
                    }
                    ASSERT_TRUE(allowed) << where << " step " << i;
                }
            }
        }
    }
}

// A 3 x 2 grid: 0 1 2 over 3 4 5. Coming from 0, node 1 may not be left to 4:
// the route 0 -> 4 takes 0 -> 3 -> 4 although 0 -> 1 -> 4 is as short.
TEST(TrafficRuleSearch, ProhibitedTurnTakesTheDearerWayAndKeepsTheCheapArrival) {
    const Graph g = GraphOf({{{1, 10, 10}, {3, 12, 12}},
                             {{0, 10, 10}, {2, 10, 10}, {4, 1, 1}},
                             {{1, 10, 10}, {5, 10, 10}},
                             {{0, 12, 12}, {4, 10, 10}},
                             {{1, 1, 1}, {3, 10, 10}, {5, 10, 10}},
                             {{2, 10, 10}, {4, 10, 10}}});
    std::vector<uint8_t> rules(8 * 6, 0);
    Prohibit(g, rules, 1, 0, 4);
    const TrfRun t = RunTrf(g, rules, 0, 4, true);
    EXPECT_EQ(t.code, 1);
    EXPECT_EQ(DijMinTrfLabel(t.labels.data(), 4), 22);
    EXPECT_EQ(DijMinTrfLabel(t.labels.data(), 1), 10);
    int32_t route[8];
    int32_t count = 8;
    EXPECT_EQ(DijTraceTrfRoute(g.adjacency.data(), t.labels.data(), 0, 4, &count, route, 0), 22);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(route[1], 3);
    // Node 1 had a prohibition, so it got an allowance.
    EXPECT_GT(t.rec[1].allowance, 0);
    // Keeping out of attributed nodes: from 2 to 3 with node 4 closed the route
    // goes round through 1 and 0.
    const uint8_t attributes[6] = {0, 0, 0, 0, 1, 0};
    const TrfRun closed = RunTrf(g, rules, 2, 3, true, attributes);
    EXPECT_EQ(DijMinTrfLabel(closed.labels.data(), 4), kUnreachedCost);
    EXPECT_EQ(DijMinTrfLabel(closed.labels.data(), 3), 32);
    EXPECT_EQ(DijMinTrfLabel(RunTrf(g, rules, 2, 3, true).labels.data(), 3), 21);
}

TEST(TrafficRuleSearch, EdgeCases) {
    // 0 <-> 1, and 1 -> 2 one way without a slot back at 2: 2 has no arrival code.
    const Graph g = GraphOf({{{1, 5, 5}}, {{0, 5, 5}, {2, 5, 5}}, {{3, 5, 5}}, {{2, 5, 5}}});
    const std::vector<uint8_t> rules(8 * 4, 0);
    const TrfRun all = RunTrf(g, rules, 0, -1, true);
    EXPECT_EQ(all.code, 1);
    EXPECT_EQ(DijMinTrfLabel(all.labels.data(), 1), 5);
    EXPECT_EQ(DijMinTrfLabel(all.labels.data(), 2), kUnreachedCost);
    EXPECT_EQ(RunTrf(g, rules, 0, 3, true).code, 0);
    EXPECT_EQ(RunTrf(g, rules, 0, 0, true).code, 1);
    EXPECT_EQ(RunTrf(g, rules, -1, 1, true).code, 0);
    EXPECT_EQ(RunTrf(g, rules, 4, 1, true).code, 0);
    // The trace of the origin itself, and of a node without a label.
    int32_t route[4];
    int32_t count = 4;
    EXPECT_EQ(DijTraceTrfRoute(g.adjacency.data(), all.labels.data(), 0, 0, &count, route, 0), 0);
    EXPECT_EQ(count, 1);
    count = 4;
    EXPECT_EQ(DijTraceTrfRoute(g.adjacency.data(), all.labels.data(), 0, 3, &count, route, 0), kUnreachedCost);
    EXPECT_EQ(count, 1);
    // Origins whose slots do not lead anywhere.
    const Graph closed = GraphOf({{{1, kNoPassageTime, 5}}, {{0, 5, 5}}});
    EXPECT_EQ(RunTrf(closed, std::vector<uint8_t>(16, 0), 0, -1, true).code, 0);
    const Graph loop = GraphOf({{{0, 5, 5}}, {}});
    EXPECT_EQ(RunTrf(loop, std::vector<uint8_t>(16, 0), 0, -1, true).code, 0);
}

// Through the exports on a written 4 x 3 grid with a prohibition at node 5.
class TrfRoutes : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        const TestNetwork net = GridNetwork(4, 3);
        WriteNetwork(Folder("grid"), net);
        const auto slots = SlotsOf(net);
        std::vector<uint8_t> rules(8 * net.nodes.size(), 0);
        // Node 5 (second row): coming from 4, leaving to 6 (straight on) is prohibited.
        auto slot = [&](int32_t n, int32_t to) {
            for (size_t k = 0; k < slots[n].size(); ++k) {
                if (slots[n][k].neighbour == to) return static_cast<int>(k);
            }
            return -1;
        };
        rules[8 * 5 + slot(5, 4)] |= static_cast<uint8_t>(0x80 >> slot(5, 6));
        WriteBytes(Folder("grid") + "/maprule.dat", rules.data(), rules.size());
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, Folder("grid").c_str()), 1);
        for (const TestNode &n : net.nodes) codes_.push_back(n.code);
    }
    void TearDown() override {
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    LibObject *o_ = nullptr;
    double code_(int32_t node) const { return codes_[static_cast<size_t>(node)]; }
    std::vector<double> codes_;
};

TEST_F(TrfRoutes, RoutesAndGettersFollowTheRules) {
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x2000), 1) << LogText();
    const int32_t t = SlotTime(100, 600);
    // 4 -> 7 along the row would go straight through 5 and 6; it must step aside.
    ASSERT_EQ(KVR50_DDIJ_CalcRouteTrf(o_, code_(4), code_(7), 0), 1);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeTrf(o_, code_(7)), 5 * t);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeIntTrf(o_, 7), 5 * t);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceTrf(o_, code_(7)), 500);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceIntTrf(o_, 7), 500);
    EXPECT_EQ(KVR50_DDIJ_GetCalcTimeTrf(o_, code_(7)), static_cast<int32_t>(5 * t / 600.0 + 0.5));
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeTrf(o_, code_(5)), t);
    EXPECT_EQ(o_->unModeFlag & 0x4000u, 0x4000u);
    uint32_t time = 0, dist = 0;
    EXPECT_EQ(KVR50_DDIJ_GetRoadFlagTimeDist(o_, code_(7), &time, &dist, 0x100, 0x80), 1);
    EXPECT_EQ(time, static_cast<uint32_t>(5 * t));
    EXPECT_EQ(dist, 500u);

    // By distance: the least label is metres, the traced time tenths of a second.
    ASSERT_EQ(KVR50_DDIJ_CalcRouteDistTrf(o_, code_(4), code_(7), 0), 1);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceDistTrf(o_, code_(7)), 500);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceIntDistTrf(o_, 7), 500);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeDistTrf(o_, code_(7)), 5 * t);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeIntDistTrf(o_, 7), 5 * t);
    EXPECT_EQ(KVR50_DDIJ_GetCalcTimeDistTrf(o_, code_(7)), static_cast<int32_t>(5 * t / 600.0 + 0.5));
    EXPECT_EQ(KVR50_DDIJ_GetCalcTimeIntDistTrf(o_, 7), static_cast<int32_t>(5 * t / 600.0 + 0.5));
    EXPECT_EQ(o_->unModeFlag & 0xC000u, 0xC000u);

    // No destination (-1.0, or a code not in the network): every node is labelled.
    for (const double to : {-1.0, 12345.0}) {
        ASSERT_EQ(KVR50_DDIJ_CalcRouteTrf(o_, code_(0), to, 0), 1);
        for (int32_t v = 0; v < 12; ++v) EXPECT_LT(KVR50_DDIJ_GetCalcDSecTimeIntTrf(o_, v), kUnreachedCost) << v;
    }
    EXPECT_EQ(KVR50_DDIJ_CalcRouteTrf(o_, 12345.0, code_(3), 0), 0);
    EXPECT_EQ(o_->lnFromNode, -1);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceTrf(o_, code_(3)), kUnreachedCost);
}

}  // namespace
}  // namespace kvr::test
