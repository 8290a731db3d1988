// The MSR source readers and the MSR Path One steps on small hand-written sources.
#include <gtest/gtest.h>

#include <functional>

#include "builder/path_one_kvr.h"
#include "builder/path_one_msr.h"
#include "builder/path_one_msr_rows.h"
#include "formats/msr_code.h"
#include "roadnet/shape_files.h"
#include "testing/builder_test.h"

namespace kvr::test {
namespace {

// Adds a DROTEM source writer to the Path One fixture and returns the MIF's path, which is what
// the settings list names.
class MsrPathOne : public PathOneTest {
protected:
    // A DROTEM pair: the MIF with the given objects, the MID with the given rows.
    std::string Droten(const std::string &objects, const std::string &rows) {
        // The MID goes in first under the same root. The step's error at a bad code names
        // root_/DROTEM.mid, so the reader pairs it with the MIF by name.
        Source("DROTEM.mid", rows);
        // The CoordSys line given here is the one the point step copies into linkdef.dat.
        return Source("DROTEM.MIF", "Version 300\r\nCharset \"WindowsJapanese\"\r\nCoordSys Earth Projection 1, 97\r\n"
                                    "Columns 2\r\n  KEN Integer\r\n  NO Integer\r\nData\r\n" +
                                        objects);
    }
};

// Traces composition: the prefecture is shifted left by code_length minus 2 digits and the
// truncated number is added. At 14 digits, 13 and 12345 give 13·10^12+12345 = 13000000012345. At
// 18 digits, 922 gives 9.22·10^18, which is under 2^63, while 923 gives 9.23·10^18, which is over
// it.
TEST(MsrCode, CompositionOfCodesAndCities) {
    struct Case {
        int64_t prefecture;
        double number;
        int32_t code_length;
        bool fits;
        int64_t value;  // the whole number of the code
    };
    const Case cases[] = {
        {13, 12345, 14, true, 13000000012345},
        {13, 12345, 18, true, 130000000000012345},
        {47, 999999999999, 14, true, 47999999999999},
        {13, 12345.9, 18, true, 130000000000012345},  // the number is truncated
        {922, 1, 18, true, 9220000000000000001},
        {923, 1, 18, false, 0},                        // past 2^63
        {1, 1e19, 18, false, 0},
        {-922, -1, 18, true, -9220000000000000001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.prefecture) + " " + std::to_string(c.number));
        // Starts at 1.0 so that the cases that do not fit show the call overwriting the code with
        // one whose value is 0.
        double code = 1.0;
        ASSERT_EQ(ComposeMsrCode(c.prefecture, c.number, c.code_length, &code), c.fits);
        EXPECT_EQ(CodeValue(code, c.code_length), c.value);
    }
    EXPECT_EQ(ComposeMsrCity(13, 101), 13101);
    // A city of 0 stays 0 and a negative city passes through unchanged instead of being combined
    // with the prefecture.
    EXPECT_EQ(ComposeMsrCity(13, 0), 0);
    EXPECT_EQ(ComposeMsrCity(13, -4), -4);
}

// One row of each MSR source through its reader: where every column goes and
// which prefecture composes which code.
TEST_F(MsrPathOne, ColumnsOfEachSource) {
    // Each case writes one row to row.csv, opens it and hands the file to its check, which runs
    // one reader on it.
    struct Case {
        const char *name;
        int32_t code_length;
        std::string row;
        std::function<void(SourceFile &)> check;
    };
    const std::vector<Case> cases = {
        {"DROTEM", 14, "13,12345,3,14,678,\"東京駅\",x,101,0,,104,105,106,107,108,109",
         [](SourceFile &mid) {
             NodeNameStore n;
             ASSERT_EQ(GetDrotenNameRecord(mid, &n, 14), RowRead::kRow);
             // Prefecture 13 and number 12345 at 14 digits give 13000000012345.
             EXPECT_EQ(n.nodeCode, 13000000012345.0);
             EXPECT_EQ(n.pointType, 3);
             EXPECT_STREQ(n.name, "東京駅");
         }},
        {"DROTEM 18", 18, "13,12345,3,14,678,,,101,0,,104",
         [](SourceFile &mid) {
             // The point reader also needs a MIF, so a one-point MIF is written beside the row
             // file.
             SourceFile mif(mid.path + ".mif");
             weq::test::WriteText(mif.path, "Data\r\nPoint 139.5 35.25\r\n");
             ASSERT_TRUE(mif.Open());
             NodeStore r;
             ASSERT_EQ(GetDrotenRecord(mif, mid, &r, 18), RowRead::kRow);
             EXPECT_EQ(CodeBits(r.nodeCode), 130000000000012345);
             EXPECT_EQ(CodeBits(r.twinCode), 140000000000000678);  // the twin's own prefecture
             EXPECT_EQ(r.pointType, 3);
             EXPECT_EQ(CodeBits(r.linkCode[0]), 130000000000000101);  // sections: the point's prefecture
             // Column 8 holds "0" and column 9 is empty; both give code 0 because point rows do
             // not compose zero numbers.
             EXPECT_EQ(CodeBits(r.linkCode[1]), 0);
             EXPECT_EQ(CodeBits(r.linkCode[2]), 0);
             EXPECT_EQ(CodeBits(r.linkCode[3]), 130000000000000104);
             // Slot 4 would read column 11, which is past the end of this row, so it is 0.
             EXPECT_EQ(CodeBits(r.linkCode[4]), 0);
             // The coordinates are stored as degrees times 10^6: 139.5 becomes 139500000 and 35.25
             // becomes 35250000.
             EXPECT_EQ(r.x, 139500000);
             EXPECT_EQ(r.y, 35250000);
         }},
        {"DROTEM twin 0", 14, "13,5,1,14,0",
         [](SourceFile &mid) {
             SourceFile mif(mid.path + ".mif");
             weq::test::WriteText(mif.path, "none\r\n");
             ASSERT_TRUE(mif.Open());
             NodeStore r;
             ASSERT_EQ(GetDrotenRecord(mif, mid, &r, 14), RowRead::kRow);
             // The row stops at column 4, so the twin number is "0" and there are no link columns
             // at all.
             EXPECT_EQ(r.nodeCode, 13000000000005.0);
             EXPECT_EQ(r.twinCode, 0.0);
             EXPECT_TRUE(r.x == 0 && r.y == 0);  // "none"
         }},
        {"DKUKAN", 14, "55,3,13,101,250,2,8,1,2,7,-1,0,6",
         [](SourceFile &f) {
             LinkStore r;
             // The defaults are 400 for A to B and 300 for B to A. Column 10 holds -1 and column
             // 11 holds 0.
             ASSERT_EQ(GetDkukanRecord(f, &r, 14, 400, 300), RowRead::kRow);
             EXPECT_EQ(r.linkCode, 13000000000055.0);
             EXPECT_EQ(r.roadClass, 3);
             EXPECT_EQ(r.cityCode, 13101);
             EXPECT_EQ(r.length, 250);
             EXPECT_EQ(r.widthClass, 2);
             EXPECT_EQ(r.sourceNote, 8);
             EXPECT_EQ(r.nodeCodeA, 13000000000001.0);
             EXPECT_EQ(r.nodeCodeB, 13000000000002.0);
             EXPECT_EQ(r.linkType, 7);
             EXPECT_EQ(r.speedAB, 0);    // -1: no passage
             EXPECT_EQ(r.speedBA, 300);  // 0: the default
             EXPECT_EQ(r.roadFlagCode, 6);
             // No reader writes this field; it stays 0 from the zero fill.
             EXPECT_EQ(r.speedNote, 0);
         }},
        {"DKUKAN city 0", 18, "55\t3\t13\t0\t250\t2\t8\t1\t2\t7\t450\t460\t0",
         [](SourceFile &f) {
             LinkStore r;
             ASSERT_EQ(GetDkukanRecord(f, &r, 18, 400, 300), RowRead::kRow);
             EXPECT_EQ(CodeBits(r.linkCode), 130000000000000055);
             EXPECT_EQ(CodeBits(r.nodeCodeB), 130000000000000002);
             EXPECT_EQ(r.cityCode, 0);
             // Non-zero speeds are stored as given, and the defaults of 400 and 300 go unused.
             EXPECT_EQ(r.speedAB, 450);
             EXPECT_EQ(r.speedBA, 460);
         }},
        {"KUKANZ", 14, "13,55,4,\"国道1号\",246",
         [](SourceFile &f) {
             LinkNameStore r;
             ASSERT_EQ(GetKukanzRecord(f, &r, 14), RowRead::kRow);
             // Columns: prefecture 13, number 55, name kind 4, the quoted name, route number 246.
             EXPECT_EQ(r.linkCode, 13000000000055.0);
             EXPECT_EQ(r.nameCode, 4);
             EXPECT_STREQ(r.name, "国道1号");
             EXPECT_EQ(r.nameNumber, 246);
         }},
        {"KUKANZ number 0", 14, "13,0,4,name",
         [](SourceFile &f) {
             LinkNameStore r;
             ASSERT_EQ(GetKukanzRecord(f, &r, 14), RowRead::kRow);
             // This row has no column 4, so the route number is left at 0.
             EXPECT_EQ(r.linkCode, 13000000000000.0);  // composed whatever the number is
         }},
        {"TUKOUJ", 18, "13,12345,55,56,2",
         [](SourceFile &f) {
             RuleStorage r;
             // Starts true so the test proves the reader clears it on a good row.
             bool stopped = true;
             ASSERT_EQ(GetTukoujRecord(f, &r, 18, &stopped), RowRead::kRow);
             EXPECT_FALSE(stopped);
             // Point 12345 and sections 55 and 56 all take the row's prefecture, 13.
             EXPECT_EQ(CodeBits(r.nodeCode), 130000000000012345);
             EXPECT_EQ(CodeBits(r.fromLinkCode), 130000000000000055);
             EXPECT_EQ(CodeBits(r.toLinkCode), 130000000000000056);
             EXPECT_EQ(r.ruleKind, 2);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SourceFile file(Source("row.csv", c.row + "\r\n"));
        ASSERT_TRUE(file.Open());
        c.check(file);
    }
}

TEST_F(MsrPathOne, RowsThatEndTheRulesOrDoNotFit) {
    // A row without a prefecture or a number ends the file's rules.
    for (const char *row : {"KEN,NO,FROM,TO,KIND", "0,1,2,3,2", "13,0,2,3,2", "13,1,0,3,2", "13,1,2,,2"}) {
        SCOPED_TRACE(row);
        // The rule files are opened with the 512-byte row limit.
        SourceFile f(Source("tukouj.csv", std::string(row) + "\r\n"), kTukoujRowBytes);
        ASSERT_TRUE(f.Open());
        RuleStorage r;
        bool stopped = false;
        EXPECT_EQ(GetTukoujRecord(f, &r, 14, &stopped), RowRead::kEnd);
        EXPECT_TRUE(stopped);
    }
    // 18-digit codes that do not fit in 64 bits.
    SourceFile f(Source("dkukan.csv", "1,3,2000,0,1,1,1,1,2\r\n"));
    ASSERT_TRUE(f.Open());
    LinkStore l;
    EXPECT_EQ(GetDkukanRecord(f, &l, 18, 0, 0), RowRead::kBadCode);
    EXPECT_EQ(CodeErrorText(f), "The code of the row 1 of " + f.path + " does not fit in 18 digits !");
    // A TUKOUJ row fits in 512 bytes, no more.
    SourceFile wide(Source("wide.csv", "13,1,2,3,2," + std::string(600, '0') + "\r\n"), kTukoujRowBytes);
    ASSERT_TRUE(wide.Open());
    RuleStorage r;
    bool stopped = false;
    EXPECT_EQ(GetTukoujRecord(wide, &r, 14, &stopped), RowRead::kBad);
}

TEST_F(MsrPathOne, NumbersOutsideTheirFieldAreHeldWithAWarning) {
    // The KVR readers hold them too: a 70,000 m section stays 65535 m long.
    struct Case {
        const char *name;
        std::function<RowRead(SourceFile &, LinkStore *)> read;
        std::string row;
    };
    // Both rows hold a length of 70000, a link type of -3 and an A-to-B speed of 99999. The LINK
    // row places them in its own column order.
    const Case cases[] = {
        {"DKUKAN", [](SourceFile &f, LinkStore *r) { return GetDkukanRecord(f, r, 14, 0, 0); },
         "1,3,13,1,70000,2,8,1,2,-3,99999,1,6"},
        {"LINK", [](SourceFile &f, LinkStore *r) { return GetLinkRecord(f, r, 14, 0, 0); },
         "13000000000001,3,13001,70000,2,8,-3,1,2,99999,1,6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SourceFile f(Source((std::string(c.name) + ".csv").c_str(), c.row + "\r\n"));
        ASSERT_TRUE(f.Open());
        LinkStore r;
        ASSERT_EQ(c.read(f, &r), RowRead::kRow);
        // 70000 and 99999 are both above the 16-bit field, so each is stored as 65535. The link
        // type of -3 is stored as 0.
        EXPECT_EQ(r.length, 65535);
        EXPECT_EQ(r.speedAB, 65535);
        EXPECT_EQ(r.linkType, 0);
        EXPECT_TRUE(LogHas("Warning: length of " + f.path + " row 1 is 70000, out of range; stored as 65535")) << Log();
        EXPECT_TRUE(LogHas("Warning: link type of " + f.path + " row 1 is -3, out of range; stored as 0"));
    }
}

TEST_F(MsrPathOne, RoadPointStepAndItsDataErrors) {
    // The second object uses an uppercase keyword and a comma between x and y. The first carries a
    // Symbol line that must be skipped. The MID row 13-3 has no object and is not stored.
    const std::string mif = Droten("Point 139.5 35.25\r\n    Symbol (35,0,12)\r\nPOINT 139.75,35.5\r\n",
                                   "13,1,1,0,0,\"駅\",,11,12\r\n13,2,1,0,0,,,12\r\n13,3,1\r\n");  // no object for 13-3
    Settings(List("DROTEN", mif));
    ASSERT_EQ(MsrReadDrotenRecord(ini_.c_str()), 1) << Log();
    std::vector<NodeStore> nodes = ReadRecords<NodeStore>(kNodeStoreFile);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].nodeCode, 13000000000002.0);
    // 139.75 read from "POINT 139.75,35.5" shows that this spelling is accepted.
    EXPECT_EQ(nodes[1].x, 139750000);
    EXPECT_NE(weq::test::ReadAll(folder_ + "/linkdef.dat").find("CoordSys=CoordSys Earth Projection 1, 97"),
              std::string::npos);
    ASSERT_EQ(MsrSetNodeNameStore(ini_.c_str()), 1);
    std::vector<NodeNameStore> names = ReadRecords<NodeNameStore>(kNodeNameStoreFile);
    // Only row 13-1 has a name in column 5, so only it gives a name record.
    ASSERT_EQ(names.size(), 1u);  // only named points
    EXPECT_STREQ(names[0].name, "駅");
    EXPECT_TRUE(LogHas("Setting Node Name Storage..."));

    // "none" and a point at (0,0) stop the step at their row, with a box.
    Settings(List("DROTEN", mif), false);
    for (const char *object : {"none\r\n", "Point 0 0\r\n"}) {
        SCOPED_TRACE(object);
        // The box journal is cleared for each object, so the count of 1 belongs to that object
        // alone.
        plat::uitest::Reset();
        // The bad object is the second one, so the box names rec=2.
        Droten(std::string("Point 139.5 35.25\r\n") + object, "13,1\r\n13,2\r\n");
        EXPECT_EQ(MsrReadDrotenRecord(ini_.c_str()), 0);
        auto boxes = plat::uitest::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "道路点オブジェクトがありません！\r\n" + mif + " (rec=2)");
        EXPECT_EQ(boxes[0].caption, "Data Error in BRN_MSR_ReadDrotenRecord");
        EXPECT_EQ(boxes[0].style, 0x2010u);
    }
    // A point whose 18-digit code does not fit fails the step naming file and row.
    WriteLinkDef(18);
    Droten("Point 139.5 35.25\r\nPoint 139.6 35.3\r\n", "13,1\r\n1000,2\r\n");
    Settings(List("DROTEN", mif));
    EXPECT_EQ(MsrReadDrotenRecord(ini_.c_str()), 0);
    // The log holds the message and then the caption, each in brackets.
    EXPECT_TRUE(LogHas("[The code of the row 2 of " + root_ + "/DROTEM.mid does not fit in 18 digits !]"
                       "[Data Error in BRN_MSR_ReadDrotenRecord]"))
        << Log();
    // A missing MIF is reported with its number.
    Settings(List("DROTEN", root_ + "/none.MIF"));
    EXPECT_EQ(MsrReadDrotenRecord(ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("Can't open the DROTEM.MIF(FILE01) [" + root_ + "/none.MIF] !"));
}

// Each step with no file in its section: the point and section steps fail without
// a message, the name and rule steps succeed with nothing.
TEST_F(MsrPathOne, SectionsWithoutFiles) {
    struct Case {
        const char *name;
        std::function<int(const char *)> step;
        int result;
    };
    const Case cases[] = {
        {"DROTEN", MsrReadDrotenRecord, 0},
        {"DROTEN names", MsrSetNodeNameStore, 0},
        {"DKUKAN", MsrReadDkukanRecord, 0},
        {"KUKANZ", MsrSetLinkNameStore, 1},
        {"TUKOUJ", [](const char *ini) { return MsrSetTukoujData(nullptr, ini); }, 1},
    };
    // DROTEN lists no files, DKUKAN lists a negative count, and KUKANZ and TUKOUJ have no section.
    Settings("[DROTEN]\r\nFILENUM=0\r\n[DKUKAN]\r\nFILENUM=-1\r\n", false);
    // A rule store exists beforehand, so the check below shows the rule step removing it when
    // there are no rule files.
    WriteRecords<RuleStorage>(kRuleStoreFile, {RuleStorage{}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.step(ini_.c_str()), c.result);
    }
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
    EXPECT_TRUE(Exists(kLinkNameStoreFile));
    // The name step still leaves an empty name store.
    EXPECT_EQ(Size(kLinkNameStoreFile), 0u);
    EXPECT_FALSE(Exists(kRuleStoreFile));

    // A bad code length is reported by the rule step only.
    WriteLinkDef(16);
    EXPECT_EQ(MsrSetTukoujData(nullptr, ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("[The CodeLength = 16 is invalid !][Logic Error in BRN_MSR_SetTukoujData]"));
}

TEST_F(MsrPathOne, SectionNamesAndTurnRules) {
    // Row 56 has an empty name and gives no record. Row 57's name is unquoted and is still read.
    const std::string kukanz = Source("KUKANZ.csv", "13,55,4,\"国道\",246\r\n13,56,4,,1\r\n13,57,2,県道,0\r\n");
    // Row 3, all zeros, ends the rules, so row 4 is never turned into a rule.
    const std::string tukouj = Source("TUKOUJ.csv", "13,1,55,56,2\r\n13,1,56,57,1\r\n0,0,0,0,0\r\n13,2,57,55,2\r\n");
    // The header row ends this file's rules at once, so it gives none.
    const std::string header = Source("TUKOUJ2.csv", "KEN,NO,FROM,TO,KIND\r\n13,1,55,56,2\r\n");
    Settings(List("KUKANZ", kukanz) + "[TUKOUJ]\r\nFILENUM=2\r\nFILE01=" + tukouj + "\r\nFILE02=" + header + "\r\n");
    ASSERT_EQ(MsrSetLinkNameStore(ini_.c_str()), 1) << Log();
    std::vector<LinkNameStore> names = ReadRecords<LinkNameStore>(kLinkNameStoreFile);
    ASSERT_EQ(names.size(), 2u);  // the empty name is left out
    EXPECT_EQ(names[0].nameNumber, 246);
    EXPECT_STREQ(names[1].name, "県道");

    ASSERT_EQ(MsrSetTukoujData(nullptr, ini_.c_str()), 1) << Log();
    std::vector<RuleStorage> rules = ReadRecords<RuleStorage>(kRuleStoreFile);
    ASSERT_EQ(rules.size(), 2u);  // the rows after the end row and the header file give none
    // The second rule comes from TUKOUJ row 2, whose kind is 1.
    EXPECT_EQ(rules[1].ruleKind, 1);
    EXPECT_TRUE(LogHas("The rules of " + tukouj + " end at its row 3; the rows after it are not read"));
    EXPECT_TRUE(LogHas("The rules of " + header + " end at its row 1"));
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());

    // A missing rule file: a box with the stop icon only.
    Settings(List("TUKOUJ", root_ + "/none.csv"), false);
    EXPECT_EQ(MsrSetTukoujData(nullptr, ini_.c_str()), 0);
    auto boxes = plat::uitest::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't open TUKOUJ(" + root_ + "/none.csv) !");
    // The box text names the path that could not be opened.
    EXPECT_EQ(boxes[0].style, 0x2010u);  // task-modal: no owner
}

TEST_F(MsrPathOne, OneWayStoreAndShapes) {
    WriteRecords<OneWayStorage>(kOneWayStoreFile, {OneWayStorage{}});
    Settings("");
    EXPECT_EQ(MsrDeleteOneWayStore(ini_.c_str()), 1);
    EXPECT_FALSE(Exists(kOneWayStoreFile));
    // A second delete, with the file already gone, still returns 1.
    EXPECT_EQ(MsrDeleteOneWayStore(ini_.c_str()), 1);

    // Sections as MIF/MID: the shapes come with MIFOUTPUT, none without.
    Source("DKUKAN.mid", "55,3,13,101,250,2,8,1,2,7,0,0,0\r\n");
    // One Pline of three points, matching the single DKUKAN row.
    const std::string mif = Source("DKUKAN.MIF", "Version 300\r\nCharset \"WindowsJapanese\"\r\nColumns 1\r\n  NO Integer\r\n"
                                                 "Data\r\nPline 3\r\n139.1 35.1\r\n139.15 35.12\r\n139.2 35.2\r\n");
    Settings(List("DKUKAN", mif, "MIFOUTPUT=0\r\n"));
    // With MIFOUTPUT=0 the step succeeds and writes no shape index.
    EXPECT_EQ(MsrCreateShape(0.25f, 0.05f, ini_.c_str()), 1);
    EXPECT_FALSE(Exists(kShapeIndexFile));
    Settings(List("DKUKAN", mif, "MIFOUTPUT=1\r\n"));
    // The section records are read before the shapes are created.
    ASSERT_EQ(MsrReadDkukanRecord(ini_.c_str()), 1) << Log();
    ASSERT_EQ(MsrCreateShape(0.25f, 0.05f, ini_.c_str()), 1) << Log();
    ShapeState shapes{};
    ASSERT_EQ(SHAPE_OpenShape(&shapes, folder_.c_str(), 1), 1);
    ShapePoint points[4];
    // The shape is found by section code: prefecture 13 and number 55 at 14 digits. Only 3 of the
    // 4 slots are filled.
    EXPECT_EQ(SHAPE_GetLinkShape(13000000000055.0, 4, points, &shapes), 3);  // the section's own code
    SHAPE_CloseShape(&shapes);

    // The shape creator refuses a code that does not fit, as the section reader does.
    WriteLinkDef(18);
    // Prefecture 2000 at 18 digits is 2·10^19, which does not fit, so the shape step fails. Its
    // message names the MID and record 0.
    Source("DKUKAN.mid", "55,3,2000,101,250,2,8,1,2,7,0,0,0\r\n");
    EXPECT_EQ(MsrCreateShape(0.25f, 0.05f, ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("The code of the MID record does not fit in 18 digits (" + root_ + "/DKUKAN.mid) at rec=0 !"))
        << Log();
}

}  // namespace
}  // namespace kvr::test
