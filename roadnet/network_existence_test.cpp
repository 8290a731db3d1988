// Whether networks and tables exist, the counts on disk, and the disk estimate.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "KVRLIB40.h"
#include "roadnet/disk_space.h"
#include "roadnet/lib_object.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a 3×3 grid network written to "net" and a library object whose work folder is
// that grid.
class ExistenceTest : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        WriteNetwork(Folder("net"), GridNetwork(3, 3));
        o_ = KVR50_ADMN_CreateLibObject();
        KVR50_ADMN_SetWorkDir(o_, Folder("net").c_str());
    }
    void TearDown() override {
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    LibObject *o_ = nullptr;
};

TEST_F(ExistenceTest, NetworkExistsOnlyWithARecordInEachFile) {
    EXPECT_EQ(KVR50_ADMN_IsRoadNetworksExist(Folder("net").c_str()), 1);
    EXPECT_EQ(KVR50_ADMN_IsCalcNetworkExist(o_), 1);
    EXPECT_EQ(KVR50_ADMN_IsRoadNetworksExist(Folder("none").c_str()), 0);
    EXPECT_EQ(KVR50_ADMN_IsRoadNetworksExist(nullptr), 0);
    // Each size is one byte below one record of its file. The file exists but holds no whole
    // record, so the network must count as absent, and again once the file is removed.
    const struct {
        const char *file;
        uintmax_t short_size;  // one byte below a record
    } cases[] = {{"maploc.dat", 15},  {"mapcalc.dat", 63}, {"maprule.dat", 7},   {"mapdraw.dat", 31},
                 {"node.idx", 15},    {"link.idx", 15},    {"linknode.idx", 15}, {"nodelink.idx", 31}};
    for (const auto &c : cases) {
        const std::string dir = Folder(std::string("short_") + c.file);
        fs::copy(Folder("net"), dir);
        // Only this file is shortened; the other seven in the copy stay whole, so the failure
        // comes from this file alone.
        fs::resize_file(dir + "/" + c.file, c.short_size);
        EXPECT_EQ(KVR50_ADMN_IsRoadNetworksExist(dir.c_str()), 0) << c.file;
        fs::remove(dir + "/" + c.file);
        EXPECT_EQ(KVR50_ADMN_IsRoadNetworksExist(dir.c_str()), 0) << c.file;
    }
}

TEST_F(ExistenceTest, CountsAreReadFromTheFiles) {
    // A 3×3 grid has 9 nodes and 12 links: three rows of two links plus three columns of two.
    EXPECT_EQ(KVR50_ADMN_GetNodeNumber(o_), 9);
    EXPECT_EQ(KVR50_ADMN_GetLinkNumber(o_), 12);
    // 16 × 4 + 5 = 69 bytes hold four whole 16-byte location records; the 5-byte tail is not
    // counted.
    fs::resize_file(Folder("net") + "/maploc.dat", 16 * 4 + 5);
    EXPECT_EQ(KVR50_ADMN_GetNodeNumber(o_), 4);
    fs::remove(Folder("net") + "/maploc.dat");
    fs::remove(Folder("net") + "/link.idx");
    // With the files gone, both counts fall to 0 instead of failing.
    EXPECT_EQ(KVR50_ADMN_GetNodeNumber(o_), 0);
    EXPECT_EQ(KVR50_ADMN_GetLinkNumber(o_), 0);
}

TEST_F(ExistenceTest, DijTableKindComesFromTblInfo) {
    const std::string tables = Folder("tables");
    fs::create_directories(tables);
    ASSERT_EQ(KVR50_ADMN_SetDijWorkDir(o_, tables.c_str()), 1);
    // The empty tables folder has no timedij.tbl yet, so even the kind-less query answers 0.
    EXPECT_EQ(KVR50_ADMN_IsDijTableExist(o_, nullptr), 0);
    EXPECT_EQ(KVR50_ADMN_IsDijTableExist(o_, "KVR1"), 0);
    // Only the time table's presence matters here, not its content.
    WriteBytes(tables + "/timedij.tbl", "\0\0\0\0", 4);
    EXPECT_EQ(KVR50_ADMN_IsDijTableExist(o_, nullptr), 1);
    EXPECT_EQ(KVR50_ADMN_IsDijTableExist(o_, "KVR1"), 1);  // no tblinfo.dat: the first kind
    EXPECT_EQ(KVR50_ADMN_IsDijTableExist(o_, "KVR2"), 0);
    // Only the first four bytes of tblinfo.dat name the kind; the rest of the file is ignored.
    WriteBytes(tables + "/tblinfo.dat", "KVR2 and more", 13);
    EXPECT_EQ(KVR50_ADMN_IsDijTableExist(o_, "KVR2"), 1);
    EXPECT_EQ(KVR50_ADMN_IsDijTableExist(o_, "kvr2"), 0);
    EXPECT_EQ(KVR50_ADMN_IsDijTableExist(o_, "KVR"), 0);
    WriteBytes(tables + "/tblinfo.dat", "K", 1);  // a short read counts as no file
    EXPECT_EQ(KVR50_ADMN_IsDijTableExist(o_, "KVR1"), 1);
}

TEST(DiskEstimateTest, TermsByPart) {
    const struct {
        int32_t nodes, links;
        uint32_t parts;
        int32_t kb;
    } cases[] = {
        {0, 0, 4, 51200},
        {0, 0, 0, 51200},
        {1024, 1024, 1, 265},
        {1024, 1024, 2, 32 + 48 + 128 + 32},
        {1024, 1024, 4, 58 + 112 + 51200},
        {1024, 1024, 12, 58 + 112 + 51200 + 72 + 60},
        {1024, 1024, 8, 60},
        {1000, 1000, 1, 93 + 165},  // each term truncated on its own
        {-1024, 0, 1, -169},
        // 30 million nodes and links overflow 32-bit products; the sum still fits.
        {30000000, 30000000, 1, 2812500 + 4951171},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KVR_ADMN_EstimateDataSize(c.nodes, c.links, c.parts), c.kb)
            << c.nodes << ' ' << c.links << ' ' << c.parts;
}

TEST(DiskEstimateTest, ShortfallIsNegativeOrZero) {
    const std::string here = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(KVR_ADMN_AssessDiskSpaceEx(0, 0, here.c_str(), 1), 0);           // nothing needed
    EXPECT_EQ(KVR_ADMN_AssessDiskSpace(1000, 1000, here.c_str()), 0);          // plenty of room
    // A folder with no known free space reports no shortfall rather than a failure.
    EXPECT_EQ(KVR_ADMN_AssessDiskSpace(1000, 1000, "/no/such/folder/x"), 0);   // no free space known
    // A need beyond any disk: the shortfall, computed without wrapping.
    const int32_t need = KVR_ADMN_EstimateDataSize(INT32_MAX, INT32_MAX, 0);
    // The need is far beyond any disk, so the shortfall is negative. It must stay above -need
    // because the free space is subtracted from the need, and it must not wrap round to a positive
    // number.
    const int32_t shortfall = KVR_ADMN_AssessDiskSpaceEx(INT32_MAX, INT32_MAX, here.c_str(), 0);
    EXPECT_LT(shortfall, 0);
    EXPECT_GT(shortfall, -need);
}

}  // namespace
}  // namespace kvr::test
