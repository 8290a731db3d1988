#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "WEQ40.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "platform/module.h"
#include "utility/module_files.h"
#include "testing/temp_folders.h"

namespace {

std::string ProgramPath() {
    char buf[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string Folder(const std::string &path) { return path.substr(0, path.rfind('/')); }

// The test program has no extension, as programs on Linux have none: its INI
// file is its path with ".ini" appended, not cut at a '.' of a folder name.
TEST(ModuleFiles, IniFileAndFolderOfTheHostProgram) {
    const std::string program = ProgramPath();
    ASSERT_FALSE(program.empty());
    ASSERT_EQ(program.substr(program.rfind('/')).find('.'), std::string::npos);
    char out[260] = "old";
    WEQ_GetMyIniFile(nullptr, out, nullptr);
    EXPECT_EQ(std::string(out), program + ".ini");
    WEQ_GetMyIniFile(nullptr, out, "Velmoran.ini");
    EXPECT_EQ(std::string(out), Folder(program) + "/Velmoran.ini");
    WEQ_GetMyDirectory(nullptr, out);
    EXPECT_EQ(std::string(out), Folder(program));
    // A handle of any address inside the program names the same file.
    static const char marker = 0;
    WEQ_GetMyIniFile(plat::ModuleOf(&marker), out, nullptr);
    EXPECT_EQ(std::string(out), program + ".ini");
    // The polygon library's form: the INI file of the module carrying the toolkit.
    weq::GetMyIniFile(out);
    EXPECT_EQ(std::string(out), program + ".ini");
    WEQ_GetMyIniFile(nullptr, nullptr, nullptr);
    WEQ_GetMyDirectory(nullptr, nullptr);
}

class TempIni : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        weq::test::TempFoldersTest::SetUp();
        dir_ = root_ + "/conf";
        std::filesystem::create_directories(dir_);
    }
    int32_t Call(const std::string &folder, const char *name, std::string *path) {
        char buf[260] = {};
        std::strncpy(buf, folder.c_str(), sizeof buf - 1);
        int32_t r = WEQ_GetMyTempIniFile(nullptr, buf, name);
        *path = buf;
        return r;
    }
    std::string dir_;
};

TEST_F(TempIni, WritableFileOrFolderGivesItsAttributes) {
    weq::test::WriteText(dir_ + "/a.ini", "[S]\r\n");
    std::string path;
    EXPECT_EQ(Call(dir_ + "  ", "a.ini", &path),  // trailing blanks of the folder dropped
              static_cast<int32_t>(plat::GetFileAttributes((dir_ + "/a.ini").c_str())));
    EXPECT_EQ(path, dir_ + "/a.ini");
    // Missing file: the attributes of its folder.
    EXPECT_EQ(Call(dir_, "new.ini", &path), static_cast<int32_t>(plat::GetFileAttributes(dir_.c_str())));
    EXPECT_EQ(path, dir_ + "/new.ini");
    // Neither file nor folder.
    EXPECT_EQ(Call(dir_ + "/none", "x.ini", &path), -1);
    EXPECT_EQ(path, dir_ + "/none/x.ini");
    char *null_path = nullptr;
    EXPECT_EQ(WEQ_GetMyTempIniFile(nullptr, null_path, "x.ini"), -1);
}

TEST_F(TempIni, ReadOnlyPlacesMoveToTheTemporaryFolder) {
    weq::test::WriteText(dir_ + "/ro.ini", "[S]\r\n");
    chmod((dir_ + "/ro.ini").c_str(), 0444);
    std::string path;
    EXPECT_EQ(Call(dir_, "ro.ini", &path), 0);
    EXPECT_EQ(path, temp_ + "/ro.ini");
}

TEST_F(TempIni, PrivateFileNameFromTwoKeys) {
    const std::string ini = dir_ + "/set.ini";
    weq::test::WriteText(ini, "[DIR]\r\nPATH=/data/表\r\n[FILE]\r\nNAME=road.mif\r\nEMPTY=\r\n");
    char out[260];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(WEQ_GetPrivateFileName(out, sizeof out, ini.c_str(), "DIR", "PATH", "FILE", "NAME"), 0);
    EXPECT_STREQ(out, "/data/表/road.mif");
    EXPECT_EQ(out[sizeof "/data/表/road.mif"], '\0');  // cleared behind the text
    EXPECT_EQ(WEQ_GetPrivateFileName(out, sizeof out, ini.c_str(), "NONE", "PATH", "FILE", "NAME"), 0);
    EXPECT_STREQ(out, "road.mif");
    EXPECT_EQ(WEQ_GetPrivateFileName(out, sizeof out, ini.c_str(), "DIR", "PATH", "FILE", "EMPTY"), 0);
    EXPECT_STREQ(out, "/data/表/");
    // An output smaller than a path buffer gets the path cut to its size.
    char small[12];
    std::memset(small, '#', sizeof small);
    char guard = '#';
    EXPECT_EQ(WEQ_GetPrivateFileName(small, 8, ini.c_str(), "DIR", "PATH", "FILE", "NAME"),
              static_cast<int32_t>(0x8007007A));
    EXPECT_STREQ(small, "/data/");  // 表 does not fit whole in 7 bytes
    EXPECT_EQ(small[8], '#');
    EXPECT_EQ(guard, '#');
    EXPECT_EQ(WEQ_GetPrivateFileName(nullptr, 260, ini.c_str(), "DIR", "PATH", "FILE", "NAME"),
              static_cast<int32_t>(0x80070057));
}

}  // namespace
