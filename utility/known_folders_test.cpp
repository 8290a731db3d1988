// The maker's folders under the special folders, and the default INI names.
#include "utility/known_folders.h"

#include <cstring>
#include <filesystem>

#include "WEQ40.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

using test::IsDir;
using test::Native;

// The fixture supplies temporary special folders, the members roaming_, local_, common_ and home_,
// and the company paths CompanyLocal() and CompanyCommon().
class SpecialFoldersTest : public test::TempFoldersTest {};

// The create flag is 0 and the folder is missing, so every case returns 0, yet the path is still
// written.
TEST_F(SpecialFoldersTest, PathIsCompanyFolderWithTheSubFolder) {
    struct Case {
        const char *sub;
        const char *tail;
    };
    // Blank or null sub-folders end at the company folder. Native shows backslashes in a
    // sub-folder as slashes.
    const Case cases[] = {
        {nullptr, ""},      {"", ""},
        {"   ", ""},        {"\x81\x40 \x81\x40", ""},  // full-width blanks are blanks too
        {"KvrLib", "/KvrLib"}, {"Velmoran\\OptSite", "/Velmoran/OptSite"},
    };
    for (const Case &c : cases) {
        char path[260] = {};
        EXPECT_EQ(WEQ_GetKvrLocalAppDataFolder(c.sub, path, 0), 0);
        EXPECT_EQ(Native(path), CompanyLocal() + c.tail) << (c.sub ? c.sub : "(null)");
    }
}

// Each wrapper creates the folder with flag 1. The numbered call with flag 0 then finds it and
// must give exactly 1, along with the same path.
TEST_F(SpecialFoldersTest, EachWrapperNamesItsSpecialFolder) {
    using Getter = int32_t (*)(const char *, char *, int32_t);
    struct Case {
        Getter getter;
        int folder;
        std::string base;
    };
    // These ids must agree with the kFolder constants in the header.
    const Case cases[] = {
        {WEQ_GetKvrRoamingAppDataFolder, 26, roaming_},
        {WEQ_GetKvrLocalAppDataFolder, 28, local_},
        {WEQ_GetKvrCommonAppDataFolder, 35, common_},
        {WEQ_GetKvrDocumentFolder, 5, home_ + "/Documents"},
    };
    for (const Case &c : cases) {
        char by_wrapper[260] = {};
        char by_number[260] = {};
        // EXPECT_NE is used because a creating call returns WEQ_MakeDir's result, not a fixed 1.
        EXPECT_NE(c.getter("Sub", by_wrapper, 1), 0);
        EXPECT_EQ(WEQ_GetKvrSpecialFolder(c.folder, "Sub", by_number, 0), 1);
        EXPECT_EQ(std::string(by_wrapper), std::string(by_number));
        EXPECT_EQ(Native(by_wrapper), c.base + "/Quenlor,Inc./Sub");
        EXPECT_TRUE(IsDir(c.base + "/Quenlor,Inc./Sub"));
    }
}

// Two missing levels under the company folder are made in one call.
TEST_F(SpecialFoldersTest, CreatesEveryMissingLevel) {
    char path[260] = {};
    EXPECT_NE(WEQ_GetKvrLocalAppDataFolder("TOOLS\\WEQ", path, 1), 0);
    EXPECT_TRUE(IsDir(CompanyLocal() + "/TOOLS/WEQ"));
    // The second call finds the existing folder, so the result is exactly 1.
    EXPECT_EQ(WEQ_GetKvrLocalAppDataFolder("TOOLS\\WEQ", path, 1), 1);
    // Without the create flag an existing folder still gives 1; the output is optional.
    EXPECT_EQ(WEQ_GetKvrLocalAppDataFolder("TOOLS\\WEQ", nullptr, 0), 1);
}

// With flag 0 nothing is created, not even the company level, but the full path is still returned.
TEST_F(SpecialFoldersTest, MissingFolderWithoutCreateGivesZeroButThePath) {
    char path[260] = {};
    EXPECT_EQ(WEQ_GetKvrCommonAppDataFolder("Velmoran", path, 0), 0);
    EXPECT_EQ(Native(path), CompanyCommon() + "/Velmoran");
    EXPECT_FALSE(std::filesystem::exists(CompanyCommon()));
}

// 999 is not a known special folder, so the result is 0 and the preset text survives.
TEST_F(SpecialFoldersTest, UnknownSpecialFolderLeavesTheOutput) {
    char path[260] = "untouched";
    EXPECT_EQ(WEQ_GetKvrSpecialFolder(999, "Sub", path, 1), 0);
    EXPECT_STREQ(path, "untouched");
}

// local_ is replaced by a plain file, so making the folder fails. The call gives 0, but the path
// was already written.
TEST_F(SpecialFoldersTest, FolderThatCannotBeMadeGivesZero) {
    std::filesystem::remove_all(local_);
    test::WriteText(local_, "a file where the folder should be");
    char path[260] = {};
    EXPECT_EQ(WEQ_GetKvrLocalAppDataFolder("Sub", path, 1), 0);
    EXPECT_EQ(Native(path), CompanyLocal() + "/Sub");
}

// A 300-character sub-folder is cut to 259 characters plus the terminator. The call gives 0, and
// the company folder is not created because the cut is checked before any create.
TEST_F(SpecialFoldersTest, PathTooLongIsCutAndNothingIsCreated) {
    const std::string sub(300, 's');
    char path[260] = {};
    EXPECT_EQ(WEQ_GetKvrLocalAppDataFolder(sub.c_str(), path, 1), 0);
    EXPECT_EQ(std::strlen(path), 259u);
    EXPECT_FALSE(std::filesystem::exists(CompanyLocal()));
}

// A null, empty or blank name takes each function's own default. A real name is used as given for
// both.
TEST_F(SpecialFoldersTest, IniNamesInTheCreatedFolder) {
    struct Case {
        const char *name;
        const char *local_file;
        const char *common_file;
    };
    const Case cases[] = {
        {nullptr, "LocalIni.ini", "CommonIni.ini"},
        {"", "LocalIni.ini", "CommonIni.ini"},
        {" \x81\x40", "LocalIni.ini", "CommonIni.ini"},
        {"Velmoran.ini", "Velmoran.ini", "Velmoran.ini"},
    };
    for (const Case &c : cases) {
        char path[260] = {};
        EXPECT_EQ(WEQ_GetMyLocalIniFile("Velmoran", path, c.name), 1);
        EXPECT_EQ(Native(path), CompanyLocal() + "/Velmoran/" + c.local_file);
        EXPECT_EQ(WEQ_GetMyCommonIniFile("TOOLS\\WEQ", path, c.name), 1);
        EXPECT_EQ(Native(path), CompanyCommon() + "/TOOLS/WEQ/" + c.common_file);
    }
    EXPECT_TRUE(IsDir(CompanyLocal() + "/Velmoran"));
    EXPECT_TRUE(IsDir(CompanyCommon() + "/TOOLS/WEQ"));
    // Only the folder is made; the INI file itself is not created.
    EXPECT_FALSE(std::filesystem::exists(CompanyLocal() + "/Velmoran/LocalIni.ini"));
}

// A name too long to join, a null output buffer, and a common folder blocked by a file each give 0
// and leave out unchanged.
TEST_F(SpecialFoldersTest, IniNameFailuresLeaveTheOutput) {
    char path[260] = "untouched";
    EXPECT_EQ(WEQ_GetMyLocalIniFile("Sub", path, std::string(300, 'n').c_str()), 0);
    EXPECT_STREQ(path, "untouched");
    EXPECT_EQ(WEQ_GetMyLocalIniFile("Sub", nullptr, nullptr), 0);
    std::filesystem::remove_all(common_);
    test::WriteText(common_, "a file where the folder should be");
    EXPECT_EQ(WEQ_GetMyCommonIniFile("Sub", path, nullptr), 0);
    EXPECT_STREQ(path, "untouched");
}

// The module handle is not used, so null is accepted.
TEST_F(SpecialFoldersTest, HostLibraryLocalIniIsFixedToVelmoran) {
    char path[260] = {};
    EXPECT_EQ(GetMyLocalIniFile(nullptr, path), 1);
    EXPECT_EQ(Native(path), CompanyLocal() + "/Velmoran/LocalIni.ini");
    EXPECT_TRUE(IsDir(CompanyLocal() + "/Velmoran"));
}

// The three-argument form has no flag and creates the missing folder.
TEST_F(SpecialFoldersTest, BuilderFormAlwaysCreates) {
    char path[260] = {};
    EXPECT_NE(GetKvrSpecialFolder(kFolderLocalAppData, "KvrLib", path), 0);
    EXPECT_TRUE(IsDir(CompanyLocal() + "/KvrLib"));
}

}  // namespace
}  // namespace weq
