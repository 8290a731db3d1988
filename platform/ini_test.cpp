/*
 * Tests the three profile calls by writing known bytes into a file in a fresh temporary folder,
 * then checking the returned text and counts, the last error and the file's exact bytes
 * afterwards. The read tests share kSample, and each write case starts again from its own text.
 * Read and ReadList fill their buffer with 'X' first, so only the bytes the call writes are
 * compared. The last test forks a second process to show that two processes writing the same file
 * keep every key.
 */
#include "platform/ini.h"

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

#include "platform/file.h"
#include "platform/last_error.h"
#include "testing/temp_folders.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

class IniTest : public weq::test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // When the base setup has already failed fatally, root_ is not built on.
        if (HasFatalFailure()) return;
        dir_ = root_;
        file_ = dir_ + "/test.ini";
    }
    void TearDown() override {
        // Runs before the base teardown so the next test does not start with faults injected here.
        ClearWriteFaults();
        TempFolderTest::TearDown();
    }
    static void Put(const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Get(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // size may be smaller than the 256-byte array, so cutting can be tested without writing past
    // real memory.
    std::string Read(const char *section, const char *key, const char *def = "", DWORD size = 256) {
        char buffer[256];
        std::memset(buffer, 'X', sizeof buffer);
        last_return_ = GetPrivateProfileString(section, key, def, buffer, size, file_.c_str());
        return std::string(buffer, std::strlen(buffer));
    }
    // The raw bytes of a list answer, up to its double NUL.
    std::string ReadList(const char *section, DWORD size = 256) {
        char buffer[256];
        std::memset(buffer, 'X', sizeof buffer);
        last_return_ = GetPrivateProfileString(section, nullptr, "unused", buffer, size, file_.c_str());
        size_t n = 0;
        while (n + 1 < size && !(buffer[n] == '\0' && buffer[n + 1] == '\0')) ++n;
        return std::string(buffer, n + 2);
    }

    std::string dir_;
    std::string file_;
    DWORD last_return_ = 0;
};

// Covers a key before any section, blanks around names and values, quote pairs, duplicates in
// other case, a repeated section, a line without '=', and lines ending in bare LF.
const char kSample[] =
    "; settings\r\n"
    "orphan=before any section\r\n"
    "[System]\r\n"
    "Format = KVR  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Half=\"abc\r\n"
    "Empty=\r\n"
    "Num=12abc\r\n"
    "Neg=-3\r\n"
    "Plus=+7\r\n"
    "Hex=0x10\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "Inline=a ; no comment\r\n"
    "  Blank  =   \r\n"
    "NoEquals\r\n"
    ";Commented=1\r\n"
    "[ゾ]\r\n"  // the trail byte of ゾ is ']'
    "key=sjis\r\n"
    "[system]\r\n"
    "Later=hidden\r\n"
    "[データ]\n"
    "ア=katakana\n";

// Each case also checks that the return equals the length copied. "Half" keeps its lone quote
// because only a pair is stripped. "Inline" shows that ';' only comments at the start of a line.
TEST_F(IniTest, ReadsValuesAsWindowsDoes) {
    Put(file_, kSample);
    struct Case {
        const char *section;
        const char *key;
        const char *def;
        const char *expected;
    } cases[] = {
        {"SYSTEM", "format", "", "KVR"},
        {"system", "QUOTED", "", "  spaced  "},
        {"System", "Single", "", "x"},
        {"System", "Half", "", "\"abc"},
        {"System", "Empty", "dflt", ""},
        {"System", "Blank", "dflt", ""},
        {"System", "missing", "dflt  ", "dflt"},  // the default loses its trailing blanks
        {"System", "missing", nullptr, ""},
        {"System", "Dup", "", "first"},
        {"System", "Inline", "", "a ; no comment"},
        {"System", "Commented", "no", "no"},
        {"System", "Later", "no", "no"},  // only the first [system] counts
        {"ゾ", "key", "", "sjis"},
        {"データ", "ア", "", "katakana"},
        {"データ", "ヂ", "none", "none"},  // ヂ differs from ア only in a trail byte
        {"Nowhere", "key", "d", "d"},
    };
    for (const Case &c : cases) {
        std::string got = Read(c.section, c.key, c.def);
        EXPECT_EQ(got, c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(last_return_, got.size()) << c.section << "/" << c.key;
    }
}

TEST_F(IniTest, ListsSectionAndKeyNames) {
    Put(file_, kSample);
    // The three names plus one NUL each plus the closing NUL make strlen + 4 bytes. The count
    // leaves out the closing NUL, so it is strlen + 3.
    EXPECT_EQ(ReadList(nullptr), std::string("System\0ゾ\0データ\0\0", std::strlen("Systemゾデータ") + 4));
    EXPECT_EQ(last_return_, std::strlen("Systemゾデータ") + 3);
    std::string keys = ReadList("SYSTEM");
    // The orphan key, the commented key and the second "dup" are absent, and sizeof includes the
    // literal's NUL, which gives the closing double NUL.
    const char expected_keys[] = "Format\0Quoted\0Single\0Half\0Empty\0Num\0Neg\0Plus\0Hex\0Dup\0Inline\0Blank\0NoEquals\0";
    EXPECT_EQ(keys, std::string(expected_keys, sizeof expected_keys));
    EXPECT_EQ(ReadList("Nowhere"), std::string("\0\0", 2));
    EXPECT_EQ(last_return_, 0u);
    // Cut lists keep the double NUL and report size - 2.
    EXPECT_EQ(ReadList(nullptr, 8), std::string("System\0\0", 8));
    EXPECT_EQ(last_return_, 6u);
    // 6 + 1 + the two bytes of ゾ + 1 + 1 is 11, and 9 is size - 2.
    EXPECT_EQ(ReadList(nullptr, 11), std::string("System\0ゾ\0\0", 11));
    EXPECT_EQ(last_return_, 9u);
}

TEST_F(IniTest, CutsValuesToTheBuffer) {
    Put(file_, "[S]\r\nv=KVR\r\nj=データ\r\n");
    struct Case {
        const char *key;
        DWORD size;
        const char *expected;
        DWORD returned;
    } cases[] = {
        {"v", 4, "KVR", 3}, {"v", 3, "KV", 2}, {"v", 1, "", 0},
        {"j", 4, "デ", 3},  // cut between characters, reported as size - 1
        {"missing", 3, "de", 2},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Read("S", c.key, "default", c.size), c.expected) << c.key << " " << c.size;
        EXPECT_EQ(last_return_, c.returned) << c.key << " " << c.size;
    }
    // The last case above cut the default, so the error it left stands.
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    char buffer[4];
    // A NULL buffer or a zero size copies nothing and returns 0, while a NULL file still yields
    // the default.
    EXPECT_EQ(GetPrivateProfileString("S", "v", "", nullptr, 4, file_.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileString("S", "v", "", buffer, 0, file_.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileString("S", "v", "d", buffer, sizeof buffer, nullptr), 1u);
    EXPECT_STREQ(buffer, "d");
}

// The result is cast to int32_t so that -3 (returned as 0xFFFFFFFD) and a -1 default compare as
// signed. "Format" gives 0 rather than the default, because the key exists.
TEST_F(IniTest, ReadsIntegers) {
    Put(file_, kSample);
    struct Case {
        const char *key;
        int32_t def;
        int32_t expected;
    } cases[] = {
        {"Num", 5, 12},   {"Neg", 5, -3},  {"Plus", 5, 7},       {"Hex", 5, 0},  {"Empty", 5, 0},
        {"Blank", 5, 0},  {"Format", 5, 0}, {"missing", 5, 5},   {"missing", -1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(static_cast<int32_t>(GetPrivateProfileInt("System", c.key, c.def, file_.c_str())), c.expected)
            << c.key;
    // A missing file, a NULL section and a NULL file each give the default.
    EXPECT_EQ(GetPrivateProfileInt("System", "Num", 4, (dir_ + "/none.ini").c_str()), 4u);
    EXPECT_EQ(GetPrivateProfileInt(nullptr, "Num", 4, file_.c_str()), 4u);
    EXPECT_EQ(GetPrivateProfileInt("System", "Num", 4, nullptr), 4u);
}

TEST_F(IniTest, MissingFileGivesDefaultsAndEmptyLists) {
    file_ = dir_ + "/none.ini";
    EXPECT_EQ(Read("S", "k", "dflt"), "dflt");
    EXPECT_EQ(ReadList(nullptr), std::string("\0\0", 2));
    EXPECT_EQ(last_return_, 0u);
}

TEST_F(IniTest, RewritesKeepEveryOtherLine) {
    // This text mixes CR LF with bare LF and has no line end after "y=2", so each case shows which
    // bytes a rewrite touches.
    const std::string start = "; c1\r\n;c2\n[A]\r\nx=1\r\n\r\n[B]\ny=2";
    struct Case {
        const char *section;
        const char *key;
        const char *value;
        std::string expected;
    } cases[] = {
        {"A", "X", "9", "; c1\r\n;c2\n[A]\r\nX=9\r\n\r\n[B]\ny=2"},
        {"a", "z", "3", "; c1\r\n;c2\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\ny=2"},
        {"B", "z", "3", "; c1\r\n;c2\n[A]\r\nx=1\r\n\r\n[B]\ny=2\r\nz=3\r\n"},
        {"C", "k", "v w", "; c1\r\n;c2\n[A]\r\nx=1\r\n\r\n[B]\ny=2\r\n[C]\r\nk=v w\r\n"},
        {"A", "x", nullptr, "; c1\r\n;c2\n[A]\r\n\r\n[B]\ny=2"},
        {"a", nullptr, nullptr, "; c1\r\n;c2\n[B]\ny=2"},
        {"B", nullptr, "ignored", "; c1\r\n;c2\n[A]\r\nx=1\r\n\r\n"},
        {"A", "missing", nullptr, start},
        {"Z", nullptr, nullptr, start},
        {nullptr, nullptr, nullptr, start},
    };
    for (const Case &c : cases) {
        Put(file_, start);
        SCOPED_TRACE(testing::Message() << (c.section ? c.section : "(null)") << "/" << (c.key ? c.key : "(null)"));
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, file_.c_str()));
        EXPECT_EQ(Get(file_), c.expected);
    }
}

TEST_F(IniTest, WritesCreateTheFileAndReadBackAtOnce) {
    EXPECT_TRUE(WritePrivateProfileString("SYSTEM", "ICFLAG", "OK", file_.c_str()));
    EXPECT_EQ(Get(file_), "[SYSTEM]\r\nICFLAG=OK\r\n");
    EXPECT_EQ(Read("system", "icflag"), "OK");
    EXPECT_TRUE(WritePrivateProfileString("SYSTEM", "ICFLAG", "ERROR", file_.c_str()));
    EXPECT_EQ(Read("SYSTEM", "ICFLAG"), "ERROR");
    EXPECT_EQ(Get(file_), "[SYSTEM]\r\nICFLAG=ERROR\r\n");

    // Deleting from a missing file does not create it.
    std::string none = dir_ + "/none.ini";
    EXPECT_TRUE(WritePrivateProfileString("S", "k", nullptr, none.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, none.c_str()));
    EXPECT_FALSE(fs::exists(none));

    // A name that differs only in case writes the existing file.
    Put(dir_ + "/PayData.Inf", "[SYSTEM]\r\n");
    // The backslash and the other case still reach PayData.Inf, and no second file appears beside
    // it.
    EXPECT_TRUE(WritePrivateProfileString("SYSTEM", "ICFLAG", "OK", (dir_ + "\\PAYDATA.INF").c_str()));
    EXPECT_EQ(Get(dir_ + "/PayData.Inf"), "[SYSTEM]\r\nICFLAG=OK\r\n");
    EXPECT_FALSE(fs::exists(dir_ + "/PAYDATA.INF"));
}

TEST_F(IniTest, FailedWritesLeaveTheFileWhole) {
    Put(file_, "[S]\r\nk=old\r\n");
    InjectWriteFaults(0, 1);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "new", file_.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
    EXPECT_EQ(Get(file_), "[S]\r\nk=old\r\n");
    // Only test.ini remains, so the failed write removed its temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no temporary file left";

    const std::string in_missing_folder = dir_ + "/missing/a.ini";
    const std::string too_long = dir_ + "/" + std::string(300, 'a') + ".ini";
    struct Case {
        const char *section;
        const char *key;
        const char *value;
        const char *file;
        DWORD error;
    } cases[] = {
        {"S", "k", "v", nullptr, ERROR_INVALID_PARAMETER},
        {nullptr, "k", "v", file_.c_str(), ERROR_INVALID_PARAMETER},
        {"S", "k", "v\r\n[T]\r\nx=1", file_.c_str(), ERROR_INVALID_PARAMETER},
        {"S\n", "k", "v", file_.c_str(), ERROR_INVALID_PARAMETER},
        {"S", "k", "v", in_missing_folder.c_str(), ERROR_PATH_NOT_FOUND},
        {"S", "k", "v", dir_.c_str(), ERROR_ACCESS_DENIED},
        {"S", "k", "v", too_long.c_str(), ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, c.file));
        EXPECT_EQ(GetLastError(), c.error);
    }
    char buffer[8];
    // A name too long to open still gives the default on read.
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", buffer, sizeof buffer, too_long.c_str()), 1u);
    EXPECT_STREQ(buffer, "d");
    // A read-only file refuses the write and keeps its old bytes.
    ASSERT_EQ(::chmod(file_.c_str(), 0444), 0);
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "new", file_.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Get(file_), "[S]\r\nk=old\r\n");
}

TEST_F(IniTest, ConcurrentWritersLoseNoUpdate) {
    constexpr int kKeys = 25;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    const char *who = pid == 0 ? "child" : "parent";
    bool ok = true;
    // Both processes run this loop at once, each with its own key names, so any write that
    // replaced the file from a stale read would lose the other's keys.
    for (int i = 0; i < kKeys; ++i) {
        std::string key = std::string(who) + std::to_string(i);
        // The write comes before "&& ok", so it still runs after a failure.
        ok = WritePrivateProfileString("S", key.c_str(), "1", file_.c_str()) && ok;
    }
    // _exit ends the child here, so it neither goes on into the parent's checks nor runs the test
    // framework's exit handling.
    if (pid == 0) ::_exit(ok ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ok);
    for (const char *w : {"child", "parent"})
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(GetPrivateProfileInt("S", (std::string(w) + std::to_string(i)).c_str(), 0, file_.c_str()), 1u)
                << w << i;
}

}  // namespace
}  // namespace plat
