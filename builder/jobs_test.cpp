/*
 * Runs the builder's entries against a generated 100-point network, with the progress dialog calls
 * replaced by recording functions. The tests check when the dialog opens, which progress marks are
 * made, how cancelling fails Path Two and where errors are reported. SetUp points g_dialog at the
 * fixture's FakeDialog and installs kFakeCalls. OpenModal then runs the job at once on the test's
 * thread, and every bar, text and enable call is recorded in dialog_. Bar switches to cancelled at
 * the chosen index, and from then on it and Message answer 0.
 */
#include "builder/jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/builder_test.h"
#include "formats/network_files.h"
#include "testing/netgen.h"

namespace kvr::test {
namespace {

// A stand-in for the progress dialog that runs the job at once, records every
// report, and answers Cancel from a chosen bar position on.
struct FakeDialog {
    int opened = 0;
    std::string caption;
    std::vector<float> bars;
    std::vector<std::string> texts;
    // From this bar index on, every Bar and Message call answers 0; -1 never cancels.
    int cancel_at_bar = -1;  // index into bars
    bool cancelled = false;
    std::vector<int> enables;
};
// The plain functions below reach the fixture's recorder only through this pointer, which SetUp
// sets.
FakeDialog *g_dialog = nullptr;

// Runs the job synchronously and passes its result on as the dialog's.
int32_t OpenModal(HWND owner, const char *caption, int32_t, WeqModalCallBack job, void *data, char *buffer) {
    ++g_dialog->opened;
    g_dialog->caption = caption;
    return job(owner, data, buffer);
}
int32_t Message(const char *text) {
    g_dialog->texts.push_back(text ? text : "");
    return g_dialog->cancelled ? 0 : 1;
}
int32_t Bar(float position) {
    // Checked before the push, so cancel_at_bar = 0 cancels the very first mark.
    if (static_cast<int>(g_dialog->bars.size()) == g_dialog->cancel_at_bar) g_dialog->cancelled = true;
    g_dialog->bars.push_back(position);
    return g_dialog->cancelled ? 0 : 1;
}
// Records the 0 and 1 with which the owner is disabled and then enabled around each dialog run.
int32_t Enable(HWND, int32_t enable) {
    g_dialog->enables.push_back(enable);
    return 1;
}
const DialogCalls kFakeCalls = {OpenModal, Message, Bar, Enable};

class JobsTest : public BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        g_dialog = &dialog_;
        SetDialogCallsForTest(&kFakeCalls);
        netgen::Options options;
        options.points = 100;
        net_ = netgen::Generate(options);
        // Work files from the generated network let Path Two run on its own.
        netgen::WriteWorkFiles(net_, options, folder_);
    }
    // Each settings file has [SYSTEM] BUILDMETHOD=M followed by the given lines.
    void Settings(const std::string &system) { WriteSettings("[SYSTEM]\r\nBUILDMETHOD=M\r\n" + system); }
    bool WorkFilesThere() const { return Exists(kNodeStoreFile) && Exists(kLinkStoreFile); }

    FakeDialog dialog_;
    netgen::Network net_;
};

TEST_F(JobsTest, SilentModeFollowsTheSettingsAndPersists) {
    Settings("SILENTMODE=1\r\n");
    EXPECT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini_.c_str()), 1) << Log();
    EXPECT_EQ(dialog_.opened, 0);
    EXPECT_TRUE(IsSilent());
    // A later call without settings stays silent.
    EXPECT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, nullptr), 0);
    EXPECT_EQ(dialog_.opened, 0);
    EXPECT_TRUE(LogHas("[No build settings file is given !][Parameter Error]"));
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());

    // Path One entries always show the dialog and leave the state alone.
    EXPECT_EQ(RunBuildEntry(BuildEntry::kPathOneKvr, nullptr, ini_.c_str()), 0);
    EXPECT_EQ(dialog_.opened, 1);
    EXPECT_EQ(dialog_.caption, kBuilderCaption);
    EXPECT_TRUE(IsSilent());
    EXPECT_TRUE(dialog_.bars.empty());  // silent steps report no progress
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());

    // SILENTMODE=2 is not silent, and clears the state.
    Settings("SILENTMODE=2\r\n");
    EXPECT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini_.c_str()), 1) << Log();
    EXPECT_EQ(dialog_.opened, 2);
    EXPECT_FALSE(IsSilent());
    // One disable/enable pair for the Path One run above and one for this run.
    EXPECT_EQ(dialog_.enables, (std::vector<int>{0, 1, 0, 1}));
    // The marks from the second 0.3 to the first 0.8 are made inside the compile step, between
    // PathTwoSteps' own 0.3 and 0.8. After them come 0.825, 0.85, 0.9 and a single 0.95.
    const std::vector<float> marks = {0.3f, 0.3f, 0.35f, 0.4f, 0.5f, 0.55f, 0.6f, 0.65f, 0.7f,
                                      0.75f, 0.8f, 0.8f, 0.825f, 0.85f, 0.9f, 0.95f};
    EXPECT_EQ(dialog_.bars, marks);
    EXPECT_NE(std::find(dialog_.texts.begin(), dialog_.texts.end(), "Creating the Road Networks(M)..."),
              dialog_.texts.end());
}

TEST_F(JobsTest, CancelAtAnyMarkFailsPathTwo) {
    Settings("");
    // In the 16 marks above, index 0 is the first 0.3, 9 is 0.75, 12 is 0.825 and 15 is the final
    // 0.95. Cancelling at 15 therefore fails a run whose steps all succeeded.
    for (int at : {0, 1, 4, 9, 12, 15}) {
        // Resetting the object in place keeps g_dialog pointing at it.
        dialog_ = FakeDialog{};
        dialog_.cancel_at_bar = at;
        EXPECT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini_.c_str()), 0) << at;
        EXPECT_EQ(dialog_.bars.back(), 0.95f) << at;  // the later marks are still made
        if (at < 9) {
            EXPECT_FALSE(Exists(kMapCalcFile)) << at;
        }
    }
    // Path Two never deletes the work files, so they survive every cancelled run.
    EXPECT_TRUE(WorkFilesThere());
}

TEST_F(JobsTest, FullBuildWithoutPathOneEndsInErrorAndKeepsTheWorkFiles) {
    Settings("SILENTMODE=1\r\nFORMAT=MSR\r\n");
    // Path One fails here, so the run stops before Path Two and the work files stay.
    EXPECT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("Building Road Networks Start. \r\n"));
    EXPECT_TRUE(LogHas("Path One Start (MSR format) \r\n"));
    EXPECT_TRUE(LogHas("End Error.\r\n"));
    EXPECT_FALSE(LogHas("Path Two Start. "));
    EXPECT_TRUE(WorkFilesThere());
    // The silent state from the first call carries over, so the missing settings are logged and no
    // dialog opens.
    EXPECT_EQ(RunBuildEntry(BuildEntry::kFullMsr, nullptr, nullptr), 0);  // still silent, no settings
    EXPECT_EQ(dialog_.opened, 0);
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
}

TEST_F(JobsTest, DialogReportsShowBoxesWithoutAnOwner) {
    Settings("");
    weq::test::WriteText(folder_ + "/" + kLinkStoreFile, std::string(48, '\0') + std::string(48, '\0'));
    // Answers the one message box the run shows under the dialog.
    plat::uitest::AnswerMessageBoxes({plat::IDOK});
    // Two zero-coded sections only: every road point is killed, too few nodes.
    EXPECT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini_.c_str()), 0);
    auto boxes = plat::uitest::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "データエラー");
    // 0x2010 combines the Windows MB_TASKMODAL and MB_ICONERROR values.
    EXPECT_EQ(boxes[0].style, 0x2010u);
}

}  // namespace
}  // namespace kvr::test
