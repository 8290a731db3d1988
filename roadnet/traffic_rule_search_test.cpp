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
#include "testing/oracle.h"
#include "testing/scenario.h"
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
    const SearchGraph graph{
        .count = g.count, .forward = g.adjacency.data(), .trafRule = rules.data(), .closedNodes = nodeAttribute};
    SearchSpace space{.trfRecords = r.rec.data(), .labels = r.labels.data()};
    DijPrepareTrfCounts(graph, space);
    r.code = (byTime ? DijSearchTimeTrf : DijSearchDistTrf)(graph, origin, target, space);
    return r;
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
            const SearchGraph graph{
                .count = g.count, .adjacency = g.adjacency.data(), .calcAttribute = g.calcAttribute.data()};
            SearchSpace space{.records = rec.data(), .second = second.data()};
            space.Fit(graph);
            if (byTime) {
                DijSearchTimeAll(graph, origin, 0, space);
            } else {
                DijSearchDistAll(graph, origin, 0, space);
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
                SlotRules turns;
                turns.turnRules = rules.data();
                RouteSums sums;
                ASSERT_TRUE(RouteFollowsSlots(g.adjacency.data(), g.count, route.data(), count, byTime, turns, &sums))
                    << where;
                ASSERT_EQ(byTime ? sums.time : sums.dist, static_cast<uint64_t>(least)) << where;
            }
        }
    }
}

// A 3 x 2 grid (time = length at 36 km/h). Coming from A, node B may not be left
// to E: the route A -> E takes A -> D -> E although A -> B -> E is as short.
constexpr const char kDearerWay[] = R"(
map:
  A B C
  D E F
links:
  A B 10 360 360
  A D 12 360 360
  B C 10 360 360
  B E 1 360 360
  C F 10 360 360
  D E 10 360 360
  E F 10 360 360
turns:
  A B E
routes:
  A E 22 22 A D E
  A B 10 10
  C D 32 32 C B A D   # with node E closed
  C D 21 21
)";

TEST(TrafficRuleSearch, ProhibitedTurnTakesTheDearerWayAndKeepsTheCheapArrival) {
    const Scenario s = Scenario::Parse(kDearerWay);
    const Graph g = s.ToGraph();
    const std::vector<uint8_t> rules = s.TurnRules();
    const ExpectedRoute &dearer = s.Route("A", "E");
    const TrfRun t = RunTrf(g, rules, dearer.from, dearer.to, true);
    EXPECT_EQ(t.code, 1);
    EXPECT_EQ(DijMinTrfLabel(t.labels.data(), dearer.to), static_cast<int32_t>(dearer.time));
    EXPECT_EQ(DijMinTrfLabel(t.labels.data(), s.Node("B")), static_cast<int32_t>(s.Route("A", "B").time));
    int32_t route[8];
    int32_t count = 8;
    EXPECT_EQ(DijTraceTrfRoute(g.adjacency.data(), t.labels.data(), dearer.from, dearer.to, &count, route, 0),
              static_cast<int32_t>(dearer.time));
    EXPECT_EQ(std::vector<int32_t>(route, route + count), dearer.nodes);
    // Node B had a prohibition, so it got an allowance.
    EXPECT_GT(t.rec[s.Node("B")].allowance, 0);
    // Keeping out of attributed nodes: from C to D with node E closed the route
    // goes round through B and A.
    std::vector<uint8_t> attributes(static_cast<size_t>(g.count), 0);
    attributes[static_cast<size_t>(s.Node("E"))] = 1;
    const ExpectedRoute &round = s.routes()[2];
    const TrfRun closed = RunTrf(g, rules, round.from, round.to, true, attributes.data());
    EXPECT_EQ(DijMinTrfLabel(closed.labels.data(), s.Node("E")), kUnreachedCost);
    EXPECT_EQ(DijMinTrfLabel(closed.labels.data(), round.to), static_cast<int32_t>(round.time));
    const ExpectedRoute &open = s.routes()[3];
    EXPECT_EQ(DijMinTrfLabel(RunTrf(g, rules, open.from, open.to, true).labels.data(), open.to),
              static_cast<int32_t>(open.time));
}

// The allowance of each node, counted by hand. Node B (0) has slots to A (1), C (2)
// and E (3); A has slots to B and D (4); C, E and D lead back to where they came
// from. At a node, byte s of its rules is for arrivals through in-slot s, and bit
// 0x80 >> k closes slot k after them.
TEST(TrafficRuleSearch, AllowancesCountTheWaysIntoTheNeighboursOfProhibitions) {
    enum : int32_t { B, A, C, E, D };
    const Graph twoWay = GraphOf({{{A, 5, 5}, {C, 5, 5}, {E, 5, 5}}, {{B, 5, 5}, {D, 5, 5}}, {{B, 5, 5}},
                                  {{B, 5, 5}}, {{A, 5, 5}}});
    // C is a dead end that has no slot back to B.
    const Graph oneWayC = GraphOf({{{A, 5, 5}, {C, 5, 5}, {E, 5, 5}}, {{B, 5, 5}, {D, 5, 5}}, {}, {{B, 5, 5}},
                                   {{A, 5, 5}}});
    struct Rule {
        int32_t node, inSlot;
        uint8_t bits;
    };
    struct Case {
        const char *what;
        const Graph *graph;
        std::vector<Rule> rules;
        std::vector<uint16_t> allowance;  // B, A, C, E, D
    };
    const Case cases[] = {
        {"from A not on to E: both of A's arrivals may go on to B", &twoWay, {{B, 0, 0x20}}, {2, 0, 0, 0, 0}},
        {"and at A, from D not on to B: one of A's arrivals may, and A counts D's one", &twoWay,
         {{B, 0, 0x20}, {A, 1, 0x80}}, {1, 1, 0, 0, 0}},
        {"two closing bytes at B add A's two and C's one", &twoWay, {{B, 0, 0x20}, {B, 1, 0x80}}, {3, 0, 0, 0, 0}},
        {"a closed slot past B's last slot is no prohibition", &twoWay, {{B, 0, 0x01}}, {0, 0, 0, 0, 0}},
        {"a byte for an in-slot past B's last slot is no prohibition", &twoWay, {{B, 5, 0x80}}, {0, 0, 0, 0, 0}},
        {"a byte that closes only slots past the last adds nothing", &twoWay, {{B, 0, 0x20}, {B, 1, 0x01}},
         {2, 0, 0, 0, 0}},
        {"a neighbour without a slot back adds nothing", &oneWayC, {{B, 0, 0x20}, {B, 1, 0x80}}, {2, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> rules(8 * static_cast<size_t>(c.graph->count), 0);
        for (const Rule &r : c.rules) rules[8 * static_cast<size_t>(r.node) + static_cast<size_t>(r.inSlot)] |= r.bits;
        std::vector<TrfSearchRecord> rec(static_cast<size_t>(c.graph->count));
        const SearchGraph graph{.count = c.graph->count, .forward = c.graph->adjacency.data(), .trafRule = rules.data()};
        SearchSpace space{.trfRecords = rec.data()};
        DijPrepareTrfCounts(graph, space);
        std::vector<uint16_t> got;
        for (const TrfSearchRecord &r : rec) got.push_back(r.allowance);
        EXPECT_EQ(got, c.allowance) << c.what;
        // A search starts every node with its allowance as the re-expansions left.
        std::vector<uint32_t> labels(64 * static_cast<size_t>(c.graph->count));
        space.labels = labels.data();
        for (TrfSearchRecord &r : rec) r.reExpansions = 99;
        ASSERT_EQ(DijSearchTimeTrf(graph, E, E, space), 1) << c.what;
        for (size_t v = 0; v < rec.size(); ++v) EXPECT_EQ(rec[v].reExpansions, c.allowance[v]) << c.what << " node " << v;
    }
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

// Through the exports on a written 4 x 3 grid: at F, coming from E, going straight
// on to G is prohibited.
const std::string kGridWithTurn = std::string(kGrid4x3) + R"(turns:
  E F G
routes:
  E H 300 500   # five links of 60: it must step aside
  E F 60 100
)";

class TrfRoutes : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        s_.Write(Folder("grid"));
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, Folder("grid").c_str()), 1);
    }
    void TearDown() override {
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    const Scenario s_ = Scenario::Parse(kGridWithTurn);
    LibObject *o_ = nullptr;
};

TEST_F(TrfRoutes, RoutesAndGettersFollowTheRules) {
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x2000), 1) << LogText();
    const ExpectedRoute &r = s_.Route("E", "H");
    const double from = s_.Code("E"), to = s_.Code("H");
    const auto time = static_cast<int32_t>(r.time), dist = static_cast<int32_t>(r.dist);
    // E -> H along the row would go straight through F and G; it must step aside.
    ASSERT_EQ(KVR50_DDIJ_CalcRouteTrf(o_, from, to, 0), 1);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeTrf(o_, to), time);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeIntTrf(o_, r.to), time);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceTrf(o_, to), dist);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceIntTrf(o_, r.to), dist);
    EXPECT_EQ(KVR50_DDIJ_GetCalcTimeTrf(o_, to), static_cast<int32_t>(time / 600.0 + 0.5));
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeTrf(o_, s_.Code("F")), static_cast<int32_t>(s_.Route("E", "F").time));
    EXPECT_EQ(o_->unModeFlag & 0x4000u, 0x4000u);
    uint32_t sumTime = 0, sumDist = 0;
    EXPECT_EQ(KVR50_DDIJ_GetRoadFlagTimeDist(o_, to, &sumTime, &sumDist, 0x100, 0x80), 1);
    EXPECT_EQ(sumTime, r.time);
    EXPECT_EQ(sumDist, r.dist);

    // By distance: the least label is metres, the traced time tenths of a second.
    ASSERT_EQ(KVR50_DDIJ_CalcRouteDistTrf(o_, from, to, 0), 1);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceDistTrf(o_, to), dist);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceIntDistTrf(o_, r.to), dist);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeDistTrf(o_, to), time);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeIntDistTrf(o_, r.to), time);
    EXPECT_EQ(KVR50_DDIJ_GetCalcTimeDistTrf(o_, to), static_cast<int32_t>(time / 600.0 + 0.5));
    EXPECT_EQ(KVR50_DDIJ_GetCalcTimeIntDistTrf(o_, r.to), static_cast<int32_t>(time / 600.0 + 0.5));
    EXPECT_EQ(o_->unModeFlag & 0xC000u, 0xC000u);

    // No destination (-1.0, or a code not in the network): every node is labelled.
    for (const double nowhere : {-1.0, 12345.0}) {
        ASSERT_EQ(KVR50_DDIJ_CalcRouteTrf(o_, s_.Code("A"), nowhere, 0), 1);
        for (int32_t v = 0; v < s_.NodeCount(); ++v) EXPECT_LT(KVR50_DDIJ_GetCalcDSecTimeIntTrf(o_, v), kUnreachedCost) << v;
    }
    EXPECT_EQ(KVR50_DDIJ_CalcRouteTrf(o_, 12345.0, s_.Code("D"), 0), 0);
    EXPECT_EQ(o_->lnFromNode, -1);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceTrf(o_, s_.Code("D")), kUnreachedCost);
}

}  // namespace
}  // namespace kvr::test
