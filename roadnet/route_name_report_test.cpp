// The route-name report on a written line of named nodes and links: the exact
// rows of a first leg and the continuation of a second, the header and row shape
// of each column flag set, fares on the trip's last row only, the read-back
// limits and a rewritten row shorter than the old one, and a traffic-rule route.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "formats/real_code.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"
#include "testing/toll_data.h"

namespace kvr::test {
namespace {

constexpr double kNodeCode = 13000000000100.0;  // prefecture 13, then 100 + i
constexpr double kLinkCode = 13000000000500.0;

// Nodes 0..6 in a line, 100 m links at 36 km/h (10 s each).
TestNetwork Line() {
    TestNetwork net;
    for (int32_t i = 0; i < 7; ++i) net.nodes.push_back({kNodeCode + i, 135000000 + i * 1000, 35000000});
    for (int32_t i = 0; i + 1 < 7; ++i) {
        TestLink link{i, i + 1, 100, 360, 360};
        link.code = kLinkCode + i;
        net.links.push_back(link);
    }
    return net;
}

// Node names (empty, repeated) and link names (repeated, empty, one with a comma).
const char *const kNodeNames[] = {"起点", "", "B", "B", "C", "", "終点"};
const char *const kLinkNames[] = {"国道1号", "国道1号", "", "県道,2", "国道1号", "国道1号"};

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Fields outside double quotes.
size_t FieldCount(const std::string &line, char separator) {
    size_t count = 1;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == separator && !quoted) ++count;
    }
    return count;
}

class RouteNameReport : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        folder_ = Folder("line");
        WriteNetwork(folder_, Line());
        std::ofstream nodes(folder_ + "/nodename.dat", std::ios::binary);
        for (const char *name : kNodeNames) {
            NodeName r{};
            std::strncpy(r.name, name, sizeof r.name);
            nodes.write(reinterpret_cast<const char *>(&r), sizeof r);
        }
        nodes.close();
        std::ofstream links(folder_ + "/linkname.dat", std::ios::binary);
        for (const char *name : kLinkNames) {
            LinkName r{};
            std::strncpy(r.name, name, sizeof r.name);
            links.write(reinterpret_cast<const char *>(&r), sizeof r);
        }
    }
    void TearDown() override {
        if (o_ != nullptr) KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    void Open(uint32_t mode = 0x1000) {
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, folder_.c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, mode), 1) << LogText();
        report_ = o_->szRouteNameFile;
    }
    int32_t Leg(int from, int to, uint32_t flags) {
        EXPECT_EQ(KVR50_DDIJ_CalcRoute(o_, kNodeCode + from, kNodeCode + to, 0), 1);
        return KVR50_DDIJ_OutputCalcRouteName(o_, kNodeCode + to, flags);
    }
    std::string Text() const { return weq::test::ReadAll(report_); }

    std::string folder_, report_;
    LibObject *o_ = nullptr;
};

TEST_F(RouteNameReport, FirstLegRowsAndTheNextLegContinues) {
    Open();
    ASSERT_EQ(Leg(0, 4, 0x03), 1);
    const std::vector<std::string> want = {
        "\"SE\",\"LINK\",\"PREF\",\"CODE\",\"NAME\",\"TIME\",\"DIST\"",
        "1,0,\"13\",100,\"起点\",0,0",
        "0,1,\"13\",500,\"国道1号\",0,0",
        "0,0,\"13\",102,\"B\",200,200",
        "0,1,\"13\",503,\"県道,2\",0,0",
        "1,0,\"13\",104,\"C\",400,400",
    };
    EXPECT_EQ(Lines(Text()), want);
    // The second leg: no header, no start row; totals go on from 400/400.
    ASSERT_EQ(Leg(4, 6, 0x03), 1);
    const std::vector<std::string> lines = Lines(Text());
    ASSERT_EQ(lines.size(), want.size() + 2);
    EXPECT_EQ(lines[6], "0,1,\"13\",504,\"国道1号\",0,0");
    EXPECT_EQ(lines[7], "1,0,\"13\",106,\"終点\",600,600");
    // Same origin and destination: only the last-node row, with the carried totals.
    ASSERT_EQ(Leg(6, 6, 0x03), 1);
    EXPECT_EQ(Lines(Text()).back(), "1,0,\"13\",106,\"終点\",600,600");
}

TEST_F(RouteNameReport, HeaderAndRowsFollowTheColumnFlags) {
    struct Case {
        uint32_t flags;
        const char *header;
    };
    const Case cases[] = {
        {0x03, "\"SE\",\"LINK\",\"PREF\",\"CODE\",\"NAME\",\"TIME\",\"DIST\""},
        {0x0B, "\"SE\",\"LINK\",\"PREF\",\"CODE\",\"NAME\",\"TIME\",\"DIST\",\"X\",\"Y\""},
        {0x13, "\"SE\",\"LINK\",\"PREF\",\"CODE\",\"NAME\",\"TIME\",\"DIST\",\"FareSS\",\"FareS\",\"FareM\",\"FareL\",\"FareLL\",\"ICType\""},
        {0x53, "\"SE\",\"LINK\",\"PREF\",\"CODE\",\"NAME\",\"TIME\",\"DIST\",\"FareSS\",\"FareS\",\"FareM\",\"FareL\",\"FareLL\""},
        {0x403, "\"SE\",\"LINK\",\"CODE\",\"NAME\",\"TIME\",\"DIST\""},
        {0x5B, "\"SE\",\"LINK\",\"PREF\",\"CODE\",\"NAME\",\"TIME\",\"DIST\",\"FareSS\",\"FareS\",\"FareM\",\"FareL\",\"FareLL\",\"X\",\"Y\""},
        {0x83, "\"SE\"\t\"LINK\"\t\"PREF\"\t\"CODE\"\t\"NAME\"\t\"TIME\"\t\"DIST\""},
        {0x9B, "\"SE\"\t\"LINK\"\t\"PREF\"\t\"CODE\"\t\"NAME\"\t\"TIME\"\t\"DIST\"\t\"FareSS\"\t\"FareS\"\t\"FareM\"\t\"FareL\"\t\"FareLL\"\t\"ICType\"\t\"X\"\t\"Y\""},
    };
    Open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        std::filesystem::remove(report_);
        ASSERT_EQ(Leg(0, 6, c.flags), 1);
        ASSERT_EQ(Leg(6, 2, c.flags), 1);
        const std::vector<std::string> lines = Lines(Text());
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], c.header);
        const char separator = (c.flags & 0x80) ? '\t' : ',';
        for (const std::string &line : lines) EXPECT_EQ(FieldCount(line, separator), FieldCount(lines[0], separator)) << line;
        // The name with a comma is written as it is, in quotes.
        EXPECT_NE(Text().find("\"県道,2\""), std::string::npos);
        // 0x400: the whole 14-digit code.
        if (c.flags & 0x400) {
            EXPECT_EQ(lines[1], "1,0,13000000000100,\"起点\",0,0");
        }
        EXPECT_EQ(lines.back().substr(0, 2), std::string("1") + separator);
    }
}

TEST_F(RouteNameReport, FaresStandOnTheTripsLastRowOnly) {
    // An entry at link 1 and an exit at link 4 (pair fare 700), a barrier at link 5 (flat 150).
    TollTables t;
    t.links = {MakeFareLink(kLinkCode + 1, "R", "IN", 1), MakeFareLink(kLinkCode + 4, "R", "OUT", 2),
               MakeFareLink(kLinkCode + 5, "R", "BAR", 3)};
    t.names = {MakeFareName("高速", "入口", 135.1, 35.1), MakeFareName("高速", "出口", 135.2, 35.2),
               MakeFareName("有料", "料金所", 135.3, 35.3)};
    t.pairs = {MakeFareTwo("R", "OUT", "R", "IN", {560, 700, 840, 1120, 1890, 7}, 3)};
    t.index = IndexOfPairs(t.pairs);
    t.flats = {MakeFareThree("R", "BAR", {120, 150, 180, 240, 410, 1}, 1)};
    ASSERT_TRUE(WriteTollTables(folder_, t));
    Open();
    ASSERT_NE(o_->lpFare, nullptr);
    ASSERT_EQ(Leg(0, 5, 0x12), 1);
    std::vector<std::string> lines = Lines(Text());
    // Without 0x02... here with it: every named link, the events with their fares.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "0,1,\"13\",501,\"高速 入口\",0,0,0,0,0,0,0,1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "0,1,\"13\",504,\"高速 出口\",0,0,560,700,840,1120,1890,2"),
              lines.end());
    EXPECT_EQ(lines.back(), "1,0,\"13\",105,\"\",500,500,560,700,840,1120,1890,0");
    // The next leg: the old last row loses its fares, the new one holds both legs'.
    ASSERT_EQ(Leg(5, 6, 0x10), 1);
    lines = Lines(Text());
    EXPECT_EQ(lines[lines.size() - 3], "1,0,\"13\",105,\"\",500,500,0,0,0,0,0,0");
    EXPECT_EQ(lines[lines.size() - 2], "0,1,\"13\",505,\"有料 料金所\",0,0,120,150,180,240,410,3");
    EXPECT_EQ(lines.back(), "1,0,\"13\",106,\"終点\",600,600,680,850,1020,1360,2300,0");
    // An unreached leg rewrites the last row shorter and ends the file there.
    KVR50_DDIJ_UnloadRoadNetworks(o_);
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1);
    ASSERT_EQ(KVR50_DDIJ_CalcRoute(o_, kNodeCode + 6, kNodeCode + 6, 0), 1);
    o_->lpCalcBuffer[3].pred = -1;  // node 3 reads as unreached
    o_->lpCalcBuffer[3].cost = 0;
    ASSERT_EQ(KVR50_DDIJ_OutputCalcRouteName(o_, kNodeCode + 3, 0x10), 1);
    lines = Lines(Text());
    EXPECT_EQ(lines.back(), "1,0,\"13\",106,\"終点\",600,600,0,0,0,0,0,0");
    ASSERT_EQ(Leg(6, 5, 0x10), 1);
    EXPECT_EQ(Lines(Text()).back(), "1,0,\"13\",105,\"\",700,700,120,150,180,240,410,0");
}

TEST_F(RouteNameReport, ReadBackNeedsItsSeparatorsWithin512Bytes) {
    Open();
    weq::test::WriteText(report_, std::string(600, 'x') + "\r\n");
    EXPECT_EQ(Leg(0, 2, 0x03), 0);
    weq::test::WriteText(report_, "12345");  // 5 bytes: a new report
    EXPECT_EQ(Leg(0, 2, 0x03), 1);
    EXPECT_EQ(Lines(Text())[0].substr(0, 4), "\"SE\"");
    EXPECT_EQ(Lines(Text()).size(), 4u);
    EXPECT_EQ(KVR50_DDIJ_OutputCalcRouteName(o_, 1.0, 0x03), 0);
    EXPECT_EQ(KVR50_DDIJ_OutputCalcRouteName(nullptr, kNodeCode, 0x03), 0);
}

TEST_F(RouteNameReport, TrafficRuleRouteTakesItsLabels) {
    Open(0x2000);
    ASSERT_EQ(KVR50_DDIJ_CalcRouteTrf(o_, kNodeCode + 0, kNodeCode + 6, 0), 1);
    ASSERT_EQ(KVR50_DDIJ_OutputCalcRouteName(o_, kNodeCode + 6, 0x103), 1);
    EXPECT_EQ(Lines(Text()).back(), "1,0,\"13\",106,\"終点\",600,600");
}

// A network of 18-digit codes: the code fields split at 10^16, or the whole code
// in 18 digits; the fare entries take its node codes (tiny doubles) as codes.
TEST_F(RouteNameReport, EighteenDigitCodes) {
    TestNetwork net = Line();
    for (int32_t i = 0; i < 7; ++i) net.nodes[static_cast<size_t>(i)].code = MakeCode(130000000000000100LL + i, 18);
    for (int32_t i = 0; i < 6; ++i) net.links[static_cast<size_t>(i)].code = MakeCode(130000000000000500LL + i, 18);
    WriteNetwork(folder_, net);
    TollTables t;
    t.links = {MakeFareLink(MakeCode(130000000000000502LL, 18), "R", "F", 3)};
    t.names = {MakeFareName("有料", "料金所")};
    t.pairs = {MakeFareTwo("x", "y", "z", "w", {}, 0)};
    t.index = IndexOfPairs(t.pairs);
    t.flats = {MakeFareThree("R", "F", {100, 200, 300, 400, 500, 0}, 2)};
    ASSERT_TRUE(WriteTollTables(folder_, t));
    Open();
    const double from = MakeCode(130000000000000100LL, 18), to = MakeCode(130000000000000104LL, 18);
    ASSERT_EQ(KVR50_DDIJ_CalcRoute(o_, from, to, 0), 1);
    TollFareSummary fare{};
    ASSERT_EQ(KVR50_DDIJ_CalcTollRoadFare(o_, to, &fare), 1);
    EXPECT_EQ(fare.FareS, 200);
    ASSERT_EQ(KVR50_DDIJ_OutputCalcRouteName(o_, to, 0x01), 1);
    std::vector<std::string> lines = Lines(Text());
    EXPECT_EQ(lines[1], "1,0,\"13\",100,\"起点\",0,0");
    EXPECT_EQ(lines.back(), "1,0,\"13\",104,\"C\",400,400");
    std::filesystem::remove(report_);
    ASSERT_EQ(KVR50_DDIJ_OutputCalcRouteName(o_, to, 0x401), 1);
    lines = Lines(Text());
    EXPECT_EQ(lines.back(), "1,0,130000000000000104,\"C\",400,400");
}

TEST_F(RouteNameReport, TheDefaultObjectsFileName) {
    const std::string path = Folder("trip.csv");
    weq::test::WriteText(path, "old");
    ASSERT_EQ(KVR_DDIJ_SetRouteNameFileName(path.c_str()), 0);
    // Setting another name deletes the file the object named.
    ASSERT_EQ(KVR_DDIJ_SetRouteNameFileName(Folder("next.csv").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    // No path: the copy's status for an invalid argument and a log line; the
    // name and its file stay.
    weq::test::WriteText(Folder("next.csv"), "kept");
    EXPECT_EQ(KVR_DDIJ_SetRouteNameFileName(nullptr), static_cast<int32_t>(0x80070057));
    EXPECT_TRUE(std::filesystem::exists(Folder("next.csv")));
    EXPECT_NE(LogText().find("[KVR_DDIJ_SetRouteNameFileName] No file name for the route names"), std::string::npos)
        << LogText();
    char name[260];
    ASSERT_EQ(KVR_DDIJ_GetRouteNameFileName(name), 0);
    EXPECT_EQ(std::string(name), Folder("next.csv"));
    EXPECT_EQ(KVR_DDIJ_SetRouteNameFileName(std::string(300, 'a').c_str()), static_cast<int32_t>(0x8007007A));
    ASSERT_EQ(KVR_DDIJ_GetRouteNameFileName(name), 0);
    EXPECT_EQ(std::string(name), std::string(259, 'a'));
    KVR_ADMN_Finalize();
}

}  // namespace
}  // namespace kvr::test
