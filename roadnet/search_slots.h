// What the implementations of the ordinary searches share: the costs of a slot
// as they see them, and the choice of the compiled search for a request.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "formats/network_files.h"
#include "roadnet/route_buffers.h"
#include "roadnet/search_kernels.h"

namespace kvr {

template <bool kByTime>
struct SlotCosts {
    const CalcNode *adjacency;
    const uint8_t *calcAttribute;
    int32_t icWeight;
    uint8_t mask;

    SlotCosts(const CalcNode *adj, const uint8_t *attr, int32_t ic, uint8_t m)
        : adjacency(adj), calcAttribute(attr), icWeight(std::clamp(ic, 0, kUnreachedCost)), mask(m) {}

    bool Usable(int32_t u, int k) const {
        return adjacency[u].time[k] != kNoPassageTime && (calcAttribute[8 * int64_t{u} + k] & mask) == 0;
    }
    int32_t Time(int32_t u, int k) const {
        const int32_t ic = (calcAttribute[8 * int64_t{u} + k] & kIcSlot) != 0 ? icWeight : 0;
        return static_cast<int32_t>(adjacency[u].time[k]) + ic;
    }
    int32_t Key(int32_t u, int k) const { return kByTime ? Time(u, k) : adjacency[u].dist[k]; }
    uint32_t Second(int32_t u, int k) const {
        return kByTime ? adjacency[u].dist[k] : static_cast<uint32_t>(Time(u, k));
    }
};

// Calls run(by_time, stop) with both as compile-time constants
// (std::bool_constant, std::integral_constant<SearchStop, ...>) for the request.
template <class Run>
int32_t ForKeyAndStop(const SearchRequest &request, Run &&run) {
    using All = std::integral_constant<SearchStop, SearchStop::kAll>;
    using Limit = std::integral_constant<SearchStop, SearchStop::kLimit>;
    using Target = std::integral_constant<SearchStop, SearchStop::kTarget>;
    const bool by_time = request.key == SearchKey::kTime;
    switch (request.stop) {
        case SearchStop::kAll: return by_time ? run(std::true_type{}, All{}) : run(std::false_type{}, All{});
        case SearchStop::kLimit: return by_time ? run(std::true_type{}, Limit{}) : run(std::false_type{}, Limit{});
        case SearchStop::kTarget: return by_time ? run(std::true_type{}, Target{}) : run(std::false_type{}, Target{});
    }
    return 0;
}

}  // namespace kvr
