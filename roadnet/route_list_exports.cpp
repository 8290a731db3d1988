// The route lists, point count, route detail and route-name file name, for an
// object and on the default object.
#include <cstring>

#include "KVRLIB40.h"
#include "roadnet/default_twin.h"
#include "roadnet/lib_object.h"
#include "roadnet/node_access.h"
#include "roadnet/object_registry.h"
#include "roadnet/route_lists.h"
#include "roadnet/shape_files.h"
#include "utility/export_guard.h"

namespace {

using kvr::RouteListForm;

constexpr uint32_t kTrafficRuleLoad = 0x2000;
constexpr int32_t kTrafficRuleDetail = 0x100;

// A list called with an object that is not alive.
int32_t Refused(int32_t *count) {
    if (count != nullptr) *count = 0;
    return 2;
}

int32_t List(const char *name, LibObject *lpDs, RouteListForm form, bool traffic_rules, double code, int32_t *count,
             double *out, int32_t further) {
    return weq::Guarded(name, 2, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return Refused(count);
        const int32_t node = further ? -1 : kvr::DDIJ_GetInternalNodeCode(lpDs, code, nullptr);
        return kvr::ListCalcRoute(lpDs, name, form, traffic_rules, node, count, out, further);
    });
}

}  // namespace

extern "C" {

int32_t KVR50_DDIJ_GetCalcRouteXY(LibObject *lpDs, double dNodeCode, int32_t *lpnCount, double *lpdBuffer,
                                  int32_t bContinue) {
    return List(__func__, lpDs, RouteListForm::kPoints, false, dNodeCode, lpnCount, lpdBuffer, bContinue);
}

int32_t KVR50_DDIJ_GetCalcRouteIntXY(LibObject *lpDs, int32_t nNode, int32_t *lpnCount, double *lpdBuffer,
                                     int32_t bContinue) {
    return weq::Guarded(__func__, 2, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return Refused(lpnCount);
        return kvr::ListCalcRoute(lpDs, __func__, RouteListForm::kPoints, false, nNode, lpnCount, lpdBuffer, bContinue);
    });
}

int32_t KVR50_DDIJ_GetCalcRouteXYTrf(LibObject *lpDs, double dNodeCode, int32_t *lpnCount, double *lpdBuffer,
                                     int32_t bContinue) {
    return List(__func__, lpDs, RouteListForm::kPoints, true, dNodeCode, lpnCount, lpdBuffer, bContinue);
}

int32_t KVR50_DDIJ_GetCalcRouteNode(LibObject *lpDs, double dNodeCode, int32_t *lpnCount, double *lpdBuffer,
                                    int32_t bContinue) {
    return List(__func__, lpDs, RouteListForm::kNodes, false, dNodeCode, lpnCount, lpdBuffer, bContinue);
}

int32_t KVR50_DDIJ_GetCalcRouteNodeTrf(LibObject *lpDs, double dNodeCode, int32_t *lpnCount, double *lpdBuffer,
                                       int32_t bContinue) {
    return List(__func__, lpDs, RouteListForm::kNodes, true, dNodeCode, lpnCount, lpdBuffer, bContinue);
}

int32_t KVR50_DDIJ_GetCalcRouteLink(LibObject *lpDs, double dNodeCode, int32_t *lpnCount, double *lpdBuffer,
                                    int32_t bContinue) {
    return List(__func__, lpDs, RouteListForm::kLinks, false, dNodeCode, lpnCount, lpdBuffer, bContinue);
}

int32_t KVR50_DDIJ_GetCalcRouteLinkTrf(LibObject *lpDs, double dNodeCode, int32_t *lpnCount, double *lpdBuffer,
                                       int32_t bContinue) {
    return List(__func__, lpDs, RouteListForm::kLinks, true, dNodeCode, lpnCount, lpdBuffer, bContinue);
}

int32_t KVR50_DDIJ_GetCalcRouteNodeLink(LibObject *lpDs, double dNodeCode, int32_t *lpnCount, double *lpdBuffer,
                                        int32_t bContinue) {
    return List(__func__, lpDs, RouteListForm::kNodesAndLinks, false, dNodeCode, lpnCount, lpdBuffer, bContinue);
}

int32_t KVR50_DDIJ_GetCalcRouteNodeLinkTrf(LibObject *lpDs, double dNodeCode, int32_t *lpnCount, double *lpdBuffer,
                                           int32_t bContinue) {
    return List(__func__, lpDs, RouteListForm::kNodesAndLinks, true, dNodeCode, lpnCount, lpdBuffer, bContinue);
}

int32_t KVR50_DDIJ_CountCalcRoutePoint(LibObject *lpDs, double dNodeCode, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        return kvr::CountCalcRoutePoint(lpDs, dNodeCode, unFlags);
    });
}

int32_t KVR50_DDIJ_GetCalcRouteDetail(LibObject *lpDs, double dNodeCode, int32_t *lpnCount, double *lpdPoints,
                                      int32_t bContinue) {
    return weq::Guarded(__func__, 2, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs) || lpDs->lpShape == nullptr || lpDs->lnFromNode < 0) return 2;
        const double origin = kvr::DDIJ_GetRealNodeCode(lpDs, lpDs->lnFromNode);
        const int32_t flags = (lpDs->unModeFlag & kTrafficRuleLoad) ? kTrafficRuleDetail : 0;
        return kvr::SHAPE_GetCalcRouteDetail(lpDs, origin, dNodeCode, lpnCount, lpdPoints, bContinue, flags);
    });
}

int32_t KVR50_DDIJ_GetRouteNameFileName(LibObject *lpDs, char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs) || lpszFileName == nullptr) return 0;
        const size_t length = strnlen(lpDs->szRouteNameFile, sizeof lpDs->szRouteNameFile - 1);
        std::memcpy(lpszFileName, lpDs->szRouteNameFile, length);
        lpszFileName[length] = '\0';
        return 0;
    });
}

int32_t KVR_DDIJ_GetCalcRouteXY(double dNodeCode, int32_t *lpnCount, double *lpdBuffer, int32_t bContinue) {
    return kvr::OnDefaultObject(__func__, 2, KVR50_DDIJ_GetCalcRouteXY, dNodeCode, lpnCount, lpdBuffer, bContinue);
}
int32_t KVR_DDIJ_GetCalcRouteIntXY(int32_t nNode, int32_t *lpnCount, double *lpdBuffer, int32_t bContinue) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetCalcRouteIntXY, nNode, lpnCount, lpdBuffer, bContinue);
}
int32_t KVR_DDIJ_GetCalcRouteXYTrf(double dNodeCode, int32_t *lpnCount, double *lpdBuffer, int32_t bContinue) {
    return kvr::OnDefaultObject(__func__, 2, KVR50_DDIJ_GetCalcRouteXYTrf, dNodeCode, lpnCount, lpdBuffer, bContinue);
}
int32_t KVR_DDIJ_GetCalcRouteNode(double dNodeCode, int32_t *lpnCount, double *lpdBuffer, int32_t bContinue) {
    return kvr::OnDefaultObject(__func__, 2, KVR50_DDIJ_GetCalcRouteNode, dNodeCode, lpnCount, lpdBuffer, bContinue);
}
int32_t KVR_DDIJ_GetCalcRouteNodeTrf(double dNodeCode, int32_t *lpnCount, double *lpdBuffer, int32_t bContinue) {
    return kvr::OnDefaultObject(__func__, 2, KVR50_DDIJ_GetCalcRouteNodeTrf, dNodeCode, lpnCount, lpdBuffer,
                                bContinue);
}
int32_t KVR_DDIJ_GetCalcRouteLink(double dNodeCode, int32_t *lpnCount, double *lpdBuffer, int32_t bContinue) {
    return kvr::OnDefaultObject(__func__, 2, KVR50_DDIJ_GetCalcRouteLink, dNodeCode, lpnCount, lpdBuffer, bContinue);
}
int32_t KVR_DDIJ_GetCalcRouteLinkTrf(double dNodeCode, int32_t *lpnCount, double *lpdBuffer, int32_t bContinue) {
    return kvr::OnDefaultObject(__func__, 2, KVR50_DDIJ_GetCalcRouteLinkTrf, dNodeCode, lpnCount, lpdBuffer,
                                bContinue);
}
// Flags of exactly 1 ask for the points of the route's shape detail.
int32_t KVR_DDIJ_CountCalcRoutePoint(double dNodeCode, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_CountCalcRoutePoint, dNodeCode,
                                unFlags == 1 ? uint32_t{0x800} : unFlags);
}
int32_t KVR_DDIJ_GetCalcRouteDetail(double dNodeCode, int32_t *lpnCount, double *lpdPoints, int32_t bContinue) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetCalcRouteDetail, dNodeCode, lpnCount, lpdPoints, bContinue);
}
int32_t KVR_DDIJ_GetRouteNameFileName(char *lpszFileName) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetRouteNameFileName, lpszFileName);
}

}  // extern "C"
