/*
 * Tests how CheckMemories chooses between the memory method and the file method, using a fake
 * trial allocator instead of the page allocator. The fake counts every block request, can fail
 * from a chosen block on, and hands back a small malloc cell that only records the page-rounded
 * size. SetUp writes node and link store files and fakes a memory status. Choose writes
 * BUILDMETHOD and runs the choice. The tests check that "M" and "F" skip the trial, that any other
 * value runs it, and that a failing trial set gives no method or the file method, with its log
 * lines.
 */
#include "builder/method_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/builder_test.h"
#include "platform/memory.h"

namespace kvr::test {
namespace {

// Trial blocks from malloc, failing from the n-th block on; sizes rounded to pages.
int g_blocks = 0;
// The index of the first block that fails, counted from 0; -1 lets every block succeed. With 3,
// blocks 0, 1 and 2 succeed and block 3 and all later ones return null.
int g_fail_from = -1;
void *Alloc(uint64_t bytes) {
    // Counts failed requests too, so g_blocks is the number of blocks asked for, not the number
    // handed out.
    int n = g_blocks++;
    if (g_fail_from >= 0 && n >= g_fail_from) return nullptr;
    // The block is only an 8-byte cell holding the size; no memory of the requested size is taken.
    // For example, 5000 bytes is stored as (5000 + 4095) / 4096 * 4096 = 8192.
    auto *block = static_cast<uint64_t *>(std::malloc(sizeof(uint64_t)));
    *block = (bytes + 4095) / 4096 * 4096;
    return block;
}
void Free(void *block) { std::free(block); }
// Reads back the rounded size stored by Alloc.
uint64_t SizeOf(void *block) { return *static_cast<uint64_t *>(block); }
const TrialAllocator kFake = {Alloc, Free, SizeOf};

class MethodChoiceTest : public BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        SetSilent(true);
        // The counters are globals, so each test starts them afresh.
        g_blocks = 0;
        g_fail_from = -1;
        // 1000 road points and 2000 road sections.
        weq::test::WriteText(folder_ + "/" + kNodeStoreFile, std::string(1000 * 96, '\0'));
        // The files are zero-filled; only their lengths matter here. The log's NumNode=1000 and
        // NumLink=2000 match 96-byte and 48-byte records.
        weq::test::WriteText(folder_ + "/" + kLinkStoreFile, std::string(2000 * 48, '\0'));
        SetPhysical(8ull << 30);
    }
    void TearDown() override {
        // Drops the faked status so later tests see the real one.
        plat::SetMemoryStatusForTest(nullptr);
        BuilderTest::TearDown();
    }
    // With 8 GiB this gives the logged 8192.0MB total, 4096.0MB available, 16384.0MB paging and
    // 8192.0MB available paging.
    void SetPhysical(uint64_t bytes) {
        plat::MEMORYSTATUSEX status{};
        status.ullTotalPhys = bytes;
        status.ullAvailPhys = bytes / 2;
        status.ullTotalPageFile = bytes * 2;
        status.ullAvailPageFile = bytes;
        plat::SetMemoryStatusForTest(&status);
    }
    int32_t Choose(const std::string &method) {
        // Rewrites the whole settings file, so each call replaces the earlier BUILDMETHOD.
        WriteSettings("[SYSTEM]\r\nBUILDMETHOD=" + method + "\r\n");
        return CheckMemories(nullptr, ini_.c_str(), kFake);
    }
};

TEST_F(MethodChoiceTest, ForcedMethodsSkipTheTrial) {
    EXPECT_EQ(Choose("M"), kMethodMemory);
    EXPECT_EQ(Choose("F"), kMethodFile);
    EXPECT_EQ(g_blocks, 0);
    EXPECT_EQ(LogCount("Checking Memories..."), 2u);
    EXPECT_FALSE(LogHas("CASE"));
    EXPECT_FALSE(LogHas("Physycal"));
    // Anything else is the automatic choice.
    EXPECT_EQ(Choose("m"), kMethodMemory);
    // The match is exact and case-sensitive, so both "m" and "Mx" go through the trial. Each of
    // these runs writes a CASE D line.
    EXPECT_EQ(Choose("Mx"), kMethodMemory);
    EXPECT_EQ(LogCount("CASE D:"), 2u);
}

TEST_F(MethodChoiceTest, TrialSetsDecide) {
    struct Case {
        int fail_from;  // first trial block that fails; -1 none
        uint64_t physical;
        int32_t method;
    } cases[] = {
        {-1, 8ull << 30, kMethodMemory},
        {3, 8ull << 30, kMethodNone},       // set A
        {12, 8ull << 30, kMethodNone},      // set B
        {14, 8ull << 30, kMethodFile},      // set C
        {25, 8ull << 30, kMethodFile},      // set D
        {-1, 100 * 1024, kMethodFile},      // set D beyond physical memory
    };
    // g_blocks is reset so that fail_from counts from the first block of this run only.
    for (const Case &c : cases) {
        g_blocks = 0;
        g_fail_from = c.fail_from;
        SetPhysical(c.physical);
        EXPECT_EQ(Choose(""), c.method) << c.fail_from << " " << c.physical;
    }
    // Once for each of the two cases that end in kMethodNone.
    EXPECT_EQ(LogCount("[Not enough memory for the operation!][Memory Error in Building Road Networks]"), 2u);
    EXPECT_TRUE(LogHas("File Operation is recommended ( Need "));
    // Sizes: page-rounded blocks, the first block of a node-data set not counted.
    // A: 2 + 1 + 8 + 4 + 4 + 8 + 2 + 1 + 2 pages; D: 24 + 24 + 8 + 4 + 8 + 8 + 16 pages.
    EXPECT_TRUE(LogHas("\r\nCASE A: NumNode=1000 NumLink=2000 AllocMem=0.1MB\r\n")) << Log();
    EXPECT_TRUE(LogHas("\r\nCASE D: NumNode=1000 NumLink=2000 AllocMem=0.4MB\r\n"));
    EXPECT_TRUE(LogHas("Total Physycal=8192.0MB, Available Physycal=4096.0MB\r\nTotal Paging=16384.0MB, Available Paging=8192.0MB"));
}

}  // namespace
}  // namespace kvr::test
