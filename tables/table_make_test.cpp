// Making the tables on a generated network: every cell against Boost.Graph's
// lexicographic least costs, the single- and multi-thread makers byte for byte,
// and makes that fail midway, whose files must never pass as complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "KVRLIB40.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/ui_driver.h"
#include "utility/progress.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "tables/locations.h"
#include "tables/table_cells.h"
#include "tables/table_make.h"
#include "testing/generated_network.h"
#include "testing/location_files.h"
#include "testing/oracle.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

constexpr int64_t kPoints = 1500;
constexpr uint64_t kSeed = 11;
constexpr int32_t kIcWeight = 37;

class TableMake : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        net_ = Folder("net");
        tables_ = Folder("tables");
        ASSERT_TRUE(BuildGeneratedNetwork(net_, kPoints, 14, kSeed));
        char linkdef[260];
        FNAME_GetLinkDefFileName(linkdef, net_.c_str());
        ASSERT_TRUE(plat::WritePrivateProfileString("ROADFLAG", "ICWEIGHT", std::to_string(kIcWeight).c_str(), linkdef));
        std::filesystem::create_directories(tables_);
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, net_.c_str()), 1);
        ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(o_, tables_.c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText();
        // Locations spread over the network, two on one node, and a blank one.
        const int32_t n = o_->lnCalcNode;
        for (int32_t k = 0; k < 24; ++k) {
            const int32_t node = static_cast<int32_t>((int64_t{k} * 7919) % n);
            locations_.push_back(MakeLocation("G1", ("L" + std::to_string(k)).c_str(), DDIJ_GetRealNodeCode(o_, node)));
        }
        locations_.push_back(MakeLocation("G2", "TWIN", DDIJ_GetRealNodeCode(o_, 0)));
        locations_.push_back(BlankLocation());
        DDIJ_UnloadRoadNetworks(o_);
        WriteLocations(LocationFile(), locations_);
    }
    void TearDown() override {
        SetTableProcessorsForTest(0);
        plat::ClearWriteFaults();
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    std::string LocationFile() const { return tables_ + "/location.iff"; }
    std::string Table(TableFile file) const { return TableFilePath(o_, file); }
    // A location on every step-th node of the network.
    std::vector<LocationRecord> LocationsEvery(int32_t step) {
        std::vector<LocationRecord> many;
        EXPECT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1);
        for (int32_t node = 0; node < o_->lnCalcNode; node += step)
            many.push_back(MakeLocation("G", std::to_string(node).c_str(), DDIJ_GetRealNodeCode(o_, node)));
        DDIJ_UnloadRoadNetworks(o_);
        return many;
    }
    std::vector<uint32_t> Words(TableFile file) const { return ReadTableWords(Table(file)); }
    // The loaded network as an oracle graph.
    Graph LoadedGraph() const {
        Graph g;
        g.count = o_->lnCalcNode;
        g.adjacency.assign(o_->lpCalcNode, o_->lpCalcNode + g.count);
        g.calcAttribute.assign(o_->lpCalcAttribute, o_->lpCalcAttribute + 8 * int64_t{g.count});
        return g;
    }

    std::string net_, tables_;
    LibObject *o_ = nullptr;
    std::vector<LocationRecord> locations_;
};

// The internal nodes of the internal locations, as the location file says.
std::vector<int32_t> IntLocNodes(const std::vector<LocationRecord> &records) {
    std::vector<int32_t> nodes;
    for (const LocationRecord &r : records) {
        if (r.intLoc < 0) continue;
        if (nodes.size() <= static_cast<size_t>(r.intLoc)) nodes.resize(static_cast<size_t>(r.intLoc) + 1, -2);
        nodes[static_cast<size_t>(r.intLoc)] = r.intNode;
    }
    return nodes;
}

struct CellCase {
    const char *name;
    uint32_t close_flag;
    bool by_distance;
};

TEST_F(TableMake, CellsAreTheLexicographicOptimaOfBoostGraph) {
    const CellCase cases[] = {
        {"time, no mask", 0x0000, false},
        {"time, highways and pay roads closed", 0x0003, false},
        {"distance, both tables", 0x0203, true},
        {"time, both tables", 0x0203, false},
    };
    for (const CellCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, o_, c.by_distance, c.close_flag), 1) << LogText();
        const std::vector<LocationRecord> records = ReadLocations(LocationFile());
        const std::vector<int32_t> nodes = IntLocNodes(records);
        const int32_t n = static_cast<int32_t>(nodes.size());
        ASSERT_EQ(nodes.front(), -1);  // the blank record's
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1);
        ASSERT_EQ(o_->lnICWeight, kIcWeight);
        const Graph g = LoadedGraph();
        const MakeFlags flags = MakeFlagsOf(c.close_flag);
        struct Pass {
            TableFile time, dist;
            uint8_t mask;
        };
        std::vector<Pass> passes{{kTimeTable, kDistTable, flags.ucRoadFlag}};
        if (flags.nBothFlag) passes.push_back({kTimeTable1, kDistTable1, flags.ucRoadFlag1});
        int unreached = 0;
        for (const Pass &pass : passes) {
            const std::vector<uint32_t> time = Words(pass.time), dist = Words(pass.dist);
            ASSERT_EQ(time.size(), 1 + size_t(n) * n);
            ASSERT_EQ(time[0], uint32_t(n));
            ASSERT_EQ(dist[0], uint32_t(n));
            for (int32_t i = 0; i < n; ++i) {
                std::vector<uint64_t> best;
                if (nodes[i] >= 0) best = LexicographicCosts(g, nodes[i], !c.by_distance, kIcWeight, pass.mask);
                for (int32_t j = 0; j < n; ++j) {
                    const size_t at = 1 + size_t(i) * n + j;
                    uint32_t want_time = kUnreachedCell, want_dist = kUnreachedCell;
                    if (nodes[i] >= 0 && nodes[j] >= 0 && best[nodes[j]] != UINT64_MAX) {
                        const uint32_t key = uint32_t(best[nodes[j]] >> 32), second = uint32_t(best[nodes[j]]);
                        want_time = c.by_distance ? second : key;
                        want_dist = c.by_distance ? key : second;
                    } else {
                        ++unreached;
                    }
                    ASSERT_EQ(time[at], want_time) << i << "," << j;
                    ASSERT_EQ(dist[at], want_dist) << i << "," << j;
                }
            }
        }
        EXPECT_GT(unreached, 0);  // the blank record's row and column at least
        // The H tables: 0 on the diagonal, in the blank row and column and where
        // nothing was reached; never above the whole route.
        const std::vector<uint32_t> time = Words(kTimeTable), dist = Words(kDistTable);
        const std::vector<uint32_t> htime = Words(kTimeTableH), hdist = Words(kDistTableH);
        ASSERT_EQ(htime.size(), time.size());
        bool some_highway = false;
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) {
                const size_t at = 1 + size_t(i) * n + j;
                if (i == j || time[at] == kUnreachedCell) {
                    EXPECT_EQ(htime[at], 0u);
                    EXPECT_EQ(hdist[at], 0u);
                }
                EXPECT_LE(hdist[at], dist[at] == kUnreachedCell ? 0u : dist[at]);
                some_highway |= hdist[at] > 0;
            }
        if ((flags.ucRoadFlag & 0x01) == 0) {
            EXPECT_TRUE(some_highway);
        }
        DDIJ_UnloadRoadNetworks(o_);
    }
}

TEST_F(TableMake, SingleAndMultiThreadFilesAreByteIdentical) {
    for (uint32_t close_flag : {0x0203u, 0x0000u}) {
        for (bool by_distance : {false, true}) {
            ASSERT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, o_, by_distance, close_flag), 1) << LogText();
            std::vector<std::string> single;
            for (int f = 0; f < kTableFileCount; ++f) single.push_back(weq::test::ReadAll(Table(TableFile(f))));
            for (int32_t processors : {1, 3, 8, 8}) {
                SCOPED_TRACE(processors);
                SetTableProcessorsForTest(processors);
                ASSERT_EQ(TDIJ_SUB_MakeTablesKVR1(nullptr, o_, by_distance, close_flag), 1) << LogText();
                for (int f = 0; f < kTableFileCount; ++f) EXPECT_TRUE(weq::test::ReadAll(Table(TableFile(f))) == single[f]) << f;
            }
        }
    }
    EXPECT_NE(LogText().find("nNumThread=8"), std::string::npos);
    EXPECT_NE(LogText().find("nNumThread=2"), std::string::npos);  // one processor still gives two slots
}

// The highway shares summed once per node of the search tree equal one walk
// per cell, byte for byte.
TEST_F(TableMake, HighwaySharesEqualTheWalkPerCell) {
    WriteLocations(LocationFile(), LocationsEvery(9));
    for (bool by_distance : {false, true}) {
        SetLiteralHighwaySumsForTest(true);
        ASSERT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, o_, by_distance, 0x0200), 1) << LogText();
        const std::string time = weq::test::ReadAll(Table(kTimeTableH)), dist = weq::test::ReadAll(Table(kDistTableH));
        SetLiteralHighwaySumsForTest(false);
        ASSERT_EQ(TDIJ_SUB_MakeTablesKVR1(nullptr, o_, by_distance, 0x0200), 1) << LogText();
        EXPECT_TRUE(weq::test::ReadAll(Table(kTimeTableH)) == time);
        EXPECT_TRUE(weq::test::ReadAll(Table(kDistTableH)) == dist);
        size_t nonzero = 0;
        for (uint32_t cell : ReadTableWords(Table(kTimeTableH))) nonzero += cell != 0;
        EXPECT_GT(nonzero, 100u);
    }
}

// Where Boost's tree holds the only least-cost path to a location, through no
// parallel links, the H cells are the sums of that path's highway links (IC
// weight included in the time).
TEST_F(TableMake, HighwaySharesAreSumsAlongBoostsTreeWhereItHasNoTie) {
    WriteLocations(LocationFile(), LocationsEvery(9));
    for (bool by_distance : {false, true}) {
        for (uint32_t close_flag : {0x0200u, 0x0002u}) {
            SCOPED_TRACE(std::string(by_distance ? "distance" : "time") + " key, close flag " + std::to_string(close_flag));
            ASSERT_EQ(TDIJ_SUB_MakeTablesKVR1(nullptr, o_, by_distance, close_flag), 1) << LogText();
            const std::vector<int32_t> nodes = IntLocNodes(ReadLocations(LocationFile()));
            const int32_t n = static_cast<int32_t>(nodes.size());
            const std::vector<uint32_t> htime = Words(kTimeTableH), hdist = Words(kDistTableH);
            ASSERT_EQ(htime.size(), 1 + size_t(n) * n);
            ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1);
            const Graph g = LoadedGraph();
            DDIJ_UnloadRoadNetworks(o_);
            const std::vector<OracleEdge> edges = UsableEdges(g, kIcWeight, MakeFlagsOf(close_flag).ucRoadFlag);
            size_t with_highway = 0;
            for (int32_t i = 0; i < n; ++i) {
                if (nodes[i] < 0) continue;
                const LexicographicTree tree = LexicographicTreeOf(g.count, edges, nodes[i], !by_distance);
                for (int32_t j = 0; j < n; ++j) {
                    const int32_t node = nodes[j];
                    if (j == i || node < 0 || tree.cost[node] == UINT64_MAX) continue;
                    bool alone = tree.unique[node];
                    uint32_t want_time = 0, want_dist = 0;
                    for (int32_t v = node; alone && v != nodes[i]; v = tree.pred[v]) {
                        const int32_t p = tree.pred[v];
                        int slot = -1, slots = 0;
                        for (int k = 0; k < kSlotCount && g.adjacency[p].neighbour[k] != kEmptySlot; ++k)
                            if (g.adjacency[p].neighbour[k] == v) slot = k, ++slots;
                        alone = slots == 1;
                        if (!alone) break;
                        const uint8_t attr = g.calcAttribute[8 * size_t(p) + slot];
                        if ((attr & 0x01) != 0) {
                            want_time += g.adjacency[p].time[slot] + ((attr & 0x20) != 0 ? kIcWeight : 0);
                            want_dist += g.adjacency[p].dist[slot];
                        }
                    }
                    if (!alone) continue;  // ties: most cells, the grid's detours being equal
                    const size_t at = 1 + size_t(i) * n + j;
                    ASSERT_EQ(htime[at], want_time) << i << "," << j;
                    ASSERT_EQ(hdist[at], want_dist) << i << "," << j;
                    with_highway += want_dist > 0;
                }
            }
            EXPECT_GT(with_highway, 0u);
        }
    }
}

TEST_F(TableMake, LocationNumbersAndTagAreWrittenBack) {
    ASSERT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x03), 1) << LogText();
    const std::vector<LocationRecord> records = ReadLocations(LocationFile());
    ASSERT_EQ(records.size(), locations_.size());
    EXPECT_EQ(records.back().intLoc, 0);  // the blank record: node -1 is internal location 0
    EXPECT_EQ(records.back().status, kLocationNoNode);
    std::vector<uint32_t> idx = ReadTableWords(IntLocFilePath(o_));
    ASSERT_EQ(idx.size(), records.size());
    for (size_t r = 0; r < records.size(); ++r) EXPECT_EQ(idx[r], uint32_t(records[r].intLoc));
    EXPECT_EQ(weq::test::ReadAll(tables_ + "/tblinfo.dat"), "KVR1");
    // The "1" tables are made only with the both flag.
    EXPECT_EQ(plat::GetFileAttributes(Table(kTimeTable1).c_str()), plat::INVALID_FILE_ATTRIBUTES);
    // The network the make loaded is gone again.
    EXPECT_EQ(o_->bLoaded, 0);
    // The single maker's last lines: the rows' time and the H rows' share.
    const std::string log = LogText();
    EXPECT_TRUE(std::regex_search(log, std::regex("calculated 25 users, Time=[0-9]+\\.[0-9]{3} sec, MeanTime= [0-9]+\\.[0-9]{3} sec\\r?\\n"
                                                  ".*HTD time = [0-9]+\\.[0-9]{3} sec, mean = [0-9]+\\.[0-9]{3} sec")))
        << log;
    // The multi-thread maker has no such line.
    ASSERT_EQ(TDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x03), 1) << LogText();
    const std::string after = LogText().substr(log.size());
    EXPECT_NE(after.find("calculated 25 users"), std::string::npos) << after;
    EXPECT_EQ(after.find("HTD time"), std::string::npos) << after;
}

// The single-thread maker's memory line: the size of the object's network and
// location list, then the page sizes of its four buffers (search records and
// second costs of every node, a time and a distance row), each in MB to one
// digit. Networks whose node count puts the whole-page sizes and the bare
// bytes of four rows on either side of a printed digit.
class TableMakeMemory : public RoadnetTest {};

TEST_F(TableMakeMemory, TheSingleThreadMakersLineGivesThePagesOfItsFourBuffers) {
    for (const int64_t points : {int64_t{1500}, int64_t{2000}}) {
        SCOPED_TRACE(points);
        const std::string net = Folder("net" + std::to_string(points)), tables = Folder("tables" + std::to_string(points));
        ASSERT_TRUE(BuildGeneratedNetwork(net, points, 14, kSeed));
        std::filesystem::create_directories(tables);
        LibObject *o = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, net.c_str()), 1);
        ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(o, tables.c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1);
        const int64_t nodes = o->lnCalcNode;
        std::vector<LocationRecord> records;
        for (int32_t node = 0; node < 10; ++node)
            records.push_back(MakeLocation("G", std::to_string(node).c_str(), DDIJ_GetRealNodeCode(o, node)));
        DDIJ_UnloadRoadNetworks(o);
        WriteLocations(tables + "/location.iff", records);
        const size_t logged = LogText().size();
        ASSERT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, o, false, 0x03), 1) << LogText();
        auto pages = [](uint64_t bytes) { return (bytes + 4095) / 4096 * 4096; };
        const uint64_t buffers = pages((nodes + 1) * 16) + pages((nodes + 1) * 4) + 2 * pages((10 + 1) * 4);
        char tail[64];
        std::snprintf(tail, sizeof tail, "mb,%.1lfmb", static_cast<double>(buffers) / 1024.0 / 1024.0);
        const std::string log = LogText().substr(logged);
        const size_t line = log.find("Initializing... \r\nInternal Location 10\r\nCalcBuffer:");
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_EQ(log.substr(log.find("mb,", line), std::strlen(tail)), tail) << nodes << " nodes\n" << log;
        KVR50_ADMN_DeleteLibObject(o);
    }
}

// A make that fails at any write leaves either the last complete tables as
// they were (it failed before making new ones) or files no reader takes as
// complete; the locations keep their numbers.
TEST_F(TableMake, CutTablesAreNeverTakenAsComplete) {
    ASSERT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x0203), 1) << LogText();
    SetTableProcessorsForTest(4);
    int cut_files = 0;
    for (bool multi : {false, true}) {
        for (uint32_t skip : {0u, 2u, 5u, 9u, 14u, 30u, 61u, 97u, 140u}) {
            SCOPED_TRACE(testing::Message() << (multi ? "multi" : "single") << ", good writes " << skip);
            std::vector<std::string> complete;
            for (int f = 0; f < kTableFileCount; ++f) complete.push_back(weq::test::ReadAll(Table(TableFile(f))));
            std::vector<LocationRecord> records = ReadLocations(LocationFile());
            for (LocationRecord &r : records) r.intLoc = -1;  // so that a wrong write-back would show
            WriteLocations(LocationFile(), records);
            plat::InjectWriteFaults(skip, 1000000);
            const int32_t result = multi ? TDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x0203)
                                         : SDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x0203);
            plat::ClearWriteFaults();
            EXPECT_EQ(result, 0);
            for (const LocationRecord &r : ReadLocations(LocationFile())) EXPECT_EQ(r.intLoc, -1);
            bool untouched = true;
            for (int f = 0; f < kTableFileCount; ++f) untouched &= weq::test::ReadAll(Table(TableFile(f))) == complete[f];
            if (untouched) continue;
            ++cut_files;
            EXPECT_EQ(SDIJ_CheckCoherence(o_), 0);
            EXPECT_EQ(SDIJ_OpenTables(o_), 0);
            EXPECT_EQ(SDIJ_LoadTableMemory(o_), 0);
            for (int f = 0; f < kTableFileCount; ++f) {
                const std::vector<uint32_t> words = Words(TableFile(f));
                if (!words.empty()) {
                    EXPECT_EQ(words[0], kTableBeingMade) << f;
                }
            }
            // The next complete make mends them.
            ASSERT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x0203), 1) << LogText();
        }
    }
    EXPECT_GT(cut_files, 4);
}

// Cancel under the progress dialog at several reports: the make ends with 0,
// every worker joined, the cut files incoherent, the locations unnumbered and
// the tag written all the same.
TEST_F(TableMake, CancelLeavesIncoherentFilesAndUnnumberedLocations) {
    plat::uitest::ScopedUi ui;
    SetTableProcessorsForTest(3);
    for (int report : {2, 5, 17, 40}) {
        SCOPED_TRACE(report);
        std::filesystem::remove(tables_ + "/tblinfo.dat");
        plat::uitest::PressAtReport(report, weq::kProgressCancelId);
        EXPECT_EQ(KVR50_SDIJ_MakeTables(o_, nullptr, 0x0203), 0);
        for (const LocationRecord &r : ReadLocations(LocationFile())) EXPECT_EQ(r.intLoc, -1);
        EXPECT_EQ(SDIJ_CheckCoherence(o_), 0);
        for (int f = 0; f < kTableFileCount; ++f) {
            const std::vector<uint32_t> words = Words(TableFile(f));
            if (!words.empty()) {
                EXPECT_EQ(words[0], kTableBeingMade) << f;
            }
        }
        EXPECT_EQ(weq::test::ReadAll(tables_ + "/tblinfo.dat"), "KVR1");
        EXPECT_EQ(o_->bLoaded, 0);
    }
    EXPECT_NE(LogText().find("TDIJ_SUB_MakeTablesKVR1 end ERROR"), std::string::npos);
}

// A make in a child process that is killed once its first rows have landed:
// the files it left are refused and the locations keep the numbers they had.
TEST_F(TableMake, AMakeKilledMidwayLeavesNoCompleteTables) {
    std::vector<LocationRecord> many = LocationsEvery(3);
    const int64_t n = static_cast<int64_t>(many.size());
    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multi" : "single");
        for (LocationRecord &r : many) r.intLoc = -1;
        WriteLocations(LocationFile(), many);
        const std::string time_table = Table(kTimeTable);
        std::filesystem::remove(time_table);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Killed by a watcher as soon as a few rows of the time table are written.
            std::thread([&] {
                for (;;) {
                    std::error_code ignored;
                    if (static_cast<int64_t>(std::filesystem::file_size(time_table, ignored)) >= 4 + 3 * 4 * n &&
                        !ignored) {
                        raise(SIGKILL);
                    }
                    usleep(50);
                }
            }).detach();
            if (multi) SetTableProcessorsForTest(4);
            (multi ? TDIJ_SUB_MakeTablesKVR1 : SDIJ_SUB_MakeTablesKVR1)(nullptr, o_, false, 0x0203);
            _exit(3);  // the make ended before the watcher saw its rows
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        for (const LocationRecord &r : ReadLocations(LocationFile())) EXPECT_EQ(r.intLoc, -1);
        EXPECT_EQ(SDIJ_CheckCoherence(o_), 0);
        EXPECT_EQ(SDIJ_OpenTables(o_), 0);
        EXPECT_EQ(SDIJ_LoadTableMemory(o_), 0);
        EXPECT_EQ(KVR50_SDIJ_OpenTables(o_), 0);
        EXPECT_EQ(Words(kTimeTable).at(0), kTableBeingMade);
        // The next make in this process takes the files over and completes them.
        ASSERT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x0203), 1) << LogText();
        EXPECT_EQ(SDIJ_CheckCoherence(o_), 1);
    }
}

// Two objects make tables of their own folders at the same time, one thread
// each, one with the single and one with the multi-thread maker: each gets the
// files a make alone gives.
TEST_F(TableMake, TwoObjectsMakeAtOnce) {
    ASSERT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x0203), 1) << LogText();
    std::vector<std::string> alone;
    for (int f = 0; f < kTableFileCount; ++f) alone.push_back(weq::test::ReadAll(Table(TableFile(f))));
    const std::string other_tables = Folder("other");
    std::filesystem::create_directories(other_tables);
    WriteLocations(other_tables + "/location.iff", locations_);
    LibObject *other = KVR50_ADMN_CreateLibObject();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(other, net_.c_str()), 1);
    ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(other, other_tables.c_str()), 1);
    SetTableProcessorsForTest(3);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int32_t results[2] = {-1, -1};
        std::thread first([&] { results[0] = SDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x0203); });
        std::thread second([&] { results[1] = TDIJ_SUB_MakeTablesKVR1(nullptr, other, false, 0x0203); });
        first.join();
        second.join();
        EXPECT_EQ(results[0], 1) << LogText();
        EXPECT_EQ(results[1], 1) << LogText();
        for (int f = 0; f < kTableFileCount; ++f) {
            EXPECT_TRUE(weq::test::ReadAll(Table(TableFile(f))) == alone[f]) << f;
            EXPECT_TRUE(weq::test::ReadAll(TableFilePath(other, TableFile(f))) == alone[f]) << f;
        }
        EXPECT_EQ(ReadLocations(other_tables + "/location.iff").back().intLoc, 0);
    }
    KVR50_ADMN_DeleteLibObject(other);
}

TEST_F(TableMake, TablesOpenForCellAccessAreNotMadeOver) {
    ASSERT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, o_, false, 0x03), 1) << LogText();
    const std::string before = weq::test::ReadAll(Table(kTimeTable));
    ASSERT_EQ(SDIJ_OpenTables(o_), 1);
    EXPECT_EQ(TDIJ_SUB_MakeTablesKVR1(nullptr, o_, true, 0x03), 0);
    EXPECT_NE(LogText().find("[File Error (TimeDis)] Can't open"), std::string::npos) << LogText();
    EXPECT_EQ(weq::test::ReadAll(Table(kTimeTable)), before);
    // A second object cannot make them either while the first holds them.
    LibObject *other = KVR50_ADMN_CreateLibObject();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(other, net_.c_str()), 1);
    ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(other, tables_.c_str()), 1);
    EXPECT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, other, false, 0x03), 0);
    EXPECT_EQ(weq::test::ReadAll(Table(kTimeTable)), before);
    SDIJ_CloseTableFiles(o_);
    EXPECT_EQ(SDIJ_SUB_MakeTablesKVR1(nullptr, other, false, 0x03), 1) << LogText();
    KVR50_ADMN_DeleteLibObject(other);
}

TEST(MakeFlags, CloseFlagGivesTheMasks) {
    const MakeFlags both = MakeFlagsOf(0x0203);
    EXPECT_EQ(both.nBothFlag, 1);
    EXPECT_EQ(both.ucRoadFlag, 0x00);
    EXPECT_EQ(both.ucRoadFlag1, 0x03);
    const MakeFlags one = MakeFlagsOf(0x0003);
    EXPECT_EQ(one.nBothFlag, 0);
    EXPECT_EQ(one.ucRoadFlag, 0x03);
}

}  // namespace
}  // namespace kvr::test
