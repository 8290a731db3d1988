// Nearest nodes and links, distances to them, and the nodes of an area, through
// the exports. The KVR50_ADMN_ forms also answer on an object without a loaded
// network: they read the node arrays (or the shape files) for the one call, ask by
// scan, and free what they read.
#include <cfloat>
#include <cstdint>

#include "KVRLIB40.h"
#include "roadnet/lib_object.h"
#include "roadnet/nearest_queries.h"
#include "roadnet/network_load.h"
#include "roadnet/object_registry.h"
#include "roadnet/shape_files.h"
#include "utility/export_guard.h"
#include "utility/page_alloc.h"

namespace {

using kvr::Method;

// Exposes nearest-node, nearest-link, distance and area queries as C exports. Each export answers
// a pointer that names no live object with its failure value: -1.0, 0, 0.0 or DBL_MAX. The
// KVR50_DDIJ_ forms always pass Method::kIndex and work on whatever the object holds. The
// KVR50_ADMN_ forms go through WithNodeArrays, which on an unloaded object reads the node arrays
// with DDIJ_LoadNodeLoc, runs the query by scan and frees the arrays when its scope ends. They
// also use WithShapes, which likewise opens the object's folder's shape files for the one call.
// Both helpers pass a loaded network's data through untouched, so nothing is read or released when
// bLoaded is set.
bool Live(LibObject *lpDs) { return kvr::IsLiveObject(lpDs); }

// Nulls every pointer and the count after freeing them, so the object again reads as holding no
// node arrays and a later free finds nothing to free twice.
void FreeNodeArrays(LibObject *lpDs) {
    weq::FreeMem(lpDs->lpNodeLoc);
    weq::FreeMem(lpDs->lpNodeIndex);
    weq::FreeMem(lpDs->lpNodeAttribute);
    weq::FreeMem(lpDs->lpCalcAttribute);
    lpDs->lpNodeLoc = nullptr;
    lpDs->lpNodeIndex = nullptr;
    lpDs->lpNodeAttribute = nullptr;
    lpDs->lpCalcAttribute = nullptr;
    lpDs->lnNodeLoc = 0;
}

// Runs the query on the loaded network by index, or on an unloaded object over
// node arrays read for the call, by scan.
template <class Query>
auto WithNodeArrays(LibObject *lpDs, Query &&query) {
    // A loaded network keeps its arrays: the query runs by index and the cleanup below is never
    // set up.
    if (lpDs->bLoaded) return query(Method::kIndex);
    kvr::DDIJ_LoadNodeLoc(lpDs);  // what failed to load (no folder set, too) reads as no nodes
    // The destructor frees the arrays once the query returns, and also if it leaves by an
    // exception, so an unloaded object holds no arrays after the call.
    struct Release {
        LibObject *o;
        ~Release() { FreeNodeArrays(o); }
    } release{lpDs};
    return query(Method::kScan);
}

// The shapes of the loaded network, or of the object's folder opened for the call.
template <class Query>
auto WithShapes(LibObject *lpDs, Query &&query) {
    // A loaded object's lpShape is passed as it stands, even if null, and nothing is opened or
    // closed.
    if (lpDs->bLoaded) return query(lpDs->lpShape);
    kvr::ShapeState state{};
    // No network folder set: no shape files (never the current folder's).
    const bool open = lpDs->szWorkDir[0] != '\0' && kvr::SHAPE_OpenShape(&state, lpDs->szWorkDir, 0) != 0;
    // Closes only a state that was actually opened, so a failed or skipped open leaves nothing to
    // close.
    struct Release {
        kvr::ShapeState *s;
        bool open;
        ~Release() {
            if (open) kvr::SHAPE_CloseShape(s);
        }
    } release{&state, open};
    // The query sees null when no shape files were opened and must read that as no shapes.
    return query(open ? &state : static_cast<const kvr::ShapeState *>(nullptr));
}

}  // namespace

extern "C" {

double KVR50_DDIJ_GetNearestNodeEx(LibObject *lpDs, double dX, double dY, double dRange, uint32_t unFlags) {
    return weq::Guarded(__func__, -1.0, [&] {
        return Live(lpDs) ? kvr::NearestNodeEx(lpDs, dX, dY, dRange, unFlags, Method::kIndex) : -1.0;
    });
}

double KVR50_DDIJ_GetNearestNode(LibObject *lpDs, double dX, double dY) {
    return weq::Guarded(__func__, -1.0, [&] {
        // The plain form is the Ex form with a range of 1.0 and flags 0.
        return Live(lpDs) ? kvr::NearestNodeEx(lpDs, dX, dY, 1.0, 0, Method::kIndex) : -1.0;
    });
}

double KVR50_DDIJ_GetNearestNodeByMeter(LibObject *lpDs, double dX, double dY, uint32_t unRadius, uint32_t unFlags) {
    return weq::Guarded(__func__, -1.0, [&] {
        return Live(lpDs) ? kvr::NearestNodeByMeter(lpDs, dX, dY, unRadius, unFlags, Method::kIndex) : -1.0;
    });
}

double KVR50_DDIJ_GetNearestLink(LibObject *lpDs, double dX, double dY, int32_t nRadius, uint32_t unFlags, double *lpdX,
                                 double *lpdY) {
    return weq::Guarded(__func__, 0.0, [&] {
        // The DDIJ form reads the object's own lpShape, so it measures links only with shapes the
        // loaded object already holds.
        return Live(lpDs) ? kvr::NearestLink(lpDs, lpDs->lpShape, dX, dY, nRadius, unFlags, lpdX, lpdY, Method::kIndex)
                          : 0.0;
    });
}

double KVR50_DDIJ_DistanceFromXYToNode(LibObject *lpDs, double dX, double dY, double dNodeCode) {
    return weq::Guarded(__func__, -1.0, [&] { return Live(lpDs) ? kvr::DistanceToNode(lpDs, dX, dY, dNodeCode) : -1.0; });
}

double KVR50_DDIJ_DistanceFromXYToLink(LibObject *lpDs, double dX, double dY, double dLinkCode, double *lpdX,
                                       double *lpdY) {
    // Unlike the node distance, this entry uses DBL_MAX as its failure value.
    return weq::Guarded(__func__, DBL_MAX, [&] {
        return Live(lpDs) ? kvr::DistanceToLink(lpDs->lpShape, dX, dY, dLinkCode, lpdX, lpdY) : DBL_MAX;
    });
}

int32_t KVR50_DDIJ_EnumNearNodes(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, double dX, double dY,
                                 int32_t nRadius, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&] {
        return Live(lpDs) ? kvr::EnumNearNodes(lpDs, lpnCount, lpdCodes, dX, dY, nRadius, unFlags, Method::kIndex) : 0;
    });
}

int32_t KVR50_DDIJ_GetNodeWithinRange(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, double dX, double dY,
                                      int32_t nRadius, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&] {
        return Live(lpDs) ? kvr::NodesWithinRange(lpDs, lpnCount, lpdCodes, dX, dY, nRadius, unFlags, Method::kIndex)
                          : 0;
    });
}

int32_t KVR50_DDIJ_GetNodeWithinRect(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, double dLeft, double dTop,
                                     double dRight, double dBottom, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&] {
        return Live(lpDs) ? kvr::NodesWithinRect(lpDs, lpnCount, lpdCodes, dLeft, dTop, dRight, dBottom, unFlags,
                                                 Method::kIndex)
                          : 0;
    });
}

int32_t KVR50_DDIJ_GetNodeWithinPolygon(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, int32_t nPoint,
                                        const double *lpdPoints, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&] {
        return Live(lpDs) ? kvr::NodesWithinPolygon(lpDs, lpnCount, lpdCodes, nPoint, lpdPoints, unFlags,
                                                    Method::kIndex)
                          : 0;
    });
}

int32_t KVR50_ADMN_GetNodeWithinRange(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, double dX, double dY,
                                      int32_t nRadius, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&] {
        if (!Live(lpDs)) return 0;
        // Same query as the DDIJ form, but on an unloaded object it scans arrays read just for
        // this call.
        return WithNodeArrays(lpDs, [&](Method m) {
            return kvr::NodesWithinRange(lpDs, lpnCount, lpdCodes, dX, dY, nRadius, unFlags, m);
        });
    });
}

int32_t KVR50_ADMN_GetNodeWithinRect(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, double dLeft, double dTop,
                                     double dRight, double dBottom, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&] {
        if (!Live(lpDs)) return 0;
        return WithNodeArrays(lpDs, [&](Method m) {
            return kvr::NodesWithinRect(lpDs, lpnCount, lpdCodes, dLeft, dTop, dRight, dBottom, unFlags, m);
        });
    });
}

int32_t KVR50_ADMN_GetNodeWithinPolygon(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, int32_t nPoint,
                                        const double *lpdPoints, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&] {
        if (!Live(lpDs)) return 0;
        return WithNodeArrays(lpDs, [&](Method m) {
            return kvr::NodesWithinPolygon(lpDs, lpnCount, lpdCodes, nPoint, lpdPoints, unFlags, m);
        });
    });
}

double KVR50_ADMN_DistanceFromXYToNode(LibObject *lpDs, double dX, double dY, double dNodeCode) {
    return weq::Guarded(__func__, -1.0, [&] {
        if (!Live(lpDs)) return -1.0;
        // DistanceToNode takes no method, so the index/scan choice is dropped, and the helper only
        // makes sure node arrays are present.
        return WithNodeArrays(lpDs, [&](Method) { return kvr::DistanceToNode(lpDs, dX, dY, dNodeCode); });
    });
}

int32_t KVR50_ADMN_EnumNearNodes(LibObject *lpDs, int32_t *lpnCount, double *lpdCodes, double dX, double dY,
                                 int32_t nRadius, uint32_t unFlags) {
    return weq::Guarded(__func__, 0, [&] {
        if (!Live(lpDs)) return 0;
        return WithNodeArrays(lpDs, [&](Method m) {
            return kvr::EnumNearNodes(lpDs, lpnCount, lpdCodes, dX, dY, nRadius, unFlags, m);
        });
    });
}

double KVR50_ADMN_GetNearestNodeByMeter(LibObject *lpDs, double dX, double dY, uint32_t unRadius, uint32_t unFlags) {
    return weq::Guarded(__func__, -1.0, [&] {
        if (!Live(lpDs)) return -1.0;
        return WithNodeArrays(lpDs,
                              [&](Method m) { return kvr::NearestNodeByMeter(lpDs, dX, dY, unRadius, unFlags, m); });
    });
}

double KVR50_ADMN_GetNearestNodeEx(LibObject *lpDs, double dX, double dY, double dRange, uint32_t unFlags) {
    return weq::Guarded(__func__, -1.0, [&] {
        if (!Live(lpDs)) return -1.0;
        return WithNodeArrays(lpDs, [&](Method m) { return kvr::NearestNodeEx(lpDs, dX, dY, dRange, unFlags, m); });
    });
}

double KVR50_ADMN_DistanceFromXYToLink(LibObject *lpDs, double dX, double dY, double dLinkCode, double *lpdX,
                                       double *lpdY) {
    return weq::Guarded(__func__, DBL_MAX, [&] {
        if (!Live(lpDs)) return DBL_MAX;
        // A link distance needs shapes only, so no node arrays are read for it.
        return WithShapes(lpDs, [&](const kvr::ShapeState *shapes) {
            return kvr::DistanceToLink(shapes, dX, dY, dLinkCode, lpdX, lpdY);
        });
    });
}

double KVR50_ADMN_GetNearestLink(LibObject *lpDs, double dX, double dY, int32_t nRadius, uint32_t unFlags, double *lpdX,
                                 double *lpdY) {
    return weq::Guarded(__func__, 0.0, [&] {
        if (!Live(lpDs)) return 0.0;
        // Node arrays let the query pick the nodes within the radius, and shapes let it measure
        // their links. The inner shapes are closed before the outer arrays are freed, because the
        // inner helper returns first.
        return WithNodeArrays(lpDs, [&](Method m) {
            return WithShapes(lpDs, [&](const kvr::ShapeState *shapes) {
                return kvr::NearestLink(lpDs, shapes, dX, dY, nRadius, unFlags, lpdX, lpdY, m);
            });
        });
    });
}

}  // extern "C"
