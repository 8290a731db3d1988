// The hyper polygon of the host library: KVR_DIS_MakeHyperPolygon over the
// maker, which hands the default object of the road-network library, the nodes
// within range and the tree's costs to the hyper polygon (hostapi/hyper_polygon.h).
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "hostapi/host_state.h"
#include "hostapi/hyper_polygon.h"
#include "hostapi/reach_polygon.h"
#include "utility/export_guard.h"

namespace kvr::host {
namespace {

// The last route tree through the getter the cost selection names.
class TreeNodes : public HyperNodes {
public:
    explicit TreeNodes(const CostSelection &cost) : cost_(cost) {}
    int32_t Cost(int32_t node) override {
        return PLGN_SUB_GetNodeCost(node, cost_.trf, cost_.distTrf, cost_.byDistance);
    }
    double X(int32_t node) override { return KVR_DDIJ_GetNodeXInt(node); }
    double Y(int32_t node) override { return KVR_DDIJ_GetNodeYInt(node); }

private:
    CostSelection cost_;
};

}  // namespace

// The hyper polygon of the nodes within range of the last route tree. origin is
// the origin's node code; it is looked up but not used.
int32_t PLGN_MakeHyperPolygon(double origin, int32_t range, int32_t trf, int32_t distTrf, int32_t byDistance,
                              int32_t *count, double *xy) {
    const int32_t node_count = KVR_DDIJ_GetNodeNumber();
    const int32_t link_count = KVR_DDIJ_GetLinkNumber();
    const LibObject *object = KVR_DDIJ_GetDijHandle();
    if (object == nullptr || object->bLoaded == 0) return 0;
    KVR_DDIJ_GetInternalNodeCode(origin);
    const CostSelection cost{trf, distTrf, byDistance};
    TreeNodes nodes(cost);
    const std::vector<int32_t> within = WithinNodes(range, cost);
    return MakeHyperPolygon(object, node_count, link_count, nodes, range, count, xy, HyperKernel::kFast, &within);
}

}  // namespace kvr::host

extern "C" int32_t KVR_DIS_MakeHyperPolygon(int16_t sPref, int32_t nId, int32_t nRange, int32_t bTrf,
                                            int32_t bDistTrf, int32_t bByDistance, int32_t *lpnCount,
                                            double *lpdXY) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (lpnCount == nullptr || lpdXY == nullptr) {
            kvr::host::LogLine("KVR_DIS_MakeHyperPolygon: NULL argument");
            return 0;
        }
        return kvr::host::PLGN_MakeHyperPolygon(kvr::host::PairToCode(sPref, nId), nRange, bTrf, bDistTrf,
                                                bByDistance, lpnCount, lpdXY);
    });
}
