/*
 * Builds in-memory Graph values for the search tests. Each node's CalcNode holds kSlotCount slots
 * of neighbour, time and dist, with unused slots marked kEmptySlot. Slot attributes live in
 * calcAttribute at index 8 * node + slot. GraphOf lays slot lists out this way, while
 * RandomTieGraph and GridGraph draw from a seeded mt19937_64, so a given seed always yields the
 * same graph. Reversed derives the backward view from any of them.
 */
#include "testing/graphs.h"

#include <algorithm>
#include <random>

namespace kvr::test {
namespace {

CalcNode EmptyNode() {
    CalcNode node{};
    // Only the neighbours are marked empty; time and dist stay zero from the value-initialisation.
    for (int k = 0; k < kSlotCount; ++k) node.neighbour[k] = kEmptySlot;
    return node;
}

}  // namespace

Graph GraphOf(const std::vector<std::vector<SlotDef>> &slots) {
    Graph g;
    g.count = static_cast<int32_t>(slots.size());
    g.adjacency.assign(slots.size(), EmptyNode());
    g.calcAttribute.assign(8 * slots.size(), 0);
    for (size_t u = 0; u < slots.size(); ++u) {
        // Slots beyond kSlotCount in a list are dropped without notice.
        for (size_t k = 0; k < slots[u].size() && k < kSlotCount; ++k) {
            g.adjacency[u].neighbour[k] = slots[u][k].to;
            g.adjacency[u].time[k] = slots[u][k].time;
            g.adjacency[u].dist[k] = slots[u][k].dist;
            g.calcAttribute[8 * u + k] = slots[u][k].attr;
        }
    }
    return g;
}

Graph RandomTieGraph(uint64_t seed, int32_t count) {
    std::mt19937_64 rng(seed);
    // pick(n) yields 0 to n - 1 by modulo, so n must be positive.
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint64_t>(n)); };
    std::vector<std::vector<SlotDef>> slots(count);
    for (int32_t u = 0; u < count; ++u) {
        // 0 to 8 slots are drawn, and GraphOf drops any that exceed kSlotCount.
        const int used = pick(9);
        for (int k = 0; k < used; ++k) {
            // Time is 0 with chance 1/4 and otherwise 0 to 5, and dist is 0 to 4, so equal path
            // costs are common.
            SlotDef s{pick(count), static_cast<uint16_t>(pick(4) == 0 ? 0 : pick(6)),
                       static_cast<uint16_t>(pick(5)), 0};
            if (pick(20) == 0) s.to = u;
            // Repeats the previous slot's neighbour, making parallel slots.
            if (k > 0 && pick(10) == 0) s.to = slots[u][k - 1].to;
            if (pick(15) == 0) s.time = kNoPassageTime;
            if (pick(8) == 0) s.attr |= 0x01;
            if (pick(6) == 0) s.attr |= 0x20;
            if (pick(3) == 0) s.attr |= 0x80;
            slots[u].push_back(s);
        }
    }
    Graph g = GraphOf(slots);
    // Now and then a hole: a slot left empty with used slots after it.
    for (int32_t u = 0; u < count; ++u) {
        // Only the neighbour of slot 0 or 1 is cleared after GraphOf, so that slot's time, dist
        // and attribute stay in place.
        if (pick(25) == 0 && slots[u].size() >= 2) g.adjacency[u].neighbour[pick(2)] = kEmptySlot;
    }
    return g;
}

Graph GridGraph(uint64_t seed, int32_t w, int32_t h) {
    std::mt19937_64 rng(seed);
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint64_t>(n)); };
    Graph g;
    g.count = w * h;
    g.adjacency.assign(static_cast<size_t>(g.count), EmptyNode());
    g.calcAttribute.assign(8 * static_cast<size_t>(g.count), 0);
    std::vector<int> used(static_cast<size_t>(g.count), 0);
    auto link = [&](int32_t a, int32_t b) {
        // A link is skipped when either end is full, so every link fills a slot at both ends or at
        // neither.
        if (used[a] >= kSlotCount || used[b] >= kSlotCount) return;
        const uint16_t dist = static_cast<uint16_t>(100 + pick(900));
        const uint16_t time = static_cast<uint16_t>(50 + pick(551));
        const bool highway = pick(50) == 0;
        const bool ic = pick(100) == 0;
        // One-way value 1 closes b's slot back to a, allowing only a to b, and value 2 closes a's
        // slot, allowing only b to a.
        const int oneWay = pick(10) == 0 ? 1 + pick(2) : 0;
        const int ka = used[a]++;
        const int kb = used[b]++;
        g.adjacency[a].neighbour[ka] = b;
        g.adjacency[b].neighbour[kb] = a;
        g.adjacency[a].time[ka] = oneWay == 2 ? kNoPassageTime : time;
        g.adjacency[b].time[kb] = oneWay == 1 ? kNoPassageTime : time;
        g.adjacency[a].dist[ka] = g.adjacency[b].dist[kb] = dist;
        // Both ends get the same attribute, and every non-highway link is marked 0x80.
        const uint8_t attr = static_cast<uint8_t>((highway ? 0x01 : 0x80) | (ic ? 0x20 : 0));
        g.calcAttribute[8 * static_cast<size_t>(a) + ka] = attr;
        g.calcAttribute[8 * static_cast<size_t>(b) + kb] = attr;
    };
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Nodes are numbered row by row. With w = 4, (x 1, y 2) is node 9, its right neighbour
            // is 10, the node below is 13 and the diagonal is 14.
            const int32_t n = y * w + x;
            if (x + 1 < w) link(n, n + 1);
            if (y + 1 < h) link(n, n + w);
            if (x + 1 < w && y + 1 < h && pick(4) == 0) link(n, n + w + 1);
        }
    }
    return g;
}

Graph Reversed(const Graph &g) {
    Graph r = g;
    for (int32_t v = 0; v < g.count; ++v) {
        for (int k = 0; k < kSlotCount; ++k) {
            const int32_t u = g.adjacency[v].neighbour[k];
            if (u == kEmptySlot) continue;
            // Stays closed with length 0 when u has no slot back to v.
            r.adjacency[v].time[k] = kNoPassageTime;
            r.adjacency[v].dist[k] = 0;
            for (int m = 0; m < kSlotCount; ++m) {
                // The first slot of u that points back to v is used, and any parallel slots after
                // it are ignored.
                if (g.adjacency[u].neighbour[m] == v) {
                    r.adjacency[v].time[k] = g.adjacency[u].time[m];
                    r.adjacency[v].dist[k] = g.adjacency[u].dist[m];
                    break;
                }
            }
        }
    }
    return r;
}

}  // namespace kvr::test
