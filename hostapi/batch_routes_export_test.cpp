// The batch of two-point routes through the loaded host library: the export
// runs the job on the small host network and answers 0 with its log line when
// its files are missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/host_library.h"

namespace kvr::test {
namespace {

// Each test gets an ini that names the network folder, the control and result MIF, and asks for
// route objects. It sets no toll column, so CONTROLTOLL_COL falls back to "[なし]" and the car class
// is 0, which makes every toll -1 even though CALCTOLL defaults to 1.
class HostBatchRoutes : public HostApiTest {
protected:
    void WriteSettings(const std::string &network) {
        std::filesystem::create_directories(CompanyLocal() + "/Velmoran");
        weq::test::WriteText(CompanyLocal() + "/Velmoran/Velmoran.ini", "[SYSTEM]\r\nROADNETWORK=" + network + "\r\n[FROMTO_SYSTEM]\r\nEXPORTMIF=" +
                                      Path("control.mif") + "\r\nIMPORTMIF=" + Path("result.mif") +
                                      "\r\nMAKEROUTEOBJECT=1\r\n");
    }
};

// The export uses the fast method. Rows 0 and 1 share origin 13/1, so row 0 gets a one-to-all
// search. Row 2 has a new origin and no next row, so it is searched point to point.
TEST_F(HostBatchRoutes, ExportRunsTheJob) {
    const std::string network = UseNetwork(SmallHostNetwork(false));
    WriteSettings(network);
    weq::test::WriteText(Path("control.mif"), "Version 300\r\nColumns 9\r\n  A Char(8)\r\n  B Char(2)\r\n"
                                              "  C Integer\r\n  D Char(8)\r\n  E Char(2)\r\n  F Integer\r\n"
                                              "  G Integer\r\n  H Integer\r\n  I Integer\r\nDATA\r\n");
    weq::test::WriteText(Path("control.mid"), "A,13,1,G,13,7\r\nA,13,1,A,13,1\r\nB,13,2,X,13,99\r\n");
    // The network is loaded before the call, so the check below shows that the job unloads it even
    // when it was loaded already.
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworksTrf)(), 1);
    EXPECT_EQ(HOST(KVR_DIS_CalcFromToRoute)(nullptr), 1) << VelmoranLog();
    EXPECT_EQ(HOST(KVR_DIS_IsRoadNetworksLoaded)(), 0) << "the job unloads the network";
    // The values of a route export after the same search.
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    // Repeats the job's one-to-all search from origin 13/1 with flags 0, so the time and distance
    // to 13/7 are the values row 0 must hold.
    ASSERT_EQ(HOST(KVR_DIS_CalcFullRoute)(13, 1, 0), 1);
    const std::string to_g = "A,13,1,G,13,7," + std::to_string(HOST(KVR_DIS_GetCalcTime)(13, 7)) + "," +
                             std::to_string(HOST(KVR_DIS_GetCalcDistance)(13, 7)) + ",-1\r\n";
    // The row to the origin itself costs 0 minutes and 0 metres. Node 13/99 is never reached, so
    // that row writes -1 three times.
    EXPECT_EQ(weq::test::ReadAll(Path("result.mid")), to_g + "A,13,1,A,13,1,0,0,-1\r\nB,13,2,X,13,99,-1,-1,-1\r\n");
    const std::string mif = weq::test::ReadAll(Path("result.mif"));
    EXPECT_EQ(mif.rfind("Version 300\r\n", 0), 0u);
    EXPECT_NE(mif.find("DATA\r\nPline "), std::string::npos) << mif;
    // The last two objects are empty: the route to itself has fewer than two points, and an
    // unreached row gets no outcome at all.
    EXPECT_EQ(mif.substr(mif.size() - 12), "none\r\nnone\r\n");
}

// The network folder is never used, because the files are opened before any network loading; the
// first open that fails gives the logged message.
TEST_F(HostBatchRoutes, MissingControlFails) {
    WriteSettings(Path("net"));
    EXPECT_EQ(HOST(KVR_DIS_CalcFromToRoute)(nullptr), 0);
    EXPECT_NE(VelmoranLog().find("Can't open the input MIF : " + Path("control.mif")), std::string::npos)
        << VelmoranLog();
}

}  // namespace
}  // namespace kvr::test
