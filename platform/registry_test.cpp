/*
 * Drives the file-backed registry only through its public calls, with both hive folders moved into
 * a fresh temporary folder for each test. Most tests write through one handle and read through
 * another, which shows that values come from the hive file and not from state kept in a handle.
 * The tests cover case-insensitive paths and names, the size rules of RegQueryValueEx, error codes
 * for missing keys and bad handles, the access mask of an opened key, the rules for deleting, how
 * awkward bytes are escaped in the hive file, and several threads writing at once.
 */
#include "platform/registry.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/handle.h"
#include "testing/temp_folders.h"

namespace {

using plat::ERROR_SUCCESS;
using plat::LSTATUS;

// Points both hive folders at a private temporary folder.
class RegistryTest : public testing::Test {
protected:
    // root_ can be built from folder_ because folder_ is declared first. XDG_DATA_HOME moves the
    // HKEY_CURRENT_USER hive, which is why its file is found under root_/local, and
    // WEQ_COMMON_APPDATA moves the all-users hives, which appear under root_/common. Both must be
    // set before a test makes its first registry call.
    RegistryTest() : root_(folder_.path()) {
        env_.Set("XDG_DATA_HOME", (root_ / "local").string());
        env_.Set("WEQ_COMMON_APPDATA", (root_ / "common").string());
    }
    // A failed create is recorded by EXPECT_EQ rather than ASSERT, so the test keeps going with
    // whatever key holds.
    HKEY Create(HKEY root, const char *path, DWORD *disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(plat::RegCreateKeyEx(root, path, 0, nullptr, plat::REG_OPTION_NON_VOLATILE,
                                       plat::KEY_ALL_ACCESS, nullptr, &key, disposition),
                  ERROR_SUCCESS);
        return key;
    }
    // The size counts the terminating NUL, so "0123456789" is stored as 11 bytes, which is the
    // size the query test expects.
    static LSTATUS SetString(HKEY key, const char *name, const std::string &text) {
        return plat::RegSetValueEx(key, name, 0, plat::REG_SZ, reinterpret_cast<const uint8_t *>(text.c_str()),
                                   static_cast<DWORD>(text.size() + 1));
    }
    // Stores the four bytes of v in host byte order; readers copy them back into a uint32_t.
    static LSTATUS SetDword(HKEY key, const char *name, uint32_t v) {
        return plat::RegSetValueEx(key, name, 0, plat::REG_DWORD, reinterpret_cast<const uint8_t *>(&v), 4);
    }
    // Returns exactly the reported number of bytes, including any trailing NUL, or "error N" so
    // that failures compare as strings. A value larger than 300 bytes would give ERROR_MORE_DATA
    // here.
    static std::string QueryString(HKEY key, const char *name) {
        char buf[300] = {};
        DWORD size = sizeof buf, type = 0;
        LSTATUS r = plat::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<uint8_t *>(buf), &size);
        if (r != ERROR_SUCCESS) return "error " + std::to_string(r);
        return std::string(buf, size);
    }
    weq::test::TempFolder folder_{"registry_test"};
    weq::test::ScopedEnv env_;
    std::filesystem::path root_;
};

TEST_F(RegistryTest, RoundTripAcrossHandlesWithoutRegardToCase) {
    DWORD disposition = 0;
    HKEY writer = Create(plat::HKEY_LOCAL_MACHINE, "Software\\Quenlor,Inc.\\App", &disposition);
    EXPECT_EQ(disposition, plat::REG_CREATED_NEW_KEY);
    EXPECT_EQ(SetString(writer, "ProgramDirectory", "C:\\Program Files\\表示"), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(writer, "Version", 5007), ERROR_SUCCESS);
    // "version" names the same value as "Version", so 5008 replaces 5007 and no second value is
    // created.
    EXPECT_EQ(SetDword(writer, "version", 5008), ERROR_SUCCESS) << "replaces, names ignore case";

    HKEY reader = nullptr;
    // A second handle opened with different casing reaches the same key.
    ASSERT_EQ(plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, "SOFTWARE\\quenlor,inc.\\APP", 0, plat::KEY_READ, &reader),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryString(reader, "programdirectory"), std::string("C:\\Program Files\\表示") + '\0');
    uint32_t version = 0;
    DWORD size = sizeof version, type = 0;
    EXPECT_EQ(plat::RegQueryValueEx(reader, "VERSION", nullptr, &type, reinterpret_cast<uint8_t *>(&version), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, plat::REG_DWORD);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(version, 5008u);

    HKEY again = Create(plat::HKEY_LOCAL_MACHINE, "software\\QUENLOR,INC.\\app", &disposition);
    EXPECT_EQ(disposition, plat::REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(SetString(again, nullptr, "default"), ERROR_SUCCESS);
    // reader was opened before the default value was written, and it still sees the new value
    // because every query reads the hive file again.
    EXPECT_EQ(QueryString(reader, ""), std::string("default") + '\0') << "a value written is read at once";

    HKEY parent = nullptr;
    ASSERT_EQ(plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, "Software\\Quenlor,Inc.", 0, plat::KEY_READ, &parent),
              ERROR_SUCCESS);
    HKEY child = nullptr;
    // "app" is resolved below parent's path, so child names the same key as writer.
    EXPECT_EQ(plat::RegOpenKeyEx(parent, "app", 0, plat::KEY_READ, &child), ERROR_SUCCESS) << "relative to a key";
    EXPECT_EQ(QueryString(child, "ProgramDirectory").substr(0, 2), "C:");
    for (HKEY k : {writer, reader, again, parent, child}) EXPECT_EQ(plat::RegCloseKey(k), ERROR_SUCCESS);
}

TEST_F(RegistryTest, QuerySizesAndMissingThings) {
    HKEY key = Create(plat::HKEY_CURRENT_USER, "Software\\Quenlor,Inc.");
    ASSERT_EQ(SetString(key, "Text", "0123456789"), ERROR_SUCCESS);

    DWORD size = 0, type = 0;
    // With data null only the type and the size are filled in, and the size is 11 bytes for ten
    // characters plus NUL.
    EXPECT_EQ(plat::RegQueryValueEx(key, "Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(type, plat::REG_SZ);
    // small holds four bytes, which is less than the 11 needed, so the call must fail and leave
    // "abc" in place.
    char small[4] = "abc";
    size = sizeof small;
    EXPECT_EQ(plat::RegQueryValueEx(key, "Text", nullptr, nullptr, reinterpret_cast<uint8_t *>(small), &size),
              static_cast<LSTATUS>(plat::ERROR_MORE_DATA));
    EXPECT_EQ(size, 11u) << "the size needed";
    EXPECT_STREQ(small, "abc") << "nothing copied";
    // A data buffer without a size pointer is refused as a bad parameter rather than being read.
    EXPECT_EQ(plat::RegQueryValueEx(key, "Text", nullptr, nullptr, reinterpret_cast<uint8_t *>(small), nullptr),
              static_cast<LSTATUS>(plat::ERROR_INVALID_PARAMETER));
    EXPECT_EQ(QueryString(key, "Missing"), "error " + std::to_string(plat::ERROR_FILE_NOT_FOUND));

    // none starts out non-null so the test can show that a failed open writes nullptr to the
    // result.
    HKEY none = reinterpret_cast<HKEY>(uintptr_t{1});
    EXPECT_EQ(plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, "Software\\Nobody", 0, plat::KEY_READ, &none),
              static_cast<LSTATUS>(plat::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(none, nullptr);
    // The same path exists only in HKEY_CURRENT_USER; HKEY_LOCAL_MACHINE has its own file and does
    // not see it.
    EXPECT_EQ(plat::RegOpenKeyEx(plat::HKEY_LOCAL_MACHINE, "Software\\Quenlor,Inc.", 0, plat::KEY_READ, &none),
              static_cast<LSTATUS>(plat::ERROR_FILE_NOT_FOUND))
        << "the hives are separate";

    // The three bad handles are null, a live handle to a non-key object and a value next to the
    // predefined roots that is not one of the three hives.
    HANDLE not_a_key = plat::RegisterObject(std::make_shared<plat::KernelObject>());
    for (HKEY bad : {HKEY(nullptr), reinterpret_cast<HKEY>(not_a_key), reinterpret_cast<HKEY>(uintptr_t{0x80000005})}) {
        EXPECT_EQ(QueryString(bad, "Text"), "error " + std::to_string(plat::ERROR_INVALID_HANDLE));
        EXPECT_EQ(plat::RegCloseKey(bad), static_cast<LSTATUS>(plat::ERROR_INVALID_HANDLE));
    }
    plat::CloseHandle(not_a_key);
    // The hive file exists after a write, which confirms that XDG_DATA_HOME moved the per-user
    // folder.
    EXPECT_TRUE(std::filesystem::exists(root_ / "local" / "weq-registry" / "HKEY_CURRENT_USER.reg"));
    plat::RegCloseKey(key);
}

TEST_F(RegistryTest, AccessRightsOfAnOpenedKey) {
    plat::RegCloseKey(Create(plat::HKEY_CURRENT_USER, "Software\\App"));
    HKEY reader = nullptr;
    ASSERT_EQ(plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, "Software\\App", 0, plat::KEY_READ, &reader), ERROR_SUCCESS);
    // KEY_READ (0x20019) lacks the KEY_SET_VALUE bit 0x0002, so setting and deleting values are
    // both refused.
    EXPECT_EQ(SetDword(reader, "x", 1), static_cast<LSTATUS>(plat::ERROR_ACCESS_DENIED));
    EXPECT_EQ(plat::RegDeleteValue(reader, "x"), static_cast<LSTATUS>(plat::ERROR_ACCESS_DENIED));
    HKEY sub = nullptr;
    // 0x20019 also lacks KEY_CREATE_SUB_KEY (0x0004), so creating a subkey is refused even though
    // the new key would ask for full access.
    EXPECT_EQ(plat::RegCreateKeyEx(reader, "Sub", 0, nullptr, 0, plat::KEY_ALL_ACCESS, nullptr, &sub, nullptr),
              static_cast<LSTATUS>(plat::ERROR_ACCESS_DENIED));
    HKEY writer = nullptr;
    ASSERT_EQ(plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, "Software\\App", 0, plat::KEY_WRITE, &writer), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(writer, "x", 1), ERROR_SUCCESS);
    // KEY_WRITE (0x20006) lacks KEY_QUERY_VALUE (0x0001), so this handle can write a value but
    // cannot read it back.
    EXPECT_EQ(QueryString(writer, "x"), "error " + std::to_string(plat::ERROR_ACCESS_DENIED));
    plat::RegCloseKey(reader);
    plat::RegCloseKey(writer);
}

TEST_F(RegistryTest, DeletingValuesAndKeys) {
    // Creating "A\\B\\C" also brings the intermediate keys A and A\\B into existence.
    HKEY leaf = Create(plat::HKEY_CURRENT_USER, "A\\B\\C");
    ASSERT_EQ(SetDword(leaf, "v", 3), ERROR_SUCCESS);
    EXPECT_EQ(plat::RegDeleteValue(leaf, "V"), ERROR_SUCCESS);
    EXPECT_EQ(plat::RegDeleteValue(leaf, "v"), static_cast<LSTATUS>(plat::ERROR_FILE_NOT_FOUND));

    // A\\B still has C below it, so it cannot be deleted yet.
    EXPECT_EQ(plat::RegDeleteKey(plat::HKEY_CURRENT_USER, "a\\b"), static_cast<LSTATUS>(plat::ERROR_ACCESS_DENIED))
        << "a key with subkeys stays";
    EXPECT_EQ(plat::RegDeleteKey(plat::HKEY_CURRENT_USER, "a\\b\\c"), ERROR_SUCCESS);
    EXPECT_EQ(plat::RegDeleteKey(plat::HKEY_CURRENT_USER, "a\\b\\c"), static_cast<LSTATUS>(plat::ERROR_FILE_NOT_FOUND));
    // The leaf handle stays open after its key is deleted, and any use of it then reports
    // ERROR_KEY_DELETED.
    EXPECT_EQ(SetDword(leaf, "v", 4), static_cast<LSTATUS>(plat::ERROR_KEY_DELETED)) << "handle of a deleted key";
    EXPECT_EQ(QueryString(leaf, "v"), "error " + std::to_string(plat::ERROR_KEY_DELETED));
    EXPECT_EQ(plat::RegDeleteKey(plat::HKEY_CURRENT_USER, "A\\B"), ERROR_SUCCESS);
    HKEY gone = nullptr;
    EXPECT_EQ(plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, "A\\B", 0, plat::KEY_READ, &gone),
              static_cast<LSTATUS>(plat::ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, "A", 0, plat::KEY_READ, &gone), ERROR_SUCCESS);
    // A null subkey would mean the root itself, which cannot be deleted.
    EXPECT_EQ(plat::RegDeleteKey(plat::HKEY_CURRENT_USER, nullptr), static_cast<LSTATUS>(plat::ERROR_INVALID_PARAMETER));
    plat::RegCloseKey(gone);
    plat::RegCloseKey(leaf);
}

TEST_F(RegistryTest, AwkwardBytesSurviveTheFile) {
    // 表 is 0x95 0x5C: its trail byte must neither split the key path nor be
    // taken for an escape in the file.
    HKEY key = Create(plat::HKEY_CLASSES_ROOT, "表\\shell\\Open\\command");
    ASSERT_NE(key, nullptr);
    HKEY probe = nullptr;
    EXPECT_EQ(plat::RegOpenKeyEx(plat::HKEY_CLASSES_ROOT, "表", 0, plat::KEY_READ, &probe), ERROR_SUCCESS);
    plat::RegCloseKey(probe);

    // Each case is set and then read back byte for byte. This shows that missing terminators,
    // inner NULs, empty data and a two-byte dword are all stored as given, with no padding or
    // trimming.
    struct Case {
        const char *name;
        DWORD type;
        std::string bytes;
    } cases[] = {
        {"", plat::REG_SZ, std::string("\"%SystemRoot%\\表.exe\" \"%1\"") + '\0'},
        {"lines", plat::REG_SZ, std::string("a\r\nb\t[c]=\"d\"") + '\0'},
        {"表\"名", plat::REG_EXPAND_SZ, std::string("x") + '\0'},
        {"no terminator", plat::REG_SZ, "abc"},
        {"inner nul", plat::REG_SZ, std::string("a\0b\0", 4)},
        {"binary", plat::REG_BINARY, std::string("\0\xff\x5c\n", 4)},
        {"empty", plat::REG_BINARY, ""},
        {"short dword", plat::REG_DWORD, "\x01\x02"},
        {"qword", plat::REG_QWORD, std::string("\x01\0\0\0\0\0\0\x80", 8)},
    };
    for (const Case &c : cases)
        ASSERT_EQ(plat::RegSetValueEx(key, c.name, 0, c.type, reinterpret_cast<const uint8_t *>(c.bytes.data()),
                                      static_cast<DWORD>(c.bytes.size())),
                  ERROR_SUCCESS)
            << c.name;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // At 64 bytes the buffer is larger than every case, so no query here returns
        // ERROR_MORE_DATA.
        char buf[64];
        DWORD size = sizeof buf, type = 0;
        ASSERT_EQ(plat::RegQueryValueEx(key, c.name, nullptr, &type, reinterpret_cast<uint8_t *>(buf), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::string(buf, size), c.bytes);
    }
    std::ifstream in(root_ / "common" / "weq-registry" / "HKEY_CLASSES_ROOT.reg", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // The section line keeps the lead byte raw and writes the trail 0x5C as %5C, while the real
    // path separators stay as plain '\\'.
    EXPECT_NE(text.str().find("[\x95%5C\\shell\\Open\\command]"), std::string::npos) << text.str();
    // The default value is written as @, and its quotes, '%' and '\\' become %22, %25 and %5C,
    // while the space is kept as is.
    EXPECT_NE(text.str().find("@=sz:\"%22%25SystemRoot%25%5C\x95%5C.exe%22 %22%251%22\""), std::string::npos) << text.str();
    plat::RegCloseKey(key);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    plat::RegCloseKey(Create(plat::HKEY_CURRENT_USER, "Shared"));
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        // Four threads each write 20 names. Every write rewrites the whole hive file under the
        // lock, so an update made without the lock could drop names that another thread had just
        // added.
        writers.emplace_back([w] {
            HKEY key = nullptr;
            plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, "Shared", 0, plat::KEY_ALL_ACCESS, &key);
            for (int i = 0; i < 20; ++i) {
                std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                SetDword(key, name.c_str(), static_cast<uint32_t>(w * 100 + i));
            }
            plat::RegCloseKey(key);
        });
    }
    // All writers are joined before checking, so every one of the 80 names must be present.
    for (auto &t : writers) t.join();
    HKEY key = nullptr;
    ASSERT_EQ(plat::RegOpenKeyEx(plat::HKEY_CURRENT_USER, "Shared", 0, plat::KEY_READ, &key), ERROR_SUCCESS);
    for (int w = 0; w < 4; ++w) {
        for (int i = 0; i < 20; ++i) {
            std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
            uint32_t v = 0;
            // The type pointer is null, which is allowed; only the four data bytes are compared.
            DWORD size = 4;
            ASSERT_EQ(plat::RegQueryValueEx(key, name.c_str(), nullptr, nullptr, reinterpret_cast<uint8_t *>(&v), &size),
                      ERROR_SUCCESS)
                << name;
            // The expected value is derived from the name, so for example w2_7 must hold 2*100+7 =
            // 207.
            EXPECT_EQ(v, static_cast<uint32_t>(w * 100 + i));
        }
    }
    plat::RegCloseKey(key);
}

}  // namespace
