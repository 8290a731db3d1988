// The last route tree of a library object as the hyper polygon's nodes: costs
// through one integer getter of the route buffer, as the reach polygons read them
// (unreached and out-of-range values are -1), places from the node locations.
#pragma once

#include <cstdint>

#include "KVRLIB40.h"
#include "hostapi/hyper_polygon.h"
#include "roadnet/lib_object.h"

namespace kvr::test {

using TreeCostGetter = int32_t (*)(LibObject *, int32_t);

class TreeCosts : public HyperNodes {
public:
    TreeCosts(LibObject *o, TreeCostGetter getter) : o_(o), getter_(getter) {}
    int32_t Cost(int32_t node) override {
        const int32_t raw = getter_(o_, node);
        return static_cast<uint32_t>(raw) >= 0x40000000u ? -1 : raw;
    }
    double X(int32_t node) override { return KVR50_DDIJ_GetNodeXInt(o_, node); }
    double Y(int32_t node) override { return KVR50_DDIJ_GetNodeYInt(o_, node); }

private:
    LibObject *o_;
    TreeCostGetter getter_;
};

}  // namespace kvr::test
