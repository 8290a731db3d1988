// The fare-data version list through the host library: where the list is found,
// how its entries read (stop at a missing entry, cut and quoted texts, the three
// field ends), and a version installed from its folder beside the list into the
// work folder. The list beside the library is shared by every test that loads it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "formats/fare_files.h"
#include "testing/host_library.h"
#include "testing/toll_data.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

const char *const kPayFiles[] = {"TR_FARE2.DAT", "TR_FARE2.IDX", "TR_FARE3.DAT", "TR_LINK.DAT", "TR_NAME.DAT"};

TollTables SmallTables(const std::string &ic) {
    TollTables t;
    t.links.push_back(MakeFareLink(PairCode(50, 5), ic, "01", 7));
    t.names.push_back(MakeFareName("Road", ic));
    t.pairs.push_back(MakeFareTwo(ic, "01", "B", "01", {100, 120, 140, 160, 200, 10}, 1.0));
    t.index = IndexOfPairs(t.pairs);
    t.flats.push_back(MakeFareThree(ic, "01", {50, 60, 70, 80, 90, 0}, 0.5));
    return t;
}

class FareVersions : public HostApiTest {
protected:
    void SetUp() override {
        HostApiTest::SetUp();
        beside_ = std::string(KVR_LIB_DIR) + "/PayData.INF";
        RemoveBeside();
        common_list_ = CompanyCommon() + "/Velmoran/PayData.INF";
        work_ = UseNetwork(SmallHostNetwork());
    }
    void TearDown() override {
        RemoveBeside();
        HostApiTest::TearDown();
    }
    void RemoveBeside() {
        std::error_code ignored;
        fs::remove(beside_, ignored);
        for (const char *v : {"v1", "v2", "v3"}) fs::remove_all(std::string(KVR_LIB_DIR) + "/fare-test-" + v, ignored);
    }
    static void WriteList(const std::string &path, const std::string &body) {
        fs::create_directories(fs::path(path).parent_path());
        weq::test::WriteText(path, "[ORGDATA]\r\n" + body);
    }
    static std::string Text(int16_t n) {
        char text[64];
        std::memset(text, '#', sizeof text);
        if (HOST(KVR_DIS_GetFareVersionText)(n, text) != 1) return "(none)";
        return text;
    }
    // Pay data of a version in a folder: five files whose IC name tells them apart.
    static void WritePayData(const std::string &folder, const std::string &ic) {
        fs::create_directories(folder);
        ASSERT_TRUE(WriteTollTables(folder, SmallTables(ic), false));
    }
    std::string WorkFile(const char *name) const { return weq::test::ReadAll(work_ + "/" + name); }

    std::string beside_, common_list_, work_;
};

TEST_F(FareVersions, ListIsBesideTheLibraryElseInCommonApplicationData) {
    // Neither: every query answers 0.
    EXPECT_EQ(HOST(KVR_DIS_GetNumFareVersion)(), 0);
    EXPECT_EQ(Text(1), "(none)");
    EXPECT_EQ(HOST(KVR_DIS_SetTollRoadFare)("A"), 0);
    EXPECT_FALSE(fs::exists(CompanyCommon() + "/Velmoran")) << "the folder is not created";

    WriteList(common_list_, "NUMVERSION=2\r\nDATA001=common one,c1\r\nDATA002=common two,c2\r\n");
    EXPECT_EQ(HOST(KVR_DIS_GetNumFareVersion)(), 2);
    EXPECT_EQ(Text(2), "common two");

    WriteList(beside_, "NUMVERSION=1\r\nDATA001=beside one,b1\r\n");
    EXPECT_EQ(HOST(KVR_DIS_GetNumFareVersion)(), 1);
    EXPECT_EQ(Text(1), "beside one");
    EXPECT_EQ(Text(2), "(none)");
}

TEST_F(FareVersions, EntriesReadAsTheListWritesThem) {
    const std::string seventy(70, 'v');
    WriteList(common_list_,
              "NUMVERSION=6\r\n"
              "DATA001=\"2016 April\",v2016\r\n"
              "DATA002=semi;v2017\r\n"
              "DATA003=tab\tv2018\r\n"
              "DATA004=" + seventy + ",long\r\n"
              "DATA006=after the gap,v6\r\n");
    struct Case {
        int16_t n;
        const char *want;
    } cases[] = {{0, "(none)"}, {1, "2016 April"}, {2, "semi"}, {3, "tab"}, {5, "(none)"}, {6, "after the gap"},
                 {7, "(none)"}, {-1, "(none)"}};
    for (const Case &c : cases) EXPECT_EQ(Text(c.n), c.want) << c.n;
    EXPECT_EQ(Text(4), seventy.substr(0, 63));

    // The search stops at the missing entry 5; a text matches only as cut.
    EXPECT_EQ(HOST(KVR_DIS_SetTollRoadFare)("after the gap"), 0);
    EXPECT_EQ(HOST(KVR_DIS_SetTollRoadFare)(seventy.c_str()), 0);
    EXPECT_EQ(HOST(KVR_DIS_SetTollRoadFare)("no such version"), 0);
    EXPECT_FALSE(fs::exists(work_ + "/PayData.Inf"));

    // A cut double-byte text keeps whole characters: 31 of them, 62 bytes.
    std::string wide;
    for (int k = 0; k < 40; ++k) wide += "\x93\xb9";  // 道
    WriteList(common_list_, "NUMVERSION=1\r\nDATA001=" + wide + ",x\r\n");
    EXPECT_EQ(Text(1), wide.substr(0, 62));
}

TEST_F(FareVersions, InstallsTheVersionFromItsFolderBesideTheList) {
    const std::string lib = KVR_LIB_DIR;
    WritePayData(lib + "/fare-test-v1", "ONE");
    WritePayData(lib + "/fare-test-v2", "TWO");
    WriteList(beside_,
              "NUMVERSION=2\r\nDATA001=first,fare-test-v1\r\nDATA002=\"second\";fare-test-v2\r\n");
    EXPECT_EQ(HOST(KVR_DIS_IsFareExist)(), 0);
    EXPECT_EQ(HOST(KVR_DIS_SetTollRoadFare)("second"), 1);
    for (const char *name : kPayFiles)
        EXPECT_EQ(WorkFile(name), weq::test::ReadAll(lib + "/fare-test-v2/" + name)) << name;
    EXPECT_EQ(HOST(KVR_DIS_IsFareExist)(), 1);

    // "なし" touches nothing, whatever the list holds.
    const std::string inf = WorkFile("PayData.Inf");
    EXPECT_EQ(HOST(KVR_DIS_SetTollRoadFare)("なし"), 1);
    EXPECT_EQ(HOST(KVR_DIS_SetHiwayFare)("なし"), 1);
    EXPECT_EQ(WorkFile("TR_NAME.DAT"), weq::test::ReadAll(lib + "/fare-test-v2/TR_NAME.DAT"));
    EXPECT_EQ(WorkFile("PayData.Inf"), inf);

    EXPECT_EQ(HOST(KVR_DIS_SetHiwayFare)("first"), 1);
    EXPECT_EQ(WorkFile("TR_NAME.DAT"), weq::test::ReadAll(lib + "/fare-test-v1/TR_NAME.DAT"));

    // A version whose folder lacks a file fails and says so in the work folder.
    WriteList(beside_, "NUMVERSION=1\r\nDATA001=broken,fare-test-v3\r\n");
    WritePayData(lib + "/fare-test-v3", "THREE");
    fs::remove(lib + "/fare-test-v3/TR_FARE3.DAT");
    EXPECT_EQ(HOST(KVR_DIS_SetTollRoadFare)("broken"), 0);
    EXPECT_EQ(HOST(KVR_DIS_IsFareExist)(), 0);
}

TEST_F(FareVersions, CommonListInstallsFromItsOwnFolder) {
    const std::string folder = CompanyCommon() + "/Velmoran";
    WritePayData(folder + "/data/2019", "NINETEEN");
    WriteList(common_list_, "NUMVERSION=1\r\nDATA001=2019,data\\2019\r\n");
    EXPECT_EQ(HOST(KVR_DIS_SetTollRoadFare)("2019"), 1);
    EXPECT_EQ(WorkFile("TR_LINK.DAT"), weq::test::ReadAll(folder + "/data/2019/TR_LINK.DAT"));
    EXPECT_EQ(HOST(KVR_DIS_SetTollRoadFare)(nullptr), 0);
    EXPECT_EQ(HOST(KVR_DIS_GetFareVersionText)(1, nullptr), 0);
}

}  // namespace
}  // namespace kvr::test
