// Life cycle of library objects through the exports: creation, deletion, folders,
// and one loaded network shared by attached and copied objects.
#include "roadnet/lib_object.h"  // first: the host library includes it on its own

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "KVRLIB40.h"
#include "WEQ40.h"
#include "platform/memory.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/network_access.h"
#include "roadnet/network_load.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

namespace fs = std::filesystem;

// SetUp writes a 4 by 3 grid network into the folder "net" before each test; net_ keeps it for
// comparing loaded node codes.
class LibObjectTest : public RoadnetTest {
protected:
    void SetUp() override {
        RoadnetTest::SetUp();
        net_ = GridNetwork(4, 3);
        WriteNetwork(Folder("net"), net_);
    }

    // A new object whose network folder is the test network.
    LibObject *NewObject() {
        LibObject *o = KVR50_ADMN_CreateLibObject();
        EXPECT_NE(o, nullptr);
        EXPECT_EQ(KVR50_ADMN_SetWorkDir(o, Folder("net").c_str()), 1);
        return o;
    }

    LibObject *LoadedObject(uint32_t mode) {
        LibObject *o = NewObject();
        // Checked with EXPECT, so a failed load goes on with an empty object and the later checks
        // fail instead of the test stopping here.
        EXPECT_EQ(DDIJ_LoadRoadNetworks(o, mode), 1);
        return o;
    }

    TestNetwork net_;
};

TEST_F(LibObjectTest, NewObjectIsEmptyWithTwoEmptyTemporaryFilesThatDeleteRemoves) {
    LibObject *o = KVR50_ADMN_CreateLibObject();
    ASSERT_NE(o, nullptr);
    char buffer[260] = "untouched";
    // A fresh object has an all-zero szWorkDir, so GetWorkDir returns 0 and leaves the buffer as
    // it was.
    EXPECT_EQ(KVR50_ADMN_GetWorkDir(o, buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(o->bLoaded, 0);
    EXPECT_EQ(o->lnFromNode, -1);
    const std::string route_names = o->szRouteNameFile, fares = o->szFareFile;
    EXPECT_NE(route_names, fares);
    for (const std::string &file : {route_names, fares}) {
        // Each name must start with the temp folder followed by "/kvr", be distinct from the
        // other, exist empty, and be gone after delete.
        EXPECT_EQ(file.rfind(temp_ + "/kvr", 0), 0u) << file;
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(fs::file_size(file), 0u);
    }
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
    EXPECT_FALSE(fs::exists(route_names));
    EXPECT_FALSE(fs::exists(fares));
}

// o is deleted before the loop and so stale; foreign is a zero-filled LibObject that was never
// registered; null is the third case.
TEST_F(LibObjectTest, StaleAndForeignPointersGiveTheFailureValue) {
    LibObject *o = KVR50_ADMN_CreateLibObject();
    LibObject *source = LoadedObject(0x1000);
    ASSERT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
    LibObject foreign{};
    for (LibObject *bad : {o, &foreign, static_cast<LibObject *>(nullptr)}) {
        EXPECT_EQ(KVR50_ADMN_DeleteLibObject(bad), 0);
        EXPECT_EQ(KVR50_ADMN_AttachRoadNetwork(bad, source), 0);
        // A bad pointer as the source of an attach must fail too, with the loaded source as
        // target.
        EXPECT_EQ(KVR50_ADMN_AttachRoadNetwork(source, bad), 0);
        EXPECT_EQ(KVR50_ADMN_CopyRoadNetwork(bad, source), 0);
        EXPECT_EQ(KVR50_ADMN_DetachRoadNetwork(bad), 0);
        EXPECT_EQ(KVR50_ADMN_FreeCopiedRoadNetwork(bad), 0);
        EXPECT_EQ(KVR50_ADMN_SetWorkDir(bad, "x"), 0);
        EXPECT_EQ(KVR50_ADMN_SetICWeight(bad, 5), 0);
        EXPECT_EQ(KVR50_ADMN_GetICWeight(bad), 0);
        EXPECT_EQ(KVR50_ADMN_GetErrorCode(bad), 0u);
        EXPECT_EQ(KVR50_ADMN_GetNodeNumber(bad), 0);
        EXPECT_EQ(KVR50_ADMN_IsDijTableExist(bad, nullptr), 0);
    }
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(source), 1);
}

TEST_F(LibObjectTest, FoldersAndWeights) {
    LibObject *o = KVR50_ADMN_CreateLibObject();
    char buffer[260];
    EXPECT_EQ(KVR50_ADMN_SetLocationFileName(o, "/data/user.iff"), 1);
    EXPECT_EQ(KVR50_ADMN_SetWorkDir(o, "/data/first"), 1);
    // The network folder can be set again, but the Dij work folder keeps the first one, taken only
    // while it was empty.
    EXPECT_EQ(KVR50_ADMN_SetRoadNetworkDir(o, "/data/second"), 1);
    EXPECT_EQ(KVR50_ADMN_GetRoadNetworkDir(o, buffer), 1);
    EXPECT_STREQ(buffer, "/data/second");
    EXPECT_EQ(KVR50_ADMN_GetDijWorkDir(o, buffer), 1);
    EXPECT_STREQ(buffer, "/data/first");  // taken only while empty
    EXPECT_EQ(KVR50_ADMN_GetLocationFileName(o, buffer), 1);
    EXPECT_STREQ(buffer, "/data/user.iff");
    // Setting a Dij folder also moves the location file name to location.iff under it.
    EXPECT_EQ(KVR50_ADMN_SetDijWorkDir(o, "/data/tables"), 1);
    EXPECT_EQ(KVR50_ADMN_GetLocationFileName(o, buffer), 1);
    EXPECT_STREQ(buffer, "/data/tables/location.iff");
    // Returns 0 yet still writes the linkdef.dat path under the network folder into the buffer.
    EXPECT_EQ(KVR50_ADMN_GetRoadDefFileName(o, buffer), 0);
    EXPECT_STREQ(buffer, "/data/second/linkdef.dat");

    // A folder of 300 characters is cut to 259 and a NUL.
    const std::string long_folder(300, 'a');
    // 300 characters fit the 260-byte field only as 259 characters and the NUL.
    EXPECT_EQ(KVR50_ADMN_SetWorkDir(o, long_folder.c_str()), 1);
    EXPECT_EQ(KVR50_ADMN_GetWorkDir(o, buffer), 1);
    EXPECT_EQ(std::string(buffer), long_folder.substr(0, 259));

    EXPECT_EQ(KVR50_ADMN_SetICWeight(o, 120), 1);
    EXPECT_EQ(KVR50_ADMN_SetRightTurnWeight(o, 30), 1);
    EXPECT_EQ(KVR50_ADMN_GetICWeight(o), 120);
    EXPECT_EQ(KVR50_ADMN_GetRightTurnWeight(o), 30);
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
}

TEST_F(LibObjectTest, AttachSharesTheArraysWithOwnBuffersHandlesAndTemporaryFiles) {
    LibObject *source = LoadedObject(0x1000);
    LibObject *o = KVR50_ADMN_CreateLibObject();
    const std::string own_route_names = o->szRouteNameFile;
    // An origin set on the source shows that attach resets it to -1 instead of copying 7.
    source->lnFromNode = 7;

    ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(o, source), 1);
    EXPECT_EQ(o->bLoaded, 1);
    EXPECT_EQ(o->lpSourceDs, source);
    EXPECT_EQ(o->lnFromNode, -1);
    // The object's own temporary file name survives the byte copy of the source.
    EXPECT_EQ(std::string(o->szRouteNameFile), own_route_names);
    // The network arrays are shared by pointer, while the search buffers are the object's own.
    EXPECT_EQ(o->lpCalcNode, source->lpCalcNode);
    EXPECT_EQ(o->lpNodeLoc, source->lpNodeLoc);
    EXPECT_NE(o->lpCalcBuffer, nullptr);
    EXPECT_NE(o->lpCalcBuffer, source->lpCalcBuffer);
    // The kept-open tables are reopened, never the source's descriptors.
    EXPECT_NE(o->hLinkIndex, nullptr);
    EXPECT_NE(o->hLinkIndex, source->hLinkIndex);
    EXPECT_NE(o->hNodeLinkIndex, source->hNodeLinkIndex);
    EXPECT_NE(o->hDrawMap, source->hDrawMap);

    char buffer[260];
    // The work folder comes across with the copy, so the attached object reports the source's
    // network folder.
    EXPECT_EQ(KVR50_ADMN_GetWorkDir(o, buffer), 1);
    EXPECT_EQ(std::string(buffer), Folder("net"));

    // Detaching closes only the object's own handles: the source still answers
    // from its kept-open files.
    ASSERT_EQ(KVR50_ADMN_DetachRoadNetwork(o), 1);
    EXPECT_EQ(o->bLoaded, 0);
    EXPECT_EQ(o->lpSourceDs, nullptr);
    EXPECT_EQ(o->lpCalcNode, nullptr);
    EXPECT_EQ(o->lnCalcNode, 0);
    EXPECT_EQ(o->lnNodeLoc, 0);
    EXPECT_EQ(o->lnLinkNode, 0);
    EXPECT_EQ(o->hLinkIndex, nullptr);
    // These lookups go through the source's own kept-open files, so they fail if detaching closed
    // the source's descriptors.
    EXPECT_EQ(LNK_GetRealLinkCode(source, 3), 500000000003.0);
    EXPECT_EQ(LNK_GetInternalLinkCode(source, 500000000004.0, nullptr), 4);
    NodeLinkIndex links{};
    EXPECT_EQ(LNK_ReadNodeLinkIndex(source, 0, &links), 1);

    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(source), 1);
}

// The attached object's route buffers follow the source's mode: traffic-rule
// buffers (with labels) whenever it has 0x2000, also when 0x1000 gave the
// source itself ordinary ones.
TEST_F(LibObjectTest, AttachTakesRouteBuffersByTheSourcesMode) {
    struct Case {
        uint32_t mode;
        bool source_labels, attached_labels;
    };
    // In the 0x3000 case the source has no labels, yet the attached object gets them, because
    // attach tests only the 0x2000 bit of the source's mode.
    for (const Case &c : {Case{0x1000, false, false}, Case{0x2000, true, true}, Case{0x3000, false, true}}) {
        SCOPED_TRACE(c.mode);
        LibObject *source = LoadedObject(c.mode);
        LibObject *o = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(o, source), 1);
        EXPECT_EQ(source->lpTrfLabel != nullptr, c.source_labels);
        EXPECT_EQ(o->lpTrfLabel != nullptr, c.attached_labels);
        EXPECT_NE(o->lpCalcBuffer, nullptr);
        EXPECT_NE(o->lpCalcDistance, nullptr);
        EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
        EXPECT_EQ(KVR50_ADMN_DeleteLibObject(source), 1);
    }
}

TEST_F(LibObjectTest, AttachIsRefusedForItselfAnUnloadedSourceAndACycle) {
    LibObject *o = NewObject();
    LibObject *unloaded = NewObject();
    // o is not loaded yet, so attach and copy from the never-loaded object both fail at the
    // bLoaded check.
    EXPECT_EQ(KVR50_ADMN_AttachRoadNetwork(o, unloaded), 0);
    EXPECT_EQ(KVR50_ADMN_CopyRoadNetwork(o, unloaded), 0);
    ASSERT_EQ(DDIJ_LoadRoadNetworks(o, 0x1000), 1);
    CalcNode *arrays = o->lpCalcNode;
    // Self-attach is refused before anything is released, so o keeps the same arrays and stays
    // loaded.
    EXPECT_EQ(KVR50_ADMN_AttachRoadNetwork(o, o), 0);
    EXPECT_EQ(o->lpCalcNode, arrays);
    EXPECT_EQ(o->bLoaded, 1);

    ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(unloaded, o), 1);
    EXPECT_EQ(KVR50_ADMN_AttachRoadNetwork(o, unloaded), 0);  // would free what `unloaded` borrows
    EXPECT_EQ(o->bLoaded, 1);
    for (LibObject *x : {unloaded, o}) EXPECT_EQ(KVR50_ADMN_DeleteLibObject(x), 1);
}

TEST_F(LibObjectTest, DetachAndFreeCopyResults) {
    LibObject *own = LoadedObject(0x1000);
    LibObject *empty = KVR50_ADMN_CreateLibObject();
    EXPECT_EQ(KVR50_ADMN_DetachRoadNetwork(own), 0);  // loaded its own network: unload, not detach
    EXPECT_EQ(own->bLoaded, 1);
    // An empty object has nothing to detach or free, and both calls still give 1.
    EXPECT_EQ(KVR50_ADMN_DetachRoadNetwork(empty), 1);
    EXPECT_EQ(KVR50_ADMN_FreeCopiedRoadNetwork(empty), 1);
    for (LibObject *x : {own, empty}) EXPECT_EQ(KVR50_ADMN_DeleteLibObject(x), 1);
}

TEST_F(LibObjectTest, CopyHoldsPrivateArraysThatSurviveTheSourceChanges) {
    // A source in mode 0x1800; the copy must hold private, byte-equal versions of the three arrays
    // a speed change writes and share the rest.
    LibObject *source = LoadedObject(0x1800);
    LibObject *copy = KVR50_ADMN_CreateLibObject();
    ASSERT_EQ(KVR50_ADMN_CopyRoadNetwork(copy, source), 1);
    EXPECT_EQ(copy->bCopied, 1);
    EXPECT_NE(copy->lpCalcNode, source->lpCalcNode);
    EXPECT_NE(copy->lpReverseCalcNode, source->lpReverseCalcNode);
    EXPECT_NE(copy->lpLinkNodeIndex, source->lpLinkNodeIndex);
    EXPECT_EQ(copy->lpNodeLoc, source->lpNodeLoc);  // not changed by speed changes: shared
    // Both node arrays are lnCalcNode entries long; the link-node index is lnLinkNode entries
    // long.
    const size_t calc_bytes = sizeof(CalcNode) * static_cast<size_t>(source->lnCalcNode);
    EXPECT_EQ(std::memcmp(copy->lpCalcNode, source->lpCalcNode, calc_bytes), 0);
    EXPECT_EQ(std::memcmp(copy->lpReverseCalcNode, source->lpReverseCalcNode, calc_bytes), 0);
    EXPECT_EQ(std::memcmp(copy->lpLinkNodeIndex, source->lpLinkNodeIndex,
                          sizeof(LinkNodeIndex) * static_cast<size_t>(source->lnLinkNode)),
              0);
    copy->lpCalcNode[0].time[0] = 1;  // as a speed change would
    EXPECT_NE(source->lpCalcNode[0].time[0], 1);

    // Detach keeps the copies; freeing the copy afterwards still releases them.
    ASSERT_EQ(KVR50_ADMN_DetachRoadNetwork(copy), 1);
    EXPECT_NE(copy->lpCalcNode, nullptr);
    ASSERT_EQ(KVR50_ADMN_FreeCopiedRoadNetwork(copy), 1);
    // The copies are freed even though detach already cleared lpSourceDs, and bCopied goes back to
    // 0.
    EXPECT_EQ(copy->lpCalcNode, nullptr);
    EXPECT_EQ(copy->bCopied, 0);
    for (LibObject *x : {copy, source}) EXPECT_EQ(KVR50_ADMN_DeleteLibObject(x), 1);
}

// Many objects on one source, in every order of release, under the sanitizers.
TEST_F(LibObjectTest, SeveralObjectsAttachCopyDetachAndDeleteAgain) {
    for (uint32_t mode : {0x1000u, 0x1080u, 0x1800u, 0x2000u}) {
        LibObject *source = LoadedObject(mode);
        std::vector<LibObject *> objects;
        for (int round = 0; round < 2; ++round) {
            // Each round makes two attached (even i) and two copied (odd i) objects on the same
            // source.
            for (int i = 0; i < 4; ++i) {
                LibObject *o = KVR50_ADMN_CreateLibObject();
                ASSERT_EQ((i % 2 ? KVR50_ADMN_CopyRoadNetwork : KVR50_ADMN_AttachRoadNetwork)(o, source), 1);
                objects.push_back(o);
            }
            // Attaching again over an attached or copied object releases what it held.
            ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(objects[1], source), 1);
            EXPECT_EQ(objects[1]->bCopied, 0);
            // objects[0], made by attach, becomes a copy in place.
            ASSERT_EQ(KVR50_ADMN_CopyRoadNetwork(objects[0], source), 1);
            // An object attached to an attached object.
            LibObject *chained = KVR50_ADMN_CreateLibObject();
            // chained reads from objects[0], itself a copy of source; the cycle walk follows that
            // chain without meeting chained.
            ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(chained, objects[0]), 1);
            objects.push_back(chained);
            // Loading over an attached object gives it a network of its own.
            ASSERT_EQ(KVR50_ADMN_SetWorkDir(objects[2], Folder("net").c_str()), 1);
            ASSERT_EQ(DDIJ_LoadRoadNetworks(objects[2], 0x1000), 1);
            EXPECT_EQ(objects[2]->lpSourceDs, nullptr);
            EXPECT_NE(objects[2]->lpCalcNode, source->lpCalcNode);

            // objects[3], a copy, detaches while keeping its private arrays, which its delete
            // below frees.
            EXPECT_EQ(KVR50_ADMN_DetachRoadNetwork(objects[3]), 1);
            DDIJ_UnloadRoadNetworks(objects[1]);  // unloading an attached object detaches it
            EXPECT_EQ(objects[1]->bLoaded, 0);
            EXPECT_EQ(source->bLoaded, 1);
            // chained is deleted before objects[0], the object whose arrays it reads.
            EXPECT_EQ(KVR50_ADMN_DeleteLibObject(objects.back()), 1);
            objects.pop_back();
            // What is left is released in creation order, with the source still loaded.
            for (LibObject *o : objects) EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
            objects.clear();
        }
        // The source is untouched by all of it.
        EXPECT_EQ(source->lpNodeLoc[5].code, net_.nodes[5].code);
        EXPECT_EQ(KVR50_ADMN_DeleteLibObject(source), 1);
    }
}

// Objects on one source serve one thread each; their life cycles may overlap.
TEST_F(LibObjectTest, ThreadsAttachAndCopyTheirOwnObjectsOnOneSource) {
    // Only the source is shared between threads; each thread creates, joins, queries and deletes
    // its own objects, alternating copy and attach by the parity of i + t.
    LibObject *source = LoadedObject(0x1000);
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                LibObject *o = KVR50_ADMN_CreateLibObject();
                const int32_t joined = (i + t) % 2 ? KVR50_ADMN_CopyRoadNetwork(o, source)
                                                   : KVR50_ADMN_AttachRoadNetwork(o, source);
                // Each thread counts into its own slot of failures, so no slot is written by two
                // threads, and all slots are compared once after the joins.
                if (joined != 1 || LNK_GetRealLinkCode(o, 2) != 500000000002.0 ||
                    LNK_GetInternalLinkCode(o, 500000000005.0, nullptr) != 5 ||
                    KVR50_ADMN_DeleteLibObject(o) != 1)
                    ++failures[t];
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(source), 1);
}

TEST_F(LibObjectTest, DeleteFreesTheRoutePageAndRouteDetail) {
    LibObject *o = LoadedObject(0x1000);
    // The route page and route detail are put in by hand with their counts, so only delete can
    // have freed them.
    o->lpRoutePage = static_cast<int32_t *>(WEQ_AllocMem(16384 * 4));
    o->lnRoutePageCount = 3;
    o->lpRouteDetail = static_cast<double *>(WEQ_AllocMem(64));
    o->lnRouteDetailMax = 8;
    void *page = o->lpRoutePage;
    void *detail = o->lpRouteDetail;
    EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
    // Both regions are gone already: releasing them again is refused.
    EXPECT_FALSE(plat::VirtualFree(page, 0, plat::MEM_RELEASE));
    EXPECT_FALSE(plat::VirtualFree(detail, 0, plat::MEM_RELEASE));
}

}  // namespace
}  // namespace kvr::test
