// The route-name report through the host exports: the report follows the route of
// the last load and search (plain or traffic-rule, by time or by distance) whatever
// the caller's own 0x100/0x200 bits say, never has the ICType column, and the
// report file's name is set and read through the host.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "testing/host_library.h"

namespace kvr::test {
namespace {

class HostRouteNames : public HostApiTest {
protected:
    void SetUp() override {
        HostApiTest::SetUp();
        // Without the prohibition: by time A-B-D, by distance A-C-D, with or
        // without traffic rules.
        UseNetwork(SmallHostNetwork(false));
        report_ = Path("route.csv");
        ASSERT_EQ(HOST(KVR_DIS_SetRouteNameFileName)(report_.c_str()), 0);
    }
    // The report of the route from A to D after the search, freshly written.
    std::string Report(bool by_distance, uint32_t flags) {
        std::filesystem::remove(report_);
        EXPECT_EQ(by_distance ? HOST(KVR_DIS_CalcRouteDist)(13, 1, 13, 4, 0) : HOST(KVR_DIS_CalcRoute)(13, 1, 13, 4, 0),
                  1);
        EXPECT_EQ(HOST(KVR_DIS_OutputCalcRouteName)(13, 4, flags), 1);
        return weq::test::ReadAll(report_);
    }
    std::string report_;
};

TEST_F(HostRouteNames, TheReportFollowsTheLastLoadAndSearch) {
    // The rows of the route's links, and the destination's row with the route's
    // time (0.1 s) and length.
    const std::string by_b = "\"L0\",0,0\r\n0,1,\"50\",2,\"L1\",0,0\r\n1,0,\"13\",4,\"\",720,2000\r\n";
    const std::string by_c = "\"L2\",0,0\r\n0,1,\"50\",4,\"L3\",0,0\r\n1,0,\"13\",4,\"\",1800,1000\r\n";
    struct Case {
        const char *name;
        bool traffic_rules, by_distance;
        uint32_t flags;  // the caller's
        const std::string &rows;
    };
    const Case cases[] = {
        {"plain, by time", false, false, 0x02, by_b},
        {"plain, by time, caller asks for a traffic-rule route by distance", false, false, 0x302, by_b},
        {"plain, by distance", false, true, 0x02, by_c},
        {"traffic rules, by time", true, false, 0x02, by_b},
        {"traffic rules, by distance", true, true, 0x02, by_c},
        {"traffic rules, by distance, caller asks for one by time", true, true, 0x102, by_c},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.traffic_rules ? HOST(KVR_DIS_LoadRoadNetworksTrf)() : HOST(KVR_DIS_LoadRoadNetworks)(), 1);
        const std::string csv = Report(c.by_distance, c.flags);
        EXPECT_NE(csv.find(c.rows), std::string::npos) << csv;
    }
}

TEST_F(HostRouteNames, FareColumnsNeverIncludeTheIcType) {
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    for (const uint32_t flags : {0x12u, 0x52u}) {
        SCOPED_TRACE(flags);
        const std::string csv = Report(false, flags);
        EXPECT_NE(csv.find("\"FareLL\""), std::string::npos) << csv;
        EXPECT_EQ(csv.find("ICType"), std::string::npos) << csv;
    }
    // The TAB and X/Y bits pass.
    const std::string csv = Report(false, 0x8A);
    EXPECT_NE(csv.find("\"X\"\t\"Y\""), std::string::npos) << csv;
}

TEST_F(HostRouteNames, TheFileNameIsSetAndReadThroughTheHost) {
    char name[260] = {};
    EXPECT_EQ(HOST(KVR_DIS_GetRouteNameFileName)(name), 0);
    EXPECT_EQ(std::string(name), report_);
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    Report(false, 0x02);
    ASSERT_TRUE(std::filesystem::exists(report_));
    // A new name deletes the old file.
    const std::string next = Path("next.csv");
    EXPECT_EQ(HOST(KVR_DIS_SetRouteNameFileName)(next.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(report_));
    EXPECT_EQ(HOST(KVR_DIS_GetRouteNameFileName)(name), 0);
    EXPECT_EQ(std::string(name), next);
    EXPECT_EQ(HOST(KVR_DIS_OutputCalcRouteName)(13, 4, 0x02), 1);
    EXPECT_TRUE(std::filesystem::exists(next));
    // A NULL buffer: the failure value and a log line.
    EXPECT_EQ(HOST(KVR_DIS_GetRouteNameFileName)(nullptr), static_cast<int32_t>(0x80070057));
    EXPECT_NE(VelmoranLog().find("KVR_DIS_GetRouteNameFileName: NULL argument"), std::string::npos);
}

}  // namespace
}  // namespace kvr::test
