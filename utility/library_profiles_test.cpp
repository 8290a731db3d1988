// Two copies of the toolkit in one process, each under its own library's profile.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "utility/test_folders.h"

namespace {

struct Probe {
    void *handle = nullptr;
    const char *(*library_name)() = nullptr;
    void (*my_ini_file)(char *) = nullptr;
    int (*local_folder)(const char *, int, char *) = nullptr;

    explicit Probe(const char *path) {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        library_name = reinterpret_cast<const char *(*)()>(dlsym(handle, "probe_library_name"));
        my_ini_file = reinterpret_cast<void (*)(char *)>(dlsym(handle, "probe_my_ini_file"));
        local_folder = reinterpret_cast<int (*)(const char *, int, char *)>(dlsym(handle, "probe_local_folder"));
    }
    ~Probe() {
        if (handle) dlclose(handle);
    }
    bool Loaded() const { return handle && library_name && my_ini_file && local_folder; }
};

std::string WithoutSo(std::string path) { return path.substr(0, path.size() - 3); }

class LibraryProfiles : public weq::test::TempFoldersTest {};

TEST_F(LibraryProfiles, EachCopyKeepsItsOwnLibraryAndIniFile) {
    Probe utility(WEQ_PROBE_WEQ40), builder(WEQ_PROBE_KVRCMP40);
    ASSERT_TRUE(utility.Loaded()) << dlerror();
    ASSERT_TRUE(builder.Loaded()) << dlerror();
    EXPECT_STREQ(utility.library_name(), "WEQ40");
    EXPECT_STREQ(builder.library_name(), "KVRCMP40");

    char ini[260] = {};
    utility.my_ini_file(ini);
    EXPECT_EQ(std::string(ini), WithoutSo(WEQ_PROBE_WEQ40) + ".ini");
    builder.my_ini_file(ini);
    EXPECT_EQ(std::string(ini), WithoutSo(WEQ_PROBE_KVRCMP40) + ".ini");
}

TEST_F(LibraryProfiles, OnlyTheBuilderCopyCreatesTheFolderWithoutTheFlag) {
    Probe utility(WEQ_PROBE_WEQ40), builder(WEQ_PROBE_KVRCMP40);
    ASSERT_TRUE(utility.Loaded() && builder.Loaded());
    char out[260] = {};
    EXPECT_EQ(utility.local_folder("Probe", 0, out), 0);
    EXPECT_EQ(std::string(out), CompanyLocal() + "/Probe");
    EXPECT_FALSE(weq::test::IsDir(out));

    std::memset(out, 0, sizeof out);
    EXPECT_EQ(builder.local_folder("Probe", 0, out), 1);
    EXPECT_EQ(std::string(out), CompanyLocal() + "/Probe");
    EXPECT_TRUE(weq::test::IsDir(out));
    // Once it exists, the utility copy finds it.
    EXPECT_EQ(utility.local_folder("Probe", 0, out), 1);
}

}  // namespace
