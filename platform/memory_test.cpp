/*
 * Checks plat's VirtualAlloc, VirtualFree, VirtualQuery and the memory-status calls against the
 * rules declared in memory.h. The test hooks force both header-reading paths, injected allocation
 * failures and fixed machine figures. The hooks are process-wide, so each one a test changes is
 * back at its default when that test ends.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/last_error.h"

namespace {

// Reserve and commit at once, the usual request for usable memory.
constexpr DWORD kCommit = plat::MEM_COMMIT | plat::MEM_RESERVE;

TEST(PageBlocks, ZeroFilledAndSizedInWholePages) {
    struct Case {
        size_t asked, region;
    } cases[] = {{1, 4096}, {4096, 4096}, {4097, 8192}, {100000, 102400}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.asked);
        auto *p = static_cast<unsigned char *>(plat::VirtualAlloc(nullptr, c.asked, kCommit, plat::PAGE_READWRITE));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u);
        bool zero = true;
        // Checks the whole rounded region, not only the bytes asked for; the memset that follows
        // proves every page is writable.
        for (size_t i = 0; i < c.region; ++i) zero = zero && p[i] == 0;
        EXPECT_TRUE(zero);
        std::memset(p, 0xAB, c.region);

        plat::MEMORY_BASIC_INFORMATION mbi{};
        ASSERT_EQ(plat::VirtualQuery(p, &mbi, sizeof mbi), sizeof mbi);
        EXPECT_EQ(mbi.BaseAddress, p);
        EXPECT_EQ(mbi.AllocationBase, p);
        EXPECT_EQ(mbi.RegionSize, c.region);
        EXPECT_EQ(mbi.State, plat::MEM_COMMIT);
        EXPECT_EQ(mbi.Protect, plat::PAGE_READWRITE);
        if (c.region > 4096) {  // from an inner page: the rest of the region
            // Byte 4100 lies in the second page, so the answer starts at p + 4096 and covers only
            // the rest of the region.
            ASSERT_EQ(plat::VirtualQuery(p + 4100, &mbi, sizeof mbi), sizeof mbi);
            EXPECT_EQ(mbi.BaseAddress, p + 4096);
            EXPECT_EQ(mbi.AllocationBase, p);
            EXPECT_EQ(mbi.RegionSize, c.region - 4096);
        }
        EXPECT_EQ(plat::VirtualFree(p, 0, plat::MEM_RELEASE), 1);
    }
}

TEST(PageBlocks, FreeOnlyWholeRegionsByTheirBase) {
    // Region headers are read through the kernel, or through the memory map when
    // a sandbox refuses that.
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "through the memory map" : "through the kernel");
        // Both ReadHeader paths must reject the same bad addresses and accept the same good one.
        plat::RefuseProcessReadsForTest(refuse);
        auto *p = static_cast<char *>(plat::VirtualAlloc(nullptr, 3 * 4096, kCommit, plat::PAGE_READWRITE));
        ASSERT_NE(p, nullptr);
        int on_stack = 0;
        struct Case {
            const char *what;
            void *address;
            size_t size;
            DWORD type;
            DWORD error;
        } cases[] = {
            {"inner address", p + 4096, 0, plat::MEM_RELEASE, plat::ERROR_INVALID_ADDRESS},
            {"not a block", &on_stack, 0, plat::MEM_RELEASE, plat::ERROR_INVALID_ADDRESS},
            {"null", nullptr, 0, plat::MEM_RELEASE, plat::ERROR_INVALID_PARAMETER},
            {"size given", p, 4096, plat::MEM_RELEASE, plat::ERROR_INVALID_PARAMETER},
            {"not a release", p, 0, 0x4000, plat::ERROR_INVALID_PARAMETER},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            // An inner page has no header below it, and a stack address fails the header check, so
            // both give ERROR_INVALID_ADDRESS. Argument errors are caught before any lookup.
            EXPECT_EQ(plat::VirtualFree(c.address, c.size, c.type), 0);
            EXPECT_EQ(plat::GetLastError(), c.error);
        }
        p[3 * 4096 - 1] = 1;  // every failed release left the block whole
        EXPECT_EQ(plat::VirtualFree(p, 0, plat::MEM_RELEASE), 1);
        // The first release unmapped the header page, so reading it fails and the call reports
        // ERROR_INVALID_ADDRESS.
        EXPECT_EQ(plat::VirtualFree(p, 0, plat::MEM_RELEASE), 0) << "a second release";
    }
    plat::RefuseProcessReadsForTest(false);
}

TEST(PageBlocks, ReserveThenCommit) {
    auto *p = static_cast<char *>(plat::VirtualAlloc(nullptr, 2 * 4096, plat::MEM_RESERVE, plat::PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    plat::MEMORY_BASIC_INFORMATION mbi{};
    ASSERT_NE(plat::VirtualQuery(p, &mbi, sizeof mbi), 0u);
    EXPECT_EQ(mbi.State, plat::MEM_RESERVE);
    // Committing the whole reserved range returns the region's base page.
    EXPECT_EQ(plat::VirtualAlloc(p, 2 * 4096, plat::MEM_COMMIT, plat::PAGE_READWRITE), p);
    // 5000 falls in the second page, which would fault if the commit had not reached it.
    p[5000] = 3;
    ASSERT_NE(plat::VirtualQuery(p, &mbi, sizeof mbi), 0u);
    EXPECT_EQ(mbi.State, plat::MEM_COMMIT);
    EXPECT_EQ(plat::VirtualAlloc(p, 3 * 4096, plat::MEM_COMMIT, plat::PAGE_READWRITE), nullptr)
        << "beyond the region";
    EXPECT_EQ(plat::VirtualFree(p, 0, plat::MEM_RELEASE), 1);
}

TEST(PageBlocks, BadRequestsAndInjectedFailures) {
    struct Case {
        size_t size;
        DWORD type, protect;
    } bad[] = {{0, kCommit, plat::PAGE_READWRITE},
               {4096, plat::MEM_COMMIT, plat::PAGE_READWRITE},  // commit of nothing reserved
               {4096, kCommit, 0x1234}};
    for (const Case &c : bad) {
        // A lone MEM_COMMIT with a null address has nothing to commit into, so it fails the
        // allocation-type check.
        EXPECT_EQ(plat::VirtualAlloc(nullptr, c.size, c.type, c.protect), nullptr);
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
    }

    plat::FailNextAllocationsForTest(2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(plat::VirtualAlloc(nullptr, 4096, kCommit, plat::PAGE_READWRITE), nullptr);
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_NOT_ENOUGH_MEMORY);
    }
    // The counter ran out after two failures, so this third call maps normally.
    void *p = plat::VirtualAlloc(nullptr, 4096, kCommit, plat::PAGE_READWRITE);
    EXPECT_NE(p, nullptr) << "only the next two failed";
    plat::VirtualFree(p, 0, plat::MEM_RELEASE);
}

TEST(AddressSpace, WalkFromZeroCoversEverythingAndFindsBlocks) {
    void *block = plat::VirtualAlloc(nullptr, 5 * 4096, kCommit, plat::PAGE_READWRITE);
    ASSERT_NE(block, nullptr);
    plat::MEMORY_BASIC_INFORMATION mbi{};
    ASSERT_NE(plat::VirtualQuery(nullptr, &mbi, sizeof mbi), 0u);
    EXPECT_EQ(mbi.State, plat::MEM_FREE) << "page 0 is never mapped";

    uint64_t address = 0, used = 0, free_bytes = 0;
    bool found = false;
    int steps = 0;
    // The step cap ends the loop if a query ever stopped advancing.
    while (address < plat::kUserAddressSpaceEnd && steps < 1000000) {
        ASSERT_EQ(plat::VirtualQuery(reinterpret_cast<void *>(address), &mbi, sizeof mbi), sizeof mbi);
        ASSERT_GT(mbi.RegionSize, 0u);
        (mbi.State == plat::MEM_FREE ? free_bytes : used) += mbi.RegionSize;
        if (mbi.BaseAddress == block) {
            found = true;
            EXPECT_EQ(mbi.RegionSize, 5u * 4096);
            EXPECT_EQ(mbi.State, plat::MEM_COMMIT);
        }
        // Each answer must carry the walk exactly to the next region or gap.
        address += mbi.RegionSize;
        ++steps;
    }
    EXPECT_EQ(address, plat::kUserAddressSpaceEnd);
    // Used and free parts add up to the whole space only when the answers neither overlap nor
    // leave holes.
    EXPECT_EQ(used + free_bytes, plat::kUserAddressSpaceEnd);
    EXPECT_TRUE(found);
    EXPECT_GT(used, 0u);

    // The first address past user space fails with 0, and so does a null info pointer.
    EXPECT_EQ(plat::VirtualQuery(reinterpret_cast<void *>(plat::kUserAddressSpaceEnd), &mbi, sizeof mbi), 0u);
    EXPECT_EQ(plat::VirtualQuery(block, nullptr, 0), 0u);
    plat::VirtualFree(block, 0, plat::MEM_RELEASE);
}

TEST(MemoryStatus, MachineFiguresAreConsistent) {
    plat::MEMORYSTATUSEX s{};
    s.dwLength = sizeof s;
    ASSERT_EQ(plat::GlobalMemoryStatusEx(&s), 1);
    EXPECT_GT(s.ullTotalPhys, 0u);
    EXPECT_LE(s.ullAvailPhys, s.ullTotalPhys);
    EXPECT_GE(s.ullTotalPageFile, s.ullTotalPhys);
    EXPECT_LE(s.dwMemoryLoad, 100u);
    EXPECT_GT(s.ullTotalVirtual, 0u);
    EXPECT_LE(s.ullAvailVirtual, s.ullTotalVirtual);

    plat::MEMORYSTATUSEX wrong{};
    wrong.dwLength = 12;
    EXPECT_EQ(plat::GlobalMemoryStatusEx(&wrong), 0);
    EXPECT_EQ(plat::GlobalMemoryStatusEx(nullptr), 0);
    plat::GlobalMemoryStatus(nullptr);  // no crash
}

TEST(MemoryStatus, InjectedFiguresReachBothCalls) {
    plat::MEMORYSTATUSEX fixed{};
    fixed.dwMemoryLoad = 50;
    // The extra 12345 bytes make a figure the real machine cannot report, so the check after the
    // reset can tell injected figures from real ones.
    fixed.ullTotalPhys = (uint64_t{8} << 30) + 12345;  // no machine has this
    fixed.ullAvailPhys = uint64_t{4} << 30;
    fixed.ullTotalPageFile = uint64_t{12} << 30;
    fixed.ullAvailPageFile = uint64_t{6} << 30;
    fixed.ullTotalVirtual = uint64_t{128} << 40;
    fixed.ullAvailVirtual = uint64_t{100} << 40;
    plat::SetMemoryStatusForTest(&fixed);

    plat::MEMORYSTATUSEX ex{};
    ex.dwLength = sizeof ex;
    ASSERT_EQ(plat::GlobalMemoryStatusEx(&ex), 1);
    // dwLength comes back as the caller's size even though the fixed copy left it 0.
    EXPECT_EQ(ex.dwLength, sizeof ex);
    EXPECT_EQ(ex.ullTotalPhys, fixed.ullTotalPhys);
    EXPECT_EQ(ex.ullAvailVirtual, fixed.ullAvailVirtual);
    // GlobalMemoryStatus goes through GlobalMemoryStatusEx, so the fixed figures reach the older
    // structure too.
    plat::MEMORYSTATUS old{};
    plat::GlobalMemoryStatus(&old);
    EXPECT_EQ(old.dwLength, sizeof old);
    EXPECT_EQ(old.dwMemoryLoad, 50u);
    EXPECT_EQ(old.dwAvailPhys, fixed.ullAvailPhys);
    EXPECT_EQ(old.dwTotalPageFile, fixed.ullTotalPageFile);

    plat::SetMemoryStatusForTest(nullptr);
    ASSERT_EQ(plat::GlobalMemoryStatusEx(&ex), 1);
    EXPECT_NE(ex.ullTotalPhys, fixed.ullTotalPhys) << "machine figures are back";
}

}  // namespace
