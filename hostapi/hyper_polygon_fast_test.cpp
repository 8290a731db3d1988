// The hyper polygon on generated networks, loaded normal and for traffic rules,
// after one-to-all searches by time and by distance, over ranges from the sorted
// costs, and on random lattice networks (many nodes on one line, nodes at one
// place, long links): the fast walk gives the literal walk's outline bit for
// bit. On the generated networks every
// outline vertex is a within node and the outline's area is at most the hull's
// (GEOS). Ring validity is reported, not asserted: hyper rings are not promised
// simple.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "KVRLIB40.h"
#include "hostapi/hyper_polygon.h"
#include "hostapi/hyper_polygon_internal.h"
#include "platform/ui_driver.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "testing/generated_network.h"
#include "testing/hyper_polygon_test_network.h"
#include "testing/route_tree_costs.h"
#include "testing/polygon_oracles.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

using Getter = TreeCostGetter;

// One kind of one-to-all search: trf names the load it needs, byDistance the search, and getter
// the tree cost it leaves.
struct Search {
    const char *name;
    bool trf;
    bool byDistance;
    Getter getter;
};

class HyperPolygonFast : public RoadnetTest {
protected:
    // Ranges that hold about these many within nodes.
    static std::vector<int32_t> Ranges(LibObject *o, HyperNodes &costs, std::initializer_list<size_t> sizes) {
        // Reached costs (zero or more) are sorted, and each size picks the size-th smallest,
        // clamped to the number reached. For example, with 120 reached nodes, sizes {51, 200, 700}
        // give sorted[50], sorted[119] and sorted[119]. When no node is reached, no range is
        // returned.
        std::vector<int32_t> sorted;
        for (int32_t v = 0; v < o->lnCalcNode; ++v) {
            const int32_t c = costs.Cost(v);
            if (c >= 0) sorted.push_back(c);
        }
        std::sort(sorted.begin(), sorted.end());
        std::vector<int32_t> ranges;
        for (const size_t size : sizes) {
            if (!sorted.empty()) ranges.push_back(sorted[std::min(size, sorted.size()) - 1]);
        }
        return ranges;
    }

    // Runs every search and range on the network of the given seed.
    template <class Check>
    void ForEachTree(uint64_t seed, int64_t points, std::initializer_list<size_t> sizes, Check &&check) {
        const std::string folder = Folder("net" + std::to_string(seed));
        ASSERT_TRUE(BuildGeneratedNetwork(folder, points, 14, seed));
        const Search searches[] = {
            {"time", false, false, KVR50_DDIJ_GetCalcDSecTimeInt},
            {"distance", false, true, KVR50_DDIJ_GetCalcDistanceInt},
            {"traffic rules, time", true, false, KVR50_DDIJ_GetCalcDSecTimeIntTrf},
            {"traffic rules, distance", true, true, KVR50_DDIJ_GetCalcDistanceIntDistTrf},
        };
        // Each network is loaded twice, normal and then for traffic rules. Only the searches whose
        // trf matches the load run on it, so each load serves two of the four searches.
        for (const bool trf : {false, true}) {
            LibObject *o = KVR50_ADMN_CreateLibObject();
            ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder.c_str()), 1);
            ASSERT_EQ(DDIJ_LoadRoadNetworks(o, trf ? 0x2000 : 0x1000), 1) << LogText();
            for (int origin_pick = 0; origin_pick < 2; ++origin_pick) {
                // There are two origins per load: node 13 and node 7932, each taken modulo the
                // node count.
                const double from = DDIJ_GetRealNodeCode(o, (origin_pick * 7919 + 13) % o->lnCalcNode);
                for (const Search &s : searches) {
                    if (s.trf != trf) continue;
                    SCOPED_TRACE(std::string(s.name) + ", seed " + std::to_string(seed) + ", origin " +
                                 std::to_string(origin_pick));
                    const int32_t found = !trf ? (s.byDistance ? KVR50_DDIJ_CalcFullRouteDist(o, from, 0)
                                                               : KVR50_DDIJ_CalcFullRoute(o, from, 0))
                                               : (s.byDistance ? KVR50_DDIJ_CalcRouteDistTrf(o, from, -1.0, 0)
                                                               : KVR50_DDIJ_CalcRouteTrf(o, from, -1.0, 0));
                    ASSERT_EQ(found, 1) << LogText();
                    TreeCosts costs(o, s.getter);
                    // check is called once per range, on the tree the search just built.
                    for (const int32_t range : Ranges(o, costs, sizes)) check(o, costs, range);
                }
            }
            KVR50_ADMN_DeleteLibObject(o);
        }
    }

    plat::uitest::ScopedUi ui_;
};

// The return value of MakeHyperPolygon, the point count it wrote, and the coordinates trimmed to
// that count.
struct Outline {
    int32_t result = 0;
    int32_t count = 0;
    std::vector<double> xy;
};

// Room is given for 20000 points. After the call, xy is cut to 2 * count on success, or emptied on
// failure, so comparisons ignore the sentinel tail.
Outline Make(LibObject *o, HyperNodes &costs, int32_t range, HyperKernel kernel) {
    Outline out;
    out.count = 20000;
    out.xy.assign(2 * static_cast<size_t>(out.count), -9.0);
    out.result = MakeHyperPolygon(o, o->lnCalcNode, o->lnLinkNode, costs, range, &out.count, out.xy.data(), kernel);
    out.xy.resize(2 * static_cast<size_t>(out.result != 0 ? out.count : 0));
    return out;
}

TEST_F(HyperPolygonFast, SameOutlineAsTheLiteralWalk) {
    int compared = 0, longer_than_hull = 0;
    for (const uint64_t seed : {5u, 23u}) {
        ForEachTree(seed, 2500, {51, 200, 700}, [&](LibObject *o, HyperNodes &costs, int32_t range) {
            SCOPED_TRACE("range " + std::to_string(range));
            const Outline literal = Make(o, costs, range, HyperKernel::kLiteral);
            const Outline fast = Make(o, costs, range, HyperKernel::kFast);
            ASSERT_EQ(fast.result, literal.result);
            ASSERT_EQ(fast.count, literal.count);
            // Equality of the two double vectors compares every coordinate exactly, so the fast
            // kernel must reproduce the literal one's rounding as well.
            ASSERT_EQ(fast.xy, literal.xy);  // bit for bit
            ++compared;
            longer_than_hull += literal.count > 60;
        });
        // A failed ASSERT inside the lambda only leaves the lambda, so the seed loop is stopped
        // here explicitly.
        if (HasFatalFailure()) return;
    }
    std::printf("%d outlines compared, %d with more than 60 points\n", compared, longer_than_hull);
    // Outlines of more than 60 points show that ranges went past the hull-only case.
    EXPECT_GT(longer_than_hull, 0);  // the walks ran, not only the hull
}

// Nodes on a lattice, so that steps, roads and outline pieces often lie on one
// line; some pairs of nodes share a place; a few long roads; random costs.
TEST_F(HyperPolygonFast, SameOutlineOnLatticeNetworks) {
    int compared = 0, longer_than_hull = 0;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        hyper::HandNetwork net;
        // The lattice side is 14, 20 or 26 places, depending on seed % 3.
        const int32_t side = 14 + static_cast<int32_t>(seed % 3) * 6;
        std::vector<int32_t> at(static_cast<size_t>(side) * side, -1);
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x) {
                // About four in five lattice places get a node, spaced 1000 apart, with a random
                // cost from 0 to 999.
                if (rng() % 10 < 8) at[y * side + x] = net.Node(1000 * x, 1000 * y, static_cast<int32_t>(rng() % 1000));
            }
        }
        // The lambda gives -1 for an empty place or one past the lattice edge. Only x + 1 and y +
        // 1 are looked up, so no index below zero occurs.
        auto node = [&](int32_t x, int32_t y) { return x < side && y < side ? at[y * side + x] : -1; };
        // The degree vector is sized beyond the lattice because twins add nodes, at most one per
        // place.
        std::vector<int32_t> degree(at.size() * 2 + 16, 0);
        auto link = [&](int32_t a, int32_t b) {
            // Missing nodes, self links and nodes that already have seven links are skipped, which
            // caps every node's degree at 7.
            if (a < 0 || b < 0 || a == b || degree[a] >= 7 || degree[b] >= 7) return;
            ++degree[a];
            ++degree[b];
            net.Link(a, b);
        };
        for (int32_t y = 0; y < side; ++y) {
            for (int32_t x = 0; x < side; ++x) {
                const int32_t here = node(x, y);
                // The right and lower neighbours are each linked with chance 3/4, and the diagonal
                // neighbour with chance 1/5.
                if (rng() % 4 != 0) link(here, node(x + 1, y));
                if (rng() % 4 != 0) link(here, node(x, y + 1));
                if (rng() % 5 == 0) link(here, node(x + 1, y + 1));
                if (here >= 0 && rng() % 25 == 0) {  // a split crossing: a second node at the same place
                    const int32_t twin = net.Node(1000 * x, 1000 * y, static_cast<int32_t>(rng() % 1000));
                    link(here, twin);
                    link(twin, node(x + 1, y + 1));
                }
            }
        }
        // Three links between random places give the long roads. A pick of two equal or empty
        // places is simply skipped by link.
        for (int k = 0; k < 3; ++k) link(node(rng() % side, rng() % side), node(rng() % side, rng() % side));
        const LibObject *o = net.Object();
        // Every random cost is below 1000, so these ranges cut the lattice at different depths.
        for (const int32_t range : {250, 600, 999}) {
            SCOPED_TRACE("range " + std::to_string(range));
            Outline results[2];
            for (const HyperKernel kernel : {HyperKernel::kLiteral, HyperKernel::kFast}) {
                // The index is a bool: results[0] holds the literal outline and results[1] the
                // fast one.
                Outline &out = results[kernel == HyperKernel::kFast];
                out.count = 20000;
                out.xy.assign(40000, -9.0);
                // These buffers are not trimmed, so the comparisons below also cover the untouched
                // sentinel tails.
                out.result = MakeHyperPolygon(o, net.Nodes(), net.Links(), net, range, &out.count, out.xy.data(), kernel);
            }
            ASSERT_EQ(results[1].result, results[0].result);
            ASSERT_EQ(results[1].count, results[0].count);
            ASSERT_EQ(results[1].xy, results[0].xy);
            ++compared;
            longer_than_hull += results[0].count > 30;
        }
    }
    std::printf("%d lattice outlines compared, %d with more than 30 points\n", compared, longer_than_hull);
    EXPECT_GT(longer_than_hull, 0);
}

// The three segment tests alone, grid against scan, for random steps over random
// roads and outlines: points on a lattice (many on one line) or a millionth of
// a degree off it (nearly on one line), short roads and a few long ones, steps
// of every length, many starting or ending at a road's end.
TEST_F(HyperPolygonFast, SegmentTestsAgreeOnRandomSteps) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        hyper::HandNetwork net;
        const int32_t side = 30;
        // On even seeds each coordinate is shifted by -1, 0 or +1, taking points off the exact
        // lattice lines.
        const bool jitter = seed % 2 == 0;
        for (int32_t k = 0; k < 400; ++k) {
            const int32_t x = 1000 * static_cast<int32_t>(rng() % side) + (jitter ? static_cast<int32_t>(rng() % 3) - 1 : 0);
            const int32_t y = 1000 * static_cast<int32_t>(rng() % side) + (jitter ? static_cast<int32_t>(rng() % 3) - 1 : 0);
            net.Node(x, y);
        }
        std::vector<int32_t> degree(400, 0);
        for (int32_t k = 0; k < 500; ++k) {
            const auto a = static_cast<int32_t>(rng() % 400);
            auto b = static_cast<int32_t>(rng() % 400);
            // Every 50th road keeps its random end and becomes a long road. Each of the others
            // tries up to 40 picks for an end within 0.0021 of a on both axes, and after 40 misses
            // the last pick stands.
            if (k % 50 != 0) {  // mostly short roads: to a node near a
                for (int tries = 0; tries < 40; ++tries) {
                    b = static_cast<int32_t>(rng() % 400);
                    const PlanePoint p = net.P(a), q = net.P(b);
                    if (std::fabs(p.x - q.x) <= 0.0021 && std::fabs(p.y - q.y) <= 0.0021) break;
                }
            }
            if (a == b || degree[a] >= 8 || degree[b] >= 8) continue;
            ++degree[a];
            ++degree[b];
            net.Link(a, b);
        }
        const hyper::HandNetwork::Within w = net.Select(0);
        const LibObject *o = net.Object();
        // The two walks are built on the same within sets and differ only in the kernel, one
        // scanning and one using the grid.
        hyper::HyperWalk scan(o, w.flags.data(), w.nodes.data(), static_cast<int32_t>(w.nodes.size()), w.links.data(),
                              static_cast<int32_t>(w.links.size()), HyperKernel::kLiteral);
        hyper::HyperWalk grid(o, w.flags.data(), w.nodes.data(), static_cast<int32_t>(w.nodes.size()), w.links.data(),
                              static_cast<int32_t>(w.links.size()), HyperKernel::kFast);
        // Both walks get the same anchors and are started the same way before outline and path
        // pieces are added to them.
        const std::vector<int32_t> anchors = {0, 1, 0};
        for (hyper::HyperWalk *walk : {&scan, &grid}) {
            ASSERT_TRUE(walk->SetAnchors(anchors.data(), 3));
            ASSERT_TRUE(walk->Start());
        }
        // An outline and a walk of random nodes, short and long pieces.
        hyper::IntList scan_path, grid_path;
        scan.ClearPath(&scan_path);
        grid.ClearPath(&grid_path);
        // Each walk receives the same 60 outline nodes and the same 60 path steps, so that their
        // segment sets are equal.
        for (int32_t k = 0; k < 60; ++k) {
            const auto node = static_cast<int32_t>(rng() % 400);
            ASSERT_TRUE(scan.AppendOutline(node) && grid.AppendOutline(node));
            const auto step = static_cast<int32_t>(rng() % 400);
            ASSERT_TRUE(scan.PushPath(&scan_path, step) && grid.PushPath(&grid_path, step));
        }
        int met = 0;
        // 3000 random steps are queried, including some with from equal to to, which gives a
        // zero-length step. The link test is compared, then the outline test in all four flag
        // forms, then the path test in both forms.
        for (int32_t q = 0; q < 3000; ++q) {
            const auto from = static_cast<int32_t>(rng() % 400), to = static_cast<int32_t>(rng() % 400);
            const PlanePoint a = net.P(from), b = net.P(to);
            const int32_t link = scan.FindCrossingLink(a, b);
            ASSERT_EQ(grid.FindCrossingLink(a, b), link) << from << " -> " << to;
            met += link >= 0;
            for (const bool strict : {false, true}) {
                for (const bool not_last : {false, true}) {
                    ASSERT_EQ(grid.OutlineCrossed(a, b, strict, not_last), scan.OutlineCrossed(a, b, strict, not_last))
                        << from << " -> " << to;
                }
                ASSERT_EQ(grid.PathCrossed(a, b, strict, grid_path), scan.PathCrossed(a, b, strict, scan_path))
                    << from << " -> " << to;
            }
        }
        // More than 100 link hits show that the queries often met a segment, so the comparisons
        // were not all trivial misses.
        EXPECT_GT(met, 100);
    }
}

TEST_F(HyperPolygonFast, VerticesAreWithinNodesAndTheAreaIsAtMostTheHulls) {
    const Geos geos;
    int invalid = 0, rings = 0;
    ForEachTree(41, 2500, {51, 400}, [&](LibObject *o, HyperNodes &costs, int32_t range) {
        SCOPED_TRACE("range " + std::to_string(range));
        const Outline outline = Make(o, costs, range, HyperKernel::kFast);
        ASSERT_EQ(outline.result, 1);
        // The positions of the nodes with cost from 0 to range, used both for the exact vertex
        // check and for the GEOS hull.
        std::set<std::pair<double, double>> within;
        std::vector<double> points;
        for (int32_t v = 0; v < o->lnCalcNode; ++v) {
            const int32_t c = costs.Cost(v);
            if (c < 0 || c > range) continue;
            within.insert({costs.X(v), costs.Y(v)});
            points.push_back(costs.X(v));
            points.push_back(costs.Y(v));
        }
        for (int32_t k = 0; k < outline.count; ++k) {
            // Every outline vertex must equal the position of some within node exactly.
            EXPECT_TRUE(within.count({outline.xy[2 * k], outline.xy[2 * k + 1]})) << "vertex " << k;
        }
        GEOSGeometry *cloud = geos.MultiPoint(points.data(), static_cast<int32_t>(points.size() / 2));
        GEOSGeometry *hull = GEOSConvexHull_r(geos.ctx(), cloud);
        const double hull_area = geos.Area(hull);
        // The outline's absolute signed area may not exceed the hull's area, allowing a relative
        // slack of 1e-9 for rounding.
        EXPECT_LE(std::fabs(SignedArea(outline.xy.data(), outline.count)), hull_area * (1 + 1e-9));
        geos.Destroy(hull);
        geos.Destroy(cloud);
        ++rings;
        // Rings that GEOS reports as invalid are only counted and printed, not failed.
        invalid += !geos.InvalidReason(outline.xy.data(), outline.count).empty();
    });
    std::printf("hyper rings: %d, not simple by GEOS: %d\n", rings, invalid);
}

}  // namespace
}  // namespace kvr::test
