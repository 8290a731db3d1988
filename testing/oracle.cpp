/*
 * Provides reference answers for route tests. UsableEdges turns adjacency slots into directed
 * edges under a mask and an interchange weight. Boost.Graph's Dijkstra then gives lexicographic
 * costs over these edges. LexicographicTreeOf adds the predecessors and whether each node's
 * cheapest path is unique. RouteFollowsSlots checks a given route step by step against the same
 * slot rules plus turn prohibitions and totals its time and length, and RouteAddsUpTo compares
 * those totals with expected values.
 */
#include "testing/oracle.h"

#include <algorithm>
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <limits>
#include <string>
#include <utility>

namespace kvr::test {
namespace {

// With no attribute table every slot reads as attribute 0, so neither the mask nor the interchange
// weight applies.
uint8_t AttributeOf(const SlotRules &rules, int32_t node, int k) {
    return rules.calcAttribute != nullptr ? rules.calcAttribute[8 * static_cast<size_t>(node) + k] : 0;
}

// Packs the primary cost into the high 32 bits and the secondary cost into the low 32 bits. One
// integer compare then orders by time then length, or by length then time. For example, time 5 and
// length 3 ordered by time give 5 << 32 | 3, provided the low part fits in 32 bits.
uint64_t KeyOf(bool byTime, uint64_t time, uint64_t dist) { return byTime ? (time << 32 | dist) : (dist << 32 | time); }

}  // namespace

// Turn rules are not consulted, so these edges allow every turn.
std::vector<OracleEdge> UsableEdges(const Graph &g, int32_t icWeight, uint8_t mask) {
    std::vector<OracleEdge> edges;
    // A negative interchange weight counts as 0.
    const uint32_t ic = static_cast<uint32_t>(std::max(icWeight, 0));
    for (int32_t u = 0; u < g.count; ++u) {
        for (int k = 0; k < kSlotCount; ++k) {
            const int32_t w = g.adjacency[u].neighbour[k];
            // Slots are packed, so the first empty slot ends the node.
            if (w == kEmptySlot) break;
            const uint8_t attr = g.calcAttribute[8 * static_cast<size_t>(u) + k];
            // A slot with the no-passage time, or with any attribute bit inside the mask, gives no
            // edge.
            if (g.adjacency[u].time[k] == kNoPassageTime || (attr & mask) != 0) continue;
            // Attribute bit 0x20 adds the interchange weight to the slot time. For example, time
            // 30 with weight 100 gives 130.
            edges.push_back({u, w, g.adjacency[u].time[k] + ((attr & 0x20) != 0 ? ic : 0u), g.adjacency[u].dist[k]});
        }
    }
    return edges;
}

namespace {

// Boost.Graph's Dijkstra over the edges by (key, second); the predecessors too
// when asked.
std::vector<uint64_t> BoostDijkstra(int32_t count, const std::vector<OracleEdge> &edges, int32_t origin, bool byTime,
                                    std::vector<size_t> *pred) {
    using Csr = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, uint64_t>;
    // Edges are copied into parallel lists of ends and weights for the CSR constructor, which
    // accepts them unsorted and with parallel edges.
    std::vector<std::pair<int32_t, int32_t>> ends;
    std::vector<uint64_t> weights;
    for (const OracleEdge &e : edges) {
        ends.emplace_back(e.from, e.to);
        weights.push_back(KeyOf(byTime, e.time, e.dist));
    }
    Csr graph(boost::edges_are_unsorted_multi_pass, ends.begin(), ends.end(), weights.begin(),
              static_cast<size_t>(count));
    std::vector<uint64_t> distance(static_cast<size_t>(count));
    std::vector<size_t> unused;
    // Without a caller's vector, the predecessors go into a local vector that is then discarded.
    std::vector<size_t> &preds = pred != nullptr ? *pred : unused;
    preds.resize(static_cast<size_t>(count));
    boost::dijkstra_shortest_paths(
        graph, static_cast<size_t>(origin),
        boost::weight_map(boost::get(boost::edge_bundle, graph))
            .distance_map(boost::make_iterator_property_map(distance.begin(), boost::get(boost::vertex_index, graph)))
            .predecessor_map(boost::make_iterator_property_map(preds.begin(), boost::get(boost::vertex_index, graph)))
            .distance_inf(std::numeric_limits<uint64_t>::max()));
    return distance;
}

}  // namespace

std::vector<uint64_t> LexicographicCosts(int32_t count, const std::vector<OracleEdge> &edges, int32_t origin,
                                         bool byTime) {
    return BoostDijkstra(count, edges, origin, byTime, nullptr);
}

LexicographicTree LexicographicTreeOf(int32_t count, const std::vector<OracleEdge> &edges, int32_t origin,
                                      bool byTime) {
    LexicographicTree tree;
    std::vector<size_t> pred;
    tree.cost = BoostDijkstra(count, edges, origin, byTime, &pred);
    const size_t n = static_cast<size_t>(count);
    constexpr uint64_t kUnreached = std::numeric_limits<uint64_t>::max();
    // The edges that reach each node at its cost.
    std::vector<int32_t> tight(n, 0);
    for (const OracleEdge &e : edges) {
        const uint64_t from = tree.cost[static_cast<size_t>(e.from)];
        // A node reached by two tight edges has two equally cheap last steps, so its path is not
        // unique.
        if (from != kUnreached && from + KeyOf(byTime, e.time, e.dist) == tree.cost[static_cast<size_t>(e.to)])
            ++tight[static_cast<size_t>(e.to)];
    }
    tree.pred.assign(n, -1);
    for (size_t v = 0; v < n; ++v)
        if (tree.cost[v] != kUnreached && v != static_cast<size_t>(origin)) tree.pred[v] = static_cast<int32_t>(pred[v]);
    // Unique along the whole tree path: settled from the origin down, each node once.
    enum : uint8_t { kOpen, kYes, kNo };
    std::vector<uint8_t> state(n, kOpen);
    // The origin's cost is 0, so it is unique only when no zero-key edge leaves a zero-cost node
    // toward it.
    state[static_cast<size_t>(origin)] = tight[static_cast<size_t>(origin)] == 0 ? kYes : kNo;
    std::vector<size_t> path;
    for (size_t v = 0; v < n; ++v) {
        if (tree.cost[v] == kUnreached) continue;
        path.clear();
        size_t cur = v;
        // Walks the predecessors up to the first node already decided. The origin is decided
        // first, so every walk from a reached node stops there or earlier.
        while (state[cur] == kOpen) {
            path.push_back(cur);
            cur = static_cast<size_t>(tree.pred[cur]);
        }
        // Decides the walked nodes from the top down. A node is unique when its parent is unique
        // and exactly one tight edge reaches it. For example, if the origin is yes, a child with
        // tight 1 is yes, a grandchild with tight 2 is no, and every node below that grandchild is
        // no.
        for (size_t k = path.size(); k-- > 0;) {
            state[path[k]] = state[cur] == kYes && tight[path[k]] == 1 ? kYes : kNo;
            cur = path[k];
        }
    }
    tree.unique.resize(n);
    for (size_t v = 0; v < n; ++v) tree.unique[v] = state[v] == kYes;
    return tree;
}

std::vector<uint64_t> LexicographicCosts(const Graph &g, int32_t origin, bool byTime, int32_t icWeight,
                                         uint8_t mask) {
    return LexicographicCosts(g.count, UsableEdges(g, icWeight, mask), origin, byTime);
}

::testing::AssertionResult RouteFollowsSlots(const CalcNode *adjacency, int32_t nodeCount, const int32_t *route,
                                             int32_t count, bool byTime, const SlotRules &rules, RouteSums *sums) {
    *sums = {};
    // An empty route fails, while a one-node route passes with zero sums.
    if (count < 1) return ::testing::AssertionFailure() << "the route has " << count << " nodes";
    for (int32_t i = 0; i < count; ++i) {
        if (route[i] < 0 || route[i] >= nodeCount)
            return ::testing::AssertionFailure() << "node " << route[i] << " at step " << i << " is out of range";
    }
    const uint64_t ic = static_cast<uint64_t>(std::max(rules.icWeight, 0));
    for (int32_t i = 0; i + 1 < count; ++i) {
        const int32_t a = route[i], b = route[i + 1];
        const CalcNode &node = adjacency[a];
        // The slot the route arrived by, for the turn rules.
        int arrival = -1;
        // Turn rules apply from the second node on. At the first node, or when no slot leads back
        // to the previous node, arrival stays -1 and no turn is checked.
        if (rules.turnRules != nullptr && i > 0) {
            for (int k = 0; k < kSlotCount && arrival < 0; ++k) {
                if (node.neighbour[k] == route[i - 1]) arrival = k;
            }
        }
        bool joined = false;
        uint64_t bestKey = 0, bestTime = 0, bestDist = 0;
        // Among the parallel slots to b that pass the mask and the turn rules, the one with the
        // smallest key counts. For example, by time, two slots of time 50 and 40 give 40.
        for (int k = 0; k < kSlotCount && node.neighbour[k] != kEmptySlot; ++k) {
            if (node.neighbour[k] != b || node.time[k] == kNoPassageTime) continue;
            const uint8_t attr = AttributeOf(rules, a, k);
            if ((attr & rules.mask) != 0) continue;
            // The byte of the arrival slot has bit 0x80 >> k set when leaving by slot k is
            // prohibited.
            if (arrival >= 0 && (rules.turnRules[8 * static_cast<size_t>(a) + arrival] & (0x80 >> k)) != 0) continue;
            const uint64_t time = node.time[k] + ((attr & 0x20) != 0 ? ic : 0);
            const uint64_t key = KeyOf(byTime, time, node.dist[k]);
            if (!joined || key < bestKey) {
                bestKey = key;
                bestTime = time;
                bestDist = node.dist[k];
            }
            joined = true;
        }
        if (!joined) {
            return ::testing::AssertionFailure()
                   << "no usable slot of node " << a << " leads to node " << b << " at step " << i;
        }
        sums->time += bestTime;
        sums->dist += bestDist;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult RouteAddsUpTo(const CalcNode *adjacency, int32_t nodeCount, const int32_t *route,
                                         int32_t count, bool byTime, const SlotRules &rules, uint64_t time,
                                         uint64_t dist) {
    RouteSums sums;
    ::testing::AssertionResult followed = RouteFollowsSlots(adjacency, nodeCount, route, count, byTime, rules, &sums);
    // A failed route check is returned unchanged, keeping its message.
    if (!followed) return followed;
    if (sums.time != time || sums.dist != dist) {
        return ::testing::AssertionFailure() << "the route sums to time " << sums.time << " and length " << sums.dist
                                             << ", not " << time << " and " << dist;
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kvr::test
