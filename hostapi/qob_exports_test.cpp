// The host's file, folder and current-directory exports: what the choosers are
// asked, what lands in the caller's buffers on OK and Cancel, the current folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "KVRDIS40.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_driver.h"
#include "testing/temp_folders.h"
#include "testing/velmoran_log.h"

namespace {

namespace ui = plat::uitest;

// Each test gets temporary folders, a host window the exports are expected to name as the chooser
// owner, and the starting current folder, which TearDown restores.
class QobExports : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        host_ = plat::CreateWindowEx(0, "Host", "host", plat::WS_OVERLAPPEDWINDOW | plat::WS_VISIBLE, 0, 0, 300, 200,
                                     nullptr, nullptr, nullptr, nullptr);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        start_dir_ = here;
    }
    void TearDown() override {
        // QOB_ChDir moves the whole process, so later tests would otherwise start in a removed
        // temporary folder.
        ASSERT_EQ(chdir(start_dir_.c_str()), 0);
        TempFoldersTest::TearDown();
    }
    // Answers every chooser with `answer` and keeps what it was asked.
    void Answer(std::optional<std::string> answer) {
        // The responder keeps a copy of answer; std::nullopt acts as Cancel, and every request
        // shown is stored in seen_ and counted in shown_.
        plat::SetFileDialogResponder([this, answer](const plat::FileDialogRequest &request) {
            seen_ = request;
            ++shown_;
            return answer;
        });
    }
    std::string VelmoranLog() const { return kvr::test::VelmoranLogIn(CompanyLocal()); }

    ui::ScopedUi scoped_;
    HWND host_ = nullptr;
    plat::FileDialogRequest seen_{};
    int shown_ = 0;
    std::string start_dir_;
};

TEST_F(QobExports, FileDialogShowsTheFixedFiltersAndAnOkButton) {
    Answer(std::string("/data/out/road.csv"));
    char result[260] = "old";
    ASSERT_EQ(QOB_FileDlg("Pick", "/data/in", "a.csv", "*.csv", result), 1);
    EXPECT_STREQ(result, "/data/out/road.csv");
    EXPECT_EQ(seen_.owner, host_);
    EXPECT_EQ(seen_.title, "Pick");
    EXPECT_EQ(seen_.initial_dir, "/data/in");
    EXPECT_EQ(seen_.file, "a.csv");
    EXPECT_EQ(seen_.ok_text, "&OK");
    // The default pattern picks the matching filter, counted from 1: *.csv is the fourth; *.txt
    // below gives 5 and the unknown *.zzz falls back to 1.
    EXPECT_EQ(seen_.filter_index, 4u);
    const std::pair<std::string, std::string> filters[] = {
        {"全てのﾌｧｲﾙ(*.*)", "*.*"},     {"ﾜｰｸｽﾍﾟｰｽ(*.wor)", "*.wor"}, {"MapInfoﾃｰﾌﾞﾙ(*.tab)", "*.tab"},
        {"CSVﾌｧｲﾙ(*.csv)", "*.csv"}, {"ﾃｷｽﾄﾌｧｲﾙ(*.txt)", "*.txt"},
    };
    ASSERT_EQ(seen_.filters.size(), std::size(filters));
    for (size_t i = 0; i < std::size(filters); ++i) EXPECT_EQ(seen_.filters[i], filters[i]) << i;

    // An empty folder starts at the bare name in the current folder, not at the root.
    ASSERT_EQ(QOB_FileDlg("Pick", "", "b.txt", "*.txt", result), 1);
    // With an empty folder the combined path is the bare name, so the chooser starts in the
    // current folder.
    EXPECT_EQ(seen_.initial_dir, start_dir_);
    EXPECT_EQ(seen_.file, "b.txt");
    EXPECT_EQ(seen_.filter_index, 5u);

    Answer(std::nullopt);
    EXPECT_EQ(QOB_FileDlg("Pick", "/data/in", "a.csv", "*.zzz", result), 0);
    EXPECT_STREQ(result, "");
    EXPECT_EQ(seen_.filter_index, 1u);
}

TEST_F(QobExports, SelectFileNameKeepsThePathOnCancel) {
    Answer(std::nullopt);
    char path[260] = "/data/in/a.wor";
    // A caller's filter list uses '|' between names and patterns, unlike the fixed list.
    EXPECT_EQ(QOB_SelectFileName("T", path, "Work(*.wor)|*.wor|", "*.wor", "Go"), 0);
    EXPECT_STREQ(path, "/data/in/a.wor");
    EXPECT_EQ(seen_.ok_text, "Go");
    ASSERT_EQ(seen_.filters.size(), 1u);
    EXPECT_EQ(seen_.filters[0].second, "*.wor");

    Answer(std::string("/data/out/b.wor"));
    EXPECT_EQ(QOB_SelectFileName("T", path, "All|*.*|", "*.*", "Go"), 1);
    EXPECT_STREQ(path, "/data/out/b.wor");
    // On OK the chooser had been started from the earlier path split into folder and file.
    EXPECT_EQ(seen_.initial_dir, "/data/in");
    EXPECT_EQ(seen_.file, "a.wor");
}

TEST_F(QobExports, FolderIsTrimmedInPlaceAndTheChoiceCopied) {
    // The answer ends in a wildcard segment that the export drops; the folder's trailing bytes
    // after /data/net are trimmed in place before the chooser sees it.
    Answer(std::string("/data/new/*._?_"));
    char folder[260] = "/data/net  \x81\x40 ";
    char result[260] = "old";
    ASSERT_EQ(QOB_SetDirectoryEx("Folder", folder, result), 1);
    EXPECT_EQ(seen_.initial_dir, "/data/net");
    EXPECT_EQ(seen_.owner, host_);
    EXPECT_STREQ(folder, "/data/new");
    EXPECT_STREQ(result, "/data/new");

    // Cut to 255 bytes before the dialog opens; Cancel empties the result.
    Answer(std::nullopt);
    // 259 bytes go in, and only the first 255 remain in the caller's folder buffer after the call.
    std::string long_folder = "/" + std::string(258, 'd');
    std::strcpy(folder, long_folder.c_str());
    EXPECT_EQ(QOB_SetDirectoryEx("Folder", folder, result), 0);
    EXPECT_EQ(std::string(folder), long_folder.substr(0, 255));
    EXPECT_STREQ(result, "");
}

TEST_F(QobExports, CurrentFolderExports) {
    const std::string sub = root_ + "/sub";
    std::filesystem::create_directories(sub);
    ASSERT_EQ(QOB_ChDir(root_.c_str()), 1);
    EXPECT_EQ(QOB_DirectoryExists(sub.c_str()), 1);
    EXPECT_EQ(QOB_DirectoryExists((root_ + "/none").c_str()), 0);
    char buffer[256] = "untouched";
    // The test is still in root_: the check went in and came back.
    EXPECT_EQ(QOB_GetDir(3, buffer), 1);
    // Compared through canonical so the root still matches when it is reached through a link.
    EXPECT_EQ(std::filesystem::path(buffer), std::filesystem::canonical(root_));
    EXPECT_EQ(QOB_ChDir((root_ + "/none").c_str()), 0);
    // Drives other than 3, including 0 and the out-of-range 27, still return 1 and leave the
    // buffer as it was.
    for (int drive : {0, 1, 4, 26, 27}) {
        std::strcpy(buffer, "untouched");
        EXPECT_EQ(QOB_GetDir(drive, buffer), 1) << drive;
        EXPECT_STREQ(buffer, "untouched") << drive;
    }
    ASSERT_EQ(QOB_ChDir(sub.c_str()), 1);
    EXPECT_EQ(QOB_GetDir(3, buffer), 1);
    EXPECT_EQ(std::filesystem::path(buffer), std::filesystem::canonical(sub));
}

TEST_F(QobExports, WaitTimeIsUnsupported) {
    EXPECT_EQ(QOB_WaitTime(), 0);
    // Exactly one message box and one beep, both with the hand icon.
    ASSERT_EQ(ui::MessageBoxJournal().size(), 1u);
    const ui::MessageBoxRecord box = ui::MessageBoxJournal()[0];
    EXPECT_EQ(box.owner, host_);
    EXPECT_EQ(box.text, "QOB_WaitTimeは現在サポートされていません！");
    EXPECT_EQ(box.caption, "残念ですなぁ");
    EXPECT_EQ(box.style, plat::MB_ICONHAND);
    EXPECT_EQ(ui::Beeps(), std::vector<UINT>{plat::MB_ICONHAND});
}

TEST_F(QobExports, OpeningDialogAndVersionNeedNoWindow) {
    EXPECT_EQ(QOB_KVROpeningDlg("Product", "1.0", "", "", "", "/none.bmp", 10), 1);
    // Only the host window exists, so the opening call created none.
    EXPECT_EQ(ui::TopLevelWindows().size(), 1u);
    EXPECT_EQ(QOB_GetLibVersion(), 4000);
    EXPECT_EQ(QOBV2_GetLibVersion(), 4000);
}

TEST_F(QobExports, MissingBuffersAreRefusedWithALogLine) {
    Answer(std::string("/x"));
    char buffer[260] = "kept";
    EXPECT_EQ(QOB_SetDirectoryEx("t", nullptr, buffer), 0);
    EXPECT_EQ(QOB_SetDirectoryEx("t", buffer, nullptr), 0);
    EXPECT_EQ(QOB_FileDlg("t", "/a", "b", "*.*", nullptr), 0);
    EXPECT_EQ(QOB_SelectFileName("t", nullptr, "All|*.*|", "*.*", "OK"), 0);
    EXPECT_EQ(QOB_DirectoryExists(nullptr), 0);
    EXPECT_EQ(QOB_ChDir(nullptr), 0);
    EXPECT_EQ(QOB_GetDir(3, nullptr), 0);
    // No chooser was shown for any missing argument, and the buffer passed alongside a null keeps
    // its text.
    EXPECT_EQ(shown_, 0);
    EXPECT_STREQ(buffer, "kept");
    const std::string log = VelmoranLog();
    // Each refusing export leaves its own name in the log.
    for (const char *name : {"QOB_SetDirectoryEx", "QOB_FileDlg", "QOB_SelectFileName", "QOB_DirectoryExists",
                             "QOB_ChDir", "QOB_GetDir"})
        EXPECT_NE(log.find(name), std::string::npos) << name;
}

}  // namespace
