// The node-code hash index against the windowed search it stands in for: on random
// sorted arrays with every kind of probe, on arrays it must refuse, and through the
// code lookups of loaded, reloaded and attached networks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/node_code_index.h"
#include "roadnet/windowed_search.h"
#include "testing/generated_network.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

// The definition: the windowed search over the sorted entries.
int32_t Windowed(const std::vector<NodeIndex> &index, double code) {
    return WindowedSearch(static_cast<int32_t>(index.size()), kMemoryWindow, code, [&](int32_t i, double *out) {
        *out = index[static_cast<size_t>(i)].code;
        return true;
    });
}

// Strictly ascending codes as the builder writes them (prefecture × 10^12 + id),
// some of them with a fraction.
std::vector<NodeIndex> RandomIndex(size_t count, std::mt19937_64 &rng) {
    std::vector<NodeIndex> index;
    double code = static_cast<double>(rng() % 47 + 1) * 1e12;
    for (size_t i = 0; i < count; ++i) {
        code += static_cast<double>(rng() % 5 + 1);
        if (rng() % 17 == 0) code += 0.25;
        index.push_back(NodeIndex{code, static_cast<int32_t>(rng() % 1000000), 0});
    }
    return index;
}

std::vector<double> Probes(const std::vector<NodeIndex> &index, std::mt19937_64 &rng) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    std::vector<double> probes = {0.0, -0.0, -1.0, kInf, -kInf, std::numeric_limits<double>::quiet_NaN(), 1e300};
    for (const NodeIndex &entry : index) {
        probes.push_back(entry.code);
        if (rng() % 4 == 0) {
            probes.push_back(entry.code + 1);
            probes.push_back(entry.code - 0.5);
            probes.push_back(std::nextafter(entry.code, kInf));
        }
    }
    return probes;
}

TEST(NodeCodeIndex, FindsWhatTheWindowedSearchFinds) {
    std::mt19937_64 rng(24);
    for (const size_t count : {0, 1, 2, 3, 511, 512, 513, 1025, 20000}) {
        SCOPED_TRACE(count);
        const std::vector<NodeIndex> index = RandomIndex(count, rng);
        const auto built = NodeCodeIndex::Build(index.data(), static_cast<int32_t>(count));
        ASSERT_NE(built, nullptr);
        for (const double code : Probes(index, rng)) {
            int32_t node = -7;
            const int32_t position = Windowed(index, code);
            ASSERT_EQ(built->Find(code, &node), position) << code;
            if (position >= 0) {
                EXPECT_EQ(node, index[static_cast<size_t>(position)].node);
            }
        }
    }
}

TEST(NodeCodeIndex, ZeroAndMinusZeroAreOneCode) {
    for (const double stored : {0.0, -0.0}) {
        const std::vector<NodeIndex> index = {{-5.0, 1, 0}, {stored, 2, 0}, {7.0, 3, 0}};
        const auto built = NodeCodeIndex::Build(index.data(), 3);
        ASSERT_NE(built, nullptr);
        for (const double code : {0.0, -0.0}) {
            int32_t node = -7;
            EXPECT_EQ(Windowed(index, code), 1);
            EXPECT_EQ(built->Find(code, &node), 1);
            EXPECT_EQ(node, 2);
        }
    }
}

// Only a strictly ascending array gets an index: elsewhere the windowed search's
// answer depends on where it narrows, which a hash cannot follow.
TEST(NodeCodeIndex, RefusesArraysThatAreNotStrictlyAscending) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<NodeIndex>> cases = {
        {{1.0, 0, 0}, {1.0, 1, 0}},
        {{2.0, 0, 0}, {1.0, 1, 0}},
        {{1.0, 0, 0}, {nan, 1, 0}, {3.0, 2, 0}},
        {{-0.0, 0, 0}, {0.0, 1, 0}},
    };
    for (const auto &index : cases)
        EXPECT_EQ(NodeCodeIndex::Build(index.data(), static_cast<int32_t>(index.size())), nullptr);
}

// Lookups in runs of ascending codes, as a caller that sorted its codes asks
// them, find from the last code found onwards: runs with gaps of every width (one
// entry to past the reach), codes the array lacks among them, runs that turn
// back, and codes past either end give the windowed search's answers.
TEST(NodeCodeIndex, AscendingRunsFindWhatTheWindowedSearchFinds) {
    std::mt19937_64 rng(31);
    const std::vector<NodeIndex> index = RandomIndex(30000, rng);
    const auto count = static_cast<int32_t>(index.size());
    int32_t node = 0;
    NodeCodeLookups lookups;
    // Enough asks for the index to be made.
    for (int32_t i = 0; i < 4096; ++i) lookups.Position(index.data(), count, index[0].code, &node);
    ASSERT_NE(lookups.Position(index.data(), count, index[0].code, &node), kNoIndexAnswer);
    for (const size_t gap : {1, 2, 7, 8, 9, 15, 16, 17, 100, 1000, 4095, 4096, 4097, 9000}) {
        SCOPED_TRACE(gap);
        std::vector<double> run;
        for (size_t i = rng() % gap; i < index.size(); i += gap) {
            run.push_back(index[i].code);
            if (rng() % 5 == 0) run.push_back(index[i].code + 0.5);          // lacking, between two
            if (rng() % 50 == 0) run.push_back(index[i / 2].code);           // back
            if (rng() % 97 == 0) run.push_back(std::numeric_limits<double>::quiet_NaN());
        }
        run.push_back(index.back().code + 1);
        run.push_back(index.front().code - 1);
        for (const double code : run) {
            const int32_t position = Windowed(index, code);
            node = -7;
            ASSERT_EQ(lookups.Position(index.data(), count, code, &node), position) << code;
            if (position >= 0) {
                ASSERT_EQ(node, index[static_cast<size_t>(position)].node);
            }
        }
    }
}

class NodeCodeLookups : public RoadnetTest {};

// Every code of a loaded network and codes it lacks, asked often enough that the
// index is made, give the windowed search's node; so do they after a reload (the
// array freed and read again, perhaps at the same address) and through an object
// attached to the loaded one.
TEST_F(NodeCodeLookups, LoadedReloadedAndAttachedNetworksAnswerAsTheWindowedSearch) {
    const std::string folder = Folder("net");
    ASSERT_TRUE(BuildGeneratedNetwork(folder, 3000, 14, 9));
    LibObject *o = KVR50_ADMN_CreateLibObject();
    LibObject *attached = KVR50_ADMN_CreateLibObject();
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, folder.c_str()), 1);
    std::mt19937_64 rng(5);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1) << LogText();
        const std::vector<NodeIndex> index(o->lpNodeIndex, o->lpNodeIndex + o->lnNodeLoc);
        ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(attached, o), 1);
        for (int pass = 0; pass < 2; ++pass) {
            for (const double code : Probes(index, rng)) {
                const int32_t position = Windowed(index, code);
                const int32_t node = position < 0 ? -1 : index[static_cast<size_t>(position)].node;
                int32_t got_position = 7;
                ASSERT_EQ(DDIJ_GetInternalNodeCode(o, code, &got_position), node) << code;
                EXPECT_EQ(got_position, position);
                ASSERT_EQ(KVR50_DDIJ_GetInternalNodeCode(attached, code), node) << code;
            }
        }
        ASSERT_EQ(KVR50_ADMN_DetachRoadNetwork(attached), 1);
        DDIJ_UnloadRoadNetworks(o);
        EXPECT_EQ(DDIJ_GetInternalNodeCode(o, index[0].code, nullptr), -1) << "nothing after the unload";
    }
    KVR50_ADMN_DeleteLibObject(attached);
    KVR50_ADMN_DeleteLibObject(o);
}

}  // namespace
}  // namespace kvr::test
