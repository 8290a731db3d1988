/*
 * Checks the settings helpers against files written into a temporary tree. The fixture supplies
 * root_, the network folder folder_, the settings file ini_, helpers that write settings or a
 * linkdef.dat, and a log search. Each test writes its input INI and runs one helper or
 * CreateRoadDef. It then reads linkdef.dat back, either whole or key by key, and compares
 * sections, values and their order.
 */
#include "builder/settings.h"

#include <gtest/gtest.h>

#include "testing/builder_test.h"
#include "platform/ini.h"

namespace kvr::test {
namespace {

class BuildSettingsTest : public BuilderTest {
protected:
    std::string LinkDef() { return weq::test::ReadAll(folder_ + "/linkdef.dat"); }
    std::string DefValue(const char *section, const char *key) {
        char out[1100] = {};
        plat::GetPrivateProfileString(section, key, "<none>", out, sizeof out, (folder_ + "/linkdef.dat").c_str());
        return out;
    }
};

TEST_F(BuildSettingsTest, NetworkFolderFormatAndCodeLength) {
    // Lower-case msr still selects format 1. The fixture's own settings file must lead to folder_
    // as the network folder.
    WriteSettings("[SYSTEM]\r\nFORMAT=msr\r\n");
    EXPECT_EQ(GetCalcMapDir(ini_.c_str()), folder_);
    EXPECT_EQ(GetSourceFormat(ini_.c_str()), 1);
    EXPECT_EQ(NetworkFile(ini_.c_str(), "node.idx"), folder_ + "/node.idx");

    // A folder of one character means the folder of the settings file itself.
    std::string other = root_ + "/other.ini";
    // CALCMAPDIR=x is only one character, so the folder of other.ini, root_, is used. KVRX is not
    // MSR, so the format is 0.
    weq::test::WriteText(other, "[SYSTEM]\r\nFORMAT=KVRX\r\n[FOLDER]\r\nCALCMAPDIR=x\r\n");
    EXPECT_EQ(GetCalcMapDir(other.c_str()), root_);
    EXPECT_EQ(GetSourceFormat(other.c_str()), 0);
    EXPECT_EQ(GetCodeLength(other.c_str()), 14);  // no linkdef.dat there
    EXPECT_EQ(GetCalcMapDir(nullptr), "");

    // The file goes into folder_, so only the settings file that points there sees code length 18.
    WriteLinkDef(18);
    EXPECT_EQ(GetCodeLength(ini_.c_str()), 18);
}

TEST_F(BuildSettingsTest, RoadFlagDefinitionAndMatching) {
    // Twelve toll classes DEF01..DEF12 with values 21..32. The loader keeps only kMaxTollClasses
    // of them, so tollClass[9] holds 30.
    std::string toll = "[TOLLROAD]\r\nNUMDEF=12\r\n";
    for (int i = 1; i <= 12; ++i) toll += "DEF" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=" + std::to_string(i + 20) + "\r\n";
    weq::test::WriteText(folder_ + "/linkdef.dat", toll +
                                                       "[ROADFLAG]\r\nHIGHWAY=9\r\nFERRY=3\r\nRAILROAD=3\r\nPARKING=0\r\n"
                                                       "AIR=5\r\nTOLLGATE=6\r\nSHIP=7\r\n[SYSTEM]\r\nCODELENGTH=14\r\n");
    RoadFlagDef def{};
    ASSERT_EQ(LoadRoadFlagDef(&def, ini_.c_str()), 1);
    EXPECT_EQ(def.tollCount, 10);  // the first ten are kept
    EXPECT_EQ(def.tollClass[9], 30);
    EXPECT_EQ(def.parking, 5);  // AIR when PARKING is 0
    EXPECT_EQ(def.pedestrian, 7);
    // There is no PAYROAD key, so the value stays 0, which never matches.
    EXPECT_EQ(def.payRoad, 0);

    // Expected bits as the cases show them: a toll class or the HIGHWAY code gives 0x01, FERRY and
    // RAILROAD together give 0x0C, the parking code 5 gives 0x10, TOLLGATE gives 0x20 and the
    // pedestrian code 7 gives 0x40.
    struct Case {
        int16_t road_class, code;
        uint8_t flag;
    } cases[] = {
        {21, 0, 0x01},  {30, 0, 0x01},  {31, 0, 0x00},  // toll classes 21..30 only
        {3, 3, 0x0C},                                   // one code matching FERRY and RAILROAD
        {21, 9, 0x01},  {4, 5, 0x10},   {4, 6, 0x20},  {4, 7, 0x40},
        {4, 0, 0x00},   {4, -1, 0x00},  {4, 2, 0x00},  // a definition of 0 never matches
        {99, 9, 0x01},  {99, 0, 0x00},                  // class 99 never a toll class
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoadFlagOf(c.road_class, c.code, def), c.flag) << c.road_class << "/" << c.code;
    // Even when 99 is listed as a toll class, it still gives no toll bit.
    def.tollClass[0] = 99;
    EXPECT_EQ(RoadFlagOf(99, 0, def), 0);
}

// The toll classes are copied up to NUMDEF, empty where missing; past DEF99 no
// further than the keys the section has, so a huge NUMDEF ends at once.
TEST_F(BuildSettingsTest, TollClassCopyIsBoundedByTheSettings) {
    struct Case {
        const char *numdef;
        const char *extra_keys;
        int last_copied;
    };
    const Case cases[] = {
        {"12", "", 12},                                // missing keys copied empty
        {"2147483647", "", 99},                        // no keys past DEF99
        {"150", "DEF120=5\r\n", 99},                    // 5 keys in the section: still 99
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.numdef);
        // Each case rewrites the settings. Only DEF01 and DEF03 exist, so DEF02 must come out
        // present but empty.
        WriteSettings(std::string("[TOLLROAD]\r\nNUMDEF=") + c.numdef + "\r\nDEF01=21\r\nDEF03=23\r\n" + c.extra_keys);
        ASSERT_EQ(CreateRoadDef(nullptr, ini_.c_str(), true), 1);
        EXPECT_EQ(DefValue("TOLLROAD", "NUMDEF"), c.numdef);
        EXPECT_EQ(DefValue("TOLLROAD", "DEF01"), "21");
        EXPECT_EQ(DefValue("TOLLROAD", "DEF02"), "");
        char last[16], next[16];
        std::snprintf(last, sizeof last, "DEF%02d", c.last_copied);
        std::snprintf(next, sizeof next, "DEF%02d", c.last_copied + 1);
        // The last copied key exists and the key after it does not, which pins the end of the copy
        // exactly.
        EXPECT_NE(DefValue("TOLLROAD", last), "<none>");
        EXPECT_EQ(DefValue("TOLLROAD", next), "<none>");
    }
    // As many keys as the section has are copied even past DEF99.
    std::string many = "[TOLLROAD]\r\nNUMDEF=2147483647\r\n";
    // Key names run DEF01..DEF99 and then DEF100..DEF120, built from the tens and the units: i=105
    // gives "DEF10" + "5".
    for (int i = 1; i <= 120; ++i) many += "DEF" + std::to_string(i < 10 ? 0 : i / 10) + std::to_string(i % 10) + "=7\r\n";
    WriteSettings(many);
    ASSERT_EQ(CreateRoadDef(nullptr, ini_.c_str(), true), 1);
    EXPECT_EQ(DefValue("TOLLROAD", "DEF120"), "7");
    // The section has 121 keys counting NUMDEF, so DEF121 is left unchecked and DEF122 must be
    // absent.
    EXPECT_EQ(DefValue("TOLLROAD", "DEF122"), "<none>");
}

TEST_F(BuildSettingsTest, RoadDefinitionWithBuiltInClasses) {
    // FILENUM promises two attribute files, but only one is named and it cannot be found. The step
    // still succeeds and writes built-in classes.
    WriteSettings("[SYSTEM]\r\nCODELENGTH=18\r\n[ROADFLAG]\r\nHIGHWAY=1\r\nPARKING=5\r\nAIR=7\r\nSHIP=8\r\n"
                  "[ATTRIBUTE]\r\nFILENUM=2\r\nFILE01=missing.txt\r\n");
    ASSERT_EQ(CreateRoadDef(nullptr, ini_.c_str(), true), 1);
    std::string text = LinkDef();
    // rfind at position 0 is a prefix test: linkdef.dat must start with the two fixed comment
    // lines.
    EXPECT_EQ(text.rfind("; Road Definition File for KVRLIB40\r\n; Created Fri,Nov 24 2017, AM 09:05:03\r\n", 0), 0u)
        << text;
    // Sections in their order.
    size_t a = text.find("[ATTRIBUTE]"), w = text.find("[WIDTH]"), t = text.find("[TOLLROAD]"),
           r = text.find("[ROADFLAG]"), s = text.find("[SYSTEM]");
    EXPECT_TRUE(a < w && w < t && t < r && r < s) << text;
    // Nine built-in attribute classes are written.
    EXPECT_EQ(DefValue("ATTRIBUTE", "NUMDEF"), "9");
    EXPECT_EQ(DefValue("ATTRIBUTE", "DEF08"), "09,その他の道路");
    EXPECT_EQ(DefValue("WIDTH", "NUMDEF"), "5");
    EXPECT_NE(DefValue("WIDTH", "DEF02").find("\x81\x60"), std::string::npos);  // the wave dash
    // With no [TOLLROAD] in the settings, two built-in toll classes are written.
    EXPECT_EQ(DefValue("TOLLROAD", "NUMDEF"), "2");
    EXPECT_EQ(DefValue("TOLLROAD", "DEF02"), "02");
    // The PARKING=5 of the settings is written as AIR and overrides AIR=7.
    EXPECT_EQ(DefValue("ROADFLAG", "AIR"), "5");
    EXPECT_EQ(DefValue("ROADFLAG", "SHIP"), "8");
    EXPECT_EQ(DefValue("ROADFLAG", "ICWEIGHT"), "0");
    EXPECT_EQ(DefValue("ROADFLAG", "RTWEIGHT_RIGHT"), "45");
    EXPECT_EQ(DefValue("ROADFLAG", "RTWEIGHT_LEFT"), "135");
    EXPECT_EQ(DefValue("SYSTEM", "CODELENGTH"), "18");
    // Each key must appear at a line start after the previous key. The \r\n prefix keeps RTWEIGHT=
    // from matching RTWEIGHT_RIGHT=.
    const char *order[] = {"HIGHWAY=", "PAYROAD=", "FERRY=", "RAILROAD=", "AIR=", "TOLLGATE=", "SHIP=", "ICWEIGHT=",
                           "RTWEIGHT=", "RTWEIGHT_RIGHT=", "RTWEIGHT_LEFT="};
    size_t at = r;
    for (const char *key : order) {
        size_t next = text.find(std::string("\r\n") + key, at);
        EXPECT_NE(next, std::string::npos) << key;
        at = next;
    }
    EXPECT_TRUE(LogHas("CODELENGTH=18"));
}

TEST_F(BuildSettingsTest, RoadDefinitionFromClassFiles) {
    // The file holds one quoted record, one empty line and one plain record.
    weq::test::WriteText(root_ + "/classes.txt", "01,\"Express\"\r\n\r\n05,Local\r\n");
    WriteSettings("[ATTRIBUTE]\r\nFILENUM=1\r\nFILE01=" + root_ + "/classes.txt\r\n[TOLLROAD]\r\nNUMDEF=3\r\nDEF01=01\r\nDEF03=07\r\n"
                  "[ROADFLAG]\r\nPARKING=\r\nAIR=7\r\n");
    ASSERT_EQ(CreateRoadDef(nullptr, ini_.c_str(), false), 1);
    EXPECT_EQ(DefValue("ATTRIBUTE", "NUMDEF"), "3");  // the empty record counts
    EXPECT_EQ(DefValue("ATTRIBUTE", "DEF01"), "01, Express");  // quotes become blanks (trailing one trimmed)
    EXPECT_EQ(DefValue("ATTRIBUTE", "DEF03"), "05,Local");
    EXPECT_EQ(DefValue("TOLLROAD", "NUMDEF"), "3");
    EXPECT_EQ(DefValue("TOLLROAD", "DEF02"), "");
    EXPECT_EQ(DefValue("TOLLROAD", "DEF03"), "07");
    // An empty PARKING leaves AIR=7 in place.
    EXPECT_EQ(DefValue("ROADFLAG", "AIR"), "7");
    EXPECT_FALSE(LogHas("Setting Road Definition..."));  // only the KVR form logs it

    // A width file that cannot be opened ends the step after its report.
    WriteSettings("[WIDTH]\r\nFILENUM=1\r\nFILE01=" + root_ + "/none.txt\r\n");
    SetSilent(true);
    // The earlier linkdef.dat does not survive this run. No [TOLLROAD] is written, so the step
    // stops before that section.
    EXPECT_EQ(CreateRoadDef(nullptr, ini_.c_str(), true), 0);
    EXPECT_TRUE(LogHas("Can't open the Width Definition File (" + root_ + "/none.txt) !][File Error in BRN_CreateRoadDef]"));
    EXPECT_EQ(DefValue("TOLLROAD", "NUMDEF"), "<none>");
}

TEST_F(BuildSettingsTest, MifInformation) {
    std::string mif = root_ + "/a.mif";
    weq::test::WriteText(mif, "Version 300\r\nCharset \"WindowsJapanese\"\r\nCoordSys Earth Projection 1, 97\r\n"
                              "Columns 1\r\n  id Integer\r\nData\r\nPoint 1 2\r\n");
    // The handle is read again after the call to see where the file position was left.
    HANDLE h = plat::CreateFile(mif.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
    ASSERT_EQ(SetMifInformation(h, mif.c_str(), ini_.c_str()), 1);
    char rest[32] = {};
    DWORD done = 0;
    plat::ReadFile(h, rest, 5, &done);
    plat::CloseHandle(h);
    // The five bytes read after the call start the first data record, so the position is just past
    // the Data line.
    EXPECT_STREQ(rest, "Point");
    // Each key holds its whole header line, keyword included.
    EXPECT_EQ(DefValue("INFORMATION", "Charset"), "Charset \"WindowsJapanese\"");
    EXPECT_EQ(DefValue("INFORMATION", "CoordSys"), "CoordSys Earth Projection 1, 97");

    // There is no Data line, so the header cannot be read to its end.
    weq::test::WriteText(mif, "Version 300\r\ncoordsys Earth\r\n");
    SetSilent(true);
    h = plat::CreateFile(mif.c_str(), plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
    EXPECT_EQ(SetMifInformation(h, mif.c_str(), ini_.c_str()), 0);
    plat::CloseHandle(h);
    // The lower-case coordsys line is still matched and stored before the failure is reported.
    EXPECT_EQ(DefValue("INFORMATION", "CoordSys"), "coordsys Earth");
    EXPECT_TRUE(LogHas("[Can't read the MIF file header : " + mif + "][File Error in BRN_SetMifInformation]"));
}

}  // namespace
}  // namespace kvr::test
