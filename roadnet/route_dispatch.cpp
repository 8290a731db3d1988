#include "roadnet/route_dispatch.h"

#include <optional>

#include "roadnet/lib_object.h"
#include "roadnet/object_memos.h"
#include "roadnet/route_trace.h"
#include "roadnet/search_kernels.h"
#include "roadnet/search_notes.h"
#include "roadnet/traffic_rule_search.h"
#include "roadnet/trf_route_sums.h"

namespace kvr {

SearchGraph GraphOf(const LibObject &object, uint32_t flags) {
    SearchGraph graph;
    graph.count = object.lnCalcNode;
    graph.adjacency = (flags & kReverseSearch) != 0 ? object.lpReverseCalcNode : object.lpCalcNode;
    graph.calcAttribute = object.lpCalcAttribute;
    graph.icWeight = object.lnICWeight;
    graph.forward = object.lpCalcNode;
    graph.trafRule = object.lpTrafRule;
    graph.closedNodes = flags != 0 ? object.lpNodeAttribute : nullptr;
    return graph;
}

namespace {

uint8_t Mask(uint32_t flags) { return static_cast<uint8_t>(flags & 0xFF); }

// A space over the object's route buffers for one search, its ring lent by the
// object (made on the object's first search, fitted to the graph).
class Space {
public:
    Space(LibObject &object, const SearchGraph &graph)
        : lent_(object.lpMemos != nullptr ? &object.lpMemos->spaces : nullptr) {
        lent_->records = object.lpCalcBuffer;
        lent_->second = object.lpCalcDistance;
        lent_->trfRecords = reinterpret_cast<TrfSearchRecord *>(object.lpCalcBuffer);
        lent_->labels = object.lpTrfLabel;
        lent_->Fit(graph);
    }
    SearchSpace &operator*() const { return *lent_; }

private:
    Lent<SearchSpace> lent_;
};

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

// The object's graph for the flags, or none when the object cannot run the
// searches; keeps the flags in the object.
std::optional<SearchGraph> Ready(LibObject *lpDs, uint32_t flags) {
    if (!HasSearchBuffers(lpDs)) return std::nullopt;
    const SearchGraph graph = GraphOf(*lpDs, flags);
    if (graph.adjacency == nullptr || graph.calcAttribute == nullptr) return std::nullopt;
    lpDs->unCalcFlag = flags;
    NoteSearch(lpDs, SearchKind::kOrdinary);
    return graph;
}

std::optional<SearchGraph> ReadyTrf(LibObject *lpDs, uint32_t flags, SearchKind kind) {
    if (!HasTrfBuffers(lpDs)) return std::nullopt;
    lpDs->unCalcFlag = flags;
    NoteSearch(lpDs, kind);
    return GraphOf(*lpDs, flags);
}

// An ordinary search on the object's buffers, the request's mask from the flags.
int32_t RunOrdinary(LibObject *lpDs, uint32_t flags, SearchRequest request) {
    const std::optional<SearchGraph> graph = Ready(lpDs, flags);
    if (!graph) return 0;
    request.mask = Mask(flags);
    const int32_t result = Search(*graph, request, *Space(*lpDs, *graph));
    if (request.key == SearchKey::kDistance) ExchangeCosts<CalcBuffer>(lpDs);
    return result;
}

// A traffic-rule search on the object's buffers (to every node with a target of -1).
int32_t RunTrf(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags, SearchKind kind) {
    const std::optional<SearchGraph> graph = ReadyTrf(lpDs, flags, kind);
    if (!graph) return 0;
    const Space lent(*lpDs, *graph);
    SearchSpace &space = *lent;
    DijPrepareTrfCounts(*graph, space);
    if (kind == SearchKind::kTrfTime) return DijSearchTimeTrf(*graph, origin, target, space);
    const int32_t result = DijSearchDistTrf(*graph, origin, target, space);
    ExchangeCosts<TrfSearchRecord>(lpDs);
    return result;
}

}  // namespace

// The searches by their usual names: one row each.
int32_t DDIJ_CalcFullRoute(LibObject *lpDs, int32_t origin, uint32_t flags) {
    return RunOrdinary(lpDs, flags, {origin, SearchStop::kAll, 0, SearchKey::kTime});
}
int32_t DDIJ_CalcFullRouteDist(LibObject *lpDs, int32_t origin, uint32_t flags) {
    return RunOrdinary(lpDs, flags, {origin, SearchStop::kAll, 0, SearchKey::kDistance});
}
int32_t DDIJ_CalcFullRouteEx(LibObject *lpDs, int32_t origin, int32_t limit, uint32_t flags) {
    return RunOrdinary(lpDs, flags, {origin, SearchStop::kLimit, limit, SearchKey::kTime});
}
int32_t DDIJ_CalcFullRouteDistEx(LibObject *lpDs, int32_t origin, int32_t limit, uint32_t flags) {
    return RunOrdinary(lpDs, flags, {origin, SearchStop::kLimit, limit, SearchKey::kDistance});
}
int32_t DDIJ_CalcRoute(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags) {
    return RunOrdinary(lpDs, flags, {origin, SearchStop::kTarget, target, SearchKey::kTime});
}
int32_t DDIJ_CalcRouteDist(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags) {
    return RunOrdinary(lpDs, flags, {origin, SearchStop::kTarget, target, SearchKey::kDistance});
}
int32_t DDIJ_CalcRouteTrf(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags) {
    return RunTrf(lpDs, origin, target, flags, SearchKind::kTrfTime);
}
int32_t DDIJ_CalcRouteDistTrf(LibObject *lpDs, int32_t origin, int32_t target, uint32_t flags) {
    return RunTrf(lpDs, origin, target, flags, SearchKind::kTrfDistance);
}

uint32_t NodeTimeAfter(const LibObject *lpDs, int32_t node, SearchKind kind) {
    switch (kind) {
        case SearchKind::kTrfTime: return static_cast<uint32_t>(DDIJ_GetNodeDSecTimeTrf(lpDs, node));
        case SearchKind::kTrfDistance: return static_cast<uint32_t>(TracedTrfSum(lpDs, node, false));
        case SearchKind::kOrdinary: break;
    }
    return static_cast<uint32_t>(lpDs->lpCalcBuffer[node].cost);
}

uint32_t NodeDistanceAfter(const LibObject *lpDs, int32_t node, SearchKind kind) {
    switch (kind) {
        case SearchKind::kTrfTime: return static_cast<uint32_t>(TracedTrfSum(lpDs, node, true));
        case SearchKind::kTrfDistance: return static_cast<uint32_t>(DDIJ_GetNodeDSecTimeTrf(lpDs, node));
        case SearchKind::kOrdinary: break;
    }
    return lpDs->lpCalcDistance[node];
}

// Only an object with the traffic-rule buffers can hold a traffic-rule search's results.
static SearchKind KindOf(const LibObject *lpDs) {
    return lpDs->lpTrfLabel != nullptr ? LastSearchKind(lpDs) : SearchKind::kOrdinary;
}

uint32_t DDIJ_GetNodeDSecTime(const LibObject *lpDs, int32_t node) { return NodeTimeAfter(lpDs, node, KindOf(lpDs)); }

uint32_t DDIJ_GetNodeDistance(const LibObject *lpDs, int32_t node) {
    return NodeDistanceAfter(lpDs, node, KindOf(lpDs));
}

}  // namespace kvr
