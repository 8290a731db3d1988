// The indexes made from a network's arrays and the memos of the last search are
// blocks of the library object: gone with the network (a reload of another
// network on the same object answers for that network alone), shared by
// attached objects and not by copies, outside the calculation memory size, and
// safe to read from several threads at once.
#include "roadnet/derived_blocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "KVRLIB40.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/node_access.h"
#include "roadnet/range_points.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

// A grid whose codes start at `base`: two such grids of one size name their
// nodes by different codes.
TestNetwork GridWithCodes(int32_t w, int32_t h, double base) {
    TestNetwork net = GridNetwork(w, h);
    for (TestNode &node : net.nodes) node.code = node.code - 100000000000.0 + base;
    return net;
}

class DerivedBlocksTest : public RoadnetTest {
protected:
    LibObject *Loaded(const std::string &folder, uint32_t mode = 0x1000) {
        LibObject *o = KVR50_ADMN_CreateLibObject();
        EXPECT_EQ(KVR50_ADMN_SetWorkDir(o, folder.c_str()), 1);
        EXPECT_EQ(DDIJ_LoadRoadNetworks(o, mode), 1) << LogText();
        return o;
    }

    // Every node of the network found by its code, twice over (enough asks for
    // the hash index), and every code of `absent` found nowhere.
    static void ExpectCodes(const LibObject *o, const TestNetwork &net, const TestNetwork &absent) {
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 0; i < net.nodes.size(); ++i) {
                int32_t position = -9;
                const int32_t node = DDIJ_GetInternalNodeCode(o, net.nodes[i].code, &position);
                ASSERT_EQ(node, static_cast<int32_t>(i)) << net.nodes[i].code;
                EXPECT_EQ(o->lpNodeIndex[position].code, net.nodes[i].code);
            }
        for (const TestNode &node : absent.nodes) EXPECT_EQ(DDIJ_GetInternalNodeCode(o, node.code, nullptr), -1);
    }

    // Range points with links after a search from each of a few origins, as the
    // scan gives them.
    static void ExpectRangePoints(LibObject *o) {
        for (const int32_t origin : {0, o->lnCalcNode / 2, o->lnCalcNode - 1}) {
            ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o, DDIJ_GetRealNodeCode(o, origin), 0), 1);
            for (const int32_t limit : {30, 300, 3000}) {
                const int32_t count = reference::DDIJ_GetRangePoints(o, limit, 1, 0x30, 0, nullptr);
                EXPECT_GT(count, 0);
                EXPECT_EQ(DDIJ_GetRangePoints(o, limit, 1, 0x30, 0, nullptr), count) << origin << " " << limit;
            }
        }
    }
};

TEST_F(DerivedBlocksTest, GoWithTheNetworkAndAnswerForTheNextOneAlone) {
    const TestNetwork first = GridWithCodes(6, 5, 100000000000.0);
    const TestNetwork second = GridWithCodes(6, 5, 100000000100.0);  // same size, other codes
    WriteNetwork(Folder("first"), first);
    WriteNetwork(Folder("second"), second);

    LibObject *o = Loaded(Folder("first"));
    ASSERT_NE(o->lpDerived, nullptr);
    ASSERT_NE(o->lpMemos, nullptr);
    const int64_t counted = DDIJ_GetCalcMemorySize(o);
    const uint64_t empty = DerivedBlockBytes(o);
    ExpectCodes(o, first, second);
    ASSERT_NE(NodeGridOf(o), nullptr);
    ExpectRangePoints(o);
    ASSERT_NE(LinkEndsOf(o), nullptr);
    // The index, grid and link ends are held by the object, outside the sum.
    EXPECT_GT(DerivedBlockBytes(o), empty + 30 * 16);
    EXPECT_EQ(DDIJ_GetCalcMemorySize(o), counted);

    DDIJ_UnloadRoadNetworks(o);
    EXPECT_EQ(o->lpDerived, nullptr);
    EXPECT_EQ(o->lpMemos, nullptr);
    EXPECT_EQ(DerivedBlockBytes(o), 0u);
    EXPECT_EQ(DDIJ_GetCalcMemorySize(o), 0);

    ASSERT_EQ(KVR50_ADMN_SetWorkDir(o, Folder("second").c_str()), 1);
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1) << LogText();
    ExpectCodes(o, second, first);
    ExpectRangePoints(o);
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

TEST_F(DerivedBlocksTest, AttachedObjectsShareThemACopyHasItsOwn) {
    const TestNetwork net = GridNetwork(6, 5);
    WriteNetwork(Folder("net"), net);
    LibObject *source = Loaded(Folder("net"));
    LibObject *attached = KVR50_ADMN_CreateLibObject();
    LibObject *copied = KVR50_ADMN_CreateLibObject();
    ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(attached, source), 1);
    ASSERT_EQ(KVR50_ADMN_CopyRoadNetwork(copied, source), 1);

    EXPECT_EQ(attached->lpDerived, source->lpDerived);
    ASSERT_NE(copied->lpDerived, nullptr);
    EXPECT_NE(copied->lpDerived, source->lpDerived);
    // The memos are each object's own.
    for (const LibObject *o : {attached, copied}) {
        ASSERT_NE(o->lpMemos, nullptr);
        EXPECT_NE(o->lpMemos, source->lpMemos);
    }

    // An index made through the attached object is the source's.
    const uint64_t empty = DerivedBlockBytes(source);
    ExpectCodes(attached, net, TestNetwork{});
    EXPECT_GT(DerivedBlockBytes(source), empty);
    EXPECT_EQ(DerivedBlockBytes(copied), empty);

    // Slot changes of the source reach the objects reading its slots, not the copy's.
    const uint64_t shared = SlotsStamp(attached), own = SlotsStamp(copied);
    NoteSlotsChanged(source);
    EXPECT_NE(SlotsStamp(attached), shared);
    EXPECT_EQ(SlotsStamp(copied), own);

    // Each object's search is its own: a search on the copy leaves the others' notes.
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(source, DDIJ_GetRealNodeCode(source, 0), 0), 1);
    ExpectRangePoints(copied);
    ExpectRangePoints(attached);
    EXPECT_EQ(DDIJ_GetRangePoints(source, 300, 1, 0x30, 0, nullptr),
              reference::DDIJ_GetRangePoints(source, 300, 1, 0x30, 0, nullptr));

    // A detach leaves the source's blocks; the source's unload frees them.
    ASSERT_EQ(KVR50_ADMN_DetachRoadNetwork(attached), 1);
    EXPECT_EQ(attached->lpDerived, nullptr);
    ExpectCodes(source, net, TestNetwork{});
    for (LibObject *o : {copied, attached, source}) EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

// Threads look codes up (sorted runs and random ones), ask for the grid and the
// link ends, and count range points on one object at once; the first asks make
// the index while others look up.
TEST_F(DerivedBlocksTest, ThreadsReadOneObjectAtOnce) {
    const TestNetwork net = GridNetwork(40, 30);
    WriteNetwork(Folder("net"), net);
    LibObject *o = Loaded(Folder("net"));
    ASSERT_EQ(KVR50_DDIJ_CalcFullRoute(o, DDIJ_GetRealNodeCode(o, 17), 0), 1);
    const int32_t points = reference::DDIJ_GetRangePoints(o, 3000, 1, 0x30, 0, nullptr);
    ASSERT_GT(points, 0);

    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::atomic<int64_t> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 rng(static_cast<uint32_t>(t));
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < 6; ++round) {
                // Ascending codes from a gap of 1 + round * t: node.idx read front to back.
                const size_t step = 1 + static_cast<size_t>(round * t) % 7;
                for (int32_t i = 0; i < o->lnNodeLoc; i += static_cast<int32_t>(step)) {
                    int32_t position = -1;
                    const double code = o->lpNodeIndex[i].code;
                    if (DDIJ_GetInternalNodeCode(o, code, &position) != o->lpNodeIndex[i].node || position != i)
                        ++wrong;
                }
                for (int k = 0; k < 500; ++k) {
                    const auto node = static_cast<int32_t>(rng() % net.nodes.size());
                    if (DDIJ_GetInternalNodeCode(o, net.nodes[static_cast<size_t>(node)].code, nullptr) != node)
                        ++wrong;
                    if (DDIJ_GetInternalNodeCode(o, net.nodes[static_cast<size_t>(node)].code + 0.5, nullptr) != -1)
                        ++wrong;
                }
                if (NodeGridOf(o) == nullptr || LinkEndsOf(o) == nullptr) ++wrong;
                if (DDIJ_GetRangePoints(o, 3000, 1, 0x30, 0, nullptr) != points) ++wrong;
            }
        });
    }
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

}  // namespace
}  // namespace kvr::test
