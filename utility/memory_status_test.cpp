// The memory status line, the address-space walk behind it and the memory view's texts.
#include "utility/memory_status.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WEQ40.h"

namespace weq {
namespace {

// These tests inject figures through plat::SetMemoryStatusForTest. TearDown clears them, so the
// next test sees the platform's own figures.
class MemoryStatusTest : public ::testing::Test {
protected:
    void TearDown() override { plat::SetMemoryStatusForTest(nullptr); }

    // Builds a status record with 8 GiB of physical memory and of page file, the user address
    // space as the total virtual size, and the given free physical and free virtual bytes.
    static plat::MEMORYSTATUSEX Figures(uint64_t avail_phys, uint64_t avail_virtual) {
        plat::MEMORYSTATUSEX s{};
        s.ullTotalPhys = uint64_t{8} << 30;
        s.ullAvailPhys = avail_phys;
        s.ullTotalPageFile = uint64_t{8} << 30;
        s.ullAvailPageFile = avail_phys;
        s.ullTotalVirtual = plat::kUserAddressSpaceEnd;
        s.ullAvailVirtual = avail_virtual;
        return s;
    }
};

TEST_F(MemoryStatusTest, StatusLineCarriesTheFiguresAndReturnsAvailableVirtual) {
    // 1536 << 20 is 1536 MiB of free physical memory, and 2^30 + 2^19 is 1024.5 MiB of free
    // virtual memory, so the one-decimal line shows 1536.0 and 1024.5.
    const plat::MEMORYSTATUSEX figures = Figures(uint64_t{1536} << 20, (uint64_t{1} << 30) + (uint64_t{1} << 19));
    plat::SetMemoryStatusForTest(&figures);
    char line[256];
    EXPECT_EQ(WEQ_CreateMemoryStatusString(line, sizeof line), figures.ullAvailVirtual);
    // The object count and the used and free sizes come from the live walk, so only their shape is
    // matched; the injected figures are matched exactly.
    EXPECT_THAT(line, ::testing::MatchesRegex(
                          "Memory : [0-9]+ objects, [0-9]+\\.[0-9] mb use, [0-9]+\\.[0-9] mb free : "
                          "FreePhys=1536\\.0mb, FreeVirtual=1024\\.5mb"));
}

// With 10 bytes, snprintf keeps the first nine characters, "Memory : ", plus a terminator. Filling
// the buffer with 'x' first shows that the terminator really is written.
TEST_F(MemoryStatusTest, StatusLineIsCutToTheBuffer) {
    char line[10];
    std::memset(line, 'x', sizeof line);
    EXPECT_GT(WEQ_CreateMemoryStatusString(line, sizeof line), 0u);
    EXPECT_STREQ(line, "Memory : ");
    // A null buffer or a zero size still returns the free virtual figure, and the zero-sized
    // buffer keeps its old text.
    EXPECT_GT(WEQ_CreateMemoryStatusString(nullptr, 100), 0u);
    char untouched[4] = "abc";
    WEQ_CreateMemoryStatusString(untouched, 0);
    EXPECT_STREQ(untouched, "abc");
}

// Gathers each region the walk hands to Collect, passed through the walk's context pointer.
struct Seen {
    std::vector<plat::MEMORY_BASIC_INFORMATION> regions;
};

void Collect(const plat::MEMORY_BASIC_INFORMATION &region, void *context) {
    static_cast<Seen *>(context)->regions.push_back(region);
}

// A 3 MiB block from WEQ_AllocMem must show up inside one non-free read-write region that covers
// all of it.
TEST_F(MemoryStatusTest, WalkCoversTheAddressSpaceAndMeetsABlock) {
    void *block = WEQ_AllocMem(uint64_t{3} << 20);
    ASSERT_NE(block, nullptr);
    Seen seen;
    const AddressSpaceSummary summary = WalkAddressSpace(4096, plat::kUserAddressSpaceEnd, Collect, &seen);
    EXPECT_EQ(summary.objects, seen.regions.size());
    // Used and free regions together account for the whole user address space.
    EXPECT_EQ(summary.used_bytes + summary.free_bytes, plat::kUserAddressSpaceEnd);
    bool found = false;
    for (const auto &r : seen.regions) {
        const auto start = reinterpret_cast<uintptr_t>(r.BaseAddress);
        const auto at = reinterpret_cast<uintptr_t>(block);
        if (start <= at && at < start + r.RegionSize) {
            found = true;
            EXPECT_GE(start + r.RegionSize, at + (uintptr_t{3} << 20));
            EXPECT_EQ(r.Protect, plat::PAGE_READWRITE);
        }
    }
    EXPECT_TRUE(found);
    WEQ_FreeMem(block);
    // A zero page size yields an empty summary.
    EXPECT_EQ(WalkAddressSpace(0, plat::kUserAddressSpaceEnd).objects, 0u);
}

// Architecture 12 is not one of the named ones, so it is printed in hex as "c".
TEST_F(MemoryStatusTest, MemoryViewTexts) {
    struct Case {
        uint32_t architecture;
        const char *line;
    };
    const Case cases[] = {{9, "processor : x64 (AMD or Intel)"},
                          {6, "processor : Intel Itanium Processor Family (IPF)"},
                          {0, "processor : x86"},
                          {12, "Unknown Processor : c"}};
    for (const Case &c : cases) {
        char out[64];
        FormatProcessorLine(c.architecture, out, sizeof out);
        EXPECT_STREQ(out, c.line);
    }
    AddressSpaceSummary summary;
    summary.objects = 5;
    // 2048 MiB used and 131072 MiB free become "2,048" and "131,072" once the digit commas go in.
    summary.used_bytes = uint64_t{2048} << 20;
    summary.free_bytes = uint64_t{131072} << 20;
    char status[64];
    FormatMemoryViewStatus(summary, status, sizeof status);
    EXPECT_STREQ(status, " 5 objects, 2,048 MB,  131,072 MB free ");
}

}  // namespace
}  // namespace weq
