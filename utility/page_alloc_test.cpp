// The page allocator: whole zero-filled pages, growth by copying, release by
// address alone, and the count of regions still to be had.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "WEQ40.h"
#include "platform/memory.h"
#include "testing/temp_folders.h"

namespace weq {
namespace {

// Tests the allocator through its WEQ_ exports. Requests round up to whole 4096-byte pages that
// are page-aligned and zero-filled. Growth copies into a new block and releases the old one.
// Refused requests give null and leave existing blocks intact, failed releases append a log line,
// and region counting gives back all it takes. TearDown clears any forced allocation failures
// before the temp-folder base tidies up, so an injection in one test never reaches the next;
// FreeFailureLog names the file that failed releases write to.
class PageAllocTest : public test::TempFoldersTest {
protected:
    void TearDown() override {
        plat::FailNextAllocationsForTest(0);
        test::TempFoldersTest::TearDown();
    }
    std::string FreeFailureLog() const { return CompanyLocal() + "/TOOLS/WEQ/20171124.log"; }
};

// Checked byte by byte over the whole rounded size, so the tail past the request is covered too.
bool AllZero(const void *block, size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(block);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

TEST_F(PageAllocTest, BlocksAreWholeZeroFilledPages) {
    struct Case {
        uint64_t request;
        uint64_t size;
    };
    // Each request rounds up to a multiple of 4096: 4097 needs a second page (8192), and 3 MiB + 5
    // needs one page beyond 3 MiB.
    const Case cases[] = {{1, 4096}, {4096, 4096}, {4097, 8192}, {3 * 1048576 + 5, 3 * 1048576 + 4096}};
    for (const Case &c : cases) {
        void *block = WEQ_AllocMem(c.request);
        ASSERT_NE(block, nullptr) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
        EXPECT_EQ(WEQ_MemSize(block), c.size) << c.request;
        EXPECT_TRUE(AllZero(block, static_cast<size_t>(c.size))) << c.request;
        EXPECT_NE(WEQ_FreeMem(block), 0);
    }
}

TEST_F(PageAllocTest, RefusedSizesGiveNull) {
    EXPECT_EQ(WEQ_AllocMem(0), nullptr);
    // A size of all ones cannot be rounded up to whole pages within the address space, so it is
    // refused.
    EXPECT_EQ(WEQ_AllocMem(~uint64_t{0}), nullptr);
    // With the next platform allocation forced to fail, a valid size also gives null.
    plat::FailNextAllocationsForTest(1);
    EXPECT_EQ(WEQ_AllocMem(100), nullptr);
    EXPECT_EQ(WEQ_MemSize(nullptr), 0u);
}

TEST_F(PageAllocTest, ReAllocKeepsABlockThatHoldsTheSize) {
    EXPECT_EQ(WEQ_ReAlloc(nullptr, 100), nullptr);
    void *block = WEQ_AllocMem(1);
    ASSERT_NE(block, nullptr);
    // A 1-byte request already holds a full page, so any size up to 4096 hands back the same
    // block.
    EXPECT_EQ(WEQ_ReAlloc(block, 100), block);
    EXPECT_EQ(WEQ_ReAlloc(block, 4096), block);
    EXPECT_EQ(WEQ_ReAlloc(block, 0), block);  // never shrinks
    EXPECT_EQ(WEQ_MemSize(block), 4096u);
    WEQ_FreeMem(block);
}

TEST_F(PageAllocTest, ReAllocGrowsByCopyingAndReleasesTheOldBlock) {
    auto *old_block = static_cast<unsigned char *>(WEQ_AllocMem(4096));
    ASSERT_NE(old_block, nullptr);
    for (int i = 0; i < 4096; ++i) old_block[i] = static_cast<unsigned char>(i * 7 + 1);
    auto *grown = static_cast<unsigned char *>(WEQ_ReAlloc(old_block, 8192));
    ASSERT_NE(grown, nullptr);
    // Going from one page to two needs a new region, so the address changes.
    ASSERT_NE(grown, old_block);
    EXPECT_EQ(WEQ_MemSize(grown), 8192u);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7 + 1)) << i;
    // The part beyond the copied page starts zero like any new block.
    EXPECT_TRUE(AllZero(grown + 4096, 4096));
    // The old region is gone: the platform no longer knows it as a block.
    EXPECT_FALSE(plat::VirtualFree(old_block, 0, plat::MEM_RELEASE));
    WEQ_FreeMem(grown);
}

TEST_F(PageAllocTest, RefusedGrowthKeepsTheOldBlock) {
    auto *block = static_cast<unsigned char *>(WEQ_AllocMem(4096));
    ASSERT_NE(block, nullptr);
    block[10] = 42;
    // The new region is refused, so ReAlloc gives null and the old block, its size and its
    // contents stay as they were.
    plat::FailNextAllocationsForTest(1);
    EXPECT_EQ(WEQ_ReAlloc(block, 3 * 4096), nullptr);
    EXPECT_EQ(WEQ_MemSize(block), 4096u);
    EXPECT_EQ(block[10], 42);
    EXPECT_NE(WEQ_FreeMem(block), 0);
}

TEST_F(PageAllocTest, FreeOfNullIsZeroAndLogsNothing) {
    EXPECT_EQ(WEQ_FreeMem(nullptr), 0);
    // A null free takes no release path, so the log file is never created.
    EXPECT_FALSE(std::filesystem::exists(FreeFailureLog()));
}

TEST_F(PageAllocTest, FailedReleaseIsLoggedAndGivesZero) {
    auto *block = static_cast<char *>(WEQ_AllocMem(2 * 4096));
    ASSERT_NE(block, nullptr);
    int on_stack = 0;
    // Neither the middle of a block nor memory of another allocator is a block.
    EXPECT_EQ(WEQ_FreeMem(block + 4096), 0);
    EXPECT_EQ(WEQ_FreeMem(&on_stack), 0);
    EXPECT_EQ(WEQ_MemSize(block), 2u * 4096);  // the block itself survives
    EXPECT_NE(WEQ_FreeMem(block), 0);
    // Each of the two refused frees above appends this line, so the log holds it twice; the
    // successful free adds nothing.
    const std::string line = "20171124 09:05:03.007 VirtualFree function fails in WEQ_FreeMem !\r\n";
    EXPECT_EQ(test::ReadAll(FreeFailureLog()), line + line);
}

// Free virtual address space as the platform reports it, used to see that counted regions are
// given back.
uint64_t AvailableVirtual() {
    plat::MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    plat::GlobalMemoryStatusEx(&status);
    return status.ullAvailVirtual;
}

TEST_F(PageAllocTest, CheckMemoryObjectCountsAndReleasesRegions) {
    // Zero and negative counts take no region at all.
    EXPECT_EQ(WEQ_CheckMemoryObject(0), 0);
    EXPECT_EQ(WEQ_CheckMemoryObject(-3), 0);
    EXPECT_EQ(WEQ_CheckMemoryObject(1), 1);
    EXPECT_EQ(WEQ_CheckMemoryObject(25), 25);
    plat::FailNextAllocationsForTest(1);
    // The first allocation is refused, so counting stops at once and gives 0.
    EXPECT_EQ(WEQ_CheckMemoryObject(25), 0);  // stops at the first refusal

    const uint64_t before = AvailableVirtual();
    // The expected result is 40,000, though 50,000 are asked for.
    EXPECT_EQ(WEQ_CheckMemoryObject(50000), 40000);
    // 40,000 pages (156 MiB) were taken and all of them given back.
    const uint64_t after = AvailableVirtual();
    const uint64_t drift = before > after ? before - after : after - before;
    // Free space must come back to within 16 MiB of where it was, far below the 156 MiB taken, so
    // regions that are kept would fail this.
    EXPECT_LT(drift, uint64_t{16} << 20);
}

}  // namespace
}  // namespace weq
