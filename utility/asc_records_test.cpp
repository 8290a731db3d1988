/*
 * Tests the CR-ended record readers and the record counter, both through the exported WEQ_ entry
 * points and through the weq:: functions. The fixture writes each case's bytes into its temporary
 * folder, opens read handles that it keeps until teardown, and reads every record in a loop whose
 * buffer is refilled with 'Z' before each call, so a missing NUL shows up. The counting cases are
 * checked against both the counter and the reader, so the two must agree on the same files,
 * including CRs that fall at the 4096-byte piece boundary.
 */
#include "utility/asc_records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file.h"
#include "WEQ40.h"
#include "testing/temp_folders.h"

namespace {

namespace fs = std::filesystem;
using std::string_literals::operator""s;

class AscRecords : public weq::test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Stop when the base setup has already failed fatally, so dir_ is not taken from a folder
        // that was not made.
        if (HasFatalFailure()) return;
        dir_ = root_;
    }
    void TearDown() override {
        // Every handle is closed before the base teardown runs, so none is still open on a file of
        // the folder.
        for (HANDLE h : open_) plat::CloseHandle(h);
        TempFolderTest::TearDown();
    }

    std::string Write(const std::string &name, const std::string &bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Each call rewrites in.txt; the handles from earlier calls stay in open_ until TearDown.
    HANDLE Open(const std::string &bytes) {
        HANDLE h = plat::CreateFile(Write("in.txt", bytes).c_str(), plat::GENERIC_READ,
                                    plat::FILE_SHARE_READ, plat::OPEN_EXISTING, 0);
        EXPECT_NE(h, plat::INVALID_HANDLE_VALUE);
        open_.push_back(h);
        return h;
    }
    // Every record the exported reader gives, with the buffer deliberately not
    // cleared by the caller.
    std::vector<std::string> ReadAll(HANDLE h, int32_t size, bool unix_lines = false) {
        std::vector<std::string> records;
        // One byte more than the reader is given, so strnlen bounded by size + 1 never reads past
        // the vector.
        std::vector<char> buffer(size + 1, 'Z');
        // The guard ends the loop after 100 records if the reader never answers 0.
        for (int guard = 0; guard < 100; ++guard) {
            std::fill(buffer.begin(), buffer.end(), 'Z');
            const int32_t r = unix_lines ? WEQ_ReadAscRecordUnix(h, buffer.data(), size)
                                         : WEQ_ReadAscRecord(h, buffer.data(), size);
            if (r == 0) break;
            EXPECT_EQ(r, 1);
            // The NUL must lie within the size bytes the reader was given.
            EXPECT_LT(strnlen(buffer.data(), size + 1), static_cast<size_t>(size));
            records.emplace_back(buffer.data());
        }
        return records;
    }
    // A zero move from FILE_CURRENT only reports the position; -1 stays when the call fails.
    int64_t Position(HANDLE h) {
        int64_t at = -1;
        plat::SetFilePointerEx(h, 0, &at, plat::FILE_CURRENT);
        return at;
    }

    fs::path dir_;
    std::vector<HANDLE> open_;
};

using Records = std::vector<std::string>;

TEST_F(AscRecords, ReadsCrLfRecordsAndJoinsQuotedLineBreaks) {
    struct Case {
        std::string file;
        Records records;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {"a,b", "c,d"}},
        {"a,\"x\r\ny\",b\r\nnext\r\n", {"a,\"xy\",b", "next"}},
        // A doubled quote closes and reopens the quoted stretch.
        {"\"a\"\"\r\nb\"\r\nz\r\n", {"\"a\"\"b\"", "z"}},
        // A last line without a line end is a record of its own.
        {"a\r\nlast", {"a", "last"}},
        {"only", {"only"}},
        {"\r\n\r\nx\r\n", {"", "", "x"}},
        {"", {}},
        // LF alone is no record end: an LF-only file is one record.
        {"a\nb\nc\n", {"a\nb\nc\n"}},
        // A CR alone takes the next byte with it.
        {"ab\rcd\ref", {"ab", "d", "f"}},
        // An unclosed quote runs to the end of the file, line breaks dropped.
        {"a\r\n\"b\r\nc", {"a", "\"bc"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReadAll(Open(c.file), 64), c.records) << c.file;
    }
}

TEST_F(AscRecords, RecordFillingTheBufferExactlyIsRead) {
    // size 4: three bytes and the CR fit, the NUL takes the CR's place.
    EXPECT_EQ(ReadAll(Open("abc\r\nde\r\n"), 4), (Records{"abc", "de"}));
    // The last record of a file is kept only when a byte of the buffer is left for its NUL.
    EXPECT_EQ(ReadAll(Open("ab\r\nxyz"), 4), (Records{"ab", "xyz"}));
    // "wxyz" fills all four bytes with no line end, so the read is TooLong, the exported reader
    // answers 0 and the loop ends with "ab" alone.
    EXPECT_EQ(ReadAll(Open("ab\r\nwxyz"), 4), (Records{"ab"}));
}

TEST_F(AscRecords, OverLongRecordIsToldApartFromTheEnd) {
    HANDLE h = Open("abcdefgh\r\nxy\r\n");
    char buffer[4] = {};
    EXPECT_EQ(WEQ_ReadAscRecord(h, buffer, sizeof buffer), 0);
    // TooLong leaves the position after the four bytes read, not back at the record start.
    EXPECT_EQ(Position(h), 4);  // after the bytes read

    plat::SetFilePointerEx(h, 0, nullptr, plat::FILE_BEGIN);
    EXPECT_EQ(weq::ReadAscRecord(h, buffer, sizeof buffer), weq::RecordRead::TooLong);
    // "abcdefgh\r\n" is 10 bytes, so position 10 is the start of "xy".
    plat::SetFilePointerEx(h, 10, nullptr, plat::FILE_BEGIN);
    EXPECT_EQ(weq::ReadAscRecord(h, buffer, sizeof buffer), weq::RecordRead::Record);
    EXPECT_STREQ(buffer, "xy");
    EXPECT_EQ(weq::ReadAscRecord(h, buffer, sizeof buffer), weq::RecordRead::EndOfFile);
}

TEST_F(AscRecords, BadArgumentsReadNothing) {
    HANDLE h = Open("a\r\n");
    char buffer[8] = {};
    EXPECT_EQ(WEQ_ReadAscRecord(h, nullptr, 8), 0);
    EXPECT_EQ(WEQ_ReadAscRecord(h, buffer, 0), 0);
    EXPECT_EQ(WEQ_ReadAscRecord(plat::INVALID_HANDLE_VALUE, buffer, 8), 0);
    EXPECT_EQ(WEQ_ReadAscRecord(nullptr, buffer, 8), 0);
    EXPECT_EQ(weq::ReadAscRecord(nullptr, buffer, 8), weq::RecordRead::ReadError);
    EXPECT_EQ(WEQ_ReadAscRecordUnix(h, buffer, -1), 0);
    // Each bad call is refused before the file is positioned or read, so the first record is still
    // there to read.
    EXPECT_EQ(Position(h), 0);
    EXPECT_EQ(WEQ_ReadAscRecord(h, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "a");
}

TEST_F(AscRecords, UnixLinesEndAtLfWithoutQuoteHandling) {
    struct Case {
        std::string file;
        Records records;
    } cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb", {"a\r", "b"}},
        {"\"x\ny\"\n", {"\"x", "y\""}},
        {"\n\n", {"", ""}},
        {"", {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ReadAll(Open(c.file), 16, true), c.records) << c.file;
    }
    HANDLE h = Open("abcdefgh\nz\n");
    char buffer[4];
    // The first call reads "abcd" with no LF and fills the buffer; the exported call then
    // continues at "efgh", which fills it again and so answers 0.
    EXPECT_EQ(weq::ReadAscRecordUnix(h, buffer, sizeof buffer), weq::RecordRead::TooLong);
    EXPECT_EQ(WEQ_ReadAscRecordUnix(h, buffer, sizeof buffer), 0);
}

TEST_F(AscRecords, CountMatchesTheRecordsRead) {
    // 4094 bytes put an appended CR at offset 4094 and its LF at 4095, the last byte of the first
    // piece. For boundary + "\r\nlast" the last CR ends at 4094 and the file has 4100 bytes; 4100
    // > 4094 + 2 counts "last". For boundary + "\r\n\r\n" the last CR is at 4096 and the size 4098
    // adds nothing.
    const std::string boundary(4094, 'x');
    struct Case {
        std::string file;
        int32_t count;
    } cases[] = {
        {"", 0},
        {"one line", 1},
        {"a\r\n", 1},
        {"a\r\nb\r\n", 2},
        {"a\r\nb", 2},
        {"a,\"x\r\ny\"\r\nb\r\n", 2},
        {"\"\r\n\r\n", 1},
        // The last CR sits at the end of the first 4096-byte piece, the unterminated
        // last line in the next piece.
        {boundary.substr(0, 4093) + "\r\nlast", 2},
        {boundary + "\r\nlast", 2},
        {boundary + "\r", 1},
        {boundary + "\r\n", 1},
        {boundary + "\r\n\r\n", 2},
    };
    for (const Case &c : cases) {
        const std::string path = Write("count.txt", c.file);
        // The size is printed instead of the contents, which can be over 4096 bytes.
        EXPECT_EQ(WEQ_CountAscRecord(path.c_str()), c.count) << c.file.size();
        // An 8192-byte buffer holds every record of these cases, so no read ends as TooLong.
        EXPECT_EQ(static_cast<int32_t>(ReadAll(Open(c.file), 8192).size()), c.count)
            << c.file.size();
    }
}

TEST_F(AscRecords, CountFailsForWhatIsNoReadableFile) {
    EXPECT_EQ(WEQ_CountAscRecord((dir_ / "missing.txt").c_str()), -1);
    // A folder cannot be opened and read as a file, so it counts as unreadable.
    EXPECT_EQ(WEQ_CountAscRecord(dir_.c_str()), -1);
    EXPECT_EQ(WEQ_CountAscRecord(""), -1);
    EXPECT_EQ(WEQ_CountAscRecord(nullptr), -1);
}

TEST_F(AscRecords, CountAcceptsBackslashesAndAFileOpenForWriting) {
    const std::string path = Write("表\\w.txt"s.substr(0, 2) + "x.txt", "a\r\nb\r\n");
    // The writer holds the file open with read and write sharing while the counter opens it with
    // the same sharing.
    HANDLE writer = plat::CreateFile(path.c_str(), plat::GENERIC_WRITE,
                                     plat::FILE_SHARE_READ | plat::FILE_SHARE_WRITE,
                                     plat::OPEN_EXISTING, 0);
    ASSERT_NE(writer, plat::INVALID_HANDLE_VALUE);
    open_.push_back(writer);
    EXPECT_EQ(WEQ_CountAscRecord(path.c_str()), 2);
    std::string with_backslash = path;
    // The separator after the folder is swapped for a backslash; the count stays 2, so the counter
    // opens the same file.
    with_backslash[dir_.string().size()] = '\\';
    EXPECT_EQ(WEQ_CountAscRecord(with_backslash.c_str()), 2);
}

}  // namespace
