// Opening modes, sharing, sizes, existence, deletion, renaming, attributes and times.
#include "utility/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "WEQ40.h"
#include "platform/file.h"
#include "testing/temp_folders.h"
#include "utility/file_io.h"

namespace weq {
namespace {

using test::ReadAll;
using test::WriteText;

// Each test works inside the temporary folder of the fixture; Path joins a name onto it and root_
// is that folder.
class FilesTest : public test::TempFoldersTest {};

using OpenFunction = int32_t (*)(HANDLE *, const char *);

// Writes through the handle, reads back what the handle can read, closes it.
struct Probe {
    bool wrote;
    std::string read;
};
// The write and the read use the same handle, so the result shows which access the opening mode
// granted: input modes fail to write, and the write-only output mode gets nothing back from the
// read.
Probe UseHandle(HANDLE h) {
    Probe p{};
    DWORD done = 0;
    p.wrote = plat::WriteFile(h, "Z", 1, &done) && done == 1;
    // Rewinding puts the read at the start, so it sees the whole file including the "Z" just
    // written.
    plat::SetFilePointerEx(h, 0, nullptr, plat::FILE_BEGIN);
    char buffer[32] = {};
    if (plat::ReadFile(h, buffer, sizeof buffer - 1, &done)) p.read.assign(buffer, done);
    return p;
}

TEST_F(FilesTest, OpenModes) {
    struct Case {
        const char *name;
        OpenFunction open;
        int32_t on_existing;   // result when the file holds "abc"
        int32_t on_missing;    // result when there is no file
        bool can_write;
        const char *content;   // the existing file's content after writing "Z" at 0
    };
    // Expected content per mode: the input modes leave "abc" untouched, Output truncates before
    // the write and leaves "Z", and the in-out modes overwrite the first byte to "Zbc".
    const Case cases[] = {
        {"Input", WEQ_OpenInputFile, 1, 0, false, "abc"},
        {"InputSequential", WEQ_OpenInputSequential, 1, 0, false, "abc"},
        {"InputRandom", WEQ_OpenInputRandom, 1, 0, false, "abc"},
        {"Output", WEQ_OpenOutputFile, 1, 1, true, "Z"},
        {"InOut", WEQ_OpenInOutFile, 1, 1, true, "Zbc"},
        {"InOutRandom", WEQ_OpenInOutRandom, 1, 1, true, "Zbc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file is rewritten on each case so one mode's write does not leak into the next case.
        const std::string existing = Path("existing.txt");
        WriteText(existing, "abc");
        HANDLE h = nullptr;
        ASSERT_EQ(c.open(&h, existing.c_str()), c.on_existing);
        EXPECT_EQ(UseHandle(h).wrote, c.can_write);
        // WEQ_CloseInputFile is used for every mode, since closing needs no flush here and the
        // content check follows at once.
        EXPECT_NE(WEQ_CloseInputFile(&h), 0);
        EXPECT_EQ(ReadAll(existing), c.content);

        const std::string missing = Path("missing.txt");
        // Removing first makes the missing-file case hold even when an earlier case created the
        // file.
        std::filesystem::remove(missing);
        h = nullptr;
        EXPECT_EQ(c.open(&h, missing.c_str()), c.on_missing);
        if (c.on_missing) {
            EXPECT_TRUE(std::filesystem::exists(missing));
            WEQ_CloseOutputFile(&h);
        } else {
            // OpenWith stores the failed handle value in the caller's variable, so nullptr is
            // replaced by INVALID_HANDLE_VALUE.
            EXPECT_EQ(h, plat::INVALID_HANDLE_VALUE);  // stored even on failure
            EXPECT_FALSE(std::filesystem::exists(missing));
        }

        // A folder is never opened as a file, whatever the mode.
        h = nullptr;
        // Opening the fixture's folder fails in every mode, including the creating ones.
        EXPECT_EQ(c.open(&h, root_.c_str()), 0);
        EXPECT_EQ(h, plat::INVALID_HANDLE_VALUE);
        // A NULL handle pointer is refused by OpenWith before any open; the test also holds that a
        // NULL name gives 0.
        EXPECT_EQ(c.open(nullptr, existing.c_str()), 0);
        EXPECT_EQ(c.open(&h, nullptr), 0);
    }
}

TEST_F(FilesTest, SharingFollowsTheModes) {
    const std::string file = Path("shared.txt");
    WriteText(file, "abc");
    HANDLE reader1 = nullptr, reader2 = nullptr, writer = nullptr;
    ASSERT_EQ(WEQ_OpenInputFile(&reader1, file.c_str()), 1);
    // Two readers both grant read sharing and ask only for reading, so the second open succeeds.
    EXPECT_EQ(WEQ_OpenInputRandom(&reader2, file.c_str()), 1);  // readers share
    // The in-out open asks for write access, which the readers' read-only sharing does not allow,
    // so it fails while they are open.
    EXPECT_EQ(WEQ_OpenInOutFile(&writer, file.c_str()), 0);     // a writer shares with none
    EXPECT_EQ(WEQ_IsFileExist(file.c_str()), 1);
    WEQ_CloseInputFile(&reader1);
    WEQ_CloseInputFile(&reader2);

    ASSERT_EQ(WEQ_OpenInOutFile(&writer, file.c_str()), 1);
    // The writer opened with share mode 0, so no reader gets in until it is closed.
    EXPECT_EQ(WEQ_OpenInputFile(&reader1, file.c_str()), 0);
    // IsFileExist tries a shared read open, which the writer refuses, so the existing file reads
    // as missing and its length as the failure value.
    EXPECT_EQ(WEQ_IsFileExist(file.c_str()), 0);  // held without read sharing: counts as missing
    EXPECT_EQ(WEQ_FileLength(file.c_str()), 0xFFFFFFFFu);
    WEQ_CloseInOutFile(&writer);
    EXPECT_EQ(WEQ_IsFileExist(file.c_str()), 1);
}

TEST_F(FilesTest, CloseFunctions) {
    EXPECT_EQ(WEQ_CloseInputFile(nullptr), 0);
    EXPECT_EQ(WEQ_CloseOutputFile(nullptr), 0);
    HANDLE invalid = plat::INVALID_HANDLE_VALUE;
    // The test holds that closing INVALID_HANDLE_VALUE fails and is reported as 0.
    EXPECT_EQ(WEQ_CloseInputFile(&invalid), 0);
    HANDLE h = nullptr;
    ASSERT_EQ(WEQ_OpenOutputFile(&h, Path("out.txt").c_str()), 1);
    const HANDLE kept = h;
    EXPECT_EQ(WEQ_WriteBigFile(h, "hello", 5), 1);
    EXPECT_NE(WEQ_CloseOutputFile(&h), 0);
    // Closing does not reset the caller's variable, so it still compares equal to the handle that
    // was opened.
    EXPECT_EQ(h, kept);  // the variable is not cleared
    EXPECT_EQ(ReadAll(Path("out.txt")), "hello");
}

TEST_F(FilesTest, LengthAndExistence) {
    WriteText(Path("empty.txt"), "");
    WriteText(Path("five.txt"), "12345");
    struct Case {
        std::string name;
        uint32_t length;
        int32_t exists;
    };
    const Case cases[] = {
        {Path("five.txt"), 5, 1},
        {Path("empty.txt"), 0, 1},
        {Path("missing.txt"), 0xFFFFFFFFu, 0},
        {root_, 0xFFFFFFFFu, 0},  // a folder is no file
        {"", 0xFFFFFFFFu, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(WEQ_FileLength(c.name.c_str()), c.length) << c.name;
        EXPECT_EQ(WEQ_IsFileExist(c.name.c_str()), c.exists) << c.name;
    }
    EXPECT_EQ(WEQ_FileLength(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(WEQ_IsFileExist(nullptr), 0);
}

// Sparse files made with ftruncate reach sizes over 4 GiB without writing data. 0xFFFFFFFE fits
// and is returned as is; 0x100000000 and above exceed the 32-bit range and give 0xFFFFFFFF, while
// FileSize still reports the full 64-bit size.
TEST_F(FilesTest, SizesBeyond32BitsAreNotWrapped) {
    struct Case {
        uint64_t size;
        uint32_t length;
    };
    const Case cases[] = {
        {0xFFFFFFFEull, 0xFFFFFFFEu},
        {0x100000000ull, 0xFFFFFFFFu},       // would wrap to 0
        {0x100000000ull + 10, 0xFFFFFFFFu},  // would wrap to 10
    };
    for (const Case &c : cases) {
        const std::string name = Path("sparse.bin");
        const int fd = ::open(name.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.size)), 0);
        ::close(fd);
        EXPECT_EQ(WEQ_FileLength(name.c_str()), c.length) << c.size;
        EXPECT_EQ(FileSize(name), static_cast<int64_t>(c.size));
    }
}

TEST_F(FilesTest, EraseAndRename) {
    const std::string a = Path("a.txt"), b = Path("b.txt"), c = Path("c.txt");
    WriteText(a, "A");
    WriteText(b, "B");
    // b exists, so the rename fails and neither file changes.
    EXPECT_EQ(WEQ_Rename(a.c_str(), b.c_str()), 0);  // never replaces an existing file
    EXPECT_EQ(ReadAll(a), "A");
    EXPECT_EQ(ReadAll(b), "B");
    EXPECT_NE(WEQ_Rename(a.c_str(), c.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(ReadAll(c), "A");
    // a was moved to c above, so a second rename of a has no source and fails.
    EXPECT_EQ(WEQ_Rename(a.c_str(), Path("d.txt").c_str()), 0);

    EXPECT_NE(WEQ_EraseFile(c.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(c));
    // Erasing an already erased file fails.
    EXPECT_EQ(WEQ_EraseFile(c.c_str()), 0);
    EXPECT_EQ(WEQ_EraseFile(nullptr), 0);
    EXPECT_EQ(WEQ_Rename(nullptr, c.c_str()), 0);
}

TEST_F(FilesTest, Attributes) {
    WriteText(Path("f.txt"), "x");
    // A missing name and a NULL name both give 0xFFFFFFFF rather than any set of bits.
    EXPECT_EQ(WEQ_GetAttributes(Path("missing").c_str()), 0xFFFFFFFFu);
    EXPECT_EQ(WEQ_GetAttributes(nullptr), 0xFFFFFFFFu);
    EXPECT_NE(WEQ_GetAttributes(root_.c_str()) & plat::FILE_ATTRIBUTE_DIRECTORY, 0u);
    const uint32_t file = WEQ_GetAttributes(Path("f.txt").c_str());
    EXPECT_NE(file, 0xFFFFFFFFu);
    EXPECT_EQ(file & plat::FILE_ATTRIBUTE_DIRECTORY, 0u);
}

class FileTimesTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        // tzset makes the C library re-read TZ, so local conversions use UTC+9 for the rest of the
        // test.
        SetEnv("TZ", "JST-9");
        tzset();
    }
    void TearDown() override {
        FilesTest::TearDown();
        // tzset runs after the base teardown so the zone is re-read from whatever TZ holds then.
        tzset();
    }
    // Sets the access and write times of a file (UTC seconds).
    void Touch(const std::string &name, time_t access, time_t write) {
        WriteText(name, "t");
        // The nanosecond parts give 250 ms for access and 7 ms for write, which come back as
        // wMilliseconds 250 and 7.
        const timespec times[2] = {{access, 250 * 1000000}, {write, 7 * 1000000}};
        ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
    }
};

// wDayOfWeek counts from Sunday as 0, so 5 is Friday and 3 is Wednesday.
void ExpectTime(const SYSTEMTIME &t, int y, int mo, int dow, int d, int h, int mi, int s, int ms) {
    EXPECT_EQ(t.wYear, y);
    EXPECT_EQ(t.wMonth, mo);
    EXPECT_EQ(t.wDayOfWeek, dow);
    EXPECT_EQ(t.wDay, d);
    EXPECT_EQ(t.wHour, h);
    EXPECT_EQ(t.wMinute, mi);
    EXPECT_EQ(t.wSecond, s);
    EXPECT_EQ(t.wMilliseconds, ms);
}

TEST_F(FileTimesTest, TimesAreLocal) {
    // 2017-11-24 00:05:03 UTC is 09:05:03 in Japan, a Friday; the access time is a
    // day and a half earlier: 2017-11-22 21:05:03 local, a Wednesday.
    const time_t write = 1511481903;
    const std::string name = Path("t.txt");
    // 36 * 3600 seconds is a day and a half, which gives the access time before the write time.
    Touch(name, write - 36 * 3600, write);

    SYSTEMTIME last_write{}, last_access{}, creation{};
    ASSERT_EQ(WEQ_GetLastWriteLocalTime(name.c_str(), &last_write), 1);
    ExpectTime(last_write, 2017, 11, 5, 24, 9, 5, 3, 7);
    ASSERT_EQ(WEQ_GetLastAccessLocalTime(name.c_str(), &last_access), 1);
    ExpectTime(last_access, 2017, 11, 3, 22, 21, 5, 3, 250);
    // Only the success of the creation getter is checked; its value is not compared.
    EXPECT_EQ(WEQ_GetCreationLocalTime(name.c_str(), &creation), 1);

    SYSTEMTIME all[3] = {};
    ASSERT_EQ(WEQ_GetLocalTimes(name.c_str(), &all[0], &all[1], &all[2]), 1);
    ExpectTime(all[1], 2017, 11, 3, 22, 21, 5, 3, 250);
    ExpectTime(all[2], 2017, 11, 5, 24, 9, 5, 3, 7);
    // NULL outputs are skipped, so asking for the last write time alone still succeeds.
    EXPECT_EQ(WEQ_GetLocalTimes(name.c_str(), nullptr, nullptr, &all[2]), 1);
}

TEST_F(FileTimesTest, FirstEntryOfAPatternAndMissingNames) {
    Touch(Path("b.dat"), 1511481903, 1511481903);
    Touch(Path("a.dat"), 1500000000, 1500000000);  // 2017-07-14 11:40:00 local
    SYSTEMTIME t{};
    // A wildcard name resolves to the first entry of the search; month 7 shows it was a.dat, not
    // b.dat.
    ASSERT_EQ(WEQ_GetLastWriteLocalTime(Path("*.dat").c_str(), &t), 1);
    EXPECT_EQ(t.wMonth, 7);

    // A known value in the output lets the test check that failed lookups do not write to it.
    SYSTEMTIME untouched = test::MakeTime(1999, 1, 2);
    const SYSTEMTIME before = untouched;
    using Getter = int32_t (*)(const char *, SYSTEMTIME *);
    for (Getter get : {WEQ_GetCreationLocalTime, WEQ_GetLastAccessLocalTime, WEQ_GetLastWriteLocalTime}) {
        EXPECT_EQ(get(Path("missing.dat").c_str(), &untouched), 0);
        EXPECT_EQ(std::memcmp(&untouched, &before, sizeof before), 0);
        EXPECT_EQ(get(nullptr, &untouched), 0);
        // A NULL output fails even for a file that exists.
        EXPECT_EQ(get(Path("a.dat").c_str(), nullptr), 0);
    }
    EXPECT_EQ(WEQ_GetLocalTimes(Path("missing.dat").c_str(), &t, &t, &t), 0);
}

}  // namespace
}  // namespace weq
