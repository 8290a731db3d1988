// The host library as a host sees it: KVRDIS40 loaded from the build's library
// folder (with KVRLIB40 bound to it), its exports looked up by name with the types
// of the public headers, and a fixture that starts and ends every test with no
// network loaded and no default object.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "testing/network_writer.h"
#include "testing/small_host_network.h"
#include "testing/temp_folders.h"
#include "testing/velmoran_log.h"

namespace kvr::test {

// A loaded library. By default it stays mapped after its handle closes, as a
// host's libraries stay for the process: the process-wide state made on first use
// stays reachable. `kUnloadable` loads it as a host that unloads it does, and
// Close() unloads it then.
class LoadedLibrary {
public:
    enum Mode { kKeptMapped, kUnloadable };
    explicit LoadedLibrary(const std::string &path, Mode mode = kKeptMapped) {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (mode == kKeptMapped ? RTLD_NODELETE : 0));
    }
    ~LoadedLibrary() { Close(); }
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;
    bool IsLoaded() const { return handle_ != nullptr; }
    void *Symbol(const char *name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }
    // Closes the handle; false when dlclose failed.
    bool Close() {
        void *handle = handle_;
        handle_ = nullptr;
        return handle == nullptr || dlclose(handle) == 0;
    }

private:
    void *handle_ = nullptr;
};

// An export of the loaded libraries by its declared name: HOST(KVR_DIS_CalcRoute)(...).
#define HOST(name) (::kvr::test::HostLibraries::Get<decltype(&name)>(#name))

class HostLibraries {
public:
    static const LoadedLibrary &Dis() {
        static LoadedLibrary dis(std::string(KVR_LIB_DIR) + "/KVRDIS40.so");
        return dis;
    }
    static const LoadedLibrary &Lib() {
        static LoadedLibrary lib(std::string(KVR_LIB_DIR) + "/KVRLIB40.so");
        return lib;
    }
    template <class F>
    static F Get(const char *name) {
        void *p = Dis().Symbol(name);
        if (p == nullptr) p = Lib().Symbol(name);
        if (p == nullptr) ADD_FAILURE() << "no export " << name;
        return reinterpret_cast<F>(p);
    }
};

// Fresh special folders and a clean library state around each test.
class HostApiTest : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        ASSERT_TRUE(HostLibraries::Dis().IsLoaded()) << dlerror();
        CleanState();
    }
    void TearDown() override {
        CleanState();
        TempFoldersTest::TearDown();
    }
    static void CleanState() {
        HOST(KVR_DIS_UnloadRoadNetworks)();
        HOST(KVR_DIS_Finalize)();
    }
    // Writes the network into a folder of the test and makes it the work folder.
    std::string UseNetwork(const TestNetwork &net, const std::string &name = "net") {
        const std::string folder = Path(name);
        WriteNetwork(folder, net);
        EXPECT_EQ(HOST(KVR_DIS_SetWorkDir)(folder.c_str()), 1);
        return folder;
    }
    // Today's Velmoran log.
    std::string VelmoranLog() const { return VelmoranLogIn(CompanyLocal()); }
    // The load mode of the default object.
    static uint32_t LoadMode() { return HOST(KVR50_DDIJ_IsRoadNetworksLoadedEx)(HOST(KVR_DDIJ_GetDijHandle)()); }
};

// The small network loaded through the host library and the full route from A
// (13, 1) searched by time.
class HostSmallTreeTest : public HostApiTest {
protected:
    void SetUp() override {
        HostApiTest::SetUp();
        UseNetwork(SmallHostNetwork());
        ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
        ASSERT_EQ(HOST(KVR_DIS_CalcFullRoute)(13, 1, 0), 1);
    }
};

}  // namespace kvr::test
