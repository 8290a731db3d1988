/*
 * Exercises the platform's Win32-style file calls against a real temporary folder, checking both
 * each return value and the last error the call leaves. Files are set up and read back with the
 * standard streams and std::filesystem rather than with the calls under test, so each expectation
 * is checked against the actual file system. Tests cover dispositions, 64-bit offsets,
 * case-insensitive names, share modes across handles and processes, moves, copies, attributes,
 * folders, bad arguments, times and temp names. Tests that arm write faults or change process-wide
 * state (current folder, TZ) undo it before the next test runs.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/last_error.h"
#include "testing/temp_folders.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

class FileTest : public weq::test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // On a fatal failure in the base setup, dir_ stays empty and gtest skips the test body.
        if (HasFatalFailure()) return;
        dir_ = root_;
    }
    void TearDown() override {
        // Clears any injected write fault a test armed but did not use up, so it cannot fail
        // writes in a later test.
        ClearWriteFaults();
        TempFolderTest::TearDown();
    }
    // Joins with a slash; tests that need backslash separators build their paths by hand.
    std::string Path(const std::string &name) const { return dir_ + "/" + name; }
    static void Put(const std::string &path, const std::string &text) {
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the next call opens the file.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Get(const std::string &path) {
        // A missing file yields an empty string rather than an error, which is why tests that must
        // tell "no file" from "empty" use fs::exists.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string dir_;
};

// Each case gives whether the file exists beforehand, whether the open succeeds, the last error
// and the content afterwards; for example, CREATE_ALWAYS over "old" succeeds, truncates it to ""
// and still reports ERROR_ALREADY_EXISTS.
TEST_F(FileTest, DispositionsCreateTruncateOrKeep) {
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;
        const char *content;  // afterwards; nullptr = no file
    } cases[] = {
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets its own name (f0, f1, ...), so one case's file never counts as the
        // existing file of the next.
        std::string path = Path("f" + std::to_string(n++));
        if (c.exists) Put(path, "old");
        HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, c.disposition, 0);
        // Read straight after the call, before any later call can overwrite it.
        DWORD error = GetLastError();
        SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " exists " << c.exists);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(error, c.error);
        if (h != INVALID_HANDLE_VALUE) {
            EXPECT_NE(h, nullptr);
            EXPECT_TRUE(CloseHandle(h));
        }
        // A null content means no file may exist afterwards: a failed OPEN_EXISTING or
        // TRUNCATE_EXISTING must not create one.
        if (c.content == nullptr)
            EXPECT_FALSE(fs::exists(path));
        else
            EXPECT_EQ(Get(path), c.content);
    }
    // TRUNCATE_EXISTING needs write access.
    Put(Path("ro"), "keep");
    EXPECT_EQ(CreateFile(Path("ro").c_str(), GENERIC_READ, 0, TRUNCATE_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // 9 is not one of the dispositions above, so the open fails and "keep" must survive both
    // refusals.
    EXPECT_EQ(CreateFile(Path("ro").c_str(), GENERIC_READ, 0, 9, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Get(Path("ro")), "keep");
}

TEST_F(FileTest, ReadWriteSeekAndSizeUse64BitOffsets) {
    std::string path = Path("big.dat");
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                          FILE_FLAG_RANDOM_ACCESS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(h, "hello", 5, &done));
    EXPECT_EQ(done, 5u);
    int64_t pos = -1;
    // far is 5 * 1073741824 + 3 = 5368709123, so after the one-byte write the file is 5368709124
    // bytes long.
    const int64_t far = (int64_t{5} << 30) + 3;  // past 4 GiB: a sparse file
    ASSERT_TRUE(SetFilePointerEx(h, far, &pos, FILE_BEGIN));
    EXPECT_EQ(pos, far);
    ASSERT_TRUE(WriteFile(h, "!", 1, &done));
    DWORD high = 0;
    // 5368709124 splits into a high word of 1 and a low word of 5368709124 - 4294967296 =
    // 1073741828; GetFileSize returns the low word and stores the high word.
    EXPECT_EQ(GetFileSize(h, &high), static_cast<DWORD>((far + 1) & 0xFFFFFFFF));
    EXPECT_EQ(high, 1u);
    int64_t size = 0;
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size, far + 1);

    // One byte back from the end lands on the '!' just written, so a read of eight bytes returns
    // only one.
    ASSERT_TRUE(SetFilePointerEx(h, -1, &pos, FILE_END));
    char buffer[8] = {};
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &done));
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(buffer[0], '!');
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &done));  // at the end: success with 0
    EXPECT_EQ(done, 0u);

    // A seek that would end before the start fails instead of clamping to 0, and 7 is not a valid
    // move method.
    EXPECT_FALSE(SetFilePointerEx(h, -1, &pos, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_FALSE(SetFilePointerEx(h, 0, &pos, 7));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    // A null new position is accepted; cutting the file at offset 2 keeps "he" and drops the
    // sparse tail.
    ASSERT_TRUE(SetFilePointerEx(h, 2, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    ASSERT_TRUE(FlushFileBuffers(h));
    EXPECT_EQ(GetFileSize(h, nullptr), 2u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(Get(path), "he");

    // A handle opened for reading refuses writes.
    h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(h, "x", 1, &done));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // done is reset to 0 even though the write is refused.
    EXPECT_EQ(done, 0u);
    CloseHandle(h);
}

TEST_F(FileTest, FoldersAreNeverOpenedAsFiles) {
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS}) {
        // Every disposition, CREATE_ALWAYS included, fails on a folder with ERROR_ACCESS_DENIED,
        // and the folder must still exist afterwards.
        EXPECT_EQ(CreateFile(dir_.c_str(), GENERIC_READ, FILE_SHARE_READ, disposition, 0), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(FileTest, ExistingNamesAreFoundWithoutRegardToCase) {
    Put(Path("PayData.Inf"), "fare");
    HANDLE h = CreateFile(Path("PAYDATA.INF").c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    DWORD done = 0;
    EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &done));
    EXPECT_EQ(std::string(buffer, done), "fare");
    CloseHandle(h);

    // Rewriting under another case rewrites the same file, it makes no twin.
    h = CreateFile(Path("paydata.inf").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    WriteFile(h, "new", 3, &done);
    CloseHandle(h);
    EXPECT_EQ(Get(Path("PayData.Inf")), "new");
    // A single entry in the folder shows that CREATE_ALWAYS reused "PayData.Inf" instead of
    // creating "paydata.inf" beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    EXPECT_EQ(GetFileAttributes(Path("PAYDATA.inf").c_str()), FILE_ATTRIBUTE_NORMAL);
    // CREATE_NEW also matches names without regard to case, so it finds the file already there.
    EXPECT_EQ(CreateFile(Path("PayData.INF").c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
}

TEST_F(FileTest, BackslashPathsWithTrailBytesReachTheFolder) {
    // 表 is 0x95 0x5C: its trail byte must stay part of the folder name.
    ASSERT_TRUE(CreateDirectory((dir_ + "\\データ").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectory((dir_ + "\\データ\\表").c_str(), nullptr));
    std::string name = dir_ + "\\データ\\表\\a.txt";
    HANDLE h = CreateFile(name.c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(fs::exists(dir_ + "/データ/表/a.txt"));
    EXPECT_EQ(GetFileAttributes((dir_ + "\\データ\\表").c_str()), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileTest, ShareModesConflictBetweenHandles) {
    // R and W are access rights, SR and SRW share modes; in each case the second open succeeds
    // only when each handle's share mode admits the other's access.
    const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
    struct Case {
        DWORD access1, share1, access2, share2;
        bool second_opens;
    } cases[] = {
        {R, SR, R, SR, true},        // readers that share reading
        {W, 0, R, SR, false},        // the writer shares nothing
        {R, SR, W, 0, false},        // output file over an open input
        {R | W, 0, R | W, 0, false}, // two in-out opens
        {W, SR, R, SR, false},       // the reader does not share writing with a writer
        {R, SRW, R | W, SRW, true},  // both share everything
    };
    Put(Path("shared"), "content");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2);
        HANDLE first = CreateFile(Path("shared").c_str(), c.access1, c.share1, OPEN_EXISTING, 0);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = CreateFile(Path("shared").c_str(), c.access2, c.share2, OPEN_EXISTING, 0);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.second_opens);
        if (second == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        } else {
            CloseHandle(second);
        }
        CloseHandle(first);
        // The reopen must succeed in every case, which shows the refusal came from the first
        // handle and ends when it closes.
        second = CreateFile(Path("shared").c_str(), c.access2, c.share2, OPEN_EXISTING, 0);
        EXPECT_NE(second, INVALID_HANDLE_VALUE) << "the conflict ends with the first handle";
        CloseHandle(second);
    }
    // A refused truncating open leaves the content alone.
    HANDLE reader = CreateFile(Path("shared").c_str(), R, SR, OPEN_EXISTING, 0);
    // The sharing conflict refuses CREATE_ALWAYS before any truncation, so "content" survives.
    EXPECT_EQ(CreateFile(Path("shared").c_str(), W, 0, CREATE_ALWAYS, 0), INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    EXPECT_EQ(Get(Path("shared")), "content");
}

TEST_F(FileTest, ShareModesConflictBetweenProcesses) {
    std::string path = Path("log.txt");
    Put(path, "x");
    int to_parent[2];
    int to_child[2];
    ASSERT_EQ(::pipe(to_parent), 0);
    ASSERT_EQ(::pipe(to_child), 0);
    // The two pipes order the steps: the child reports its open on one pipe, then blocks on the
    // other until the parent has made its attempt.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child holds the file for writing with no sharing; _exit skips atexit handlers and
        // static destructors, so the child does not run the test framework's process teardown.
        HANDLE h = CreateFile(path.c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, 0);
        char c = h != INVALID_HANDLE_VALUE ? 'y' : 'n';
        (void)!::write(to_parent[1], &c, 1);
        (void)!::read(to_child[0], &c, 1);  // hold the file until told
        ::_exit(0);
    }
    char c = 0;
    // Blocking until the child's byte arrives guarantees that the child already holds the file.
    ASSERT_EQ(::read(to_parent[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    ASSERT_EQ(::write(to_child[1], "q", 1), 1);
    int status = 0;
    // Only after the child has exited, and its handle is gone, must the open succeed.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    HANDLE h = CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) ::close(fd);
}

// The cases cover a plain rename, an existing target, a target that differs only in case (still
// counts as existing), a case-only rename of the file itself, and a missing target folder.
TEST_F(FileTest, MoveNeverOverwrites) {
    struct Case {
        const char *target;    // name to move "a.txt" to
        const char *existing;  // another file present beforehand, or nullptr
        bool moves;
        DWORD error;
    } cases[] = {
        {"b.txt", nullptr, true, ERROR_SUCCESS},
        {"b.txt", "b.txt", false, ERROR_ALREADY_EXISTS},
        {"b.txt", "B.TXT", false, ERROR_ALREADY_EXISTS},
        {"A.TXT", nullptr, true, ERROR_SUCCESS},  // only the case changes
        {"missing/b.txt", nullptr, false, ERROR_PATH_NOT_FOUND},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        // The folder is rebuilt for each case, so files left by earlier cases cannot count as
        // existing targets.
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        Put(Path("a.txt"), "A");
        if (c.existing != nullptr) Put(Path(c.existing), "other");
        // Cleared first, so the ERROR_SUCCESS expected after a successful move cannot be left over
        // from an earlier call.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(MoveFile(Path("a.txt").c_str(), Path(c.target).c_str()) != 0, c.moves);
        EXPECT_EQ(GetLastError(), c.error);
        if (c.moves) {
            EXPECT_EQ(Get(Path(c.target)), "A");
        } else {
            EXPECT_EQ(Get(Path("a.txt")), "A");
            if (c.existing != nullptr) {
                EXPECT_EQ(Get(Path(c.existing)), "other");
            }
        }
    }
    // A missing source gives FILE_NOT_FOUND, unlike the missing target folder above, which gives
    // PATH_NOT_FOUND.
    EXPECT_FALSE(MoveFile(Path("nothing").c_str(), Path("b").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileTest, MoveAcrossFileSystemsCopiesAndDeletes) {
    struct stat here, shm;
    // The test runs only when /dev/shm is on a different device from the temp folder, so the move
    // has to cross file systems.
    if (::stat(dir_.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    // The process id in the name keeps concurrent runs from colliding in the shared /dev/shm.
    std::string other = "/dev/shm/plat_move_" + std::to_string(::getpid());
    Put(Path("a.txt"), "across");
    ASSERT_TRUE(MoveFile(Path("a.txt").c_str(), other.c_str()));
    EXPECT_EQ(Get(other), "across");
    EXPECT_FALSE(fs::exists(Path("a.txt")));
    Put(Path("a.txt"), "again");
    // Moving across file systems still never overwrites an existing target, and the target keeps
    // "across".
    EXPECT_FALSE(MoveFile(Path("a.txt").c_str(), other.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(Get(other), "across");
    ::unlink(other.c_str());
}

TEST_F(FileTest, CopyHonoursFailIfExistsAndKeepsReadOnly) {
    Put(Path("src"), "data");
    // The third argument is the fail-if-exists flag: 1 refuses an existing destination and 0
    // replaces it.
    ASSERT_TRUE(CopyFile(Path("src").c_str(), Path("dst").c_str(), 1));
    EXPECT_EQ(Get(Path("dst")), "data");
    Put(Path("src"), "data2");
    EXPECT_FALSE(CopyFile(Path("src").c_str(), Path("dst").c_str(), 1));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(Get(Path("dst")), "data");
    ASSERT_TRUE(CopyFile(Path("src").c_str(), Path("dst").c_str(), 0));
    EXPECT_EQ(Get(Path("dst")), "data2");

    ASSERT_TRUE(SetFileAttributes(Path("src").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(CopyFile(Path("src").c_str(), Path("ro").c_str(), 0));
    // The read-only attribute carries over to the copy, which then refuses to be overwritten until
    // it is made normal again.
    EXPECT_EQ(GetFileAttributes(Path("ro").c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(CopyFile(Path("dst").c_str(), Path("ro").c_str(), 0));  // a read-only target refuses
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(SetFileAttributes(Path("ro").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(CopyFile(Path("dst").c_str(), Path("ro").c_str(), 0));

    EXPECT_FALSE(CopyFile(Path("none").c_str(), Path("x").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(fs::exists(Path("x")));

    // Arms a fault on the next write, so the copy fails on its first write and must remove the
    // partly made "failed".
    InjectWriteFaults(0, 1);
    EXPECT_FALSE(CopyFile(Path("dst").c_str(), Path("failed").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    EXPECT_FALSE(fs::exists(Path("failed"))) << "no half-copied file is left";
}

TEST_F(FileTest, WriteFaultInjection) {
    HANDLE h = CreateFile(Path("w").c_str(), GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // done starts at 99, so a call that left it untouched would show up in the checks.
    DWORD done = 99;
    struct Step {
        BOOL ok;
        DWORD done;
    };
    auto write8 = [&] {
        BOOL ok = WriteFile(h, "12345678", 8, &done);
        return Step{ok, done};
    };
    // With these arguments the first write passes and the second fails; the third write shows that
    // the fault is used up after one.
    InjectWriteFaults(1, 1, WriteFaultKind::kFail);
    Step s = write8();
    EXPECT_TRUE(s.ok);
    s = write8();
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.done, 0u);
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    EXPECT_TRUE(write8().ok);

    // kZero reports success with nothing written, and kShort reports success with only 4 of the 8
    // bytes.
    InjectWriteFaults(0, 1, WriteFaultKind::kZero);
    s = write8();
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.done, 0u);

    InjectWriteFaults(0, 1, WriteFaultKind::kShort);
    s = write8();
    EXPECT_TRUE(s.ok);
    EXPECT_EQ(s.done, 4u);

    // Ten bytes are allowed: the first write takes 8, the second gets 2 in and then fails, and the
    // third writes nothing.
    FailWritesAfterBytes(10);
    EXPECT_TRUE(write8().ok);
    s = write8();
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.done, 2u);
    s = write8();
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.done, 0u);

    ClearWriteFaults();
    EXPECT_TRUE(write8().ok);
    CloseHandle(h);
    // The bytes written add up to 8 + 8 + 0 + 4 + 8 + 2 + 0 + 8 = 38.
    EXPECT_EQ(fs::file_size(Path("w")), 8u + 8 + 4 + 8 + 2 + 8);
}

TEST_F(FileTest, AttributesFollowModeBits) {
    Put(Path("f"), "x");
    EXPECT_EQ(GetFileAttributes(Path("f").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributes(dir_.c_str()), FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_TRUE(SetFileAttributes(Path("f").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    // Only the read-only bit is kept; ARCHIVE is not read back.
    EXPECT_EQ(GetFileAttributes(Path("f").c_str()), FILE_ATTRIBUTE_READONLY);
    // Running as root must not let a read-only file be written or deleted.
    EXPECT_EQ(CreateFile(Path("f").c_str(), GENERIC_WRITE, 0, OPEN_EXISTING, 0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Deleting is refused while the file is read-only, though it can still be opened for reading.
    EXPECT_FALSE(DeleteFile(Path("f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    HANDLE h = CreateFile(Path("f").c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    ASSERT_TRUE(SetFileAttributes(Path("f").c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes(Path("f").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFile(Path("f").c_str()));

    EXPECT_EQ(GetFileAttributes(Path("f").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing file gives FILE_NOT_FOUND, while a missing folder in the path gives
    // PATH_NOT_FOUND.
    EXPECT_EQ(GetFileAttributes(Path("none/f").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // DeleteFile does not remove folders.
    EXPECT_FALSE(DeleteFile(dir_.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FileTest, FolderCalls) {
    std::string sub = Path("sub");
    EXPECT_TRUE(CreateDirectory(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectory(sub.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Folder names also match without regard to case, so "SUB" collides with "sub".
    EXPECT_FALSE(CreateDirectory(Path("SUB").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only one level is created at a time; a missing parent gives PATH_NOT_FOUND.
    EXPECT_FALSE(CreateDirectory(Path("a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    Put(sub + "/f", "x");
    EXPECT_FALSE(RemoveDirectory(sub.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_FALSE(RemoveDirectory((sub + "/f").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);

    // The starting folder is saved so it can be restored at the end, because the current folder
    // belongs to the whole process.
    char saved[4096];
    ASSERT_GT(GetCurrentDirectory(sizeof saved, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectory(sub.c_str()));
    char small[4];
    // When the buffer is too small, the call returns the size needed including the terminator, one
    // more than the length it returns when the path fits.
    DWORD needed = GetCurrentDirectory(sizeof small, small);
    char cwd[4096];
    DWORD len = GetCurrentDirectory(sizeof cwd, cwd);
    EXPECT_EQ(needed, len + 1);
    EXPECT_EQ(fs::path(cwd), fs::canonical(sub));
    // "f" is resolved against the new current folder, where it names a file, so the call fails
    // with ERROR_DIRECTORY.
    EXPECT_FALSE(SetCurrentDirectory("f"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    ASSERT_TRUE(SetCurrentDirectory(saved));
    // DeleteFile also accepts backslash separators.
    EXPECT_TRUE(DeleteFile((sub + "\\f").c_str()));
    EXPECT_TRUE(RemoveDirectory(sub.c_str()));
}

TEST_F(FileTest, BadArgumentsFailWithTheLastError) {
    // A single name of 300 characters, for which every call expects ERROR_FILENAME_EXCED_RANGE.
    std::string too_long = Path(std::string(300, 'a'));
    struct Case {
        const char *name;
        DWORD error;
    } cases[] = {{nullptr, ERROR_INVALID_PARAMETER}, {"", ERROR_PATH_NOT_FOUND},
                 {too_long.c_str(), ERROR_FILENAME_EXCED_RANGE}};
    for (const Case &c : cases) {
        // Cleared for each case, so each expected error is the one that call set.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateFile(c.name, GENERIC_READ, 0, OPEN_ALWAYS, 0), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_FALSE(DeleteFile(c.name));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(GetFileAttributes(c.name), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_FALSE(CreateDirectory(c.name, nullptr));
        EXPECT_EQ(GetLastError(), c.error);
        // The move, copy and current-folder calls are only expected to fail; their errors are not
        // checked.
        EXPECT_FALSE(MoveFile(c.name, Path("x").c_str()));
        EXPECT_FALSE(MoveFile(Path("x").c_str(), c.name));
        EXPECT_FALSE(CopyFile(c.name, Path("x").c_str(), 0));
        EXPECT_FALSE(SetCurrentDirectory(c.name));
    }
    char buffer[4];
    DWORD done = 7;
    for (HANDLE bad : {INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr),
                       reinterpret_cast<HANDLE>(kObjectHandleBase + 4000)}) {
        EXPECT_FALSE(ReadFile(bad, buffer, sizeof buffer, &done));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        // done is set to 0 even for a bad handle, and WriteFile also accepts a null count.
        EXPECT_EQ(done, 0u);
        EXPECT_FALSE(WriteFile(bad, buffer, sizeof buffer, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
        EXPECT_FALSE(SetFilePointerEx(bad, 0, nullptr, FILE_BEGIN));
    }
    HANDLE h = CreateFile(Path("ok").c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
    // A null buffer with a nonzero count is refused with ERROR_INVALID_PARAMETER.
    EXPECT_FALSE(ReadFile(h, nullptr, 4, &done));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(WriteFile(h, nullptr, 4, &done));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    CloseHandle(h);
}

TEST_F(FileTest, FileTimesConvertToLocalSystemTime) {
    const char *old_tz = std::getenv("TZ");
    std::string saved_tz = old_tz != nullptr ? old_tz : "";
    ::setenv("TZ", "JST-9", 1);
    ::tzset();

    Put(Path("t"), "x");
    // 2020-02-29 12:34:56.789 UTC, a Saturday.
    struct timespec times[2] = {{1582979696, 789000000}, {1582979696, 789000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("t").c_str(), times, 0), 0);
    HANDLE h = CreateFile(Path("t").c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME write{}, local{};
    ASSERT_TRUE(GetFileTime(h, nullptr, nullptr, &write));
    CloseHandle(h);
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&write, &st));
    EXPECT_EQ(st.wYear, 2020);
    EXPECT_EQ(st.wMonth, 2);
    EXPECT_EQ(st.wDay, 29);
    // wDayOfWeek counts from Sunday as 0, so Saturday is 6.
    EXPECT_EQ(st.wDayOfWeek, 6);
    EXPECT_EQ(st.wHour, 12);
    EXPECT_EQ(st.wMinute, 34);
    EXPECT_EQ(st.wSecond, 56);
    EXPECT_EQ(st.wMilliseconds, 789);
    ASSERT_TRUE(FileTimeToLocalFileTime(&write, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    EXPECT_EQ(st.wHour, 21);

    FILETIME epoch = FileTimeFromUnix(0, 0);
    // The FILETIME of Unix time 0, counted in 100-nanosecond intervals since 1601.
    EXPECT_EQ((uint64_t{epoch.dwHighDateTime} << 32) | epoch.dwLowDateTime, 116444736000000000ull);
    FILETIME bad{0, 0x80000000u};
    // A FILETIME with the top bit of its high word set is refused, as is a null input.
    EXPECT_FALSE(FileTimeToSystemTime(&bad, &st));
    EXPECT_FALSE(FileTimeToSystemTime(nullptr, &st));

    // Puts TZ back as it was, or unsets it if it was unset, and calls tzset again so later tests
    // see the original zone.
    if (old_tz != nullptr)
        ::setenv("TZ", saved_tz.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(FileTest, TempFileNamesAndFreeSpace) {
    char first[MAX_PATH];
    char second[MAX_PATH];
    UINT a = GetTempFileName(dir_.c_str(), "kvrlong", 0, first);
    // One call has a long prefix and the other a folder with a trailing slash; both must create
    // distinct files.
    UINT b = GetTempFileName((dir_ + "/").c_str(), "kvr", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_STRNE(first, second);
    EXPECT_TRUE(fs::is_regular_file(first));
    EXPECT_TRUE(fs::is_regular_file(second));
    // Only the first three characters of the prefix are used, and the extension is .TMP.
    EXPECT_EQ(fs::path(first).filename().string().substr(0, 3), "kvr");
    EXPECT_EQ(fs::path(first).extension(), ".TMP");

    char named[MAX_PATH];
    // A nonzero unique value is returned as given and written into the name in hexadecimal, and no
    // file is created.
    EXPECT_EQ(GetTempFileName(dir_.c_str(), "kvr", 0x1A, named), 0x1Au);
    EXPECT_EQ(std::string(named), dir_ + "/kvr1A.TMP");
    EXPECT_FALSE(fs::exists(named));
    // A missing folder fails with ERROR_DIRECTORY and a return of 0, and so does a null folder.
    EXPECT_EQ(GetTempFileName(Path("missing").c_str(), "kvr", 0, named), 0u);
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_EQ(GetTempFileName(nullptr, "kvr", 0, named), 0u);

    uint64_t avail = 0, total = 0, free_bytes = 0;
    ASSERT_TRUE(GetDiskFreeSpaceEx(dir_.c_str(), &avail, &total, &free_bytes));
    EXPECT_GT(total, 0u);
    EXPECT_LE(free_bytes, total);
    // The amounts must be ordered: available to the caller ≤ free ≤ total.
    EXPECT_LE(avail, free_bytes);
    // Null outputs are allowed, and a missing path still fails with FILE_NOT_FOUND.
    EXPECT_FALSE(GetDiskFreeSpaceEx(Path("missing").c_str(), nullptr, &total, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
}  // namespace plat
