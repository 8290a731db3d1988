// The optimal site through KVR_DIS_CalcOptSite on the test grid: the key data
// against Boost.Graph's least costs, the choice against the literal STEP 2 over
// them, both result files (rows and GDAL's reading), the cache (a table of
// changes that hit or miss, faults at each write, Cancel in STEP 1) and bad input.
#include <gtest/gtest.h>
#include <utime.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "analyses/opt_site_combination.h"
#include "analyses/opt_site_keydata.h"
#include "formats/opt_site_files.h"
#include "platform/file.h"
#include "testing/analyses_test.h"
#include "testing/oracle.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

namespace ui = plat::uitest;

struct SiteRow {
    const char *code;
    int32_t node;  // internal node number (pair 13, node + 1)
    int32_t fix;
    double capacity, range;
};
struct UserRow {
    int32_t node;
    double weight;
};

// Public members: the tables of changes below reach into the fixture.
class OptSite : public GridAnalysesTest {
public:
    void SetUp() override {
        GridAnalysesTest::SetUp();
        sites_ = {{"S-A", 0, 0, 50, 5}, {"S-H", 7, 0, 50, 5}, {"S-O", 14, 0, 50, 5}, {"S-Q", 16, 0, 50, 5}};
        users_ = {{1, 2.5}, {2, 1}, {6, 4}, {11, 1.5}, {13, 2}, {9, 3}, {15, 1}, {4, 0.5}};
        settings_ = {{"SYSTEM", "ROADNETWORK", folder_},
                     {"OPERATION", "CALCID", "1"},
                     {"OPERATION", "NOTCALCHIGHWAY", "0"},
                     {"OPTSITE_SYSTEM", "NUMOPTSITE", "2"},
                     {"OPTSITE_SYSTEM", "TONKMTYPE", "1"},
                     {"OPTSITE_SYSTEM", "USERWEIGHTCOL", "重量"},
                     {"OPTSITE_SYSTEM", "USERSITECODECOL", "拠点"},
                     {"OPTSITE_SYSTEM", "USERTIMECOL", "時間"},
                     {"OPTSITE_SYSTEM", "USERDISTCOL", "距離"},
                     {"OPTSITE_SYSTEM", "USERTONKMCOL", "トンキロ"},
                     {"OPTSITE_SYSTEM", "EXPORTSITEMIF", Path("sites.MIF")},
                     {"OPTSITE_SYSTEM", "EXPORTUSERMIF", Path("users.MIF")},
                     {"OPTSITE_SYSTEM", "IMPORTSITEMIF", Path("site_out.MIF")},
                     {"OPTSITE_SYSTEM", "IMPORTUSERMIF", Path("user_out.MIF")}};
    }
    void Set(const std::string &section, const std::string &key, const std::string &value) {
        for (IniRow &row : settings_)
            if (row.section == section && row.key == key) {
                row.value = value;
                return;
            }
        settings_.push_back({section, key, value});
    }
    double X(int32_t node) const { return net_.nodes[node].x / 1e6; }
    double Y(int32_t node) const { return net_.nodes[node].y / 1e6; }
    void WriteInputs() {
        std::string mif = "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\nCoordSys Earth Projection 1, 0\r\n"
                          "Columns 6\r\n  code Char(15)\r\n  pref Integer\r\n  id Integer\r\n  fix Integer\r\n"
                          "  capacity Float\r\n  range Float\r\nData\r\n\r\n";
        std::string mid;
        for (const SiteRow &s : sites_) {
            mif += "Point " + std::to_string(X(s.node)) + " " + std::to_string(Y(s.node)) + "\r\n    Symbol (35,12345,12)\r\n";
            char row[200];
            std::snprintf(row, sizeof row, "\"%s\",13,%d,%d,%.1f,%.1f\r\n", s.code, s.node + 1, s.fix, s.capacity, s.range);
            mid += row;
        }
        weq::test::WriteText(Path("sites.MIF"), mif);
        weq::test::WriteText(Path("sites.MID"), mid);
        mif = "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\nCoordSys Earth Projection 1, 0\r\n"
              "Columns 7\r\n  pref Integer\r\n  id Integer\r\n  weight Float\r\n  site Char(16)\r\n  time Float\r\n"
              "  dist Float\r\n  tonkm Float\r\nData\r\n\r\n";
        mid.clear();
        for (const UserRow &u : users_) {
            mif += "Point " + std::to_string(X(u.node)) + " " + std::to_string(Y(u.node)) + "\r\n";
            char row[200];
            std::snprintf(row, sizeof row, "13,%d,%.2f,,,,\r\n", u.node + 1, u.weight);
            mid += row;
        }
        weq::test::WriteText(Path("users.MIF"), mif);
        weq::test::WriteText(Path("users.MID"), mid);
    }
    int32_t Run() {
        WriteVelmoranIni(settings_);
        WriteInputs();
        return KVR_DIS_CalcOptSite(nullptr);
    }
    std::string Cache(const char *name) const { return CompanyLocal() + "/Velmoran/OptSite/" + name; }
    // The key data by Boost.Graph: time and distance of the least time (or
    // distance) from each site to each user, -1 unreached.
    void Oracle(bool by_time, std::vector<int32_t> *time, std::vector<int32_t> *dist) const {
        time->clear();
        dist->clear();
        for (const SiteRow &s : sites_) {
            const auto best = LexicographicCosts(static_cast<int32_t>(net_.nodes.size()), edges_, s.node, by_time);
            for (const UserRow &u : users_) {
                const uint64_t b = best[u.node];
                const auto key = static_cast<int32_t>(b >> 32), second = static_cast<int32_t>(b & 0xFFFFFFFF);
                time->push_back(b == UINT64_MAX ? -1 : (by_time ? key : second));
                dist->push_back(b == UINT64_MAX ? -1 : (by_time ? second : key));
            }
        }
    }
    bool Loaded() const { return KVR_DDIJ_GetNodeNumber() > 0; }
    void TearDown() override { AnalysesTest::TearDown(); }

    std::vector<SiteRow> sites_;
    std::vector<UserRow> users_;
    std::vector<IniRow> settings_;
};

TEST_F(OptSite, ChoosesTheLiteralChoiceOverTheLeastCosts) {
    ASSERT_EQ(Run(), 1) << VelmoranLog() << (ui::MessageBoxJournal().empty() ? "" : ui::MessageBoxJournal()[0].text);
    EXPECT_NE(VelmoranLog().find("KVR_DIS_CalcOptSite end OK"), std::string::npos);
    EXPECT_FALSE(Loaded());
    std::vector<int32_t> time, dist;
    Oracle(true, &time, &dist);
    EXPECT_EQ(Words(Cache("time.dat")), time);
    EXPECT_EQ(Words(Cache("dist.dat")), dist);
    EXPECT_EQ(weq::test::ReadAll(Cache("param.dat")).size(), sizeof(OptSiteParam));

    // The choice the literal STEP 2 makes over the oracle's matrices.
    std::vector<OptSiteSiteData> sites(sites_.size());
    std::vector<OptSiteUserData> users(users_.size());
    for (size_t u = 0; u < users_.size(); ++u) users[u].dWeight = users_[u].weight;
    std::vector<WeqCommonIndex> sort(users.size() + 2);
    anl::OptSiteData data{static_cast<int32_t>(sites.size()), static_cast<int32_t>(users.size()), sites.data(),
                          users.data(), time.data(), dist.data(), sort.data()};
    anl::OptSiteRules rules;
    rules.r = 2;
    char message[512] = {};
    anl::Step2Result result;
    ASSERT_EQ(anl::literal::CalcCombination(data, rules, nullptr, message, &result), 1);
    anl::SetBestCombination(data, rules, result.chosen.data());

    // Users: pref, id, weight, serving site, minutes, km, ton-km.
    const std::vector<std::string> rows = Lines(Path("user_out.mid"));
    ASSERT_EQ(rows.size(), users_.size());
    for (size_t u = 0; u < users_.size(); ++u) {
        char expected[300];
        const OptSiteUserData &user = users[u];
        if (user.nSite < 0) {
            std::snprintf(expected, sizeof expected, "13,%d,%lf,,-1,-1,-1", users_[u].node + 1, users_[u].weight);
        } else {
            std::snprintf(expected, sizeof expected, "13,%d,%lf,%s,%.3lf,%.3lf,%.6lf", users_[u].node + 1,
                          users_[u].weight, sites_[user.nSite].code, user.nTime / 600.0, user.nDist / 1000.0, user.dTonKm);
        }
        EXPECT_EQ(rows[u], expected) << u;
    }
    // Sites: only those serving users, each a point row and a region row.
    std::vector<std::string> expected_sites;
    int32_t serving = 0;
    for (size_t s = 0; s < sites_.size(); ++s) {
        if (sites[s].nUsers < 1) continue;
        ++serving;
        char head[100];
        std::snprintf(head, sizeof head, "\"%s\",13,%d,0,50.0,5.0", sites_[s].code, sites_[s].node + 1);
        char row[300];
        std::snprintf(row, sizeof row, "%s,%d,%.3lf,%.6lf", head, sites[s].nUsers, sites[s].dWeight, sites[s].dTonKm);
        expected_sites.push_back(row);
        expected_sites.push_back(std::string(head) + ",0,0.000,0.000000");
    }
    EXPECT_EQ(Lines(Path("site_out.mid")), expected_sites);
    EXPECT_TRUE(OpensInGdal(Path("site_out.MIF"), 2 * serving));
    EXPECT_TRUE(OpensInGdal(Path("user_out.MIF"), static_cast<int64_t>(users_.size())));
    // The symbols take the ramp colours of the written sites.
    const std::string mif = weq::test::ReadAll(Path("site_out.MIF"));
    EXPECT_EQ(mif.find("Symbol (35,12345,12)"), std::string::npos);
    EXPECT_NE(mif.find("    Symbol (35,16711680,12)\r\n"), std::string::npos);
    EXPECT_NE(mif.find("Columns 9"), std::string::npos);
}

// The site columns on (fix flag, capacity, range), two of three sites chosen, the
// results worked out by hand on the grid (a minute a 100 m link; the highway
// strip E - A takes 54 s): sites at G (capacity 10), O (100) and the island Q
// (100); users F (6), K (6), P (3), J (1). By time G reaches F in 1 min, K in 2,
// J in 3 and P in 3.15 (315 m); O reaches J in 1 min, F in 3.9 (600 m), K in 4.9
// (700 m) and P in 6.05 (815 m), over the strip.
TEST_F(OptSite, SiteCapacitiesRangesAndFixedSites) {
    Set("OPTSITE_SYSTEM", "SITEFIXFLAGCOL", "fix");
    Set("OPTSITE_SYSTEM", "SITEWEIGHTCOL", "capacity");
    Set("OPTSITE_SYSTEM", "SITERANGECOL", "range");
    users_ = {{5, 6}, {10, 6}, {15, 3}, {9, 1}};
    struct Case {
        const char *what;
        const char *unit;  // SITERANGEUNIT
        double range_g;
        int32_t fix_q;
        std::vector<std::string> users, sites;
    };
    const Case cases[] = {
        // G and O: at G, sorted by time, F fits, K does not (G is full), P still
        // fits; K goes on to O.
        {"a full site sends a user on", "1", 60, 0,
         {"13,6,6.000000,S-G,1.000,0.100,6.000000", "13,11,6.000000,S-O,4.900,0.700,29.400000",
          "13,16,3.000000,S-G,3.150,0.315,9.450000", "13,10,1.000000,S-O,1.000,0.100,1.000000"},
         {"\"S-G\",13,7,0,10.0,60.0,2,9.000,15.450000", "\"S-G\",13,7,0,10.0,60.0,0,0.000,0.000000",
          "\"S-O\",13,15,0,100.0,60.0,2,7.000,30.400000", "\"S-O\",13,15,0,100.0,60.0,0,0.000,0.000000"}},
        // G reaches P in more than 3 minutes: P goes to O.
        {"a range in minutes", "1", 3, 0,
         {"13,6,6.000000,S-G,1.000,0.100,6.000000", "13,11,6.000000,S-O,4.900,0.700,29.400000",
          "13,16,3.000000,S-O,6.050,0.815,18.150000", "13,10,1.000000,S-O,1.000,0.100,1.000000"},
         {"\"S-G\",13,7,0,10.0,3.0,1,6.000,6.000000", "\"S-G\",13,7,0,10.0,3.0,0,0.000,0.000000",
          "\"S-O\",13,15,0,100.0,60.0,3,10.000,48.550000", "\"S-O\",13,15,0,100.0,60.0,0,0.000,0.000000"}},
        // P lies 315 m from G, K 200 m (not beyond the range).
        {"a range in km", "2", 0.2, 0,
         {"13,6,6.000000,S-G,1.000,0.100,6.000000", "13,11,6.000000,S-O,4.900,0.700,29.400000",
          "13,16,3.000000,S-O,6.050,0.815,18.150000", "13,10,1.000000,S-O,1.000,0.100,1.000000"},
         {"\"S-G\",13,7,0,10.0,0.2,1,6.000,6.000000", "\"S-G\",13,7,0,10.0,0.2,0,0.000,0.000000",
          "\"S-O\",13,15,0,100.0,60.0,3,10.000,48.550000", "\"S-O\",13,15,0,100.0,60.0,0,0.000,0.000000"}},
        // Q fixed: only G + Q (G full, K unserved: 10 covered) and O + Q (all 16) count.
        {"a fixed site", "1", 60, 1,
         {"13,6,6.000000,S-O,3.900,0.600,23.400000", "13,11,6.000000,S-O,4.900,0.700,29.400000",
          "13,16,3.000000,S-O,6.050,0.815,18.150000", "13,10,1.000000,S-O,1.000,0.100,1.000000"},
         {"\"S-O\",13,15,0,100.0,60.0,4,16.000,71.950000", "\"S-O\",13,15,0,100.0,60.0,0,0.000,0.000000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui::Reset();
        Set("OPTSITE_SYSTEM", "SITERANGEUNIT", c.unit);
        sites_ = {{"S-G", 6, 0, 10, c.range_g}, {"S-O", 14, 0, 100, 60}, {"S-Q", 16, c.fix_q, 100, 60}};
        ASSERT_EQ(Run(), 1) << (ui::MessageBoxJournal().empty() ? "" : ui::MessageBoxJournal()[0].text);
        EXPECT_EQ(Lines(Path("user_out.mid")), c.users);
        EXPECT_EQ(Lines(Path("site_out.mid")), c.sites);
    }
}

// A second run after a change: a hit searches nothing and leaves the network the
// host loaded; a miss computes (and unloads it).
TEST_F(OptSite, CacheHitsAndMisses) {
    struct Case {
        const char *what;
        std::function<void(OptSite &)> change;
        bool hit;
    };
    const Case cases[] = {
        {"nothing", [](OptSite &) {}, true},
        {"NUMOPTSITE", [](OptSite &t) { t.Set("OPTSITE_SYSTEM", "NUMOPTSITE", "1"); }, true},
        {"MAXDEVIATION", [](OptSite &t) { t.Set("OPTSITE_SYSTEM", "MAXDEVIATION", "10"); }, true},
        {"TONKMTYPE", [](OptSite &t) { t.Set("OPTSITE_SYSTEM", "TONKMTYPE", "2"); }, true},
        {"capacities and ranges",
         [](OptSite &t) {
             t.Set("OPTSITE_SYSTEM", "SITEFIXFLAGCOL", "fix");
             t.Set("OPTSITE_SYSTEM", "SITEWEIGHTCOL", "capacity");
             t.Set("OPTSITE_SYSTEM", "SITERANGECOL", "range");
             t.sites_[1].fix = 1;
         },
         true},
        {"swapped users", [](OptSite &t) { std::swap(t.users_[0], t.users_[3]); }, false},
        {"one user more", [](OptSite &t) { t.users_.push_back({3, 1}); }, false},
        {"CALCID", [](OptSite &t) { t.Set("OPERATION", "CALCID", "0"); }, false},
        {"NOTCALCHIGHWAY", [](OptSite &t) { t.Set("OPERATION", "NOTCALCHIGHWAY", "1"); }, false},
        {"ICWEIGHT",
         [](OptSite &t) {
             t.net_.icWeight = 300;
             WriteNetwork(t.folder_, t.net_);
             struct utimbuf times {1700000000, 1700000000};  // mapcalc.dat as before
             utime((t.folder_ + "/mapcalc.dat").c_str(), &times);
         },
         false},
        {"touched mapcalc.dat",
         [](OptSite &t) {
             struct utimbuf times {1700000100, 1700000100};
             utime((t.folder_ + "/mapcalc.dat").c_str(), &times);
         },
         false},
        {"short param.dat",
         [](OptSite &t) {
             const std::string bytes = weq::test::ReadAll(t.Cache("param.dat"));
             weq::test::WriteText(t.Cache("param.dat"), bytes.substr(0, 671));
         },
         false},
        {"wrong-size time.dat",
         [](OptSite &t) { weq::test::WriteText(t.Cache("time.dat"), weq::test::ReadAll(t.Cache("time.dat")) + "x"); },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        struct utimbuf times {1700000000, 1700000000};
        utime((folder_ + "/mapcalc.dat").c_str(), &times);
        ASSERT_EQ(Run(), 1) << VelmoranLog();
        c.change(*this);
        ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
        ui::Reset();
        EXPECT_EQ(Run(), 1) << VelmoranLog();
        EXPECT_EQ(Loaded(), c.hit);
        TearDown();
    }
}

// A fault at each write of the cache: the save fails and no cache passes the
// test afterwards, whatever the files left hold.
TEST_F(OptSite, CacheWriteFaultsLeaveNoValidCache) {
    ASSERT_EQ(Run(), 1);
    // The records and matrices of that run, as the cache holds them.
    OptSiteParam param;
    const std::string param_bytes = weq::test::ReadAll(Cache("param.dat"));
    ASSERT_EQ(param_bytes.size(), sizeof param);
    std::memcpy(&param, param_bytes.data(), sizeof param);
    const std::string site_bytes = weq::test::ReadAll(Cache("site.dat")), user_bytes = weq::test::ReadAll(Cache("user.dat"));
    std::vector<OptSiteSiteData> sites(sites_.size());
    std::vector<OptSiteUserData> users(users_.size());
    std::memcpy(sites.data(), site_bytes.data(), site_bytes.size());
    std::memcpy(users.data(), user_bytes.data(), user_bytes.size());
    anl::OptSiteKeyData key;
    const uint64_t cells = sites.size() * users.size();
    ASSERT_TRUE(key.time.Allocate(cells) && key.dist.Allocate(cells));
    KVR_ADMN_SetWorkDir(folder_.c_str());
    ASSERT_EQ(anl::LoadKeyData(param, sites.data(), users.data(), key), 1);
    int faults = 0;
    for (uint32_t skip = 0;; ++skip) {
        SCOPED_TRACE(skip);
        plat::InjectWriteFaults(skip, 1);
        const int32_t saved = anl::SaveKeyData(param, sites.data(), users.data(), key);
        const bool pending = plat::WriteFaultsPending();
        plat::ClearWriteFaults();
        if (pending) {
            EXPECT_EQ(saved, 1);
            break;
        }
        ++faults;
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(anl::LoadKeyData(param, sites.data(), users.data(), key), 0);
    }
    EXPECT_GE(faults, 5);
    EXPECT_EQ(anl::LoadKeyData(param, sites.data(), users.data(), key), 1);
    // Through the run: the failed save is logged, the result stands.
    Set("OPERATION", "CALCID", "0");
    plat::InjectWriteFaults(0, 1000000);
    const int32_t result = Run();
    plat::ClearWriteFaults();
    EXPECT_EQ(result, 0);  // the result files cannot be written either
}

// A fault at each cache write of a run: the run still gives 1 and logs the failed
// save, and the next run with the same settings computes again.
TEST_F(OptSite, AFailedSaveKeepsTheResultAndTheNextRunComputes) {
    ASSERT_EQ(Run(), 1);
    int failed_saves = 0;
    bool by_time = true;
    for (uint32_t skip = 0; failed_saves < 5 && skip < 80; ++skip) {
        SCOPED_TRACE(skip);
        by_time = !by_time;  // a miss every time
        Set("OPERATION", "CALCID", by_time ? "1" : "0");
        const size_t seen = VelmoranLog().size();
        plat::InjectWriteFaults(skip, 1);
        const int32_t result = Run();
        const bool pending = plat::WriteFaultsPending();
        plat::ClearWriteFaults();
        if (pending) break;
        if (VelmoranLog().find("OPTSITE_SUB_SaveKeyData returns FALSE", seen) == std::string::npos) continue;
        ++failed_saves;
        EXPECT_EQ(result, 1);
        ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
        EXPECT_EQ(Run(), 1);
        EXPECT_FALSE(Loaded());
    }
    EXPECT_EQ(failed_saves, 5);
}

TEST_F(OptSite, CancelInStep1LeavesTheCache) {
    ASSERT_EQ(Run(), 1);
    std::vector<std::string> before;
    for (const char *name : {"param.dat", "site.dat", "user.dat", "time.dat", "dist.dat"})
        before.push_back(weq::test::ReadAll(Cache(name)));
    Set("OPERATION", "CALCID", "0");  // a miss
    ui::Reset();
    ui::AnswerMessageBoxes({plat::IDOK});
    // Texts: Checking Data, Loading Road Networks, then STEP 1's first site.
    ui::PressAtReport(3, weq::kProgressCancelId, ui::Reports::kText);
    EXPECT_EQ(Run(), 0);
    const auto boxes = ui::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Terminated by user");
    EXPECT_EQ(boxes[0].caption, "最適拠点選択計算エラー");
    EXPECT_FALSE(Loaded());
    std::vector<std::string> after;
    for (const char *name : {"param.dat", "site.dat", "user.dat", "time.dat", "dist.dat"})
        after.push_back(weq::test::ReadAll(Cache(name)));
    EXPECT_EQ(after, before);
}

// With the site columns on, a cell that is there but empty reads 0: an empty fix
// flag is "not fixed", an empty capacity takes no user (so that site is left out
// of the result), an empty range only users at no cost. Only a short row stops.
TEST_F(OptSite, BlankSiteCellsReadAsZero) {
    Set("OPTSITE_SYSTEM", "SITEFIXFLAGCOL", "固定");
    Set("OPTSITE_SYSTEM", "SITEWEIGHTCOL", "容量");
    Set("OPTSITE_SYSTEM", "SITERANGECOL", "範囲");
    Set("OPTSITE_SYSTEM", "NUMOPTSITE", "3");
    WriteVelmoranIni(settings_);
    WriteInputs();
    weq::test::WriteText(File("sites.MID"), "\"S-A\",13,1,,50.0,5.0\r\n\"S-H\",13,8,0,,5.0\r\n"
                                             "\"S-O\",13,15,0,50.0,\r\n\"S-Q\",13,17,,50.0,5.0\r\n");
    ui::Reset();
    ASSERT_EQ(KVR_DIS_CalcOptSite(nullptr), 1)
        << (ui::MessageBoxJournal().empty() ? "" : ui::MessageBoxJournal()[0].text);
    const std::vector<std::string> rows = Lines(File("site_out.mid"));
    for (const std::string &row : rows) {
        EXPECT_EQ(row.find("S-H"), std::string::npos) << row;
        EXPECT_EQ(row.find("S-O"), std::string::npos) << row;
    }
    EXPECT_FALSE(rows.empty());

    // A row too short for the range column still stops the run.
    weq::test::WriteText(File("sites.MID"), "\"S-A\",13,1,,50.0\r\n");
    ui::Reset();
    EXPECT_EQ(KVR_DIS_CalcOptSite(nullptr), 0);
}

TEST_F(OptSite, BadInputGivesTheMessage) {
    struct Case {
        const char *what;
        std::function<void(OptSite &)> damage;
        const char *message;
    };
    const Case cases[] = {
        {"empty users MID", [](OptSite &t) { weq::test::WriteText(t.File("users.MID"), ""); }, "The input mid is empty !"},
        {"missing site field", [](OptSite &t) { weq::test::WriteText(t.File("sites.MID"), "\"S\",13\r\n"); },
         "Can't get the column value : "},
        {"fewer MIF points", [](OptSite &t) {
             const std::string mif = weq::test::ReadAll(t.File("users.MIF"));
             weq::test::WriteText(t.File("users.MIF"), mif.substr(0, mif.rfind("Point")));
         },
         "Can't get the mif point at rec=7"},
        {"no sites MIF", [](OptSite &t) { std::remove(t.File("sites.MIF").c_str()); }, "Can't open the input mif file : "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ui::Reset();
        WriteVelmoranIni(settings_);
        WriteInputs();
        c.damage(*this);
        EXPECT_EQ(KVR_DIS_CalcOptSite(nullptr), 0);
        const auto boxes = ui::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text.rfind(c.message, 0), 0u) << boxes[0].text;
    }
}

}  // namespace
}  // namespace kvr::test

namespace kvr::test {
namespace {

// Matrices whose files would pass a signed 32-bit size are refused before any
// search or allocation, with the key-buffer message.
TEST(OptSiteKeyData, MatricesBeyond32BitsAreRefused) {
    OptSiteParam param{};
    param.nNumSiteData = 30000;
    param.nNumUserData = 20000;  // 600,000,000 cells, 2.4 GB a matrix
    anl::OptSiteKeyData key;
    EXPECT_EQ(anl::MakeKeyData(param, nullptr, nullptr, key), 0);
    EXPECT_STREQ(param.szMessage, "Can't allocate the memory for the key buffer ! size=2288.8mb × 2");
    EXPECT_FALSE(key.time);
}

}  // namespace
}  // namespace kvr::test
