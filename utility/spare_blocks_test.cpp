// Blocks given back are handed out again zero-filled, one kept per size and
// thread; the rest go back to the system.
#include "utility/spare_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/memory.h"
#include "utility/page_alloc.h"

namespace weq {
namespace {

bool AllZero(const void *block, uint64_t size) {
    const auto *bytes = static_cast<const unsigned char *>(block);
    for (uint64_t i = 0; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

TEST(SpareBlocks, AGivenBackBlockComesAgainZeroed) {
    constexpr uint64_t kSize = 20000;
    void *first = TakeBlock(kSize);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(AllZero(first, kSize));
    std::memset(first, 0xA5, kSize);
    GiveBackBlock(first, kSize);
    void *again = TakeBlock(kSize);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(AllZero(again, kSize));
    // None is kept while it is out: the next one is new.
    void *second = TakeBlock(kSize);
    EXPECT_NE(second, again);
    GiveBackBlock(again, kSize);
    GiveBackBlock(second, kSize);  // one of the size is kept already: freed
    EXPECT_EQ(TakeBlock(kSize), again);
    GiveBackBlock(again, kSize);
    GiveBackBlock(nullptr, kSize);
}

TEST(SpareBlocks, SizesAreKeptApartAndThreadsKeepTheirOwn) {
    void *small = TakeBlock(4096);
    void *large = TakeBlock(65536);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    GiveBackBlock(small, 4096);
    GiveBackBlock(large, 65536);
    void *other_thread = nullptr;
    std::thread([&] {
        other_thread = TakeBlock(4096);
        ASSERT_NE(other_thread, nullptr);
        GiveBackBlock(other_thread, 4096);  // freed when the thread ends
    }).join();
    EXPECT_NE(other_thread, small);
    plat::MEMORY_BASIC_INFORMATION info{};
    ASSERT_NE(plat::VirtualQuery(other_thread, &info, sizeof info), 0u);
    EXPECT_EQ(info.State, plat::MEM_FREE) << "the ended thread's block is still held";
    EXPECT_EQ(TakeBlock(65536), large);
    EXPECT_EQ(TakeBlock(4096), small);
    // Blocks given back are ordinary page blocks to whoever frees them.
    EXPECT_EQ(FreeMem(small), 1);
    EXPECT_EQ(FreeMem(large), 1);
}

}  // namespace
}  // namespace weq
