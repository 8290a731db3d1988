/*
 * Tests the file and folder choosers through a dialog responder that answers each dialog with a
 * fixed name or with Cancel. The responder records what the dialog was shown: the request, whether
 * the file-name and file-type controls were hidden, and three label texts. The fixture provides a
 * temporary folder root_ for INI files. The cases cover choosing the filter index, the flags and
 * seeding of each form, what Cancel leaves behind, remembering choices in an INI file, and how the
 * folder chooser turns its answer into a folder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "WEQ40.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "platform/ui_driver.h"
#include "utility/file_dialogs.h"
#include "utility/library_strings.h"
#include "testing/temp_folders.h"

namespace {

namespace ui = plat::uitest;

using SelectEx = int32_t (*)(HWND, const char *, char *, const char *, const char *, const char *);
using SelectIni = int32_t (*)(HWND, const char *, const char *, const char *, const char *, const char *,
                              const char *, const char *, const char *, const char *);

class FileDialogTest : public weq::test::TempFoldersTest {
protected:
    // Answers every dialog with `answer` and keeps what the dialog showed.
    void Answer(std::optional<std::string> answer) {
        // Each call replaces the responder, so every case sets its answer before calling; nullopt
        // stands for Cancel.
        plat::SetFileDialogResponder([this, answer](const plat::FileDialogRequest &request) {
            seen_ = request;
            // True only when the file-name edit, its combo and the file-type combo are all
            // invisible.
            hidden_file_controls_ = !ui::IsVisible(request.dialog, plat::kFileNameEditId) &&
                                    !ui::IsVisible(request.dialog, plat::kFileNameComboId) &&
                                    !ui::IsVisible(request.dialog, plat::kFileTypeComboId);
            look_in_label_ = ui::ControlText(request.dialog, plat::kLookInLabelId);
            name_label_ = ui::ControlText(request.dialog, plat::kFileNameLabelId);
            folder_label_ = ui::ControlText(request.dialog, plat::kFileTypeLabelId);
            return answer;
        });
    }
    // The library's stock filter list: the tests expect five pairs, with "*.*" first, "*.csv"
    // second, "*.dat" fourth and "*.txt" fifth.
    const char *Filter() const { return weq::LibraryString(weq::kStringFileFilter); }
    ui::ScopedUi scoped_;
    plat::FileDialogRequest seen_{};
    bool hidden_file_controls_ = false;
    std::string look_in_label_, name_label_, folder_label_;
};

TEST(FilterIndex, FirstOccurrenceOfThePatternDecides) {
    const char *filter = weq::LibraryString(weq::kStringFileFilter);
    struct Case {
        const char *pattern;
        int index;
    } cases[] = {{"*.csv", 2}, {"*.*", 1}, {"*.dat", 4}, {"*.txt", 5}, {"*.xyz", 1}, {"", 1}, {nullptr, 1}};
    for (const Case &c : cases) EXPECT_EQ(weq::FilterIndexOf(filter, c.pattern), c.index) << c.pattern;
    EXPECT_EQ(weq::FilterIndexOf("A|*.a|B|*.b|", "*.b"), 2);
    EXPECT_EQ(weq::FilterIndexOf(nullptr, "*.b"), 1);
}

TEST_F(FileDialogTest, EachFormHasItsFlags) {
    struct Case {
        SelectEx select;
        DWORD flags;
    } cases[] = {{WEQ_SelectInputFileNameEx, 0x881820},
                 {WEQ_SelectOutputFileNameEx, 0x880826},
                 {WEQ_SelectFileName, 0x882824},
                 {WEQ_SelectInOutFileNameEx, 0x882824}};
    for (const Case &c : cases) {
        Answer(std::string("/data/out/chosen.csv"));
        // The trailing blank bytes must be stripped before the path is split, or the dialog would
        // not be shown "road.csv".
        char path[260] = "/data/in/road.csv \x81\x40 ";
        EXPECT_EQ(c.select(nullptr, "Pick", path, Filter(), "*.csv", "Take it"), 1);
        EXPECT_STREQ(path, "/data/out/chosen.csv");
        EXPECT_EQ(seen_.flags, c.flags);
        EXPECT_TRUE(seen_.save);
        EXPECT_EQ(seen_.title, "Pick");
        EXPECT_EQ(seen_.initial_dir, "/data/in");
        EXPECT_EQ(seen_.file, "road.csv");
        // "*.csv" lies in the second filter pair.
        EXPECT_EQ(seen_.filter_index, 2u);
        EXPECT_EQ(seen_.ok_text, "Take it");
        EXPECT_EQ(seen_.default_ext, "");
        ASSERT_EQ(seen_.filters.size(), 5u);
        EXPECT_EQ(seen_.filters[1], std::make_pair(std::string("CSV file(*.csv)"), std::string("*.csv")));
    }
}

TEST_F(FileDialogTest, EmptyPathOpensOnThePatternAndCancelKeepsTheTrimmedPath) {
    Answer(std::nullopt);
    char path[260] = "";
    // An empty path has no file part, so the dialog opens on the pattern.
    EXPECT_EQ(WEQ_SelectInputFileNameEx(nullptr, "t", path, Filter(), "*.*", nullptr), 0);
    EXPECT_EQ(seen_.file, "*.*");
    EXPECT_EQ(seen_.filter_index, 1u);
    EXPECT_EQ(seen_.ok_text, "&Save");  // no caption given: the dialog's own
    std::strcpy(path, "/data/x/file.dat   ");
    // "*.none" is not in the list, so the index is 1; Cancel still leaves the path trimmed in
    // place.
    EXPECT_EQ(WEQ_SelectOutputFileNameEx(nullptr, "t", path, Filter(), "*.none", "OK"), 0);
    EXPECT_STREQ(path, "/data/x/file.dat");
    EXPECT_EQ(seen_.filter_index, 1u);
    // A path without a folder opens in the dialog's own folder.
    std::strcpy(path, "only.txt");
    // Without a folder, the file name alone seeds the dialog, and "*.txt" selects the fifth pair.
    EXPECT_EQ(WEQ_SelectFileName(nullptr, "t", path, Filter(), "*.txt", "OK"), 0);
    EXPECT_EQ(seen_.file, "only.txt");
    EXPECT_EQ(seen_.filter_index, 5u);
}

TEST_F(FileDialogTest, IniFormsRememberFolderAndFileOnlyOnOk) {
    const std::string ini = root_ + "/app.ini";
    struct Case {
        SelectIni select;
        DWORD flags;
    } cases[] = {{WEQ_SelectInputFileName, 0x881820},
                 {WEQ_SelectOutputFileName, 0x880826},
                 {WEQ_SelectInOutFileName, 0x882824}};
    for (const Case &c : cases) {
        // Each form starts without an INI file, so its first dialog opens on the bare pattern.
        std::filesystem::remove(ini);
        Answer(root_ + "/maps/road.csv");
        EXPECT_EQ(c.select(nullptr, "t", ini.c_str(), "DIR", "Folder", "FILE", "Name", Filter(), "*.csv", "Use"), 1);
        EXPECT_EQ(seen_.flags, c.flags);
        EXPECT_EQ(seen_.file, "*.csv");
        const std::string written = weq::test::ReadAll(ini);
        EXPECT_NE(written.find("Folder=" + root_ + "/maps\r\n"), std::string::npos) << written;
        EXPECT_NE(written.find("Name=road.csv\r\n"), std::string::npos) << written;

        // The second call is cancelled: it must open where the first call chose and leave the INI
        // unchanged byte for byte.
        Answer(std::nullopt);
        EXPECT_EQ(c.select(nullptr, "t", ini.c_str(), "DIR", "Folder", "FILE", "Name", Filter(), "*.csv", "Use"), 0);
        EXPECT_EQ(seen_.initial_dir, root_ + "/maps");
        EXPECT_EQ(seen_.file, "road.csv");
        EXPECT_EQ(weq::test::ReadAll(ini), written);
    }
}

TEST_F(FileDialogTest, FolderChooserHidesTheFileControls) {
    // The folder chooser is answered with a name inside the chosen folder; only the folder part
    // comes back, and the dialog starts in the trimmed start folder.
    Answer(std::string("/data/new/*._?_"));
    char dir[260] = "/data/net  \x81\x40";
    EXPECT_EQ(WEQ_SelectDirNameEx(nullptr, "Folder", dir), 1);
    EXPECT_STREQ(dir, "/data/new");
    EXPECT_FALSE(seen_.save);
    EXPECT_EQ(seen_.flags, 0x882924u);
    EXPECT_EQ(seen_.initial_dir, "/data/net");
    EXPECT_EQ(seen_.file, "*._?_");
    ASSERT_EQ(seen_.filters.size(), 1u);
    EXPECT_EQ(seen_.filters[0], std::make_pair(std::string("special(*._?_)"), std::string("*._?_")));
    EXPECT_EQ(seen_.ok_text, "&OK");
    EXPECT_TRUE(hidden_file_controls_);
    EXPECT_EQ(look_in_label_, "ﾌｫﾙﾀﾞ(&I):");
    EXPECT_EQ(name_label_, "現在のﾌｫﾙﾀﾞ:");
    EXPECT_EQ(folder_label_, "/data/net");

    struct Case {
        const char *answer;
        const char *folder;
    } cases[] = {{"/*._?_", "/"}, {"D:\\*._?_", "D:"}, {"D:\\maps\\*._?_", "D:\\maps"}, {"/a/b/c", "/a/b"}};
    for (const Case &c : cases) {
        Answer(std::string(c.answer));
        std::strcpy(dir, "/start");
        EXPECT_EQ(WEQ_SelectDirNameEx(nullptr, "Folder", dir), 1);
        EXPECT_STREQ(dir, c.folder) << c.answer;
    }
    // Cancel returns 0 with the start folder trimmed in place.
    Answer(std::nullopt);
    std::strcpy(dir, "/kept   ");
    EXPECT_EQ(WEQ_SelectDirNameEx(nullptr, "Folder", dir), 0);
    EXPECT_STREQ(dir, "/kept");
}

// A null owner falls to the active window, the INI is rewritten only on OK, and a null folder
// returns 0.
TEST_F(FileDialogTest, FolderChooserIsOwnedByTheActiveWindowAndWritesTheIniOnOk) {
    HWND active = plat::CreateWindowEx(0, "Plain", "", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                       nullptr, nullptr, nullptr);
    plat::SetActiveWindow(active);
    const std::string ini = root_ + "/dirs.ini";
    weq::test::WriteText(ini, "[PATH]\r\nNet=/old/net\r\n");
    Answer(std::nullopt);
    EXPECT_EQ(WEQ_SelectDirName(nullptr, "t", ini.c_str(), "PATH", "Net"), 0);
    EXPECT_EQ(seen_.owner, active);
    EXPECT_EQ(seen_.initial_dir, "/old/net");
    EXPECT_EQ(weq::test::ReadAll(ini), "[PATH]\r\nNet=/old/net\r\n");
    Answer(std::string("/new/net/*._?_"));
    EXPECT_EQ(WEQ_SelectDirName(nullptr, "t", ini.c_str(), "PATH", "Net"), 1);
    EXPECT_EQ(weq::test::ReadAll(ini), "[PATH]\r\nNet=/new/net\r\n");
    EXPECT_EQ(WEQ_SelectDirNameEx(nullptr, "t", nullptr), 0);
}

}  // namespace
