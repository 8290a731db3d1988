// Route calculations and their getters through the exports: on generated
// networks built by Path Two against an independent Dijkstra over the
// generator's expected graph, and on small written networks for the sums.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "KVRLIB40.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/route_dispatch.h"
#include "roadnet/route_trace.h"
#include "testing/generated_network.h"
#include "testing/network_writer.h"
#include "testing/oracle.h"
#include "testing/roadnet_test.h"
#include "testing/scenario.h"

namespace kvr::test {
namespace {

// Mirrors the exports' failure minutes, which sit in an anonymous namespace there. A readable but
// unreached node reads this value plus one.
constexpr int32_t kUnknownMinutes = 1789569;
// BuildGeneratedNetwork and Generated share the size and seed, so the oracle graph and the loaded
// network come from the same generation.
constexpr int64_t kPoints = 3000;
constexpr uint64_t kSeed = 5;

class GeneratedRoutes : public RoadnetTest {
protected:
    // Builds the network and points the object at it, but loads nothing. Each test then chooses
    // the load mode, and one test can first check the unloaded state.
    void SetUp() override {
        RoadnetTest::SetUp();
        folder_ = Folder("net");
        ASSERT_TRUE(BuildGeneratedNetwork(folder_, kPoints, 14, kSeed));
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, folder_.c_str()), 1);
    }
    void TearDown() override {
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    // Regenerates the network in memory with the same seed and point count, giving ExpectedEdges
    // the graph that the oracle searches.
    netgen::Network Generated() const {
        netgen::Options options;
        options.seed = kSeed;
        options.points = kPoints;
        return netgen::Generate(options);
    }
    // Tests pick internal numbers and pass real codes to the code-based exports through this
    // conversion.
    double Code(int32_t node) const { return DDIJ_GetRealNodeCode(o_, node); }

    std::string folder_;
    LibObject *o_ = nullptr;
};

uint32_t RouteTime(LibObject *o, int32_t origin, int32_t node) {
    // The trace buffer holds as many entries as there are nodes, enough for any route. Count goes
    // in as the capacity and comes back as the length.
    std::vector<int32_t> route(static_cast<size_t>(o->lnCalcNode));
    int32_t count = o->lnCalcNode;
    DDIJ_GetCalcRoute(o, origin, node, &count, route.data());
    RouteSums sums;
    // The route must follow the forward slots, and the sums along them give the route time that
    // the caller compares with the search cost.
    EXPECT_TRUE(RouteFollowsSlots(o->lpCalcNode, o->lnCalcNode, route.data(), count, true, {}, &sums));
    EXPECT_EQ(route[0], origin);
    EXPECT_EQ(route[count - 1], node);
    return static_cast<uint32_t>(sums.time);
}

TEST_F(GeneratedRoutes, RoutesAgreeWithAnIndependentSearchOfTheExpectedGraph) {
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
    const std::vector<OracleEdge> graph = ExpectedEdges(Generated(), o_);
    const int32_t n = o_->lnCalcNode;
    std::mt19937 rng(7);
    int reached = 0, unreached = 0;
    for (int pair = 0; pair < 40; ++pair) {
        const int32_t from = static_cast<int32_t>(rng() % n);
        const int32_t to = static_cast<int32_t>(rng() % n);
        // The lexicographic costs pack the primary key into the high 32 bits and the tie-break
        // into the low 32. byTime holds time then distance, byDist holds distance then time, and
        // UINT64_MAX marks an unreachable node.
        const std::vector<uint64_t> byTime = LexicographicCosts(n, graph, from, true);
        const std::vector<uint64_t> byDist = LexicographicCosts(n, graph, from, false);
        const bool reachable = byTime[to] != UINT64_MAX;
        (reachable ? reached : unreached)++;

        // A point-to-point calculation returns 1 exactly when the destination is reachable.
        EXPECT_EQ(KVR50_DDIJ_CalcRoute(o_, Code(from), Code(to), 0), reachable ? 1 : 0);
        if (reachable) {
            EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTime(o_, Code(to)), static_cast<int32_t>(byTime[to] >> 32));
            EXPECT_EQ(KVR50_DDIJ_GetCalcTime(o_, Code(to)),
                      static_cast<int32_t>(static_cast<double>(byTime[to] >> 32) / 600.0 + 0.5));
            EXPECT_EQ(RouteTime(o_, from, to), byTime[to] >> 32);
        } else {
            // The node is known but unreached, so its minutes read one above the failure value for
            // an unknown code.
            EXPECT_EQ(KVR50_DDIJ_GetCalcTime(o_, Code(to)), kUnknownMinutes + 1);
            EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTime(o_, Code(to)), kUnreachedCost);
            EXPECT_EQ(KVR50_DDIJ_GetCalcDistance(o_, Code(to)), kUnreachedCost);
        }
        EXPECT_EQ(KVR50_DDIJ_CalcRouteDist(o_, Code(from), Code(to), 0), reachable ? 1 : 0);
        if (reachable) {
            EXPECT_EQ(KVR50_DDIJ_GetCalcDistance(o_, Code(to)), static_cast<int32_t>(byDist[to] >> 32));
        }

        // One-to-all: both costs of every node are the lexicographic optimum.
        ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, Code(from), 0), 1);
        for (int32_t v = 0; v < n; ++v) {
            // After a time-keyed search the time getter gives the high word, and the distance
            // getter gives the low word: the distance of the fastest route, with ties broken by
            // distance.
            const int32_t time = byTime[v] == UINT64_MAX ? kUnreachedCost : static_cast<int32_t>(byTime[v] >> 32);
            const int32_t dist = byTime[v] == UINT64_MAX ? kUnreachedCost : static_cast<int32_t>(byTime[v] & 0xFFFFFFFF);
            ASSERT_EQ(KVR50_DDIJ_GetCalcDSecTimeInt(o_, v), time) << from << " -> " << v;
            ASSERT_EQ(KVR50_DDIJ_GetCalcDistanceInt(o_, v), dist) << from << " -> " << v;
        }
        ASSERT_EQ(KVR50_DDIJ_CalcFullRouteDist(o_, Code(from), 0), 1);
        for (int32_t v = 0; v < n; ++v) {
            // After the distance-keyed search the exchange puts distance in the distance getter
            // and time in the time getter, so the words of byDist are read the other way round.
            const int32_t dist = byDist[v] == UINT64_MAX ? kUnreachedCost : static_cast<int32_t>(byDist[v] >> 32);
            const int32_t time = byDist[v] == UINT64_MAX ? kUnreachedCost : static_cast<int32_t>(byDist[v] & 0xFFFFFFFF);
            ASSERT_EQ(KVR50_DDIJ_GetCalcDistanceInt(o_, v), dist) << from << " -> " << v;
            ASSERT_EQ(KVR50_DDIJ_GetCalcDSecTimeInt(o_, v), time) << from << " -> " << v;
        }
    }
    EXPECT_GT(reached, 0);
    // Kind bits accumulate over calculations, so once both kinds have run, both bits are set.
    EXPECT_EQ(o_->unModeFlag & 0xC000u, 0xC000u);
}

TEST_F(GeneratedRoutes, ReverseSearchGivesCostsAndRoutesTowardsTheOrigin) {
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
    const std::vector<OracleEdge> graph = ExpectedEdges(Generated(), o_);
    const int32_t n = o_->lnCalcNode;
    const int32_t origin = n / 2;
    // With 0x1000 the costs run from each node to the origin. Each sampled node's cost is
    // therefore checked against a forward oracle search from that node, read at the origin.
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, Code(origin), 0x1000), 1);
    std::vector<int32_t> cost(n);
    for (int32_t v = 0; v < n; ++v) cost[v] = KVR50_DDIJ_GetCalcDSecTimeInt(o_, v);
    std::mt19937 rng(3);
    for (int i = 0; i < 30; ++i) {
        const int32_t v = static_cast<int32_t>(rng() % n);
        const std::vector<uint64_t> best = LexicographicCosts(n, graph, v, true);
        EXPECT_EQ(cost[v], best[origin] == UINT64_MAX ? kUnreachedCost : static_cast<int32_t>(best[origin] >> 32));
    }
    // The trace runs from the node to the origin, unreversed.
    for (int32_t v = 0; v < n; ++v) {
        // Unreached nodes and nodes of zero cost are skipped when looking for a route to trace.
        if (cost[v] == kUnreachedCost || cost[v] == 0) continue;
        int32_t route[16384];
        int32_t count = 16384;
        // A capacity of 16384 holds the route here, and the return equals the length written.
        ASSERT_EQ(DDIJ_GetCalcRoute(o_, origin, v, &count, route), count);
        EXPECT_EQ(route[0], v);
        EXPECT_EQ(route[count - 1], origin);
        int32_t cut = 3;
        int32_t last3[3];
        // With a capacity of 3 the trace keeps the entries nearest the node. In a reverse search
        // these are the first entries of the full trace.
        DDIJ_GetCalcRoute(o_, origin, v, &cut, last3);
        EXPECT_EQ(cut, std::min(count, 3));
        for (int32_t i = 0; i < cut; ++i) EXPECT_EQ(last3[i], route[i]);
        // Checking one traced node is enough.
        break;
    }
}

TEST_F(GeneratedRoutes, GettersGiveTheirFailureValues) {
    // Nothing loaded: every calculation fails, every getter gives its failure value.
    EXPECT_EQ(KVR50_DDIJ_CalcRoute(o_, 1.0, 2.0, 0), 0);
    EXPECT_EQ(KVR50_DDIJ_CalcFullRoute(o_, 1.0, 0), 0);
    EXPECT_EQ(KVR50_DDIJ_CalcRouteTrf(o_, 1.0, -1.0, 0), 0);
    EXPECT_EQ(KVR50_DDIJ_GetCalcTimeInt(o_, 0), kUnknownMinutes);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeInt(o_, 0), kUnreachedCost);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceInt(o_, 0), kUnreachedCost);
    // With nothing loaded the memory size is 0; after loading it must be positive.
    EXPECT_EQ(KVR50_DDIJ_GetCalcMemorySize(o_), 0);

    ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
    const int32_t n = o_->lnCalcNode;
    EXPECT_GT(KVR50_DDIJ_GetCalcMemorySize(o_), 0);
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, Code(0), 0), 1);
    // The origin of the full search reads 0 minutes.
    EXPECT_EQ(KVR50_DDIJ_GetCalcTimeInt(o_, 0), 0);
    // Negative numbers, the node count and numbers far past it all fail.
    for (const int32_t bad : {-1, n, n + 100}) {
        EXPECT_EQ(KVR50_DDIJ_GetCalcTimeInt(o_, bad), kUnknownMinutes);
        EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeInt(o_, bad), kUnreachedCost);
        EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceInt(o_, bad), kUnreachedCost);
        EXPECT_EQ(KVR50_DDIJ_GetCalcTimeIntTrf(o_, bad), kUnknownMinutes);
        EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeIntDistTrf(o_, bad), kUnreachedCost);
    }
    // Used as a code that is not in the generated network.
    const double unknown = 12345.0;
    EXPECT_EQ(KVR50_DDIJ_GetCalcTime(o_, unknown), kUnknownMinutes);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTime(o_, unknown), kUnreachedCost);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistance(o_, unknown), kUnreachedCost);
    EXPECT_EQ(KVR50_DDIJ_GetCalcTimeTrf(o_, unknown), kUnknownMinutes);
    EXPECT_EQ(KVR50_DDIJ_GetCalcTimeDistTrf(o_, unknown), kUnknownMinutes);

    // Minutes round half up from tenths of a second.
    const std::pair<int32_t, int32_t> minutes[] = {{299, 0}, {300, 1}, {899, 1}, {900, 2}};
    for (const auto &[tenths, expected] : minutes) {
        // Writes the cost straight into node 1's record. The last search was time-keyed, so the
        // minutes getter reads this cost and shows the rounding.
        o_->lpCalcBuffer[1].cost = tenths;
        EXPECT_EQ(KVR50_DDIJ_GetCalcTimeInt(o_, 1), expected) << tenths;
    }

    // An unknown destination fails but records the origin and the kind.
    o_->unModeFlag = 0x1000;
    // The preset 0x1000 plus the distance bit gives 0x9000, and origin 2 is stored even though the
    // destination fails.
    EXPECT_EQ(KVR50_DDIJ_CalcRouteDist(o_, Code(2), unknown, 0), 0);
    EXPECT_EQ(o_->lnFromNode, 2);
    EXPECT_EQ(o_->unModeFlag, 0x9000u);
    // An unknown origin stores -1 and adds the time bit, giving 0xD000.
    EXPECT_EQ(KVR50_DDIJ_CalcRoute(o_, unknown, Code(2), 0), 0);
    EXPECT_EQ(o_->lnFromNode, -1);
    EXPECT_EQ(o_->unModeFlag, 0xD000u);
    uint32_t time = 0, dist = 0;
    // The stored origin is now -1, so the sum fails and marks both outputs.
    EXPECT_EQ(KVR50_DDIJ_GetRoadFlagTimeDist(o_, Code(2), &time, &dist, 0, 0xFF), 0);
    EXPECT_EQ(time, 0xFFFFFFFFu);
    EXPECT_EQ(dist, 0xFFFFFFFFu);

    // Origin = destination.
    EXPECT_EQ(KVR50_DDIJ_CalcRoute(o_, Code(5), Code(5), 0), 1);
    EXPECT_EQ(KVR50_DDIJ_GetCalcTime(o_, Code(5)), 0);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTime(o_, Code(5)), 0);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistance(o_, Code(5)), 0);

    // Traffic-rule calls need a network loaded with traffic-rule buffers.
    EXPECT_EQ(KVR50_DDIJ_CalcRouteTrf(o_, Code(0), -1.0, 0), 0);
    EXPECT_EQ(KVR50_DDIJ_CalcRouteDistTrf(o_, Code(0), Code(3), 0), 0);
    // After the failed traffic-rule calls, the traffic-rule getters give their failure values.
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeTrf(o_, Code(3)), kUnreachedCost);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceTrf(o_, Code(3)), kUnreachedCost);
    EXPECT_EQ(KVR50_DDIJ_GetCalcTimeDistTrf(o_, Code(3)), kUnknownMinutes);
    EXPECT_EQ(KVR50_DDIJ_GetAttribTimeDist(o_, Code(3), &time, &dist, 0x100, 0, nullptr), 0);
    EXPECT_EQ(time, 0xFFFFFFFFu);

    // A pointer that is no live object.
    LibObject *dead = KVR50_ADMN_CreateLibObject();
    // Deleting the new object leaves a pointer the registry no longer knows, so both the
    // calculation and the getter reject it.
    KVR50_ADMN_DeleteLibObject(dead);
    EXPECT_EQ(KVR50_DDIJ_CalcRoute(dead, Code(0), Code(1), 0), 0);
    EXPECT_EQ(KVR50_DDIJ_GetCalcTimeInt(dead, 0), kUnknownMinutes);
}

TEST_F(GeneratedRoutes, LimitsInMinutesAndTenthsSearchTheSameRange) {
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
    const int32_t n = o_->lnCalcNode;
    auto costs = [&] {
        std::vector<int32_t> c(n);
        for (int32_t v = 0; v < n; ++v) c[v] = KVR50_DDIJ_GetCalcDSecTimeInt(o_, v);
        return c;
    };
    // A limit of 10 minutes and one of 6000 tenths must produce identical cost arrays.
    ASSERT_EQ(KVR50_DDIJ_CalcFullRouteEx(o_, Code(0), 10, 0), 1);
    const std::vector<int32_t> minutes = costs();
    ASSERT_EQ(KVR50_DDIJ_CalcFullRouteExDSec(o_, Code(0), 6000, 0), 1);
    EXPECT_EQ(costs(), minutes);
    // A limit beyond the cost range saturates and searches everything.
    ASSERT_EQ(KVR50_DDIJ_CalcFullRouteEx(o_, Code(0), 0xFFFFFFFFu, 0), 1);
    const std::vector<int32_t> huge = costs();
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, Code(0), 0), 1);
    EXPECT_EQ(costs(), huge);
    // The 10-minute result must differ from the unlimited one, which shows that the limit cut
    // nodes off.
    EXPECT_NE(huge, minutes);
}

// A line A - B - C - D of three links: an ordinary road (class 3), a highway
// (class 1, flag 0x01) and an IC link (class 5, flag 0x20); IC weight 70.
constexpr const char kLine[] = R"(
icweight: 70
map:
  A B C D
links:
  A B 100 600 600 class=3 flag=0x00
  B C 200 600 600 class=1 flag=0x01
  C D 300 600 600 class=5 flag=0x20
routes:
  A D 430 600 A B C D   # 60 + 120 + 180 + the IC weight
  A C 180 300
)";

class LineRoutes : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        s_.Write(Folder("line"));
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, Folder("line").c_str()), 1);
        // Every LineRoutes test starts from an ordinary load.
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
    }
    void TearDown() override {
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    // Parsed at construction, before SetUp writes it to the folder.
    const Scenario s_ = Scenario::Parse(kLine);
    LibObject *o_ = nullptr;
};

TEST_F(LineRoutes, SumsCountTheLinksOfTheAskedKind) {
    const ExpectedRoute &r = s_.Route("A", "D");
    const double from = s_.Code("A"), to = s_.Code("D");
    ASSERT_EQ(KVR50_DDIJ_CalcRoute(o_, from, to, 0), 1);
    // Per-link times come from length and speed; the expected sums add the IC weight 70 wherever
    // the IC link is counted.
    const uint32_t t100 = SlotTime(100, 600), t200 = SlotTime(200, 600), t300 = SlotTime(300, 600);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTime(o_, to), static_cast<int32_t>(r.time));
    struct Case {
        uint8_t mask;
        uint32_t time, dist;
    };
    // 0x80 stands for every road without a kind of its own; the IC link is one.
    for (const Case &c : {Case{0x80, t100 + t300 + 70, 400}, Case{0x01, t200, 200}, Case{0x20, t300 + 70, 300},
                          Case{0x81, r.time, r.dist}, Case{0x40, 0, 0}}) {
        // Outputs start at 1, so a zero result proves the sum wrote it.
        uint32_t time = 1, dist = 1;
        EXPECT_EQ(KVR50_DDIJ_GetRoadFlagTimeDist(o_, to, &time, &dist, 0, c.mask), 1);
        EXPECT_EQ(time, c.time) << int{c.mask};
        EXPECT_EQ(dist, c.dist) << int{c.mask};
    }
    // The trace keeps the part nearest the node when the capacity is short.
    int32_t route[4];
    int32_t count = 4;
    // A capacity of 4 fits the whole route A B C D.
    EXPECT_EQ(DDIJ_GetCalcRoute(o_, r.from, r.to, &count, route), 4);
    EXPECT_EQ(std::vector<int32_t>(route, route + 4), r.nodes);
    SlotRules slots;
    slots.calcAttribute = o_->lpCalcAttribute;
    slots.icWeight = s_.network().icWeight;
    EXPECT_TRUE(RouteAddsUpTo(o_->lpCalcNode, o_->lnCalcNode, route, 4, true, slots, r.time, r.dist));
    count = 2;
    // A capacity of 2 keeps C and D, the end nearest the node.
    EXPECT_EQ(DDIJ_GetCalcRoute(o_, r.from, r.to, &count, route), 2);
    EXPECT_EQ(std::vector<int32_t>(route, route + 2), std::vector<int32_t>(r.nodes.end() - 2, r.nodes.end()));
    // Classes 1 and 5 pick the links B-C and C-D: distance 200 + 300, and their times plus the IC
    // weight.
    const int32_t classes[] = {1, 5};
    uint32_t time = 1, dist = 1;
    EXPECT_EQ(KVR50_DDIJ_GetAttribTimeDist(o_, to, &time, &dist, 0, 2, classes), 1);
    EXPECT_EQ(time, t200 + t300 + 70);
    EXPECT_EQ(dist, 500u);
    // An empty class list matches no link, so both sums are zero.
    EXPECT_EQ(KVR50_DDIJ_GetAttribTimeDist(o_, to, &time, &dist, 0, 0, classes), 1);
    EXPECT_EQ(time + dist, 0u);

    // The flagged sum along the records, by slot attributes.
    EXPECT_EQ(DijSumFlaggedTimeDist(r.from, r.to, &time, &dist, 0x01, o_->lpCalcBuffer, o_), 1);
    EXPECT_EQ(time, t200);
    EXPECT_EQ(dist, 200u);
    EXPECT_EQ(DijSumFlaggedTimeDist(r.from, r.to, &time, &dist, 0x21, o_->lpCalcBuffer, o_), 1);
    EXPECT_EQ(time, t200 + t300 + 70);
    // With the same start and end there is nothing to sum, and the result is 1 with zeros.
    EXPECT_EQ(DijSumFlaggedTimeDist(s_.Node("C"), s_.Node("C"), &time, &dist, 0xFF, o_->lpCalcBuffer, o_), 1);
    EXPECT_EQ(time + dist, 0u);
    // A negative start fails.
    EXPECT_EQ(DijSumFlaggedTimeDist(-1, s_.Node("C"), &time, &dist, 0xFF, o_->lpCalcBuffer, o_), 0);

    // Searched backwards: the same route read in travel order, the reverse records.
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o_, to, 0x1000), 1);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTime(o_, from), static_cast<int32_t>(r.time));
    // 0x1000 reads the reverse records from D back to A, and 0x20 picks only the IC link.
    EXPECT_EQ(DijSumFlaggedTimeDist(r.to, r.from, &time, &dist, 0x1020, o_->lpCalcBuffer, o_), 1);
    EXPECT_EQ(time, t300 + 70);
    EXPECT_EQ(dist, 300u);
    // The sum exports also work after the reverse search, from its origin D to A.
    EXPECT_EQ(KVR50_DDIJ_GetRoadFlagTimeDist(o_, from, &time, &dist, 0, 0x01), 1);
    EXPECT_EQ(time, t200);
}

TEST_F(LineRoutes, DistanceKeyedSearchLeavesTheTimeInTheCost) {
    const ExpectedRoute &r = s_.Route("A", "D");
    const double from = s_.Code("A"), to = s_.Code("D");
    ASSERT_EQ(KVR50_DDIJ_CalcRouteDist(o_, from, to, 0), 1);
    // A distance-keyed search still gives the time in DSecTime and the distance in Distance.
    EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTime(o_, to), static_cast<int32_t>(r.time));
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistance(o_, to), static_cast<int32_t>(r.dist));
    EXPECT_EQ(o_->unModeFlag & 0x8000u, 0x8000u);
    // A limit of 300 reaches C, which lies at distance 300.
    ASSERT_EQ(KVR50_DDIJ_CalcFullRouteDistEx(o_, from, 300, 0), 1);
    EXPECT_EQ(KVR50_DDIJ_GetCalcDistance(o_, s_.Code("C")), static_cast<int32_t>(s_.Route("A", "C").dist));
    // Masked highway: node C and beyond are unreached.
    EXPECT_EQ(KVR50_DDIJ_CalcRoute(o_, from, to, 0x01), 0);
    EXPECT_EQ(KVR50_DDIJ_GetCalcTime(o_, to), kUnknownMinutes + 1);
    // Both kind bits are set by now.
    EXPECT_EQ(o_->unModeFlag & 0xC000u, 0xC000u);
}

}  // namespace
}  // namespace kvr::test

namespace kvr::test {
namespace {

// A line of 20,000 nodes: routes longer than the 16,384-node trace buffer.
class LongRoutes : public RoadnetTest {};

TEST_F(LongRoutes, SumsCoverTheWholeRoute) {
    constexpr int32_t kNodes = 20000;
    TestNetwork net;
    // Codes start at 300000000000 and are still exact as doubles; the nodes are spaced along a
    // line.
    for (int32_t i = 0; i < kNodes; ++i) net.nodes.push_back({300000000000.0 + i, 135000000 + i * 10, 35000000});
    for (int32_t i = 0; i + 1 < kNodes; ++i) net.links.push_back({i, i + 1, 10, 600, 600});
    const std::string folder = Folder("long");
    WriteNetwork(folder, net);
    const double first = net.nodes.front().code, last = net.nodes.back().code;
    // Expected time: 19999 links, each of length 10 at speed 600.
    const uint32_t time = static_cast<uint32_t>(kNodes - 1) * SlotTime(10, 600);
    // 0x1000 is the ordinary load; the 0x2000 load is the one where the traffic-rule calculation
    // succeeds.
    for (const uint32_t mode : {0x1000u, 0x2000u}) {
        LibObject *o = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder.c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o, mode), 1);
        uint32_t sumTime = 0, sumDist = 0;
        if (mode == 0x1000u) {
            ASSERT_EQ(KVR50_DDIJ_CalcRoute(o, first, last, 0), 1);
            EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTime(o, last), static_cast<int32_t>(time));
            EXPECT_EQ(KVR50_DDIJ_GetRoadFlagTimeDist(o, last, &sumTime, &sumDist, 0, 0x80), 1);
        } else {
            ASSERT_EQ(KVR50_DDIJ_CalcRouteDistTrf(o, first, last, 0), 1);
            // The distance-keyed traffic-rule search keeps distance in the least label, 19999 × 10
            // = 199990, while the time comes from the traced sum.
            EXPECT_EQ(KVR50_DDIJ_GetCalcDistanceDistTrf(o, last), (kNodes - 1) * 10);
            EXPECT_EQ(KVR50_DDIJ_GetCalcDSecTimeDistTrf(o, last), static_cast<int32_t>(time));
            EXPECT_EQ(KVR50_DDIJ_GetRoadFlagTimeDist(o, last, &sumTime, &sumDist, 0x100, 0x80), 1);
        }
        // Both sums must cover all 19999 links, even though the route is longer than the
        // 16,384-node trace buffer.
        EXPECT_EQ(sumTime, time);
        EXPECT_EQ(sumDist, static_cast<uint32_t>(kNodes - 1) * 10);
        KVR50_ADMN_DeleteLibObject(o);
    }
}

}  // namespace
}  // namespace kvr::test
