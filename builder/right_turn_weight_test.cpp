/*
 * Tests the right-turn weight step against the pairwise MM_IsRightTurn test. The fixture writes a
 * TurnNetwork's nodes, slots, draw records and optional shape files into the test folder and reads
 * the weight file back. PairByPair gives the expected bits by calling MM_IsRightTurn for every
 * slot pair, and Main gives MM_RightTurnWeightMain's bits directly on the in-memory arrays. The
 * cases cover a three-way junction, builds without shapes, mixed edge cases read in memory and
 * file mode, missing inputs with their exact messages, short draw files, and a generated network
 * built through Path Two.
 */
#include "builder/right_turn_weight.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/builder_test.h"
#include "builder/jobs.h"
#include "roadnet/right_turn.h"
#include "testing/turn_network.h"
#include "testing/netgen.h"

namespace kvr::test {
namespace {

constexpr ShapePoint kAt{139000000, 35000000};
constexpr ShapePoint kElsewhere{139100000, 35100000};

using Weights = std::vector<RtWeight>;

// The slot bytes as a vector, so a failing EXPECT_EQ prints each byte.
std::vector<uint8_t> Bytes(const RtWeight &w) { return std::vector<uint8_t>(w.from, w.from + kSlotCount); }

class RightTurnWeightTest : public BuilderTest {
protected:
    // with_shapes false leaves out the shape files, sending the step down its no-shape path.
    void WriteNetwork(bool with_shapes = true) {
        WriteRecords(kMapCalcFile, net_.nodes);
        WriteRecords(kNodeLinkIndexFile, net_.slots);
        WriteRecords(kMapDrawFile, net_.DrawMaps());
        if (with_shapes) {
            // An ASSERT here returns only from this helper, and the calling test goes on after the
            // failure is recorded.
            ASSERT_TRUE(WriteShapeFiles(folder_, net_.shapes));
        }
    }
    Weights Written() { return ReadRecords<RtWeight>(kRtWeightFile); }

    // The weights by the single right-turn test, pair by pair.
    Weights PairByPair(const ShapeState *shapes) {
        const TurnLimits limits = ReadTurnLimits(folder_.c_str());
        Weights out(net_.nodes.size());
        const auto nodes = static_cast<int32_t>(net_.nodes.size());
        for (int32_t a = 0; a < nodes; ++a) {
            std::memset(&out[a], 0, sizeof out[a]);
            const CalcNode &node = net_.nodes[a];
            int used = 0;
            while (used < kSlotCount && node.neighbour[used] != -1) ++used;
            // Nodes with at most two used slots stay zero, as in Main.
            if (used <= 2) continue;
            for (int s = 0; s < used; ++s)
                for (int t = 0; t < used; ++t)
                    if (MM_IsRightTurn(node.neighbour[s], a, node.neighbour[t], limits.cosRight, limits.cosLeft, nodes,
                                       net_.nodes.data(), net_.slots.data(), static_cast<int32_t>(net_.codes.size()),
                                       nullptr, net_.codes.data(), shapes))
                        out[a].from[s] |= static_cast<uint8_t>(0x80u >> t);
        }
        return out;
    }
    Weights Main(const ShapeState *shapes) {
        Weights out(net_.nodes.size());
        // MM_RightTurnWeightMain always returns 1, so any other value fails the test here.
        EXPECT_EQ(MM_RightTurnWeightMain(static_cast<int32_t>(net_.nodes.size()), net_.nodes.data(), out.data(),
                                         net_.slots.data(), static_cast<int32_t>(net_.codes.size()), net_.codes.data(),
                                         shapes, folder_.c_str()),
                  1);
        return out;
    }

    TurnNetwork net_;
};

// Arms east, south and west of the node.
constexpr int32_t kT = 0;

TEST_F(RightTurnWeightTest, JunctionOfThreeAndATurnOfTwo) {
    ASSERT_EQ(net_.AddNode(kAt, {{1000, 0}, {0, -1000, true}, {-1000, 0}}), kT);
    // A node of two slots is skipped by Main, so even this sharp turn leaves its bytes 0.
    net_.AddNode(kElsewhere, {{1000, 0}, {1000, 10}});  // a sharp turn at a node of two slots
    WriteNetwork();

    ASSERT_EQ(MM_CreateRightTurnWeight(nullptr, ini_.c_str()), 1);
    // 8 bytes per node.
    EXPECT_EQ(Size(kRtWeightFile), 8 * net_.nodes.size());
    Weights w = Written();
    ASSERT_EQ(w.size(), net_.nodes.size());
    // From the east only the turn back; from the south right into the east and
    // back; from the west right into the south and back.
    EXPECT_EQ(Bytes(w[kT]), (std::vector<uint8_t>{0x80, 0xC0, 0x60, 0, 0, 0, 0, 0}));
    for (size_t n = 0; n < w.size(); ++n)
        EXPECT_EQ(Bytes(w[n]), n == kT ? Bytes(w[kT]) : std::vector<uint8_t>(8, 0)) << n;  // the sharp node too
    EXPECT_TRUE(LogHas(" *** Creating Right Turn Weight : Memory Operation *** "));
    EXPECT_TRUE(LogHas(" *** Creating Right Turn Weight : End OK *** "));

    // Right turns of exactly 90 degrees stop counting beyond a 90-degree limit.
    WriteLinkDef(kCodeLength14, "[ROADFLAG]\r\nRTWEIGHT_RIGHT=91\r\n");
    ASSERT_EQ(MM_CreateRightTurnWeight(nullptr, ini_.c_str()), 1);
    // Only the turn-back bits remain: 0x80, 0x40 and 0x20 are slots 0, 1 and 2 into themselves.
    EXPECT_EQ(Bytes(Written()[kT]), (std::vector<uint8_t>{0x80, 0x40, 0x20, 0, 0, 0, 0, 0}));
}

TEST_F(RightTurnWeightTest, WithoutShapesNoWeightsStay) {
    net_.AddNode(kAt, {{1000, 0}, {0, -1000}, {-1000, 0}});
    WriteNetwork(false);
    ASSERT_EQ(MM_CreateRightTurnWeight(nullptr, ini_.c_str()), 1);
    EXPECT_FALSE(Exists(kRtWeightFile));
    // No shape files means file mode.
    EXPECT_EQ(MM_SUB_IsMemoryOperation(ini_.c_str()), 0);

    // Weights of an earlier build with shapes are removed.
    weq::test::WriteText(folder_ + "/" + kRtWeightFile, std::string(8 * net_.nodes.size(), '\x80'));
    ASSERT_EQ(MM_CreateRightTurnWeight(nullptr, ini_.c_str()), 1);
    EXPECT_FALSE(Exists(kRtWeightFile));
}

// A mixed network: crossings on diagonals and on the grid, parallel links to one
// neighbour, a link without shape, shapes longer than 2048 points, shapes that do
// not meet, and a slot whose link number lies beyond mapdraw.dat.
void AddMixedNodes(TurnNetwork *net) {
    // The two AddParallel calls below make the parallel links the comment above names, which
    // exercise Main's reuse of an earlier slot's ends.
    net->AddNode(kAt, {{1000, 1000}, {1000, -1000, true}, {-1000, -1000}, {-1000, 1000, true}});
    net->AddNode(kAt, {{1000, 0}, {0, 1000}, {-1000, 0, true}, {0, -1000}, {700, -300}});
    const int32_t parallel = net->AddNode(kAt, {{1000, 0}, {-1000, 10}, {30, 1000, true}});
    net->AddParallel(parallel, 0, kAt, {0, -1000});
    net->AddParallel(parallel, 1, kAt, {10, 1000});
    const int32_t no_shape = net->AddNode(kAt, {{1000, 0}, {0, -1000}, {-1000, 0}});
    // Clearing slot 1's points gives the link without shape.
    net->ShapeOf(no_shape, 1).points.clear();
    // The fourth values straddle 2048 points, as the comment above describes.
    net->AddNode(kAt, {{-10, -10, true, 3000}, {10, -10, false, 2049}, {10, 10, true, 2048}, {-7, 9}});
    const int32_t apart = net->AddNode(kAt, {{1000, 0}, {0, -1000}, {-1000, 0}});
    // Moving every point of slot 2's shape by 3 in y keeps its ends from meeting the node's other
    // shapes.
    for (ShapePoint &p : net->ShapeOf(apart, 2).points) p.y += 3;
    const int32_t beyond = net->AddNode(kAt, {{1000, 0}, {0, -1000}, {-1000, 0}});
    // A link number far beyond the draw records, which Main treats as a link without shape.
    net->slots[beyond].link[1] = 1000000;
}

TEST_F(RightTurnWeightTest, SameAsTheSingleTestFromMemoryAndFromFile) {
    AddMixedNodes(&net_);
    WriteNetwork();
    ShapeState memory{}, file{};
    ASSERT_EQ(SHAPE_OpenShape(&memory, folder_.c_str(), 1), 1);
    ASSERT_EQ(SHAPE_OpenShape(&file, folder_.c_str(), 0), 1);
    // File mode holds no points in memory, so the file path of the shape reads is really used.
    ASSERT_EQ(file.points, nullptr);

    const Weights expected = PairByPair(&memory);
    int bits = 0;
    for (const RtWeight &w : expected)
        for (uint8_t b : w.from) bits += __builtin_popcount(b);
    // More than 20 set bits keeps the comparison from passing on all-zero tables.
    EXPECT_GT(bits, 20);
    const Weights from_memory = Main(&memory), from_file = Main(&file);
    for (size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(Bytes(from_memory[n]), Bytes(expected[n])) << n;
        EXPECT_EQ(Bytes(from_file[n]), Bytes(expected[n])) << n;
    }
    // A spot check that the pairwise test itself agrees in file mode.
    EXPECT_EQ(Bytes(PairByPair(&file)[1]), Bytes(expected[1]));
    // Both states are closed before the full step opens its own.
    SHAPE_CloseShape(&memory);
    SHAPE_CloseShape(&file);

    ASSERT_EQ(MM_CreateRightTurnWeight(nullptr, ini_.c_str()), 1);
    const Weights written = Written();
    ASSERT_EQ(written.size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) EXPECT_EQ(Bytes(written[n]), Bytes(expected[n])) << n;
}

TEST_F(RightTurnWeightTest, MissingNetworkFilesFailWithOneReport) {
    net_.AddNode(kAt, {{1000, 0}, {0, -1000}, {-1000, 0}});
    struct Case {
        const char *missing;
        std::string message;
    } cases[] = {
        {kMapCalcFile, "Can't find the file / allcate the memory : " + folder_ + "/" + kMapCalcFile},
        {kMapDrawFile, "Can't find the file / allcate the memory : " + folder_ + "/" + kMapDrawFile},
        {kNodeLinkIndexFile, "Can't find the file / allcate the memory : " + folder_ + "/" + kNodeLinkIndexFile},
    };
    // Each case rewrites all files and then removes one, plus any earlier output, so only that
    // file is missing.
    for (const Case &c : cases) {
        WriteNetwork();
        std::filesystem::remove(folder_ + "/" + kRtWeightFile);
        std::filesystem::remove(folder_ + "/" + c.missing);
        const size_t errors = LogCount(" *** Creating Right Turn Weight : End ERROR *** ");
        EXPECT_EQ(MM_CreateRightTurnWeight(nullptr, ini_.c_str()), 0) << c.missing;
        // Exactly one more end-error line per failure.
        EXPECT_EQ(LogCount(" *** Creating Right Turn Weight : End ERROR *** "), errors + 1) << c.missing;
        // The log holds each report as "[message][caption]".
        EXPECT_TRUE(LogHas("[" + c.message + "][Fatal Error in MM_CreateRightTurnWeight]")) << c.missing;
        EXPECT_FALSE(Exists(kRtWeightFile)) << c.missing;
    }

    // Shape files whose index was never finished cannot be opened.
    WriteNetwork();
    weq::test::WriteText(folder_ + "/" + kShapeInfoFile, "[INFORMATION]\r\nNumRec=999\r\n");
    EXPECT_EQ(MM_CreateRightTurnWeight(nullptr, ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("[Can't open the shape in " + folder_ + "][Fatal Error in MM_CreateRightTurnWeight]"));

    // The link codes alone: a missing mapdraw.dat is reported with its size unknown.
    std::filesystem::remove(folder_ + "/" + kMapDrawFile);
    double codes[4] = {};
    // Called directly, the loader reports on its own, with its own caption.
    EXPECT_EQ(MM_SUB_LoadLinkCodes(4, codes, ini_.c_str()), 0);
    EXPECT_TRUE(LogHas("[Can't open the file : " + folder_ + "/" + kMapDrawFile +
                       ", lnSize=-1][Fatal Error in MM_SUB_LoadLinkCodes]"));
}

TEST_F(RightTurnWeightTest, LinkCodesStopAtTheEndOfMapdraw) {
    net_.AddNode(kAt, {{1000, 0}, {0, -1000}, {-1000, 0}});
    WriteNetwork();
    // -1.0 marks entries the loader must not touch.
    std::vector<double> codes(6, -1.0);
    ASSERT_EQ(MM_SUB_LoadLinkCodes(6, codes.data(), ini_.c_str()), 1);
    EXPECT_EQ(codes, (std::vector<double>{net_.codes[0], net_.codes[1], net_.codes[2], -1.0, -1.0, -1.0}));
    // Reading 2 codes leaves codes[2] as the earlier call wrote it.
    ASSERT_EQ(MM_SUB_LoadLinkCodes(2, codes.data(), ini_.c_str()), 1);
    EXPECT_EQ(codes[2], net_.codes[2]);
    // With shapes and every file present, the trial allocation succeeds.
    EXPECT_EQ(MM_SUB_IsMemoryOperation(ini_.c_str()), 1);
}

// A generated network built by Path Two, then given straight shapes along its
// links and built again: the weights agree with the single test on every node.
TEST_F(RightTurnWeightTest, GeneratedNetworkWithShapes) {
    const std::string net = root_ + "/generated";
    std::filesystem::create_directories(net);
    netgen::Options options;
    options.points = 400;
    const netgen::Network network = netgen::Generate(options);
    ASSERT_TRUE(netgen::WriteWorkFiles(network, options, net));
    const std::string ini = netgen::SettingsPath(net);
    ASSERT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini.c_str()), 1);
    // The first build has no shape files, so it writes no weights.
    EXPECT_FALSE(std::filesystem::exists(net + "/" + kRtWeightFile));  // no shapes yet

    std::vector<DrawMap> draw;
    ASSERT_TRUE(netgen::ReadRecords(net + "/" + kMapDrawFile, &draw));
    std::vector<TestShape> shapes;
    for (const DrawMap &d : draw)
        if (d.code < 99000000000000.0) shapes.push_back({d.code, {{d.xA, d.yA}, {d.xB, d.yB}}});
    ASSERT_TRUE(WriteShapeFiles(net, shapes));
    // Path Two again: its last data step now writes the weights.
    ASSERT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini.c_str()), 1);

    // The built files are loaded into net_, and folder_ is pointed at the generated network so
    // that PairByPair reads that network's turn limits.
    ASSERT_TRUE(netgen::ReadRecords(net + "/" + kMapCalcFile, &net_.nodes));
    ASSERT_TRUE(netgen::ReadRecords(net + "/" + kNodeLinkIndexFile, &net_.slots));
    for (const DrawMap &d : draw) net_.codes.push_back(d.code);
    folder_ = net;
    ShapeState state{};
    ASSERT_EQ(SHAPE_OpenShape(&state, net.c_str(), 1), 1);
    const Weights expected = PairByPair(&state);
    SHAPE_CloseShape(&state);
    const Weights written = Written();
    ASSERT_EQ(written.size(), expected.size());
    int bits = 0;
    for (size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(Bytes(written[n]), Bytes(expected[n])) << n;
        for (uint8_t b : written[n].from) bits += __builtin_popcount(b);
    }
    // At least one right turn was found, so the match is not all zeros.
    EXPECT_GT(bits, 0);
}

}  // namespace
}  // namespace kvr::test
