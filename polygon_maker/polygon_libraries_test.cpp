// The polygon exports through the loaded libraries: the standalone library always
// closes its rings, the host library returns the core's ring, and each follows the
// settings of its own INI file beside it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ini.h"
#include "testing/temp_folders.h"

namespace {

// Offset expected on the y of each ring's first point, which is the highest point (35.2 in the
// triangle and the square); the libraries hand it back raised by this much.
constexpr double kRaise = 0.0000001;

using Version = int32_t (*)();
using Make = int32_t (*)(int32_t *, double *);
using MakeSuper = int32_t (*)(int32_t *, double *, int32_t);

// Kept mapped after the handle closes, as a host's libraries stay for the process:
// the toolkit's process-wide state made on first use stays reachable.
struct Library {
    // Stays null when dlopen fails, and the tests then assert on it and print dlerror().
    void *handle = nullptr;
    // RTLD_NOW resolves every symbol at open, so an unresolved dependency fails here and not at
    // the first call. RTLD_LOCAL keeps one library's symbols from serving lookups made by
    // libraries loaded later, so each Get goes through its own handle.
    explicit Library(const std::string &path) { handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); }
    ~Library() {
        // Only a handle that opened is closed.
        if (handle) dlclose(handle);
    }
    template <class F>
    F Get(const char *name) const {
        // Gives null for a name the library does not export, so the creators are checked against
        // nullptr before they are called.
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

// Build-time folder that holds both libraries and the INI file each reads beside itself.
const std::string kLibDir = KVR_LIB_DIR;

class PolygonLibrariesTest : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        // Leftover INI files from an earlier run would change the libraries' settings, so they are
        // removed before every test.
        for (const char *name : {"KVRDIS40", "Isogon32"}) std::remove((kLibDir + "/" + name + ".ini").c_str());
    }
    void TearDown() override {
        // Removed again so the next test starts without these settings.
        for (const char *name : {"KVRDIS40", "Isogon32"}) std::remove((kLibDir + "/" + name + ".ini").c_str());
        TempFoldersTest::TearDown();
    }
    // The libraries keep their own clocks: today's log, whatever its date.
    std::string Log() const {
        std::string text;
        std::error_code ignored;
        // With the error_code overload, a Plgn folder that does not exist yet gives an empty log
        // instead of an exception.
        for (const auto &entry : std::filesystem::directory_iterator(CompanyLocal() + "/Plgn", ignored))
            if (entry.path().extension() == ".log") text += weq::test::ReadAll(entry.path().string());
        return text;
    }
};

struct RingCase {
    const char *what;
    bool super;
    std::vector<double> in;
    // in holds x,y pairs, so its point count is in.size() / 2.
    std::vector<double> out;  // the array afterwards, the room for one more point included
};

TEST_F(PolygonLibrariesTest, StandaloneRingsAreClosed) {
    Library isogon(kLibDir + "/Isogon32.so");
    ASSERT_NE(isogon.handle, nullptr) << dlerror();
    EXPECT_EQ(isogon.Get<Version>("PLGN_GetLibVersion")(), 3103);
    const auto create = isogon.Get<Make>("PLGN_CreatePolygon");
    const auto create_super = isogon.Get<MakeSuper>("PLGN_CreateSuperPolygon");
    ASSERT_NE(create, nullptr);
    ASSERT_NE(create_super, nullptr);

    const RingCase cases[] = {
        {"two different points: closed to three", false, {139, 35, 140, 36}, {139, 35, 140, 36, 139, 35}},
        {"one point: unchanged", false, {139, 35}, {139, 35, -9, -9}},
        {"two equal points: unchanged", false, {139, 35, 139, 35}, {139, 35, 139, 35, -9, -9}},
        {"triangle: closed to four", false, {139, 35, 139.1, 35.2, 139.2, 35}, {139.1, 35.2 + kRaise, 139.2, 35, 139, 35, 139.1, 35.2 + kRaise}},
        {"square and an inner point: already closed",
         false,
         {139, 35, 139, 35.2, 139.2, 35.2, 139.2, 35, 139.1, 35.1},
         {139, 35.2 + kRaise, 139.2, 35.2, 139.2, 35, 139, 35, 139, 35.2 + kRaise, -9, -9}},
        {"super polygon of three points: the closed triangle",
         true,
         {139, 35, 139.1, 35.2, 139.2, 35},
         {139.1, 35.2 + kRaise, 139.2, 35, 139, 35, 139.1, 35.2 + kRaise}},
        {"super polygon of two points: closed", true, {139, 35, 140, 36}, {139, 35, 140, 36, 139, 35}},
    };
    for (const RingCase &c : cases) {
        std::vector<double> xy = c.in;
        // Adds room for one more point, filled with -9 so that a slot the library never wrote
        // stays recognisable in the comparison.
        xy.resize(c.in.size() + 2, -9);
        int32_t count = static_cast<int32_t>(c.in.size() / 2);
        // The super cases pass level 2; both creators return 1 for every case here, including one
        // or two points.
        EXPECT_EQ(c.super ? create_super(&count, xy.data(), 2) : create(&count, xy.data()), 1) << c.what;
        EXPECT_EQ(xy, c.out) << c.what;
        // The ring grew when the library wrote into the spare slot. Then count is every point of
        // out; otherwise it is one fewer. For example, one point gives out {139,35,-9,-9}: that is
        // 2 points with no growth, so count 1.
        const bool grew = c.out.back() != -9;
        EXPECT_EQ(count, static_cast<int32_t>(c.out.size() / 2) - (grew ? 0 : 1)) << c.what;
    }

    // No count or array, or a negative count: 0 with nothing touched.
    double xy[4] = {1, 2, 3, 4};
    // A negative count must come back unchanged, with the array untouched.
    int32_t count = -5;
    EXPECT_EQ(create_super(&count, xy, 0), 0);
    EXPECT_EQ(count, -5);
    EXPECT_EQ(xy[0], 1);
    // A null count or a null array also gives 0.
    EXPECT_EQ(create(nullptr, xy), 0);
    EXPECT_EQ(create_super(&count, nullptr, 0), 0);
}

TEST_F(PolygonLibrariesTest, HostLibraryReturnsTheCoreRing) {
    Library host(kLibDir + "/KVRDIS40.so");
    ASSERT_NE(host.handle, nullptr) << dlerror();
    const auto calc = host.Get<Make>("PLGN_CalcPolygon");
    const auto calc_super = host.Get<MakeSuper>("PLGN_CalcSuperPolygon");
    ASSERT_NE(calc, nullptr);
    ASSERT_NE(calc_super, nullptr);
    // The trailing -9 pair shows whether the host library writes past the hull.
    std::vector<double> triangle = {139, 35, 139.1, 35.2, 139.2, 35, -9, -9};
    int32_t count = 3;
    EXPECT_EQ(calc(&count, triangle.data()), 1);
    EXPECT_EQ(count, 3);  // every point a vertex: no repeat
    // The hull starts at the raised top point and is left open: the -9 room is not written.
    EXPECT_EQ(triangle, (std::vector<double>{139.1, 35.2 + kRaise, 139.2, 35, 139, 35, -9, -9}));
    count = 2;
    EXPECT_EQ(calc_super(&count, triangle.data(), 0), 0);  // fewer than three points
    EXPECT_EQ(calc(nullptr, triangle.data()), 0);
    EXPECT_EQ(calc_super(&count, nullptr, 0), 0);
}

TEST_F(PolygonLibrariesTest, EachLibraryReadsItsOwnIni) {
    Library host(kLibDir + "/KVRDIS40.so"), isogon(kLibDir + "/Isogon32.so");
    ASSERT_NE(host.handle, nullptr) << dlerror();
    ASSERT_NE(isogon.handle, nullptr) << dlerror();
    const std::string host_ini = kLibDir + "/KVRDIS40.ini", isogon_ini = kLibDir + "/Isogon32.ini";
    // The two files get different MINIMUMLENGTH values so the log shows which file each library
    // read.
    plat::WritePrivateProfileString("SYSTEM", "LOG", "1", host_ini.c_str());
    plat::WritePrivateProfileString("SYSTEM", "MINIMUMLENGTH", "1234", host_ini.c_str());
    plat::WritePrivateProfileString("SYSTEM", "LOG", "1", isogon_ini.c_str());
    plat::WritePrivateProfileString("SYSTEM", "MINIMUMLENGTH", "4321", isogon_ini.c_str());

    // The trailing 0,0 is the room for the closing point.
    const std::vector<double> square = {139, 35, 139, 35.2, 139.2, 35.2, 139.2, 35, 139.1, 35.1, 0, 0};
    std::vector<double> xy = square;
    int32_t count = 5;
    ASSERT_EQ(host.Get<MakeSuper>("PLGN_CalcSuperPolygon")(&count, xy.data(), 0), 1);
    std::string log = Log();
    // TIMEOUT is never written, so 180000 is what is logged for the absent key.
    EXPECT_NE(log.find("settings in " + host_ini + "\r\nLOG=1\r\nTIMEOUT=180000\r\nMINIMUMLENGTH=1234\r\n"),
              std::string::npos)
        << log;
    // The host's call must not name the standalone library's INI anywhere in the log.
    EXPECT_EQ(log.find(isogon_ini), std::string::npos);

    xy = square;
    count = 5;
    ASSERT_EQ(isogon.Get<MakeSuper>("PLGN_CreateSuperPolygon")(&count, xy.data(), 0), 1);
    log = Log();
    EXPECT_NE(log.find("settings in " + isogon_ini + "\r\nLOG=1\r\nTIMEOUT=180000\r\nMINIMUMLENGTH=4321\r\n"),
              std::string::npos)
        << log;

    // Without LOG the host library writes nothing more.
    plat::WritePrivateProfileString("SYSTEM", "LOG", "0", host_ini.c_str());
    // The size before the call is taken after LOG=0 is written, so any line the next call adds
    // would show.
    const size_t before = Log().size();
    xy = square;
    count = 5;
    ASSERT_EQ(host.Get<MakeSuper>("PLGN_CalcSuperPolygon")(&count, xy.data(), 0), 1);
    EXPECT_EQ(Log().size(), before);
}

}  // namespace
