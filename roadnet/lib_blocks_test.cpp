// The block list against what the objects really hold: a page block an object
// holds that the list does not name is leaked by an unload and freed by nobody
// or, once an attach copied it, used by two objects that each think it theirs.
#include "roadnet/lib_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "KVRLIB40.h"
#include "platform/memory.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "testing/network_writer.h"
#include "testing/roadnet_test.h"

namespace kvr::test {
namespace {

// True when p is the base of a live page block.
bool IsBlockBase(const void *p) {
    if (p == nullptr) return false;
    plat::MEMORY_BASIC_INFORMATION info{};
    return plat::VirtualQuery(p, &info, sizeof info) != 0 && info.AllocationBase == p &&
           info.State == plat::MEM_COMMIT;
}

const void *WordAt(const LibObject *o, size_t offset) {
    const void *word;
    std::memcpy(&word, reinterpret_cast<const char *>(o) + offset, sizeof word);
    return word;
}

class LibBlocksTest : public RoadnetTest {};

TEST_F(LibBlocksTest, EveryPageBlockALoadedAttachedOrCopiedObjectHoldsIsInTheList) {
    WriteNetwork(Folder("net"), GridNetwork(5, 4));
    std::set<size_t> listed;
    for (const BlockField &b : kLibObjectBlocks)
        if (b.kind != BlockKind::kFile) listed.insert(b.offset);

    for (uint32_t mode : {0x1000u, 0x1080u, 0x1800u, 0x2000u, 0x2800u}) {
        SCOPED_TRACE(mode);
        LibObject *source = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_SetWorkDir(source, Folder("net").c_str()), 1);
        ASSERT_EQ(DDIJ_LoadRoadNetworks(source, mode), 1);
        LibObject *attached = KVR50_ADMN_CreateLibObject();
        LibObject *copied = KVR50_ADMN_CreateLibObject();
        ASSERT_EQ(KVR50_ADMN_AttachRoadNetwork(attached, source), 1);
        ASSERT_EQ(KVR50_ADMN_CopyRoadNetwork(copied, source), 1);

        for (const LibObject *o : {source, attached, copied}) {
            // The scan sees the blocks every load makes, or it proves nothing.
            for (const BlockField &b : kLibObjectBlocks) {
                if (b.in_every_load) {
                    EXPECT_TRUE(IsBlockBase(WordAt(o, b.offset))) << b.name;
                }
            }
            for (size_t offset = 0; offset + sizeof(void *) <= sizeof(LibObject); offset += alignof(void *)) {
                if (offset == offsetof(LibObject, lpSourceDs)) continue;  // the source object, not a block of this one
                if (IsBlockBase(WordAt(o, offset))) {
                    EXPECT_TRUE(listed.count(offset)) << "a page block at offset " << offset << " is not in the list";
                }
            }
        }
        for (LibObject *o : {copied, attached, source}) EXPECT_EQ(KVR50_ADMN_DeleteLibObject(o), 1);
    }
}

}  // namespace
}  // namespace kvr::test
