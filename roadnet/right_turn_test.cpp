/*
 * Tests MM_IsRightTurn on small networks built around one node point. Each case adds a node with
 * two links to TurnNetwork, Open writes all the shapes to files and opens them, and Turn arrives
 * through one slot and leaves through another with the limits from the test folder's linkdef.dat.
 * The cases cover turn angles, digitising directions, the linkdef limits at their threshold,
 * unjudgeable shapes, bad indices, long shapes and duplicate slots. They also cover DrawMap
 * records against the code array, shapes in memory or in files, and the LibObject and
 * default-object entry points.
 */
#include "roadnet/right_turn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "testing/builder_test.h"
#include "roadnet/lib_object.h"
#include "testing/turn_network.h"

namespace kvr::test {
namespace {

// Every node these tests add sits at this point, and AddTurn's offsets are taken from it.
constexpr ShapePoint kAt{139000000, 35000000};

class RightTurnTest : public BuilderTest {
protected:
    void TearDown() override {
        SHAPE_CloseShape(&shapes_);
        BuilderTest::TearDown();
    }
    // All nodes must be added before this call, since the shape files are written from net_ here.
    // A points_in_memory of 0 leaves shapes_.points null, as MemoryAndFileShapesAgree checks.
    void Open(int32_t points_in_memory = 1) {
        SHAPE_CloseShape(&shapes_);
        ASSERT_TRUE(WriteShapeFiles(folder_, net_.shapes));
        ASSERT_EQ(SHAPE_OpenShape(&shapes_, folder_.c_str(), points_in_memory), 1);
    }
    // The lines go into [ROADFLAG]; an empty string leaves both keys out, so the defaults of 45
    // and 135 degrees apply.
    void SetAngles(const std::string &lines) {
        weq::test::WriteText(folder_ + "/linkdef.dat", "[ROADFLAG]\r\n" + lines + "[SYSTEM]\r\nCODELENGTH=14\r\n");
    }
    // Arriving through slot s and leaving through slot t of the node.
    int Turn(int32_t node, int s, int t, TurnLimits limits) {
        return MM_IsRightTurn(net_.Neighbour(node, s), node, net_.Neighbour(node, t), limits.cosRight, limits.cosLeft,
                              static_cast<int32_t>(net_.nodes.size()), net_.nodes.data(), net_.slots.data(),
                              static_cast<int32_t>(net_.codes.size()), nullptr, net_.codes.data(), &shapes_);
    }
    // The limits are read again at each call, so a SetAngles between calls takes effect.
    int Turn(int32_t node, int s, int t) { return Turn(node, s, t, ReadTurnLimits(folder_.c_str())); }

    TurnNetwork net_;
    ShapeState shapes_{};
};

// A node where the arrival runs along u into it and the departure along w away from it.
int32_t AddTurn(TurnNetwork *net, int32_t ux, int32_t uy, int32_t wx, int32_t wy, bool arrival_toward = true,
                bool departure_toward = false) {
    // The two flags go in as the third field of each link entry. By default the arrival is
    // digitised toward the node and the departure away from it.
    return net->AddNode(kAt, {{-ux, -uy, arrival_toward}, {wx, wy, departure_toward}});
}

struct TurnCase {
    const char *what;
    int32_t ux, uy, wx, wy;
    int right;
};

TEST_F(RightTurnTest, TurnsByAngleWithTheDefaultLimits) {
    // For right 30, u·w = 940·985 − 342·174 = 866392, and over lengths of about 1000 each this
    // gives c ≈ 0.866, above the default cosRight of about 0.707, so 0. Right 60 gives c ≈ 0.500,
    // below it, so 1. Grid left 153 gives c = −1000000/(1000·1118) ≈ −0.894, below cosLeft ≈
    // −0.707, so 1.
    const TurnCase cases[] = {
        {"straight on", 1000, 1000, 1000, 1000, 0},
        {"right 90", 1000, 1000, 1000, -1000, 1},
        {"left 90", 1000, 1000, -1000, 1000, 0},
        {"back along the arrival", 1000, 1000, -1000, -1000, 1},
        {"right 30", 940, 342, 985, -174, 0},
        {"right 60", 940, 342, 766, -643, 1},
        {"left 120", 940, 342, -766, 643, 0},
        {"left 150", 940, 342, -985, 174, 1},
        // Roads along a parallel or a meridian are judged like any other.
        {"grid: right 90", 1000, 0, 0, -1000, 1},
        {"grid: left 90", 1000, 0, 0, 1000, 0},
        {"grid: straight on", 0, 1000, 0, 1000, 0},
        {"grid: back", 0, -1000, 0, 1000, 1},
        {"grid: right 90 heading north", 0, 1000, 1000, 0, 1},
        {"grid: left 153", 1000, 0, -1000, 500, 1},
    };
    std::vector<int32_t> nodes;
    // Every node is added before Open writes the shapes.
    for (const TurnCase &c : cases) nodes.push_back(AddTurn(&net_, c.ux, c.uy, c.wx, c.wy));
    Open();
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Turn(nodes[i], 0, 1), cases[i].right) << cases[i].what;
}

// All four combinations of digitising direction must give the same answers, since JudgeTurn finds
// the meeting ends itself.
TEST_F(RightTurnTest, EitherDigitisingDirectionOfEitherShape) {
    std::vector<int32_t> right, left;
    for (bool arrival_toward : {false, true})
        for (bool departure_toward : {false, true}) {
            right.push_back(AddTurn(&net_, 1000, 1000, 1000, -1000, arrival_toward, departure_toward));
            left.push_back(AddTurn(&net_, 1000, 1000, -1000, 1000, arrival_toward, departure_toward));
        }
    Open();
    for (size_t i = 0; i < right.size(); ++i) {
        EXPECT_EQ(Turn(right[i], 0, 1), 1) << i;
        EXPECT_EQ(Turn(left[i], 0, 1), 0) << i;
    }
}

struct LimitCase {
    const char *what;
    std::string lines;
    int right90, left90, left150;
};

// Exact right angles between roads along a parallel and a meridian have a cosine
// of exactly 0, so they sit on a 90-degree limit.
TEST_F(RightTurnTest, LimitsFromLinkdefAtTheThreshold) {
    const int32_t right90 = AddTurn(&net_, 1000, 0, 0, -1000);
    const int32_t left90 = AddTurn(&net_, 1000, 0, 0, 1000);
    const int32_t left150 = AddTurn(&net_, 940, 342, -985, 174);
    Open();
    // For right 90, cos(90·π/180) is a tiny positive double, so c = 0 still passes. Right 91 moves
    // cosRight below 0, so the exact right angle no longer counts. Left 90 raises cosLeft to about
    // 0, so the left right-angle counts. Left 151 gives cosLeft ≈ −0.875, below the c ≈ −0.866 of
    // the 150-degree turn, so that turn stops counting.
    const LimitCase cases[] = {
        {"defaults", "", 1, 0, 1},
        {"right 90", "RTWEIGHT_RIGHT=90\r\n", 1, 0, 1},
        {"right 91", "RTWEIGHT_RIGHT=91\r\n", 0, 0, 1},
        {"left 90", "RTWEIGHT_LEFT=90\r\n", 1, 1, 1},
        {"left 151", "RTWEIGHT_LEFT=151\r\n", 1, 0, 0},
    };
    // SetAngles rewrites the file between cases and Turn reads it again, while the shapes stay
    // open throughout.
    for (const LimitCase &c : cases) {
        SetAngles(c.lines);
        EXPECT_EQ(Turn(right90, 0, 1), c.right90) << c.what;
        EXPECT_EQ(Turn(left90, 0, 1), c.left90) << c.what;
        EXPECT_EQ(Turn(left150, 0, 1), c.left150) << c.what;
    }
}

TEST_F(RightTurnTest, TurnsThatCannotBeJudged) {
    const int32_t single = AddTurn(&net_, 1000, 1000, 1000, -1000);
    // Only one point is left in the arrival shape, so its count is below 2.
    net_.ShapeOf(single, 0).points.resize(1);
    const int32_t no_shape = AddTurn(&net_, 1000, 1000, 1000, -1000);
    net_.ShapeOf(no_shape, 1).points.clear();
    const int32_t apart = AddTurn(&net_, 1000, 1000, 1000, -1000);
    // Shifting every departure point sideways keeps its form, but neither of its ends meets the
    // arrival any longer.
    for (ShapePoint &p : net_.ShapeOf(apart, 1).points) p.x += 5;
    const int32_t zero_end = AddTurn(&net_, 1000, 1000, 1000, -1000);
    TestShape &arrival = net_.ShapeOf(zero_end, 0);  // digitised toward the node
    // The end point is doubled, so the arrival's last segment has no length and no direction.
    arrival.points.insert(arrival.points.end() - 1, arrival.points.back());
    const int32_t good = AddTurn(&net_, 1000, 1000, 1000, -1000);
    Open();

    EXPECT_EQ(Turn(single, 0, 1), 0);
    EXPECT_EQ(Turn(no_shape, 0, 1), 0);
    EXPECT_EQ(Turn(apart, 0, 1), 0);
    EXPECT_EQ(Turn(zero_end, 0, 1), 0);
    // The same geometry without a defect is a right turn, so each 0 above comes from its defect.
    ASSERT_EQ(Turn(good, 0, 1), 1);

    const TurnLimits limits = ReadTurnLimits(folder_.c_str());
    auto turn = [&](int32_t from, int32_t at, int32_t to, int32_t node_count, int32_t link_count) {
        return MM_IsRightTurn(from, at, to, limits.cosRight, limits.cosLeft, node_count, net_.nodes.data(),
                              net_.slots.data(), link_count, nullptr, net_.codes.data(), &shapes_);
    };
    const auto nodes = static_cast<int32_t>(net_.nodes.size());
    const auto links = static_cast<int32_t>(net_.codes.size());
    const int32_t from = net_.Neighbour(good, 0), to = net_.Neighbour(good, 1);
    EXPECT_EQ(turn(from, good, to, nodes, links), 1);
    EXPECT_EQ(turn(from + 100, good, to, nodes, links), 0) << "not a neighbour";
    EXPECT_EQ(turn(from, good, -1, nodes, links), 0) << "empty slot";
    EXPECT_EQ(turn(from, nodes, to, nodes, links), 0) << "node beyond the count";
    EXPECT_EQ(turn(from, -1, to, nodes, links), 0) << "negative node";
    // A node count equal to good puts good out of range.
    EXPECT_EQ(turn(from, good, to, good, links), 0) << "count below the node";
    // A link count equal to the departure link's own number puts that link out of range.
    EXPECT_EQ(turn(from, good, to, nodes, net_.slots[good].link[1]), 0) << "link beyond the code count";
    // This case runs last because it spoils good's departure slot.
    net_.slots[good].link[1] = -7;
    EXPECT_EQ(turn(from, good, to, nodes, links), 0) << "negative link";
}

TEST_F(RightTurnTest, TrueEndsOfLongShapes) {
    // The arrival shape ends at the node after 3000 points; the departure shape
    // begins there with 5000.
    const int32_t node = net_.AddNode(kAt, {{-10, -10, true, 3000}, {10, -10, false, 5000}});
    const int32_t reversed = net_.AddNode(kAt, {{-10, -10, false, 3000}, {10, -10, true, 5000}});
    Open();
    EXPECT_EQ(Turn(node, 0, 1), 1);
    EXPECT_EQ(Turn(node, 1, 0), 0);  // arriving from the south-east and leaving south-west: a left turn
    EXPECT_EQ(Turn(reversed, 0, 1), 1);
    const EndSegments ends = ReadLinkEnds(net_.codes[net_.slots[node].link[0]], &shapes_);
    // The whole count and the true last point show that the shape was not cut at 2048 points.
    EXPECT_EQ(ends.count, 3000);
    EXPECT_EQ(ends.last.x, kAt.x);
    EXPECT_EQ(ends.last.y, kAt.y);
}

TEST_F(RightTurnTest, FirstSlotTowardANeighbourIsTaken) {
    // Slot 2 reaches the same neighbour as slot 0 over a link that would make the
    // turn from slot 1 a right turn; slot 0's link makes it straight on.
    const int32_t node = net_.AddNode(kAt, {{1000, 0}, {-1000, 0, true}});
    net_.AddParallel(node, 0, kAt, {0, -1000});
    Open();
    // Both calls take slot 0's link for the neighbour shared by slots 0 and 2, so both turns are
    // straight on.
    EXPECT_EQ(Turn(node, 1, 0), 0);
    EXPECT_EQ(Turn(node, 1, 2), 0);
}

TEST_F(RightTurnTest, DrawMapRecordsOrTheCodeArray) {
    const int32_t node = AddTurn(&net_, 1000, 1000, 1000, -1000);
    Open();
    const TurnLimits limits = ReadTurnLimits(folder_.c_str());
    std::vector<DrawMap> draw = net_.DrawMaps();
    const auto nodes = static_cast<int32_t>(net_.nodes.size());
    const auto links = static_cast<int32_t>(draw.size());
    const int32_t from = net_.Neighbour(node, 0), to = net_.Neighbour(node, 1);
    EXPECT_EQ(MM_IsRightTurn(from, node, to, limits.cosRight, limits.cosLeft, nodes, net_.nodes.data(),
                             net_.slots.data(), links, draw.data(), nullptr, &shapes_),
              1);
    // The records win over the code array when both are given.
    std::vector<double> wrong(net_.codes.size(), 99000000000000.0);
    EXPECT_EQ(MM_IsRightTurn(from, node, to, limits.cosRight, limits.cosLeft, nodes, net_.nodes.data(),
                             net_.slots.data(), links, draw.data(), wrong.data(), &shapes_),
              1);
    // With draw_map null the wrong codes are used, and the answer is 0.
    EXPECT_EQ(MM_IsRightTurn(from, node, to, limits.cosRight, limits.cosLeft, nodes, net_.nodes.data(),
                             net_.slots.data(), links, nullptr, wrong.data(), &shapes_),
              0);
}

TEST_F(RightTurnTest, MemoryAndFileShapesAgree) {
    // The 2500 points also exceed the first read's size, in both storage modes.
    const int32_t right = net_.AddNode(kAt, {{-10, -10, true, 2500}, {10, -10}});
    const int32_t left = AddTurn(&net_, 1000, 1000, -1000, 1000);
    Open(1);
    const int memory[] = {Turn(right, 0, 1), Turn(left, 0, 1)};
    Open(0);
    // The points are not held in memory, so the second pair of answers comes from the files.
    ASSERT_EQ(shapes_.points, nullptr);
    EXPECT_EQ(Turn(right, 0, 1), memory[0]);
    EXPECT_EQ(Turn(left, 0, 1), memory[1]);
    EXPECT_EQ(memory[0], 1);
    EXPECT_EQ(memory[1], 0);
}

TEST_F(RightTurnTest, OnALibraryObject) {
    const int32_t node = AddTurn(&net_, 1000, 0, 0, -1000);
    Open();
    LibObject *o = KVR50_ADMN_CreateLibObject();
    ASSERT_NE(o, nullptr);
    const int32_t from = net_.Neighbour(node, 0), to = net_.Neighbour(node, 1);

    // Without the whole network in memory (as after a load without the node-link index).
    EXPECT_EQ(MM_IsRightTurnInt(o, from, node, to), 0);
    EXPECT_TRUE(LogHas("[The LoadNetwork is not loaded (FULL)][Error in MM_IsRightTurnInt]"));
    EXPECT_EQ(MM_IsRightTurnInt(nullptr, from, node, to), 0);

    std::vector<DrawMap> draw = net_.DrawMaps();
    std::snprintf(o->szWorkDir, sizeof o->szWorkDir, "%s", folder_.c_str());
    // Both counts and every array that MM_IsRightTurnInt checks must be set; lpReverseCalcNode is
    // checked but not passed on.
    o->lnCalcNode = o->lnNodeLinkIndex = static_cast<int32_t>(net_.nodes.size());
    o->lpCalcNode = o->lpReverseCalcNode = net_.nodes.data();
    o->lpNodeLinkIndex = net_.slots.data();
    o->lnDrawMap = static_cast<int32_t>(draw.size());
    o->lpDrawMap = draw.data();
    o->lpShape = &shapes_;
    EXPECT_EQ(MM_IsRightTurnInt(o, from, node, to), 1);
    // The limits are read again at every call.
    SetAngles("RTWEIGHT_RIGHT=91\r\n");
    EXPECT_EQ(MM_IsRightTurnInt(o, from, node, to), 0);
    SetAngles("");
    EXPECT_EQ(MM_IsRightTurnInt(o, from, node, to), 1);
    // The smaller of the two counts is the one used, so a node-link count equal to node rules the
    // node out.
    o->lnNodeLinkIndex = node;  // the node's slot links are not in memory
    EXPECT_EQ(MM_IsRightTurnInt(o, from, node, to), 0);

    // The arrays belong to net_, draw and shapes_, and are unhooked before the object is deleted.
    o->lnCalcNode = o->lnNodeLinkIndex = o->lnDrawMap = 0;
    o->lpCalcNode = o->lpReverseCalcNode = nullptr;
    o->lpNodeLinkIndex = nullptr;
    o->lpDrawMap = nullptr;
    o->lpShape = nullptr;
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

TEST_F(RightTurnTest, ThroughTheDefaultObject) {
    const int32_t node = AddTurn(&net_, 1000, 0, 0, -1000);
    Open();
    const int32_t from = net_.Neighbour(node, 0), to = net_.Neighbour(node, 1);
    // No default object yet: the export makes one, and with nothing loaded it
    // reports and answers "no turn".
    EXPECT_EQ(KVR_DDIJ_IsRightTurnInt(from, node, to), 0);
    LibObject *o = KVR_DDIJ_GetDijHandle();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(KVR_DDIJ_GetDijHandle(), o) << "the handle is the default object, kept";
    // Initialize keeps the default object made by the first call.
    EXPECT_EQ(KVR_ADMN_Initialize(), 1);
    EXPECT_EQ(KVR_DDIJ_GetDijHandle(), o);

    std::vector<DrawMap> draw = net_.DrawMaps();
    std::snprintf(o->szWorkDir, sizeof o->szWorkDir, "%s", folder_.c_str());
    o->lnCalcNode = o->lnNodeLinkIndex = static_cast<int32_t>(net_.nodes.size());
    o->lpCalcNode = o->lpReverseCalcNode = net_.nodes.data();
    o->lpNodeLinkIndex = net_.slots.data();
    o->lnDrawMap = static_cast<int32_t>(draw.size());
    o->lpDrawMap = draw.data();
    o->lpShape = &shapes_;
    EXPECT_EQ(KVR_DDIJ_IsRightTurnInt(from, node, to), 1);
    // The reverse path arrives heading north along −w = (0, 1000) and leaves west along −u =
    // (−1000, 0). That is a 90-degree left turn with c = 0, which is not at or below cosLeft, so
    // the answer is 0.
    EXPECT_EQ(KVR_DDIJ_IsRightTurnInt(to, node, from), 0);

    o->lnCalcNode = o->lnNodeLinkIndex = o->lnDrawMap = 0;
    o->lpCalcNode = o->lpReverseCalcNode = nullptr;
    o->lpNodeLinkIndex = nullptr;
    o->lpDrawMap = nullptr;
    o->lpShape = nullptr;
    EXPECT_EQ(KVR_ADMN_Finalize(), 1);
    EXPECT_EQ(KVR_ADMN_Finalize(), 1) << "nothing left to delete";

    // Without a default object the handle is a fresh object nobody keeps.
    LibObject *loose = KVR_DDIJ_GetDijHandle();
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(KVR50_DDIJ_IsRoadNetworksLoaded(loose), 0);
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(loose), 1);
}

}  // namespace
}  // namespace kvr::test
