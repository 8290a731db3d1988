/*
 * Tests the tree walk's exported forms against a small fixed tree built under a fresh temporary
 * folder. They cover counts of folders, files and matching files, and the depth-first listing with
 * each folder ahead of its contents. They also check that the expected count must equal the real
 * one, empty and missing roots, links, and the cutting of long paths. Expected listings are full
 * paths built with At, so they sit under root_.
 */
#include "utility/folder_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "WEQ40.h"
#include "testing/temp_folders.h"

namespace {

namespace fs = std::filesystem;
using Listing = std::vector<std::string>;

class FolderTree : public weq::test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        if (HasFatalFailure()) return;
        // Names that sort before '.' are walked too; within a folder the order is
        // by name without case.
        for (const char *dir : {"B", "a/sub", "a/-x", "!e"}) fs::create_directories(At(dir));
        for (const char *file : {"a.csv", "a/B.CSV", "a/sub/a.b.csv", "a/sub/csv", "B/road.mif",
                                 "B/Roads.txt", "c.txt"})
            std::ofstream(At(file)) << "x";
    }

    std::string At(const std::string &relative) const { return root_ + "/" + relative; }
    Listing Expect(std::initializer_list<const char *> relative) const {
        Listing out;
        for (const char *r : relative) out.push_back(At(r));
        return out;
    }
    static Listing Entries(const std::vector<std::array<char, 260>> &listing, size_t n) {
        Listing out;
        for (size_t i = 0; i < n; ++i) out.emplace_back(listing[i].data());
        return out;
    }
    // Hands the vector's storage to the C interface as rows of 260 bytes, the entry size of a
    // listing.
    static char (*Raw(std::vector<std::array<char, 260>> &v))[260] {
        return reinterpret_cast<char(*)[260]>(v.data());
    }
};

TEST_F(FolderTree, CountsFoldersFilesAndPatterns) {
    EXPECT_EQ(WEQ_CountDir(root_.c_str()), 5);
    EXPECT_EQ(WEQ_CountDirFile(root_.c_str()), 12);
    struct Case {
        const char *pattern;
        int32_t count;
    } cases[] = {
        {"", 7}, {"*.csv", 2}, {"road*", 2}, {"*.*", 6}, {"csv", 1}, {"*.b.csv", 1}, {"*.b", 0},
        {"a.*", 2}, {"*", 7},
    };
    // Names match without case: "road*" finds road.mif and Roads.txt, "*.*" finds every file but
    // "csv", "csv" finds only that file, and "*" finds all 7.
    for (const Case &c : cases) EXPECT_EQ(WEQ_CountFile(root_.c_str(), c.pattern), c.count) << c.pattern;
    EXPECT_EQ(WEQ_CountFile(root_.c_str(), nullptr), 7);
}

TEST_F(FolderTree, ListsDepthFirstWithEachFolderBeforeItsContents) {
    std::vector<std::array<char, 260>> listing(12);
    // 12 is exactly the number of entries, and the call gives 1 for it; within a folder "a" comes
    // before "a.csv", and "B" comes after it because case is ignored.
    ASSERT_EQ(WEQ_GetDirFilePath(root_.c_str(), 12, Raw(listing)), 1);
    EXPECT_EQ(Entries(listing, 12),
              Expect({"!e", "a", "a/-x", "a/B.CSV", "a/sub", "a/sub/a.b.csv", "a/sub/csv",
                      "a.csv", "B", "B/road.mif", "B/Roads.txt", "c.txt"}));

    // Trailing separators on the root do not show in the listed paths.
    ASSERT_EQ(WEQ_GetDirPath((root_ + "//").c_str(), 5, Raw(listing)), 1);
    EXPECT_EQ(Entries(listing, 5), Expect({"!e", "a", "a/-x", "a/sub", "B"}));

    ASSERT_EQ(WEQ_GetFilePath(root_.c_str(), 2, Raw(listing), "*.CSV"), 1);
    EXPECT_EQ(Entries(listing, 2), Expect({"a/B.CSV", "a.csv"}));
}

TEST_F(FolderTree, AWrongExpectedCountFailsWithoutWritingPastTheListing) {
    std::array<char, 260> guard;
    guard.fill('G');
    std::vector<std::array<char, 260>> listing(4, guard);
    // With 5 folders and room for 3, the call gives 0, yet the first 3 rows are filled and the
    // fourth keeps its guard bytes.
    EXPECT_EQ(WEQ_GetDirPath(root_.c_str(), 3, Raw(listing)), 0);
    EXPECT_EQ(Entries(listing, 3), Expect({"!e", "a", "a/-x"}));
    EXPECT_EQ(listing[3], guard);

    std::vector<std::array<char, 260>> roomy(13);
    EXPECT_EQ(WEQ_GetDirFilePath(root_.c_str(), 13, Raw(roomy)), 0);  // fewer than expected
    // Two files end in .txt, so an expected count of 0 fails; a negative count fails, and so does
    // a null listing with a nonzero count.
    EXPECT_EQ(WEQ_GetFilePath(root_.c_str(), 0, Raw(listing), "*.txt"), 0);
    EXPECT_EQ(WEQ_GetDirPath(root_.c_str(), -1, Raw(listing)), 0);
    EXPECT_EQ(WEQ_GetDirPath(root_.c_str(), 5, nullptr), 0);
}

TEST_F(FolderTree, EmptyAndMissingRoots) {
    fs::create_directories(At("void"));
    EXPECT_EQ(WEQ_CountDirFile(At("void").c_str()), 0);
    // An empty folder with an expected count of 0 succeeds even with no listing.
    EXPECT_EQ(WEQ_GetDirFilePath(At("void").c_str(), 0, nullptr), 1);
    // A missing path, a plain file and an empty string are each no folder to search.
    for (const std::string &bad : {At("missing"), At("c.txt"), std::string()}) {
        EXPECT_EQ(WEQ_CountDir(bad.c_str()), -1) << bad;
        EXPECT_EQ(WEQ_CountFile(bad.c_str(), "*"), -1) << bad;
        EXPECT_EQ(WEQ_GetDirFilePath(bad.c_str(), 0, nullptr), 0) << bad;
    }
    EXPECT_EQ(WEQ_CountDir(nullptr), -1);
}

TEST_F(FolderTree, LinksAreListedAsFilesAndNeverWalked) {
    fs::create_directory_symlink(root_, At("a/loop"));
    EXPECT_EQ(WEQ_CountDir(root_.c_str()), 5);
    // The link under "a" counts as a file, giving 13 entries, while the folder count stays at 5.
    EXPECT_EQ(WEQ_CountDirFile(root_.c_str()), 13);
}

TEST_F(FolderTree, LongPathsAreCutWholeCharactersAtTheEntrySize) {
    // A folder of 200 bytes under the root and a file of 100 double-byte bytes in it.
    std::string folder = At(std::string(200 - root_.size() - 1, 'd'));
    fs::create_directories(folder);
    std::string name;
    for (int i = 0; i < 50; ++i) name += "表";
    std::ofstream(folder + "/" + name) << "x";
    std::vector<std::array<char, 260>> listing(1);
    ASSERT_EQ(WEQ_GetFilePath(folder.c_str(), 1, Raw(listing), ""), 1);
    const std::string full = folder + "/" + name;
    const size_t length = std::strlen(listing[0].data());
    EXPECT_LE(length, 259u);
    EXPECT_GE(length, 258u);
    EXPECT_EQ(full.compare(0, length, listing[0].data()), 0);
    // The name bytes kept are the length less the folder and its separator; at two bytes a
    // character, a cut at 259 keeps 58 bytes, which is 29 whole characters.
    EXPECT_EQ((length - folder.size() - 1) % 2, 0u);  // no half character at the end
}

}  // namespace
