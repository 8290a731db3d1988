// The transfer and conversion exports through the loaded KVRDIS40: the work
// folder comes from the road-network library's default object, the interchange
// files land there, and the retired network maker leaves the work files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing/host_library.h"
#include "testing/transfer_records.h"

namespace kvr::test {
namespace {

// Adds nothing to HostApiTest; both tests share its setup and its HOST(...) calls.
class RoadDataExports : public HostApiTest {};

// Prefectures 13 and 14 each get two points joined by one section, and points 13/1 and 14/1 name
// each other as twins, so the conversion should write two section rows and one dummy link row.
TEST_F(RoadDataExports, TransferAndConvertInTheWorkFolder) {
    const std::string folder = Path("work");
    std::filesystem::create_directories(folder);
    // The work folder has to be set before StartTransfer; the second test shows that StartTransfer
    // returns 0 without it.
    ASSERT_EQ(HOST(KVR_DIS_SetWorkDir)(folder.c_str()), 1);
    ASSERT_EQ(HOST(KVR_DIS_StartTransfer)(0), 1);
    const DrotenRecord points[] = {RoadPoint(13, 1, {1}, 14, 1), RoadPoint(13, 2, {1}), RoadPoint(14, 1, {2}, 13, 1),
                                   RoadPoint(14, 2, {2})};
    const DkukanRecord sections[] = {RoadSection(13, 1, 101, 1, 2), RoadSection(14, 2, 201, 1, 2)};
    for (const DrotenRecord &p : points) EXPECT_EQ(HOST(KVR_DIS_SetDrotenRecord)(&p), 1);
    for (const DkukanRecord &s : sections) EXPECT_EQ(HOST(KVR_DIS_SetDkukanRecord)(&s), 1);
    // A null record is refused with 0, and the transfer stays open, as the next calls show.
    EXPECT_EQ(HOST(KVR_DIS_SetDrotenRecord)(nullptr), 0);
    EXPECT_EQ(HOST(KVR_DIS_StartTransfer)(1), 0) << "held by the open transfer";
    EXPECT_EQ(HOST(KVR_DIS_EndTransfer)(), 1);
    // The first EndTransfer closes the open transfer; the second finds nothing open and returns 0.
    EXPECT_EQ(HOST(KVR_DIS_EndTransfer)(), 0);

    // Zero comes back, yet the conversion still runs: the files checked below are its output.
    EXPECT_EQ(HOST(KVR_DIS_MakeRoadNetworks)(nullptr), 0) << "no network is made from transferred data";
    // The last row is the dummy link in prefecture 90. It joins twins 13/1 and 14/1 and has zero
    // speeds, class, width and length.
    EXPECT_EQ(weq::test::ReadAll(folder + "/LINK.IFF"),
              "13,000000000001,000000013101,13,000000000001,13,000000000002,00400,00300,3,2,00120\r\n"
              "14,000000000002,000000014201,14,000000000001,14,000000000002,00400,00300,3,2,00120\r\n"
              "90,000000000001,000000090000,13,000000000001,14,000000000001,00000,00000,0,0,00000\r\n");
    EXPECT_TRUE(std::filesystem::exists(folder + "/NODE.IFF"));
    // Four point records of 104 bytes each remain, because no network was made.
    EXPECT_EQ(std::filesystem::file_size(folder + "/NODESTR.WRK"), 4u * 104);
    EXPECT_EQ(std::filesystem::file_size(folder + "/LINKSTR.WRK"), 3u * 40) << "kept, with the dummy link";
}

// When SetWorkDir is never called, nothing is started or converted and no file appears.
TEST_F(RoadDataExports, NoWorkFolderNoFiles) {
    const std::string cwd = std::filesystem::current_path().string();
    // In root_, a file written under a bare name would land in root_; the previous directory is
    // restored before the checks.
    std::filesystem::current_path(root_);
    EXPECT_EQ(HOST(KVR_DIS_StartTransfer)(0), 0);
    EXPECT_EQ(HOST(KVR_DIS_MakeRoadNetworks)(nullptr), 0);
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(std::filesystem::exists(Path("NODESTR.WRK")));
    EXPECT_FALSE(std::filesystem::exists(Path("LINK.IFF")));
    // No transfer was started, so there is none to end.
    EXPECT_EQ(HOST(KVR_DIS_EndTransfer)(), 0);
}

}  // namespace
}  // namespace kvr::test
