// The entries of the default-object API that do something of their own: the
// 18-digit code text both ways, the code length, the retired and stub entries,
// the version, and the life of the default object (Initialize, Finalize, the
// host's handle).
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "platform/memory.h"
#include "platform/ui_driver.h"
#include "roadnet/code18.h"
#include "roadnet/default_object.h"
#include "roadnet/lib_object.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

constexpr int32_t kTextCut = static_cast<int32_t>(0x8007007A);

class DefaultOwnEntries : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        KVR_ADMN_Finalize();
    }
    void TearDown() override {
        plat::FailNextAllocationsForTest(0);
        KVR_ADMN_Finalize();
        RoadnetTest::TearDown();
    }
};

TEST_F(DefaultOwnEntries, Code18TextToDouble) {
    struct Case {
        const char *text;
        int64_t bits;
    };
    const std::vector<Case> cases = {
        {"000000000000000123", 123},
        {"   -45", -45},
        {"+7x9", 7},
        {"", 0},
        {"no digits", 0},
        {"1234567890123456789", 1234567890123456789},
        {"99999999999999999999", INT64_MAX},
        {"-99999999999999999999", INT64_MIN},
        {nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(Code18DToInt64(KVR_ADMN_Code18DToDouble(c.text)), c.bits);
    }
    EXPECT_EQ(DefaultObject(), nullptr) << "needs no object";
}

TEST_F(DefaultOwnEntries, DoubleToCode18Text) {
    struct Case {
        int64_t bits;
        const char *text;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {123, "000000000000000123", 0},
        {0, "000000000000000000", 0},
        {-5, "-00000000000000005", 0},
        {999999999999999999, "999999999999999999", 0},
        {1234567890123456789, "123456789012345678", kTextCut},  // 19 digits: the first 18
        {INT64_MIN, "-92233720368547758", kTextCut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char text[24];
        std::memset(text, 0x5A, sizeof text);
        EXPECT_EQ(KVR_ADMN_DoubleToCode18D(Int64ToCode18D(c.bits), text), c.result);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(std::string(text + 19, 5), std::string(5, 0x5A)) << "written past its 19 bytes";
    }
    EXPECT_EQ(KVR_ADMN_DoubleToCode18D(Int64ToCode18D(1), nullptr), kTextCut);
    EXPECT_EQ(DefaultObject(), nullptr) << "needs no object";
}

// CODELENGTH of the default object's road definition, as read; 14 without it.
TEST_F(DefaultOwnEntries, CodeLength) {
    struct Case {
        const char *name;
        const char *linkdef;  // null: no file
        int32_t length;
    };
    const std::vector<Case> cases = {
        {"no file", nullptr, 14},
        {"no key", "[SYSTEM]\r\nFORMAT=1\r\n", 14},
        {"14", "[SYSTEM]\r\nCODELENGTH=14\r\n", 14},
        {"18", "[ROADFLAG]\r\nICWEIGHT=0\r\n[SYSTEM]\r\nCODELENGTH=18\r\n", 18},
        {"16 passes as read", "[SYSTEM]\r\nCODELENGTH=16\r\n", 16},
    };
    int folder = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string net = Folder("net" + std::to_string(folder++));
        std::filesystem::create_directories(net);
        if (c.linkdef) weq::test::WriteText(net + "/linkdef.dat", c.linkdef);
        ASSERT_EQ(KVR_ADMN_SetWorkDir(net.c_str()), 1);
        EXPECT_EQ(KVR_ADMN_GetCodeLength(), c.length);
    }
    KVR_ADMN_Finalize();
    // No network folder set: no file, whatever the process's current folder holds.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(Folder("net3"));
    const int32_t without_folder = KVR_ADMN_GetCodeLength();
    std::filesystem::current_path(was);
    EXPECT_EQ(without_folder, 14);
    KVR_ADMN_Finalize();
    plat::FailNextAllocationsForTest(1000);
    EXPECT_EQ(KVR_ADMN_GetCodeLength(), 14);
    plat::FailNextAllocationsForTest(0);
    EXPECT_EQ(DefaultObject(), nullptr);
}

// The retired entries write their one line and nothing else; only the last of
// them takes the default object, whose address its line carries.
TEST_F(DefaultOwnEntries, RetiredEntriesLogOneLine) {
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        const char *line;  // after the object's address and the time stamp
        bool takes_object;
    };
    const std::vector<Case> cases = {
        {"SetNodeFileName", [] { return KVR_ADMN_SetNodeFileName("node.dat"); },
         "[Very Sorry] KVR_ADMN_SetNodeFileName is not supported anymore!", false},
        {"SetLinkFileName", [] { return KVR_ADMN_SetLinkFileName(nullptr); },
         "[Very Sorry] KVR_ADMN_SetLinkFileName is not supported anymore!", false},
        {"MakeRoadNetworks", [] { return KVR_ADMN_MakeRoadNetworks(nullptr); },
         "[Very Sorry] KVR_ADMN_MakeRoadNetworks is not supported anymore!", false},
        {"MakeTrafficRuleInfo", [] { return KVR_ADMN_MakeTrafficRuleInfo(); },
         "[KVR_ADMN_MakeTrafficRuleInfo] KVR_ADMN_MakeTrafficRuleInfo is not supported any more.", true},
    };
    SYSTEMTIME now{};
    plat::GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d %02d:%02d:%02d ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KVR_ADMN_Finalize();
        plat::uitest::ClearDialogJournals();
        const size_t before = LogText().size();
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(DefaultObject() != nullptr, c.takes_object);
        char address[32];
        std::snprintf(address, sizeof address, "%" PRIXPTR " ", reinterpret_cast<uintptr_t>(DefaultObject()));
        const std::string added = WithoutErasures(LogText().substr(before));
        EXPECT_EQ(added.substr(0, added.find_last_not_of("\r\n") + 1), std::string(address) + stamp + c.line);
        EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty()) << "shows nothing";
    }
}

// Stubs return their value, touch no buffer, log nothing and make no object.
TEST_F(DefaultOwnEntries, StubsTouchNothing) {
    char canary[260];
    std::memset(canary, 0x5A, sizeof canary);
    char buffer[260];
    std::memcpy(buffer, canary, sizeof buffer);
    struct Case {
        const char *name;
        std::function<int32_t()> call;
        int32_t result;
    };
    const std::vector<Case> cases = {
        {"GetNodeFileName", [&] { return KVR_ADMN_GetNodeFileName(buffer); }, 0},
        {"GetLinkFileName", [&] { return KVR_ADMN_GetLinkFileName(buffer); }, 0},
        {"IsIffExist", [] { return KVR_ADMN_IsIffExist(); }, 0},
        {"SetShapeFileDir", [] { return KVR_ADMN_SetShapeFileDir(); }, 0},
        {"IsPreventFileICWeight", [] { return KVR_ADMN_IsPreventFileICWeight(); }, 0},
        {"PreventFileICWeight", [] { KVR_ADMN_PreventFileICWeight(); return 0; }, 0},
        {"UT_GetNodeDSecTimeDbl", [] { return KVR_DDIJ_UT_GetNodeDSecTimeDbl(); }, 0},
        {"UT_GetNodeDistanceDbl", [] { return KVR_DDIJ_UT_GetNodeDistanceDbl(); }, 0},
        {"UT_GetNodeDSecTimeInt", [] { return KVR_DDIJ_UT_GetNodeDSecTimeInt(); }, 0},
        {"UT_GetNodeDistanceInt", [] { return KVR_DDIJ_UT_GetNodeDistanceInt(); }, 0},
        {"UT_GetNumRoutePoint", [] { return KVR_DDIJ_UT_GetNumRoutePoint(); }, 0},
        {"UT_CalcRouteDbl", [] { return KVR_DDIJ_UT_CalcRouteDbl(); }, 1},
        {"UT_CalcRouteInt", [] { return KVR_DDIJ_UT_CalcRouteInt(); }, 1},
        {"UT_GetCalcRouteXY", [] { return KVR_DDIJ_UT_GetCalcRouteXY(); }, 1},
        {"UT_GetCalcRouteDetail", [] { return KVR_DDIJ_UT_GetCalcRouteDetail(); }, 1},
        {"UT_GetCalcRouteNode", [] { return KVR_DDIJ_UT_GetCalcRouteNode(); }, 1},
        {"UT_GetCalcRouteLink", [] { return KVR_DDIJ_UT_GetCalcRouteLink(); }, 1},
        {"UT_OutputCalcRouteName", [] { return KVR_DDIJ_UT_OutputCalcRouteName(); }, 1},
    };
    const std::string log_before = LogText();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(std::memcmp(buffer, canary, sizeof buffer), 0);
        EXPECT_EQ(DefaultObject(), nullptr);
    }
    EXPECT_EQ(LogText(), log_before);
}

TEST_F(DefaultOwnEntries, Version) {
    char text[40];
    std::memset(text, 0x5A, sizeof text);
    EXPECT_EQ(KVR_ADMN_GetLibVersion(text), 4306);
    EXPECT_STREQ(text, "KVR Basic Library Ver 4.306");
    EXPECT_EQ(text[28], 0x5A);
    EXPECT_EQ(KVR_ADMN_GetLibVersion(nullptr), 4306);
    EXPECT_EQ(DefaultObject(), nullptr);
}

// Initialize makes the default object, Finalize deletes it and never makes one,
// the host's handle is the default object, made and kept like any other call's.
TEST_F(DefaultOwnEntries, DefaultObjectLife) {
    EXPECT_EQ(KVR_ADMN_Finalize(), 1);
    EXPECT_EQ(KVR_ADMN_Finalize(), 1);
    EXPECT_EQ(DefaultObject(), nullptr);

    LibObject *handle = KVR_DDIJ_GetDijHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle, DefaultObject()) << "kept as the default object";
    EXPECT_EQ(KVR_DDIJ_GetDijHandle(), handle);
    EXPECT_EQ(handle->bLoaded, 0);
    EXPECT_EQ(KVR_ADMN_Initialize(), 1);
    EXPECT_EQ(DefaultObject(), handle);
    EXPECT_EQ(KVR_ADMN_Finalize(), 1);
    EXPECT_EQ(DefaultObject(), nullptr);

    EXPECT_EQ(KVR_DDIJ_IsRoadNetworksLoaded(), 0);
    EXPECT_NE(DefaultObject(), nullptr) << "a fresh default object after Finalize";
    KVR_ADMN_Finalize();

    // A host that deletes the handle through the object API gets a new default
    // object on its next call, never the released one.
    LibObject *deleted = KVR_DDIJ_GetDijHandle();
    ASSERT_EQ(KVR50_ADMN_DeleteLibObject(deleted), 1);
    EXPECT_EQ(DefaultObject(), nullptr);
    EXPECT_EQ(KVR_DDIJ_SetRouteNameFileName("trip.csv"), 0);
    LibObject *fresh = KVR_DDIJ_GetDijHandle();
    ASSERT_NE(fresh, nullptr);
    EXPECT_STREQ(fresh->szRouteNameFile, "trip.csv");
    EXPECT_EQ(KVR_ADMN_Finalize(), 1);

    // The getters a host reads node by node skip the registry while no object was
    // removed since the default object was last found alive; a deletion in between
    // still gives them a fresh object, never the released one (AddressSanitizer).
    LibObject *read = KVR_DDIJ_GetDijHandle();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(KVR_DDIJ_GetCalcDSecTimeInt(0), 0x40000000);
    ASSERT_EQ(KVR50_ADMN_DeleteLibObject(read), 1);
    EXPECT_EQ(KVR_DDIJ_GetCalcDSecTimeInt(0), 0x40000000);
    EXPECT_EQ(KVR_DDIJ_GetCalcTime(1.0), 1789569);
    EXPECT_EQ(KVR_DDIJ_GetRealNodeCode(0), -1.0);
    EXPECT_NE(DefaultObject(), nullptr);
    EXPECT_EQ(KVR_ADMN_Finalize(), 1);

    plat::FailNextAllocationsForTest(1000);
    EXPECT_EQ(KVR_DDIJ_GetDijHandle(), nullptr);
    EXPECT_EQ(KVR_ADMN_Initialize(), 0);
    plat::FailNextAllocationsForTest(0);
    EXPECT_EQ(DefaultObject(), nullptr);
    EXPECT_EQ(KVR_ADMN_Initialize(), 1) << "the next call tries again";
    EXPECT_EQ(KVR_DDIJ_GetDijHandle(), DefaultObject());
}

}  // namespace
}  // namespace kvr::test

namespace kvr::test {
namespace {

// The fare handle is the default object's fare state: before any other call there
// is no object and none is made; the fare calls after it take the default object
// whatever handle they are given.
TEST_F(DefaultOwnEntries, FareHandleBeforeAnyOtherCall) {
    EXPECT_EQ(KVR_TOLL_FareOpen(), nullptr);
    EXPECT_EQ(DefaultObject(), nullptr);
    FareRecord record{};
    EXPECT_EQ(KVR_TOLL_GetFirstFare(nullptr, 13000000000001.0, 0, &record), 0);
    LibObject *made = DefaultObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->lpFare, nullptr);
    EXPECT_EQ(KVR_TOLL_FareOpen(), nullptr);  // no pay data loaded
    EXPECT_EQ(DefaultObject(), made);
}

}  // namespace
}  // namespace kvr::test
