// Listing, counting and erasing the files of a folder that match a pattern, and
// the folder the free-space query asks about.
#include <cstring>
#include <filesystem>
#include <string>

#include "WEQ40.h"
#include "utility/files.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

using test::WriteText;

class FileListTest : public test::TempFoldersTest {
protected:
    void SetUp() override {
        test::TempFoldersTest::SetUp();
        dir_ = root_ + "/list";
        std::filesystem::create_directories(dir_ + "/sub.txt");  // a folder that matches
        for (const char *name : {"e.txt", "a.txt", "c.TXT", "b.txt", "d.txt", "note.doc"})
            WriteText(dir_ + "/" + name, name);
    }
    std::string dir_;
};

TEST_F(FileListTest, EnumStoresUpToTheCapacityAndCountsFiles) {
    struct Case {
        int32_t capacity;
        bool with_array;
        int32_t result;
        int stored;
    };
    const Case cases[] = {
        {2, true, 2, 2}, {5, true, 5, 5}, {10, true, 5, 5}, {0, true, 5, 0}, {-1, true, 5, 0}, {3, false, 5, 0},
    };
    const char *sorted[] = {"a.txt", "b.txt", "c.TXT", "d.txt", "e.txt"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capacity);
        WeqCommonLongAscIndex names[10];
        for (int i = 0; i < 10; ++i) {
            const int32_t item = 0x5A5A5A5A + i;
            std::memcpy(&names[i], &item, 4);
            std::strcpy(names[i].szKey, "unset");
        }
        EXPECT_EQ(WEQ_EnumFileNames(dir_.c_str(), "*.txt", c.capacity, c.with_array ? names : nullptr), c.result);
        for (int i = 0; i < 10; ++i) {
            int32_t item = 0;
            std::memcpy(&item, &names[i], 4);
            EXPECT_EQ(item, 0x5A5A5A5A + i);  // bytes 0 to 3 are the caller's
            EXPECT_STREQ(names[i].szKey, i < c.stored ? sorted[i] : "unset");
        }
    }
    EXPECT_EQ(WEQ_CountFileNames(dir_.c_str(), "*.txt"), 5);
    EXPECT_EQ(WEQ_CountFileNames(dir_.c_str(), "*"), 6);
    EXPECT_EQ(WEQ_CountFileNames(dir_.c_str(), "*.csv"), 0);
    EXPECT_EQ(WEQ_CountFileNames((dir_ + "/missing").c_str(), "*"), 0);
    EXPECT_EQ(WEQ_CountFileNames(nullptr, nullptr), 0);
}

TEST_F(FileListTest, LongNamesAreCutTo251Bytes) {
    const std::string folder = root_ + "/long";
    std::filesystem::create_directories(folder);
    // 250 ASCII bytes then one double-byte character: cut before it, never inside.
    const std::string name = std::string(250, 'n') + "表.t";
    ASSERT_EQ(name.size(), 254u);
    WriteText(folder + "/" + name, "x");
    WeqCommonLongAscIndex entry{};
    ASSERT_EQ(WEQ_EnumFileNames(folder.c_str(), "*", 1, &entry), 1);
    EXPECT_EQ(std::strlen(entry.szKey), 250u);
    EXPECT_EQ(std::string(entry.szKey), std::string(250, 'n'));
}

TEST_F(FileListTest, EraseFilesDeletesMatchingFilesOnly) {
    EXPECT_EQ(WEQ_EraseFiles(dir_.c_str(), "*.csv"), -1);
    EXPECT_EQ(WEQ_EraseFiles((dir_ + "/missing").c_str(), "*"), -1);
    EXPECT_EQ(WEQ_EraseFiles(dir_.c_str(), "*.txt"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/sub.txt"));
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/note.doc"));
    EXPECT_EQ(WEQ_CountFileNames(dir_.c_str(), "*"), 1);
    // Only the folder matches now: the search finds it, there is nothing to delete.
    EXPECT_EQ(WEQ_EraseFiles(dir_.c_str(), "sub*"), 1);
}

TEST_F(FileListTest, EraseFilesReportsAFileItCouldNotDelete) {
    // The folder and the pattern fit a path, the folder and the file's name do not:
    // the cut name must not be deleted in its place, and the failure is reported.
    std::string folder = root_ + "/";
    folder += std::string(200 - folder.size(), 'f');
    std::filesystem::create_directories(folder);
    const std::string long_name = std::string(100, 'L') + ".tmp";
    WriteText(folder + "/" + long_name, "keep");
    WriteText(folder + "/short.tmp", "x");
    EXPECT_EQ(WEQ_EraseFiles(folder.c_str(), "*.tmp"), 0);
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + long_name));
    EXPECT_FALSE(std::filesystem::exists(folder + "/short.tmp"));
    WeqCommonLongAscIndex entry{};
    EXPECT_EQ(WEQ_EnumFileNames(folder.c_str(), "*.tmp", 1, &entry), 1);
    EXPECT_EQ(std::string(entry.szKey), long_name);
}

TEST(DiskFreeSpaceTest, FolderAskedForAPath) {
    struct Case {
        const char *path;
        const char *folder;
    };
    const Case cases[] = {
        {"D:\\data\\file.txt", "D:"}, {"D:", "D:"},           {"D", "D:"},
        {"", ":\\"},                  {":abc", ":\\"},        {nullptr, ":\\"},
        {"ab", "ab"},                 {"/tmp/work", "/tmp/work"}, {"ab:c:d", "ab"},
    };
    for (const Case &c : cases) {
        char folder[260];
        DiskFreeSpaceFolder(c.path, folder);
        EXPECT_STREQ(folder, c.folder) << (c.path ? c.path : "(null)");
    }
}

TEST_F(FileListTest, DiskFreeSpace) {
    EXPECT_GT(WEQ_GetDiskFreeSpace(dir_.c_str()), 0.0);
    EXPECT_EQ(WEQ_GetDiskFreeSpace((dir_ + "/missing/folder").c_str()), 0.0);
    EXPECT_EQ(WEQ_GetDiskFreeSpace("Q:\\nowhere"), 0.0);  // asks for "Q:", which is no folder here
}

}  // namespace
}  // namespace weq
