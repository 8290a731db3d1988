// The maker's application keys under the local machine and the current user.
#include <cstring>

#include "WEQ40.h"
#include "platform/registry.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

class RegistryKeysTest : public test::TempFoldersTest {
protected:
    // Creates or opens the key and marks the test failed on any nonzero result. The caller closes
    // the handle it gets back.
    static HKEY Create(HKEY root, const char *name) {
        HKEY key = nullptr;
        EXPECT_EQ(plat::RegCreateKeyEx(root, name, 0, nullptr, 0, plat::KEY_ALL_ACCESS, nullptr,
                                       &key, nullptr),
                  0);
        return key;
    }
    static void SetString(HKEY key, const char *name, const std::string &text) {
        // The size counts the ending NUL, so a value read back as a string is ended.
        EXPECT_EQ(plat::RegSetValueEx(key, name, 0, plat::REG_SZ,
                                      reinterpret_cast<const uint8_t *>(text.c_str()),
                                      static_cast<DWORD>(text.size() + 1)),
                  0);
    }
    static void SetDword(HKEY key, const char *name, uint32_t value) {
        // Stores the four bytes of the value, which QueryValue later reads into a uint32_t.
        EXPECT_EQ(plat::RegSetValueEx(key, name, 0, plat::REG_DWORD,
                                      reinterpret_cast<const uint8_t *>(&value), sizeof value),
                  0);
    }
    // Installs Software\Quenlor,Inc.\Velmoran with its three values.
    void InstallVelmoran() {
        // One call creates every missing key along the path.
        HKEY key = Create(plat::HKEY_LOCAL_MACHINE, "Software\\Quenlor,Inc.\\Velmoran");
        SetString(key, "ProgramDirectory", "/opt/velmoran");
        SetDword(key, "Version", 5007);
        SetDword(key, "Release", 3);
        plat::RegCloseKey(key);
    }
};

// All three outputs are asked for, so a result of 1 means each value was found and copied.
TEST_F(RegistryKeysTest, ApplicationValuesAreRead) {
    InstallVelmoran();
    char dir[260] = {};
    uint32_t version = 0, release = 0;
    EXPECT_EQ(WEQ_GetKvrApplicationRegValue("Velmoran", dir, &version, &release), 1);
    EXPECT_STREQ(dir, "/opt/velmoran");
    EXPECT_EQ(version, 5007u);
    EXPECT_EQ(release, 3u);
    // Asking for nothing only tests that the key is there.
    EXPECT_EQ(WEQ_GetKvrApplicationRegValue("Velmoran", nullptr, nullptr, nullptr), 1);
    // No key exists for that name, so the result is 0 even though nothing was asked for.
    EXPECT_EQ(WEQ_GetKvrApplicationRegValue("Other", nullptr, nullptr, nullptr), 0);
    // Key names are compared without case.
    EXPECT_EQ(WEQ_GetKvrApplicationRegValue("VELMORAN", nullptr, &version, nullptr), 1);
}

// Only Version is stored, so the result is 0. Version is still filled, while release keeps 99 and
// dir keeps its text, which shows that a failed read leaves its output alone.
TEST_F(RegistryKeysTest, MissingValueFailsButTheOthersAreFilled) {
    HKEY key = Create(plat::HKEY_LOCAL_MACHINE, "Software\\Quenlor,Inc.\\Partial");
    SetDword(key, "Version", 12);
    plat::RegCloseKey(key);
    char dir[260] = "untouched";
    uint32_t version = 0, release = 99;
    EXPECT_EQ(WEQ_GetKvrApplicationRegValue("Partial", dir, &version, &release), 0);
    EXPECT_EQ(version, 12u);
    EXPECT_EQ(release, 99u);
    EXPECT_STREQ(dir, "untouched");
}

// 300 characters plus the NUL make 301 bytes, more than the bound of MAX_PATH. The query fails,
// the result is 0 and dir is unchanged rather than cut.
TEST_F(RegistryKeysTest, OverLongDirectoryIsAFailureNotACutPath) {
    HKEY key = Create(plat::HKEY_LOCAL_MACHINE, "Software\\Quenlor,Inc.\\Long");
    SetString(key, "ProgramDirectory", std::string(300, 'd'));
    plat::RegCloseKey(key);
    char dir[260] = "untouched";
    EXPECT_EQ(WEQ_GetKvrApplicationRegValue("Long", dir, nullptr, nullptr), 0);
    EXPECT_STREQ(dir, "untouched");
}

// A null name, an empty one, one of blanks and the two-byte string each give the company key
// itself, through both the value reader and the key opener.
TEST_F(RegistryKeysTest, BlankApplicationNameOpensTheCompanyKey) {
    HKEY company = Create(plat::HKEY_LOCAL_MACHINE, "Software\\Quenlor,Inc.");
    SetDword(company, "Version", 1);
    plat::RegCloseKey(company);
    for (const char *name : {static_cast<const char *>(nullptr), "", "  ", "\x81\x40"}) {
        uint32_t version = 0;
        EXPECT_EQ(WEQ_GetKvrApplicationRegValue(name, nullptr, &version, nullptr), 1);
        EXPECT_EQ(version, 1u);
        HKEY key = WEQ_OpenKvrApplicationRegEntry(name);
        EXPECT_NE(key, nullptr);
        plat::RegCloseKey(key);
    }
}

// The handle was opened with KEY_READ, so writing through it must fail.
TEST_F(RegistryKeysTest, LocalMachineKeyIsOpenedForReading) {
    InstallVelmoran();
    HKEY key = WEQ_OpenKvrApplicationRegEntry("Velmoran");
    ASSERT_NE(key, nullptr);
    const uint32_t value = 1;
    EXPECT_NE(plat::RegSetValueEx(key, "Version", 0, plat::REG_DWORD,
                                  reinterpret_cast<const uint8_t *>(&value), sizeof value),
              0);
    plat::RegCloseKey(key);
    // A missing key yields nullptr.
    EXPECT_EQ(WEQ_OpenKvrApplicationRegEntry("Missing"), nullptr);
}

TEST_F(RegistryKeysTest, CurrentUserKeyIsCreatedOnlyWhenAsked) {
    // Nothing exists yet and bCreate is 0, so the open fails instead of creating the key.
    EXPECT_EQ(WEQ_OpenKvrCurrentUserRegEntry("Velmoran", 0), nullptr);
    HKEY created = WEQ_OpenKvrCurrentUserRegEntry("Velmoran", 1);
    ASSERT_NE(created, nullptr);
    // Writing works because the created key has KEY_ALL_ACCESS.
    SetDword(created, "LastRun", 7);  // full access
    plat::RegCloseKey(created);

    // The key made above now exists, so opening it without bCreate succeeds and the value written
    // before is read back.
    HKEY opened = WEQ_OpenKvrCurrentUserRegEntry("Velmoran", 0);
    ASSERT_NE(opened, nullptr);
    uint32_t value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(plat::RegQueryValueEx(opened, "LastRun", nullptr, nullptr,
                                    reinterpret_cast<uint8_t *>(&value), &size),
              0);
    EXPECT_EQ(value, 7u);
    plat::RegCloseKey(opened);
    // The user's key is not the machine's.
    EXPECT_EQ(WEQ_OpenKvrApplicationRegEntry("Velmoran"), nullptr);
}

}  // namespace
}  // namespace weq
