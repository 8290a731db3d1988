// The batch of two-point routes end to end on a generated network with link
// shapes and toll data: minutes and metres are Boost.Graph's least costs on the
// generator's expected graph, tolls the fare oracle's, GDAL reads the result; the
// fast and literal jobs write the same bytes; the settings, Cancel, missing files
// and write faults behave as the job promises, and the network is always unloaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "hostapi/batch_routes.h"
#include "hostapi/host_state.h"
#include "platform/file.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_driver.h"
#include "roadnet/lib_object.h"
#include "roadnet/node_access.h"
#include "testing/gdal_checks.h"
#include "testing/generated_network.h"
#include "testing/temp_folders.h"
#include "utility/asc_records.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

using host::BatchMethod;

// This must match the caption the job gives its error boxes, because the journal checks compare
// the two.
constexpr char kErrorCaption[] = "２点間距離計算エラー";


// getline splits on LF only, so each CR LF line keeps its trailing '\r'. That is why the expected
// lines below end in "\r".
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A name as the job keeps it: the long names of the rows below cut to 15 bytes,
// the double-byte one to 14 (seven characters, never half of one).
std::string Cut(const std::string &name) {
    // A name of 15 bytes or less fits the job's 16-byte field with its NUL and is kept whole.
    if (name.size() <= 15) return name;
    // A first byte of 0x80 or more marks the double-byte row below. Its 16 bytes are cut to 14 so
    // the seventh character stays whole; an ASCII name is cut to 15.
    return name.substr(0, static_cast<unsigned char>(name[0]) >= 0x80 ? 14 : 15);
}

struct Pair {
    int16_t pref;
    int32_t id;
};

// A node code packs the prefecture above twelve decimal digits of id. For example, 13000000000007
// splits into pref 13 and id 7.
Pair PairOf(double code) {
    const auto whole = static_cast<int64_t>(code);
    return {static_cast<int16_t>(whole / 1000000000000LL), static_cast<int32_t>(whole % 1000000000000LL)};
}

struct ControlRow {
    std::string fromName;
    double from;
    std::string toName;
    double to;
};

// Expected values of a row: -1 where unreached.
struct Want {
    int32_t time = -1, dist = -1, toll = -1;
};

// SetUp builds the toll network and loads it a second time into a separate library object, which
// serves as the oracle. The default settings ask for route objects and class-2 tolls, and each
// test overrides them through WriteSettings.
class BatchRoutes : public weq::test::TempFoldersTest {
public:
    void SetUp() override {
        TempFoldersTest::SetUp();
        ASSERT_TRUE(BuildTollNetwork(Path("kvr"), 1600, 5, &toll_));
        oracle_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(oracle_, toll_.folder.c_str()), 1);
        ASSERT_EQ(KVR50_DDIJ_LoadRoadNetworksEx(oracle_, 0x1000), 1);
        edges_ = ExpectedEdges(toll_.network, oracle_);
        ini_ = host::VelmoranIni();
        ASSERT_FALSE(ini_.empty());
        control_ = Path("control.mif");
        result_ = Path("result.mif");
        settings_ = {{"SYSTEM", "ROADNETWORK", toll_.folder},
                     {"FROMTO_SYSTEM", "EXPORTMIF", control_},
                     {"FROMTO_SYSTEM", "IMPORTMIF", result_},
                     {"FROMTO_SYSTEM", "MAKEROUTEOBJECT", "1"},
                     {"FROMTO_SYSTEM", "CONTROLTOLL_COL", "TOLL"},
                     {"OPERATION", "CALCTOLL", "1"},
                     {"OPERATION", "TOLLCARTYPE", "2"}};
        // The control MIF's Data line is followed by a blank line and "none". The job copies the
        // header only up to the first Data line, so those lines never reach the result.
        WriteControlMif(control_, "Data");
    }
    // Write faults are cleared here so that a fault still armed by a failed assertion cannot reach
    // the next test.
    void TearDown() override {
        KVR50_ADMN_DeleteLibObject(oracle_);
        KVR_DDIJ_UnloadRoadNetworksEx();
        plat::ClearWriteFaults();
        TempFoldersTest::TearDown();
    }

    struct Setting {
        std::string section, key, value;
    };
    // The maps let an extra setting replace a default with the same section and key. For example,
    // IMPORTMIF given here replaces the fixture's result path.
    void WriteSettings(const std::vector<Setting> &extra = {}) {
        std::map<std::string, std::map<std::string, std::string>> sections;
        for (const Setting &s : settings_) sections[s.section][s.key] = s.value;
        for (const Setting &s : extra) sections[s.section][s.key] = s.value;
        std::string text;
        for (const auto &[section, keys] : sections) {
            text += "[" + section + "]\r\n";
            for (const auto &[key, value] : keys) text += key + "=" + value + "\r\n";
        }
        weq::test::WriteText(ini_, text);
    }
    // The data line is a parameter so that one case can write "Dat", which IsDataLine rejects. The
    // header copy then reads to the end of the file and fails.
    static void WriteControlMif(const std::string &path, const std::string &data_line) {
        weq::test::WriteText(path,
                             "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\n"
                             "CoordSys Earth Projection 1, 97\r\nColumns 9\r\n  FROM_NAME Char(16)\r\n"
                             "  FROM_PREF Char(2)\r\n  FROM_ID Integer\r\n  TO_NAME Char(16)\r\n  TO_PREF Char(2)\r\n"
                             "  TO_ID Integer\r\n  TIME Integer\r\n  DIST Integer\r\n  TOLL Integer\r\n" +
                                 data_line + "\r\n\r\nnone\r\n");
    }
    // Prefectures are written as two digits, just as MidRow writes them, so the pairs read back
    // unchanged in the result rows.
    void WriteControl(const std::vector<ControlRow> &rows) const {
        std::string text;
        char line[256];
        for (const ControlRow &r : rows) {
            const Pair from = PairOf(r.from), to = PairOf(r.to);
            std::snprintf(line, sizeof line, "%s,%02d,%d,%s,%02d,%d\r\n", r.fromName.c_str(), from.pref, from.id,
                          r.toName.c_str(), to.pref, to.id);
            text += line;
        }
        weq::test::WriteText(weq::test::Native(Path("control.mid")), text);
    }

    // The rows of the end-to-end run: a run of one origin (to an island among
    // them), the origin itself, toll trips, a long name.
    std::vector<ControlRow> Rows() const {
        std::vector<ControlRow> rows;
        // The "Run" rows form a run of three rows from one origin. Then "Other" breaks the run and
        // "Again" starts a new run of one, so both search paths of the fast job are used.
        const std::vector<TollTrip> trips = TollTrips(toll_.network, toll_.model, 6);
        const double origin = trips[0].from;
        const std::vector<uint64_t> costs = Costs(origin, true);
        double island = 0.0;
        // The island is the first node whose cost from the origin stays UINT64_MAX, i.e. a node no
        // search from that origin can reach.
        for (int32_t n = 0; n < oracle_->lnCalcNode && island == 0.0; ++n)
            if (costs[static_cast<size_t>(n)] == UINT64_MAX) island = DDIJ_GetRealNodeCode(oracle_, n);
        EXPECT_NE(island, 0.0) << "the generator makes isolated components";
        rows.push_back({"Run", origin, "First", trips[0].to});
        rows.push_back({"Run", origin, "Island", island});
        rows.push_back({"Run", origin, "Itself", origin});
        rows.push_back({"Other", trips[1].from, "Far", trips[1].to});
        rows.push_back({"Run", origin, "Again", trips[2].to});
        for (size_t k = 3; k < trips.size(); ++k) rows.push_back({"T" + std::to_string(k), trips[k].from, "To", trips[k].to});
        // The origin name of 20 bytes checks the 15-byte cut, and the destination name checks the
        // cut of 16 double-byte bytes.
        rows.push_back({"ABCDEFGHIJKLMNOPQRST", trips[0].to, "\x93\x8c\x8b\x9e\x93\x73\x90\xe7\x91\xe3\x93\x63\x8b\xe6\x90\x5c", trips[0].from});
        return rows;
    }

    std::vector<uint64_t> Costs(double from, bool by_time) const {
        const int32_t origin = DDIJ_GetInternalNodeCode(oracle_, from, nullptr);
        return LexicographicCosts(oracle_->lnCalcNode, edges_, origin, by_time);
    }
    // Minutes, metres and the class-2 toll of the row from the oracles.
    Want Expect(const ControlRow &row, bool by_time, int car_class) {
        Want want;
        const uint64_t cost = Costs(row.from, by_time)[static_cast<size_t>(DDIJ_GetInternalNodeCode(oracle_, row.to, nullptr))];
        if (cost == UINT64_MAX) return want;
        // The cost packs the primary key into the high 32 bits and the secondary into the low 32
        // bits. Time is primary when the search is by time, and distance is primary otherwise.
        const auto key = static_cast<int32_t>(cost >> 32), second = static_cast<int32_t>(cost & 0xFFFFFFFF);
        const int32_t time = by_time ? key : second;
        // The time is divided by 600 and rounded half up. For example, 9300 gives 15.5 + 0.5,
        // which truncates to 16 minutes.
        want.time = static_cast<int32_t>(time / 600.0 + 0.5);
        want.dist = by_time ? second : key;
        if (car_class == 0) return want;
        // The route runs by time or by distance as requested, so the links it lists follow the
        // same route the job's values come from.
        EXPECT_EQ(by_time ? KVR50_DDIJ_CalcRoute(oracle_, row.from, row.to, 0)
                          : KVR50_DDIJ_CalcRouteDist(oracle_, row.from, row.to, 0),
                  1);
        std::vector<double> links(40000);
        int32_t count = static_cast<int32_t>(links.size());
        EXPECT_EQ(KVR50_DDIJ_GetCalcRouteLink(oracle_, row.to, &count, links.data(), 0), 0);
        links.resize(static_cast<size_t>(count));
        // Class c reads totals[c - 1], the same index the job uses for its five fares.
        want.toll = TollOracle(toll_.model, links).totals[static_cast<size_t>(car_class - 1)];
        return want;
    }

    // The MID path is the MIF path with its last four characters, ".mif", replaced.
    std::string Mid(const std::string &mif) const { return mif.substr(0, mif.size() - 4) + ".mid"; }
    std::vector<std::string> ResultRows() const { return Lines(weq::test::ReadAll(Mid(result_))); }
    // The result MIF's objects after its header, each as its lines.
    std::vector<std::vector<std::string>> ResultObjects() const {
        std::vector<std::vector<std::string>> objects;
        bool data = false;
        for (const std::string &line : Lines(weq::test::ReadAll(result_))) {
            if (!data) {
                data = line == "Data\r";
                continue;
            }
            if (line.rfind("Pline", 0) == 0 || line == "none\r")
                objects.push_back({line});
            else if (!objects.empty())
                objects.back().push_back(line);
        }
        return objects;
    }
    // Every .log file in the Velmoran folder is joined. The error_code makes a missing folder give
    // an empty text instead of throwing.
    std::string VelmoranLog() const {
        std::string text;
        std::error_code ignored;
        for (const auto &entry : std::filesystem::directory_iterator(CompanyLocal() + "/Velmoran", ignored))
            if (entry.path().extension() == ".log") text += weq::test::ReadAll(entry.path().string());
        return text;
    }
    void ExpectUnloaded() const {
        EXPECT_EQ(KVR_DDIJ_IsRoadNetworksLoaded(), 0);
        EXPECT_EQ(host::bTrfNetwork, 0);
        EXPECT_EQ(host::bCalcByDistance, 0);
    }
    // The job with the network loaded beforehand and the host state set: a job
    // that started leaves the network unloaded and the state cleared; when the
    // files cannot be prepared it never starts and touches neither.
    enum class Starts { kYes, kNo, kEither };
    // The network is loaded and both flags are set before the call, so clearing them afterwards
    // can only come from the job.
    int32_t Run(BatchMethod method, Starts starts = Starts::kYes) {
        KVR_ADMN_SetWorkDir(toll_.folder.c_str());
        EXPECT_EQ(KVR_DDIJ_LoadRoadNetworks(), 1);
        host::bTrfNetwork = 1;
        host::bCalcByDistance = 1;
        const int32_t result = host::CalcFromToRoute(nullptr, method);
        // With kEither, a write fault may stop Prepare, so the job may or may not have started.
        // Whether the network is still loaded decides which checks hold.
        if (starts == Starts::kEither) starts = KVR_DDIJ_IsRoadNetworksLoaded() == 0 ? Starts::kYes : Starts::kNo;
        if (starts == Starts::kYes) {
            ExpectUnloaded();
        } else {
            EXPECT_EQ(KVR_DDIJ_IsRoadNetworksLoaded(), 1);
            EXPECT_EQ(host::bTrfNetwork, 1);
            KVR_DDIJ_UnloadRoadNetworksEx();
            host::ClearNetworkFlags();
        }
        return result;
    }

    std::string PathOf(const std::string &name) const { return Path(name); }

    plat::uitest::ScopedUi ui_;
    TollNetwork toll_;
    LibObject *oracle_ = nullptr;
    std::vector<OracleEdge> edges_;
    std::vector<Setting> settings_;
    std::string ini_, control_, result_;
};

TEST_F(BatchRoutes, RowsEqualTheOraclesAndGdalReadsTheResult) {
    const std::vector<ControlRow> rows = Rows();
    WriteControl(rows);
    WriteSettings();
    ASSERT_EQ(Run(BatchMethod::kFast), 1) << VelmoranLog();
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());

    const std::vector<std::string> mid = ResultRows();
    const auto objects = ResultObjects();
    ASSERT_EQ(mid.size(), rows.size());
    ASSERT_EQ(objects.size(), rows.size());
    int tolled = 0, unreached = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(mid[k]);
        const ControlRow &r = rows[k];
        const Want want = Expect(r, true, 2);
        const Pair from = PairOf(r.from), to = PairOf(r.to);
        char line[256];
        std::snprintf(line, sizeof line, "%s,%02d,%d,%s,%02d,%d,%d,%d,%d\r", Cut(r.fromName).c_str(), from.pref,
                      from.id, Cut(r.toName).c_str(), to.pref, to.id, want.time, want.dist,
                      want.time < 0 ? -1 : want.toll);
        EXPECT_EQ(mid[k], line);
        tolled += want.toll > 0;
        unreached += want.time < 0;
        // A line from one end to the other, or none.
        if (want.time < 0 || r.from == r.to) {
            EXPECT_EQ(objects[k], std::vector<std::string>{"none\r"});
            continue;
        }
        // substr(6) skips "Pline " to reach the point count.
        const int points = std::stoi(objects[k][0].substr(6));
        // The object has one "Pline" line, one line per point and one pen line.
        ASSERT_EQ(objects[k].size(), static_cast<size_t>(points) + 2);
        EXPECT_EQ(objects[k].back(), "    Pen (1,2,0)\r");
        char end_a[64], end_b[64];
        std::snprintf(end_a, sizeof end_a, "%.6f %.6f\r", KVR50_DDIJ_GetNodeX(oracle_, r.from),
                      KVR50_DDIJ_GetNodeY(oracle_, r.from));
        std::snprintf(end_b, sizeof end_b, "%.6f %.6f\r", KVR50_DDIJ_GetNodeX(oracle_, r.to),
                      KVR50_DDIJ_GetNodeY(oracle_, r.to));
        const std::string first = objects[k][1], last = objects[k][static_cast<size_t>(points)];
        // The point order is not fixed here, so either end may come first.
        EXPECT_TRUE((first == end_a && last == end_b) || (first == end_b && last == end_a)) << first << last;
    }
    EXPECT_GE(tolled, 3);
    // Only the island row is unreached.
    EXPECT_EQ(unreached, 1);
    EXPECT_EQ(mid.back().substr(0, 16), "ABCDEFGHIJKLMNO,") << "a long name cut to 15 bytes";
    EXPECT_EQ(mid.back().substr(mid.back().find(',', 20), 1), ",");

    // GDAL: a feature per row with the MID's nine values, a line or no geometry.
    const std::string info = CommandOutput("ogrinfo -al -ro '" + result_ + "' 2>&1");
    EXPECT_NE(info.find("Feature Count: " + std::to_string(rows.size())), std::string::npos) << info;
    std::vector<std::string> features;
    for (size_t at = info.find("OGRFeature("); at != std::string::npos;) {
        const size_t next = info.find("OGRFeature(", at + 1);
        features.push_back(info.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    ASSERT_EQ(features.size(), rows.size());
    const char *const columns[] = {"FROM_NAME", "FROM_PREF", "FROM_ID", "TO_NAME", "TO_PREF",
                                   "TO_ID",     "TIME",      "DIST",    "TOLL"};
    for (size_t k = 0; k < rows.size(); ++k) {
        std::vector<std::string> values;
        std::istringstream in(mid[k].substr(0, mid[k].size() - 1));
        for (std::string v; std::getline(in, v, ',');) values.push_back(v);
        ASSERT_EQ(values.size(), 9u);
        for (size_t c = 0; c < 9; ++c) {
            // Names are skipped in this comparison, so only the numeric columns are compared.
            if (c == 0 || c == 3) continue;  // names are code page 932, GDAL gives them recoded
            const std::regex field(std::string("\\n  ") + columns[c] + " \\([A-Za-z]+\\) = ([^\\n]*)\\n");
            std::smatch m;
            ASSERT_TRUE(std::regex_search(features[k], m, field)) << features[k];
            EXPECT_EQ(std::stol(m[1].str()), std::stol(values[c])) << columns[c];
        }
        // GDAL reports a line string exactly when the object has more than its "none" line.
        EXPECT_EQ(features[k].find("LINESTRING") != std::string::npos, objects[k].size() > 1) << features[k];
    }
}

TEST_F(BatchRoutes, FastAndLiteralJobsWriteTheSameBytes) {
    std::vector<ControlRow> rows = Rows();
    // Runs of several rows, single origins and detail shapes.
    const std::vector<TollTrip> trips = TollTrips(toll_.network, toll_.model, 12);
    // Every third trip gets a second row from the same origin, which adds runs of two for the
    // literal job to search one-to-all and the fast job to search the same way.
    for (size_t k = 0; k < trips.size(); ++k) {
        rows.push_back({"S", trips[k].from, "D", trips[k].to});
        if (k % 3 == 0) rows.push_back({"S", trips[k].from, "E", trips[(k + 1) % trips.size()].to});
    }
    WriteControl(rows);
    // Shape 1 asks for the route's XY points and shape 2 for its detail points, so both point
    // calls must give the same bytes under either method.
    for (const char *shape : {"1", "2"}) {
        SCOPED_TRACE(std::string("ROUTEOBJTYPE ") + shape);
        for (const auto &[method, name] : {std::pair{BatchMethod::kLiteral, "literal.mif"}, std::pair{BatchMethod::kFast, "fast.mif"}}) {
            WriteSettings({{"FROMTO_SYSTEM", "IMPORTMIF", Path(name)}, {"OPERATION", "ROUTEOBJTYPE", shape}});
            ASSERT_EQ(Run(method), 1) << VelmoranLog();
        }
        EXPECT_EQ(weq::test::ReadAll(Path("fast.mid")), weq::test::ReadAll(Path("literal.mid")));
        EXPECT_EQ(weq::test::ReadAll(Path("fast.mif")), weq::test::ReadAll(Path("literal.mif")));
        EXPECT_EQ(Lines(weq::test::ReadAll(Path("fast.mid"))).size(), rows.size());
    }
}

TEST_F(BatchRoutes, SettingsTable) {
    const std::vector<TollTrip> trips = TollTrips(toll_.network, toll_.model, 4);
    std::vector<ControlRow> rows;
    for (const TollTrip &t : trips) rows.push_back({"F", t.from, "T", t.to});
    WriteControl(rows);
    struct Case {
        const char *what;
        std::vector<Setting> settings;
        // byTime, carClass and flags are what the oracle needs to predict each case.
        bool byTime;
        int carClass;         // 0: toll column off
        uint32_t flags;       // route flags the times follow
        bool objects;
        const char *pen;
    } cases[] = {
        {"defaults of the test", {}, true, 2, 0, true, "    Pen (1,2,0)\r"},
        {"by distance", {{"OPERATION", "CALCID", "2"}}, false, 2, 0, true, "    Pen (1,2,0)\r"},
        {"no highways", {{"OPERATION", "NOTCALCHIGHWAY", "1"}}, true, 2, 1, true, "    Pen (1,2,0)\r"},
        {"class 5", {{"OPERATION", "TOLLCARTYPE", "5"}}, true, 5, 0, true, "    Pen (1,2,0)\r"},
        {"class 6", {{"OPERATION", "TOLLCARTYPE", "6"}}, true, 0, 0, true, "    Pen (1,2,0)\r"},
        {"class 0", {{"OPERATION", "TOLLCARTYPE", "0"}}, true, 0, 0, true, "    Pen (1,2,0)\r"},
        {"no toll", {{"OPERATION", "CALCTOLL", "0"}}, true, 0, 0, true, "    Pen (1,2,0)\r"},
        {"no toll column", {{"FROMTO_SYSTEM", "CONTROLTOLL_COL", "[なし]"}}, true, 0, 0, true, "    Pen (1,2,0)\r"},
        {"no objects", {{"FROMTO_SYSTEM", "MAKEROUTEOBJECT", "0"}}, true, 2, 0, false, ""},
        {"pen",
         {{"OPERATION", "DISPROUTEWIDTH", "3"},
          {"OPERATION", "DISPROUTEPATTERN", "5"},
          {"OPERATION", "DISPROUTE_R", "258"},
          {"OPERATION", "DISPROUTE_G", "16"},
          {"OPERATION", "DISPROUTE_B", "-1"}},
         true, 2, 0, true, "    Pen (3,5,135423)\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteSettings(c.settings);
        ASSERT_EQ(Run(BatchMethod::kFast), 1) << VelmoranLog();
        const std::vector<std::string> mid = ResultRows();
        const auto objects = ResultObjects();
        ASSERT_EQ(mid.size(), rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            Want want;
            // With flags 0, the lexicographic oracle applies. With highways kept out, the oracle
            // library's own search with the same flags gives the values instead.
            if (c.flags == 0) {
                want = Expect(rows[k], c.byTime, c.carClass);
            } else {
                ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(oracle_, rows[k].from, c.flags), 1);
                want.time = KVR50_DDIJ_GetCalcTime(oracle_, rows[k].to);
                want.dist = KVR50_DDIJ_GetCalcDistance(oracle_, rows[k].to);
                want.toll = Expect(rows[k], true, 2).toll;  // overwritten below
                std::vector<double> links(40000);
                ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(oracle_, rows[k].from, c.flags), 1);
                int32_t count = static_cast<int32_t>(links.size());
                ASSERT_EQ(KVR50_DDIJ_GetCalcRouteLink(oracle_, rows[k].to, &count, links.data(), 0), 0);
                links.resize(static_cast<size_t>(count));
                want.toll = TollOracle(toll_.model, links).totals[1];
            }
            const std::string tail = "," + std::to_string(want.time) + "," + std::to_string(want.dist) + "," +
                                     std::to_string(c.carClass == 0 ? -1 : want.toll) + "\r";
            EXPECT_EQ(mid[k].substr(mid[k].size() - tail.size()), tail) << mid[k];
            if (c.objects) {
                // Every trip is reachable, so each object has a Pline line, at least two points
                // and a pen line.
                ASSERT_GT(objects[k].size(), 3u);
                EXPECT_EQ(objects[k].back(), c.pen);
            } else {
                EXPECT_EQ(objects[k], std::vector<std::string>{"none\r"});
            }
        }
    }
}

// Detail points asked of a network without shape files: the point call fails, so
// each row keeps its values and gets no object (never stale points).
TEST_F(BatchRoutes, FailedPointCallGivesNoObject) {
    std::vector<ControlRow> rows = Rows();
    WriteControl(rows);
    WriteSettings({{"OPERATION", "ROUTEOBJTYPE", "2"}});
    ASSERT_EQ(Run(BatchMethod::kFast), 1) << VelmoranLog();
    const std::vector<std::string> with_shapes = ResultRows();
    int lines = 0;
    for (const auto &object : ResultObjects()) lines += object.size() > 1;
    // With shape files present, at least five rows get a line, so the emptiness checked below
    // comes from the failed point call.
    EXPECT_GE(lines, 5);
    for (const char *name : {"shapedat.dat", "shapedbl.idx", "shapedat.inf"})
        ASSERT_TRUE(std::filesystem::remove(toll_.folder + "/" + name)) << name;
    ASSERT_EQ(Run(BatchMethod::kFast), 1) << VelmoranLog();
    // The values do not depend on the point call, so the MID rows stay the same.
    EXPECT_EQ(ResultRows(), with_shapes);
    for (const auto &object : ResultObjects()) EXPECT_EQ(object, std::vector<std::string>{"none\r"});
}

TEST_F(BatchRoutes, CancelAtRowKeepsEarlierRows) {
    const std::vector<ControlRow> rows = Rows();
    WriteControl(rows);
    WriteSettings();
    ASSERT_EQ(Run(BatchMethod::kFast), 1);
    const std::vector<std::string> all = ResultRows();
    for (const int k : {0, 3}) {
        SCOPED_TRACE(k);
        plat::uitest::Reset();
        // Report 1 is "Loading Road Networks..."; row k shows the (k + 2)-th text.
        plat::uitest::PressAtReport(k + 2, weq::kProgressCancelId, plat::uitest::Reports::kText);
        // Cancel makes the job return 0 with showMessage off, so the message is logged but no box
        // appears.
        EXPECT_EQ(Run(BatchMethod::kFast), 0);
        EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
        EXPECT_NE(VelmoranLog().find("２点間距離計算を中止しました。"), std::string::npos);
        const std::vector<std::string> kept = ResultRows();
        // Row k is cancelled before its writes, so exactly the k earlier rows remain and match the
        // full run.
        ASSERT_EQ(kept.size(), static_cast<size_t>(k));
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], all[i]);
    }
}

TEST_F(BatchRoutes, FailuresAreLoggedAndShown) {
    const std::vector<ControlRow> rows = Rows();
    WriteControl(rows);
    struct Case {
        const char *what;
        std::vector<Setting> settings;
        void (*prepare)(BatchRoutes &);
        std::string message;
        size_t rowsKept;
        Starts starts;
    } cases[] = {
        {"no control MIF", {{"FROMTO_SYSTEM", "EXPORTMIF", Path("absent.mif")}}, nullptr,
         "Can't open the input MIF : " + Path("absent.mif"), 0, Starts::kNo},
        {"no control MID", {}, [](BatchRoutes &t) { std::filesystem::remove(t.PathOf("control.mid")); },
         "Can't open the input MID : " + Path("control.mid"), 0, Starts::kNo},
        {"no result folder", {{"FROMTO_SYSTEM", "IMPORTMIF", Path("absent/result.mif")}}, nullptr,
         "Can't open the Output MIF : " + Path("absent/result.mif"), 0, Starts::kNo},
        {"no Data line", {}, [](BatchRoutes &t) { t.WriteControlMif(t.control_, "Dat"); },
         "Can't create the MIF header", 0, Starts::kNo},
        {"no network", {{"SYSTEM", "ROADNETWORK", Path("absent")}}, nullptr, "Can't load the road networks.", 0, Starts::kYes},
        {"a short row",
         {},
         [](BatchRoutes &t) {
             std::string text = weq::test::ReadAll(t.PathOf("control.mid"));
             size_t at = 0;
             // Skips past two CR LF pairs, so the short row becomes record 2.
             for (int k = 0; k < 2; ++k) at = text.find("\r\n", at) + 2;
             // This row has five fields, so reading field 5 fails. The look-ahead reads it while
             // row 1 runs, but the failure is reported at rec=2, after rows 0 and 1 are written.
             text.insert(at, "Short,13,1,To,13\r\n");
             weq::test::WriteText(t.PathOf("control.mid"), text);
         },
         "Can't read the input mid at rec=2", 2, Starts::kYes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteControl(rows);
        WriteControlMif(control_, "Data");
        std::filesystem::remove(result_);
        std::filesystem::remove(Mid(result_));
        if (c.prepare != nullptr) c.prepare(*this);
        WriteSettings(c.settings);
        plat::uitest::Reset();
        EXPECT_EQ(Run(BatchMethod::kFast, c.starts), 0);
        const auto boxes = plat::uitest::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, kErrorCaption);
        EXPECT_EQ(boxes[0].style, plat::MB_ICONHAND | plat::MB_TASKMODAL);
        EXPECT_NE(VelmoranLog().find(c.message), std::string::npos);
        // A failed open may leave no result MID, so the row count is checked only when one exists.
        if (std::filesystem::exists(Mid(result_))) EXPECT_EQ(ResultRows().size(), c.rowsKept);
    }
}

// Every write of the job failing in turn: each run either finishes or fails with
// the header message or the write message naming a row, the rows before it kept.
TEST_F(BatchRoutes, WriteFaultsGiveTheirMessages) {
    std::vector<ControlRow> rows = Rows();
    rows.resize(5);
    WriteControl(rows);
    WriteSettings();
    ASSERT_EQ(Run(BatchMethod::kFast), 1);
    const std::vector<std::string> all = ResultRows();
    int row_faults = 0, header_faults = 0;
    // Each pass fails the write after the first skip writes. Once the job makes fewer writes than
    // that, the fault is never reached, the run succeeds and the loop ends.
    for (uint32_t skip = 0; skip < 60; ++skip) {
        SCOPED_TRACE(skip);
        plat::uitest::Reset();
        plat::InjectWriteFaults(skip, 1);
        const int32_t result = Run(BatchMethod::kFast, Starts::kEither);
        const bool reached = !plat::WriteFaultsPending();
        plat::ClearWriteFaults();
        if (!reached) {
            EXPECT_EQ(result, 1);
            break;
        }
        if (result == 1) continue;  // a log line failed
        const auto boxes = plat::uitest::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u);
        if (boxes[0].text == "Can't create the MIF header") {
            ++header_faults;
            continue;
        }
        // The message names the row that failed; its sizes are those of small files.
        const std::string marker = "エラーレコード = ";
        const size_t at = boxes[0].text.find(marker);
        ASSERT_NE(at, std::string::npos) << boxes[0].text;
        // The number after the marker is the 0-based row index i the job was on when the write
        // failed.
        const size_t failed = std::stoul(boxes[0].text.substr(at + marker.size()));
        char want[512];
        std::snprintf(want, sizeof want,
                      "計算結果ファイルの書き込みに失敗しました。\r\n"
                      "コントロールファイルのレコード数が多すぎるか、ディスクの空き容量が不足しています。\r\n\r\n"
                      "エラーレコード = %zu / 5\r\nＭＩＤサイズ = 0.0mb, ＭＩＦサイズ = 0.0mb)",
                      failed);
        EXPECT_EQ(boxes[0].text, want);
        EXPECT_EQ(boxes[0].caption, kErrorCaption);
        ++row_faults;
        const std::vector<std::string> kept = ResultRows();
        ASSERT_GE(kept.size(), failed);
        // The MID row is written before the MIF object, so a failure on the object keeps one row
        // more than the failed index.
        ASSERT_LE(kept.size(), failed + 1);
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], all[i]);
    }
    EXPECT_GE(header_faults, 1);
    // Five rows with two writes each give ten distinct writes inside the loop to fail.
    EXPECT_GE(row_faults, 10);
}

// Started while another progress dialog is open: the toolkit refuses the dialog
// with its own box; the job adds no empty line or box and answers 0.
TEST_F(BatchRoutes, RefusedDialogGivesZeroWithoutAnEmptyMessage) {
    WriteControl(Rows());
    WriteSettings();
    struct Outer {
        static int32_t Job(HWND, void *, char *buffer) {
            *reinterpret_cast<int32_t *>(buffer) = host::CalcFromToRoute(nullptr, BatchMethod::kFast);
            return 1;
        }
    };
    // -5 is a value the job never returns, so reading 0 shows the inner call ran and returned.
    int32_t inner = -5;
    // The inner OpenModal is refused while this outer dialog is open. The job then has a result of
    // 0 with an empty message, so it logs nothing and shows no box.
    ASSERT_EQ(weq::OpenModal(nullptr, "outer", 1, Outer::Job, nullptr, reinterpret_cast<char *>(&inner)), 1);
    EXPECT_EQ(inner, 0);
    for (const auto &box : plat::uitest::MessageBoxJournal()) {
        EXPECT_NE(box.caption, kErrorCaption);
        EXPECT_FALSE(box.text.empty());
    }
    EXPECT_EQ(VelmoranLog().find(" \r\n"), std::string::npos) << VelmoranLog();
}

// Names are written bare: a quote the reader left inside a name is dropped, or the
// result row would swallow the next one.
TEST_F(BatchRoutes, QuotesInNamesKeepOneResultRowPerControlRow) {
    // The reader removes only an outer pair of quotes, so quotes inside a name reach DropQuotes
    // and are removed there.
    const std::vector<TollTrip> trips = TollTrips(toll_.network, toll_.model, 2);
    WriteControl({{"\"Quoted na\"em", trips[0].from, "\"Whole\"", trips[0].to},
                  {"Next", trips[1].from, "A\"B\"C", trips[1].to}});
    WriteSettings();
    ASSERT_EQ(Run(BatchMethod::kFast), 1) << VelmoranLog();
    const std::vector<std::string> mid = ResultRows();
    ASSERT_EQ(mid.size(), 2u);
    EXPECT_EQ(mid[0].substr(0, 12), "Quoted naem,");
    EXPECT_NE(mid[0].find(",Whole,"), std::string::npos) << mid[0];
    EXPECT_NE(mid[1].find(",ABC,"), std::string::npos) << mid[1];
    // Counting records confirms that no quote joined two result rows into one.
    EXPECT_EQ(weq::CountAscRecord(Mid(result_).c_str()), 2);
}

TEST_F(BatchRoutes, EmptyControlGivesTheHeaderAlone) {
    WriteControl({});
    WriteSettings();
    // With a count of 0, the look-ahead is skipped and the loop never runs. The job still succeeds
    // with an empty MID and a MIF that ends at its Data line.
    EXPECT_EQ(Run(BatchMethod::kFast), 1);
    EXPECT_EQ(weq::test::ReadAll(Mid(result_)), "");
    const std::string mif = weq::test::ReadAll(result_);
    EXPECT_EQ(mif.substr(mif.size() - 6), "Data\r\n");
}

}  // namespace
}  // namespace kvr::test
