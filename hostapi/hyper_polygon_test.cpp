// The hyper walk on hand-made networks: the three segment tests, the step
// choice, the walk's limits (later hull vertices, the radius walks' time, the
// length cap), the re-trace, and the maker's hull fallback, room and messages.
// Every case runs with the literal and the fast kernel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hostapi/hyper_polygon.h"
#include "hostapi/hyper_polygon_internal.h"
#include "hostapi/polygon_core.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/ui_driver.h"
#include "testing/hyper_polygon_test_network.h"
#include "testing/temp_folders.h"

namespace kvr::hyper {
namespace {

const HyperKernel kKernels[] = {HyperKernel::kLiteral, HyperKernel::kFast};
const char *Name(HyperKernel k) { return k == HyperKernel::kFast ? "fast" : "literal"; }

class HyperPolygonTest : public weq::test::TempFoldersTest {
protected:
    plat::uitest::ScopedUi ui_;
};

// A walk over the network's within set, with the given anchors.
struct Walk {
    Walk(HandNetwork &net, int32_t range, const std::vector<int32_t> &anchors, HyperKernel kernel)
        : w(net.Select(range)),
          walk(net.Object(), w.flags.data(), w.nodes.data(), static_cast<int32_t>(w.nodes.size()), w.links.data(),
               static_cast<int32_t>(w.links.size()), kernel) {
        EXPECT_TRUE(walk.SetAnchors(anchors.data(), static_cast<int32_t>(anchors.size())));
        EXPECT_TRUE(walk.Start());
    }
    HandNetwork::Within w;
    HyperWalk walk;
};

TEST_F(HyperPolygonTest, LinkTestIgnoresSharedEndsAndMeetsCollinearLinksApart) {
    HandNetwork net;
    const int32_t a = net.Node(0, 0), b = net.Node(10, 0);  // the road a-b
    const int32_t c = net.Node(5, -5), d = net.Node(5, 5);  // a road across it
    const int32_t e = net.Node(30, 0), f = net.Node(40, 0);  // on a-b's line, far apart
    const int32_t g = net.Node(0, 20), h = net.Node(10, 30);  // nowhere near
    const int32_t ab = net.Link(a, b), cd = net.Link(c, d);
    net.Link(g, h);
    const int32_t ef = net.Link(e, f);
    const int32_t x = net.Node(-20, 0), y = net.Node(5, 20);  // step ends, linked to nothing
    struct Case {
        const char *what;
        int32_t from, to, link;
    } cases[] = {
        {"along the road", a, b, cd},            // crosses c-d, shares both ends with a-b
        {"from an end across", c, d, ab},        // c-d itself shares its ends, a-b is crossed
        {"on the line, apart", x, a, ef},        // x-a touches a-b at a (shared), e-f is on its line
        {"up from the middle", y, d, -1},        // ends at d: c-d shared, a-b untouched (d is above it)
        {"touching a road's middle", x, x, -1},  // zero length on a-b's line: meets a-b and e-f by their line
    };
    cases[4] = {"zero length on the line", x, x, ab};
    for (const HyperKernel kernel : kKernels) {
        Walk walk(net, 0, {a, b, a}, kernel);
        for (const Case &t : cases) {
            EXPECT_EQ(walk.walk.FindCrossingLink(net.P(t.from), net.P(t.to)), t.link) << Name(kernel) << ": " << t.what;
        }
    }
}

TEST_F(HyperPolygonTest, OutlineAndPathTestsKeepTheirExceptions) {
    HandNetwork net;
    const int32_t o0 = net.Node(0, 100), o1 = net.Node(100, 100), o2 = net.Node(100, 0);  // outline 0-1-2
    const int32_t far = net.Node(300, 100), mid = net.Node(50, 150), low = net.Node(50, 50);
    const int32_t left = net.Node(-100, 100), farther = net.Node(400, 100);
    for (const HyperKernel kernel : kKernels) {
        SCOPED_TRACE(Name(kernel));
        Walk walk(net, 0, {o0, o2, o0}, kernel);
        ASSERT_TRUE(walk.walk.AppendOutline(o1));
        ASSERT_TRUE(walk.walk.AppendOutline(o2));
        auto outline = [&](int32_t p, int32_t q, bool strict, bool not_last = true) {
            return walk.walk.OutlineCrossed(net.P(p), net.P(q), strict, not_last);
        };
        EXPECT_TRUE(outline(o0, o1, false));   // equal to an outline segment: always counts
        EXPECT_FALSE(outline(o1, o0, false));  // reversed: shares its ends
        EXPECT_FALSE(outline(o1, mid, false)); // leaves the outline at a shared end
        EXPECT_TRUE(outline(mid, low, false)); // crosses segment 0-1
        EXPECT_TRUE(outline(far, farther, false));  // on the line of 0-1, far apart
        EXPECT_FALSE(outline(mid, low, false, false));         // the last walk skips segment 0-1
        EXPECT_TRUE(outline(left, far, false));                // overlaps 0-1 along its line
        // Radius steps: only a segment ending at the step's start is let off.
        EXPECT_FALSE(outline(o2, low, true));  // segment 1-2 ends at o2
        EXPECT_TRUE(outline(o1, mid, true));   // segment 1-2 starts at o1 and is met there
        EXPECT_TRUE(outline(o0, o1, true));

        // The walk: its own segments, then the join from the outline's end.
        IntList path;
        walk.walk.ClearPath(&path);
        ASSERT_TRUE(walk.walk.PushPath(&path, mid));
        ASSERT_TRUE(walk.walk.PushPath(&path, low));
        auto walked = [&](int32_t p, int32_t q, bool strict) {
            return walk.walk.PathCrossed(net.P(p), net.P(q), strict, path);
        };
        EXPECT_TRUE(walked(mid, low, false));   // equal to the walk's segment
        EXPECT_FALSE(walked(low, mid, false));  // reversed
        EXPECT_TRUE(walked(o1, o0, false));     // crosses the walk's segment
        EXPECT_TRUE(walked(o2, mid, false));    // equal to the join o2 -> mid
        EXPECT_FALSE(walked(mid, o2, false));
        // Radius steps count a walk segment that starts at the step's start (they
        // meet there), neighbour steps do not.
        EXPECT_TRUE(walked(mid, far, true));
        EXPECT_FALSE(walked(mid, far, false));
        EXPECT_TRUE(walked(o1, o0, true));
    }
}

TEST_F(HyperPolygonTest, CrossedRoadsEndsBecomeCandidatesOfTheSameStep) {
    HandNetwork net;
    const int32_t here = net.Node(0, 0), beyond = net.Node(100, 0);
    const int32_t p = net.Node(50, -30), q = net.Node(50, 30);  // a road between here and beyond
    net.Link(p, q);
    net.Link(here, beyond);  // not within: beyond is out of range, so the road is not a within link
    net.SetCost(beyond, 5);
    const int32_t start = net.Node(-100, 0);
    for (const HyperKernel kernel : kKernels) {
        SCOPED_TRACE(Name(kernel));
        Walk walk(net, 10, {start, here, start}, kernel);
        IntList candidates, path;
        ASSERT_TRUE(candidates.Reserve(2));
        candidates.Push(beyond);
        const int32_t chosen =
            walk.walk.SelectNextNode(false, &candidates, path, {1.0, 0.0}, start, here, true);
        ASSERT_EQ(candidates.size(), 3);
        EXPECT_EQ(candidates[1], p);
        EXPECT_EQ(candidates[2], q);
        // q lies left of start -> here (the outside of a clockwise ring) and wins.
        EXPECT_EQ(chosen, q);
    }
}

TEST_F(HyperPolygonTest, SharpestLeftTurnWinsElseTheStraightest) {
    HandNetwork net;
    const int32_t prev = net.Node(-10, 0), here = net.Node(0, 0);
    const int32_t ahead = net.Node(10, 1), soft_left = net.Node(10, 10), sharp_left = net.Node(-5, 10);
    const int32_t right = net.Node(10, -10), slight_right = net.Node(10, -1);
    for (const HyperKernel kernel : kKernels) {
        SCOPED_TRACE(Name(kernel));
        Walk walk(net, 0, {prev, here, prev}, kernel);
        IntList path;
        auto choose = [&](std::vector<int32_t> list) {
            IntList candidates;
            EXPECT_TRUE(candidates.Reserve(8));
            for (const int32_t c : list) candidates.Push(c);
            return walk.walk.SelectNextNode(false, &candidates, path, {1.0, 0.0}, prev, here, true);
        };
        EXPECT_EQ(choose({ahead, soft_left, sharp_left, right}), sharp_left);
        EXPECT_EQ(choose({right, slight_right}), slight_right);  // no left: the straightest
        EXPECT_EQ(choose({}), -1);
    }
}

// The walk's own limits: a radius step never lands on a later hull vertex,
// radius walks stop after 30 s, and a walk that reaches n nodes fails.
TEST_F(HyperPolygonTest, OnlyANeighbourStepMayReachALaterHullVertex) {
    for (const HyperKernel kernel : kKernels) {
        SCOPED_TRACE(Name(kernel));
        HandNetwork net;
        // From a0 to a1; b, the next anchor but one, lies close to a0 and
        // straighter ahead than a1.
        const int32_t a0 = net.Node(0, 100), a1 = net.Node(100, 0), b = net.Node(20, 90);
        {
            Walk walk(net, 0, {a0, a1, b, a0}, kernel);
            IntList path;
            EXPECT_EQ(walk.walk.MakeOnePath(0, 6, &path), 0);  // b wins every radius try and is refused
        }
        {
            Walk walk(net, 0, {a0, a1, a0}, kernel);  // b is no anchor
            IntList path;
            ASSERT_GE(walk.walk.MakeOnePath(0, 6, &path), 1);
            EXPECT_EQ(path[0], b);
        }
        net.Link(a0, b);
        {
            Walk walk(net, 0, {a0, a1, b, a0}, kernel);
            IntList path;
            walk.walk.MakeOnePath(0, 0, &path);
            ASSERT_GE(path.size(), 1);
            EXPECT_EQ(path[0], b);  // along the road
        }
    }
}

// A clock that runs 10,001 ms each time it is read.
class RunningClock : public plat::ManualClock {
public:
    RunningClock() : plat::ManualClock(SYSTEMTIME{2026, 12, 6, 12, 0, 0, 0, 0}) {}
    uint64_t Ticks() override {
        Advance(10001);
        return plat::ManualClock::Ticks();
    }
};

TEST_F(HyperPolygonTest, RadiusWalksStopAfterThirtySeconds) {
    for (const HyperKernel kernel : kKernels) {
        SCOPED_TRACE(Name(kernel));
        HandNetwork net;
        // A chain of nodes 11 apart from a0 to a1, no roads: the radius walk of
        // variant 1 (radii 7.1, 10, 14.1 for an edge of 100) needs three tries a step.
        // The chain zigzags: steps on one line would meet the walk's earlier ones.
        const int32_t a0 = net.Node(0, 0);
        for (int32_t k = 1; k < 10; ++k) net.Node(11 * k, 3 * (k % 2));
        const int32_t a1 = net.Node(100, 0), a2 = net.Node(50, -100);
        Walk walk(net, 0, {a0, a1, a2, a0}, kernel);
        IntList path;
        EXPECT_EQ(walk.walk.MakeOnePath(0, 1, &path), 10);  // the real clock stands still meanwhile
        RunningClock clock;
        plat::SetClockForTest(&clock);
        const int32_t timed = walk.walk.MakeOnePath(0, 1, &path);
        plat::SetClockForTest(nullptr);
        EXPECT_EQ(timed, 0);  // the third try of the first step would come after 30,003 ms
    }
}

TEST_F(HyperPolygonTest, AWalkThatReachesTheNodeCountFails) {
    for (const HyperKernel kernel : kKernels) {
        SCOPED_TRACE(Name(kernel));
        HandNetwork net;
        // A star of dead ends at the start: the walk tours them, each road once
        // each way, and never finds the far target.
        const int32_t s = net.Node(0, 0);
        for (const auto &[x, y] : {std::pair{0, 10}, {10, 0}, {0, -10}, {-10, 0}, {7, 7}, {-7, -7}}) {
            net.Link(s, net.Node(x, y));
        }
        const int32_t t = net.Node(100000, 0);
        Walk walk(net, 0, {s, t, s}, kernel);
        IntList path;
        EXPECT_EQ(walk.walk.MakeOnePath(0, 0, &path), 0);
        EXPECT_EQ(path.size(), net.Nodes());  // it stopped at the cap
    }
}

TEST_F(HyperPolygonTest, ReshapeDropsAnInnerLoop) {
    HandNetwork net;
    // A clockwise ring top -> east -> south -> west -> top with an inner loop at
    // east (east -> in1 -> in2 -> east) inside the ring.
    const int32_t top = net.Node(0, 100), east = net.Node(100, 0), south = net.Node(0, -100), west = net.Node(-100, 0);
    const int32_t in1 = net.Node(20, 10), in2 = net.Node(20, -10);
    const std::vector<int32_t> sequence = {top, east, in1, in2, east, south, west, top};
    for (const HyperKernel kernel : kKernels) {
        SCOPED_TRACE(Name(kernel));
        std::vector<int32_t> s = sequence;
        ASSERT_TRUE(GDP_SUB2_ReshapeTheResult(net.Object(), &s, kernel));
        EXPECT_EQ(s, (std::vector<int32_t>{top, east, south, west, top}));
    }
    // A figure eight through one node, re-traced along its outside.
    const int32_t hub = net.Node(0, 0), ne = net.Node(50, 50), se = net.Node(50, -50), sw = net.Node(-50, -50),
                  nw = net.Node(-50, 50);
    const std::vector<int32_t> eight = {nw, ne, hub, se, sw, hub, nw};
    for (const HyperKernel kernel : kKernels) {
        std::vector<int32_t> s = eight;
        ASSERT_TRUE(GDP_SUB2_ReshapeTheResult(net.Object(), &s, kernel));
        EXPECT_EQ(s.front(), nw);
        EXPECT_EQ(s.back(), nw);
        EXPECT_EQ(s.size(), eight.size());
    }
}

TEST_F(HyperPolygonTest, ReshapeWithoutMemoryKeepsTheSequence) {
    HandNetwork net;
    const int32_t a = net.Node(0, 10), b = net.Node(10, 0), c = net.Node(0, -10);
    std::vector<int32_t> s = {a, b, c, a};
    plat::FailNextAllocationsForTest(1);
    EXPECT_FALSE(GDP_SUB2_ReshapeTheResult(net.Object(), &s, HyperKernel::kLiteral));
    EXPECT_EQ(s, (std::vector<int32_t>{a, b, c, a}));
    const auto boxes = plat::uitest::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't allocate the result link buffer !");
    EXPECT_EQ(boxes[0].caption, "Memory Error in GDP_SUB2_ReshapeTheResult");
}

// A 7 x 9 grid of roads with a notch cut into its east side (x >= 3 on rows
// 3-5): 51 nodes, each costing its number. The nodes are shifted a little off
// the grid lines: walks refuse steps on the line of their earlier steps.
struct NotchedGrid {
    HandNetwork net;
    int32_t at[9][7];
    NotchedGrid() {
        for (int32_t y = 0; y < 9; ++y) {
            for (int32_t x = 0; x < 7; ++x) {
                const int32_t jitter_x = (x * 37 + y * 11) % 23, jitter_y = (x * 17 + y * 29) % 19;
                at[y][x] = InNotch(x, y) ? -1 : net.Node(1000 * x + jitter_x, 1000 * y + jitter_y, net.Nodes());
            }
        }
        for (int32_t y = 0; y < 9; ++y) {
            for (int32_t x = 0; x < 7; ++x) {
                if (at[y][x] < 0) continue;
                if (x + 1 < 7 && at[y][x + 1] >= 0) net.Link(at[y][x], at[y][x + 1]);
                if (y + 1 < 9 && at[y + 1][x] >= 0) net.Link(at[y][x], at[y + 1][x]);
            }
        }
    }
    static bool InNotch(int32_t x, int32_t y) { return x >= 3 && y >= 3 && y <= 5; }
    // An outline vertex on the notch's floor (x = 2, rows 3-5).
    bool IntoNotch(const std::vector<double> &xy, int32_t count) {
        for (int32_t k = 0; k < count; ++k) {
            for (int32_t y = 3; y <= 5; ++y) {
                if (xy[2 * k] == net.X(at[y][2]) && xy[2 * k + 1] == net.Y(at[y][2])) return true;
            }
        }
        return false;
    }
};

TEST_F(HyperPolygonTest, MakerFollowsTheRoadsFromFiftyOneNodesOn) {
    for (const HyperKernel kernel : kKernels) {
        SCOPED_TRACE(Name(kernel));
        NotchedGrid grid;
        const LibObject *o = grid.net.Object();
        std::vector<double> hull(2 * 60, -1.0), hyper(2 * 200, -1.0);
        int32_t hull_count = 60, hyper_count = 200;
        // Costs are the node numbers: range 49 holds 50 nodes, range 50 all 51.
        ASSERT_EQ(MakeHyperPolygon(o, grid.net.Nodes(), grid.net.Links(), grid.net, 49, &hull_count, hull.data(), kernel), 1);
        ASSERT_EQ(MakeHyperPolygon(o, grid.net.Nodes(), grid.net.Links(), grid.net, 50, &hyper_count, hyper.data(), kernel),
                  1);
        EXPECT_FALSE(grid.IntoNotch(hull, hull_count));
        EXPECT_TRUE(grid.IntoNotch(hyper, hyper_count));
    }
}

TEST_F(HyperPolygonTest, MakerRefusesAnOutlineLongerThanTheRoom) {
    NotchedGrid grid;
    const LibObject *o = grid.net.Object();
    std::vector<double> xy(400, -1.0);
    int32_t count = 200;
    ASSERT_EQ(MakeHyperPolygon(o, grid.net.Nodes(), grid.net.Links(), grid.net, 50, &count, xy.data()), 1);
    for (const int32_t range : {50, 10}) {  // the hyper outline and the hull
        int32_t small = range == 50 ? count - 1 : 2;
        std::vector<double> untouched(400, -7.0);
        EXPECT_EQ(MakeHyperPolygon(o, grid.net.Nodes(), grid.net.Links(), grid.net, range, &small, untouched.data()), 0);
        EXPECT_EQ(small, range == 50 ? count - 1 : 2);
        EXPECT_EQ(untouched, std::vector<double>(400, -7.0));
    }
}

TEST_F(HyperPolygonTest, MakerFailuresAndMessages) {
    NotchedGrid grid;
    std::vector<double> xy(400, -1.0);
    int32_t count = 200;
    // No object or an unloaded one: 0 without a message.
    EXPECT_EQ(MakeHyperPolygon(nullptr, 51, 0, grid.net, 50, &count, xy.data()), 0);
    LibObject unloaded{};
    EXPECT_EQ(MakeHyperPolygon(&unloaded, 51, 0, grid.net, 50, &count, xy.data()), 0);
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
    // Nothing within range asks for zero bytes.
    const LibObject *o = grid.net.Object();
    EXPECT_EQ(MakeHyperPolygon(o, grid.net.Nodes(), grid.net.Links(), grid.net, -1, &count, xy.data()), 0);
    auto boxes = plat::uitest::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't allocate the memory for the internal node / linkg codes (N=0,L=0)");
    EXPECT_EQ(boxes[0].caption, "Memory Error in PLGN_MakeHyperPolygon");
    EXPECT_EQ(boxes[0].style, plat::MB_ICONSTOP | plat::MB_TASKMODAL);
    EXPECT_EQ(count, 200);
    // The walk's lists cannot be had: the hull of the within nodes instead.
    plat::uitest::ClearDialogJournals();
    std::vector<double> hull(400, -1.0);
    int32_t hull_count = 200;
    FailPolygonBlockForTest(2);  // after the within nodes and links
    ASSERT_EQ(MakeHyperPolygon(o, grid.net.Nodes(), grid.net.Links(), grid.net, 50, &hull_count, hull.data()), 1);
    FailPolygonBlockForTest(-1);
    boxes = plat::uitest::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Can't allocate the temporary code memory!");
    EXPECT_EQ(boxes[0].caption, "Memory Error in PLGN_CalcHyperPolygon");
    EXPECT_FALSE(grid.IntoNotch(hull, hull_count));
    EXPECT_GE(hull_count, 4);
}

}  // namespace
}  // namespace kvr::hyper
