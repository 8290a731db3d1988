// Route searches between node pairs and the results of the last search, over the
// road-network library's default object. Searches record their key; results read
// the getter the host state selects.
#include <cstdint>
#include <string>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "hostapi/host_state.h"
#include "utility/export_guard.h"

namespace host = kvr::host;

namespace {

// Every null check passes the export's name through to host::IsNullArgument.
bool IsNull(const void *p, const char *export_name) { return host::IsNullArgument(p, export_name); }

// A one-to-all search: on the traffic-rule network the route entry toward no node.
template <class Plain>
int32_t FullRoute(int16_t pref, int32_t id, uint32_t flags, bool by_distance, Plain plain) {
    // The distance key is recorded before the search runs, whatever the search returns.
    host::bCalcByDistance = by_distance ? 1 : 0;
    const double from = host::PairToCode(pref, id);
    int32_t found;
    // On the traffic-rule network the plain callable is not used, so nLimit has no effect there,
    // and the DSec and minute searches make the same call.
    if (host::bTrfNetwork != 0)
        found = by_distance ? KVR_DDIJ_CalcRouteDistTrf(from, -1.0, flags) : KVR_DDIJ_CalcRouteTrf(from, -1.0, flags);
    else
        found = plain(from);
    // Any nonzero result from the library becomes 1.
    return found != 0 ? 1 : 0;
}

using ListEntry = int32_t (*)(double, int32_t *, double *, int32_t);

int32_t List(int16_t pref, int32_t id, int32_t *count, double *buffer, int32_t more, ListEntry plain, ListEntry trf,
             const char *export_name) {
    // 2 is also the value these exports pass to Guarded.
    if (IsNull(count, export_name) || IsNull(buffer, export_name)) return 2;
    // The getter is chosen by bTrfNetwork each time it is called; more is passed on unchanged to
    // continue a listing.
    return (host::bTrfNetwork != 0 ? trf : plain)(host::PairToCode(pref, id), count, buffer, more);
}

}  // namespace

extern "C" {

// The time-based search; KVR_DIS_CalcRouteDist differs only in the last argument.
int32_t KVR_DIS_CalcRoute(int16_t sFromPref, int32_t nFromId, int16_t sToPref, int32_t nToId, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return host::PairRoute(sFromPref, nFromId, sToPref, nToId, unFlags, false);
    });
}

int32_t KVR_DIS_CalcRouteDist(int16_t sFromPref, int32_t nFromId, int16_t sToPref, int32_t nToId, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return host::PairRoute(sFromPref, nFromId, sToPref, nToId, unFlags, true);
    });
}

// Without a limit the one-to-all search goes through host::FullPairRoute instead of FullRoute.
int32_t KVR_DIS_CalcFullRoute(int16_t sPref, int32_t nId, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return host::FullPairRoute(sPref, nId, unFlags, false);
    });
}

int32_t KVR_DIS_CalcFullRouteEx(int16_t sPref, int32_t nId, int32_t nLimit, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return FullRoute(sPref, nId, unFlags, false, [&](double from) {
            // A negative limit becomes a large unsigned value, e.g. -1 becomes 4294967295.
            return KVR_DDIJ_CalcFullRouteEx(from, static_cast<uint32_t>(nLimit), unFlags);
        });
    });
}

// Not by distance, so bCalcByDistance becomes 0, as for the minute search.
int32_t KVR_DIS_CalcFullRouteExDSec(int16_t sPref, int32_t nId, int32_t nLimit, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return FullRoute(sPref, nId, unFlags, false, [&](double from) {
            return KVR_DDIJ_CalcFullRouteExDSec(from, static_cast<uint32_t>(nLimit), unFlags);
        });
    });
}

int32_t KVR_DIS_CalcFullRouteDist(int16_t sPref, int32_t nId, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return host::FullPairRoute(sPref, nId, unFlags, true); });
}

int32_t KVR_DIS_CalcFullRouteDistEx(int16_t sPref, int32_t nId, int32_t nLimit, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // By distance, so the traffic-rule network uses KVR_DDIJ_CalcRouteDistTrf.
        return FullRoute(sPref, nId, unFlags, true, [&](double from) {
            return KVR_DDIJ_CalcFullRouteDistEx(from, static_cast<uint32_t>(nLimit), unFlags);
        });
    });
}

int32_t KVR_DIS_GetCalcTime(int16_t sPref, int32_t nId) {
    // Each of the three result exports differs from the others only in the Unit it passes to
    // host::PairValue.
    return weq::Guarded(__func__, -1, [&]() -> int32_t { return host::PairValue(sPref, nId, host::Unit::Minutes); });
}

int32_t KVR_DIS_GetCalcDSecTime(int16_t sPref, int32_t nId) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t { return host::PairValue(sPref, nId, host::Unit::DSec); });
}

// The same entry under the older spelling.
int32_t KVR_DIS_GetCalcDsecTime(int16_t sPref, int32_t nId) __attribute__((alias("KVR_DIS_GetCalcDSecTime")));

int32_t KVR_DIS_GetCalcDistance(int16_t sPref, int32_t nId) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t { return host::PairValue(sPref, nId, host::Unit::Metres); });
}

int32_t KVR_DIS_GetCalcRouteXY(int16_t sPref, int32_t nId, int32_t *lpnCount, double *lpdBuffer, int32_t bContinue) {
    // The name is captured outside the lambda because __func__ inside it would name the lambda's
    // call operator, not the export.
    const char *const name = __func__;
    return weq::Guarded(name, 2, [&]() -> int32_t {
        return List(sPref, nId, lpnCount, lpdBuffer, bContinue, KVR_DDIJ_GetCalcRouteXY, KVR_DDIJ_GetCalcRouteXYTrf,
                    name);
    });
}

int32_t KVR_DIS_GetCalcRouteNode(int16_t sPref, int32_t nId, int32_t *lpnCount, double *lpdBuffer, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 2, [&]() -> int32_t {
        return List(sPref, nId, lpnCount, lpdBuffer, bContinue, KVR_DDIJ_GetCalcRouteNode,
                    KVR_DDIJ_GetCalcRouteNodeTrf, name);
    });
}

int32_t KVR_DIS_GetCalcRouteLink(int16_t sPref, int32_t nId, int32_t *lpnCount, double *lpdBuffer, int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 2, [&]() -> int32_t {
        return List(sPref, nId, lpnCount, lpdBuffer, bContinue, KVR_DDIJ_GetCalcRouteLink,
                    KVR_DDIJ_GetCalcRouteLinkTrf, name);
    });
}

int32_t KVR_DIS_GetCalcRouteDetail(int16_t sPref, int32_t nId, int32_t *lpnCount, double *lpdBuffer,
                                   int32_t bContinue) {
    const char *const name = __func__;
    return weq::Guarded(name, 2, [&]() -> int32_t {
        // The library follows the traffic-rule route by its own load mode.
        return List(sPref, nId, lpnCount, lpdBuffer, bContinue, KVR_DDIJ_GetCalcRouteDetail,
                    KVR_DDIJ_GetCalcRouteDetail, name);
    });
}

int32_t KVR_DIS_CountCalcRoutePointXY(int16_t sPref, int32_t nId) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // The flag word depends only on bTrfNetwork; the detail count below passes a different
        // pair of flag values.
        return KVR_DDIJ_CountCalcRoutePoint(host::PairToCode(sPref, nId), host::bTrfNetwork != 0 ? 0x100u : 0u);
    });
}

int32_t KVR_DIS_CountCalcRoutePointDetail(int16_t sPref, int32_t nId) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return KVR_DDIJ_CountCalcRoutePoint(host::PairToCode(sPref, nId), host::bTrfNetwork != 0 ? 0x900u : 1u);
    });
}

int32_t KVR_DIS_IsDetailRouteExist(void) {
    // Any nonzero result from the library becomes 1.
    return weq::Guarded(__func__, 0, [&]() -> int32_t { return KVR_ADMN_IsShapeFilesExist() != 0 ? 1 : 0; });
}

int32_t KVR_DIS_GetHighWayTimeDist(int16_t sPref, int32_t nId, int32_t *lpnTime, int32_t *lpnDistance) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        // A null pointer returns 0 without writing to either output.
        if (IsNull(lpnTime, name) || IsNull(lpnDistance, name)) return 0;
        // Two road classes are passed, with the count 2 matching the array.
        static const int32_t kClasses[2] = {1, 2};
        uint32_t time = 0, dist = 0;
        const int32_t done = KVR_DDIJ_GetAttribTimeDist(host::PairToCode(sPref, nId), &time, &dist,
                                                        host::bTrfNetwork != 0 ? 0x100u : 0u, 2, kClasses);
        // On failure both outputs are set to -1, so callers can tell failure apart from a zero
        // time or distance.
        if (done == 0) {
            *lpnTime = -1;
            *lpnDistance = -1;
            return 0;
        }
        *lpnTime = static_cast<int32_t>(time);
        *lpnDistance = static_cast<int32_t>(dist);
        return 1;
    });
}

int32_t KVR_DIS_GetRoadFlagTimeDist(int16_t sPref, int32_t nId, int32_t *lpnTime, int32_t *lpnDistance,
                                    uint32_t unFlags, uint8_t ucRoadFlag) {
    const char *const name = __func__;
    return weq::Guarded(name, 0, [&]() -> int32_t {
        if (IsNull(lpnTime, name) || IsNull(lpnDistance, name)) return 0;
        uint32_t time = 0, dist = 0;
        // Unlike the highway query, the flags come from the caller unchanged rather than from
        // bTrfNetwork.
        if (KVR_DDIJ_GetRoadFlagTimeDist(host::PairToCode(sPref, nId), &time, &dist, unFlags, ucRoadFlag) == 0) {
            *lpnTime = -1;
            *lpnDistance = -1;
            return 0;
        }
        *lpnTime = static_cast<int32_t>(time);
        *lpnDistance = static_cast<int32_t>(dist);
        return 1;
    });
}

}  // extern "C"
