// Toll fares for the host: the fare-data versions and their installation, the
// totals and detail file of the last route, the road-network library's fare walk
// handed through, and the second (Hiway) names of four of them.
#include <cstdint>
#include <cstring>
#include <string>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "hostapi/fare_versions.h"
#include "hostapi/fare_walks.h"
#include "hostapi/host_state.h"
#include "utility/export_guard.h"
#include "utility/paths.h"

namespace host = kvr::host;

namespace {

// The export's own name is passed on, so the null report names the export that was called.
bool IsNull(const void *p, const char *export_name) { return host::IsNullArgument(p, export_name); }

}  // namespace

extern "C" {

// Each export runs its body through weq::Guarded with its name. The second argument matches what
// the body gives on a null argument: 0 here and in most exports, weq::kJoinInvalid for the
// file-name getter, and null for FareOpen.
int32_t KVR_DIS_GetNumFareVersion(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return host::NumFareVersions(host::PayDataListPath()); });
}

int32_t KVR_DIS_GetFareVersionText(int16_t sVersion, char *lpszText) {
    // __func__ is read outside the lambda, because inside it __func__ names the lambda's
    // operator() and not the export.
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpszText, name)) return 0;
        host::FareVersion version{};
        if (!host::ReadFareVersion(host::PayDataListPath(), sVersion, &version)) return 0;
        // The whole 64-byte field is copied, so the caller's buffer must hold 64 bytes. The text
        // inside it is already cut and ends in a NUL.
        std::memcpy(lpszText, version.text, sizeof version.text);
        return 1;
    });
}

int32_t KVR_DIS_SetTollRoadFare(const char *lpszVersion) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpszVersion, name)) return 0;
        return host::SetTollRoadFare(lpszVersion);
    });
}

int32_t KVR_DIS_IsFareExist(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_TOLL_IsFareExist(); });
}

int32_t KVR_DIS_CalcTollRoadFare(int16_t sPref, int32_t nId, FareSummary *lpSummary) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpSummary, name)) return 0;
        return host::CalcTollRoadFare(sPref, nId, lpSummary);
    });
}

int32_t KVR_DIS_GetTollRoadFareFileName(char *lpszFileName) {
    const char *const name = __func__;
    return weq::Guarded(name, weq::kJoinInvalid, [&]() -> int32_t {
        // On a null buffer this export gives weq::kJoinInvalid and not 0, the same value its
        // Guarded call is given.
        if (IsNull(lpszFileName, name)) return weq::kJoinInvalid;
        return host::TollRoadFareFileName(lpszFileName);
    });
}

int32_t KVR_DIS_CalcTollRoadFareDetail(int16_t sPref, int32_t nId, const char *lpszFileName) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpszFileName, name)) return 0;
        return host::CalcTollRoadFareDetail(sPref, nId, lpszFileName);
    });
}

// The fare state comes straight from the library; the default for this export is a null pointer.
FareState *KVR_DIS_FareOpen(void) {
    return weq::Guarded(__func__, static_cast<FareState *>(nullptr), [&]() -> FareState * {
        return KVR_TOLL_FareOpen();
    });
}

// Only the record pointer is tested here; lpFare, sPref and nId go on to host::GetFareAtOnce as
// given.
int32_t KVR_DIS_GetFareAtOnce(FareState *lpFare, int16_t sPref, int32_t nId, FareRecord *lpFareRec) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpFareRec, name)) return 0;
        return host::GetFareAtOnce(lpFare, sPref, nId, lpFareRec);
    });
}

int32_t KVR_DIS_GetFirstFare(FareState *lpFare, int16_t sPref, int32_t nId, FareRecord *lpFareRec) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpFareRec, name)) return 0;
        return host::GetFirstFare(lpFare, sPref, nId, lpFareRec);
    });
}

// Handed straight to the library with no check in this layer.
int32_t KVR_DIS_GetNextFare(FareState *lpFare, FareRecord *lpFareRec) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_TOLL_GetNextFare(lpFare, lpFareRec); });
}

int32_t KVR_DIS_GetTotalFare(FareState *lpFare, FareRecord *lpFareRec) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_TOLL_GetTotalFare(lpFare, lpFareRec); });
}

int32_t KVR_DIS_FareClose(FareState *lpFare) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_TOLL_FareClose(lpFare); });
}

// Second names: each goes on into the export it stands for.

int32_t KVR_DIS_SetHiwayFare(const char *lpszVersion) { return KVR_DIS_SetTollRoadFare(lpszVersion); }

// The Hiway names call the TollRoad exports, so Guarded and the null check see the TollRoad
// export's name.
int32_t KVR_DIS_CalcHiwayFare(int16_t sPref, int32_t nId, FareSummary *lpSummary) {
    return KVR_DIS_CalcTollRoadFare(sPref, nId, lpSummary);
}

int32_t KVR_DIS_GetHiwayFareFileName(char *lpszFileName) { return KVR_DIS_GetTollRoadFareFileName(lpszFileName); }

int32_t KVR_DIS_CalcHiwayFareDetail(int16_t sPref, int32_t nId, const char *lpszFileName) {
    return KVR_DIS_CalcTollRoadFareDetail(sPref, nId, lpszFileName);
}

}  // extern "C"
