// The distance matrix run through the loaded host library: every cell against
// Boost.Graph's least costs (time, distance, no-highway mask, a limit whose
// touched nodes must not leak into the cells, missing points), traffic rules,
// fares against the toll model's oracle, route objects read back by GDAL,
// Cancel in a row, the point-file and count refusals, RESULT.INF and deletion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analyses/matrix_files.h"
#include "platform/ui_driver.h"
#include "testing/analyses_test.h"
#include "testing/fault_sweep.h"
#include "testing/generated_network.h"
#include "testing/host_library.h"
#include "testing/netgen.h"
#include "testing/oracle.h"
#include "testing/scenario.h"
#include "testing/toll_data.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

namespace ui = plat::uitest;
using analyses::MtrxCalcParam;

// Point id written into point files for a point the network does not have; the run is expected to
// map it to -1 in MTRXFROM.DAT and MTRXTO.DAT and to put -2 in every cell of its row and column.
constexpr int32_t kMissingId = 999;

// Fixture for the grid scenario: each test gets the parsed grid with pair codes on its nodes,
// installed through UseNetwork, plus an empty core folder that every matrix.ini names as its
// output FOLDER. Tests still have to call KVR_DIS_LoadRoadNetworks themselves before a run.
class MatrixTest : public AnalysesTest {
protected:
    // The network has to be installed here, before any test loads it; PointLines changes net_ and
    // installs it again before loading.
    void SetUp() override {
        AnalysesTest::SetUp();
        scenario_ = Scenario::Parse(kGridText);
        net_ = WithPairCodes(scenario_.network());
        UseNetwork(net_);
        // core_ must exist before a run because Ini writes it as OUTPUT FOLDER and ResultInf and
        // Core read files back from it.
        core_ = Path("core");
        std::filesystem::create_directories(core_);
    }
    // Node count of the installed network; point ids 1..Count are expected to map to node indices
    // 0..Count-1.
    int32_t Count() const { return static_cast<int32_t>(net_.nodes.size()); }
    // Every node and the missing point, as a point file.
    std::vector<int32_t> AllIds() const {
        // Builds 1..Count and then puts kMissingId at position 3, so the missing point sits inside
        // the list rather than at an end. For Count 5 this gives 1,2,3,999,4,5. It needs Count of
        // at least 3, and the list always has Count+1 entries.
        std::vector<int32_t> ids;
        for (int32_t k = 1; k <= Count(); ++k) ids.push_back(k);
        ids.insert(ids.begin() + 3, kMissingId);
        return ids;
    }
    std::string Points(const std::string &name, const std::vector<int32_t> &ids) const {
        // Each line is name, prefecture, id, ending in CRLF: id 4 becomes "P4,<kPref>,4". The same
        // id appears in the name only to keep lines distinct.
        std::string text;
        for (int32_t id : ids) text += "P" + std::to_string(id) + "," + std::to_string(kPref) + "," + std::to_string(id) + "\r\n";
        const std::string path = Path(name);
        weq::test::WriteText(path, text);
        return path;
    }
    // rows is taken by value, so the caller's list is left alone while the output folder and the
    // four POINTINFO keys are appended. Every call writes the same matrix.ini, so each call
    // replaces the one before.
    std::string Ini(std::vector<IniRow> rows, int32_t n_from, int32_t n_to, const std::string &from,
                    const std::string &to) const {
        rows.push_back({"OUTPUT", "FOLDER", core_});
        rows.push_back({"POINTINFO", "NUMFROMPOINT", std::to_string(n_from)});
        rows.push_back({"POINTINFO", "NUMTOPOINT", std::to_string(n_to)});
        rows.push_back({"POINTINFO", "FROMFILE", from});
        rows.push_back({"POINTINFO", "TOFILE", to});
        const std::string path = Path("matrix.ini");
        WriteIni(path, rows);
        return path;
    }
    MtrxCalcParam ResultInf() const {
        // Zero-initialised, so if the file has the wrong size the failed EXPECT is reported and
        // the later field checks compare against zeros, not garbage.
        MtrxCalcParam p{};
        const std::string bytes = weq::test::ReadAll(core_ + "/RESULT.INF");
        EXPECT_EQ(bytes.size(), sizeof p);
        // RESULT.INF is read as the raw bytes of MtrxCalcParam. The copy happens only when the
        // sizes match exactly, so a truncated file is never half copied.
        if (bytes.size() == sizeof p) std::memcpy(&p, bytes.data(), sizeof p);
        return p;
    }
    std::string Core(const char *name) const { return core_ + "/" + name; }

    Scenario scenario_;
    TestNetwork net_;
    std::string core_;
};

TEST_F(MatrixTest, CellsAreTheLeastCosts) {
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    const Graph g = scenario_.ToGraph();
    const std::vector<int32_t> ids = AllIds();
    const auto n = static_cast<int32_t>(ids.size());
    const std::string points = Points("points.txt", ids);
    struct Case {
        int32_t calc_id, no_highway, threshold;
    };
    // calc_id 1 ranks by time and 2 by distance, as by_time shows. Threshold 0 means no limit. The
    // cases cover both measures, the no-highway mask, a limit with each measure and a mask
    // combined with a limit.
    const Case cases[] = {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}, {2, 1, 0}, {1, 0, 3}, {2, 0, 350}, {1, 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "CALCID " << c.calc_id << " NOHIGHTWAY " << c.no_highway << " THRESHOLD "
                                        << c.threshold);
        // Every case asks for both TIME and DIST, so both tables can be checked cell by cell
        // against the oracle.
        const std::string ini = Ini({{"CALCOPTION", "CALCID", std::to_string(c.calc_id)},
                                     {"CALCOPTION", "NOHIGHTWAY", std::to_string(c.no_highway)},
                                     {"CALCOPTION", "THRESHOLD", std::to_string(c.threshold)},
                                     {"OUTPUT", "TIME", "1"},
                                     {"OUTPUT", "DIST", "1"}},
                                    n, n, points, points);
        ASSERT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 1);
        EXPECT_TRUE(ui::MessageBoxJournal().empty());
        // The same point file is used for both ends, so MTRXTO.DAT must equal MTRXFROM.DAT and
        // both tables must be n by n in row-major order.
        const std::vector<int32_t> from = Words(Core("MTRXFROM.DAT")), to = Words(Core("MTRXTO.DAT"));
        const std::vector<int32_t> time = Words(Core("MTRXTIME.DAT")), dist = Words(Core("MTRXDIST.DAT"));
        ASSERT_EQ(from.size(), size_t(n));
        ASSERT_EQ(to, from);
        ASSERT_EQ(time.size(), size_t(n) * n);
        ASSERT_EQ(dist.size(), size_t(n) * n);
        const bool by_time = c.calc_id == 1;
        // The time limit is threshold * 600 in the units of the time cells, and the distance limit
        // is the threshold itself. Case {1,0,3} gives 1800, and case {2,0,350} gives 350. A
        // threshold of 0 or less leaves no limit.
        const int64_t limit = c.threshold <= 0 ? INT64_MAX : by_time ? c.threshold * 600 : c.threshold;
        int beyond = 0, reached = 0;
        for (int32_t i = 0; i < n; ++i) {
            // A point id maps to node index id-1, so id 1 gives 0. The missing point gives -1.
            EXPECT_EQ(from[i], ids[i] == kMissingId ? -1 : ids[i] - 1);
            std::vector<uint64_t> best;
            // Each entry packs the ranking cost in the high 32 bits and the other measure in the
            // low 32 bits; UINT64_MAX marks a node the graph cannot reach. Rows of missing points
            // get no oracle because none of their cells is read from it.
            if (from[i] >= 0) best = LexicographicCosts(g, from[i], by_time, 0, static_cast<uint8_t>(c.no_highway));
            // A search from the island fails: its row stays -1 whole.
            const bool failed = from[i] >= 0 && KVR_DIS_CalcFullRoute(kPref, ids[i], 0) == 0;
            // Only the node with the highest id, Count, is expected to fail its search.
            EXPECT_EQ(failed, ids[i] == Count());
            for (int32_t j = 0; j < n; ++j) {
                const size_t cell = size_t(i) * n + j;
                // -1 is the default for every cell that is neither missing nor reached within the
                // limit.
                int32_t want_time = -1, want_dist = -1;
                if (failed) {
                } else if (from[i] < 0 || to[j] < 0) {
                    want_time = want_dist = -2;
                } else if (best[to[j]] != UINT64_MAX && int64_t(best[to[j]] >> 32) <= limit) {
                    const auto key = int32_t(best[to[j]] >> 32), second = int32_t(best[to[j]] & 0xFFFFFFFF);
                    want_time = by_time ? key : second;
                    want_dist = by_time ? second : key;
                    ++reached;
                } else if (best[to[j]] != UINT64_MAX) {
                    ++beyond;
                }
                EXPECT_EQ(time[cell], want_time) << i << " to " << j;
                EXPECT_EQ(dist[cell], want_dist) << i << " to " << j;
            }
        }
        // More reached cells than rows means the run found routes beyond the diagonal cells.
        EXPECT_GT(reached, n);
        if (c.threshold > 0) {
            EXPECT_GT(beyond, 0);
        }
        // RESULT.INF echoes the options of the run. CALCTOLL stays 0 because no fare was asked
        // for. OBJPEN holds the default pen when the ini gives none. Neither the fare file nor the
        // route-object file may appear when their outputs were not requested.
        const MtrxCalcParam p = ResultInf();
        EXPECT_EQ(p.CALCID, c.calc_id);
        EXPECT_EQ(p.THRESHOLD, c.threshold);
        EXPECT_EQ(p.TIME, 1);
        EXPECT_EQ(p.DIST, 1);
        EXPECT_EQ(p.CALCTOLL, 0);
        EXPECT_EQ(p.NUMFROMPOINT, n);
        EXPECT_STREQ(p.FROMFILE, points.c_str());
        EXPECT_STREQ(p.FOLDER, core_.c_str());
        EXPECT_STREQ(p.OBJPEN, "Pen(0,0,0)");
        EXPECT_FALSE(std::filesystem::exists(Core("MTRXFARE.DAT")));
        EXPECT_FALSE(std::filesystem::exists(Core("MTRXROBJ.DAT")));
    }
}

// RESULT.INF is the block byte for byte: texts cut to their fields, zero padding.
TEST_F(MatrixTest, ResultInfBytes) {
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    const std::string points = Points("points.txt", {1, 2});
    const std::string ini = Ini({{"CALCOPTION", "CALCID", "1"},
                                 {"CALCOPTION", "CALCTOLL", "1"},
                                 {"OUTPUT", "TIME", "1"},
                                 {"OUTPUT", "OBJTYPE", "2"},
                                 {"OUTPUT", "OBJPEN", "Pen (1,2,255) Pen (1,2,255) Pen (1,2,255)"}},
                                2, 2, points, points);
    ASSERT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 1);
    // The whole 860-byte block starts at zero. Only the fields set below differ, so any stray byte
    // or unterminated text would show up in the comparison.
    std::string want(860, '\0');
    auto put = [&](size_t at, int32_t v) { std::memcpy(&want[at], &v, 4); };
    put(0, 1);    // CALCID
    // CALCTOLL is requested as 1 but expected as 0, because this folder has no fare data.
    put(8, 0);    // CALCTOLL: no fare data, none computed
    put(16, 1);   // TIME
    put(32, 1);   // OBJTYPE 2 without shape files
    // Only the first 30 bytes of the 41-byte pen text are kept, starting at offset 36; the two
    // bytes up to the next field at 68 stay zero.
    std::memcpy(&want[36], "Pen (1,2,255) Pen (1,2,255) Pe", 30);
    // NUMFROMPOINT at 68 and NUMTOPOINT at 72, both 2.
    put(68, 2);
    put(72, 2);
    // FROMFILE at 76 and TOFILE at 336 are 260 bytes apart. Both hold the same path because one
    // file serves as both point lists.
    std::memcpy(&want[76], points.data(), points.size());
    std::memcpy(&want[336], points.data(), points.size());
    // FOLDER starts at 596, and the zero tail up to 860 must stay clear.
    std::memcpy(&want[596], core_.data(), core_.size());
    EXPECT_EQ(weq::test::ReadAll(Core("RESULT.INF")), want);
}

TEST_F(MatrixTest, TrafficRules) {
    // Without rules a traffic-rule run gives the plain cells.
    const std::vector<int32_t> ids = AllIds();
    const auto n = static_cast<int32_t>(ids.size());
    const std::string points = Points("points.txt", ids);
    // Runs the shared point file with the given TRF flag and returns the time and distance tables
    // together, so a whole run can be compared in one EXPECT.
    auto run = [&](int32_t trf, int32_t calc_id) {
        const std::string ini = Ini({{"CALCOPTION", "CALCID", std::to_string(calc_id)},
                                     {"CALCOPTION", "TRF", std::to_string(trf)},
                                     {"OUTPUT", "TIME", "1"}},
                                    n, n, points, points);
        EXPECT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 1);
        return std::make_pair(Words(Core("MTRXTIME.DAT")), Words(Core("MTRXDIST.DAT")));
    };
    // For each measure, the plain load runs with TRF 0 and the traffic-rule load runs with TRF 1.
    // The grid carries no rules, so both runs must give identical tables.
    for (const int32_t calc_id : {1, 2}) {
        ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
        const auto plain = run(0, calc_id);
        ASSERT_EQ(KVR_DIS_LoadRoadNetworksTrf(), 1);
        EXPECT_EQ(run(1, calc_id), plain) << calc_id;
    }

    // One prohibited turn: A -> B -> D is the fast way, and at B it is forbidden;
    // only the cell from A to D changes.
    UseNetwork(SmallHostNetwork(true), "rules");
    // Ids 1 and 4 are the points A and D. Cells are row-major, so [0] is A to A, [1] is A to D,
    // [2] is D to A and [3] is D to D.
    const std::string pair = Points("pair.txt", {1, 4});
    auto pair_run = [&](int32_t trf) {
        const std::string ini = Ini({{"CALCOPTION", "CALCID", "1"}, {"CALCOPTION", "TRF", std::to_string(trf)},
                                     {"OUTPUT", "ROUTE", "1"}, {"OUTPUT", "OBJPEN", "Pen (1,2,0)"}},
                                    2, 2, pair, pair);
        EXPECT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 1);
        return Words(Core("MTRXTIME.DAT"));
    };
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    // The plain load ignores the rule and must take A B D. The traffic-rule load with TRF 1 must
    // detour through C.
    const std::vector<int32_t> plain = pair_run(0);
    ASSERT_EQ(KVR_DIS_LoadRoadNetworksTrf(), 1);
    const std::vector<int32_t> with_rule = pair_run(1);
    ASSERT_EQ(plain.size(), 4u);
    ASSERT_EQ(with_rule.size(), 4u);
    EXPECT_EQ(plain[1], 720);       // A B D
    EXPECT_EQ(with_rule[1], 1800);  // A C D
    // Only cell [1] may change; the reverse direction D to A does not pass the forbidden turn, so
    // it keeps its plain value.
    EXPECT_EQ(with_rule[0], plain[0]);
    EXPECT_EQ(with_rule[2], plain[2]);
    EXPECT_EQ(with_rule[3], plain[3]);
    // The route object follows the traffic-rule route: D, C, A from the to point back.
    std::string want = "none\r\nPline 3\r\n";
    for (const int32_t node : {3, 2, 0}) {
        char line[64];
        std::snprintf(line, sizeof line, "%.6lf %.6lf\r\n", KVR_DDIJ_GetNodeXInt(node), KVR_DDIJ_GetNodeYInt(node));
        want += line;
    }
    const std::string objects = weq::test::ReadAll(Core("MTRXROBJ.DAT"));
    // The pen line is written with four leading spaces and one trailing space.
    want += "    Pen (1,2,0) \r\n";
    EXPECT_EQ(objects.substr(0, want.size()), want) << objects;
}

// The route objects of every pair: "none" for missing points, unreached ones and
// a route of one point; otherwise the route from the to point back, which GDAL reads.
TEST_F(MatrixTest, RouteObjects) {
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    const std::vector<int32_t> ids = AllIds();
    const auto n = static_cast<int32_t>(ids.size());
    const std::string points = Points("points.txt", ids);
    const std::string ini = Ini({{"CALCOPTION", "CALCID", "1"},
                                 {"OUTPUT", "ROUTE", "1"},
                                 {"OUTPUT", "TIME", "1"},
                                 {"OUTPUT", "OBJPEN", "Pen (1,2,255)"}},
                                n, n, points, points);
    ASSERT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 1);
    const std::string objects = weq::test::ReadAll(Core("MTRXROBJ.DAT"));
    const std::vector<int32_t> time = Words(Core("MTRXTIME.DAT"));
    size_t at = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            SCOPED_TRACE(testing::Message() << ids[i] << " to " << ids[j]);
            // A cell of 0 or less covers -2 for missing points, -1 for unreached pairs and 0 for a
            // route of one point; each of these writes exactly "none" and CRLF.
            const int32_t cell = time[size_t(i) * n + j];
            if (cell <= 0) {
                ASSERT_EQ(objects.compare(at, 6, "none\r\n"), 0);
                at += 6;
                continue;
            }
            // The route is searched again from the from point so that the coordinates fetched next
            // belong to this pair's route. count goes in as the buffer's capacity in points (100
            // pairs in 200 doubles) and comes back as the route's length.
            ASSERT_EQ(KVR_DIS_CalcFullRoute(kPref, ids[i], 0), 1);
            std::vector<double> xy(200);
            int32_t count = 100;
            ASSERT_EQ(KVR_DIS_GetCalcRouteXY(kPref, ids[j], &count, xy.data(), 0), 0);
            std::string want = "Pline " + std::to_string(count) + "\r\n";
            // Points are expected from the to point back to the from point, so the coordinate list
            // is walked in reverse.
            for (int32_t k = count - 1; k >= 0; --k) {
                char line[64];
                std::snprintf(line, sizeof line, "%.6lf %.6lf\r\n", xy[2 * k], xy[2 * k + 1]);
                want += line;
            }
            want += "    Pen (1,2,255) \r\n";
            ASSERT_EQ(objects.compare(at, want.size(), want), 0) << objects.substr(at, want.size());
            at += want.size();
        }
    // Every byte of the file must be covered by the n*n objects, with nothing left after the last
    // pair.
    EXPECT_EQ(at, objects.size());

    // The two-point list carrying them opens in GDAL with a feature per pair.
    const std::string export_ini = Path("export.ini");
    // The export reads the core folder written above and writes "pairs" into the test folder; the
    // option values are used as given.
    WriteIni(export_ini, {{"FOLDER", "COREDATA", core_},
                          {"FOLDER", "EXPORT", Path("")},
                          {"OUTPUT", "TWOPOINT", "9"},
                          {"OUTPUT", "TIMEUNIT", "1"},
                          {"FILENAME", "TWOPOIMT", "pairs"}});
    ASSERT_EQ(KVR_DIS_MTRX_ExportCoreToMif(nullptr, export_ini.c_str()), 1);
    // One feature per pair, n*n in total, including the pairs written as "none".
    EXPECT_TRUE(OpensInGdal(Path("pairs.MIF"), int64_t{n} * n));
}

// A route of 12,000 points along a line of nodes, longer than the pages the run
// reads route points in: its object is the whole route, as one call gives it; the
// traffic-rule run writes the same.
class MatrixLongRoute : public AnalysesTest {};

TEST_F(MatrixLongRoute, IsReadWhole) {
    // The route is 12,000 points long so that it crosses more than one of the run's route pages.
    constexpr int32_t kNodes = 12000;
    TestNetwork net = GridNetwork(kNodes, 1);
    // Each node k gets the code for id k+1, so point id 1 is node 0 and id kNodes is the last node
    // of the line.
    for (int32_t k = 0; k < kNodes; ++k) net.nodes[k].code = PairCode(kPref, k + 1);
    UseNetwork(net);
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    const std::string start = Path("start.txt"), ends = Path("ends.txt");
    weq::test::WriteText(start, "a,13,1\r\n");
    // The to list is node 1 itself, giving "none", and the far end of the line, giving the full
    // route.
    weq::test::WriteText(ends, "a,13,1\r\nb,13," + std::to_string(kNodes) + "\r\n");
    const std::string core = Path("core");
    std::filesystem::create_directories(core);
    const std::string ini = Path("matrix.ini");
    // Each call rewrites matrix.ini with the given TRF flag and returns the object file, so both
    // runs are compared against the same expected text.
    auto run = [&](int32_t trf) {
        WriteIni(ini, {{"CALCOPTION", "CALCID", "1"}, {"CALCOPTION", "TRF", std::to_string(trf)}, {"OUTPUT", "ROUTE", "1"},
                       {"OUTPUT", "FOLDER", core}, {"POINTINFO", "NUMFROMPOINT", "1"}, {"POINTINFO", "NUMTOPOINT", "2"},
                       {"POINTINFO", "FROMFILE", start}, {"POINTINFO", "TOFILE", ends}});
        EXPECT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 1);
        return weq::test::ReadAll(core + "/MTRXROBJ.DAT");
    };
    const std::string objects = run(0);

    ASSERT_EQ(KVR_DIS_CalcFullRoute(kPref, 1, 0), 1);
    // The buffer has 8 spare points, so a count of exactly kNodes shows the call returned the
    // whole route rather than stopping at a full buffer.
    std::vector<double> xy(2 * (kNodes + 8));
    int32_t count = kNodes + 8;
    ASSERT_EQ(KVR_DIS_GetCalcRouteXY(kPref, kNodes, &count, xy.data(), 0), 0);
    ASSERT_EQ(count, kNodes);
    std::string want = "none\r\nPline " + std::to_string(kNodes) + "\r\n";
    for (int32_t k = kNodes - 1; k >= 0; --k) {
        char line[64];
        std::snprintf(line, sizeof line, "%.6lf %.6lf\r\n", xy[2 * k], xy[2 * k + 1]);
        want += line;
    }
    // No OBJPEN is given, so the default pen ends the object.
    want += "    Pen(0,0,0) \r\n";
    // The sizes are compared first and the bytes with EXPECT_TRUE, so a mismatch reports two sizes
    // instead of printing two very large strings.
    EXPECT_EQ(objects.size(), want.size());
    EXPECT_TRUE(objects == want);

    // The plain network is unloaded before the traffic-rule one is loaded.
    KVR_DIS_UnloadRoadNetworks();
    ASSERT_EQ(KVR_DIS_LoadRoadNetworksTrf(), 1);
    EXPECT_TRUE(run(1) == want);
}

TEST_F(MatrixTest, CancelInARowLeavesTheRowsBefore) {
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    const std::vector<int32_t> ids = AllIds();
    const auto n = static_cast<int32_t>(ids.size());
    const std::string points = Points("points.txt", ids);
    const std::string ini = Ini({{"CALCOPTION", "CALCID", "1"}, {"OUTPUT", "TIME", "1"}, {"OUTPUT", "DIST", "1"},
                                 {"OUTPUT", "ROUTE", "1"}},
                                n, n, points, points);
    // The uncancelled run is the reference for the rows that must survive a Cancel.
    ASSERT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 1);
    const std::vector<int32_t> whole = Words(Core("MTRXTIME.DAT"));
    ASSERT_EQ(whole.size(), size_t(n) * n);
    // Each row reports its text first: Cancel at row k's text.
    for (const int32_t row : {0, 5}) {
        SCOPED_TRACE(row);
        // Reset clears the message-box journal and any scheduled press left by the previous row.
        ui::Reset();
        // Each row reports its text once before its work, so pressing at report row+1 cancels
        // inside row `row`: row 0 keeps nothing, and row 5 keeps rows 0 to 4.
        ui::PressAtReport(row + 1, weq::kProgressCancelId, ui::Reports::kText);
        EXPECT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 0);
        const std::vector<int32_t> time = Words(Core("MTRXTIME.DAT"));
        ASSERT_EQ(time.size(), whole.size());
        // Cells before row*n must match the full run, and every later cell must be -1. With row 5
        // this keeps cells 0 to 5n-1.
        for (size_t k = 0; k < time.size(); ++k) EXPECT_EQ(time[k], k < size_t(row) * n ? whole[k] : -1) << k;
        const MtrxCalcParam p = ResultInf();
        // A cancelled run still writes RESULT.INF, but with every table flag cleared, so no table
        // from it reads as valid.
        EXPECT_EQ(p.TIME | p.DIST | p.FARE | p.ROUTE, 0);
        const auto boxes = ui::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u);
        // The exact text and caption are compared as the run writes them.
        EXPECT_EQ(boxes[0].text, "処理を中断しました!");
        EXPECT_EQ(boxes[0].caption, "区間距離表");
        EXPECT_EQ(weq::IsProgressOpen(), 0);
    }
}

// A fault at every file write and every page allocation of a run with routes:
// the run either succeeds with the clean run's files, or fails with a box and
// leaves no set that reads as valid (RESULT.INF whole with every table flag 0,
// or no whole RESULT.INF at all); the progress dialog is closed either way.
TEST_F(MatrixTest, EveryWriteAndAllocationFault) {
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    // Four points including the missing one keep the sweep short while still reaching the -2 cells
    // and a "none" object.
    const std::string points = Points("points.txt", {1, 5, kMissingId, 15});
    const std::string ini = Ini({{"CALCOPTION", "CALCID", "1"}, {"OUTPUT", "TIME", "1"}, {"OUTPUT", "DIST", "1"},
                                 {"OUTPUT", "ROUTE", "1"}},
                                4, 4, points, points);
    const char *const kFiles[] = {"MTRXFROM.DAT", "MTRXTO.DAT", "MTRXTIME.DAT", "MTRXDIST.DAT", "MTRXROBJ.DAT",
                                  "RESULT.INF"};
    // The run without faults supplies the reference bytes of every file the sweep may touch.
    ASSERT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 1);
    std::map<std::string, std::string> clean;
    for (const char *name : kFiles) clean[name] = weq::test::ReadAll(Core(name));
    ASSERT_EQ(ResultInf().ROUTE, 1);
    int failures = 0;
    const SweepCounts counts = SweepFaults(
        [&] {
            ui::Reset();
            EXPECT_EQ(KVR_DIS_MTRX_DeleteCoreResult(nullptr, core_.c_str()), 1);
            return KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str());
        },
        [&](int32_t result, const std::string &fault) {
            SCOPED_TRACE(fault);
            EXPECT_EQ(weq::IsProgressOpen(), 0);
            // A run that still returns 1 under a fault must produce files identical to the clean
            // run, byte for byte.
            if (result == 1) {
                for (const char *name : kFiles) EXPECT_EQ(weq::test::ReadAll(Core(name)), clean[name]) << name;
                return;
            }
            ++failures;
            EXPECT_EQ(result, 0);
            // Every failure but a route object's write (which stops the run with no
            // box of its own) shows its box.
            if (weq::test::ReadAll(Core("MTRXROBJ.DAT")) == clean["MTRXROBJ.DAT"]) {
                EXPECT_FALSE(ui::MessageBoxJournal().empty());
            }
            const std::string inf = weq::test::ReadAll(Core("RESULT.INF"));
            // A partial RESULT.INF is not parsed; only a whole one is held to all-zero table
            // flags.
            if (inf.size() == sizeof(MtrxCalcParam)) {
                const MtrxCalcParam p = ResultInf();
                EXPECT_EQ(p.TIME | p.DIST | p.FARE | p.ROUTE, 0);
            }
        });
    // At least one write per output file, six in all. At least one page allocation must be hit,
    // and at least six faults must end in failure.
    EXPECT_GE(counts.writes, 6);
    EXPECT_GE(counts.allocations, 1);
    EXPECT_GE(failures, 6);
}

// Refusals: each gives its box and 0; only the ones past the option check write
// RESULT.INF, with the table flags 0.
TEST_F(MatrixTest, RefusedRuns) {
    const std::string two = Points("two.txt", {1, 2});
    const std::string three = Points("three.txt", {1, 2, 3});
    // A second line of more than 3000 bytes. The case expects it not to count as a record, so
    // long.txt reads as one record against the two the ini declares.
    std::string long_line = "P," + std::string(3000, '1') + ",1\r\n";
    weq::test::WriteText(Path("long.txt"), "P1,13,1\r\n" + long_line);
    // Each case gives the extra ini rows, the point counts and files, the expected box text and
    // caption, and whether RESULT.INF must exist. A null text means only the caption is checked.
    struct Case {
        const char *name;
        std::vector<IniRow> rows;
        int32_t n_from, n_to;
        std::string from, to;
        const char *text, *caption;
        bool inf;
    };
    const std::vector<Case> cases = {
        {"fare without toll", {{"OUTPUT", "FARE", "1"}}, 2, 2, two, two,
         "Calculation option of a toll road is wrong!\n (CalcFare:0 Making Fare table:1",
         "Option Error in MTRX_GetCalcParam", false},
        {"one line too many", {}, 2, 2, three, two, "File records is unmatch with records paramater(2)",
         "Parameter Error in MTRX_ReadNodeInfo", true},
        {"one line too few", {}, 2, 3, two, two, "File records(2) is unmatch with records paramater(3)",
         "Parameter Error in MTRX_ReadNodeInfo", true},
        {"over-long line", {}, 2, 2, two, Path("long.txt"), "File records(1) is unmatch with records paramater(2)",
         "Parameter Error in MTRX_ReadNodeInfo", true},
        {"missing point file", {}, 2, 2, two, Path("none.txt"), nullptr, "File Error in MTRX_ReadNodeInfo", true},
        {"no to points", {}, 2, 0, two, two, "Can't allocate memory in KVR_DIS_MTRX_ExecuteCalc!", "Fatal Memory Error",
         true},
        {"negative from points", {}, -5, 2, two, two, "Can't allocate memory in KVR_DIS_MTRX_ExecuteCalc!",
         "Fatal Memory Error", true},
        {"matrix beyond one write", {}, 100000, 100000, two, two, "Can't allocate memory in KVR_DIS_MTRX_ExecuteCalc!",
         "Fatal Memory Error", true},
        {"largest counts", {}, INT32_MAX, INT32_MAX, two, two, "Can't allocate memory in KVR_DIS_MTRX_ExecuteCalc!",
         "Fatal Memory Error", true},
    };
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui::Reset();
        // A fresh core folder per case, so the presence of RESULT.INF reflects only this case.
        std::filesystem::remove_all(core_);
        std::filesystem::create_directories(core_);
        std::vector<IniRow> rows = c.rows;
        // TIME is requested in every case, so a TIME flag of 0 in RESULT.INF shows the refusal
        // cleared it.
        rows.push_back({"OUTPUT", "TIME", "1"});
        const std::string ini = Ini(rows, c.n_from, c.n_to, c.from, c.to);
        EXPECT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 0);
        const auto boxes = ui::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u);
        if (c.text != nullptr) {
            EXPECT_EQ(boxes[0].text, c.text);
        }
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(std::filesystem::exists(Core("RESULT.INF")), c.inf);
        if (c.inf) {
            EXPECT_EQ(ResultInf().TIME, 0);
        }
    }
    // No network: nothing written.
    KVR_DIS_UnloadRoadNetworks();
    ui::Reset();
    std::filesystem::remove_all(core_);
    std::filesystem::create_directories(core_);
    EXPECT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, Ini({}, 2, 2, two, two).c_str()), 0);
    ASSERT_EQ(ui::MessageBoxJournal().size(), 1u);
    EXPECT_EQ(ui::MessageBoxJournal()[0].caption, "Fatal Error in KVR_DIS_MTRX_ExecuteCalc");
    EXPECT_TRUE(std::filesystem::is_empty(core_));
}

// Point lines: quotes, commas inside them, a line of two fields, blanks and signs.
TEST_F(MatrixTest, PointLines) {
    // An extra node whose code is prefecture 0 and id 123, matched by the two-field line
    // "name,123".
    net_.nodes.push_back({123, 139100000, 35100000});  // prefecture 0, id 123
    UseNetwork(net_);
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    // Index of the node just appended, the last one.
    const int32_t extra = Count() - 1;
    struct Case {
        const char *line;
        int32_t node;
    };
    // Expected node index for each line, where -1 means no match. Quotes are stripped even around
    // a comma, leading blanks are skipped and digits stop at the first non-digit. Signed fields
    // give no match.
    const Case cases[] = {
        {"name,123", extra},
        {"\"a,b\",13,5", 4},
        {"\"x\",\"13\",\"6\"", 5},
        {"n,  13, 7", 6},
        {"n,+13,-7", -1},
        {"n,13,8,9", 8},         // the last field is the id: 9
        {"n,13", -1},            // prefecture 0, id 13
        {"n,13,9abc", 8},
        {"n;13;10", -1},         // only commas split
        {"n,13,1\ttab", 0},
    };
    std::string text;
    for (const Case &c : cases) text += std::string(c.line) + "\r\n";
    weq::test::WriteText(Path("lines.txt"), text);
    const auto n = static_cast<int32_t>(std::size(cases));
    // The from list holds the test lines. The to list is a single valid point, so only
    // MTRXFROM.DAT needs checking.
    const std::string ini = Ini({{"OUTPUT", "TIME", "1"}}, n, 1, Path("lines.txt"), Points("one.txt", {1}));
    ASSERT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 1);
    const std::vector<int32_t> from = Words(Core("MTRXFROM.DAT"));
    ASSERT_EQ(from.size(), size_t(n));
    for (int32_t k = 0; k < n; ++k) EXPECT_EQ(from[k], cases[k].node) << cases[k].line;
}

TEST_F(MatrixTest, DeleteCoreResult) {
    // Deleting results in an empty folder still returns 1.
    EXPECT_EQ(KVR_DIS_MTRX_DeleteCoreResult(nullptr, core_.c_str()), 1);
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    const std::string two = Points("two.txt", {1, 2});
    ASSERT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, Ini({{"OUTPUT", "ROUTE", "1"}}, 2, 2, two, two).c_str()), 1);
    // A file that is not a run output must survive the deletion.
    weq::test::WriteText(Core("other.txt"), "x");
    EXPECT_EQ(KVR_DIS_MTRX_DeleteCoreResult(nullptr, core_.c_str()), 1);
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(core_)) left.push_back(e.path().filename().string());
    // Every file the run wrote, RESULT.INF included, is removed, and only the foreign file
    // remains.
    EXPECT_EQ(left, std::vector<std::string>{"other.txt"});
}

// Fares on a generated network with the toll model's tables: every cell's five
// fares are the oracle's totals of the route the search found.
class MatrixFares : public AnalysesTest {};

TEST_F(MatrixFares, CellsAreTheModelsTotals) {
    TollNetwork toll;
    ASSERT_TRUE(BuildTollWorkNetwork(Path("net"), 900, 5, &toll));
    const std::string &folder = toll.folder;
    const netgen::Network &net = toll.network;
    const TollModel &model = toll.model;
    ASSERT_TRUE(WriteTollTables(folder, TablesOf(model)));
    // The work folder is set before loading, so the load and the run read the toll tables written
    // here.
    ASSERT_EQ(KVR_DIS_SetWorkDir(folder.c_str()), 1);
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);

    // The grid ends of the IC links, and a point outside the network.
    std::map<double, const LinkStore *> by_code;
    // Maps each link code to its link, so an IC's link code leads to its B-end node code.
    for (const LinkStore &l : net.links) by_code[l.linkCode] = &l;
    std::vector<double> codes;
    // Takes every second IC, up to 12 of them, and uses the B end of its link as a point.
    for (size_t k = 0; k < model.ics.size() && codes.size() < 12; k += 2) codes.push_back(by_code.at(model.ics[k].linkCode)->nodeCodeB);
    // The last point lies outside the network, so its row and column must hold -2 fares.
    codes.push_back(PairCode(47, 999999));
    std::string text;
    for (const double code : codes) {
        // The code is split at 10^12 into the prefecture and id fields of a point line;
        // 5000000000123 becomes "p,5,123".
        const auto whole = static_cast<int64_t>(code);
        text += "p," + std::to_string(whole / 1000000000000LL) + "," + std::to_string(whole % 1000000000000LL) + "\r\n";
    }
    weq::test::WriteText(Path("ics.txt"), text);
    const auto n = static_cast<int32_t>(codes.size());
    const std::string core = Path("core");
    std::filesystem::create_directories(core);
    for (const int32_t calc_id : {1, 2}) {
        SCOPED_TRACE(calc_id);
        const std::string ini = Path("fares.ini");
        WriteIni(ini, {{"CALCOPTION", "CALCID", std::to_string(calc_id)}, {"CALCOPTION", "CALCTOLL", "1"},
                       {"OUTPUT", "FARE", "1"}, {"OUTPUT", "FOLDER", core},
                       {"POINTINFO", "NUMFROMPOINT", std::to_string(n)}, {"POINTINFO", "NUMTOPOINT", std::to_string(n)},
                       {"POINTINFO", "FROMFILE", Path("ics.txt")}, {"POINTINFO", "TOFILE", Path("ics.txt")}});
        ASSERT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 1);
        const std::string bytes = weq::test::ReadAll(core + "/MTRXFARE.DAT");
        // Each cell is 32 bytes: 12 zero bytes followed by five 32-bit fares.
        ASSERT_EQ(bytes.size(), size_t(n) * n * 32);
        std::vector<analyses::MtrxFareCell> cells(size_t(n) * n);
        std::memcpy(cells.data(), bytes.data(), bytes.size());
        int paid = 0;
        for (int32_t i = 0; i < n; ++i) {
            const bool from_missing = i == n - 1;
            if (!from_missing) {
                // The search uses the same measure as the run, so the links fetched below are the
                // route the run priced.
                ASSERT_EQ(calc_id == 1 ? KVR_DDIJ_CalcFullRoute(codes[i], 0) : KVR_DDIJ_CalcFullRouteDist(codes[i], 0), 1);
            }
            for (int32_t j = 0; j < n; ++j) {
                const analyses::MtrxFareCell &cell = cells[size_t(i) * n + j];
                EXPECT_EQ(std::string(reinterpret_cast<const char *>(cell.zero), 12), std::string(12, '\0'));
                if (from_missing || j == n - 1) {
                    for (const int32_t f : cell.fare) EXPECT_EQ(f, -2);
                    continue;
                }
                // count goes in as the buffer's capacity in links and comes back as the route's
                // length, and the vector is trimmed to it.
                std::vector<double> links(20000);
                int32_t count = static_cast<int32_t>(links.size());
                ASSERT_EQ(KVR_DDIJ_GetCalcRouteLink(codes[j], &count, links.data(), 0), 0);
                links.resize(static_cast<size_t>(count));
                const OracleFares want = TollOracle(model, links);
                for (int k = 0; k < 5; ++k) EXPECT_EQ(cell.fare[k], want.totals[k]) << i << " to " << j << " class " << k;
                // Counting cells with a positive second total, more than four of them, shows tolls
                // were actually charged rather than every fare being 0.
                if (want.totals[1] > 0) ++paid;
            }
        }
        EXPECT_GT(paid, 4);
        MtrxCalcParam inf{};
        const std::string inf_bytes = weq::test::ReadAll(core + "/RESULT.INF");
        ASSERT_EQ(inf_bytes.size(), sizeof inf);
        std::memcpy(&inf, inf_bytes.data(), sizeof inf);
        EXPECT_EQ(inf.CALCTOLL, 1);
        EXPECT_EQ(inf.FARE, 1);
    }
}

// THRESHOLD with fares: a pair within the limit has the model's totals of the
// route the search found; a pair beyond it is unreached in time, distance and
// every fare (-1), its fare walk never run on a route the limit cut off.
TEST_F(MatrixFares, ThresholdLeavesThePairsBeyondItWithoutFares) {
    TollNetwork toll;
    ASSERT_TRUE(BuildTollWorkNetwork(Path("net"), 900, 5, &toll));
    const netgen::Network &net = toll.network;
    ASSERT_TRUE(WriteTollTables(toll.folder, TablesOf(toll.model)));
    ASSERT_EQ(KVR_DIS_SetWorkDir(toll.folder.c_str()), 1);
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    std::map<double, const LinkStore *> by_code;
    for (const LinkStore &l : net.links) by_code[l.linkCode] = &l;
    std::vector<double> codes;
    for (size_t k = 0; k < toll.model.ics.size() && codes.size() < 12; k += 2)
        codes.push_back(by_code.at(toll.model.ics[k].linkCode)->nodeCodeB);
    std::string text;
    for (const double code : codes) {
        const auto whole = static_cast<int64_t>(code);
        text += "p," + std::to_string(whole / 1000000000000LL) + "," + std::to_string(whole % 1000000000000LL) + "\r\n";
    }
    weq::test::WriteText(Path("ics.txt"), text);
    const auto n = static_cast<int32_t>(codes.size());
    const std::string core = Path("core");
    std::filesystem::create_directories(core);
    for (const int32_t calc_id : {1, 2}) {
        SCOPED_TRACE(calc_id);
        const bool by_time = calc_id == 1;
        // Every pair's least cost (unlimited searches) and the route's fares.
        std::vector<int64_t> cost(size_t(n) * n, -1);
        std::vector<OracleFares> fares(size_t(n) * n);
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_EQ(by_time ? KVR_DDIJ_CalcFullRoute(codes[i], 0) : KVR_DDIJ_CalcFullRouteDist(codes[i], 0), 1);
            for (int32_t j = 0; j < n; ++j) {
                const int32_t c = by_time ? KVR_DDIJ_GetCalcDSecTime(codes[j]) : KVR_DDIJ_GetCalcDistance(codes[j]);
                // Negative costs and costs of 0x40000000 or more are treated as unreached and left
                // at -1, without fares.
                if (c < 0 || c >= 0x40000000) continue;
                cost[size_t(i) * n + j] = c;
                std::vector<double> links(20000);
                int32_t count = static_cast<int32_t>(links.size());
                ASSERT_EQ(KVR_DDIJ_GetCalcRouteLink(codes[j], &count, links.data(), 0), 0);
                links.resize(static_cast<size_t>(count));
                fares[size_t(i) * n + j] = TollOracle(toll.model, links);
            }
        }
        // A limit at the median cost: minutes by time, metres by distance.
        std::vector<int64_t> sorted;
        // Only positive costs are used, so the zero diagonal does not pull the median down.
        for (const int64_t c : cost)
            if (c > 0) sorted.push_back(c);
        ASSERT_GT(sorted.size(), 10u);
        std::sort(sorted.begin(), sorted.end());
        const int64_t median = sorted[sorted.size() / 2];
        // By time the median is cut to whole minutes and multiplied back: a median of 7250 gives
        // threshold 12 and limit 7200. By distance the limit is the median itself. Either way
        // about half the pairs fall beyond it.
        const int64_t threshold = by_time ? median / 600 : median;
        const int64_t limit = by_time ? threshold * 600 : threshold;
        const std::string ini = Path("fares.ini");
        WriteIni(ini, {{"CALCOPTION", "CALCID", std::to_string(calc_id)}, {"CALCOPTION", "CALCTOLL", "1"},
                       {"CALCOPTION", "THRESHOLD", std::to_string(threshold)}, {"OUTPUT", "TIME", "1"},
                       {"OUTPUT", "FARE", "1"}, {"OUTPUT", "FOLDER", core},
                       {"POINTINFO", "NUMFROMPOINT", std::to_string(n)}, {"POINTINFO", "NUMTOPOINT", std::to_string(n)},
                       {"POINTINFO", "FROMFILE", Path("ics.txt")}, {"POINTINFO", "TOFILE", Path("ics.txt")}});
        ASSERT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini.c_str()), 1);
        const std::string bytes = weq::test::ReadAll(core + "/MTRXFARE.DAT");
        ASSERT_EQ(bytes.size(), size_t(n) * n * 32);
        std::vector<analyses::MtrxFareCell> cells(size_t(n) * n);
        std::memcpy(cells.data(), bytes.data(), bytes.size());
        const std::vector<int32_t> time = Words(core + "/MTRXTIME.DAT");
        ASSERT_EQ(time.size(), size_t(n) * n);
        int within = 0, beyond = 0, paid = 0;
        for (int32_t i = 0; i < n; ++i) {
            for (int32_t j = 0; j < n; ++j) {
                const size_t k = size_t(i) * n + j;
                const analyses::MtrxFareCell &cell = cells[k];
                // Within the limit, including the zero diagonal, the time must be set and the
                // fares must equal the oracle's totals for the unlimited route.
                if (cost[k] >= 0 && cost[k] <= limit) {
                    ++within;
                    EXPECT_GE(time[k], 0) << i << " to " << j;
                    for (int c = 0; c < 5; ++c) EXPECT_EQ(cell.fare[c], fares[k].totals[c]) << i << " to " << j << " class " << c;
                    paid += fares[k].totals[1] > 0;
                } else {
                    // Only reachable pairs count as beyond, but every pair outside the limit,
                    // reachable or not, must show -1 time and -1 in all five fares.
                    beyond += cost[k] >= 0;
                    EXPECT_EQ(time[k], -1) << i << " to " << j;
                    for (int c = 0; c < 5; ++c) EXPECT_EQ(cell.fare[c], -1) << i << " to " << j << " class " << c;
                }
            }
        }
        EXPECT_GT(beyond, 0);
        EXPECT_GT(paid, 0);
        // Records how many pairs fell within the limit in the test report, for each measure.
        RecordProperty(by_time ? "pairs_within_by_time" : "pairs_within_by_distance", within);
        MtrxCalcParam inf{};
        const std::string inf_bytes = weq::test::ReadAll(core + "/RESULT.INF");
        ASSERT_EQ(inf_bytes.size(), sizeof inf);
        std::memcpy(&inf, inf_bytes.data(), sizeof inf);
        // RESULT.INF keeps the threshold as it was given, in minutes by time and metres by
        // distance, not the converted limit.
        EXPECT_EQ(inf.THRESHOLD, threshold);
        EXPECT_EQ(inf.FARE, 1);
    }
}

}  // namespace
}  // namespace kvr::test
