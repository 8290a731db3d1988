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

// The mode bit read from unModeFlag by the route detail. When it is set, the detail is asked for
// with kTrafficRuleDetail; otherwise it is asked for with 0.
constexpr uint32_t kTrafficRuleLoad = 0x2000;
constexpr int32_t kTrafficRuleDetail = 0x100;

// A list called with an object that is not alive.
int32_t Refused(int32_t *count) {
    // A null count is allowed. Only count is written, and the object is never read, so unlike a
    // refusal inside ListCalcRoute the route page is left as it is.
    if (count != nullptr) *count = 0;
    return 2;
}

// One call of a list, the destination given by `node_of` inside the guard.
template <class NodeOf>
int32_t List(const char *name, LibObject *lpDs, RouteListForm form, bool traffic_rules, NodeOf node_of, int32_t *count,
             double *out, int32_t further) {
    // The guard is given the export's own name and 2, the same failure value that the lists
    // return.
    return weq::Guarded(name, 2, [&]() -> int32_t {
        // Liveness is checked before node_of runs, because node_of may look the destination up on
        // lpDs.
        if (!kvr::IsLiveObject(lpDs)) return Refused(count);
        return kvr::ListCalcRoute(lpDs, name, form, traffic_rules, node_of(), count, out, further);
    });
}

}  // namespace

// The lists by a destination's real code (read on a first call only): export
// name, entries, traffic rules. Those in the first table have a default-object
// form, which gives 2 when there is no default object.
#define KVR_LISTS_WITH_TWINS(X)               \
    X(GetCalcRouteXY, kPoints, false)         \
    X(GetCalcRouteXYTrf, kPoints, true)       \
    X(GetCalcRouteNode, kNodes, false)        \
    X(GetCalcRouteNodeTrf, kNodes, true)      \
    X(GetCalcRouteLink, kLinks, false)        \
    X(GetCalcRouteLinkTrf, kLinks, true)
#define KVR_LISTS_WITHOUT_TWINS(X)                  \
    X(GetCalcRouteNodeLink, kNodesAndLinks, false) \
    X(GetCalcRouteNodeLinkTrf, kNodesAndLinks, true)

// On a further call (bContinue nonzero) the destination code is not looked up and -1 is passed,
// since ListCalcRoute reads the destination on a first call only. Callers may then pass any
// dNodeCode, such as 0.0.
#define KVR_LIST_EXPORT(name, form, traffic_rules)                                                                  \
    int32_t KVR50_DDIJ_##name(LibObject *lpDs, double dNodeCode, int32_t *lpnCount, double *lpdBuffer,              \
                              int32_t bContinue) {                                                                  \
        return List(                                                                                                \
            __func__, lpDs, RouteListForm::form, traffic_rules,                                                     \
            [&] { return bContinue ? -1 : kvr::DDIJ_GetInternalNodeCode(lpDs, dNodeCode, nullptr); }, lpnCount,     \
            lpdBuffer, bContinue);                                                                                  \
    }
// Each twin takes the export's parameters without lpDs and passes them on in the same order; the
// test checks that a twin lists what the object export lists on the default object.
#define KVR_LIST_TWIN(name, form, traffic_rules)                                                  \
    KVR_DEFAULT_TWIN(int32_t, DDIJ_##name, 2, (double dNodeCode, int32_t *lpnCount, double *lpdBuffer, \
                                                int32_t bContinue),                                    \
                     (dNodeCode, lpnCount, lpdBuffer, bContinue))

extern "C" {

// Eight object exports are made here: six from the first table and two interleaved ones from the
// second. Six default-object twins follow, for the first table only.
KVR_LISTS_WITH_TWINS(KVR_LIST_EXPORT)
KVR_LISTS_WITHOUT_TWINS(KVR_LIST_EXPORT)
KVR_LISTS_WITH_TWINS(KVR_LIST_TWIN)

// By the destination's internal number.
int32_t KVR50_DDIJ_GetCalcRouteIntXY(LibObject *lpDs, int32_t nNode, int32_t *lpnCount, double *lpdBuffer,
                                     int32_t bContinue) {
    // The internal number is passed as it is, with no lookup. Values outside 0 to the node count
    // less one are refused by the trace with 2, and on a further call nNode is not read.
    return List(__func__, lpDs, RouteListForm::kPoints, false, [&] { return nNode; }, lpnCount, lpdBuffer, bContinue);
}

int32_t KVR50_DDIJ_CountCalcRoutePoint(LibObject *lpDs, double dNodeCode, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        // Flags pass unchanged here; only the default-object twin turns a flag of 1 into the
        // shape-point bit.
        return kvr::CountCalcRoutePoint(lpDs, dNodeCode, unFlags);
    });
}

int32_t KVR50_DDIJ_GetCalcRouteDetail(LibObject *lpDs, double dNodeCode, int32_t *lpnCount, double *lpdPoints,
                                      int32_t bContinue) {
    return weq::Guarded(__func__, 2, [&]() -> int32_t {
        // Unlike the lists, a refusal here neither writes *lpnCount nor clears the route page. The
        // call needs loaded shape state and an origin left by a route calculation.
        if (!kvr::IsLiveObject(lpDs) || lpDs->lpShape == nullptr || lpDs->lnFromNode < 0) return 2;
        // The origin is handed over as a real code, the form SHAPE_GetCalcRouteDetail takes for
        // both ends.
        const double origin = kvr::DDIJ_GetRealNodeCode(lpDs, lpDs->lnFromNode);
        // For example, unModeFlag 0x3000 holds 0x2000 and gives flags 0x100, while 0x1000 gives 0.
        const int32_t flags = (lpDs->unModeFlag & kTrafficRuleLoad) ? kTrafficRuleDetail : 0;
        return kvr::SHAPE_GetCalcRouteDetail(lpDs, origin, dNodeCode, lpnCount, lpdPoints, bContinue, flags);
    });
}

int32_t KVR50_DDIJ_GetRouteNameFileName(LibObject *lpDs, char *lpszFileName) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs) || lpszFileName == nullptr) return 0;
        // At most one byte less than the field is read, so the copy is always terminated even if
        // the field is not. The caller's buffer must hold that many bytes plus one, and the result
        // is 0 whether or not anything was copied.
        const size_t length = strnlen(lpDs->szRouteNameFile, sizeof lpDs->szRouteNameFile - 1);
        std::memcpy(lpszFileName, lpDs->szRouteNameFile, length);
        lpszFileName[length] = '\0';
        return 0;
    });
}

int32_t KVR_DDIJ_GetCalcRouteIntXY(int32_t nNode, int32_t *lpnCount, double *lpdBuffer, int32_t bContinue) {
    // Without a default object this twin gives 0, not the 2 of the twins made from the table.
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetCalcRouteIntXY, nNode, lpnCount, lpdBuffer, bContinue);
}
// Flags of exactly 1 ask for the points of the route's shape detail.
int32_t KVR_DDIJ_CountCalcRoutePoint(double dNodeCode, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_CountCalcRoutePoint, dNodeCode,
                                unFlags == 1 ? uint32_t{0x800} : unFlags);
}
int32_t KVR_DDIJ_GetCalcRouteDetail(double dNodeCode, int32_t *lpnCount, double *lpdPoints, int32_t bContinue) {
    // Like the other hand-written twins, this gives 0 without a default object, although the
    // object export refuses with 2.
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetCalcRouteDetail, dNodeCode, lpnCount, lpdPoints, bContinue);
}
int32_t KVR_DDIJ_GetRouteNameFileName(char *lpszFileName) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetRouteNameFileName, lpszFileName);
}

}  // extern "C"

#undef KVR_LIST_TWIN
#undef KVR_LIST_EXPORT
#undef KVR_LISTS_WITHOUT_TWINS
#undef KVR_LISTS_WITH_TWINS
