// The KVR source readers and the Path One steps on small hand-written sources.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "testing/builder_test.h"
#include "builder/path_one_kvr.h"
#include "builder/path_one_kvr_rows.h"

namespace kvr::test {
namespace {

// The fixture adds nothing to PathOneTest. The source, settings and record helpers used below all
// come from PathOneTest.
class KvrPathOne : public PathOneTest {};

// One row of each source kind through its reader: where every column goes.
TEST_F(KvrPathOne, ColumnsOfEachSourceKind) {
    // Each case has a name for SCOPED_TRACE, one source row, and a check that reads that row with
    // the reader under test and compares fields.
    struct Case {
        const char *name;
        std::string row;
        std::function<void(SourceFile &)> check;
    };
    const std::vector<Case> cases = {
        {"NODE", "13000000000001,3,14000000000009,x,13000000000101,,0,13000000000104,,,,13000000000108,\"東京駅\","
                 "139.767125,35.681236,extra,columns",
         [](SourceFile &f) {
             // Column 3 ("x") is never read, empty link columns read as 0.0, the quoted name in
             // column 12 is ignored, and columns after 14 are dropped.
             NodeStore r;
             ASSERT_EQ(GetNodeRecord(f, &r, 14), RowRead::kRow);
             EXPECT_EQ(r.nodeCode, 13000000000001.0);
             EXPECT_EQ(r.pointType, 3);
             EXPECT_EQ(r.twinCode, 14000000000009.0);
             EXPECT_EQ(r.linkCode[0], 13000000000101.0);
             EXPECT_EQ(r.linkCode[1], 0.0);
             EXPECT_EQ(r.linkCode[3], 13000000000104.0);
             EXPECT_EQ(r.linkCode[7], 13000000000108.0);
             // 139.767125 degrees becomes 139767125 millionths.
             EXPECT_EQ(r.x, 139767125);
             EXPECT_EQ(r.y, 35681236);
         }},
        {"NODE name", "13000000000001,3,0,0,,,,,,,,,\"東京駅\"",
         [](SourceFile &f) {
             // The name comes from column 12 with its enclosing quotes removed by the column
             // split.
             NodeNameStore r;
             ASSERT_EQ(GetNodeNameRecord(f, &r, 14), RowRead::kRow);
             EXPECT_EQ(r.nodeCode, 13000000000001.0);
             EXPECT_EQ(r.pointType, 3);
             EXPECT_STREQ(r.name, "東京駅");
         }},
        {"NODENAME", "130000000000000001\t2\t表参道",
         [](SourceFile &f) {
             // A tab-separated row with an 18-digit code. The code is held as int64 bits in a
             // double, so CodeBits reads it back.
             NodeNameStore r;
             ASSERT_EQ(GetNodeNameFileRecord(f, &r, 18), RowRead::kRow);
             EXPECT_EQ(CodeBits(r.nodeCode), 130000000000000001LL);
             EXPECT_EQ(r.pointType, 2);
             EXPECT_STREQ(r.name, "表参道");
         }},
        {"NODEXY", "13000000000001,139.1234567,35.5",
         [](SourceFile &f) {
             NodeStore r;
             ASSERT_EQ(GetNodeXYRecord(f, &r, 14), RowRead::kRow);
             EXPECT_EQ(r.nodeCode, 13000000000001.0);
             EXPECT_EQ(r.x, 139123457);  // the seventh decimal rounds
             EXPECT_EQ(r.y, 35500000);
         }},
        {"LINK", "13000000000101,3,13101,250,2,8,1,13000000000001,13000000000002,0,-5,6,4,\"国道1号\"",
         [](SourceFile &f) {
             LinkStore r;
             // 400 and 300 are the default speeds for A to B and B to A.
             ASSERT_EQ(GetLinkRecord(f, &r, 14, 400, 300), RowRead::kRow);
             EXPECT_EQ(r.linkCode, 13000000000101.0);
             EXPECT_EQ(r.roadClass, 3);
             EXPECT_EQ(r.cityCode, 13101);
             EXPECT_EQ(r.length, 250);
             EXPECT_EQ(r.widthClass, 2);
             EXPECT_EQ(r.sourceNote, 8);
             EXPECT_EQ(r.linkType, 1);
             EXPECT_EQ(r.nodeCodeA, 13000000000001.0);
             EXPECT_EQ(r.nodeCodeB, 13000000000002.0);
             // Column 9 holds 0, so speedAB takes the 400 default. Column 10 holds -5, so speedBA
             // is 0.
             EXPECT_EQ(r.speedAB, 400);  // 0: the default
             EXPECT_EQ(r.speedBA, 0);    // below 0: no passage
             EXPECT_EQ(r.roadFlagCode, 6);
         }},
        {"LINK short", "13000000000101,3,13101,250,2,8,1,13000000000001,13000000000002",
         [](SourceFile &f) {
             // Only nine columns: the speed columns 9 and 10 are missing.
             LinkStore r;
             ASSERT_EQ(GetLinkRecord(f, &r, 14, 400, 300), RowRead::kRow);
             EXPECT_EQ(r.speedAB, 0);  // missing columns take no default
             EXPECT_EQ(r.speedBA, 0);
         }},
        {"LINK name", "13000000000101,3,13101,250,2,8,1,13000000000001,13000000000002,0,-5,6,4,\"国道1号\"",
         [](SourceFile &f) {
             LinkNameStore r;
             ASSERT_EQ(GetLinkNameRecord(f, &r, 14), RowRead::kRow);
             EXPECT_EQ(r.linkCode, 13000000000101.0);
             // Same row as the LINK case. The name kind is taken from column 12 and the name from
             // column 13.
             EXPECT_EQ(r.nameCode, 4);
             EXPECT_STREQ(r.name, "国道1号");
             // No reader sets nameNumber, so it keeps the 0 that Start wrote.
             EXPECT_EQ(r.nameNumber, 0);
         }},
        {"LINKNAME", "13000000000101,99,5,\"\"\"quoted\"",
         [](SourceFile &f) {
             LinkNameStore r;
             // Column 1 ("99") is not read. The name kind comes from column 2 here.
             ASSERT_EQ(GetLinkNameFileRecord(f, &r, 14), RowRead::kRow);
             EXPECT_EQ(r.nameCode, 5);
             EXPECT_STREQ(r.name, "\"\"quoted");  // one quote dropped at each end
         }},
        {"LINKSPEED", "13000000000101,13000000000002,13000000000001,550,0,7",
         [](SourceFile &f) {
             LinkStore r;
             ASSERT_EQ(GetLinkSpeedRecord(f, &r, 14, 400, 300), RowRead::kRow);
             // The node codes are stored in row order, B first here. The step is what matches them
             // against the link, as the LinkSpeed test shows.
             EXPECT_EQ(r.nodeCodeA, 13000000000002.0);
             EXPECT_EQ(r.speedAB, 550);
             // Column 4 holds 0, so speedBA takes the B-to-A default of 300.
             EXPECT_EQ(r.speedBA, 300);
             EXPECT_EQ(r.speedNote, 7);
         }},
        {"NODETRF", "13000000000001,13000000000101,13000000000102,2",
         [](SourceFile &f) {
             RuleStorage r;
             ASSERT_EQ(GetNodeTrfRecord(f, &r, 14), RowRead::kRow);
             EXPECT_EQ(r.nodeCode, 13000000000001.0);
             EXPECT_EQ(r.fromLinkCode, 13000000000101.0);
             EXPECT_EQ(r.toLinkCode, 13000000000102.0);
             EXPECT_EQ(r.ruleKind, 2);
         }},
        {"LINKTRF", "13000000000101,13000000000002,13000000000001,0,2",
         [](SourceFile &f) {
             OneWayStorage r;
             ASSERT_EQ(GetLinkTrfRecord(f, &r, 14), RowRead::kRow);
             EXPECT_EQ(r.linkCode, 13000000000101.0);
             EXPECT_EQ(r.nodeCodeA, 13000000000002.0);
             EXPECT_EQ(r.nodeCodeB, 13000000000001.0);
             EXPECT_EQ(r.kindAB, 0);
             EXPECT_EQ(r.kindBA, 2);
         }},
    };
    // Each case gets a fresh file holding only its row, ended by CRLF.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SourceFile file(Source("row.csv", c.row + "\r\n"));
        ASSERT_TRUE(file.Open());
        c.check(file);
        NodeStore after;
        // After the check the file must be at its end, which shows each reader consumes exactly
        // one row.
        EXPECT_EQ(GetNodeRecord(file, &after, 14), RowRead::kEnd);
    }
}

TEST_F(KvrPathOne, LongColumnsAndNamesAreCutWithoutSplittingACharacter) {
    // 31 two-byte characters after one ASCII byte: 63 bytes end inside the 32nd.
    std::string wide = "a";
    // One ASCII byte followed by 40 two-byte characters.
    for (int i = 0; i < 40; ++i) wide += "表";
    SourceFile file(Source("row.csv", "13000000000001,1," + wide + "\r\n"));
    ASSERT_TRUE(file.Open());
    ASSERT_EQ(file.Next(), RowRead::kRow);
    // The split column itself is cut to 63 bytes, which is a whole number of characters.
    EXPECT_EQ(file.columns[2].size(), 63u);
    EXPECT_EQ(file.columns[2], wide.substr(0, 63));

    // A second file is needed because the first was already read past its only row.
    SourceFile names(Source("names.csv", "13000000000001,1," + wide + "\r\n"));
    ASSERT_TRUE(names.Open());
    NodeNameStore r;
    ASSERT_EQ(GetNodeNameFileRecord(names, &r, 14), RowRead::kRow);
    EXPECT_EQ(std::string(r.name), wide.substr(0, 19));  // the 10th character would end at byte 21
}

TEST_F(KvrPathOne, RowsThatDoNotFitOrEndInABareLineFeedAreErrors) {
    // The 2100-byte row does not fit the 2048-byte row buffer. The row before it still reads.
    SourceFile long_row(Source("long.csv", "1,2\r\n" + std::string(2100, '9') + "\r\n3,4\r\n"));
    ASSERT_TRUE(long_row.Open());
    EXPECT_EQ(long_row.Next(), RowRead::kRow);
    EXPECT_EQ(long_row.Next(), RowRead::kBad);
    // The message numbers rows from 1 and gives the full path.
    EXPECT_NE(long_row.BadRowText().find("The row 2 of " + root_ + "/long.csv"), std::string::npos);

    // The very first row already fails, because it ends in a bare LF.
    SourceFile lf(Source("lf.csv", "1,2\n3,4\n"));
    ASSERT_TRUE(lf.Open());
    EXPECT_EQ(lf.Next(), RowRead::kBad);

    // A file whose last row has no line end still gives that row.
    SourceFile tail(Source("tail.csv", "1,2\r\n3,4"));
    ASSERT_TRUE(tail.Open());
    EXPECT_EQ(tail.Next(), RowRead::kRow);
    EXPECT_EQ(tail.Next(), RowRead::kRow);
    EXPECT_EQ(tail.columns[1], "4");
    // The final row is split like any other, and the next call reports the end.
    EXPECT_EQ(tail.Next(), RowRead::kEnd);
}

// Each case starts from a store with one link. A row that is passed over leaves that link's speeds
// at 111 and 222 and its note at 0, as the expected values show.
TEST_F(KvrPathOne, LinkSpeedRowsApplyByDirection) {
    const double link = 13000000000101.0, a = 13000000000001.0, b = 13000000000002.0;
    struct Case {
        const char *name;
        std::string row;
        uint16_t ab, ba, note;
    };
    // The cases cover a row in the link's own node order, a row in reversed order that swaps the
    // speeds, a node A of 0 taken as given, rows whose nodes or link do not match, and the
    // default-speed rule.
    const std::vector<Case> cases = {
        {"own A then B", "13000000000101,13000000000001,13000000000002,550,660,3", 550, 660, 3},
        {"B then A swaps", "13000000000101,13000000000002,13000000000001,550,660,3", 660, 550, 3},
        {"node A 0 as given", "13000000000101,0,13000000000001,550,660,3", 550, 660, 3},
        {"other nodes passed over", "13000000000101,13000000000001,13000000000009,550,660,3", 111, 222, 0},
        {"unknown link passed over", "13000000000999,0,0,550,660,3", 111, 222, 0},
        {"0 takes the default, below 0 none", "13000000000101,0,0,0,-1,3", 400, 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteRecords<LinkStore>(kLinkStoreFile, {Section(link, a, b, 100, 111, 222)});
        Settings(List("LINKSPEED", Source("speed.csv", c.row + "\r\n")));
        // The store and the settings are rewritten for every case, so the cases do not affect one
        // another.
        ASSERT_EQ(KvrSetLinkSpeedData(nullptr, ini_.c_str()), 1) << Log();
        std::vector<LinkStore> got = ReadRecords<LinkStore>(kLinkStoreFile);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].speedAB, c.ab);
        EXPECT_EQ(got[0].speedBA, c.ba);
        EXPECT_EQ(got[0].speedNote, c.note);
    }
    // A bad code length is reported by this step.
    WriteLinkDef(16);
    // A code length of 16 is rejected, and this step writes the message itself.
    EXPECT_EQ(KvrSetLinkSpeedData(nullptr, ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("The CodeLength = 16 is invalid !"));
}

TEST_F(KvrPathOne, NodeMifObjectsPairWithMidRows) {
    // The three objects are "point" with a blank, "NONE", and "POINT" with a comma. The Symbol
    // line and the header lines are skipped.
    const std::string mif = Source("nodes.MIF",
                                   "Version 300\r\nCharset \"WindowsJapanese\"\r\nCoordSys Earth Projection 1, 104\r\n"
                                   "Columns 1\r\n  CODE Char(20)\r\nData\r\n\r\n"
                                   "point 139.5 35.25\r\n    Symbol (35,0,12)\r\nNONE\r\nPOINT 139.75,35.5\r\n");
    // Only the second row has coordinates, in columns 13 and 14, for the NONE object to keep.
    Source("nodes.mid",
           "13000000000001,1\r\n"
           "13000000000002,1,0,0,,,,,,,,,,139.125,35.125\r\n"
           "13000000000003,1\r\n"
           "13000000000004,1\r\n");  // no object left for this row
    // With MIF=1 the listed path is the MIF, and the rows come from nodes.mid beside it.
    Settings(List("NODE", mif, "MIF=1\r\n"));
    ASSERT_EQ(KvrReadNodeRecord(ini_.c_str()), 1) << Log();
    std::vector<NodeStore> nodes = ReadRecords<NodeStore>(kNodeStoreFile);
    // Three stored nodes for four MID rows: reading stops at the row that finds no object left.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].x, 139500000);
    EXPECT_EQ(nodes[0].y, 35250000);
    EXPECT_EQ(nodes[1].x, 139125000);  // "none" keeps the columns
    EXPECT_EQ(nodes[2].x, 139750000);
    EXPECT_EQ(nodes[2].y, 35500000);
    // The header went into linkdef.dat.
    EXPECT_NE(weq::test::ReadAll(folder_ + "/linkdef.dat").find("CoordSys=CoordSys Earth Projection 1, 104"),
              std::string::npos);

    // "none" without coordinates in the columns stops the step at that row.
    Source("nodes.mid", "13000000000001,1\r\n13000000000002,1\r\n");
    // The second row meets NONE with no coordinate columns, so it reads as 0,0 and the step fails
    // on rec=2.
    ASSERT_EQ(KvrReadNodeRecord(ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("道路点オブジェクトがありません！\r\n" + mif + " (rec=2)")) << Log();
}

TEST_F(KvrPathOne, NodeStepFailuresAndXY) {
    // No [NODE] files: the step fails without a message.
    Settings("", false);
    // Fails because the node list is empty, not because of any file error.
    EXPECT_EQ(KvrReadNodeRecord(ini_.c_str()), 0);
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
    EXPECT_TRUE(LogHas("Setting Node Storage end ERROR : set counter = 0"));

    // Coordinates from NODEXY with MIF=0: a later row wins; codes not in the store
    // are passed over.
    const std::string nodes = Source("nodes.csv", "13000000000001,1\r\n13000000000002,1,0,0,,,,,,,,,,139.5,35.5\r\n");
    // Node 1 appears twice, and 13000000000009 is not in the store.
    const std::string xy = Source("xy.csv", "13000000000001,139.1,35.1\r\n13000000000009,1,1\r\n"
                                            "13000000000001,139.2,35.2\r\n");
    Settings(List("NODE", nodes) + List("NODEXY", xy));
    ASSERT_EQ(KvrReadNodeRecord(ini_.c_str()), 1);
    ASSERT_EQ(KvrSetNodeXYData(nullptr, ini_.c_str()), 1) << Log();
    std::vector<NodeStore> got = ReadRecords<NodeStore>(kNodeStoreFile);
    ASSERT_EQ(got.size(), 2u);
    // The third XY row overwrote the first one for node 1.
    EXPECT_EQ(got[0].x, 139200000);
    EXPECT_EQ(got[0].y, 35200000);
    // Node 2 has no XY row, so it keeps the coordinates from its own columns.
    EXPECT_EQ(got[1].x, 139500000);
    // Both rows for node 1 are counted. The unknown code is not.
    EXPECT_TRUE(LogHas("Setting Node XY end OK : set count = 2"));

    // A missing node file is reported with its number and path.
    Settings(List("NODE", root_ + "/none.csv"));
    // Without MIF the listed file is the row file, so the message calls it the node MID even for a
    // csv.
    EXPECT_EQ(KvrReadNodeRecord(ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("Can't open the node MID (FILE01) [" + root_ + "/none.csv] !"));
}

TEST_F(KvrPathOne, NamesFromTheRowsThenFromTheNameFiles) {
    // MIF=0: the names come from the listed node file itself, not a .mid beside it.
    const std::string nodes = Source("nodes.csv", "13000000000001,1,0,0,,,,,,,,,駅前\r\n13000000000002,1\r\n");
    // The name file gives node 1 a new name and type 4, and gives node 2 an empty name.
    const std::string node_names = Source("nn.csv", "13000000000001,4,新駅前\r\n13000000000002,4,\r\n");
    const std::string links = Source("links.csv", "13000000000101,3,13101,250,2,8,1,1,2,0,0,6,4,\"国道\"\r\n"
                                                  "0,3,13101,250,2,8,1,1,2,0,0,6,4,\"no code\"\r\n"
                                                  "13000000000102,3,13101,250,2,8,1,1,2,0,0,6,4,\r\n");
    const std::string link_names = Source("ln.csv", "13000000000102,0,2,\"県道\"\r\n");
    Settings(List("NODE", nodes) + List("NODENAME", node_names) + List("LINK", links) + List("LINKNAME", link_names));
    ASSERT_EQ(KvrSetNodeNameStore(ini_.c_str()), 1) << Log();
    std::vector<NodeNameStore> nn = ReadRecords<NodeNameStore>(kNodeNameStoreFile);
    ASSERT_EQ(nn.size(), 2u);
    // The first stored name comes from column 12 of the node row.
    EXPECT_STREQ(nn[0].name, "駅前");
    EXPECT_STREQ(nn[1].name, "新駅前");  // the later record, which the finishing keeps
    EXPECT_EQ(nn[1].pointType, 4);

    ASSERT_EQ(KvrSetLinkNameStore(ini_.c_str()), 1) << Log();
    std::vector<LinkNameStore> ln = ReadRecords<LinkNameStore>(kLinkNameStoreFile);
    // Only two link names are stored: the code-0 row and the row with an empty name give none from
    // the link data, and the LINKNAME row adds the name for link 102.
    ASSERT_EQ(ln.size(), 2u);
    EXPECT_STREQ(ln[0].name, "国道");
    EXPECT_EQ(ln[0].nameCode, 4);
    EXPECT_STREQ(ln[1].name, "県道");
    EXPECT_EQ(ln[1].linkCode, 13000000000102.0);
    EXPECT_TRUE(LogHas("Setting Link Name Storage from Link Data end OK : set count = 1"));
    EXPECT_TRUE(LogHas("Setting Link Name Storage from Link Name Data end OK : set count = 1"));
}

TEST_F(KvrPathOne, TrafficRowsAreStoredUnfiltered) {
    // The self-turn rule and the all-zero row are stored just like the ordinary rule.
    const std::string rules = Source("trf.csv", "13000000000001,13000000000101,13000000000102,2\r\n"
                                                "13000000000001,13000000000101,13000000000101,7\r\n0,0,0,0\r\n");
    const std::string ways = Source("ltrf.csv", "13000000000101,0,0,2,0\r\n");
    Settings(List("NODETRF", rules) + List("LINKTRF", ways));
    ASSERT_EQ(KvrSetNodeTrfData(nullptr, ini_.c_str()), 1);
    ASSERT_EQ(KvrSetLinkTrfData(nullptr, ini_.c_str()), 1);
    std::vector<RuleStorage> r = ReadRecords<RuleStorage>(kRuleStoreFile);
    // Three rows in, three records out: nothing is filtered.
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1].ruleKind, 7);
    std::vector<OneWayStorage> w = ReadRecords<OneWayStorage>(kOneWayStoreFile);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].kindAB, 2);

    // Without files the old stores go and none are made; the steps succeed.
    Settings("");
    // With no files, both steps delete their stores and succeed, leaving no store files.
    EXPECT_EQ(KvrSetNodeTrfData(nullptr, ini_.c_str()), 1);
    EXPECT_EQ(KvrSetLinkTrfData(nullptr, ini_.c_str()), 1);
    EXPECT_FALSE(Exists(kRuleStoreFile));
    EXPECT_FALSE(Exists(kOneWayStoreFile));

    // A missing rule file fails the step with the file named.
    Settings(List("NODETRF", root_ + "/none.csv"));
    // A missing rule file fails the step, and the open_format message names the path.
    EXPECT_EQ(KvrSetNodeTrfData(nullptr, ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("Can't open NodeTrf(" + root_ + "/none.csv) !"));
}

}  // namespace
}  // namespace kvr::test
