// Slot attributes derived for networks without mapattr.dat.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "roadnet/calc_attribute_derivation.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

class DerivationTest : public RoadnetTest {
protected:
    // A star: node 0 joined to nodes 1..7 by links of the given road classes.
    void WriteStar(const std::vector<int16_t> &classes) {
        // Starts from an empty network, so each call describes the whole star.
        net_ = TestNetwork{};
        // Without mapattr.dat there is a file for the derivation to write.
        net_.withMapAttr = false;
        net_.nodes.push_back({100.0, 0, 0});
        for (size_t i = 0; i < classes.size(); ++i) {
            net_.nodes.push_back({101.0 + static_cast<double>(i), 1, 1});
            TestLink link{0, static_cast<int32_t>(i + 1), 100, 600, 600};
            link.roadClass = classes[i];
            // The derivation must ignore this flag.
            link.roadFlag = 0x04;  // never copied: only the class counts
            net_.links.push_back(link);
        }
        WriteNetwork(Folder("net"), net_);
        // The derivation builds its file names from this folder.
        std::snprintf(object_.szWorkDir, sizeof object_.szWorkDir, "%s", Folder("net").c_str());
    }

    std::vector<uint8_t> Derive(int32_t (*variant)(const LibObject *, int32_t, uint8_t *), int32_t *result) {
        // Zero-filled, as the entry point requires, so classes that leave the byte show as 0.
        std::vector<uint8_t> block(8 * net_.nodes.size(), 0);
        *result = variant(&object_, static_cast<int32_t>(net_.nodes.size()), block.data());
        return block;
    }

    std::string MapAttr() const { return Folder("net") + "/mapattr.dat"; }

    TestNetwork net_;
    LibObject object_{};
};

TEST_F(DerivationTest, ClassesOneAndTwoMarkHighwaySlotsInBothVariants) {
    // Seven links fill slots 0 to 6 of node 0: class 2→1, 3→0, 99→0, 1→1, 0→0, -1→0 and 150→0.
    WriteStar({2, 3, 99, 1, 0, -1, 150});
    const std::vector<uint8_t> centre = {1, 0, 0, 1, 0, 0, 0, 0};  // slot 7 empty
    for (auto variant : {V21TO30_SUB_CreateCalcAttributeMem, V21TO30_SUB_CreateCalcAttributeFile}) {
        int32_t result = 0;
        const std::vector<uint8_t> block = Derive(variant, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 8), centre);
        EXPECT_EQ(block[8 * 1], 1);  // node 1 reaches the class-2 link through slot 0
        // Node 2's only link has class 3, so its slot stays 0.
        EXPECT_EQ(block[8 * 2], 0);
    }
    std::vector<uint8_t> block(8 * net_.nodes.size(), 0);
    EXPECT_EQ(V21TO30_CreateCalcAttribute(&object_, static_cast<int32_t>(net_.nodes.size()), block.data()), 1);
    const std::string file = weq::test::ReadAll(MapAttr());
    // The written file is byte for byte the returned block.
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), block);
    const std::string log = LogText();
    EXPECT_NE(log.find("V21TO30 CreateCalcAttribute Start.\r\n"), std::string::npos);
    EXPECT_NE(log.find("V21TO30 V21TO30_CreateCalcAttribute returns OK \r\n"), std::string::npos);
}

TEST_F(DerivationTest, LinksBeyondTheNameFileGiveZeroWithoutARead) {
    WriteStar({1, 1, 1});
    // With two records left, the link count is 2, so slot 2 is out of range.
    fs::resize_file(Folder("net") + "/linkname.dat", 30 * 2);  // link 2 has no name record
    for (auto variant : {V21TO30_SUB_CreateCalcAttributeMem, V21TO30_SUB_CreateCalcAttributeFile}) {
        int32_t result = 0;
        const std::vector<uint8_t> block = Derive(variant, &result);
        EXPECT_EQ(result, 1);
        // Slot 3 has no link at all and gives 0 as well.
        EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 4), (std::vector<uint8_t>{1, 1, 0, 0}));
    }
}

TEST_F(DerivationTest, ShortNodeLinkFileFailsBothVariantsAndWritesNothing) {
    WriteStar({1, 2});
    // Three nodes but only two records: the in-memory read of the whole file fails, and the file
    // variant fails at the third record.
    fs::resize_file(Folder("net") + "/nodelink.idx", 32 * 2);
    // Prefilled with 0x55 to show that the entry point zeroes the block after both variants fail.
    std::vector<uint8_t> block(8 * net_.nodes.size(), 0x55);
    EXPECT_EQ(V21TO30_CreateCalcAttribute(&object_, static_cast<int32_t>(net_.nodes.size()), block.data()), 0);
    EXPECT_EQ(block, std::vector<uint8_t>(block.size(), 0));
    EXPECT_FALSE(fs::exists(MapAttr()));
    const std::string log = LogText();
    EXPECT_NE(log.find("[File Error in V21TO30_SUB_CreateCalcAttributeMem] Can't read the NodeLinkIndex file ("),
              std::string::npos);
    EXPECT_NE(log.find("[File Error in V21TO30_SUB_CreateCalcAttributeFile] Can't read the NodeLinkIndex file at "
                       "rec=2 !"),
              std::string::npos);
    EXPECT_NE(log.find("V21TO30 V21TO30_CreateCalcAttribute returns ERROR \r\n"), std::string::npos);
}

// With no nodes there is no loop work, yet the result is 1 and the file exists.
TEST_F(DerivationTest, NoNodesGiveAnEmptyFile) {
    WriteStar({1});
    std::vector<uint8_t> block(8, 0);
    EXPECT_EQ(V21TO30_CreateCalcAttribute(&object_, 0, block.data()), 1);
    ASSERT_TRUE(fs::exists(MapAttr()));
    EXPECT_EQ(fs::file_size(MapAttr()), 0u);
}

TEST_F(DerivationTest, FailedWriteKeepsTheDerivedBlock) {
    WriteStar({1, 2, 3});
    // A directory at the file's path makes the replacement fail.
    fs::create_directories(MapAttr());  // cannot be created as a file
    std::vector<uint8_t> block(8 * net_.nodes.size(), 0);
    EXPECT_EQ(V21TO30_CreateCalcAttribute(&object_, static_cast<int32_t>(net_.nodes.size()), block.data()), 0);
    // Node 0's classes 1, 2 and 3 still read 1, 1, 0 after the failed write.
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 3), (std::vector<uint8_t>{1, 1, 0}));
    EXPECT_NE(LogText().find("Can't write the CalcAttribute file (" + MapAttr() + ") !\r\n"), std::string::npos);
    EXPECT_NE(LogText().find("V21TO30 V21TO30_CreateCalcAttribute returns ERROR \r\n"), std::string::npos);
}

TEST_F(DerivationTest, LoaderDerivesOnlyWhenNodeAttributesExist) {
    WriteStar({1, 3});
    LibObject *o = &object_;
    // Without nodeattr.dat the loader must not run the derivation.
    fs::remove(Folder("net") + "/nodeattr.dat");
    // Loads with mode flag 0x1000 and prints the log on failure.
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1) << LogText();
    EXPECT_FALSE(fs::exists(MapAttr()));
    EXPECT_EQ(o->lpCalcAttribute[0], 0x80);  // zero attributes, usable slot
    EXPECT_EQ(o->lpNodeAttribute[0], 0);
    // Unloads so the next test starts without a loaded network.
    DDIJ_UnloadRoadNetworks(o);
}

}  // namespace
}  // namespace kvr::test
