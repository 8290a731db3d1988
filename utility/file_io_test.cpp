/*
 * Tests the file layer against a per-test temporary folder. They cover replacing one file or
 * several as one step, the overwrite mode that shows zeros instead of old bytes, positioned and
 * record transfers that keep the file position, whole and offset reads, sizes, and failing writes.
 * Write faults are switched on through the platform layer just before the call under test and
 * cleared right after, before anything is read back. Names() lists the folder so each test can
 * check that no temporary file was left beside its targets.
 */
#include "utility/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/file.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

using test::ReadAll;
using test::WriteText;

class FileIoTest : public test::TempFolderTest {
protected:
    // Clearing here catches a test stopped early by a failed ASSERT, so its injected faults cannot
    // reach the next test.
    void TearDown() override {
        plat::ClearWriteFaults();
        test::TempFolderTest::TearDown();
    }
    // Names in the test's folder.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        // Lists only the folder itself, not its subfolders, which is where a temporary file
        // written beside a target would appear.
        for (const auto &e : std::filesystem::directory_iterator(root_)) names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(FileIoTest, ReplacingAFileWholeSwapsTheContentsAndLeavesNothingBeside) {
    const std::string target = Path("speeds.dat");
    // 3 << 20 is 3,145,728 bytes, far longer than the contents it replaces.
    const std::string big(3 << 20, 'x');
    // Runs once with no target (the empty string only means the file is removed) and once over
    // existing contents.
    for (const std::string &old : {std::string(), std::string("old contents")}) {
        std::filesystem::remove(target);
        if (!old.empty()) WriteText(target, old);
        ASSERT_TRUE(ReplaceFileAtomically(target, "new", 3)) << old;
        EXPECT_EQ(ReadAll(target), "new");
        ASSERT_TRUE(ReplaceFileAtomically(target, big.data(), big.size()));
        EXPECT_TRUE(ReadAll(target) == big);
        // A null buffer with zero bytes still replaces the file, leaving it empty.
        ASSERT_TRUE(ReplaceFileAtomically(target, nullptr, 0));
        EXPECT_EQ(ReadAll(target), "");
        EXPECT_EQ(Names(), std::set<std::string>{"speeds.dat"});
    }
    // Written piece by piece through the file.
    ASSERT_TRUE(ReplaceFileAtomically(target, [](File &file) { return file.Write("ab", 2) && file.Write("cd", 2); }));
    EXPECT_EQ(ReadAll(target), "abcd");
}

// Whatever fails, the old file stays as it was and no temporary file is left.
TEST_F(FileIoTest, AFailedReplacementKeepsTheOldFileAndLeavesNoTemporaryFile) {
    const std::string target = Path("marks.dat");
    const std::string data(64 << 10, 'n');
    struct Case {
        const char *what;
        std::function<void()> arrange;
        std::function<bool(File &)> write;
    };
    const auto write_data = [&](File &file) { return file.Write(data.data(), data.size()); };
    // Each case arranges its fault just before the call; the first case needs none because its
    // writer writes 7 bytes and then returns false.
    const Case cases[] = {
        {"writer gives up", [] {}, [](File &file) { return file.Write("partial", 7) && false; }},
        {"write fails", [] { plat::InjectWriteFaults(0, 1, plat::WriteFaultKind::kFail); }, write_data},
        {"write gets nothing through", [] { plat::InjectWriteFaults(0, 1, plat::WriteFaultKind::kZero); }, write_data},
        {"write is cut short", [] { plat::InjectWriteFaults(0, 1, plat::WriteFaultKind::kShort); }, write_data},
        {"disk fills up", [] { plat::FailWritesAfterBytes(1000); }, write_data},
    };
    for (const Case &c : cases) {
        WriteText(target, "old contents");
        c.arrange();
        EXPECT_FALSE(ReplaceFileAtomically(target, c.write)) << c.what;
        // Cleared before ReadAll and the next WriteText, so checking and rearranging meet no
        // fault.
        plat::ClearWriteFaults();
        EXPECT_EQ(ReadAll(target), "old contents") << c.what;
        EXPECT_EQ(Names(), std::set<std::string>{"marks.dat"}) << c.what;
    }
    // A folder in the way of the target, and a target in a missing folder.
    std::filesystem::create_directories(Path("busy"));
    // A target that is a folder makes the replacement fail and leaves the folder standing.
    EXPECT_FALSE(ReplaceFileAtomically(Path("busy"), "x", 1));
    EXPECT_TRUE(std::filesystem::is_directory(Path("busy")));
    EXPECT_FALSE(ReplaceFileAtomically(Path("none/marks.dat"), "x", 1));
    EXPECT_FALSE(ReplaceFileAtomically("", "x", 1));
    // Nothing is left behind by any of the failed attempts above, including the ones with a
    // missing folder or an empty path.
    EXPECT_EQ(Names(), (std::set<std::string>{"busy", "marks.dat"}));
}

// Two files replaced as one: a fault in either write leaves both old files and
// no temporary file; the outcome names the file and the stage.
TEST_F(FileIoTest, FilesReplacedTogetherAreAllKeptWhenAnyWriteFails) {
    const std::string first = Path("a.dat"), second = Path("b.dat");
    const std::string data(40000, 'n');
    const auto write_data = [&](File &file) { return file.Write(data.data(), data.size()); };
    const std::vector<FileReplacement> files = {{first, write_data}, {second, write_data}};
    // The budgets are 0, 9999, … 79992, nine in all. Each file takes 40,000 bytes, so a budget
    // such as 39996 runs out in the first write (file 0) and 49995 runs out in the second (file
    // 1). Even 79992 falls short of the 80,000 needed for both.
    for (int64_t budget = 0; budget < 80000; budget += 9999) {
        WriteText(first, "old a");
        WriteText(second, "old b");
        plat::FailWritesAfterBytes(budget);
        ReplaceOutcome outcome;
        EXPECT_FALSE(ReplaceFilesAtomically(files, &outcome)) << budget;
        plat::ClearWriteFaults();
        // Both temporary files could be created, so every failure lands in the write stage.
        EXPECT_EQ(outcome.stage, ReplaceStage::kWrite);
        EXPECT_EQ(outcome.file, budget < 40000 ? 0u : 1u) << budget;
        EXPECT_EQ(ReadAll(first), "old a") << budget;
        EXPECT_EQ(ReadAll(second), "old b") << budget;
        EXPECT_EQ(Names(), (std::set<std::string>{"a.dat", "b.dat"})) << budget;
    }
    ReplaceOutcome outcome;
    ASSERT_TRUE(ReplaceFilesAtomically(files, &outcome));
    EXPECT_EQ(outcome.stage, ReplaceStage::kDone);
    EXPECT_TRUE(ReadAll(first) == data && ReadAll(second) == data);
    // A second target that cannot be created stops before anything is renamed.
    WriteText(first, "old a");
    // The second temporary file cannot be created because its folder is missing. Since renames
    // come only after all files are written, a.dat keeps its old contents.
    EXPECT_FALSE(ReplaceFilesAtomically({{first, write_data}, {Path("none/b.dat"), write_data}}, &outcome));
    EXPECT_EQ(outcome.stage, ReplaceStage::kCreate);
    EXPECT_EQ(outcome.file, 1u);
    EXPECT_EQ(ReadAll(first), "old a");
    // b.dat is still there, holding the contents written by the successful replacement above.
    EXPECT_EQ(Names(), (std::set<std::string>{"a.dat", "b.dat"}));
}

// Positioned transfers leave the file position alone and meet the write faults.
// A file written over holds, at any moment, the new bytes written so far and
// zeros, never the old bytes (a crash before the cut leaves nothing that passes
// for the new output); once cut, exactly the new bytes.
TEST_F(FileIoTest, AFileWrittenOverNeverShowsItsOldBytes) {
    struct Case {
        const char *name;
        const char *old;  // nullptr: no file
        std::string written;
    };
    const Case cases[] = {{"longer before", "old rows, old rows, old rows\r\n", "new\r\n"},
                          {"shorter before", "old", "new rows\r\n"},
                          {"empty before", "", "new"},
                          {"missing before", nullptr, "new"}};
    const std::string path = Path("out.csv");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(path);
        if (c.old != nullptr) WriteText(path, c.old);
        File file(path, File::kOverwrite);
        ASSERT_TRUE(file.IsOpen());
        // The file made by kOverwrite keeps the old length, so an empty or missing old file gives
        // zero length.
        const size_t old_size = c.old != nullptr ? std::string(c.old).size() : 0;
        EXPECT_EQ(ReadAll(path), std::string(old_size, '\0')) << "as a crash right after the open leaves it";
        ASSERT_TRUE(file.Write(c.written.data(), c.written.size()));
        std::string cut_short = c.written;
        // For "longer before", the old file has 30 bytes and the new text 5, so the expected
        // contents are the 5 new bytes followed by 25 zeros.
        if (old_size > cut_short.size()) cut_short += std::string(old_size - cut_short.size(), '\0');
        EXPECT_EQ(ReadAll(path), cut_short) << "as a crash before the cut leaves it";
        // Truncate ends the file at the position after the write, byte 5 in the first case.
        ASSERT_TRUE(file.Truncate());
        file.Close();
        EXPECT_EQ(ReadAll(path), c.written);
    }
}

TEST_F(FileIoTest, PositionedTransfersKeepThePosition) {
    const std::string path = Path("records.dat");
    WriteText(path, "0123456789");
    File file(path, File::kReadWrite);
    ASSERT_TRUE(file.IsOpen());
    // Writes over "45", so the file now holds "0123ab6789".
    EXPECT_TRUE(file.WritePositioned(4, "ab", 2));
    char buffer[4] = {};
    EXPECT_TRUE(file.ReadPositioned(3, buffer, 3));
    EXPECT_EQ(std::string(buffer, 3), "3ab");
    EXPECT_EQ(file.Read(buffer, 3), 3u);  // still at the start
    EXPECT_EQ(std::string(buffer, 3), "012");
    // Offset 8 plus 4 bytes reaches byte 12 of a 10-byte file.
    EXPECT_FALSE(file.ReadPositioned(8, buffer, 4));  // past the end
    EXPECT_FALSE(file.ReadPositioned(-1, buffer, 1));
    plat::InjectWriteFaults(0, 1, plat::WriteFaultKind::kShort);
    // The final contents show that "xy" landed at offset 0, yet a short write still counts as a
    // failure.
    EXPECT_FALSE(file.WritePositioned(0, "xyzw", 4));
    plat::ClearWriteFaults();
    file.Close();
    EXPECT_EQ(ReadAll(path), "xy23ab6789");
}

TEST_F(FileIoTest, WholeReadsSizesAndReadsAtOffsets) {
    const std::string path = Path("nodes.dat");
    WriteText(path, "0123456789");
    EXPECT_EQ(FileSize(path), 10);
    EXPECT_EQ(FileSize(Path("none.dat")), -1);
    EXPECT_EQ(FileSize(nullptr), -1);

    WholeFile whole;
    // An extra of 6 asks for room after the 10 read bytes, so the block is at least 16 bytes long.
    ASSERT_EQ(ReadWholeFile(path, 6, &whole), WholeResult::kOk);
    EXPECT_EQ(whole.bytes, 10u);
    ASSERT_GE(whole.block.size(), 16u);
    EXPECT_EQ(std::string(whole.As<char>(), 10), "0123456789");
    EXPECT_EQ(std::string(whole.As<char>() + 10, 6), std::string(6, '\0'));  // the room is zeroed
    EXPECT_EQ(ReadWholeFile(Path("none.dat"), 0, &whole), WholeResult::kOpenFailed);
    // A failed read leaves the previous block released, not kept.
    EXPECT_FALSE(whole.block);

    char four[4] = {};
    EXPECT_TRUE(ReadFileAt(path.c_str(), 6, four, 4));
    EXPECT_EQ(std::string(four, 4), "6789");
    // Offset 7 plus 4 bytes ends at byte 11, one past the end.
    EXPECT_FALSE(ReadFileAt(path.c_str(), 7, four, 4));  // runs past the end
    EXPECT_FALSE(ReadFileAt(path.c_str(), -1, four, 1));
    EXPECT_FALSE(ReadFileAt(Path("none.dat").c_str(), 0, four, 1));

    // Records rewritten in place leave the position where it was.
    File file(path, File::kReadWrite);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_TRUE(file.Seek(2));
    // Record 3 of 2-byte records starts at byte 6, so "67" becomes "ab". The position stays at 2,
    // and the next read returns "23".
    ASSERT_TRUE(file.WriteAt(3, "ab", 2));
    char two[2] = {};
    ASSERT_EQ(file.Read(two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "23");
    file.Close();
    EXPECT_EQ(ReadAll(path), "012345ab89");
}

TEST_F(FileIoTest, WritesThatFailOrComeShortAreFailures) {
    // The same open file fails while the fault is set and takes the same write once it is cleared.
    for (plat::WriteFaultKind kind : {plat::WriteFaultKind::kFail, plat::WriteFaultKind::kShort}) {
        File file(Path("out.dat"), File::kCreate);
        ASSERT_TRUE(file.IsOpen());
        plat::InjectWriteFaults(0, 1, kind);
        EXPECT_FALSE(file.Write("abcdef", 6));
        plat::ClearWriteFaults();
        EXPECT_TRUE(file.Write("abcdef", 6));
    }
    // A default-constructed File is closed: its writes fail and its reads return 0.
    File none;
    EXPECT_FALSE(none.Write("a", 1));
    EXPECT_EQ(none.Read(nullptr, 0), 0u);
    EXPECT_FALSE(File(Path("none.dat"), File::kRead).IsOpen());
}

}  // namespace
}  // namespace weq
