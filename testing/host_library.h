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
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "testing/network_writer.h"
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

#ifdef KVR_HOST_TWIN  // the path of the twin, where the test target builds it
// The host library's test twin (its components with a probe into their own UI and
// file layer): TWIN(KVR_DIS_GetCalcRouteDetailMIF)(...) runs the twin's export, and
// HostTwin's statics read the twin's message boxes and inject its write faults.
#define TWIN(name) (::kvr::test::HostTwin::Get<decltype(&name)>(#name))

class HostTwin {
public:
    static const LoadedLibrary &Library() {
        static LoadedLibrary twin(KVR_HOST_TWIN);
        return twin;
    }
    template <class F>
    static F Get(const char *name) {
        void *p = Library().Symbol(name);
        if (p == nullptr) ADD_FAILURE() << "no export " << name << " in the twin";
        return reinterpret_cast<F>(p);
    }
    struct Box {
        std::string caption, text;
        uint32_t style;
    };
    // The boxes the twin showed since its last reset.
    static std::vector<Box> Boxes() {
        const auto count = Get<int32_t (*)()>("probe_message_box_count")();
        const auto box = Get<int32_t (*)(int32_t, char *, int32_t, char *, int32_t, uint32_t *)>("probe_message_box");
        std::vector<Box> boxes;
        for (int32_t i = 0; i < count; ++i) {
            char caption[600] = {}, text[600] = {};
            uint32_t style = 0;
            if (box(i, caption, sizeof caption, text, sizeof text, &style)) boxes.push_back({caption, text, style});
        }
        return boxes;
    }
    // Default answers, no boxes shown, no write faults, the range check's own pieces.
    static void ResetUi() {
        Get<void (*)()>("probe_reset_ui")();
        Get<void (*)()>("probe_clear_write_faults")();
        RangePieces(0, 0, -1);
    }
    // The same, and the twin's state unloaded and finalized.
    static void Reset() {
        Get<int32_t (*)()>("KVR_DIS_UnloadRoadNetworks")();
        Get<int32_t (*)()>("KVR_DIS_Finalize")();
        ResetUi();
    }
    static void InjectWriteFaults(uint32_t skip, uint32_t count) {
        Get<void (*)(uint32_t, uint32_t)>("probe_inject_write_faults")(skip, count);
    }
    static bool WriteFaultsPending() { return Get<int32_t (*)()>("probe_write_faults_pending")() != 0; }
    // The range check's pieces: one per piece_bytes of input, at most most_pieces,
    // `starts` workers at most (negative: no limit); (0, 0, -1) the defaults.
    static void RangePieces(uint32_t piece_bytes, int32_t most_pieces, int32_t starts) {
        Get<void (*)(uint32_t, int32_t, int32_t)>("probe_range_pieces")(piece_bytes, most_pieces, starts);
    }
};
#endif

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

// Pair codes: prefecture x 1e12 + id.
inline double PairCode(int16_t pref, int32_t id) { return pref * 1e12 + id; }

// A small network whose node codes are pairs of prefecture 13, ids 1 to 7
// (internal numbers 0 to 6): A(0) - B(1) - D(3) is the fast way and A - C(2) - D
// the short one; D - E(4) - F(5) - G(6) goes on. With `prohibit`, the turn at B
// from A to D is prohibited, so the traffic-rule route by time goes through C.
inline TestNetwork SmallHostNetwork(bool prohibit = true) {
    TestNetwork net;
    for (int32_t i = 0; i < 7; ++i) net.nodes.push_back({PairCode(13, i + 1), 139000000 + i * 2000, 35000000 + (i % 2) * 1500});
    net.links.push_back({0, 1, 1000, 1000, 1000, 3, 0, PairCode(50, 1)});  // A-B fast
    net.links.push_back({1, 3, 1000, 1000, 1000, 3, 0, PairCode(50, 2)});  // B-D fast
    net.links.push_back({0, 2, 500, 200, 200, 3, 0, PairCode(50, 3)});     // A-C slow
    net.links.push_back({2, 3, 500, 200, 200, 3, 0, PairCode(50, 4)});     // C-D slow
    net.links.push_back({3, 4, 300, 600, 600, 1, 0x01, PairCode(50, 5)});  // D-E highway
    net.links.push_back({4, 5, 300, 600, 400, 3, 0, PairCode(50, 6)});     // E-F
    net.links.push_back({5, 6, 300, 600, 600, 3, 0, PairCode(50, 7)});     // F-G
    if (prohibit) net.prohibitedTurns.push_back({0, 1, 3});
    return net;
}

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
