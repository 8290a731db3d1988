// The host library's state, settings and loading through its exports: the load
// flags of the MEMORY setting, which result getter the last load and search
// select, the settings paths and the work-folder exports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "testing/host_library.h"

namespace kvr::test {
namespace {

// Fixture that adds a way to set the MEMORY value, which decides the load flags that each load
// export passes on.
class HostState : public HostApiTest {
protected:
    // Writes a LocalIni.ini holding only a [SYSTEM] section with the given MEMORY value and CRLF
    // line ends, making the settings folder first.
    void WriteMemory(const char *value) {
        std::filesystem::create_directories(CompanyLocal() + "/Velmoran");
        weq::test::WriteText(CompanyLocal() + "/Velmoran/LocalIni.ini",
                             std::string("[SYSTEM]\r\nMEMORY=") + value + "\r\n");
    }
};

TEST_F(HostState, MemorySettingChoosesTheLoadFlags) {
    UseNetwork(SmallHostNetwork());
    struct Case {
        const char *memory;  // nullptr: no LocalIni.ini
        uint32_t normal, trf;
    };
    // Expected masked load modes for a normal load and a traffic-rule load: 1 and 2 add their own
    // bits to both, -5 adds a bit to the normal load only, and 3, 0 and a missing file leave both
    // at their base value.
    const Case cases[] = {
        {"-5", 0x1008, 0x2000}, {"1", 0x1080, 0x2080}, {"2", 0x1800, 0x2800},
        {"3", 0x1000, 0x2000},  {"0", 0x1000, 0x2000}, {nullptr, 0x1000, 0x2000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.memory != nullptr ? c.memory : "no file");
        // Removed on every pass so that the no-file case never sees the file of an earlier case;
        // std::filesystem::remove just returns false when there is nothing to remove.
        std::filesystem::remove(CompanyLocal() + "/Velmoran/LocalIni.ini");
        if (c.memory != nullptr) WriteMemory(c.memory);
        ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
        // Only the bits under 0x3888 are compared, so other flags in the load mode do not affect
        // the cases.
        EXPECT_EQ(LoadMode() & 0x3888u, c.normal);
        ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworksTrf)(), 1);
        EXPECT_EQ(LoadMode() & 0x3888u, c.trf);
        // Unloading the traffic-rule network leaves nothing loaded, so each case starts from the
        // same state.
        EXPECT_EQ(HOST(KVR_DIS_UnloadRoadNetworksTrf)(), 1);
        EXPECT_EQ(HOST(KVR_DIS_IsRoadNetworksLoaded)(), 0);
    }
}

// The plain result getters answer from whichever of the DDIJ result sets the last load kind and
// search kind filled.
TEST_F(HostState, LastLoadAndSearchSelectTheGetters) {
    UseNetwork(SmallHostNetwork());
    // Key of the 13/4 pair for the DDIJ getters that take a single pair code.
    const double d = PairCode(13, 4);
    // Normal network: the fast way through B.
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    ASSERT_EQ(HOST(KVR_DIS_CalcRoute)(13, 1, 13, 4, 0), 1);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcDSecTime)(13, 4), 720);

    // Traffic rules: the turn at B is prohibited, the route goes through C.
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworksTrf)(), 1);
    // After a traffic-rule load and a distance search, the plain time and distance getters must
    // equal the traffic-rule distance getters.
    ASSERT_EQ(HOST(KVR_DIS_CalcRouteDist)(13, 1, 13, 4, 0), 1);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcTime)(13, 4), HOST(KVR_DDIJ_GetCalcTimeDistTrf)(d));
    EXPECT_EQ(HOST(KVR_DIS_GetCalcDistance)(13, 4), HOST(KVR_DDIJ_GetCalcDistanceDistTrf)(d));
    EXPECT_EQ(HOST(KVR_DIS_GetCalcDistance)(13, 4), 1000);
    // A time search on the same traffic-rule network switches GetCalcDSecTime over to the
    // traffic-rule time getter.
    ASSERT_EQ(HOST(KVR_DIS_CalcRoute)(13, 1, 13, 4, 0), 1);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcDSecTime)(13, 4), HOST(KVR_DDIJ_GetCalcDSecTimeTrf)(d));
    EXPECT_EQ(HOST(KVR_DIS_GetCalcDSecTime)(13, 4), 1800);
    // GetCalcTime answers from this later time search, not from the distance search before it.
    EXPECT_EQ(HOST(KVR_DIS_GetCalcTime)(13, 4), 3);
}

TEST_F(HostState, AFailedLoadStillClearsTheTrafficRuleFlag) {
    const std::string net = UseNetwork(SmallHostNetwork());
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworksTrf)(), 1);
    // Setting a folder that does not exist still succeeds, so the failure comes only from the load
    // below.
    ASSERT_EQ(HOST(KVR_DIS_SetWorkDir)(Path("missing").c_str()), 1);
    EXPECT_EQ(HOST(KVR_DIS_LoadRoadNetworksEx)(0x1000), 0);
    EXPECT_EQ(HOST(KVR_DIS_IsRoadNetworksLoaded)(), 0);
    // Loaded behind the host library's back: its searches take the plain entries,
    // which a stale traffic-rule flag would have refused on a normal network.
    ASSERT_EQ(HOST(KVR_DIS_SetWorkDir)(net.c_str()), 1);
    // Loaded through the DDIJ export directly, so the host library records no load of its own.
    ASSERT_NE(HOST(KVR_DDIJ_LoadRoadNetworksEx)(0x1000), 0);
    EXPECT_EQ(HOST(KVR_DIS_CalcRoute)(13, 1, 13, 4, 0), 1);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcDSecTime)(13, 4), 720);
}

TEST_F(HostState, ASecondLoadReplacesTheFirst) {
    UseNetwork(SmallHostNetwork());
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworksTrf)(), 1);
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    // Per the first test, 0x1000 marks a normal load and 0x2000 a traffic-rule load; the mask
    // keeps both bits, and only the normal one may remain.
    EXPECT_EQ(LoadMode() & 0x3000u, 0x1000u);
    EXPECT_EQ(HOST(KVR_DIS_CalcRoute)(13, 1, 13, 4, 0), 1);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcDSecTime)(13, 4), 720);
}

TEST_F(HostState, StaleTrafficRuleFlagAfterFinalizeFailsCleanly) {
    UseNetwork(SmallHostNetwork());
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworksTrf)(), 1);
    // Finalize unloads everything but leaves the traffic-rule flag set, so the search below must
    // refuse instead of using a missing network.
    EXPECT_EQ(HOST(KVR_DIS_Finalize)(), 1);
    EXPECT_EQ(HOST(KVR_DIS_CalcRoute)(13, 1, 13, 4, 0), 0);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcTime)(13, 4), -1);
    EXPECT_EQ(HOST(KVR_DIS_IsRoadNetworksLoaded)(), 0);
}

TEST_F(HostState, SettingsPaths) {
    // Prefilled so that the comparison proves the export overwrote the buffer.
    char path[260] = "untouched";
    EXPECT_EQ(HOST(KVR_DIS_GetVelmoranIni)(path), 0);
    EXPECT_EQ(std::string(path), CompanyLocal() + "/Velmoran/Velmoran.ini");
    // Asking for the settings path also creates the folder.
    EXPECT_TRUE(weq::test::IsDir(CompanyLocal() + "/Velmoran"));

    char docs[260] = {};
    EXPECT_EQ(HOST(KVR_DIS_GetDocumentFolder)(docs), 1);
    EXPECT_NE(docs[0], '\0');

    // No settings folder can be made: an empty path and a negative status, never a
    // bare file name.
    weq::test::WriteText(Path("plain file"), "x");
    // A regular file where the data folder should be makes the settings folder impossible to
    // create.
    SetEnv("XDG_DATA_HOME", Path("plain file"));
    std::strcpy(path, "untouched");
    EXPECT_LT(HOST(KVR_DIS_GetVelmoranIni)(path), 0);
    EXPECT_STREQ(path, "");
}

TEST_F(HostState, WorkFolderAndNetworkFiles) {
    char folder[260] = "untouched";
    // With no work folder set yet, the export fails and leaves the buffer as it was.
    EXPECT_EQ(HOST(KVR_DIS_GetWorkDir)(folder), 0);
    EXPECT_STREQ(folder, "untouched");

    // A folder without linkdef.dat: the default CoordSys line.
    std::filesystem::create_directories(Path("empty"));
    ASSERT_EQ(HOST(KVR_DIS_SetWorkDir)(Path("empty").c_str()), 1);
    char coord[64];
    // Filled with 'x' so that STREQ also proves a terminator was written.
    std::memset(coord, 'x', sizeof coord);
    // The return is the string length: "CoordSys Earth Projection 1, 97" has 31 characters.
    EXPECT_EQ(HOST(KVR_DIS_GetCalcMapCoordSys)(coord), 31);
    EXPECT_STREQ(coord, "CoordSys Earth Projection 1, 97");
    EXPECT_EQ(HOST(KVR_DIS_IsCalcNetworkExist)(), 0);

    const std::string net = UseNetwork(SmallHostNetwork());
    EXPECT_EQ(HOST(KVR_DIS_GetWorkDir)(folder), 1);
    EXPECT_EQ(std::string(folder), net);
    EXPECT_EQ(HOST(KVR_DIS_IsCalcNetworkExist)(), 1);
    EXPECT_EQ(HOST(KVR_DIS_IsRoadNetworksExist)(net.c_str()), 1);
    EXPECT_EQ(HOST(KVR_DIS_IsRoadNetworksExist)(Path("empty").c_str()), 0);
    weq::test::WriteText(net + "/linkdef.dat",
                         "[INFORMATION]\r\nCoordSys=CoordSys Earth Projection 1, 104 \r\n");
    // 32 is the length of the value with its trailing space from the file dropped.
    EXPECT_EQ(HOST(KVR_DIS_GetCalcMapCoordSys)(coord), 32);
    EXPECT_STREQ(coord, "CoordSys Earth Projection 1, 104");

    EXPECT_EQ(HOST(KVR_DIS_SetNodeFileName)("node.idx"), 0);
    EXPECT_EQ(HOST(KVR_DIS_SetLinkFileName)("link.idx"), 0);
    EXPECT_EQ(HOST(KVR_DIS_AssessDiskSpace)(0, 0, net.c_str()), 0);
    EXPECT_EQ(HOST(KVR_DIS_AssessDiskSpaceShape)(0, 0, net.c_str()), 0);
    // The version export returns a fixed number.
    EXPECT_EQ(HOST(KVR_DIS_GetKVRDISVersion)(), 20170304);
}

// Each export given a null buffer or path fails and writes a log line that names the export.
TEST_F(HostState, NullArgumentsFailWithALogLine) {
    EXPECT_EQ(HOST(KVR_DIS_GetWorkDir)(nullptr), 0);
    EXPECT_EQ(HOST(KVR_DIS_SetWorkDir)(nullptr), 0);
    EXPECT_LT(HOST(KVR_DIS_GetVelmoranIni)(nullptr), 0);
    EXPECT_EQ(HOST(KVR_DIS_GetCalcMapCoordSys)(nullptr), 0);
    const std::string log = VelmoranLog();
    for (const char *name : {"KVR_DIS_GetWorkDir", "KVR_DIS_SetWorkDir", "KVR_DIS_GetVelmoranIni",
                             "KVR_DIS_GetCalcMapCoordSys"})
        EXPECT_NE(log.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace kvr::test
