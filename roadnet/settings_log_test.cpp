// KVRLIB.INI bit strings, the library log line and the caller's error code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "KVRLIB40.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/settings.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

// Each case goes through BitStringValue on its own. "12" and "1 " show that one stray character
// zeroes the whole value. The last case shows that a 32nd digit is dropped rather than shifting
// the others up.
TEST(BitStringTest, LeftmostDigitIsTheHighestBit) {
    const struct {
        const char *text;
        uint32_t value;
    } cases[] = {
        {"", 0},
        {"0", 0},
        {"1", 1},
        {"10", 2},
        {"101", 5},
        {"0000000001", 1},
        {"1000000000", 0x200},
        {"12", 0},
        {"1 ", 0},
        {"x", 0},
        {"1111111111111111111111111111111", 0x7FFFFFFF},        // 31 digits
        {"11111111111111111111111111111111", 0x7FFFFFFF},       // only 31 are read
    };
    for (const auto &c : cases) EXPECT_EQ(BitStringValue(c.text), c.value) << '"' << c.text << '"';
}

class SettingsTest : public RoadnetTest {};

TEST_F(SettingsTest, BitStringsComeFromTheIniOrTheDefault) {
    const std::string ini = Folder("KVRLIB.INI");
    weq::test::WriteText(ini, "[SYSTEM]\r\nDEBUG=1000000000\r\nLOG=0000000001\r\n[SDIJ]\r\nFORCESINGLE=1\r\n");
    // 1000000000 is bit 9, 0x200, and 0000000001 is 1, so the leading zeros count as digits.
    EXPECT_EQ(ReadBitString(ini.c_str(), "SYSTEM", "DEBUG", "0"), 0x200u);
    EXPECT_EQ(ReadBitString(ini.c_str(), "SYSTEM", "LOG", "0"), 1u);
    // A missing key falls back to the default text: "11" gives 2 + 1 = 3, and a null default gives
    // 0.
    EXPECT_EQ(ReadBitString(ini.c_str(), "SYSTEM", "MISSING", "11"), 3u);
    EXPECT_EQ(ReadBitString(ini.c_str(), "SYSTEM", "MISSING", nullptr), 0u);
    // A file that does not exist reads like missing keys, so the default "0" gives 0.
    EXPECT_EQ(ReadBitString(Folder("none.ini").c_str(), "SYSTEM", "DEBUG", "0"), 0u);
}

TEST_F(SettingsTest, IniFileSitsBesideTheLibrary) {
    char ini[260] = {};
    // The path comes from the library's own module, not from the test folder.
    KVR_ADMN_GetIniFile(ini);
    const std::filesystem::path path(ini);
    EXPECT_EQ(path.filename(), "KVRLIB.INI");
    EXPECT_TRUE(std::filesystem::is_directory(path.parent_path())) << ini;
    EXPECT_NE(KVR_ADMN_GetLibInstance(), nullptr);
    // No KVRLIB.INI beside the test program: the defaults count.
    if (!std::filesystem::exists(path)) {
        // The default "101" read as bits is 4 + 1 = 5.
        EXPECT_EQ(KVR_ADMN_GetDebugValue("101"), 5u);
        EXPECT_EQ(KVR_ADMN_GetLogValue("0"), 0u);
    }
}

TEST_F(SettingsTest, LogFileIsTodaysKvrLibLog) {
    // The clock is fixed so that the dated log file name can be known in advance.
    SetNow(weq::test::MakeTime(2017, 9, 5, 8, 7, 6));
    char path[260] = {};
    EXPECT_EQ(KVR_ADMN_GetLogFileName(path), 1);
    // The file name is the date in YYYYMMDD form, in the KvrLib folder under CompanyLocal().
    EXPECT_EQ(std::string(path), CompanyLocal() + "/KvrLib/20170905.log");
}

TEST_F(SettingsTest, LogLineCarriesAddressLocalTimeCaptionAndText) {
    // The 500 ms do not appear, because this log line shows only seconds.
    SetNow(weq::test::MakeTime(2017, 9, 5, 8, 7, 6, 500));
    // Only the pointer's value matters here: it is expected as upper-case hex at the start of the
    // line.
    const auto *object = reinterpret_cast<const LibObject *>(uintptr_t{0x1A2B3C40});
    EXPECT_EQ(ADMN_SaveLog(object, "Can't open /net/mapcalc.dat !", "Error in DDIJ_LoadRoadNetworks"), 0);
    // A null object prints as 0 in the address field.
    ADMN_SaveLog(nullptr, "lpDs->lnNodeLoc != lpDs->lnCalcNode !", "Logic Error in DDIJ_ResetCalcAttribute");
    // The expected bytes differ from the UTF-8 bytes of the source text, so the line carries the
    // text in another encoding.
    ADMN_SaveLogF(object, "Japanese", "%s", "表示");
    EXPECT_EQ(LogText(),
              "1A2B3C40 20170905 08:07:06 [Error in DDIJ_LoadRoadNetworks] Can't open /net/mapcalc.dat !\r\n"
              "0 20170905 08:07:06 [Logic Error in DDIJ_ResetCalcAttribute] lpDs->lnNodeLoc != lpDs->lnCalcNode !\r\n"
              "1A2B3C40 20170905 08:07:06 [Japanese] \x95\x5C\x8E\xA6\r\n");
}

TEST_F(SettingsTest, LogLineIsCutTo1023Characters) {
    ADMN_SaveLog(nullptr, std::string(2000, 'x').c_str(), "Cut");
    const std::string text = LogText();
    ASSERT_GE(text.size(), 2u);
    // 1023 characters of line plus CR LF, even though the text alone is 2000 characters.
    EXPECT_EQ(text.size(), 1023u + 2u);
    EXPECT_EQ(text.substr(text.size() - 3), "x\r\n");
}

TEST_F(SettingsTest, ErrorCodeIsStoredAndLoggedUnlessZero) {
    SetNow(weq::test::MakeTime(2017, 9, 5, 8, 7, 6, 12));
    LibObject *o = KVR50_ADMN_CreateLibObject();
    const std::string before = LogText();
    // Code 0 stores 0 and writes nothing, even when texts are given.
    KVR50_ADMN_SetErrorCode(o, 0, 0, "text1", "text2");
    EXPECT_EQ(KVR50_ADMN_GetErrorCode(o), 0u);
    EXPECT_EQ(LogText(), before);

    KVR50_ADMN_SetErrorCode(o, 3, 4, nullptr, nullptr);
    // The first value is stored in the low 16 bits and the second above them: 4 x 65536 + 3 =
    // 262147.
    EXPECT_EQ(KVR50_ADMN_GetErrorCode(o), 262147u);
    // This line differs from the ADMN_SaveLog form. It shows milliseconds (.012) and no object
    // address, and null texts leave nothing after the colon.
    EXPECT_EQ(LogText(), before + "20170905 08:07:06.012 Error 3 4 : \r\n");

    KVR50_ADMN_SetErrorCode(o, 65535, 1, "first", "second");
    // 65535 + 1 x 65536 = 0x1FFFF, and non-null texts follow the Error line, each on its own CR LF
    // line.
    EXPECT_EQ(KVR50_ADMN_GetErrorCode(o), 0x1FFFFu);
    EXPECT_EQ(LogText(), before + "20170905 08:07:06.012 Error 3 4 : \r\n"
                                  "20170905 08:07:06.012 Error 65535 1 : \r\nfirst\r\nsecond\r\n");
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

}  // namespace
}  // namespace kvr::test
