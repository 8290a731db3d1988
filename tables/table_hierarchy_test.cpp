// The tables from the contraction hierarchy against one one-to-all search per
// row: on tie-heavy graphs in memory every cell's optimum and highway share
// range against the searched tree, and on written networks the six files of
// the multi-thread maker with and without the hierarchy byte for byte, with
// the rows it left to the searches, memory it could not have and Cancel.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "formats/slots.h"
#include "formats/table_files.h"
#include "platform/ini.h"
#include "platform/memory.h"
#include "platform/ui_driver.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/search_kernels.h"
#include "tables/table_cells.h"
#include "tables/table_hierarchy.h"
#include "tables/table_make.h"
#include "testing/generated_network.h"
#include "testing/graphs.h"
#include "testing/location_files.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

// One row as the one-to-all search gives it, with the highway shares walked
// along its predecessor tree (first slot from each predecessor).
struct SearchedRow {
    std::vector<uint32_t> time, dist, htime, hdist;
};

SearchedRow SearchRow(const Graph &g, int32_t ic, uint8_t mask, bool by_distance, const std::vector<int32_t> &nodes,
                      int32_t row) {
    const int32_t n = static_cast<int32_t>(nodes.size());
    SearchGraph graph;
    graph.count = g.count;
    graph.adjacency = g.adjacency.data();
    graph.calcAttribute = g.calcAttribute.data();
    graph.icWeight = ic;
    std::vector<CalcBuffer> records(static_cast<size_t>(g.count) + 1);
    std::vector<uint32_t> second(static_cast<size_t>(g.count) + 1);
    SearchSpace space;
    space.records = records.data();
    space.second = second.data();
    const int32_t origin = nodes[static_cast<size_t>(row)];
    const bool searched = origin >= 0 && origin < g.count;
    if (searched) Search(graph, {origin, SearchStop::kAll, 0, by_distance ? SearchKey::kDistance : SearchKey::kTime, mask}, space);
    SearchedRow r{std::vector<uint32_t>(n), std::vector<uint32_t>(n), std::vector<uint32_t>(n), std::vector<uint32_t>(n)};
    const uint32_t icw = static_cast<uint32_t>(std::max(ic, 0));
    for (int32_t j = 0; j < n; ++j) {
        const int32_t node = nodes[static_cast<size_t>(j)];
        r.time[j] = r.dist[j] = kUnreachedCell;
        if (!searched || node < 0 || node >= g.count) continue;
        const uint32_t cost = static_cast<uint32_t>(records[node].cost);
        r.time[j] = by_distance ? second[node] : cost;
        r.dist[j] = by_distance ? cost : second[node];
        if (j == row || records[node].cost == kUnreachedCost) continue;
        for (int32_t v = node; v != origin;) {
            const int32_t p = records[v].pred;
            if (p < 0) break;
            const int s = SlotToward(g.adjacency[p], v);
            const uint8_t attr = g.calcAttribute[8 * size_t(p) + s];
            if (s >= 0 && (attr & 0x01) != 0) {
                r.htime[j] += g.adjacency[p].time[s] + ((attr & 0x20) != 0 ? icw : 0u);
                r.hdist[j] += g.adjacency[p].dist[s];
            }
            v = p;
        }
    }
    return r;
}

struct MemoryCase {
    const char *name;
    Graph graph;
    int32_t ic;
};

// Every cell: the optimum is the searched (key, second), the searched share
// lies within the range; a row the hierarchy gives is the searched row, and it
// gives exactly the rows whose ranges are single values below the unreached cost.
void CheckAgainstSearches(const Graph &g, int32_t ic, const std::vector<int32_t> &nodes, int *fast_rows,
                          int *searched_rows) {
    const int32_t n = static_cast<int32_t>(nodes.size());
    std::vector<uint32_t> list(nodes.begin(), nodes.end());
    for (const bool by_distance : {false, true})
        for (const uint8_t mask : {uint8_t{0x00}, uint8_t{0x03}}) {
            SCOPED_TRACE(testing::Message() << (by_distance ? "distance" : "time") << " mask " << int(mask));
            HierarchyGraph hg;
            hg.count = g.count;
            hg.forward = g.adjacency.data();
            hg.calcAttribute = g.calcAttribute.data();
            hg.icWeight = ic;
            hg.mask = mask;
            hg.byDistance = by_distance;
            auto hierarchy = TableHierarchy::Build(hg, list.data(), n, 3, [] { return true; });
            ASSERT_TRUE(hierarchy);
            auto rows = hierarchy->NewRows();
            std::vector<uint32_t> time(n), dist(n), htime(n), hdist(n);
            for (int32_t i = 0; i < n; ++i) {
                const SearchedRow want = SearchRow(g, ic, mask, by_distance, nodes, i);
                const std::vector<TableHierarchy::Cell> cells = hierarchy->Cells(*rows, i);
                bool exact = true;
                for (int32_t j = 0; j < n; ++j) {
                    const TableHierarchy::Cell &c = cells[j];
                    const bool here = nodes[i] >= 0 && nodes[j] >= 0 && nodes[i] != nodes[j];
                    if (!here) continue;
                    if (want.time[j] == kUnreachedCell && want.dist[j] == kUnreachedCell) {
                        // Unreached by the search: no route, or one at the unreached cost or above.
                        if (c.weight != TableHierarchy::kNoRoute) {
                            EXPECT_GE(c.weight >> 32, kUnreachedCell) << i << "," << j;
                            exact = false;
                        }
                        continue;
                    }
                    ASSERT_NE(c.weight, TableHierarchy::kNoRoute) << i << "," << j;
                    const uint64_t key = c.weight >> 32, second = c.weight & 0xFFFFFFFFu;
                    EXPECT_EQ(key, by_distance ? want.dist[j] : want.time[j]) << i << "," << j;
                    EXPECT_EQ(second, by_distance ? want.time[j] : want.dist[j]) << i << "," << j;
                    EXPECT_LE(c.share.time_min, want.htime[j]) << i << "," << j;
                    EXPECT_GE(c.share.time_max, want.htime[j]) << i << "," << j;
                    EXPECT_LE(c.share.dist_min, want.hdist[j]) << i << "," << j;
                    EXPECT_GE(c.share.dist_max, want.hdist[j]) << i << "," << j;
                    exact &= c.share.Single() && key < kUnreachedCell && second < kUnreachedCell;
                }
                const bool made = hierarchy->Row(*rows, i, time.data(), dist.data(), htime.data(), hdist.data());
                EXPECT_EQ(made, exact) << i;
                if (!made) {
                    ++*searched_rows;
                    continue;
                }
                ++*fast_rows;
                EXPECT_EQ(time, want.time) << i;
                EXPECT_EQ(dist, want.dist) << i;
                EXPECT_EQ(htime, want.htime) << i;
                EXPECT_EQ(hdist, want.hdist) << i;
            }
        }
}

TEST(TableHierarchy, CellsAndShareRangesAgainstTheSearchedTrees) {
    std::vector<MemoryCase> cases;
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) cases.push_back({"tie-heavy", RandomTieGraph(seed, 300), 0});
    cases.push_back({"tie-heavy, IC weight", RandomTieGraph(7, 400), 25});
    cases.push_back({"grid", GridGraph(9, 40, 30), 37});
    cases.push_back({"grid, negative IC weight", GridGraph(10, 25, 20), -5});
    int fast_rows = 0, searched_rows = 0;
    for (const MemoryCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> nodes{-1};
        for (int32_t v = 0; v < c.graph.count; v += 7) nodes.push_back(v);
        nodes.push_back(3);  // a second location on a node
        nodes.push_back(c.graph.count + 5);  // outside the graph
        CheckAgainstSearches(c.graph, c.ic, nodes, &fast_rows, &searched_rows);
    }
    EXPECT_GT(fast_rows, 0);
    EXPECT_GT(searched_rows, 0);  // the ties widen some ranges
}

// Sums that reach the unreached cost: a chain of the longest slots. Rows that
// reach that far are searched; the others come from the hierarchy.
TEST(TableHierarchy, SumsAtTheUnreachedCostAreLeftToTheSearch) {
    std::vector<std::vector<SlotDef>> slots(16500);
    for (int32_t v = 0; v + 1 < 16500; ++v) {
        slots[v].push_back({v + 1, 65534, 65535, 0x01});
        slots[v + 1].push_back({v, 65534, 65535, 0});
    }
    const Graph g = GraphOf(slots);
    const std::vector<int32_t> nodes{0, 100, 16450, 16499};
    int fast_rows = 0, searched_rows = 0;
    CheckAgainstSearches(g, 0, nodes, &fast_rows, &searched_rows);
    EXPECT_GT(fast_rows, 0);
    EXPECT_GT(searched_rows, 0);
}

// Makes on written networks: the multi-thread maker with the hierarchy against
// the same maker without it, all six files byte for byte.
class TableHierarchyMake : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        tables_ = Folder("tables");
        std::filesystem::create_directories(tables_);
        SetTableProcessorsForTest(4);
    }
    void TearDown() override {
        SetHierarchyUseForTest(HierarchyUse::kAuto);
        SetHierarchyAutoLocationsForTest(0);
        SetBeforeHierarchyForTest(nullptr);
        SetTableProcessorsForTest(0);
        if (o_ != nullptr) KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    void Open(const std::string &net, int32_t ic) {
        char linkdef[260];
        FNAME_GetLinkDefFileName(linkdef, net.c_str());
        ASSERT_TRUE(plat::WritePrivateProfileString("ROADFLAG", "ICWEIGHT", std::to_string(ic).c_str(), linkdef));
        if (o_ == nullptr) o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, net.c_str()), 1);
        ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(o_, tables_.c_str()), 1);
    }
    // Locations on every `step`-th node from `from`, `count` of them, with a
    // blank record first when asked.
    void Locate(int32_t from, int32_t step, int32_t count, bool blank) {
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
        std::vector<LocationRecord> records;
        if (blank) records.push_back(BlankLocation());
        for (int32_t k = 0; k < count; ++k) {
            const int32_t node = static_cast<int32_t>((from + int64_t{k} * step) % o_->lnCalcNode);
            records.push_back(MakeLocation("G", ("L" + std::to_string(k)).c_str(), DDIJ_GetRealNodeCode(o_, node)));
        }
        DDIJ_UnloadRoadNetworks(o_);
        WriteLocations(tables_ + "/location.iff", records);
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        for (int f = 0; f < kTableFileCount; ++f) files.push_back(weq::test::ReadAll(TableFilePath(o_, TableFile(f))));
        return files;
    }
    // Makes with and without the hierarchy; the files must be equal. Returns the
    // rows the hierarchy made, of kind 0 and 1.
    std::pair<int, int> Differential(bool by_distance, uint32_t close_flag) {
        SCOPED_TRACE(testing::Message() << (by_distance ? "distance" : "time") << " flag " << std::hex << close_flag);
        SetHierarchyUseForTest(HierarchyUse::kNever);
        EXPECT_EQ(TDIJ_SUB_MakeTablesKVR1(nullptr, o_, by_distance, close_flag), 1) << LogText();
        const std::vector<std::string> searched = Files();
        SetHierarchyUseForTest(HierarchyUse::kAlways);
        EXPECT_EQ(TDIJ_SUB_MakeTablesKVR1(nullptr, o_, by_distance, close_flag), 1) << LogText();
        const std::vector<std::string> fast = Files();
        for (int f = 0; f < kTableFileCount; ++f) EXPECT_TRUE(fast[f] == searched[f]) << "file " << f;
        int made[2] = {0, 0};
        for (int kind = 0; kind < 2; ++kind)
            for (RowPath path : LastTableRowPathsForTest(kind)) {
                if (kind == 1 && (close_flag & 0x200) == 0) {
                    EXPECT_EQ(path, RowPath::kNotMade);
                    continue;
                }
                EXPECT_NE(path, RowPath::kNotMade);
                made[kind] += path == RowPath::kHierarchy;
            }
        return {made[0], made[1]};
    }

    std::string tables_;
    LibObject *o_ = nullptr;
};

TEST_F(TableHierarchyMake, GeneratedNetworkFilesAreByteIdentical) {
    const std::string net = Folder("net");
    ASSERT_TRUE(BuildGeneratedNetwork(net, 1500, 14, 5));
    struct Case {
        int32_t ic, from, step, count;
        bool blank;
    };
    const Case cases[] = {
        {37, 5, 1, 1, false},     // one location
        {0, 11, 997, 2, true},    // two and a blank record
        {37, 3, 7, 200, true},    // some hundreds
        {0, 1, 29, 120, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "IC " << c.ic << ", " << c.count << " locations");
        Open(net, c.ic);
        Locate(c.from, c.step, c.count, c.blank);
        int fast_rows = 0, rows = 0;
        for (const uint32_t flag : {0x0000u, 0x0003u, 0x0203u})
            for (const bool by_distance : {false, true}) {
                const auto [made, made1] = Differential(by_distance, flag);
                fast_rows += made;
                rows += c.count + (c.blank ? 1 : 0);
                if (flag & 0x200) {
                    // Without shares every row of the second tables is exact.
                    EXPECT_EQ(made1, c.count + (c.blank ? 1 : 0));
                }
            }
        EXPECT_GT(fast_rows, rows / 2);
    }
}

// Unasked, a make by time of many locations takes its rows from the hierarchy
// and one of fewer locations searches them all (the count lowered from its
// default here, so that the tables stay small); the files are those of the
// searches. A make by distance searches them all.
TEST_F(TableHierarchyMake, UnaskedOnlyLargeMakesUseTheHierarchy) {
    const std::string net = Folder("net");
    ASSERT_TRUE(BuildGeneratedNetwork(net, 1500, 14, 3));
    Open(net, 12);
    SetHierarchyAutoLocationsForTest(80);
    for (const int32_t count : {79, 80}) {
        SCOPED_TRACE(count);
        Locate(7, 13, count, false);
        SetHierarchyUseForTest(HierarchyUse::kNever);
        ASSERT_EQ(TDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x0200), 1) << LogText();
        const std::vector<std::string> searched = Files();
        SetHierarchyUseForTest(HierarchyUse::kAuto);
        ASSERT_EQ(TDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x0200), 1) << LogText();
        EXPECT_TRUE(Files() == searched);
        EXPECT_EQ(LastHierarchyStatsForTest().built, count >= 80);
        int made = 0;
        for (int kind = 0; kind < 2; ++kind)
            for (RowPath path : LastTableRowPathsForTest(kind)) made += path == RowPath::kHierarchy;
        if (count >= 80) {
            EXPECT_GT(made, count);
        } else {
            EXPECT_EQ(made, 0);
        }
    }
    // By distance it is not tried unasked.
    ASSERT_EQ(TDIJ_SUB_MakeTablesKVR1(nullptr, o_, true, 0x0200), 1) << LogText();
    EXPECT_FALSE(LastHierarchyStatsForTest().built);
}

// A written grid of equal links: routes tie everywhere, some carry highway
// links, parallel links differ in their flags, a self-loop and closed and
// free-flowing links. The files stay identical; rows with ties of different
// shares are searched.
TEST_F(TableHierarchyMake, TieHeavyWrittenNetworkFilesAreByteIdentical) {
    TestNetwork tn = GridNetwork(14, 12);
    for (size_t l = 0; l < tn.links.size(); ++l) {
        if (l % 5 == 0) tn.links[l].roadFlag = 0x01;
        if (l % 11 == 0) tn.links[l].roadFlag = 0x21;
        if (l % 17 == 0) tn.links[l].speedAB = 0;       // closed one way
        if (l % 23 == 0) tn.links[l].speedBA = 10000;   // free flowing
    }
    for (int32_t a : {3, 40, 77, 120}) {
        TestLink twin = tn.links[static_cast<size_t>(a)];
        twin.roadFlag = twin.roadFlag == 0 ? 0x01 : 0x00;
        tn.links.push_back(twin);  // parallel, other flags
    }
    tn.links.push_back({50, 50, 100, 600, 600, 3, 0x01});  // self-loop
    tn.icWeight = 0;
    const std::string net = Folder("net");
    WriteNetwork(net, tn);
    for (int32_t ic : {0, 30}) {
        Open(net, ic);
        Locate(0, 1, 14 * 12, true);
        int fast_rows = 0;
        for (const uint32_t flag : {0x0000u, 0x0203u})
            for (const bool by_distance : {false, true}) fast_rows += Differential(by_distance, flag).first;
        EXPECT_GT(fast_rows, 0);
        EXPECT_LT(fast_rows, 4 * (14 * 12 + 1));  // ties of different shares were searched
    }
}

// Sums at the unreached cost on a written chain, and a hierarchy whose memory
// fails: rows or the whole make go to the searches, the files unchanged.
TEST_F(TableHierarchyMake, GuardsSendRowsOrTheMakeToTheSearches) {
    TestNetwork tn;
    const int32_t count = 16400;
    for (int32_t i = 0; i < count; ++i) tn.nodes.push_back({200000000000.0 + i, 135000000 + i, 35000000});
    for (int32_t i = 0; i + 1 < count; ++i) tn.links.push_back({i, i + 1, 65535, 600, 600});
    const std::string net = Folder("chain");
    WriteNetwork(net, tn);
    Open(net, 0);
    Locate(0, 8199, 3, false);  // nodes 0, 8199, 16398: the ends lie 16398 links of 65535 m apart
    const auto [made, made1] = Differential(true, 0x0000);
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 3);
    (void)made1;

    const std::string grid = Folder("grid");
    ASSERT_TRUE(BuildGeneratedNetwork(grid, 1500, 14, 9));
    Open(grid, 20);
    Locate(2, 17, 60, true);
    SetBeforeHierarchyForTest([] { plat::FailNextAllocationsForTest(1); });
    const auto [made_without, made1_without] = Differential(false, 0x0203);
    EXPECT_EQ(made_without, 0);
    EXPECT_EQ(made1_without, 0);
    EXPECT_EQ(LogText().find("Memory Error"), std::string::npos);
}

// Cancel while the hierarchy is built and while rows are written: the make
// gives 0 and the cut files are refused.
TEST_F(TableHierarchyMake, CancelDuringPreparationAndRows) {
    const std::string net = Folder("net");
    ASSERT_TRUE(BuildGeneratedNetwork(net, 2000, 14, 7));
    Open(net, 10);
    Locate(1, 31, 120, true);
    SetHierarchyUseForTest(HierarchyUse::kAlways);
    plat::uitest::ScopedUi ui;
    for (int report : {2, 4, 9, 60, 200}) {
        SCOPED_TRACE(report);
        plat::uitest::PressAtReport(report, weq::kProgressCancelId);
        EXPECT_EQ(KVR50_SDIJ_MakeTables(o_, nullptr, 0x0203), 0);
        EXPECT_EQ(SDIJ_CheckCoherence(o_), 0);
        for (int f = 0; f < kTableFileCount; ++f) {
            const std::vector<uint32_t> words = ReadTableWords(TableFilePath(o_, TableFile(f)));
            if (!words.empty()) {
                EXPECT_EQ(words[0], kTableBeingMade) << f;
            }
        }
        EXPECT_EQ(o_->bLoaded, 0);
    }
    // Cancel pressed while the hierarchy is being built: no row is made.
    SetBeforeHierarchyForTest([] {
        plat::uitest::PressButton(plat::uitest::FindWindow(nullptr, nullptr), weq::kProgressCancelId);
        plat::uitest::WaitUntil([] { return weq::ProgressMessage(nullptr) == 0; });
    });
    EXPECT_EQ(KVR50_SDIJ_MakeTables(o_, nullptr, 0x0203), 0);
    EXPECT_EQ(SDIJ_CheckCoherence(o_), 0);
    for (int kind = 0; kind < 2; ++kind)
        for (RowPath path : LastTableRowPathsForTest(kind)) EXPECT_EQ(path, RowPath::kNotMade);
    EXPECT_NE(LogText().find("calculated 0 users"), std::string::npos);
    SetBeforeHierarchyForTest(nullptr);
    // Uncancelled, the same make completes.
    EXPECT_EQ(KVR50_SDIJ_MakeTables(o_, nullptr, 0x0203), 1) << LogText();
}

}  // namespace
}  // namespace kvr::test
