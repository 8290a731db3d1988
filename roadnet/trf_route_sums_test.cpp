// The sums along traffic-rule routes as the getters read them, from the memo
// kept per walk state, against the literal trace of each whole route: every
// getter that reads them (the object exports, the default-object twins, the
// plain getters after a traffic-rule search), every node and the nodes just
// outside the network, on written networks where a route passes a node by
// another way than the node's own route (a prohibited turn forcing a detour) or
// the labels lead round a loop, and on a generated network with new searches,
// origin changes, speed changes and reloads in between; times that pass 2^31;
// a memo without memory; then from several threads reading one object at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "KVRLIB40.h"
#include "platform/memory.h"
#include "roadnet/lib_object.h"
#include "roadnet/node_access.h"
#include "roadnet/route_buffers.h"
#include "roadnet/trf_route_sums.h"
#include "testing/generated_network.h"
#include "testing/roadnet_test.h"
#include "testing/scenario.h"

namespace kvr::test {
namespace {

double CodeOf(LibObject *o, int32_t node) {
    return node >= 0 && node < o->lnCalcNode ? DDIJ_GetRealNodeCode(o, node) : 12345.0;
}

// The getters whose values come from the traced sums, on the default object.
struct Getter {
    const char *name;
    int32_t (*get)(LibObject *o, int32_t node);
};
const Getter kGetters[] = {
    {"DistanceIntTrf", [](LibObject *o, int32_t v) { return KVR50_DDIJ_GetCalcDistanceIntTrf(o, v); }},
    {"DistanceTrf", [](LibObject *o, int32_t v) { return KVR50_DDIJ_GetCalcDistanceTrf(o, CodeOf(o, v)); }},
    {"DSecTimeIntDistTrf", [](LibObject *o, int32_t v) { return KVR50_DDIJ_GetCalcDSecTimeIntDistTrf(o, v); }},
    {"DSecTimeDistTrf", [](LibObject *o, int32_t v) { return KVR50_DDIJ_GetCalcDSecTimeDistTrf(o, CodeOf(o, v)); }},
    {"TimeIntDistTrf", [](LibObject *o, int32_t v) { return KVR50_DDIJ_GetCalcTimeIntDistTrf(o, v); }},
    {"TimeDistTrf", [](LibObject *o, int32_t v) { return KVR50_DDIJ_GetCalcTimeDistTrf(o, CodeOf(o, v)); }},
    {"twin DistanceIntTrf", [](LibObject *, int32_t v) { return KVR_DDIJ_GetCalcDistanceIntTrf(v); }},
    {"twin DSecTimeDistTrf", [](LibObject *o, int32_t v) { return KVR_DDIJ_GetCalcDSecTimeDistTrf(CodeOf(o, v)); }},
    {"twin TimeIntDistTrf", [](LibObject *, int32_t v) { return KVR_DDIJ_GetCalcTimeIntDistTrf(v); }},
    {"DistanceInt", [](LibObject *o, int32_t v) { return KVR50_DDIJ_GetCalcDistanceInt(o, v); }},
    {"DSecTimeInt", [](LibObject *o, int32_t v) { return KVR50_DDIJ_GetCalcDSecTimeInt(o, v); }},
    {"Time", [](LibObject *o, int32_t v) { return KVR50_DDIJ_GetCalcTime(o, CodeOf(o, v)); }},
};

// Reads the nodes in the order given through the getter, each read from the
// memo and then traced whole; the first difference fails.
void ExpectSameAsTraced(LibObject *o, const Getter &g, const std::vector<int32_t> &nodes, const std::string &where) {
    for (const int32_t v : nodes) {
        SetTrfSumMemoForTest(true);
        const int32_t kept = g.get(o, v);
        SetTrfSumMemoForTest(false);
        const int32_t traced = g.get(o, v);
        SetTrfSumMemoForTest(true);
        ASSERT_EQ(kept, traced) << g.name << " node " << v << " origin " << o->lnFromNode << " " << where;
    }
}

// Every node, with one outside at each end.
std::vector<int32_t> AllNodes(int32_t n) {
    std::vector<int32_t> nodes(static_cast<size_t>(n) + 2);
    std::iota(nodes.begin(), nodes.end(), -1);
    return nodes;
}

class TrfRouteSums : public RoadnetTest {
protected:
    void TearDown() override {
        SetTrfSumMemoForTest(true);
        KVR_ADMN_Finalize();
        RoadnetTest::TearDown();
    }
    LibObject *LoadDefault(const std::string &folder) {
        EXPECT_EQ(KVR_ADMN_SetWorkDir(folder.c_str()), 1);
        EXPECT_EQ(KVR_DDIJ_LoadRoadNetworksTrf(), 1) << LogText();
        return KVR_DDIJ_GetDijHandle();
    }
};

// From A, B may not be left for C after arriving from A: C is reached only by
// A D E B C, which passes B arriving from E, while B's own route is A B. A sum
// kept per node (B's, plus the link to C) would give 200 m for C instead of 400.
constexpr const char kDetour[] = R"(
map:
  A B C
  D E .
links:
  A B 100 360 360
  B C 100 360 360
  A D 100 360 360
  D E 100 360 360
  B E 100 360 360
turns:
  A B C
routes:
  A C 400 400 A D E B C
  A B 100 100 A B
)";

// Hub H with arms A and B (100 m) and a dead-end spur S of length 0; arriving at
// H from B, turning to A is prohibited. From A the labels of S and H tie and
// lead H <- S <- H ... (a loop, no route); from B the route to A passes H twice.
constexpr const char kSpurLoop[] = R"(
map:
  A B S H
links:
  B H 100 600 600
  S H 0 600 600
  A H 100 600 600
turns:
  B H A
)";

TEST_F(TrfRouteSums, ARouteThroughANodeByAnotherWayIsNotTheNodesOwn) {
    const Scenario s = Scenario::Parse(kDetour);
    s.Write(Folder("detour"));
    LibObject *o = LoadDefault(Folder("detour"));
    const ExpectedRoute &detour = s.Route("A", "C");
    const int32_t b = s.Node("B"), c = s.Node("C");
    // Either order of reading: B's sums kept first must not give C's.
    for (const std::vector<int32_t> &order : {std::vector<int32_t>{b, c}, std::vector<int32_t>{c, b}}) {
        ASSERT_EQ(KVR_DDIJ_CalcRouteTrf(s.Code("A"), -1.0, 0), 1);
        for (const int32_t v : order) {
            if (v == c) {
                EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceIntTrf(o, c), static_cast<int32_t>(detour.dist));
            } else {
                EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceIntTrf(o, b), static_cast<int32_t>(s.Route("A", "B").dist));
            }
        }
        ASSERT_EQ(KVR_DDIJ_CalcRouteDistTrf(s.Code("A"), -1.0, 0), 1);
        for (const int32_t v : order) {
            const int32_t time = KVR50_DDIJ_GetCalcDSecTimeIntDistTrf(o, v);
            EXPECT_EQ(time, static_cast<int32_t>(v == c ? detour.time : s.Route("A", "B").time));
        }
    }
}

// A memo that cannot have its memory leaves the sums to the trace; the next read
// asks for the memory again.
TEST_F(TrfRouteSums, WithoutMemoryTheSumsAreTraced) {
    const Scenario s = Scenario::Parse(kDetour);
    s.Write(Folder("detour"));
    LibObject *o = LoadDefault(Folder("detour"));
    ASSERT_EQ(KVR_DDIJ_CalcRouteTrf(s.Code("A"), -1.0, 0), 1);
    const int32_t c = s.Node("C");
    plat::FailNextAllocationsForTest(1);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceIntTrf(o, c), static_cast<int32_t>(s.Route("A", "C").dist));
    plat::FailNextAllocationsForTest(0);
    for (const Getter &g : kGetters) ExpectSameAsTraced(o, g, AllNodes(s.NodeCount()), "after the failure");
}

TEST_F(TrfRouteSums, LabelsThatLeadRoundALoopGiveNoSum) {
    const Scenario s = Scenario::Parse(kSpurLoop);
    s.Write(Folder("spur"));
    LibObject *o = LoadDefault(Folder("spur"));
    ASSERT_EQ(KVR_DDIJ_CalcRouteTrf(s.Code("A"), -1.0, 0), 1);
    for (const char *name : {"S", "H", "B"}) {
        EXPECT_LT(KVR50_DDIJ_GetCalcDSecTimeIntTrf(o, s.Node(name)), kUnreachedCost) << name;
        EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceIntTrf(o, s.Node(name)), kUnreachedCost) << name;
    }
    ASSERT_EQ(KVR_DDIJ_CalcRouteTrf(s.Code("B"), -1.0, 0), 1);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceIntTrf(o, s.Node("A")), 200);
}

// Every origin of the written networks, by time and by distance, every getter
// over every node in both directions.
TEST_F(TrfRouteSums, WrittenNetworksEveryOriginEveryNode) {
    const std::string grid = std::string(kGrid4x3) + R"(turns:
  E F G
  J F B
  C G K
  H G F
)";
    const struct {
        const char *name;
        const char *text;
    } networks[] = {{"detour", kDetour}, {"spur", kSpurLoop}, {"grid", grid.c_str()}};
    for (const auto &net : networks) {
        SCOPED_TRACE(net.name);
        const Scenario s = Scenario::Parse(net.text);
        s.Write(Folder(net.name));
        LibObject *o = LoadDefault(Folder(net.name));
        std::vector<int32_t> nodes = AllNodes(s.NodeCount());
        for (int32_t origin = 0; origin < s.NodeCount(); ++origin) {
            for (const bool byDistance : {false, true}) {
                const double code = DDIJ_GetRealNodeCode(o, origin);
                ASSERT_EQ(byDistance ? KVR_DDIJ_CalcRouteDistTrf(code, -1.0, 0) : KVR_DDIJ_CalcRouteTrf(code, -1.0, 0),
                          1);
                for (const Getter &g : kGetters) {
                    ExpectSameAsTraced(o, g, nodes, "forward");
                    std::reverse(nodes.begin(), nodes.end());
                    ExpectSameAsTraced(o, g, nodes, "backward");
                }
            }
        }
    }
}

// A chain of 33,100 links of 65,000 tenths of a second each: after a search by
// distance the traced time of the far end passes 2^31 and wraps as the trace's
// sum does, whichever end the memo is filled from.
TEST_F(TrfRouteSums, TimesPastTheSignedRangeWrapAsTheTraceDoes) {
    constexpr int32_t kNodes = 33101;
    TestNetwork chain;
    for (int32_t i = 0; i < kNodes; ++i) chain.nodes.push_back({100000000000.0 + i, 135000000 + 10 * i, 35000000});
    for (int32_t i = 0; i + 1 < kNodes; ++i) chain.links.push_back({i, i + 1, 6500, 36, 36});
    WriteNetwork(Folder("chain"), chain);
    LibObject *o = LoadDefault(Folder("chain"));
    const Getter times[] = {kGetters[2], kGetters[4], kGetters[10], kGetters[11]};
    for (const std::vector<int32_t> &nodes : {std::vector<int32_t>{kNodes, kNodes - 1, kNodes - 2, 16500, 1, 0, -1},
                                              std::vector<int32_t>{-1, 0, 1, 16500, kNodes - 2, kNodes - 1, kNodes}}) {
        ASSERT_EQ(KVR_DDIJ_CalcRouteDistTrf(DDIJ_GetRealNodeCode(o, 0), -1.0, 0), 1);
        for (const Getter &g : times) ExpectSameAsTraced(o, g, nodes, "chain");
        EXPECT_LT(KVR50_DDIJ_GetCalcDSecTimeIntDistTrf(o, kNodes - 1), 0);
    }
}

// A generated network with traffic rules: a random run of searches of every kind
// the getters read after (to all nodes, to a target, keeping out of attributed
// nodes, ordinary ones on the same buffers), origin changes without a search,
// speed changes in memory and reloads, each followed by reads in a random order.
TEST_F(TrfRouteSums, GeneratedNetworkThroughSearchesReloadsAndChanges) {
    const std::string folder = Folder("generated");
    ASSERT_TRUE(BuildGeneratedNetwork(folder, 2000, 14, 11));
    LibObject *o = LoadDefault(folder);
    std::mt19937 rng(23);
    auto node = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    for (int step = 0; step < 70; ++step) {
        const int32_t n = o->lnCalcNode;
        ASSERT_GT(n, 0);
        const double from = DDIJ_GetRealNodeCode(o, node(n)), to = DDIJ_GetRealNodeCode(o, node(n));
        std::string what;
        const double here = CodeOf(o, o->lnFromNode);
        // Every kind of step once, each after reads, then at random.
        static constexpr int kFirst[] = {0, 1, 8, 2, 3, 5, 9, 6, 0, 7, 10, 1, 4};
        switch (step < static_cast<int>(std::size(kFirst)) ? kFirst[step] : static_cast<int>(rng() % 11)) {
            case 0: what = "by time"; KVR_DDIJ_CalcRouteTrf(from, -1.0, 0); break;
            case 1: what = "by distance"; KVR_DDIJ_CalcRouteDistTrf(from, -1.0, 0); break;
            case 2: what = "by time to a target"; KVR_DDIJ_CalcRouteTrf(from, to, 0); break;
            case 3: what = "by distance to a target"; KVR_DDIJ_CalcRouteDistTrf(from, to, 0); break;
            case 4: what = "keeping out of attributed nodes"; KVR_DDIJ_CalcRouteTrf(from, -1.0, 1); break;
            case 5:
                // The origin changes, the search fails before it runs: the labels stay.
                what = "origin only";
                EXPECT_EQ(KVR_DDIJ_CalcRoute(from, 12345.0, 0), 0);
                break;
            case 6:
                what = "origin set by the host";
                o->lnFromNode = static_cast<int32_t>(rng() % static_cast<uint32_t>(n + 2)) - 1;
                break;
            case 7: what = "ordinary search"; KVR_DDIJ_CalcFullRoute(from, 0); break;
            case 8:
                // Links from nodes to their first neighbours, slower in memory.
                what = "speed change";
                for (int k = 0; k < 40; ++k) {
                    const int32_t a = node(n), b = o->lpCalcNode[a].neighbour[0];
                    if (b < 0) continue;
                    ASSERT_EQ(KVR_ADMN_ChangeSpeed(DDIJ_GetRealNodeCode(o, a), DDIJ_GetRealNodeCode(o, b),
                                                   static_cast<int32_t>(50 + rng() % 300), 0x10),
                              1);
                }
                break;
            case 9:
                // The same origin again, by the other key or keeping out of attributed nodes.
                what = "again from the same origin";
                if (here == 12345.0) continue;
                if (rng() % 2 == 0) {
                    KVR_DDIJ_CalcRouteDistTrf(here, -1.0, 0);
                } else {
                    KVR_DDIJ_CalcRouteTrf(here, -1.0, 1);
                }
                break;
            default:
                what = "reload";
                KVR_DDIJ_UnloadRoadNetworksTrf();
                ASSERT_EQ(KVR_DDIJ_LoadRoadNetworksTrf(), 1) << LogText();
                if (rng() % 2 == 0) KVR_DDIJ_CalcRouteDistTrf(from, -1.0, 0);
                break;
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        std::vector<int32_t> nodes = AllNodes(o->lnCalcNode);
        if (rng() % 2 == 0) std::shuffle(nodes.begin(), nodes.end(), rng);
        if (rng() % 3 == 0) nodes.resize(nodes.size() / 8);
        // A distance and a time read every time, and a getter at random.
        for (const Getter &g : {kGetters[0], kGetters[2], kGetters[rng() % std::size(kGetters)]}) {
            ExpectSameAsTraced(o, g, nodes, what);
            if (HasFailure()) return;
        }
    }
}

// Threads reading the sums of one object at once, each in its own order, see
// what the whole traces give.
TEST_F(TrfRouteSums, ThreadsReadingOneObjectAtOnce) {
    const std::string folder = Folder("generated");
    ASSERT_TRUE(BuildGeneratedNetwork(folder, 1500, 14, 5));
    LibObject *o = LoadDefault(folder);
    const int32_t n = o->lnCalcNode;
    for (const bool byDistance : {false, true}) {
        const double from = DDIJ_GetRealNodeCode(o, n / 3);
        ASSERT_EQ(byDistance ? KVR_DDIJ_CalcRouteDistTrf(from, -1.0, 0) : KVR_DDIJ_CalcRouteTrf(from, -1.0, 0), 1);
        std::vector<int32_t> metres(static_cast<size_t>(n)), tenths(static_cast<size_t>(n));
        SetTrfSumMemoForTest(false);
        for (int32_t v = 0; v < n; ++v) {
            metres[v] = KVR50_DDIJ_GetCalcDistanceIntTrf(o, v);
            tenths[v] = KVR50_DDIJ_GetCalcDSecTimeIntDistTrf(o, v);
        }
        SetTrfSumMemoForTest(true);
        // A fresh search: nothing kept yet when the threads start.
        ASSERT_EQ(byDistance ? KVR_DDIJ_CalcRouteDistTrf(from, -1.0, 0) : KVR_DDIJ_CalcRouteTrf(from, -1.0, 0), 1);
        std::vector<std::vector<int32_t>> mismatches(4);
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                std::vector<int32_t> order(static_cast<size_t>(n));
                std::iota(order.begin(), order.end(), 0);
                std::shuffle(order.begin(), order.end(), std::mt19937(t));
                for (const int32_t v : order) {
                    if (KVR50_DDIJ_GetCalcDistanceIntTrf(o, v) != metres[v] ||
                        KVR_DDIJ_GetCalcDSecTimeIntDistTrf(v) != tenths[v])
                        mismatches[t].push_back(v);
                }
            });
        }
        for (std::thread &thread : threads) thread.join();
        for (const std::vector<int32_t> &m : mismatches) EXPECT_TRUE(m.empty()) << "first at node " << m.front();
    }
}

}  // namespace
}  // namespace kvr::test
