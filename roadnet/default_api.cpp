// The older API (KVR_*) on the default object: the plain twins of the object
// functions, one row each, and the entries that do something of their own (the
// 18-digit code text, the code length, the retired and the stub entries).
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "KVRLIB40.h"
#include "platform/ini.h"
#include "roadnet/code18.h"
#include "roadnet/default_twin.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "utility/export_guard.h"

namespace {

constexpr int32_t kTextCut = static_cast<int32_t>(0x8007007A);

}  // namespace

extern "C" {

// Folders, files, error code and weights.
KVR_DEFAULT_TWIN(int32_t, ADMN_SetWorkDir, 0, (const char *lpszWorkDir), (lpszWorkDir))
KVR_DEFAULT_TWIN(int32_t, ADMN_GetWorkDir, 0, (char *lpszWorkDir), (lpszWorkDir))
KVR_DEFAULT_TWIN(int32_t, ADMN_SetDijWorkDir, 0, (const char *lpszDijWorkDir), (lpszDijWorkDir))
KVR_DEFAULT_TWIN(int32_t, ADMN_GetDijWorkDir, 0, (char *lpszDijWorkDir), (lpszDijWorkDir))
KVR_DEFAULT_TWIN(int32_t, ADMN_SetLocationFileName, 0, (const char *lpszLocationFile), (lpszLocationFile))
KVR_DEFAULT_TWIN(int32_t, ADMN_GetLocationFileName, 0, (char *lpszLocationFile), (lpszLocationFile))
KVR_DEFAULT_TWIN(uint32_t, ADMN_GetErrorCode, 0u, (void), ())
KVR_DEFAULT_TWIN(void, ADMN_SetErrorCode, weq::kNoResult, (uint16_t unErrorCode1, uint16_t unErrorCode2, const char *lpszText1, const char *lpszText2), (unErrorCode1, unErrorCode2, lpszText1, lpszText2))
KVR_DEFAULT_TWIN(int32_t, ADMN_SetICWeight, 0, (uint32_t unICWeight), (unICWeight))
KVR_DEFAULT_TWIN(int32_t, ADMN_GetICWeight, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, ADMN_SetRightTurnWeight, 0, (uint32_t unRightTurnWeight), (unRightTurnWeight))
KVR_DEFAULT_TWIN(int32_t, ADMN_GetRightTurnWeight, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, ADMN_GetRoadDefFileName, 0, (char *lpszFileName), (lpszFileName))
KVR_DEFAULT_TWIN(int32_t, ADMN_GetNodeNumber, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, ADMN_GetLinkNumber, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, ADMN_IsCalcNetworkExist, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, ADMN_IsDijTableExist, 0, (const char *lpszKind), (lpszKind))

// Loading and unloading.
KVR_DEFAULT_TWIN(int32_t, DDIJ_LoadRoadNetworks, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, DDIJ_LoadRoadNetworksEx, 0, (uint32_t unModeFlag), (unModeFlag))
KVR_DEFAULT_TWIN(int32_t, DDIJ_LoadRoadNetworksTrf, 0, (void), ())
KVR_DEFAULT_TWIN(void, DDIJ_UnloadRoadNetworks, weq::kNoResult, (void), ())
KVR_DEFAULT_TWIN(void, DDIJ_UnloadRoadNetworksEx, weq::kNoResult, (void), ())
KVR_DEFAULT_TWIN(void, DDIJ_UnloadRoadNetworksTrf, weq::kNoResult, (void), ())
KVR_DEFAULT_TWIN(int32_t, DDIJ_IsRoadNetworksLoaded, 0, (void), ())

// Route calculations.
KVR_DEFAULT_TWIN(int32_t, DDIJ_CalcRoute, 0, (double dFromCode, double dToCode, uint32_t unFlags), (dFromCode, dToCode, unFlags))
KVR_DEFAULT_TWIN(int32_t, DDIJ_CalcRouteDist, 0, (double dFromCode, double dToCode, uint32_t unFlags), (dFromCode, dToCode, unFlags))
KVR_DEFAULT_TWIN(int32_t, DDIJ_CalcRouteTrf, 0, (double dFromCode, double dToCode, uint32_t unFlags), (dFromCode, dToCode, unFlags))
KVR_DEFAULT_TWIN(int32_t, DDIJ_CalcRouteDistTrf, 0, (double dFromCode, double dToCode, uint32_t unFlags), (dFromCode, dToCode, unFlags))
KVR_DEFAULT_TWIN(int32_t, DDIJ_CalcFullRoute, 0, (double dFromCode, uint32_t unFlags), (dFromCode, unFlags))
KVR_DEFAULT_TWIN(int32_t, DDIJ_CalcFullRouteDist, 0, (double dFromCode, uint32_t unFlags), (dFromCode, unFlags))
KVR_DEFAULT_TWIN(int32_t, DDIJ_CalcFullRouteEx, 0, (double dFromCode, uint32_t unLimit, uint32_t unFlags), (dFromCode, unLimit, unFlags))
KVR_DEFAULT_TWIN(int32_t, DDIJ_CalcFullRouteDistEx, 0, (double dFromCode, uint32_t unLimit, uint32_t unFlags), (dFromCode, unLimit, unFlags))
KVR_DEFAULT_TWIN(int32_t, DDIJ_CalcFullRouteExDSec, 0, (double dFromCode, uint32_t unLimit, uint32_t unFlags), (dFromCode, unLimit, unFlags))

// Results of the last calculation (minutes, tenths of a second, metres): beside
// their object functions in route_exports.cpp.
KVR_DEFAULT_TWIN(int32_t, DDIJ_GetAttribTimeDist, 0, (double dNodeCode, uint32_t *lpunTime, uint32_t *lpunDistance, uint32_t unFlags, int32_t nAttrib, const int32_t *lpnAttrib), (dNodeCode, lpunTime, lpunDistance, unFlags, nAttrib, lpnAttrib))
KVR_DEFAULT_TWIN(int32_t, DDIJ_GetRoadFlagTimeDist, 0, (double dNodeCode, uint32_t *lpunTime, uint32_t *lpunDistance, uint32_t unFlags, uint8_t ucRoadFlag), (dNodeCode, lpunTime, lpunDistance, unFlags, ucRoadFlag))
KVR_DEFAULT_TWIN(int64_t, DDIJ_GetCalcMemorySize, 0, (void), ())

// Needs no object: the folder alone is looked at.
int32_t KVR_ADMN_IsRoadNetworksExist(const char *lpszWorkDir) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR50_ADMN_IsRoadNetworksExist(lpszWorkDir); });
}

// ---- Entries of their own ---------------------------------------------------

// The road definition's [SYSTEM] CODELENGTH of the default object's network,
// 14 when the file or the key is missing (no network folder set: no file); other
// values are given as read.
int32_t KVR_ADMN_GetCodeLength(void) {
    return weq::Guarded(__func__, 14, [&]() -> int32_t {
        LibObject *object = kvr::TakeDefaultObject();
        if (object == nullptr || object->szWorkDir[0] == '\0') return 14;
        char path[260];
        kvr::FNAME_GetLinkDefFileName(path, object->szWorkDir);
        return static_cast<int32_t>(plat::GetPrivateProfileInt("SYSTEM", "CODELENGTH", 14, path));
    });
}

double KVR_ADMN_Code18DToDouble(const char *lpszCode) {
    return weq::Guarded(__func__, 0.0, [&]() -> double { return kvr::Code18DTextToDouble(lpszCode); });
}

// The code's 64-bit integer as 18 characters with leading zeros into a 19-byte
// text; a longer text is cut to its first 18 characters and reported.
int32_t KVR_ADMN_DoubleToCode18D(double dCode, char *lpszCode) {
    return weq::Guarded(__func__, kTextCut, [&]() -> int32_t {
        if (lpszCode == nullptr) return kTextCut;
        char text[32];
        const int length = std::snprintf(text, sizeof text, "%018" PRId64, kvr::Code18DToInt64(dCode));
        std::memcpy(lpszCode, text, 18);  // the width makes every text at least 18 long
        lpszCode[18] = '\0';
        return length <= 18 ? 0 : kTextCut;
    });
}

// Retired entries: one log line each, nothing else.
int32_t KVR_ADMN_SetNodeFileName(const char *) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::ADMN_SaveLog(nullptr, "KVR_ADMN_SetNodeFileName is not supported anymore!", "Very Sorry");
    });
}
int32_t KVR_ADMN_SetLinkFileName(const char *) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::ADMN_SaveLog(nullptr, "KVR_ADMN_SetLinkFileName is not supported anymore!", "Very Sorry");
    });
}
int32_t KVR_ADMN_MakeRoadNetworks(HWND) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::ADMN_SaveLog(nullptr, "KVR_ADMN_MakeRoadNetworks is not supported anymore!", "Very Sorry");
    });
}
// Its line carries the default object's address, 0 when none could be made.
int32_t KVR_ADMN_MakeTrafficRuleInfo(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::ADMN_SaveLog(kvr::TakeDefaultObject(), "KVR_ADMN_MakeTrafficRuleInfo is not supported any more.",
                                 "KVR_ADMN_MakeTrafficRuleInfo");
    });
}

// Stubs kept for old callers: they touch no buffer and no object.
#define KVR_STUB(name, params, value) \
    int32_t KVR_##name params { return weq::Guarded(__func__, value, [] { return int32_t{value}; }); }
KVR_STUB(ADMN_GetNodeFileName, (char *), 0)
KVR_STUB(ADMN_GetLinkFileName, (char *), 0)
KVR_STUB(ADMN_IsIffExist, (void), 0)
KVR_STUB(ADMN_SetShapeFileDir, (void), 0)
KVR_STUB(ADMN_IsPreventFileICWeight, (void), 0)
KVR_STUB(DDIJ_UT_GetNodeDSecTimeDbl, (void), 0)
KVR_STUB(DDIJ_UT_GetNodeDistanceDbl, (void), 0)
KVR_STUB(DDIJ_UT_GetNodeDSecTimeInt, (void), 0)
KVR_STUB(DDIJ_UT_GetNodeDistanceInt, (void), 0)
KVR_STUB(DDIJ_UT_GetNumRoutePoint, (void), 0)
KVR_STUB(DDIJ_UT_CalcRouteDbl, (void), 1)
KVR_STUB(DDIJ_UT_CalcRouteInt, (void), 1)
KVR_STUB(DDIJ_UT_GetCalcRouteXY, (void), 1)
KVR_STUB(DDIJ_UT_GetCalcRouteDetail, (void), 1)
KVR_STUB(DDIJ_UT_GetCalcRouteNode, (void), 1)
KVR_STUB(DDIJ_UT_GetCalcRouteLink, (void), 1)
KVR_STUB(DDIJ_UT_OutputCalcRouteName, (void), 1)
void KVR_ADMN_PreventFileICWeight(void) {
    weq::Guarded(__func__, weq::kNoResult, [] {});
}

}  // extern "C"
