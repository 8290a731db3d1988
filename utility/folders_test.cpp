/*
 * Tests the folder exports. The existence test is run on several forms of path and must leave the
 * current folder alone. MakeDir must create every missing level. RemoveDir must delete a whole
 * tree without following links and leave the current folder at the parent. CopyDir must copy a
 * tree into a new folder. Trees are built with std::filesystem and compared through Snapshot.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "WEQ40.h"
#include "testing/temp_folders.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder; the current folder is put back
// afterwards, since the deletion moves it.
class Folders : public weq::test::TempFolderTest {
protected:
    void SetUp() override {
        // Saved before the base set-up, so the folder restored is the one the test began in.
        saved_cwd_ = fs::current_path();
        TempFolderTest::SetUp();
    }
    void TearDown() override {
        // Put back before the base teardown, since several tests leave the current folder inside
        // the temporary tree.
        fs::current_path(saved_cwd_);
        TempFolderTest::TearDown();
    }

    std::string At(const std::string &relative) const { return root_ + "/" + relative; }
    void File(const std::string &relative, const std::string &text = "x") {
        // Parent folders are made first, so one call can place a file at any depth.
        fs::create_directories(fs::path(At(relative)).parent_path());
        std::ofstream(At(relative), std::ios::binary) << text;
    }
    // Every file and folder under dir with the contents of the files.
    static std::map<std::string, std::string> Snapshot(const std::string &dir) {
        std::map<std::string, std::string> out;
        for (const auto &e : fs::recursive_directory_iterator(dir)) {
            // Keys are relative to dir, so two trees of the same shape under different roots give
            // equal maps.
            const std::string key = fs::relative(e.path(), dir).string();
            if (e.is_directory()) {
                out[key] = "<dir>";
            } else {
                std::ifstream in(e.path(), std::ios::binary);
                out[key] = std::string(std::istreambuf_iterator<char>(in), {});
            }
        }
        return out;
    }

    fs::path saved_cwd_;
};

TEST_F(Folders, ExistenceTestLeavesTheCurrentFolderAlone) {
    fs::create_directories(At("表/sub"));
    File("plain.txt");
    const fs::path before = fs::current_path();
    struct Case {
        std::string path;
        int32_t result;
    } cases[] = {
        {root_, 1},
        {At("表/sub"), 1},
        {At("表\\sub"), 1},
        {At("表/sub/"), 1},
        {At("plain.txt"), 0},
        {At("missing"), 0},
        {"", 0},
    };
    // Backslashes and a trailing separator are accepted; a plain file, a missing path and an empty
    // string give 0.
    for (const Case &c : cases) EXPECT_EQ(WEQ_IsDirExist(c.path.c_str()), c.result) << c.path;
    EXPECT_EQ(WEQ_IsDirExist(nullptr), 0);
    EXPECT_EQ(fs::current_path(), before);
}

TEST_F(Folders, MakeDirCreatesEveryMissingLevel) {
    EXPECT_NE(WEQ_MakeDir(At("a/b/c").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(At("a/b/c")));
    // A folder that already exists gives exactly 1, whether it is the deepest level or a parent.
    EXPECT_EQ(WEQ_MakeDir(At("a/b/c").c_str()), 1);
    EXPECT_EQ(WEQ_MakeDir(At("a/b").c_str()), 1);
    EXPECT_NE(WEQ_MakeDir(At("a/d/").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(At("a/d")));
}

TEST_F(Folders, MakeDirSplitsOnlyAtRealSeparators) {
    // 表 is 0x95 0x5C: its trail byte is no separator, so no folder "\x95" appears.
    EXPECT_NE(WEQ_MakeDir((root_ + "\\表\\データ\\sub").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(At("表/データ/sub")));
    // The three entries are the three levels made, with nothing beside them.
    EXPECT_EQ(Snapshot(root_).size(), 3u);
}

TEST_F(Folders, MakeDirOfARelativeNameStopsAtTheFirstLevel) {
    fs::current_path(root_);
    EXPECT_NE(WEQ_MakeDir("single"), 0);
    // Relative names resolve against the current folder, here root_, and "x/y" makes x before y.
    EXPECT_NE(WEQ_MakeDir("x/y"), 0);
    EXPECT_TRUE(fs::is_directory(At("single")));
    EXPECT_TRUE(fs::is_directory(At("x/y")));
}

TEST_F(Folders, MakeDirFailsWhereAFolderCannotBe) {
    File("file");
    // A file where a parent folder would go makes the whole path fail, and a path naming the file
    // itself is no folder either.
    EXPECT_EQ(WEQ_MakeDir(At("file/sub").c_str()), 0);
    EXPECT_EQ(WEQ_MakeDir(At("file").c_str()), 0);
    EXPECT_EQ(WEQ_MakeDir(""), 0);
    EXPECT_EQ(WEQ_MakeDir(nullptr), 0);
    // A single name of 300 bytes is expected to fail.
    EXPECT_EQ(WEQ_MakeDir((root_ + "/" + std::string(300, 'n')).c_str()), 0);
}

TEST_F(Folders, RemoveDirDeletesTheTreeAndStaysAtItsParent) {
    File("keep/sibling.txt");
    // Names that sort before '.' are removed as well, and so is the empty folder.
    File("tree/!a.txt");
    File("tree/-b/c.txt");
    File("tree/x/y/z.dat");
    fs::create_directories(At("tree/empty"));
    EXPECT_EQ(WEQ_RemoveDir(At("tree").c_str()), 1);
    EXPECT_FALSE(fs::exists(At("tree")));
    EXPECT_TRUE(fs::exists(At("keep/sibling.txt")));
    // After removal the current folder is the parent of the removed tree.
    EXPECT_EQ(fs::current_path(), fs::path(root_));
}

TEST_F(Folders, RemoveDirNeverLeavesTheTreeThroughALink) {
    File("outside/precious.txt");
    File("tree/a.txt");
    fs::create_directory_symlink(At("outside"), At("tree/link"));
    fs::create_symlink(At("outside/precious.txt"), At("tree/file_link"));
    // The folder link and the file link inside the tree are both removed as links, and what they
    // point to stays.
    EXPECT_EQ(WEQ_RemoveDir(At("tree").c_str()), 1);
    EXPECT_FALSE(fs::exists(At("tree")));
    EXPECT_TRUE(fs::exists(At("outside/precious.txt")));

    // A link given as the folder itself is refused.
    fs::create_directory_symlink(At("outside"), At("alias"));
    EXPECT_EQ(WEQ_RemoveDir(At("alias").c_str()), 0);
    EXPECT_TRUE(fs::exists(At("outside/precious.txt")));
}

TEST_F(Folders, RemoveDirOfARelativePathRemovesThatFolder) {
    File("work/tree/a.txt");
    // With the current folder at work, the relative "tree" must name work/tree, so the outer
    // folder goes along with its same-named inner folder, and work itself stays.
    File("work/tree/tree/b.txt");
    fs::current_path(At("work"));
    EXPECT_EQ(WEQ_RemoveDir("tree"), 1);
    EXPECT_FALSE(fs::exists(At("work/tree")));
    EXPECT_TRUE(fs::is_directory(At("work")));
}

TEST_F(Folders, RemoveDirRefusesWhatIsNoFolder) {
    File("file.txt");
    File("dir/a.txt");
    for (const std::string &path : {At("missing"), At("file.txt"), At("dir/."), At("dir/.."),
                                    std::string("/"), std::string()}) {
        // "dir/." and "dir/.." are refused rather than resolved, the root "/" is never removed,
        // and none of these calls deletes a file.
        EXPECT_EQ(WEQ_RemoveDir(path.c_str()), 0) << path;
    }
    EXPECT_EQ(WEQ_RemoveDir(nullptr), 0);
    EXPECT_TRUE(fs::exists(At("file.txt")));
    EXPECT_TRUE(fs::exists(At("dir/a.txt")));
}

TEST_F(Folders, CopyDirCopiesTheWholeTree) {
    File("src/a.txt", "alpha");
    // The contents include a carriage return and newline pair and an empty file, so the copy must
    // keep bytes exactly.
    File("src/表/b.csv", "a,b\r\n");
    File("src/表/deep/c", "");
    fs::create_directories(At("src/empty"));
    EXPECT_EQ(WEQ_CopyDir(At("src").c_str(), At("dst").c_str()), 1);
    EXPECT_EQ(Snapshot(At("dst")), Snapshot(At("src")));

    EXPECT_EQ(WEQ_CopyDir(At("src/empty").c_str(), At("dst2").c_str()), 1);
    // A source with no entries yields just the new, empty target folder.
    EXPECT_TRUE(fs::is_empty(At("dst2")));
}

TEST_F(Folders, CopyDirIntoAnExistingFolderCopiesNothing) {
    File("src/a.txt");
    fs::create_directories(At("dst"));
    // An existing target fails at once and stays empty.
    EXPECT_EQ(WEQ_CopyDir(At("src").c_str(), At("dst").c_str()), 0);
    EXPECT_TRUE(fs::is_empty(At("dst")));
    EXPECT_EQ(WEQ_CopyDir(At("missing").c_str(), At("dst3").c_str()), 0);
    EXPECT_EQ(WEQ_CopyDir(nullptr, At("dst4").c_str()), 0);
    EXPECT_EQ(WEQ_CopyDir(At("src").c_str(), ""), 0);
}

}  // namespace
