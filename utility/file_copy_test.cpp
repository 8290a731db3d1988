// Appending files and writing big buffers in chunks, with the retry after a write
// that got nothing through and the diagnostic lines of the common log.
#include <filesystem>
#include <string>
#include <vector>

#include "WEQ40.h"
#include "platform/file.h"
#include "utility/files.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

using test::ReadAll;
using test::WriteText;

constexpr uint32_t kMiB = 1048576;

// Fills bytes with (i * 31 + seed) % 251. Since 251 is prime and does not divide a chunk's length,
// a chunk written at the wrong offset or twice shows up. The seed keeps target and source contents
// apart.
std::string Pattern(size_t size, int seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed)) % 251);
    return s;
}

class FileCopyTest : public test::TempFoldersTest {
protected:
    // Clears injected write faults even when a test failed midway, so none carry into the next
    // test.
    void TearDown() override {
        plat::ClearWriteFaults();
        test::TempFoldersTest::TearDown();
    }
    std::string Path(const std::string &name) const { return root_ + "/" + name; }
    std::string ToolsLogFolder() const { return CompanyCommon() + "/TOOLS/WEQ"; }
    // The log named for the fixed test clock's day, where WeqWriteBigFileLog's lines land.
    std::string ToolsLog() const { return ToolsLogFolder() + "/20171124.log"; }
};

// None of the three sources has a size, so 1 comes back before the target is opened and none is
// created.
TEST_F(FileCopyTest, ConcatenationOfNothingLeavesTheTargetAlone) {
    WriteText(Path("empty.txt"), "");
    const std::string target = Path("target.txt");
    EXPECT_EQ(WEQ_ConcatenateFile(target.c_str(), Path("missing.txt").c_str()), 1);
    EXPECT_EQ(WEQ_ConcatenateFile(target.c_str(), Path("empty.txt").c_str()), 1);
    EXPECT_EQ(WEQ_ConcatenateFile(target.c_str(), nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// The sizes cover a new target, a short append, a last partial chunk and whole chunks only; the
// source must stay unchanged.
TEST_F(FileCopyTest, ConcatenationAppendsTheWholeSource) {
    struct Case {
        size_t target_size;  // SIZE_MAX: no target yet
        size_t source_size;
    };
    const Case cases[] = {
        {SIZE_MAX, 5},
        {3, 5},
        {7, 8 * kMiB + 3},  // two chunks, the second of 3 bytes
        {0, 16 * kMiB},     // whole chunks only
    };
    for (const Case &c : cases) {
        const std::string target = Path("target.bin"), source = Path("source.bin");
        std::filesystem::remove(target);
        std::string expected;
        if (c.target_size != SIZE_MAX) {
            expected = Pattern(c.target_size, 1);
            WriteText(target, expected);
        }
        const std::string appended = Pattern(c.source_size, 2);
        WriteText(source, appended);
        EXPECT_EQ(WEQ_ConcatenateFile(target.c_str(), source.c_str()), 1) << c.source_size;
        EXPECT_TRUE(ReadAll(target) == expected + appended) << c.source_size;
        EXPECT_EQ(ReadAll(source), appended);
    }
}

TEST_F(FileCopyTest, ConcatenationFailures) {
    const std::string target = Path("target.bin"), source = Path("source.bin");
    WriteText(source, Pattern(9 * kMiB, 3));
    WriteText(target, "T");

    HANDLE holder = nullptr;
    // The held target makes the share-mode-0 open fail, and the target keeps its one byte.
    ASSERT_EQ(WEQ_OpenInOutFile(&holder, target.c_str()), 1);  // target held by another writer
    EXPECT_EQ(WEQ_ConcatenateFile(target.c_str(), source.c_str()), 0);
    WEQ_CloseInOutFile(&holder);

    // The target is opened first without sharing, so opening the same path again as source fails.
    EXPECT_EQ(WEQ_ConcatenateFile(source.c_str(), source.c_str()), 0);  // onto itself
    EXPECT_EQ(WEQ_ConcatenateFile(root_.c_str(), source.c_str()), 0);   // onto a folder
    EXPECT_EQ(WEQ_ConcatenateFile(nullptr, source.c_str()), 0);
    EXPECT_EQ(ReadAll(target), "T");

    // A failed write stops it: what was appended before stays.
    plat::InjectWriteFaults(1, 1);
    // One good write and then a fault: the first 8 MiB chunk stays appended after the single byte,
    // and the second is lost.
    EXPECT_EQ(WEQ_ConcatenateFile(target.c_str(), source.c_str()), 0);
    EXPECT_EQ(ReadAll(target).size(), 1 + 8 * kMiB);
}

// Writing after "head" shows that data lands at the handle's position; size 0 also succeeds.
TEST_F(FileCopyTest, WriteBigFileWritesEverythingAtThePosition) {
    struct Case {
        uint32_t size;
    };
    const Case cases[] = {{0}, {1}, {20 * kMiB}};
    for (const Case &c : cases) {
        const std::string name = Path("big.bin");
        HANDLE h = nullptr;
        ASSERT_EQ(WEQ_OpenOutputFile(&h, name.c_str()), 1);
        ASSERT_EQ(WEQ_WriteBigFile(h, "head", 4), 1);
        const std::string data = Pattern(c.size, 4);
        EXPECT_EQ(WEQ_WriteBigFile(h, data.data(), c.size), 1);
        WEQ_CloseOutputFile(&h);
        EXPECT_TRUE(ReadAll(name) == "head" + data) << c.size;
    }
    // Size 0 returns before the handle or the log is touched, so no log exists.
    EXPECT_EQ(WEQ_WriteBigFile(plat::INVALID_HANDLE_VALUE, nullptr, 0), 1);  // nothing to write
    EXPECT_FALSE(std::filesystem::exists(ToolsLog()));
}

TEST_F(FileCopyTest, ShortWriteIsLoggedAndFails) {
    // 20 MiB go out as 8, 8 and 4 MiB; a write cut short in one of them names the
    // bytes written before it and the chunk's length.
    struct Case {
        uint32_t good_writes;
        const char *line;
        size_t file_size;
    };
    const Case cases[] = {
        {0, "ERROR! OriginalSize=20971520, WrittenSize=0, WrittingSize=8388608", 4 * kMiB},
        {1, "ERROR! OriginalSize=20971520, WrittenSize=8388608, WrittingSize=8388608", 12 * kMiB},
        {2, "ERROR! OriginalSize=20971520, WrittenSize=16777216, WrittingSize=4194304", 18 * kMiB},
    };
    const std::string data = Pattern(20 * kMiB, 5);
    for (const Case &c : cases) {
        std::filesystem::remove(ToolsLog());
        HANDLE h = nullptr;
        ASSERT_EQ(WEQ_OpenOutputFile(&h, Path("big.bin").c_str()), 1);
        // The expected sizes show a short write landing half its chunk: 4 of 8 MiB, then 8 + 4,
        // then 16 + 2.
        plat::InjectWriteFaults(c.good_writes, 1, plat::WriteFaultKind::kShort);
        EXPECT_EQ(WEQ_WriteBigFile(h, data.data(), 20 * kMiB), 0);
        plat::ClearWriteFaults();
        WEQ_CloseOutputFile(&h);
        EXPECT_EQ(ReadAll(ToolsLog()), std::string("20171124 09:05:03.007 ") + c.line + "\r\n");
        EXPECT_EQ(ReadAll(Path("big.bin")).size(), c.file_size);
    }
    // A bad handle and a null pointer both fail once bytes are owed.
    EXPECT_EQ(WEQ_WriteBigFile(plat::INVALID_HANDLE_VALUE, "x", 1), 0);
    EXPECT_EQ(WEQ_WriteBigFile(plat::INVALID_HANDLE_VALUE, nullptr, 1), 0);
}

// A clock that makes the write after the retry's sleep fail too, when asked to.
class RetryFailingClock : public plat::ManualClock {
public:
    using plat::ManualClock::ManualClock;
    // Advances the manual clock and counts itself. When asked, it also queues a failing write for
    // the retry that follows.
    void Sleep(DWORD ms) override {
        plat::ManualClock::Sleep(ms);
        ++sleeps;
        if (fail_retry) plat::InjectWriteFaults(0, 1, plat::WriteFaultKind::kFail);
    }
    bool fail_retry = false;
    int sleeps = 0;
};

// kZero and kFail both move no bytes, so both get the retry. 12 MiB is written as 8 and 4, and the
// second case fails on the 4 MiB chunk.
TEST_F(FileCopyTest, ZeroByteWriteIsRetriedOnceAfterTenSeconds) {
    struct Case {
        uint32_t good_writes;
        plat::WriteFaultKind kind;
        bool retry_fails;
        int32_t result;
        std::string log;
    };
    const std::string stamp = "20171124 09:05:03.007 ";
    // The retry's own error line is stamped ten seconds later because the sleep moved the manual
    // clock.
    const std::string stamp_later = "20171124 09:05:13.007 ";
    const Case cases[] = {
        {0, plat::WriteFaultKind::kZero, false, 1,
         stamp + "RETRY... OriginalSize=12582912, WrittenSize=0, WrittingSize=8388608\r\n"},
        {1, plat::WriteFaultKind::kFail, false, 1,
         stamp + "RETRY... OriginalSize=12582912, WrittenSize=8388608, WrittingSize=4194304\r\n"},
        {0, plat::WriteFaultKind::kFail, true, 0,
         stamp + "RETRY... OriginalSize=12582912, WrittenSize=0, WrittingSize=8388608\r\n" + stamp_later +
             "RETRY ERROR!\r\n"},
    };
    const std::string data = Pattern(12 * kMiB, 6);
    for (const Case &c : cases) {
        RetryFailingClock clock(test::MakeTime(2017, 11, 24, 9, 5, 3, 7));
        clock.fail_retry = c.retry_fails;
        plat::SetClockForTest(&clock);
        std::filesystem::remove(ToolsLog());
        HANDLE h = nullptr;
        ASSERT_EQ(WEQ_OpenOutputFile(&h, Path("big.bin").c_str()), 1);
        // Read before the write, so the difference is exactly the one retry sleep.
        const uint64_t ticks = plat::GetTickCount64();
        plat::InjectWriteFaults(c.good_writes, 1, c.kind);
        EXPECT_EQ(WEQ_WriteBigFile(h, data.data(), 12 * kMiB), c.result);
        plat::ClearWriteFaults();
        WEQ_CloseOutputFile(&h);
        EXPECT_EQ(clock.sleeps, 1);  // one sleep of ten seconds, no polling
        EXPECT_EQ(plat::GetTickCount64() - ticks, 10000u);
        // Puts back the fixture's clock before the local one goes out of scope.
        plat::SetClockForTest(clock_.get());
        EXPECT_EQ(ReadAll(ToolsLog()), c.log);
        if (c.result == 1) {
            // After a successful retry the file matches the data exactly: the chunk was rewritten
            // in place, neither duplicated nor skipped.
            EXPECT_TRUE(ReadAll(Path("big.bin")) == data);  // each chunk once
        }
    }
}

TEST_F(FileCopyTest, LargeToolsLogIsErasedOfOldLogsFirst) {
    std::filesystem::create_directories(ToolsLogFolder());
    const std::string old_log = ToolsLogFolder() + "/20171001.log";
    struct Case {
        size_t today_size;
        bool old_survives;
    };
    // The erase threshold is strict: a log of exactly 0x10000 bytes leaves the old log, and one
    // byte more removes it.
    const Case cases[] = {{0x10000, true}, {0x10001, false}};
    for (const Case &c : cases) {
        WriteText(old_log, "old\r\n");
        WriteText(ToolsLog(), std::string(c.today_size, 'x'));
        HANDLE h = nullptr;
        ASSERT_EQ(WEQ_OpenOutputFile(&h, Path("big.bin").c_str()), 1);
        // A short write of four bytes puts an ERROR line into the tools log, and writing it
        // triggers the size check.
        plat::InjectWriteFaults(0, 1, plat::WriteFaultKind::kShort);
        EXPECT_EQ(WEQ_WriteBigFile(h, "abcd", 4), 0);
        WEQ_CloseOutputFile(&h);
        EXPECT_EQ(std::filesystem::exists(old_log), c.old_survives) << c.today_size;
        const std::string log = ReadAll(ToolsLog());
        EXPECT_NE(log.find("ERROR! OriginalSize=4, WrittenSize=0, WrittingSize=4\r\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace weq
