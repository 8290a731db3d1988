// The optimal point through KVR_DIS_CalcOptPnt on the test grid: the node, counts
// and sums against reverse Dijkstras of Boost.Graph per user, both result files
// (rows and GDAL's reading), nothing reached, bad input, Cancel, the confirmation.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/analyses_test.h"
#include "testing/oracle.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

namespace ui = plat::uitest;

// The search and cost settings: CALCID, TONKMTYPE, NOTCALCHIGHWAY.
struct OptMode {
    bool searchByTime = true;
    bool tonKmByTime = true;
    bool noHighway = false;
};

struct UserRow {
    int32_t id;      // road-point id (node id - 1 is the internal number of the grid)
    double weight;
    bool placed;     // a point object (else none)
};

class OptPoint : public GridAnalysesTest {
public:
    void SetUp() override {
        GridAnalysesTest::SetUp();
        for (const OracleEdge &e : edges_) reverse_.push_back({e.to, e.from, e.time, e.dist});
        users_ = {{2, 2.0, true}, {8, 1.5, true}, {12, 3.0, true}, {16, 1.0, true}, {17, 4.0, true}, {10, 1.0, false}};
        settings_ = {{"SYSTEM", "ROADNETWORK", folder_},
                     {"OPERATION", "CALCID", "1"},
                     {"OPTPNT_SYSTEM", "TONKMTYPE", "1"},
                     {"OPTPNT_SYSTEM", "USERWEIGHTCOL", "荷量"},
                     {"OPTPNT_SYSTEM", "USERTIMECOL", "時間"},
                     {"OPTPNT_SYSTEM", "USERDISTCOL", "距離"},
                     {"OPTPNT_SYSTEM", "USERTONKMCOL", "トンキロ"},
                     {"OPTPNT_SYSTEM", "EXPORTUSERMIF", Path("users.MIF")},
                     {"OPTPNT_SYSTEM", "IMPORTPNTMIF", Path("point.MIF")},
                     {"OPTPNT_SYSTEM", "IMPORTUSERMIF", Path("user_out.MIF")},
                     {"OPTPNT_SYSTEM", "NODE_SHAPE", "35"},
                     {"OPTPNT_SYSTEM", "NODE_COLOR", "255"},
                     {"OPTPNT_SYSTEM", "NODE_SIZE", "12"},
                     {"OPTPNT_SYSTEM", "BRUSH_BACKCOLOR", "-1"}};
    }
    void WriteInputs() {
        WriteVelmoranIni(settings_);
        std::string mif = "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\nCoordSys Earth Projection 1, 0\r\n"
                          "Columns 6\r\n  pref Integer\r\n  id Integer\r\n  weight Float\r\n  time Float\r\n  dist Integer\r\n"
                          "  tonkm Float\r\nData\r\n\r\n";
        std::string mid;
        for (const UserRow &u : users_) {
            const int32_t node = u.id - 1;
            if (u.placed && node < static_cast<int32_t>(net_.nodes.size()))
                mif += "Point " + std::to_string(net_.nodes[node].x / 1e6) + " " + std::to_string(net_.nodes[node].y / 1e6) + "\r\n";
            else
                mif += "none\r\n";
            mid += "13," + std::to_string(u.id) + "," + std::to_string(u.weight) + ",,,\r\n";
        }
        weq::test::WriteText(Path("users.MIF"), mif);
        weq::test::WriteText(Path("users.MID"), mid);
    }
    int32_t Run() {
        WriteInputs();
        return KVR_DIS_CalcOptPnt(nullptr);
    }
    void SetMode(const OptMode &mode) {
        mode_ = mode;
        std::erase_if(settings_, [](const IniRow &row) {
            return row.key == "CALCID" || row.key == "TONKMTYPE" || row.key == "NOTCALCHIGHWAY";
        });
        settings_.push_back({"OPERATION", "CALCID", mode.searchByTime ? "1" : "0"});
        settings_.push_back({"OPTPNT_SYSTEM", "TONKMTYPE", mode.tonKmByTime ? "1" : "2"});
        settings_.push_back({"OPERATION", "NOTCALCHIGHWAY", mode.noHighway ? "1" : "0"});
    }
    // The grid's links as edges; without highway links (road flag 0x01) when asked.
    std::vector<OracleEdge> Edges(bool reverse) const {
        std::vector<OracleEdge> out;
        const auto slots = SlotsOf(net_);
        for (size_t from = 0; from < slots.size(); ++from) {
            for (const Slot &s : slots[from]) {
                if (mode_.noHighway && (net_.links[static_cast<size_t>(s.link)].roadFlag & 0x01) != 0) continue;
                const auto a = static_cast<int32_t>(from);
                out.push_back(reverse ? OracleEdge{s.neighbour, a, s.time, s.dist} : OracleEdge{a, s.neighbour, s.time, s.dist});
            }
        }
        return out;
    }

    std::vector<OracleEdge> reverse_;
    OptMode mode_;
    std::vector<UserRow> users_;
    std::vector<IniRow> settings_;
};

// Runs the analysis on users_ and checks it against the oracle; the chosen node's
// internal number.
int32_t OptPointAgainstOracle(OptPoint &t);

TEST_F(OptPoint, ChoosesTheOracleNode) {
    OptPointAgainstOracle(*this);
    // B and D alike: B, C and D reach both at the same sum; C lies at their centre.
    users_ = {{2, 1.0, true}, {4, 1.0, true}};
    EXPECT_EQ(OptPointAgainstOracle(*this), 2);
    // C on a highway is never chosen: B or D, whichever lies nearer the centre in
    // floating point (the oracle decides alike).
    std::vector<uint8_t> attributes(net_.nodes.size(), 0);
    attributes[2] = 0x01;
    WriteBytes(folder_ + "/nodeattr.dat", attributes.data(), attributes.size());
    const int32_t chosen = OptPointAgainstOracle(*this);
    EXPECT_TRUE(chosen == 1 || chosen == 3) << chosen;
}

int32_t OptPointAgainstOracle(OptPoint &t) {
    auto &net_ = t.net_;
    auto &users_ = t.users_;
    const OptMode mode = t.mode_;
    const std::vector<OracleEdge> edges_ = t.Edges(false), reverse_ = t.Edges(true);
    // The time and the length of a lexicographic cost of the mode's search.
    auto time_of = [&](uint64_t b) { return static_cast<int32_t>(mode.searchByTime ? b >> 32 : b & 0xFFFFFFFF); };
    auto dist_of = [&](uint64_t b) { return static_cast<int32_t>(mode.searchByTime ? b & 0xFFFFFFFF : b >> 32); };
    auto Path = [&](const char *name) { return t.File(name); };
    ui::Reset();
    // The nodes' road flags (flagged nodes are never chosen) and places from the
    // loaded network.
    EXPECT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    const auto count = static_cast<int32_t>(net_.nodes.size());
    std::vector<int32_t> flag(count);
    std::vector<double> x(count), y(count);
    for (int32_t n = 0; n < count; ++n) {
        flag[n] = KVR_DDIJ_GetNodeRoadFlagInt(n);
        x[n] = KVR_DDIJ_GetNodeXInt(n);
        y[n] = KVR_DDIJ_GetNodeYInt(n);
    }
    // Reverse searches per user: counts and sums of weight x minutes or weight x km.
    std::vector<int32_t> reached(count, 0);
    std::vector<double> sum(count, 0.0);
    double cx = 0, cy = 0;
    int32_t placed = 0;
    for (const UserRow &u : users_) {
        const auto best = LexicographicCosts(count, reverse_, u.id - 1, mode.searchByTime);
        for (int32_t n = 0; n < count; ++n) {
            if (flag[n] != 0 || best[n] == UINT64_MAX) continue;
            reached[n] += 1;
            sum[n] += mode.tonKmByTime ? u.weight * time_of(best[n]) / 600.0 : u.weight * dist_of(best[n]) / 1000.0;
        }
        if (u.placed) {
            cx += x[u.id - 1];
            cy += y[u.id - 1];
            ++placed;
        }
    }
    cx /= placed;
    cy /= placed;
    int32_t chosen = -1;
    double best_length = DBL_MAX;
    for (int32_t n = 0; n < count; ++n) {
        if (chosen >= 0 && (reached[n] < reached[chosen] || (reached[n] == reached[chosen] && sum[n] > sum[chosen]))) continue;
        const double dy = (cy - y[n]) * 111319, dx = (cx - x[n]) * std::cos(cy * M_PI / 180) * 111319;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (chosen >= 0 && reached[n] == reached[chosen] && sum[n] == sum[chosen] && !(length < best_length)) continue;
        chosen = n;
        best_length = length;
    }
    EXPECT_GE(chosen, 0);
    if (chosen < 0) return chosen;
    EXPECT_EQ(flag[chosen], 0);

    EXPECT_EQ(t.Run(), 1) << (ui::MessageBoxJournal().empty() ? "" : ui::MessageBoxJournal()[0].text);
    EXPECT_EQ(KVR_DDIJ_GetNodeNumber(), 0);  // the network loaded before is gone
    // The forward search from the chosen node gives each user's result.
    const auto forward = LexicographicCosts(count, edges_, chosen, mode.searchByTime);
    int32_t served = 0;
    double weight = 0, tonkm = 0;
    std::vector<std::string> user_rows;
    for (const UserRow &u : users_) {
        const uint64_t b = forward[u.id - 1];
        char row[300];
        if (b == UINT64_MAX) {
            std::snprintf(row, sizeof row, "13,%d,%lf,-1,-1,-1", u.id, u.weight);
        } else {
            const int32_t t = time_of(b), d = dist_of(b);
            const double value = mode.tonKmByTime ? t * u.weight / 600 : d * u.weight / 1000;
            ++served;
            weight += u.weight;
            tonkm += value;
            std::snprintf(row, sizeof row, "13,%d,%lf,%.3lf,%.0lf,%.6lf", u.id, u.weight, t / 600.0, d / 1000.0, value);
        }
        user_rows.push_back(row);
    }
    char point_row[200], region_row[200];
    std::snprintf(point_row, sizeof point_row, "13,%d,%d,%.3lf,%.6lf", chosen + 1, served, weight, tonkm);
    std::snprintf(region_row, sizeof region_row, "13,%d,0,0.000,0.000000", chosen + 1);
    EXPECT_EQ(t.Lines(Path("point.mid")), (std::vector<std::string>{point_row, region_row}));
    EXPECT_EQ(t.Lines(Path("user_out.mid")), user_rows);
    EXPECT_TRUE(OpensInGdal(Path("point.MIF"), 2));
    EXPECT_TRUE(OpensInGdal(Path("user_out.MIF"), static_cast<int64_t>(users_.size())));
    const std::string mif = weq::test::ReadAll(Path("point.MIF"));
    EXPECT_NE(mif.find("Symbol (35,255,12)\r\n"), std::string::npos);
    EXPECT_NE(mif.find("    Brush (1,1)\r\n"), std::string::npos);
    // The user without a place stays out of the region: no point at (0, 0).
    EXPECT_EQ(mif.find("0.000000 0.000000"), std::string::npos);
    EXPECT_NE(t.VelmoranLog().find("KVR_DIS_CalcOptPnt end OK"), std::string::npos);
    return chosen;
}

// Searches by time or by length, ton-km by time or by length, highway links
// avoided or not: the grid's highway strip from A to E is the shortest way
// between them by length and by time, so the users at A and E (ids 1, 5) and
// those around them are served by other routes without it.
TEST_F(OptPoint, SearchAndTonKmSettingsChooseAndSumAsTheOracle) {
    const std::vector<UserRow> around_the_strip = {{1, 2.0, true}, {5, 3.0, true}, {11, 1.0, true}};
    const std::vector<UserRow> spread = {{2, 2.0, true},  {8, 1.5, true},  {12, 3.0, true},
                                         {16, 1.0, true}, {17, 4.0, true}, {10, 1.0, false}};
    struct Case {
        OptMode mode;
        const std::vector<UserRow> *users;
    };
    const Case cases[] = {
        {{false, false, false}, &around_the_strip}, {{false, false, false}, &spread},
        {{true, false, false}, &spread},            {{false, true, false}, &around_the_strip},
        {{true, true, true}, &around_the_strip},    {{false, false, true}, &around_the_strip},
    };
    for (const Case &c : cases) {
        const OptMode &m = c.mode;
        SCOPED_TRACE(testing::Message() << "search by " << (m.searchByTime ? "time" : "length") << ", ton-km by "
                                        << (m.tonKmByTime ? "time" : "length") << (m.noHighway ? ", no highway" : "")
                                        << ", " << c.users->size() << " users");
        SetMode(m);
        users_ = *c.users;
        OptPointAgainstOracle(*this);
    }
}

TEST_F(OptPoint, FailuresGiveTheMessage) {
    char nothing[600];
    std::snprintf(nothing, sizeof nothing, "Result Selection ERROR : MaxUserCtr=0, NodeCode=-1, TotalTonKm=%lf", DBL_MAX);
    const std::string kNothingReached = nothing;
    struct Case {
        const char *what;
        std::vector<UserRow> users;
        const char *mid;  // replaces the MID when given
        const char *message;
    };
    const Case cases[] = {
        {"nothing reached", {{901, 1, false}, {902, 1, false}}, nullptr,
         kNothingReached.c_str()},
        {"an empty line", {{2, 1, true}, {3, 1, true}}, "13,2,1\r\n\r\n13,3,1\r\n", "Can't get the column value : 都道府県コード : rec=1"},
        {"no weight", {{2, 1, true}}, "13,2\r\n", "Can't get the column value : 荷量 : rec=0"},
        {"no id", {{2, 1, true}, {3, 1, true}}, "13,2,1\r\n13\r\n", "Can't get the column value : 道路点ＩＤ : rec=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui::Reset();
        users_ = c.users;
        WriteInputs();
        if (c.mid != nullptr) weq::test::WriteText(Path("users.MID"), c.mid);
        EXPECT_EQ(KVR_DIS_CalcOptPnt(nullptr), 0);
        const auto boxes = ui::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, "最適拠点立地計算エラー");
        EXPECT_EQ(KVR_DDIJ_GetNodeNumber(), 0);
    }
}

// A cell that is there but empty reads 0: an empty weight is a weight of 0, an
// empty id the id 0 (no such node: the user counts for nothing).
TEST_F(OptPoint, BlankCellsReadAsZero) {
    users_ = {{2, 1, true}, {8, 1.5, true}, {3, 1, true}};
    WriteInputs();
    weq::test::WriteText(Path("users.MID"), "13,2,,,,\r\n13,8,1.5,,,\r\n13,,1\r\n");
    ui::Reset();
    ASSERT_EQ(KVR_DIS_CalcOptPnt(nullptr), 1) << (ui::MessageBoxJournal().empty() ? "" : ui::MessageBoxJournal()[0].text);
    const std::vector<std::string> rows = Lines(Path("user_out.mid"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].rfind("13,2,0.000000,", 0), 0u) << rows[0];
    EXPECT_EQ(rows[1].rfind("13,8,1.500000,", 0), 0u) << rows[1];
    EXPECT_EQ(rows[2], "13,0,1.000000,-1,-1,-1");
}

TEST_F(OptPoint, CancelDuringTheSearches) {
    WriteInputs();
    // Texts: Checking Data, Loading Road Networks, the first user's search.
    ui::PressAtReport(3, weq::kProgressCancelId, ui::Reports::kText);
    EXPECT_EQ(KVR_DIS_CalcOptPnt(nullptr), 0);
    const auto boxes = ui::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Terminated by user");
    EXPECT_EQ(KVR_DDIJ_GetNodeNumber(), 0);
}

TEST_F(OptPoint, VerifyShowsTheCounts) {
    struct Case {
        int all_nodes;
        int answer;
        int32_t result;
    };
    for (const Case c : {Case{0, plat::IDOK, 1}, Case{1, plat::IDCANCEL, 0}}) {
        ui::Reset();
        std::erase_if(settings_, [](const IniRow &row) { return row.key == "OUTPUTALLNODES"; });
        settings_.push_back({"OPTPNT_SYSTEM", "OUTPUTALLNODES", std::to_string(c.all_nodes)});
        WriteInputs();
        ui::AnswerMessageBoxes({c.answer});
        EXPECT_EQ(KVR_DIS_VerifyOptPnt(nullptr, 12345), c.result);
        const auto boxes = ui::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "最適拠点立地計算");
        const std::string expected = "最適拠点立地計算を実行します。\r\n\r\n納品先の数 = 12,345\r\n距離計算回数 = 12,345\r\n道路点の数 =  " +
                                     std::to_string(net_.nodes.size());
        EXPECT_EQ(boxes[0].text.rfind(expected, 0), 0u) << boxes[0].text;
        EXPECT_EQ(boxes[0].text.find("【ご注意】") != std::string::npos, c.all_nodes == 1);
    }
}

TEST_F(OptPoint, AllNodesAreAppended) {
    settings_.push_back({"OPTPNT_SYSTEM", "OUTPUTALLNODES", "1"});
    ASSERT_EQ(Run(), 1);
    const auto rows = Lines(Path("point.mid"));
    EXPECT_EQ(rows.size(), 2 + net_.nodes.size());
    EXPECT_TRUE(OpensInGdal(Path("point.MIF"), static_cast<int64_t>(2 + net_.nodes.size())));
    EXPECT_EQ(KVR_DDIJ_GetNodeNumber(), 0);
}

}  // namespace
}  // namespace kvr::test
