// The map division through its exports: every node's owner, time and distance
// against a multi-source Dijkstra in Boost.Graph whose labels (cost, -centre)
// give ties to the later centre; ranges against the single searches; the state
// before, during and after a run and after every failure; the region file read
// back by GDAL.
#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/analyses_test.h"
#include "testing/oracle.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

namespace ui = plat::uitest;

constexpr int32_t kNone = 0x40000000;

struct Centre {
    std::string id;
    int32_t node;  // internal number; the pair is (13, node + 1)
    std::string range = "0";
};

// Owner (-1 for none) of every node: the centre of least cost, the later one on
// ties, by one Dijkstra from a source joined to every centre. A label is
// cost * K + (C - 1 - centre), so that a lower cost wins and then a later centre.
std::vector<int32_t> MultiSourceOwners(const Graph &g, const std::vector<Centre> &centres, bool by_time) {
    using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                             boost::property<boost::edge_weight_t, uint64_t>>;
    const auto c_count = static_cast<uint64_t>(centres.size());
    const uint64_t k = c_count + 1;
    BoostGraph bg(static_cast<size_t>(g.count) + 1);
    for (const OracleEdge &e : UsableEdges(g, 0, 0))
        boost::add_edge(static_cast<size_t>(e.from), static_cast<size_t>(e.to), uint64_t{by_time ? e.time : e.dist} * k, bg);
    const auto source = static_cast<size_t>(g.count);
    for (uint64_t c = 0; c < c_count; ++c)
        boost::add_edge(source, static_cast<size_t>(centres[c].node), c_count - 1 - c, bg);
    std::vector<uint64_t> label(boost::num_vertices(bg));
    boost::dijkstra_shortest_paths(bg, source,
                                   boost::distance_map(boost::make_iterator_property_map(
                                                           label.begin(), boost::get(boost::vertex_index, bg)))
                                       .distance_inf(UINT64_MAX));
    std::vector<int32_t> owners(static_cast<size_t>(g.count), -1);
    for (int32_t v = 0; v < g.count; ++v)
        if (label[v] != UINT64_MAX) owners[v] = static_cast<int32_t>(c_count - 1 - label[v] % k);
    return owners;
}

class MapDivision : public AnalysesTest {
protected:
    void SetUp() override {
        AnalysesTest::SetUp();
        scenario_ = Scenario::Parse(kGridText);
        UseNetwork(WithPairCodes(scenario_.network()));
    }
    std::string CentreFile(const std::vector<Centre> &centres) {
        std::string text;
        for (const Centre &c : centres)
            text += c.id + "," + std::to_string(kPref) + "," + std::to_string(c.node + 1) + "," + c.range + ",2.5\r\n";
        const std::string path = Path("centres.txt");
        weq::test::WriteText(path, text);
        return path;
    }
    struct Result {
        int32_t ok, time, dist;
        std::string id;
    };
    static Result Query(int32_t node) {
        Result r{};
        char id[16];
        std::memset(id, 'x', sizeof id);
        r.ok = KVR_DIS_DM_GetNodeResult(kPref, node + 1, id, &r.time, &r.dist);
        r.id.assign(id, strnlen(id, sizeof id));
        return r;
    }
    int32_t Count() const { return scenario_.NodeCount(); }
    Scenario scenario_;
};

TEST_F(MapDivision, OwnersAreTheMultiSourceLeastCosts) {
    const Graph g = scenario_.ToGraph();
    // C2 and C3 share node G; the later one, C3, owns it and every node they tie for.
    const std::vector<Centre> centres = {{"C1", 0}, {"C2", 6}, {"C3", 6}, {"C4", 13}, {"C5", 4}};
    // The traffic-rule network of a network without rules divides it alike.
    for (const auto &[by_distance, trf] : {std::pair{false, 0}, {true, 0}, {false, 1}, {true, 1}}) {
        SCOPED_TRACE(std::string(by_distance ? "by distance" : "by time") + (trf != 0 ? ", traffic rules" : ""));
        ASSERT_EQ(KVR_DIS_DM_ExecuteCalc(nullptr, CentreFile(centres).c_str(), trf, 0, by_distance ? 1 : 0, 0, 1), 1);
        EXPECT_EQ(KVR_DIS_DM_IsCalcDone(), 1);
        const std::vector<int32_t> owners = MultiSourceOwners(g, centres, !by_distance);
        std::vector<std::vector<uint64_t>> costs;
        for (const Centre &c : centres) costs.push_back(LexicographicCosts(g, c.node, !by_distance, 0, 0));
        int ties = 0;
        for (int32_t v = 0; v < Count(); ++v) {
            SCOPED_TRACE(v);
            const Result r = Query(v);
            ASSERT_EQ(r.ok, 1);
            const int32_t owner = owners[v];
            if (owner < 0) {
                EXPECT_EQ(r.id, "");
                EXPECT_EQ(r.time, kNone);
                EXPECT_EQ(r.dist, kNone);
                continue;
            }
            const uint64_t best = costs[owner][v];
            const auto key = static_cast<int32_t>(best >> 32), second = static_cast<int32_t>(best & 0xFFFFFFFF);
            EXPECT_EQ(r.id, centres[owner].id);
            EXPECT_EQ(r.time, by_distance ? second : key);
            EXPECT_EQ(r.dist, by_distance ? key : second);
            for (int32_t c = 0; c < owner; ++c) ties += (costs[c][v] >> 32) == (best >> 32) ? 1 : 0;
            int16_t pref = -1;
            int32_t id = -1;
            char text[16];
            int32_t t = 0, d = 0;
            ASSERT_EQ(KVR_DIS_DM_GetNodeResultEx(kPref, v + 1, text, &t, &d, &pref, &id), 1);
            EXPECT_EQ(pref, kPref);
            EXPECT_EQ(id, centres[owner].node + 1);
        }
        EXPECT_GT(ties, 2);
        // The island: owned by none; a node the network does not hold: no answer.
        const Result island = Query(Count() - 1);
        EXPECT_EQ(island.ok, 1);
        EXPECT_EQ(island.id, "");
        int16_t pref = -1;
        int32_t id = -1, t = 0, d = 0;
        char text[16];
        ASSERT_EQ(KVR_DIS_DM_GetNodeResultEx(kPref, Count(), text, &t, &d, &pref, &id), 1);
        EXPECT_EQ(pref, 0);
        EXPECT_EQ(id, 0);
        EXPECT_EQ(Query(998).ok, 0);
    }
    EXPECT_EQ(KVR_DIS_DM_EndCalc(), 1);
    EXPECT_EQ(KVR_DIS_DM_IsCalcDone(), 0);
    EXPECT_EQ(Query(0).ok, 0);
    EXPECT_EQ(KVR_DDIJ_IsRoadNetworksLoaded(), 0);
}

// The run's search flags reach every search: with 0x01 the highway strip A - E is
// avoided, so that by time D goes from the centre at A (over the strip) to the one
// at O (a tie without it, which the later centre wins). The traffic-rule searches use
// no link mask: there the flags change nothing.
TEST_F(MapDivision, SearchFlagsChangeTheOwners) {
    const Graph g = scenario_.ToGraph();
    const std::vector<Centre> centres = {{"C1", 0}, {"C2", 14}};
    struct Case {
        bool by_distance;
        int32_t trf, flags;
        const char *owner_of_d;
    };
    const Case cases[] = {
        {false, 0, 0, "C1"}, {false, 0, 1, "C2"}, {false, 1, 1, "C1"},
        // By length the strip (300 m) is no shorter than A - B - C - D: a tie either way.
        {true, 0, 0, "C2"},  {true, 0, 1, "C2"},

    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.by_distance ? "by distance" : "by time") << (c.trf ? ", traffic rules" : "")
                                        << ", flags " << c.flags);
        ASSERT_EQ(KVR_DIS_DM_ExecuteCalc(nullptr, CentreFile(centres).c_str(), c.trf, c.flags, c.by_distance ? 1 : 0, 0, 1),
                  1);
        const uint8_t mask = c.trf != 0 ? 0 : static_cast<uint8_t>(c.flags);
        Graph usable = g;
        if (mask != 0) {
            // The oracle's owners over the links the searches may use.
            for (size_t k = 0; k < usable.calcAttribute.size(); ++k)
                if ((usable.calcAttribute[k] & mask) != 0) usable.adjacency[k / 8].time[k % 8] = kNoPassageTime;
        }
        const std::vector<int32_t> owners = MultiSourceOwners(usable, centres, !c.by_distance);
        for (int32_t v = 0; v < Count(); ++v) {
            SCOPED_TRACE(v);
            const Result r = Query(v);
            ASSERT_EQ(r.ok, 1);
            if (owners[v] < 0) {
                EXPECT_EQ(r.id, "");
                continue;
            }
            const uint64_t best = LexicographicCosts(g, centres[owners[v]].node, !c.by_distance, 0, mask)[v];
            EXPECT_EQ(r.id, centres[owners[v]].id);
            EXPECT_EQ(r.time, static_cast<int32_t>(c.by_distance ? best & 0xFFFFFFFF : best >> 32));
            EXPECT_EQ(r.dist, static_cast<int32_t>(c.by_distance ? best >> 32 : best & 0xFFFFFFFF));
        }
        EXPECT_EQ(Query(3).id, c.owner_of_d);
        EXPECT_EQ(KVR_DIS_DM_EndCalc(), 1);
    }
}

// Ranges: a centre takes only the nodes whose limited value (time for minutes,
// distance for km) is within its range, whatever the cost compared.
TEST_F(MapDivision, Ranges) {
    const Graph g = scenario_.ToGraph();
    struct Case {
        const char *name;
        int32_t by_distance, range_is_distance, use_range;
        std::vector<std::string> ranges;
        std::vector<int64_t> limits;  // per centre, in the limited unit; 0: none
    };
    const std::vector<Case> cases = {
        {"minutes", 0, 0, 1, {"3", "1.15", "0"}, {1800, 690, 0}},
        {"km", 1, 1, 1, {"0.35", "0.2", "-1"}, {350, 200, 0}},
        {"distance cost, minutes", 1, 0, 1, {"2", "1.15", "0"}, {1200, 690, 0}},
        {"time cost, km", 0, 1, 1, {"0.25", "0.115", "0"}, {250, 115, 0}},
        {"ranges off", 0, 0, 0, {"1", "1", "1"}, {0, 0, 0}},
    };
    // P hangs 690 tenths (115 m) below K: within 1.15 minutes only in single precision.
    const int32_t k = scenario_.Node("K"), p = scenario_.Node("P");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Centre> centres = {{"A", scenario_.Node("A"), c.ranges[0]},
                                             {"K", k, c.ranges[1]},
                                             {"E", scenario_.Node("E"), c.ranges[2]}};
        ASSERT_EQ(KVR_DIS_DM_ExecuteCalc(nullptr, CentreFile(centres).c_str(), 0, 0, c.by_distance, c.range_is_distance,
                                         c.use_range),
                  1);
        const bool by_time = c.by_distance == 0;
        for (int32_t v = 0; v < Count(); ++v) {
            int32_t owner = -1;
            uint64_t owner_best = 0;
            for (int32_t ci = 0; ci < 3; ++ci) {
                const uint64_t best = LexicographicCosts(g, centres[ci].node, by_time, 0, 0)[v];
                if (best == UINT64_MAX) continue;
                const auto key = static_cast<int64_t>(best >> 32), second = static_cast<int64_t>(best & 0xFFFFFFFF);
                const int64_t limited = (c.range_is_distance != 0) == (c.by_distance != 0) ? key : second;
                if (c.limits[ci] > 0 && limited > c.limits[ci]) continue;
                if (owner < 0 || key <= static_cast<int64_t>(owner_best >> 32)) {
                    owner = ci;
                    owner_best = best;
                }
            }
            const Result r = Query(v);
            ASSERT_EQ(r.ok, 1);
            EXPECT_EQ(r.id, owner < 0 ? "" : centres[owner].id) << v;
        }
        if (c.ranges[1] == "1.15" && c.range_is_distance == 0) {
            EXPECT_EQ(Query(p).id, "K");
        }
    }
}

TEST_F(MapDivision, RegionsOpenInGdal) {
    // Ranges keep K to K and P (2 points), A to 3 nodes and give E its own
    // corner; C owns the middle; X (an empty id) and the second A are apart.
    const std::vector<Centre> centres = {{"A", scenario_.Node("A"), "1"}, {"K", scenario_.Node("K"), "1.15"},
                                         {"", scenario_.Node("M"), "0"},  {"A", scenario_.Node("E"), "0"},
                                         {"Z", scenario_.Node("O"), "0.5"}};
    ASSERT_EQ(KVR_DIS_DM_ExecuteCalc(nullptr, CentreFile(centres).c_str(), 0, 0, 0, 0, 1), 1);
    std::vector<int> owned(centres.size(), 0);
    for (int32_t v = 0; v < Count(); ++v) {
        const Result r = Query(v);
        for (size_t c = 0; c < centres.size(); ++c)
            if (r.id == centres[c].id && r.id != "A") ++owned[c];
    }
    const std::string mif = Path("out.d/regions.mif");
    std::filesystem::create_directories(Path("out.d"));
    ASSERT_EQ(KVR_DIS_DM_OutputPolygonFile(nullptr, 10, mif.c_str()), 1);
    const std::string text = weq::test::ReadAll(mif);
    EXPECT_NE(text.find("Columns 4\r\n  センターＩＤ Char(15)\r\n  都道府県コード Char(2)\r\n  道路点ＩＤ Integer\r\n"
                        "  最大レンジ Decimal(7, 2)\r\nData\r\n\r\n"),
              std::string::npos);
    // K's two nodes and Z's one: a raw region and "none".
    EXPECT_NE(text.find("Region  1\r\n  2\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("none\r\n"), std::string::npos);
    EXPECT_NE(text.find("    Pen (4,2,16711680)\r\n    Brush (1,0,16777215)\r\n"), std::string::npos);
    EXPECT_EQ(weq::test::ReadAll(Path("out.d/regions.mid")),
              "\"A\",\"13\",1,1.00\r\n\"K\",\"13\",11,1.15\r\n\"\",\"13\",13,0.00\r\n\"A\",\"13\",5,0.00\r\n"
              "\"Z\",\"13\",15,0.50\r\n");
    std::string report;
    EXPECT_TRUE(OpensInGdal(mif, 5, &report));
    if (HaveOgrInfo()) {
        EXPECT_NE(report.find(reinterpret_cast<const char *>(u8"センターＩＤ (String)")), std::string::npos) << report;
    }
    // The empty id's region is M's own nodes, not every node no centre owns.
    EXPECT_LT(owned[2], Count() - 4);
}

TEST_F(MapDivision, StateAcrossRunsAndFailures) {
    EXPECT_EQ(KVR_DIS_DM_IsCalcDone(), 0);
    EXPECT_EQ(Query(0).ok, 0);
    EXPECT_EQ(KVR_DIS_DM_OutputPolygonFile(nullptr, 10, Path("never.mif").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("never.mif")));

    const std::vector<Centre> centres = {{"C1", 0}, {"C2", 9}};
    // During a run the queries answer 0.
    int during = -1;
    ui::SetReportHook([&](HWND, bool, int count) {
        if (count == 3) during = Query(0).ok + KVR_DIS_DM_IsCalcDone();
    });
    ASSERT_EQ(KVR_DIS_DM_ExecuteCalc(nullptr, CentreFile(centres).c_str(), 0, 0, 0, 0, 1), 1);
    ui::SetReportHook(nullptr);
    EXPECT_EQ(during, 0);
    EXPECT_EQ(Query(0).id, "C1");

    struct Failure {
        const char *name;
        std::string file;
        int cancel_at;  // 0: none
        const char *caption;
    };
    weq::test::WriteText(Path("empty.txt"), "");
    weq::test::WriteText(Path("missing.txt"), "C1,13,1,0\r\nX,13,999,0\r\n");
    const std::vector<Failure> failures = {
        {"empty file", Path("empty.txt"), 0, "File Error in DIVMAP_ExecuteCalc"},
        {"no file", Path("none.txt"), 0, "File Error in DIVMAP_ExecuteCalc"},
        {"centre not in the network", Path("missing.txt"), 0, "計算エラー in DIVMAP_SUB_DivideMapMain"},
        {"cancel", CentreFile(centres), 4, nullptr},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(KVR_DIS_DM_ExecuteCalc(nullptr, CentreFile(centres).c_str(), 0, 0, 0, 0, 1), 1);
        ui::Reset();
        if (f.cancel_at > 0) ui::PressAtReport(f.cancel_at, weq::kProgressCancelId, ui::Reports::kText);
        EXPECT_EQ(KVR_DIS_DM_ExecuteCalc(nullptr, f.file.c_str(), 0, 0, 0, 0, 1), 0);
        EXPECT_EQ(KVR_DIS_DM_IsCalcDone(), 0);
        EXPECT_EQ(Query(0).ok, 0);
        EXPECT_EQ(KVR_DDIJ_IsRoadNetworksLoaded(), 0);
        const auto boxes = ui::MessageBoxJournal();
        if (f.caption == nullptr) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].caption, f.caption);
        }
    }
    // A traffic-rule run is ended with the traffic-rule unload.
    ASSERT_EQ(KVR_DIS_DM_ExecuteCalc(nullptr, CentreFile(centres).c_str(), 1, 0, 0, 0, 1), 1);
    EXPECT_NE(KVR_DDIJ_IsRoadNetworksLoaded(), 0);
    EXPECT_EQ(Query(0).id, "C1");
    EXPECT_EQ(KVR_DIS_DM_EndCalc(), 1);
    EXPECT_EQ(KVR_DDIJ_IsRoadNetworksLoaded(), 0);
}

}  // namespace
}  // namespace kvr::test
