// Test support of the hyper polygon: a network written by hand as the four
// arrays of the library object the walk reads, with one cost per node.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "geometry/plane_geometry.h"
#include "hostapi/hyper_polygon.h"
#include "roadnet/lib_object.h"

namespace kvr::hyper {

// A network written by hand: nodes at whole millionths of a degree, links that
// fill the neighbour slots of both ends, one cost per node.
class HandNetwork : public HyperNodes {
public:
    int32_t Node(int32_t x, int32_t y, int32_t cost = 0) {
        locs_.push_back({0.0, x, y});
        CalcNode slots{};
        for (int32_t &s : slots.neighbour) s = -1;
        calc_.push_back(slots);
        costs_.push_back(cost);
        return static_cast<int32_t>(locs_.size()) - 1;
    }
    int32_t Link(int32_t a, int32_t b) {
        AddSlot(a, b);
        AddSlot(b, a);
        links_.push_back({a, b, 0, 0, 0, 0, 0});
        return static_cast<int32_t>(links_.size()) - 1;
    }
    void SetCost(int32_t node, int32_t cost) { costs_[node] = cost; }
    const LibObject *Object() {
        object_ = LibObject{};
        object_.bLoaded = 1;
        object_.lpNodeLoc = locs_.data();
        object_.lpCalcNode = calc_.data();
        object_.lpLinkNodeIndex = links_.data();
        return &object_;
    }
    int32_t Nodes() const { return static_cast<int32_t>(locs_.size()); }
    int32_t Links() const { return static_cast<int32_t>(links_.size()); }
    PlanePoint P(int32_t node) const { return {locs_[node].x / 1e6, locs_[node].y / 1e6}; }

    // The within flags, nodes and links for a range.
    struct Within {
        std::vector<uint8_t> flags;
        std::vector<int32_t> nodes, links;
    };
    Within Select(int32_t range) {
        Within w;
        for (int32_t v = 0; v < Nodes(); ++v) {
            w.flags.push_back(costs_[v] >= 0 && costs_[v] <= range);
            if (w.flags.back()) w.nodes.push_back(v);
        }
        for (int32_t l = 0; l < Links(); ++l) {
            if (w.flags[links_[l].nodeA] && w.flags[links_[l].nodeB]) w.links.push_back(l);
        }
        return w;
    }

    int32_t Cost(int32_t node) override { return costs_[node]; }
    double X(int32_t node) override { return locs_[node].x / 1e6; }
    double Y(int32_t node) override { return locs_[node].y / 1e6; }

private:
    void AddSlot(int32_t from, int32_t to) {
        for (int32_t &s : calc_[from].neighbour) {
            if (s < 0) {
                s = to;
                return;
            }
        }
        ADD_FAILURE() << "more than eight links at node " << from;
    }
    std::vector<NodeLoc> locs_;
    std::vector<CalcNode> calc_;
    std::vector<LinkNodeIndex> links_;
    std::vector<int32_t> costs_;
    LibObject object_{};
};

}  // namespace kvr::hyper
