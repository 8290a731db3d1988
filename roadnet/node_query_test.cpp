// Single-node and single-link queries through the exports on a small written
// network: known and unknown codes, the folder forms without a loaded network,
// and the road-flag writes on whole, short and missing files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "platform/file.h"
#include "formats/network_files.h"
#include "platform/memory.h"
#include "roadnet/default_object.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "testing/default_entries.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"
#include "testing/temp_folders.h"

namespace kvr::test {
namespace {

// Real codes are doubles: node i of Line() gets kNodeCode + i and link i + 1 gets kLinkCode + i +
// 1, so kLinkCode itself names no link.
constexpr double kNodeCode = 300000000000.0;
constexpr double kLinkCode = 700000000000.0;
// The X that the object forms return for an unknown node, number or object. The folder forms
// return it for Y as well. The DDIJ Y forms return -0.000001 instead.
constexpr double kUnknownX = 2147.483647;

// Nodes 0..3 on a line; link i + 1 joins i and i + 1; links 2 and 3 have road flag 0x04.
TestNetwork Line() {
    TestNetwork net;
    // Coordinates are written as integers. Node 2 is stored as 135002000, 35000002, and the
    // queries read it back as 135.002 and 35.000002.
    for (int32_t i = 0; i < 4; ++i) net.nodes.push_back({kNodeCode + i, 135000000 + i * 1000, 35000000 + i});
    for (int32_t i = 0; i + 1 < 4; ++i) {
        TestLink link{i, i + 1, 100, 600, 600};
        // Link kLinkCode + 1 joins nodes 0 and 1, and kLinkCode + 2 joins nodes 1 and 2.
        link.code = kLinkCode + i + 1;
        // Only the first link (i == 0) keeps flag 0. This is why the node attributes below mark
        // nodes 2 and 3 but not node 1.
        link.roadFlag = i >= 1 ? 0x04 : 0;
        net.links.push_back(link);
    }
    return net;
}

// Every test starts with the line network and both attribute files written, and a fresh object
// pointed at the folder. No network is loaded, so the folder-form test runs against an unloaded
// object and the others call Load() themselves.
class NodeQueries : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        folder_ = Folder("line");
        WriteNetwork(folder_, Line());
        // Nodes 2 and 3 touch only links with road flag 0x04 (internal numbers are
        // the written order).
        const uint8_t attributes[4] = {0, 0, 0x04, 0x04};
        // The same per-node byte is written to both files. The road-flag writes later check each
        // file on its own.
        WriteBytes(folder_ + "/" + kNodeAttributeFile, attributes, sizeof attributes);
        std::vector<NodeName> names(4);
        // Only the attribute field of each name record is set; the rest stays zero.
        for (int i = 0; i < 4; ++i) names[i].attribute = attributes[i];
        WriteBytes(folder_ + "/" + kNodeNameFile, names.data(), names.size() * sizeof(NodeName));
        // A fresh object per test, so no loaded state or written flag carries over between tests.
        o_ = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(o_, folder_.c_str()), 1);
    }
    void TearDown() override {
        KVR50_ADMN_DeleteLibObject(o_);
        RoadnetTest::TearDown();
    }
    // On failure the library's log text is printed with the assertion.
    void Load() { ASSERT_EQ(DDIJ_LoadRoadNetworks(o_, 0x1000), 1) << LogText(); }
    std::string folder_;
    LibObject *o_ = nullptr;
};

TEST_F(NodeQueries, KnownNodesAndLinks) {
    Load();
    // The counts come from the written network: four nodes and the three links joining them.
    EXPECT_EQ(KVR50_DDIJ_GetNodeNumber(o_), 4);
    EXPECT_EQ(KVR50_DDIJ_GetLinkNumber(o_), 3);
    // A known code maps to an internal number of 0 or more, and that number maps back to the same
    // code.
    const int32_t node = KVR50_DDIJ_GetInternalNodeCode(o_, kNodeCode + 2);
    ASSERT_GE(node, 0);
    EXPECT_EQ(KVR50_DDIJ_GetRealNodeCode(o_, node), kNodeCode + 2);
    const int32_t link = KVR50_DDIJ_GetInternalLinkCode(o_, kLinkCode + 2);
    ASSERT_GE(link, 0);
    EXPECT_EQ(KVR50_DDIJ_GetRealLinkCode(o_, link), kLinkCode + 2);
    EXPECT_EQ(KVR50_DDIJ_IsNodeExist(o_, kNodeCode + 2), 1);
    EXPECT_EQ(KVR50_ADMN_IsNodeExist(o_, kNodeCode + 2), 1);
    // Stored X 135002000 is returned as 135.002.
    EXPECT_DOUBLE_EQ(KVR50_DDIJ_GetNodeX(o_, kNodeCode + 2), 135.002);
    EXPECT_DOUBLE_EQ(KVR50_DDIJ_GetNodeY(o_, kNodeCode + 2), 35.000002);
    // The by-number forms must agree exactly with the by-code forms for the same node.
    EXPECT_EQ(KVR50_DDIJ_GetNodeXInt(o_, node), KVR50_DDIJ_GetNodeX(o_, kNodeCode + 2));
    EXPECT_EQ(KVR50_DDIJ_GetNodeYInt(o_, node), KVR50_DDIJ_GetNodeY(o_, kNodeCode + 2));
    // While loaded, the folder forms give the same values as the loaded-network forms.
    EXPECT_EQ(KVR50_ADMN_GetNodeX(o_, kNodeCode + 2), KVR50_DDIJ_GetNodeX(o_, kNodeCode + 2));
    EXPECT_EQ(KVR50_ADMN_GetNodeY(o_, kNodeCode + 2), KVR50_DDIJ_GetNodeY(o_, kNodeCode + 2));
    // The stored road flag, never the 0x80 the loader adds in memory.
    EXPECT_EQ(KVR50_DDIJ_GetLinkRoadFlag(o_, kLinkCode + 1), 0);
    // The link between nodes 1 and 2, written with flag 0x04.
    EXPECT_EQ(KVR50_DDIJ_GetLinkRoadFlag(o_, kLinkCode + 2), 0x04);
    EXPECT_EQ(KVR50_DDIJ_GetLinkRoadFlagInt(o_, link), 0x04);
    // Node 2, whose written attribute is 0x04, counts as a highway node. Node 1, whose attribute
    // is 0, does not.
    EXPECT_EQ(KVR50_DDIJ_GetNodeRoadFlag(o_, kNodeCode + 2), 0x04);
    EXPECT_EQ(KVR50_DDIJ_IsHighwayNode(o_, kNodeCode + 2), 1);
    EXPECT_EQ(KVR50_DDIJ_IsHighwayNodeInt(o_, KVR50_DDIJ_GetInternalNodeCode(o_, kNodeCode + 1)), 0);
    // No shape files are written to the folder, so link-shape queries fail in the next test.
    EXPECT_EQ(KVR50_ADMN_IsShapeFilesExist(o_), 0);
}

TEST_F(NodeQueries, UnknownNodesAndLinksGiveTheNotFoundValues) {
    Load();
    // Used both as the shape output buffer and as a pointer that was never a library object.
    double points[4];
    struct Case {
        const char *name;
        // Every call is widened to double so that integer and coordinate results share one table.
        // The int -1 and 0 results compare as -1.0 and 0.0.
        std::function<double()> call;
        double expected;
    };
    // Numbers 4 and 3 are one past the last node and the last link. Code 1.0 is in no table. The
    // stale-object row passes the stack array `points` as an object, which must give the failure
    // value instead of being read.
    const std::vector<Case> cases = {
        {"internal node", [&] { return KVR50_DDIJ_GetInternalNodeCode(o_, 1.0); }, -1},
        {"real node", [&] { return KVR50_DDIJ_GetRealNodeCode(o_, 4); }, -1.0},
        {"negative real node", [&] { return KVR50_DDIJ_GetRealNodeCode(o_, -1); }, -1.0},
        {"internal link", [&] { return KVR50_DDIJ_GetInternalLinkCode(o_, 1.0); }, -1},
        {"real link", [&] { return KVR50_DDIJ_GetRealLinkCode(o_, 3); }, -1.0},
        {"node exists", [&] { return KVR50_DDIJ_IsNodeExist(o_, 1.0); }, 0},
        {"folder node exists", [&] { return KVR50_ADMN_IsNodeExist(o_, 1.0); }, 0},
        {"highway", [&] { return KVR50_DDIJ_IsHighwayNode(o_, 1.0); }, 0},
        {"highway by number", [&] { return KVR50_DDIJ_IsHighwayNodeInt(o_, 4); }, 0},
        {"X", [&] { return KVR50_DDIJ_GetNodeX(o_, 1.0); }, kUnknownX},
        {"X by number", [&] { return KVR50_DDIJ_GetNodeXInt(o_, -1); }, kUnknownX},
        {"Y", [&] { return KVR50_DDIJ_GetNodeY(o_, 1.0); }, -0.000001},
        {"Y by number", [&] { return KVR50_DDIJ_GetNodeYInt(o_, 4); }, -0.000001},
        {"folder X", [&] { return KVR50_ADMN_GetNodeX(o_, 1.0); }, kUnknownX},
        {"folder Y", [&] { return KVR50_ADMN_GetNodeY(o_, 1.0); }, kUnknownX},
        {"node road flag", [&] { return KVR50_DDIJ_GetNodeRoadFlag(o_, 1.0); }, -1},
        {"node road flag by number", [&] { return KVR50_DDIJ_GetNodeRoadFlagInt(o_, 4); }, -1},
        {"link road flag", [&] { return KVR50_DDIJ_GetLinkRoadFlag(o_, 1.0); }, -1},
        {"link road flag by number", [&] { return KVR50_DDIJ_GetLinkRoadFlagInt(o_, 3); }, -1},
        {"set road flag", [&] { return KVR50_ADMN_SetNodeRoadFlag(o_, 1.0, 1); }, 0},
        {"set road flag by number", [&] { return KVR50_ADMN_SetNodeRoadFlagInt(o_, 4, 1); }, 0},
        {"link shape without shape files", [&] { return KVR50_DDIJ_GetLinkShape(o_, 0, 0, kLinkCode + 1, 2, points); }, 0},
        {"stale object", [&] { return KVR50_DDIJ_GetNodeX(reinterpret_cast<LibObject *>(points), kNodeCode); },
         kUnknownX},
    };
    // The case name is streamed into each failure so the failing row can be identified.
    for (const Case &c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
}

TEST_F(NodeQueries, FolderFormsWorkWithoutALoadedNetwork) {
    // Without Load the object holds no network: it counts no nodes and knows none by code.
    EXPECT_EQ(KVR50_DDIJ_GetNodeNumber(o_), 0);
    EXPECT_EQ(KVR50_DDIJ_IsNodeExist(o_, kNodeCode + 1), 0);
    // The folder form reads the files in the work folder directly, so it finds node kNodeCode + 1
    // at 135.001, 35.000001 without a load.
    EXPECT_EQ(KVR50_ADMN_IsNodeExist(o_, kNodeCode + 1), 1);
    EXPECT_DOUBLE_EQ(KVR50_ADMN_GetNodeX(o_, kNodeCode + 1), 135.001);
    EXPECT_DOUBLE_EQ(KVR50_ADMN_GetNodeY(o_, kNodeCode + 1), 35.000001);
    // The loaded-network form gives the unknown value until a network is loaded.
    EXPECT_EQ(KVR50_DDIJ_GetNodeX(o_, kNodeCode + 1), kUnknownX);
}

TEST_F(NodeQueries, RoadFlagWritesTouchOnlyWholeExistingRecords) {
    const std::string names = folder_ + "/" + kNodeNameFile;
    const std::string attributes = folder_ + "/" + kNodeAttributeFile;
    // Internal numbers exist only while loaded, so node_of loads, reads the number and unloads
    // again. The by-number writes below then run on an unloaded object.
    auto node_of = [&](double code) {
        Load();
        const int32_t node = KVR50_DDIJ_GetInternalNodeCode(o_, code);
        KVR50_DDIJ_UnloadRoadNetworks(o_);
        return node;
    };
    // The internal number of node kNodeCode + 3, used as the record index in both files.
    const int32_t last = node_of(kNodeCode + 3);
    // Whole files: both ORed, in memory too while loaded.
    Load();
    // 0x110 ORed into the stored 0x04 gives 0x114. Only the low byte is kept, so memory and both
    // files read 0x14.
    EXPECT_EQ(KVR50_ADMN_SetNodeRoadFlag(o_, kNodeCode + 3, 0x110), 1);
    EXPECT_EQ(KVR50_DDIJ_GetNodeRoadFlag(o_, kNodeCode + 3), 0x14);
    KVR50_DDIJ_UnloadRoadNetworks(o_);
    // Read after unloading, so the check sees what was written to disk.
    std::string bytes = weq::test::ReadAll(attributes);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[last]), 0x14);
    bytes = weq::test::ReadAll(names);
    // Name records are 32 bytes, and the attribute byte sits at offset 30 of each.
    ASSERT_EQ(bytes.size(), 4u * 32);
    EXPECT_EQ(static_cast<uint8_t>(bytes[32 * last + 30]), 0x14);
    // nodename.dat that cannot be opened for writing (read-only) is passed over:
    // nodeattr.dat still takes the flag.
    ASSERT_TRUE(plat::SetFileAttributes(names.c_str(), plat::FILE_ATTRIBUTE_READONLY));
    // The network is unloaded here, yet the by-number form still writes the files and reports
    // success.
    EXPECT_EQ(KVR50_ADMN_SetNodeRoadFlagInt(o_, last, 0x40), 1);
    ASSERT_TRUE(plat::SetFileAttributes(names.c_str(), plat::FILE_ATTRIBUTE_NORMAL));
    // 0x14 | 0x40 = 0x54 in the attribute file. The read-only name file keeps 0x14.
    EXPECT_EQ(static_cast<uint8_t>(weq::test::ReadAll(attributes)[last]), 0x54);
    EXPECT_EQ(static_cast<uint8_t>(weq::test::ReadAll(names)[32 * last + 30]), 0x14);
    // A short nodeattr.dat is neither extended nor written.
    std::filesystem::resize_file(attributes, last);
    // Cutting the file to `last` bytes leaves no byte at index `last`, so the write fails with 0.
    EXPECT_EQ(KVR50_ADMN_SetNodeRoadFlagInt(o_, last, 0x20), 0);
    EXPECT_EQ(std::filesystem::file_size(attributes), static_cast<uintmax_t>(last));
    // Missing files are not made.
    std::filesystem::remove(attributes);
    std::filesystem::remove(names);
    // With both files gone, the call still reports 1 but creates nothing.
    EXPECT_EQ(KVR50_ADMN_SetNodeRoadFlagInt(o_, last, 0x20), 1);
    EXPECT_FALSE(std::filesystem::exists(attributes));
    EXPECT_FALSE(std::filesystem::exists(names));
    // A negative number fails before any file is touched.
    EXPECT_EQ(KVR50_ADMN_SetNodeRoadFlagInt(o_, -1, 0x20), 0);
}

TEST_F(NodeQueries, DefaultObjectForms) {
    // The KVR_ forms take no object argument and act on this default object once its work folder
    // is set.
    LibObject *d = TakeDefaultObject();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(d, folder_.c_str()), 1);
    // The folder form works before the load, as with an explicit object.
    EXPECT_EQ(KVR_ADMN_IsNodeExist(kNodeCode + 1), 1);
    ASSERT_EQ(DDIJ_LoadRoadNetworks(d, 0x1000), 1);
    EXPECT_EQ(KVR_DDIJ_GetNodeNumber(), 4);
    EXPECT_DOUBLE_EQ(KVR_DDIJ_GetNodeX(kNodeCode + 1), 135.001);
    EXPECT_EQ(KVR_DDIJ_GetLinkRoadFlag(kLinkCode + 2), 0x04);
    // After release, each default form must give its failure value. Several of these differ from
    // the object forms: X gives 2147483647.0, and the road-flag write gives -1 instead of 0.
    ReleaseDefaultObject();
    const std::vector<DefaultEntryFailure> rows = {
        {"internal node", [] { return KVR_DDIJ_GetInternalNodeCode(kNodeCode); }, -1},
        {"real link", [] { return KVR_DDIJ_GetRealLinkCode(0); }, -1.0},
        {"X", [] { return KVR_DDIJ_GetNodeX(kNodeCode); }, 2147483647.0},
        {"folder Y", [] { return KVR_ADMN_GetNodeY(kNodeCode); }, 2147483647.0},
        {"set road flag", [] { return KVR_ADMN_SetNodeRoadFlagInt(0, 1); }, -1},
        {"highway", [] { return KVR_DDIJ_IsHighwayNode(kNodeCode); }, 0},
    };
    ExpectDefaultEntryFailures(rows);
}

}  // namespace
}  // namespace kvr::test
