// The default-object forms (KVR_*) of the nearest and area queries: each runs its
// object function on the default object, or gives the failure value when no
// default object can be had.
#include <cfloat>
#include <cstdint>

#include "KVRLIB40.h"
#include "roadnet/default_twin.h"

extern "C" {

// Forwards dX and dY unchanged, with __func__ passing this twin's own exported name to
// kvr::OnDefaultObject; -1.0 is what a caller gets back when no default object can be had.
double KVR_DDIJ_GetNearestNode(double dX, double dY) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_DDIJ_GetNearestNode, dX, dY);
}
// Same shape as the plain form, with dRange and unFlags passed on in order; the failure value
// stays -1.0, so the nearest-node twins all answer alike on failure.
double KVR_DDIJ_GetNearestNodeEx(double dX, double dY, double dRange, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_DDIJ_GetNearestNodeEx, dX, dY, dRange, unFlags);
}
// The ADMN twin runs KVR50_ADMN_GetNearestNodeEx rather than the DDIJ one, with the same four
// arguments and the same -1.0 failure value.
double KVR_ADMN_GetNearestNodeEx(double dX, double dY, double dRange, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_ADMN_GetNearestNodeEx, dX, dY, dRange, unFlags);
}
// The ByMeter forms take the radius as a uint32_t where the Ex forms take a double range, and it
// is forwarded as that type.
double KVR_ADMN_GetNearestNodeByMeter(double dX, double dY, uint32_t unRadius, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_ADMN_GetNearestNodeByMeter, dX, dY, unRadius, unFlags);
}
double KVR_DDIJ_GetNearestNodeByMeter(double dX, double dY, uint32_t unRadius, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_DDIJ_GetNearestNodeByMeter, dX, dY, unRadius, unFlags);
}
// This one forwards to the object form that needs a loaded network.
int32_t KVR_ADMN_GetNodeWithinRange(int32_t *lpnCount, double *lpdCodes, double dX, double dY, int32_t nRadius,
                                    uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetNodeWithinRange, lpnCount, lpdCodes, dX, dY, nRadius, unFlags);
}
int32_t KVR_DDIJ_GetNodeWithinRange(int32_t *lpnCount, double *lpdCodes, double dX, double dY, int32_t nRadius,
                                    uint32_t unFlags) {
    // The enumeration forms return an int32_t and fail with 0; lpnCount and lpdCodes are handed on
    // as given, so what they receive is up to the object function.
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetNodeWithinRange, lpnCount, lpdCodes, dX, dY, nRadius, unFlags);
}
int32_t KVR_ADMN_GetNodeWithinRect(int32_t *lpnCount, double *lpdCodes, double dLeft, double dTop, double dRight,
                                   double dBottom, uint32_t unFlags) {
    // The rectangle's edges go on in left, top, right, bottom order, the order the object
    // function's parameters take them.
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_GetNodeWithinRect, lpnCount, lpdCodes, dLeft, dTop, dRight, dBottom,
                     unFlags);
}
int32_t KVR_DDIJ_GetNodeWithinRect(int32_t *lpnCount, double *lpdCodes, double dLeft, double dTop, double dRight,
                                   double dBottom, uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetNodeWithinRect, lpnCount, lpdCodes, dLeft, dTop, dRight, dBottom,
                     unFlags);
}
int32_t KVR_ADMN_GetNodeWithinPolygon(int32_t *lpnCount, double *lpdCodes, int32_t nPoint, const double *lpdPoints,
                                      uint32_t unFlags) {
    // nPoint and lpdPoints are passed on together; lpdPoints is const here, so this twin writes
    // nothing through it.
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_GetNodeWithinPolygon, lpnCount, lpdCodes, nPoint, lpdPoints, unFlags);
}
int32_t KVR_DDIJ_GetNodeWithinPolygon(int32_t *lpnCount, double *lpdCodes, int32_t nPoint, const double *lpdPoints,
                                      uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_GetNodeWithinPolygon, lpnCount, lpdCodes, nPoint, lpdPoints, unFlags);
}
int32_t KVR_ADMN_EnumNearNodes(int32_t *lpnCount, double *lpdCodes, double dX, double dY, int32_t nRadius,
                               uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_EnumNearNodes, lpnCount, lpdCodes, dX, dY, nRadius, unFlags);
}
int32_t KVR_DDIJ_EnumNearNodes(int32_t *lpnCount, double *lpdCodes, double dX, double dY, int32_t nRadius,
                               uint32_t unFlags) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_DDIJ_EnumNearNodes, lpnCount, lpdCodes, dX, dY, nRadius, unFlags);
}
double KVR_ADMN_GetNearestLink(double dX, double dY, int32_t nRadius, uint32_t unFlags, double *lpdX, double *lpdY) {
    // Nearest-link twins fail with -1.0 like the nearest-node ones; lpdX and lpdY are forwarded
    // untouched for the object function to use.
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_ADMN_GetNearestLink, dX, dY, nRadius, unFlags, lpdX, lpdY);
}
double KVR_DDIJ_GetNearestLink(double dX, double dY, int32_t nRadius, uint32_t unFlags, double *lpdX, double *lpdY) {
    return kvr::OnDefaultObject(__func__, -1.0, KVR50_DDIJ_GetNearestLink, dX, dY, nRadius, unFlags, lpdX, lpdY);
}
double KVR_ADMN_DistanceFromXYToLink(double dX, double dY, double dLinkCode, double *lpdX, double *lpdY) {
    // Here the failure value is DBL_MAX, not -1.0, so a failed distance compares greater than any
    // finite distance a caller holds.
    return kvr::OnDefaultObject(__func__, DBL_MAX, KVR50_ADMN_DistanceFromXYToLink, dX, dY, dLinkCode, lpdX, lpdY);
}
double KVR_DDIJ_DistanceFromXYToLink(double dX, double dY, double dLinkCode, double *lpdX, double *lpdY) {
    return kvr::OnDefaultObject(__func__, DBL_MAX, KVR50_DDIJ_DistanceFromXYToLink, dX, dY, dLinkCode, lpdX, lpdY);
}
double KVR_ADMN_DistanceFromXYToNode(double dX, double dY, double dNodeCode) {
    // The node-distance twins fail with 0.0 instead, unlike the link-distance pair's DBL_MAX.
    return kvr::OnDefaultObject(__func__, 0.0, KVR50_ADMN_DistanceFromXYToNode, dX, dY, dNodeCode);
}
double KVR_DDIJ_DistanceFromXYToNode(double dX, double dY, double dNodeCode) {
    return kvr::OnDefaultObject(__func__, 0.0, KVR50_DDIJ_DistanceFromXYToNode, dX, dY, dNodeCode);
}

}  // extern "C"
