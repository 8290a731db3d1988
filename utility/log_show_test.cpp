// Showing a log in a program the caller names or in the text editor.
#include <filesystem>

#include "WEQ40.h"
#include "platform/ui_driver.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

class LogShowTest : public test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        bin_ = StubFolderOnPath();
    }
    static std::string Here() { return std::filesystem::current_path().string(); }

    std::string bin_;
    plat::uitest::ScopedUi ui_;
};

TEST_F(LogShowTest, ProgramTextIsFollowedDirectlyByThePath) {
    const std::string stub = test::MakeStub(bin_ + "/viewer");
    // The stub's folder holds a blank, so the program text quotes it.
    EXPECT_EQ(WEQ_ShowLocalLog("KvrLib", ("\"" + stub + "\" ").c_str()), 1);
    EXPECT_EQ(test::StubRecord(stub), Here() + "\n" + CompanyLocal() + "/KvrLib/20171124.log\n");
    EXPECT_TRUE(plat::uitest::Beeps().empty());

    // Without the blank the path is glued to the program name, which does not start.
    std::filesystem::create_directories(root_ + "/bin");
    const std::string plain = test::MakeStub(root_ + "/bin/viewer");
    EXPECT_EQ(WEQ_ShowCommonLog("KvrLib", plain.c_str()), 0);
    EXPECT_EQ(plat::uitest::Beeps(), std::vector<UINT>{0x10});
}

TEST_F(LogShowTest, WithoutProgramTheTextEditorOpensTheLog) {
    const std::string stub = test::MakeStub(bin_ + "/notepad.exe");
    EXPECT_EQ(WEQ_ShowLocalLog(nullptr, nullptr), 1);
    EXPECT_EQ(test::StubRecord(stub), Here() + "\n" + CompanyLocal() + "/20171124.log\n");
}

TEST_F(LogShowTest, UnreachableLogFolderShowsNothing) {
    std::filesystem::remove_all(local_);
    test::WriteText(local_, "not a folder");
    EXPECT_EQ(WEQ_ShowLocalLog("KvrLib", nullptr), 0);
    EXPECT_EQ(WEQ_ShowLocalLog("KvrLib", "viewer "), 0);
    EXPECT_TRUE(plat::uitest::Beeps().empty());
}

}  // namespace
}  // namespace weq
