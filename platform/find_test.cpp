/*
 * Tests MatchWildcard against a table of pattern and name pairs, then runs real searches in a
 * temporary folder. They check the sorted order, the file and folder attributes and sizes,
 * case-insensitive lookup of the folder part, and the last error left by each failure. List and
 * Put on FindTest are the helpers that make searches and files under dir_.
 */
#include "platform/find.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "testing/temp_folders.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// Besides case and extensions, the table covers '?' taking a double-byte character as one,
// double-byte characters compared whole rather than byte by byte, and brackets that stay literal
// rather than forming a class.
TEST(WildcardTest, MatchesAsWindowsDoes) {
    struct Case {
        const char *pattern;
        const char *name;
        bool match;
    } cases[] = {
        {"*.*", "abc", true},          {"*.*", "a.b", true},           {"*", "abc", true},
        {"*.csv", "a.csv", true},      {"*.csv", "B.CSV", true},       {"*.csv", "a.b.csv", true},
        {"*.csv", "csv", false},       {"*.csv", "a.csvx", false},     {"a?c", "abc", true},
        {"a?c", "ac", false},          {"a?c", "abbc", false},         {"?.txt", "表.txt", true},
        {"??.txt", "表.txt", false},   {"TR_*.DAT", "tr_fare2.dat", true},
        {"a*.*", "abc", true},         {"a*.*", "bac", false},         {"ア*", "ヂx", false},
        {"*a", "ba", true},            {"a*b*c", "aXbYbZc", true},     {"a*b*c", "aXbYbZ", false},
        {"road*", "Roads.txt", true},  {"PayData.Inf", "PAYDATA.INF", true},
        {"*.~wk", "node.~WK", true},   {"[a].txt", "[a].txt", true},
    };
    for (const Case &c : cases) EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

class FindTest : public weq::test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // A fatal failure in the base setup leaves root_ unusable, so dir_ is not set.
        if (HasFatalFailure()) return;
        dir_ = root_;
    }
    void Put(const std::string &name, const std::string &text) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    // Every name a search returns, in order; the search is closed.
    static std::vector<std::string> List(const std::string &pattern) {
        // A failed FindFirstFile gives an empty list, so "no match" and "error" look the same to
        // callers of List.
        std::vector<std::string> names;
        WIN32_FIND_DATA data;
        HANDLE h = FindFirstFile(pattern.c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return names;
        do names.emplace_back(data.cFileName);
        while (FindNextFile(h, &data));
        // A search walked to its end must leave ERROR_NO_MORE_FILES.
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(h));
        return names;
    }

    std::string dir_;
};

TEST_F(FindTest, ListsMatchesSortedWithoutCase) {
    for (const char *name : {"b.txt", "A.txt", "c.TXT", "_x.txt", "d.dat", "noext"}) Put(name, "x");
    fs::create_directory(dir_ + "/sub.txt");
    // The folder "sub.txt" matches like a file; "d.dat" and "noext" do not match, and the names
    // come sorted without case.
    EXPECT_EQ(List(dir_ + "/*.txt"), (std::vector<std::string>{"A.txt", "b.txt", "c.TXT", "sub.txt", "_x.txt"}));
    // A backslash works as separator; the seven are the six files and the folder.
    EXPECT_EQ(List(dir_ + "\\*.*").size(), 7u) << "'.' and '..' are never listed";
    // A pattern without wildcards finds its name regardless of case.
    EXPECT_EQ(List(dir_ + "/NOEXT"), (std::vector<std::string>{"noext"}));
}

TEST_F(FindTest, EntriesCarryAttributesSizesAndTimes) {
    Put("data.bin", std::string(1234, 'z'));
    fs::create_directory(dir_ + "/folder");
    // The link points to a folder, so listing it as a folder would show it was followed.
    fs::create_directory_symlink(dir_ + "/folder", dir_ + "/link");
    WIN32_FIND_DATA data;
    HANDLE h = FindFirstFile((dir_ + "/*").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "data.bin");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.nFileSizeLow, 1234u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // A filled-in write time has a nonzero high word; the memset in FillEntry would leave it zero.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    ASSERT_TRUE(FindNextFile(h, &data));
    EXPECT_STREQ(data.cFileName, "folder");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(FindNextFile(h, &data));
    EXPECT_STREQ(data.cFileName, "link");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL) << "a link is listed, not followed";
    EXPECT_FALSE(FindNextFile(h, &data));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    // The first FindClose removed the handle from the table, so a second one is refused.
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FindTest, FolderPartIsCp932AwareAndFoundWithoutCase) {
    fs::create_directory(dir_ + "/表");
    fs::create_directory(dir_ + "/Net");
    std::ofstream(dir_ + "/表/a.mif") << "x";
    std::ofstream(dir_ + "/Net/mapcalc.dat") << "x";
    // The folder part holds a double-byte name and is written with backslashes.
    EXPECT_EQ(List(dir_ + "\\表\\*.MIF"), (std::vector<std::string>{"a.mif"}));
    // "NET" finds the folder "Net" on disk.
    EXPECT_EQ(List(dir_ + "\\NET\\*.dat"), (std::vector<std::string>{"mapcalc.dat"}));
}

TEST_F(FindTest, FailuresSetTheLastError) {
    Put("a.txt", "x");
    WIN32_FIND_DATA data;
    // 300 bytes of name alone are at least MAX_PATH.
    std::string too_long = dir_ + "/" + std::string(300, 'a');
    struct Case {
        std::string pattern;
        DWORD error;
    } cases[] = {
        {dir_ + "/*.csv", ERROR_FILE_NOT_FOUND},
        {dir_ + "/missing/*.*", ERROR_PATH_NOT_FOUND},
        {dir_ + "/", ERROR_FILE_NOT_FOUND},
        {too_long, ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FindFirstFile(c.pattern.c_str(), &data), INVALID_HANDLE_VALUE) << c.pattern;
        EXPECT_EQ(GetLastError(), c.error) << c.pattern;
    }
    EXPECT_EQ(FindFirstFile(nullptr, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(FindFirstFile((dir_ + "/*").c_str(), nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // A file handle is no search: FindNextFile and FindClose refuse it and leave it open.
    HANDLE file = CreateFile((dir_ + "/a.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // A file handle, INVALID_HANDLE_VALUE and NULL must all fail with ERROR_INVALID_HANDLE.
    for (HANDLE bad : {file, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr)}) {
        EXPECT_FALSE(FindNextFile(bad, &data));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(FindClose(bad));
    }
    // Succeeds only because FindClose left the descriptor open.
    EXPECT_TRUE(CloseHandle(file));
}

}  // namespace
}  // namespace plat
