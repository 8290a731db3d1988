// Path Two under the toolkit's progress dialog, driven headless.
#include <gtest/gtest.h>

#include "testing/builder_test.h"
#include "builder/jobs.h"
#include "formats/network_files.h"
#include "testing/netgen.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

namespace ui = plat::uitest;

class DialogRunTest : public BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        SetDialogCallsForTest(nullptr);  // the toolkit's dialog
        options_.points = 200;
        net_ = netgen::Generate(options_);
        ASSERT_TRUE(netgen::WriteWorkFiles(net_, options_, folder_));
        WriteSettings("[SYSTEM]\r\nBUILDMETHOD=M\r\n");
    }
    netgen::Options options_;
    netgen::Network net_;
};

TEST_F(DialogRunTest, BuildsUnderTheDialog) {
    EXPECT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini_.c_str()), 1) << Log();
    EXPECT_GT(ui::ReportCount(ui::Reports::kProgress), 10);
    EXPECT_TRUE(ui::MessageBoxJournal().empty());
    netgen::DecodedNetwork got = netgen::DecodeNetwork(folder_, options_.codeLength);
    EXPECT_TRUE(got.problems.empty());
    EXPECT_EQ(got.graph, net_.expected);
}

TEST_F(DialogRunTest, CancelStopsTheBuild) {
    ui::PressAtReport(3, weq::kProgressCancelId, ui::Reports::kProgress);
    EXPECT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini_.c_str()), 0);
    EXPECT_FALSE(Exists(kMapCalcFile));
    EXPECT_TRUE(Exists(kNodeStoreFile) && Exists(kLinkStoreFile));
}

}  // namespace
}  // namespace kvr::test
