// Generated work files through a silent Path Two, decoded and compared with the
// generator's expected graph.
#include <gtest/gtest.h>

#include "testing/builder_test.h"
#include "builder/jobs.h"
#include "formats/network_files.h"
#include "testing/netgen.h"

namespace kvr::test {
namespace {

using netgen::Defect;

// One generated case: the name used in the test id, the code length, the defect the generator
// plants, and the number of points.
struct Variant {
    const char *name;
    int32_t code_length;
    Defect defect;
    int64_t points;
};

class PathTwoEndToEnd : public BuilderTest, public ::testing::WithParamInterface<Variant> {
protected:
    // Generates with a fixed seed, so each variant yields the same network on every run. It then
    // writes the work files into folder_ and points ini_ at the settings written there.
    netgen::Network Prepare(const Variant &v) {
        netgen::Options options;
        options.seed = 7;
        options.points = v.points;
        options.codeLength = v.code_length;
        options.defect = v.defect;
        netgen::Network net = netgen::Generate(options);
        EXPECT_TRUE(netgen::WriteWorkFiles(net, options, folder_));
        ini_ = netgen::SettingsPath(folder_);
        return net;
    }

    // Decodes the built files and reports at most ten decode problems, then a size mismatch, then
    // only the first differing entry, so a broken build gives a short failure.
    void ExpectGraph(const netgen::Network &net, int32_t code_length) {
        netgen::DecodedNetwork got = netgen::DecodeNetwork(folder_, code_length);
        for (size_t i = 0; i < got.problems.size() && i < 10; ++i) ADD_FAILURE() << got.problems[i];
        ASSERT_EQ(got.graph.size(), net.expected.size()) << Log();
        for (size_t i = 0; i < got.graph.size(); ++i) {
            if (got.graph[i] != net.expected[i]) {
                ADD_FAILURE() << "first difference: built " << netgen::ExpectedLine(got.graph[i]) << " expected "
                              << netgen::ExpectedLine(net.expected[i]);
                break;
            }
        }
    }
};

TEST_P(PathTwoEndToEnd, BuildsTheExpectedGraph) {
    const Variant &v = GetParam();
    netgen::Network net = Prepare(v);
    ASSERT_FALSE(net.buildFails);
    // Path Two must succeed without any box for every variant, including the defect variants,
    // which the generator marks as buildable.
    ASSERT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini_.c_str()), 1) << Log();
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
    ExpectGraph(net, v.code_length);
    // Every live record is a node or a link of the network.
    EXPECT_EQ(Size(kMapCalcFile) / sizeof(CalcNode) * sizeof(NodeLoc), Size(kMapLocFile));

    // Path Two runs again on the work files it left and builds the same network.
    std::string before = weq::test::ReadAll(folder_ + "/" + kMapCalcFile) +
                         weq::test::ReadAll(folder_ + "/" + kLinkIndexFile);
    // A second run over the work files left by the first must produce byte-identical calc and link
    // index files and the same graph.
    ASSERT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini_.c_str()), 1) << Log();
    EXPECT_EQ(weq::test::ReadAll(folder_ + "/" + kMapCalcFile) + weq::test::ReadAll(folder_ + "/" + kLinkIndexFile),
              before);
    ExpectGraph(net, v.code_length);
}

// Each test takes the variant's name as its suffix.
INSTANTIATE_TEST_SUITE_P(Variants, PathTwoEndToEnd,
                         ::testing::Values(Variant{"Plain14", 14, Defect::kNone, 900},
                                           Variant{"Plain18", 18, Defect::kNone, 2500},
                                           Variant{"PointAtZero", 14, Defect::kPointAtZero, 400},
                                           Variant{"MissingEnd", 18, Defect::kMissingEnd, 400},
                                           Variant{"FullSlots", 14, Defect::kFullSlots, 400},
                                           Variant{"TruncatedRecord", 14, Defect::kTruncatedRecord, 400}),
                         [](const auto &info) { return std::string(info.param.name); });

// Duplicate node or link codes must make Path Two fail without a map calc file and without a box,
// while the duplicate text still reaches the log.
TEST_F(BuilderTest, GeneratedDuplicatesFailTheBuildWithoutANetwork) {
    for (Defect defect : {Defect::kDuplicateNode, Defect::kDuplicateLink}) {
        netgen::Options options;
        options.points = 300;
        options.defect = defect;
        netgen::Network net = netgen::Generate(options);
        ASSERT_TRUE(net.buildFails);
        ASSERT_TRUE(netgen::WriteWorkFiles(net, options, folder_));
        EXPECT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, netgen::SettingsPath(folder_).c_str()), 0);
        EXPECT_FALSE(Exists(kMapCalcFile));
        EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
    }
    EXPECT_TRUE(LogHas("が重複しています。重複を取り除いてください。"));
}

}  // namespace
}  // namespace kvr::test
