#include "roadnet/route_dispatch.h"

#include <utility>

#include "roadnet/lib_object.h"
#include "roadnet/search_kernels.h"
#include "roadnet/traffic_rule_search.h"

namespace kvr {
namespace {

const CalcNode *Adjacency(const LibObject *lpDs, uint32_t flags) {
    return (flags & kReverseSearch) != 0 ? lpDs->lpReverseCalcNode : lpDs->lpCalcNode;
}

uint8_t Mask(uint32_t flags) { return static_cast<uint8_t>(flags & 0xFF); }

// Distance-keyed searches leave the distance in the record and the time in the
// second costs; callers always want them the other way round.
template <class Record>
void ExchangeCosts(LibObject *lpDs) {
    auto *records = reinterpret_cast<Record *>(lpDs->lpCalcBuffer);
    uint32_t *second = lpDs->lpCalcDistance;
    for (int32_t i = 0; i < lpDs->lnCalcNode; ++i) {
        const uint32_t cost = static_cast<uint32_t>(records[i].cost);
        records[i].cost = static_cast<int32_t>(second[i]);
        second[i] = cost;
    }
}

bool Ready(LibObject *lpDs, uint32_t flags) {
    if (!HasSearchBuffers(lpDs)) return false;
    if (Adjacency(lpDs, flags) == nullptr || lpDs->lpCalcAttribute == nullptr) return false;
    lpDs->unCalcFlag = flags;
    return true;
}

bool ReadyTrf(LibObject *lpDs, uint32_t flags) {
    if (!HasTrfBuffers(lpDs)) return false;
    lpDs->unCalcFlag = flags;
    return true;
}

}  // namespace

int32_t DDIJ_CalcFullRoute(LibObject *lpDs, int32_t origin, uint32_t flags) {
    if (!Ready(lpDs, flags)) return 0;
    return DijSearchTimeAll(origin, lpDs->lnCalcNode, Adjacency(lpDs, flags), lpDs->lpNodeAttribute,
                            lpDs->lpCalcAttribute, lpDs->lpCalcBuffer, lpDs->lpCalcDistance, lpDs->lnICWeight,
                            Mask(flags));
}

int32_t DDIJ_CalcFullRouteDist(LibObject *lpDs, int32_t origin, uint32_t flags) {
    if (!Ready(lpDs, flags)) return 0;
    const int32_t result =
        DijSearchDistAll(origin, lpDs->lnCalcNode, Adjacency(lpDs, flags), lpDs->lpCalcAttribute,
                         lpDs->lpCalcBuffer, lpDs->lpCalcDistance, lpDs->lnICWeight, Mask(flags));
    ExchangeCosts<CalcBuffer>(lpDs);
    return result;
}

int32_t DDIJ_CalcFullRouteEx(LibObject *lpDs, int32_t origin, int32_t limit, uint32_t flags) {
    if (!Ready(lpDs, flags)) return 0;
    return DijSearchTimeLimit(origin, limit, lpDs->lnCalcNode, Adjacency(lpDs, flags), lpDs->lpNodeAttribute,
                              lpDs->lpCalcAttribute, lpDs->lpCalcBuffer, lpDs->lpCalcDistance, lpDs->lnICWeight,
                              Mask(flags));
}

int32_t DDIJ_CalcFullRouteDistEx(LibObject *lpDs, int32_t origin, int32_t limit, uint32_t flags) {
    if (!Ready(lpDs, flags)) return 0;
    const int32_t result =
        DijSearchDistLimit(origin, limit, lpDs->lnCalcNode, Adjacency(lpDs, flags), lpDs->lpCalcAttribute,
                           lpDs->lpCalcBuffer, lpDs->lpCalcDistance, lpDs->lnICWeight, Mask(flags));
    ExchangeCosts<CalcBuffer>(lpDs);
    return result;
}

int32_t DDIJ_CalcRoute(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags) {
    if (!Ready(lpDs, flags)) return 0;
    return DijSearchTimeTarget(origin, target, lpDs->lnCalcNode, Adjacency(lpDs, flags), lpDs->lpNodeAttribute,
                               lpDs->lpCalcAttribute, lpDs->lpCalcBuffer, lpDs->lpCalcDistance, lpDs->lnICWeight,
                               Mask(flags));
}

int32_t DDIJ_CalcRouteDist(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags) {
    if (!Ready(lpDs, flags)) return 0;
    const int32_t result =
        DijSearchDistTarget(origin, target, lpDs->lnCalcNode, Adjacency(lpDs, flags), lpDs->lpCalcAttribute,
                            lpDs->lpCalcBuffer, lpDs->lpCalcDistance, lpDs->lnICWeight, Mask(flags));
    ExchangeCosts<CalcBuffer>(lpDs);
    return result;
}

int32_t DDIJ_CalcRouteTrf(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags) {
    if (!ReadyTrf(lpDs, flags)) return 0;
    auto *records = reinterpret_cast<TrfSearchRecord *>(lpDs->lpCalcBuffer);
    DijPrepareTrfCounts(lpDs->lnCalcNode, lpDs->lpCalcNode, lpDs->lpTrafRule, records);
    return DijSearchTimeTrf(origin, target, lpDs->lnCalcNode, lpDs->lpCalcNode, lpDs->lpTrafRule,
                            flags != 0 ? lpDs->lpNodeAttribute : nullptr, records, lpDs->lpTrfLabel);
}

int32_t DDIJ_CalcRouteDistTrf(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags) {
    if (!ReadyTrf(lpDs, flags)) return 0;
    auto *records = reinterpret_cast<TrfSearchRecord *>(lpDs->lpCalcBuffer);
    DijPrepareTrfCounts(lpDs->lnCalcNode, lpDs->lpCalcNode, lpDs->lpTrafRule, records);
    const int32_t result = DijSearchDistTrf(origin, target, lpDs->lnCalcNode, lpDs->lpCalcNode, lpDs->lpTrafRule,
                                            flags != 0 ? lpDs->lpNodeAttribute : nullptr, records, lpDs->lpTrfLabel);
    ExchangeCosts<TrfSearchRecord>(lpDs);
    return result;
}

uint32_t DDIJ_GetNodeDSecTime(const LibObject *lpDs, int32_t node) {
    return static_cast<uint32_t>(lpDs->lpCalcBuffer[node].cost);
}

uint32_t DDIJ_GetNodeDistance(const LibObject *lpDs, int32_t node) { return lpDs->lpCalcDistance[node]; }

}  // namespace kvr
