/*
 * Tests that plat::SHGetFolderPath builds special folders from HOME, the XDG variables and
 * WEQ_COMMON_APPDATA on each call, creates a folder only when CSIDL_FLAG_CREATE is set, and
 * rejects unknown folders, a null buffer and paths too long for the buffer. It also tests that
 * plat::GetTempPath trims TMPDIR to one trailing slash and reports the size it needs. The Folder
 * helper turns each lookup into one comparable string, so a failure shows up as "error" followed
 * by the HRESULT.
 */
#include "platform/locations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>

#include "testing/temp_folders.h"

namespace {

using plat::HRESULT;

using weq::test::ScopedEnv;

std::string Folder(int csidl) {
    // Pre-filled, so a call that reports success without writing anything shows up as this text
    // rather than as an empty path.
    char path[plat::MAX_PATH] = "untouched";
    HRESULT r = plat::SHGetFolderPath(nullptr, csidl, nullptr, plat::SHGFP_TYPE_CURRENT, path);
    return r == plat::S_OK ? std::string(path) : "error " + std::to_string(r);
}

TEST(SpecialFolders, FollowTheEnvironmentOnEveryCall) {
    ScopedEnv env;
    struct Case {
        const char *home, *data, *config, *common;
        std::string local, roaming, all_users, documents;
    } cases[] = {
        {"/h", nullptr, nullptr, nullptr, "/h/.local/share", "/h/.config", "/var/lib/weq", "/h/Documents"},
        {"/h/", "", "", "", "/h/.local/share", "/h/.config", "/var/lib/weq", "/h/Documents"},
        {"/h", "/d/", "/c", "/all/", "/d", "/c", "/all", "/h/Documents"},
        {"/other", "/d2", nullptr, "/all2", "/d2", "/other/.config", "/all2", "/other/Documents"},
    };
    // Each case sets all four variables, so nothing carries over from the case before. The fourth
    // case expects /other/.config, which shows that nullptr unsets a variable. Empty values fall
    // back like unset ones, and trailing slashes are dropped.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.home);
        env.Set("HOME", c.home);
        env.Set("XDG_DATA_HOME", c.data);
        env.Set("XDG_CONFIG_HOME", c.config);
        env.Set("WEQ_COMMON_APPDATA", c.common);
        EXPECT_EQ(Folder(plat::CSIDL_LOCAL_APPDATA), c.local);
        EXPECT_EQ(Folder(plat::CSIDL_APPDATA), c.roaming);
        EXPECT_EQ(Folder(plat::CSIDL_COMMON_APPDATA), c.all_users);
        EXPECT_EQ(Folder(plat::CSIDL_PERSONAL), c.documents);
    }
}

TEST(SpecialFolders, CreateFlagMakesTheFolder) {
    ScopedEnv env;
    const weq::test::TempFolder folder("locations_test");
    const std::filesystem::path root = folder.path();
    std::string data = (root / "deep" / "data").string();
    env.Set("XDG_DATA_HOME", data.c_str());
    EXPECT_EQ(Folder(plat::CSIDL_LOCAL_APPDATA), data);
    EXPECT_FALSE(std::filesystem::exists(data)) << "asking does not create";
    // With the flag, the missing parent "deep" is made as well, since it did not exist before this
    // call.
    EXPECT_EQ(Folder(plat::CSIDL_LOCAL_APPDATA | plat::CSIDL_FLAG_CREATE), data);
    EXPECT_TRUE(std::filesystem::is_directory(data));
    EXPECT_EQ(Folder(plat::CSIDL_LOCAL_APPDATA | plat::CSIDL_FLAG_CREATE), data) << "exists already";

    // A plain file where the folder should be cannot become a folder.
    std::string blocked = (root / "file").string();
    { std::FILE *f = std::fopen(blocked.c_str(), "w"); std::fclose(f); }
    // Creating this would need the plain file to be a directory, so the create must fail instead
    // of reporting the path.
    std::string below = blocked + "/sub";
    env.Set("XDG_DATA_HOME", below.c_str());
    EXPECT_EQ(Folder(plat::CSIDL_LOCAL_APPDATA | plat::CSIDL_FLAG_CREATE), "error " + std::to_string(plat::E_FAIL));
}

TEST(SpecialFolders, BadRequests) {
    ScopedEnv env;
    EXPECT_EQ(Folder(0x1234), "error " + std::to_string(plat::E_INVALIDARG));
    EXPECT_EQ(plat::SHGetFolderPath(nullptr, plat::CSIDL_APPDATA, nullptr, 0, nullptr), plat::E_INVALIDARG);
    // 301 characters, too long for a MAX_PATH buffer, so the lookup fails rather than truncating.
    std::string long_path = "/" + std::string(300, 'x');
    env.Set("XDG_CONFIG_HOME", long_path.c_str());
    EXPECT_EQ(Folder(plat::CSIDL_APPDATA), "error " + std::to_string(plat::E_FAIL)) << "does not fit MAX_PATH";
}

TEST(TempPath, TrailingSlashAndBufferSizes) {
    ScopedEnv env;
    struct Case {
        const char *tmpdir;
        std::string expected;
    } cases[] = {{nullptr, "/tmp/"}, {"", "/tmp/"}, {"/work/t", "/work/t/"}, {"/work/t//", "/work/t/"}};
    for (const Case &c : cases) {
        env.Set("TMPDIR", c.tmpdir);
        char buf[plat::MAX_PATH];
        // On success the return is the length without the NUL, for example 5 for "/tmp/". A
        // doubled trailing slash collapses to one.
        EXPECT_EQ(plat::GetTempPath(sizeof buf, buf), c.expected.size());
        EXPECT_EQ(std::string(buf), c.expected);
        EXPECT_EQ(plat::GetTempPathString(), c.expected);
    }
    env.Set("TMPDIR", "/work/t");
    char small[4] = "abc";
    // "/work/t/" is 8 characters, so 9 with the NUL; a 4-byte buffer is too small and keeps its
    // old text.
    EXPECT_EQ(plat::GetTempPath(sizeof small, small), 9u) << "size needed with the NUL";
    EXPECT_STREQ(small, "abc") << "nothing written";
    // A null buffer of size 0 is how a caller asks for the needed size first.
    EXPECT_EQ(plat::GetTempPath(0, nullptr), 9u);
}

}  // namespace
