// Two copies of the toolkit in one process, each under its own library's profile.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "testing/temp_folders.h"

namespace {

// Holds functions looked up by name in a shared library that is loaded from a path. The library
// stays open for the Probe's lifetime.
struct Probe {
    void *handle = nullptr;
    const char *(*library_name)() = nullptr;
    void (*my_ini_file)(char *) = nullptr;
    int (*local_folder)(const char *, int, char *) = nullptr;
    void *(*alloc)(uint64_t) = nullptr;
    uint64_t (*mem_size)(void *) = nullptr;
    void *(*realloc)(void *, uint64_t) = nullptr;
    int (*free)(void *) = nullptr;

    explicit Probe(const char *path) {
        // RTLD_LOCAL keeps each copy's symbols to itself, so the two copies do not bind to each
        // other's globals. RTLD_NOW resolves every symbol at load time.
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        library_name = reinterpret_cast<const char *(*)()>(dlsym(handle, "probe_library_name"));
        my_ini_file = reinterpret_cast<void (*)(char *)>(dlsym(handle, "probe_my_ini_file"));
        local_folder = reinterpret_cast<int (*)(const char *, int, char *)>(dlsym(handle, "probe_local_folder"));
        alloc = reinterpret_cast<void *(*)(uint64_t)>(dlsym(handle, "probe_alloc"));
        mem_size = reinterpret_cast<uint64_t (*)(void *)>(dlsym(handle, "probe_mem_size"));
        realloc = reinterpret_cast<void *(*)(void *, uint64_t)>(dlsym(handle, "probe_realloc"));
        free = reinterpret_cast<int (*)(void *)>(dlsym(handle, "probe_free"));
    }
    ~Probe() {
        if (handle) dlclose(handle);
    }
    // All symbols must be found, because the tests call them without further checks.
    bool Loaded() const {
        return handle && library_name && my_ini_file && local_folder && alloc && mem_size && realloc && free;
    }
};

// Drops the last three characters: "/x/libA.so" becomes "/x/libA".
std::string WithoutSo(std::string path) { return path.substr(0, path.size() - 3); }

class LibraryProfiles : public weq::test::TempFoldersTest {};

TEST_F(LibraryProfiles, EachCopyKeepsItsOwnLibraryAndIniFile) {
    // Both copies are loaded from the paths given as macros, in one process.
    Probe utility(WEQ_PROBE_WEQ40), builder(WEQ_PROBE_KVRCMP40);
    ASSERT_TRUE(utility.Loaded()) << dlerror();
    ASSERT_TRUE(builder.Loaded()) << dlerror();
    EXPECT_STREQ(utility.library_name(), "WEQ40");
    EXPECT_STREQ(builder.library_name(), "KVRCMP40");

    char ini[260] = {};
    utility.my_ini_file(ini);
    // Each copy's INI file is its own library path with ".so" replaced by ".ini".
    EXPECT_EQ(std::string(ini), WithoutSo(WEQ_PROBE_WEQ40) + ".ini");
    builder.my_ini_file(ini);
    EXPECT_EQ(std::string(ini), WithoutSo(WEQ_PROBE_KVRCMP40) + ".ini");
}

TEST_F(LibraryProfiles, OnlyTheBuilderCopyCreatesTheFolderWithoutTheFlag) {
    Probe utility(WEQ_PROBE_WEQ40), builder(WEQ_PROBE_KVRCMP40);
    ASSERT_TRUE(utility.Loaded() && builder.Loaded());
    char out[260] = {};
    // With flag 0 the utility copy returns 0 and the path, and no folder is made.
    EXPECT_EQ(utility.local_folder("Probe", 0, out), 0);
    EXPECT_EQ(std::string(out), CompanyLocal() + "/Probe");
    EXPECT_FALSE(weq::test::IsDir(out));

    std::memset(out, 0, sizeof out);
    // The builder copy, given the same 0 flag, creates the folder and returns 1.
    EXPECT_EQ(builder.local_folder("Probe", 0, out), 1);
    EXPECT_EQ(std::string(out), CompanyLocal() + "/Probe");
    EXPECT_TRUE(weq::test::IsDir(out));
    // Once it exists, the utility copy finds it.
    EXPECT_EQ(utility.local_folder("Probe", 0, out), 1);
}

// A block from one copy can be sized, grown and freed by the other.
TEST_F(LibraryProfiles, PageBlocksPassBetweenLibraries) {
    Probe utility(WEQ_PROBE_WEQ40), builder(WEQ_PROBE_KVRCMP40);
    ASSERT_TRUE(utility.Loaded() && builder.Loaded());
    auto *block = static_cast<unsigned char *>(utility.alloc(100));
    ASSERT_NE(block, nullptr);
    block[0] = 7;
    block[4095] = 9;
    // The 100 bytes asked for are rounded to a whole 4096-byte page.
    EXPECT_EQ(builder.mem_size(block), 4096u);
    EXPECT_EQ(builder.realloc(block, 200), block) << "the block already holds 200 bytes";

    // Growing to 8192 bytes keeps the first page's bytes, and the added page reads as zero.
    auto *grown = static_cast<unsigned char *>(builder.realloc(block, 8192));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[0], 7);
    EXPECT_EQ(grown[4095], 9);
    EXPECT_EQ(grown[4096], 0);
    EXPECT_EQ(utility.mem_size(grown), 8192u);
    EXPECT_EQ(utility.free(grown), 1);
    // A second free of the same block gives 0.
    EXPECT_EQ(builder.free(grown), 0) << "released already";

    // The copy that made a block does not trust its own record of a block that
    // another copy released.
    void *again = builder.alloc(3 * 4096);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(builder.free(again), 1);
    // This block may land where the builder's 3-page block just was, and the builder must then
    // report 5 pages, not its remembered 3.
    void *other = utility.alloc(5 * 4096);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(builder.mem_size(other), 5u * 4096);
    EXPECT_EQ(builder.free(other), 1);
}

}  // namespace
