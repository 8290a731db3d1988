// Daily and module logs: line format, daily names, the 31-day eraser, the signature
// line, and several processes writing one log.
#include "utility/logs.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <atomic>
#include <filesystem>
#include <thread>
#include <map>
#include <sstream>

#include "WEQ40.h"
#include "platform/file.h"
#include "platform/module.h"
#include "platform/sync.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

using test::MakeTime;
using test::Native;
using test::ReadAll;
using test::WriteText;

class LogsTest : public test::TempFoldersTest {
protected:
    // Builds the native path of a daily log below the company's local folder; the default name is
    // the date the test clock starts at, 24 November 2017.
    std::string LocalLog(const std::string &sub, const char *name = "20171124.log") const {
        return Native(CompanyLocal() + (sub.empty() ? "" : "/" + sub) + "/" + name);
    }
};

TEST_F(LogsTest, LineHasStampTextAndCrLf) {
    struct Case {
        const char *text;
        int stamp;
        const char *expected;
    };
    // FormatStamp writes "YYYYMMDD hh:mm:ss.mmm " with a trailing blank, so 9:05:03 and 7 ms
    // become "09:05:03.007 "; a NULL text is written as the empty text, and multibyte text passes
    // through byte for byte.
    const Case cases[] = {
        {"hello", 1, "20171124 09:05:03.007 hello\r\n"},
        {"hello", 0, "hello\r\n"},
        {"", 0, "\r\n"},
        {"", 1, "20171124 09:05:03.007 \r\n"},
        {nullptr, 0, "\r\n"},
        {"表示 テキスト", 0, "表示 テキスト\r\n"},
    };
    // Removing the log first leaves only this case's line in the file.
    for (const Case &c : cases) {
        const std::string log = LocalLog("KvrLib");
        std::filesystem::remove(log);
        EXPECT_EQ(WEQ_SaveLocalLog("KvrLib", c.text, c.stamp), 1);
        EXPECT_EQ(ReadAll(log), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST_F(LogsTest, LinesAreAppended) {
    ASSERT_EQ(WEQ_SaveLocalLog("KvrLib", "one", 0), 1);
    // 03.007 s plus 1.500 s gives the 04.507 in the second line's stamp; the first line was
    // written without a stamp.
    clock_->Advance(1500);
    ASSERT_EQ(WEQ_SaveLocalLog("KvrLib", "two", 1), 1);
    EXPECT_EQ(ReadAll(LocalLog("KvrLib")), "one\r\n20171124 09:05:04.507 two\r\n");
}

TEST_F(LogsTest, DailyNamesFollowTheLocalDate) {
    char path[260] = {};
    ASSERT_EQ(WEQ_GetLocalLogFile("KvrLib", path), 1);
    EXPECT_EQ(Native(path), LocalLog("KvrLib"));
    EXPECT_TRUE(test::IsDir(CompanyLocal() + "/KvrLib"));

    // The daily name comes from the local date alone, so one millisecond before midnight still
    // names 20180102.log.
    SetNow(MakeTime(2018, 1, 2, 23, 59, 59, 999));
    // The backslash in the sub-folder text ends up as a nested folder pair, TOOLS/WEQ.
    ASSERT_EQ(WEQ_GetCommonLogFile("TOOLS\\WEQ", path), 1);
    EXPECT_EQ(Native(path), CompanyCommon() + "/TOOLS/WEQ/20180102.log");
    EXPECT_TRUE(test::IsDir(CompanyCommon() + "/TOOLS/WEQ"));

    // The local, common and module forms of the writer reach their own files.
    ASSERT_EQ(WEQ_SaveCommonLog("TOOLS\\WEQ", "common", 0), 1);
    EXPECT_EQ(ReadAll(CompanyCommon() + "/TOOLS/WEQ/20180102.log"), "common\r\n");
    // The four-argument writer always stamps, so the line carries the stamp of the clock set
    // above.
    EXPECT_EQ(WeqWriteLogLine(nullptr, kLogLocal, "Plgn", "four"), 1);
    EXPECT_EQ(ReadAll(CompanyLocal() + "/Plgn/20180102.log"), "20180102 23:59:59.999 four\r\n");
}

TEST_F(LogsTest, NullSubFolderWritesTheCompanyFolderLogNotTheModuleLog) {
    // SubFolder turns NULL into the empty text, so the line goes to the company folder's daily
    // log, not to the module log.
    ASSERT_EQ(WEQ_SaveLocalLog(nullptr, "top", 0), 1);
    EXPECT_EQ(ReadAll(CompanyLocal() + "/20171124.log"), "top\r\n");
    char path[260] = {};
    ASSERT_EQ(WEQ_GetLocalLogFile(nullptr, path), 1);
    EXPECT_EQ(Native(path), CompanyLocal() + "/20171124.log");
}

TEST_F(LogsTest, UnreachableFolderFailsWithoutTouchingTheOutput) {
    // The local application data is a file: no folder can be made below it.
    std::filesystem::remove_all(local_);
    // With local_ a plain file, no log folder can be made, and GetDailyLogFile copies into the
    // output only after the path is complete.
    WriteText(local_, "not a folder");
    char path[260] = "untouched";
    EXPECT_EQ(WEQ_GetLocalLogFile("KvrLib", path), 0);
    EXPECT_STREQ(path, "untouched");
    EXPECT_EQ(WEQ_SaveLocalLog("KvrLib", "lost", 1), 0);
    EXPECT_EQ(WEQ_EraseLocalLog("KvrLib"), 0);
    // A NULL output is refused before any folder lookup.
    EXPECT_EQ(WEQ_GetLocalLogFile("KvrLib", nullptr), 0);
}

TEST_F(LogsTest, OverLongSubFolderIsRefused) {
    // 300 bytes already exceed the 260-byte path buffers, so no log path can be formed.
    const std::string sub(300, 'a');
    char path[260] = "untouched";
    EXPECT_EQ(WEQ_GetLocalLogFile(sub.c_str(), path), 0);
    EXPECT_EQ(WEQ_SaveLocalLog(sub.c_str(), "x", 0), 0);
}

TEST_F(LogsTest, LogHeldOpenByAnotherWriterLosesTheLine) {
    ASSERT_EQ(WEQ_SaveLocalLog("KvrLib", "first", 0), 1);
    // Opening with share mode 0 makes the writer's own exclusive open fail; the mutex does not
    // help because this handle never takes it.
    const HANDLE held = plat::CreateFile(LocalLog("KvrLib").c_str(),
                                         plat::GENERIC_READ | plat::GENERIC_WRITE, 0,
                                         plat::OPEN_EXISTING, 0);
    ASSERT_NE(held, plat::INVALID_HANDLE_VALUE);
    EXPECT_EQ(WEQ_SaveLocalLog("KvrLib", "lost", 0), 0);
    plat::CloseHandle(held);
    EXPECT_EQ(ReadAll(LocalLog("KvrLib")), "first\r\n");
}

TEST_F(LogsTest, FailedWriteReportsZero) {
    // WeqWriteLogLine keeps writing after a failed part and only reports 0, so the stamp and the
    // CR LF stay in the file while the text is lost.
    plat::InjectWriteFaults(1, 1);  // the stamp goes through, the text fails
    EXPECT_EQ(WEQ_SaveLocalLog("KvrLib", "text", 1), 0);
    plat::ClearWriteFaults();
    EXPECT_EQ(ReadAll(LocalLog("KvrLib")), "20171124 09:05:03.007 \r\n");
}

// ---- The 31-day eraser --------------------------------------------------------

TEST_F(LogsTest, EraserDeletesEveryLogThatSortsBeforeTheCutOff) {
    const std::string folder = CompanyLocal() + "/KvrLib";
    // A folder named like an old log survives because the eraser leaves folders alone.
    std::filesystem::create_directories(folder + "/20170101.log");  // a folder: never deleted
    for (const char *name : {"20171023.log", "20171024.log", "20171025.log", "20161231.LOG",
                             "1.log", "notes.log", "2017102.log", "20171001.txt",
                             "20171024-old.log", "20170930.log"})
        WriteText(folder + "/" + name, "x\r\n");
    // A log that refuses deletion stays and is not counted.
    ASSERT_TRUE(plat::SetFileAttributes((folder + "/20170930.log").c_str(),
                                        plat::FILE_ATTRIBUTE_READONLY));

    // Of the names below the cut-off 20171024, four go: 20171023.log, 20161231.LOG (upper-case
    // extension), 1.log and 2017102.log; 20170930.log stays read-only.
    ASSERT_EQ(WEQ_EraseLocalLog("KvrLib"), 1);

    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // Gone: the logs dated before 24 October and the names sorting below that date
    // ("1.log", a date cut short); kept: that day and after, names sorting after a
    // date, folders, other extensions.
    const std::vector<std::string> expected = {"20170101.log",     "20170930.log", "20171001.txt",
                                               "20171024-old.log", "20171024.log", "20171025.log",
                                               "20171124.log",     "notes.log"};
    EXPECT_EQ(left, expected);
    // The summary counts only the files actually deleted, so the read-only log is not among the 4.
    EXPECT_EQ(ReadAll(folder + "/20171124.log"),
              "20171124 09:05:03.007 4 log files before 20171024 erased.\r\n");
    plat::SetFileAttributes((folder + "/20170930.log").c_str(), plat::FILE_ATTRIBUTE_NORMAL);
}

TEST_F(LogsTest, EraserCutOffCrossesMonthAndYearEnds) {
    struct Case {
        SYSTEMTIME today;
        const char *cut_off;
    };
    // The cut-off is the same day one month back, moved to that month's last day when it has no
    // such day: 31 March gives 29 February in 2016 and 28 February in 2017, and 15 January crosses
    // into December.
    const Case cases[] = {
        {MakeTime(2017, 1, 15), "20161215"},
        {MakeTime(2016, 3, 31), "20160229"},
        {MakeTime(2017, 3, 31), "20170228"},
        {MakeTime(2017, 11, 24), "20171024"},
    };
    for (const Case &c : cases) {
        SetNow(c.today);
        // Each erase appends its summary to today's common log, which the next two lines locate
        // and read.
        ASSERT_EQ(WEQ_EraseCommonLog("AnlBase"), 1);
        char path[260] = {};
        ASSERT_EQ(WEQ_GetCommonLogFile("AnlBase", path), 1);
        const std::string text = ReadAll(path);
        EXPECT_NE(text.find(std::string(" log files before ") + c.cut_off + " erased.\r\n"),
                  std::string::npos)
            << c.cut_off << " " << text;
    }
}

TEST_F(LogsTest, HostLibraryEraserWorksOnVelmoran) {
    const std::string folder = CompanyLocal() + "/Velmoran";
    std::filesystem::create_directories(folder);
    WriteText(folder + "/20170901.log", "old\r\n");
    // The no-argument form works on the Velmoran sub-folder; 20170901 lies before 20171024, so
    // exactly 1 file goes.
    ASSERT_EQ(EraseLocalLog(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder + "/20170901.log"));
    EXPECT_EQ(ReadAll(folder + "/20171124.log"),
              "20171124 09:05:03.007 1 log files before 20171024 erased.\r\n");
}

// ---- Module logs --------------------------------------------------------------

// A module of its own, in a folder of the test: a copy of a small system library.
class ModuleLogTest : public LogsTest {
protected:
    void SetUp() override {
        LogsTest::SetUp();
        // The test module is a copy of this system library, so without it there is nothing to
        // load.
        if (!std::filesystem::exists(kSource)) GTEST_SKIP() << "no library to copy";
        module_dir_ = root_ + "/modules";
        // Loading a copy from a test folder puts the module log, which sits beside the module,
        // inside the test's own tree.
        module_ = Load(module_dir_ + "/KvrTest.so");
        log_ = module_dir_ + "/KvrTest.log";
    }
    void TearDown() override {
        for (void *handle : handles_) dlclose(handle);
        LogsTest::TearDown();
    }

    // Loads a copy of the library under the path and returns its module handle.
    HINSTANCE Load(const std::string &path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // copy_file fails when the target exists, so each call needs a path of its own.
        std::filesystem::copy_file(kSource, path);
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        if (handle == nullptr) return nullptr;
        handles_.push_back(handle);
        link_map *map = nullptr;
        EXPECT_EQ(dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
        // The link map's load address is handed to plat::ModuleOf to obtain the handle the log
        // functions take.
        const HINSTANCE module = plat::ModuleOf(reinterpret_cast<const void *>(map->l_addr));
        char name[260] = {};
        EXPECT_GT(plat::GetModuleFileName(module, name, sizeof name), 0u);
        // The module log name is derived from this file name, so it has to be the copy's path.
        EXPECT_EQ(std::string(name), path);
        return module;
    }

    static constexpr const char *kSource = "/lib/x86_64-linux-gnu/libutil.so.1";
    std::string module_dir_, log_;
    std::vector<void *> handles_;
    HINSTANCE module_ = nullptr;
};

TEST_F(ModuleLogTest, LogNameReplacesTheExtensionOfTheFilePartOnly) {
    struct Case {
        const char *module;
        const char *log;
    };
    // Only a dot inside the file part counts: the dot in "mods.v1" stays, a name without a dot
    // gets ".log" appended, and "Kvr.Lib.so" loses only its last extension.
    const Case cases[] = {
        {"/mods.v1/Isogon32.so", "/mods.v1/Isogon32.log"},
        {"/mods.v1/NoExtension", "/mods.v1/NoExtension.log"},
        {"/mods/Kvr.Lib.so", "/mods/Kvr.Lib.log"},
    };
    for (const Case &c : cases) {
        const HINSTANCE module = Load(root_ + c.module);
        char path[260] = {};
        WEQ_GetLogFile(module, path);
        EXPECT_EQ(std::string(path), root_ + c.log);
    }
}

TEST_F(ModuleLogTest, ModuleLogSitsBesideTheModule) {
    char path[260] = {};
    // Before the log exists the status falls back to the folder's attributes, hence the directory
    // bit.
    EXPECT_EQ(WEQ_GetLogFile(module_, path), static_cast<int32_t>(plat::FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(std::string(path), log_);
    ASSERT_EQ(WEQ_SaveLog(module_, "module line", 1), 1);
    EXPECT_EQ(ReadAll(log_), "20171124 09:05:03.007 module line\r\n");
    // Once the log exists the attributes are the file's own, without the directory bit.
    EXPECT_EQ(WEQ_GetLogFile(module_, path) & plat::FILE_ATTRIBUTE_DIRECTORY, 0);
    EXPECT_EQ(std::string(path), log_);
}

TEST_F(ModuleLogTest, ReadOnlyPlaceMovesTheLogToTheTemporaryFolder) {
    char path[260] = {};
    WriteText(log_, "");
    ASSERT_TRUE(plat::SetFileAttributes(log_.c_str(), plat::FILE_ATTRIBUTE_READONLY));
    // A read-only log moves the path to the temporary folder under the same file name, and the
    // result is the join status, 0 here; the original log is left empty.
    EXPECT_EQ(WEQ_GetLogFile(module_, path), 0);
    EXPECT_EQ(std::string(path), temp_ + "/KvrTest.log");
    ASSERT_EQ(WEQ_SaveLog(module_, "moved", 0), 1);
    EXPECT_EQ(ReadAll(temp_ + "/KvrTest.log"), "moved\r\n");
    EXPECT_EQ(ReadAll(log_), "");
}

TEST_F(ModuleLogTest, FolderTheProcessCannotWriteMovesTheLogToTheTemporaryFolder) {
    // Root passes the write-access check on any folder, so the fall-back could not be reached.
    if (geteuid() == 0) GTEST_SKIP() << "every folder is writable for root";
    const HINSTANCE locked = Load(root_ + "/locked/Locked.so");
    // Taking away write permission makes the access check fail although the folder has no
    // read-only attribute.
    std::filesystem::permissions(root_ + "/locked", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    char path[260] = {};
    EXPECT_EQ(WEQ_GetLogFile(locked, path), 0);
    EXPECT_EQ(std::string(path), temp_ + "/Locked.log");
    EXPECT_EQ(WEQ_SaveLog(locked, "kept", 0), 1);
    EXPECT_EQ(ReadAll(temp_ + "/Locked.log"), "kept\r\n");
    // Write permission is given back to the folder.
    std::filesystem::permissions(root_ + "/locked", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

TEST_F(ModuleLogTest, EraseStartsANewModuleLog) {
    WriteText(log_, "old lines\r\n");
    EXPECT_EQ(WEQ_EraseLog(module_), 1);
    // The erase replaces the old lines with one stamped line saying the previous log was erased.
    EXPECT_EQ(ReadAll(log_), "20171124 09:05:03.007 Previous Log File was erased\r\n");
}

TEST_F(ModuleLogTest, SignatureLineAndEraseUpToIt) {
    const std::string sig = "### WEQ_SIGNATURE ###\r\n";
    // The signature line is 23 bytes, the length the eraser searches for.
    ASSERT_EQ(sig.size(), 23u);
    WriteText(log_, "before\r\n");
    ASSERT_EQ(WEQ_SignatureLog(module_), 1);
    ASSERT_EQ(WEQ_SaveLog(module_, "after", 0), 1);
    ASSERT_EQ(WEQ_SignatureLog(module_), 1);
    ASSERT_EQ(ReadAll(log_), "before\r\n" + sig + "after\r\n" + sig);

    // Only the first signature and what stands before it go; the file ends where
    // the kept text ends.
    EXPECT_EQ(WEQ_EraseSignatureLog(module_), 1);
    // The first erase finds the marker after "before\r\n", moves "after\r\n" plus the second
    // marker to the start and ends the file there, 30 bytes in all.
    EXPECT_EQ(ReadAll(log_), "after\r\n" + sig);
    EXPECT_EQ(WEQ_EraseSignatureLog(module_), 1);
    // 30 bytes exceed the 20-byte floor, the marker sits at offset 7 with nothing after it, and
    // the file is cut to 0 bytes.
    EXPECT_EQ(ReadAll(log_), "");
}

TEST_F(ModuleLogTest, EraseSignatureLeavesShortOrUnmarkedLogs) {
    // Exactly 20 bytes is at the floor and is not read; the second text has no marker; the third
    // is the marker without its CR LF, 21 bytes, which never matches the 23-byte line.
    const std::string cases[] = {"twenty bytes exactly", "no signature line in this log\r\n",
                                 "### WEQ_SIGNATURE ###"};
    for (const std::string &text : cases) {
        WriteText(log_, text);
        EXPECT_EQ(WEQ_EraseSignatureLog(module_), 1);
        EXPECT_EQ(ReadAll(log_), text);
    }
    std::filesystem::remove(log_);
    // A missing log takes the early return, so the OPEN_ALWAYS open never runs and no file is
    // created.
    EXPECT_EQ(WEQ_EraseSignatureLog(module_), 1);
    EXPECT_FALSE(std::filesystem::exists(log_));
}

TEST_F(ModuleLogTest, MissingFolderGivesMinusOne) {
    // The loaded module keeps its name while its folder is gone.
    std::filesystem::remove_all(module_dir_);
    char path[260] = {};
    // WeqGetModuleLogFile copies the path out before testing it, so the output holds the log path
    // even with -1.
    EXPECT_EQ(WEQ_GetLogFile(module_, path), -1);
    EXPECT_EQ(std::string(path), log_);
    // The writer and the signature both fail to open the file in the missing folder and return 0.
    EXPECT_EQ(WEQ_SaveLog(module_, "lost", 1), 0);
    EXPECT_EQ(WEQ_SignatureLog(module_), 0);
}

TEST_F(LogsTest, MemoryLineCarriesTheStatus) {
    char status[128] = {};
    WEQ_CreateMemoryStatusString(status, sizeof status);
    ASSERT_GT(std::strlen(status), 0u);
    const std::string stamp = "20171124 09:05:03.007 ";
    struct Case {
        const char *text;
        std::string prefix;
    };
    // A non-empty text is followed by one blank before the status; an empty or NULL text adds
    // none, so the status comes right after the stamp.
    const Case cases[] = {{"after load", stamp + "after load "}, {"", stamp}, {nullptr, stamp}};
    for (const Case &c : cases) {
        std::filesystem::remove(LocalLog("Plgn"));
        WEQ_MemoryLocalLog("Plgn", c.text);
        const std::string line = ReadAll(LocalLog("Plgn"));
        ASSERT_GT(line.size(), c.prefix.size() + 2);
        EXPECT_EQ(line.substr(0, c.prefix.size()), c.prefix);
        // A blank here would mean a doubled separator.
        EXPECT_NE(line[c.prefix.size()], ' ');
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    }
}

// ---- Several processes, one log ------------------------------------------------

TEST_F(LogsTest, TwoProcessesWriteWholeLinesUnderTheMutex) {
    constexpr int kLines = 200;
    pid_t children[2] = {};
    for (int child = 0; child < 2; ++child) {
        // Both children write at once to one daily log; each open is exclusive, so a line is kept
        // only if the mutex makes the writers take turns.
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            int failures = 0;
            const std::string tail(100, static_cast<char>('A' + child));
            for (int i = 0; i < kLines; ++i) {
                // Each line carries its writer, its sequence number and 100 letters of the
                // writer's own, so a torn or mixed line shows in the check below.
                const std::string text = std::to_string(child) + ":" + std::to_string(i) + ":" + tail;
                if (WEQ_SaveLocalLog("KvrLib", text.c_str(), 1) != 1) ++failures;
            }
            // The exit code reports whether any line was refused.
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream lines(ReadAll(LocalLog("KvrLib")));
    std::map<int, int> next;  // each writer's lines arrive whole and in order
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // The clock stands still in the test, so every line carries the same 22-byte stamp.
        ASSERT_EQ(line.substr(0, 22), "20171124 09:05:03.007 ");
        ASSERT_EQ(line.back(), '\r');
        // getline removes the LF; the body is what lies between the stamp and the CR.
        const std::string body = line.substr(22, line.size() - 23);
        const int child = body[0] - '0';
        ASSERT_TRUE(child == 0 || child == 1) << line;
        const size_t colon = body.find(':', 2);
        ASSERT_NE(colon, std::string::npos) << line;
        // Each writer's numbers must run 0, 1, 2, … without gaps, proving its lines arrived whole
        // and in order.
        EXPECT_EQ(std::stoi(body.substr(2, colon - 2)), next[child]++) << line;
        EXPECT_EQ(body.substr(colon + 1), std::string(100, static_cast<char>('A' + child)));
        ++count;
    }
    // 400 lines mean no line was lost or merged.
    EXPECT_EQ(count, 2 * kLines);
}

TEST_F(LogsTest, LineIsWrittenAllTheSameWhenTheMutexWaitRunsOut) {
    int held[2], done[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Holds the log mutex until the parent has written its line.
        const HANDLE mutex = plat::CreateMutex(nullptr, 0, kLogMutexName);
        // The child waits without limit and then keeps the mutex until the parent signals through
        // the second pipe.
        const bool owned = mutex != nullptr &&
                           plat::WaitForSingleObject(mutex, plat::INFINITE) == plat::WAIT_OBJECT_0;
        char byte = owned ? 'y' : 'n';
        if (write(held[1], &byte, 1) != 1) _exit(2);
        if (read(done[0], &byte, 1) != 1) _exit(3);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    // The parent goes on only once the child really owns the mutex.
    ASSERT_EQ(byte, 'y');

    std::atomic<int> result{-1};
    std::thread writer([&] { result = WEQ_SaveLocalLog("KvrLib", "late", 0); });
    // The writer's wait ends once the clock has moved on by its second.
    for (int i = 0; i < 20000 && result == -1; ++i) {
        clock_->Advance(50);
        usleep(500);
    }
    writer.join();
    // After the time-out the hold owns nothing, yet the line is written all the same.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadAll(LocalLog("KvrLib")), "late\r\n");

    byte = 'x';
    // The byte lets the child exit, which ends its hold on the mutex.
    ASSERT_EQ(write(done[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {held[0], held[1], done[0], done[1]}) close(fd);
}

TEST_F(LogsTest, HostLibraryFormsAlwaysStamp) {
    EXPECT_EQ(SaveLocalLog("Velmoran", "host"), 1);
    // The three-argument form follows its flag, so 0 writes the line without a stamp, while the
    // two-argument form and the four-argument writer stamp.
    EXPECT_EQ(SaveLocalLog("Velmoran", "plain", 0), 1);
    EXPECT_EQ(WeqWriteLogLine(nullptr, kLogLocal, "Velmoran", "writer"), 1);
    EXPECT_EQ(ReadAll(LocalLog("Velmoran")),
              "20171124 09:05:03.007 host\r\nplain\r\n20171124 09:05:03.007 writer\r\n");
}

}  // namespace
}  // namespace weq
