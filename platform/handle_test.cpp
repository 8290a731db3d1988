/*
 * Tests that a closed object lives on while a lookup holds it, that NULL, INVALID_HANDLE_VALUE and
 * unknown object values fail to close, and that descriptors turn into handles and back.
 */
#include "platform/handle.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "platform/last_error.h"

namespace {

// Reports its destruction through the flag it was given.
struct Probe : plat::KernelObject {
    explicit Probe(bool *destroyed) : destroyed_(destroyed) {}
    ~Probe() override { *destroyed_ = true; }
    bool *destroyed_;
};

TEST(Handles, ObjectLivesWhileAHolderKeepsItAfterClose) {
    bool destroyed = false;
    HANDLE h = plat::RegisterObject(std::make_shared<Probe>(&destroyed));
    ASSERT_TRUE(plat::IsObjectHandle(h));
    auto held = plat::LookupObjectAs<Probe>(h);
    ASSERT_TRUE(held);
    EXPECT_EQ(plat::CloseHandle(h), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(plat::LookupObject(h), nullptr);
    held.reset();
    EXPECT_TRUE(destroyed);
}

TEST(Handles, InvalidHandlesFailToClose) {
    for (HANDLE h : {HANDLE(nullptr), plat::INVALID_HANDLE_VALUE,
                     reinterpret_cast<HANDLE>(plat::kObjectHandleBase + 4000000)}) {
        plat::SetLastError(0);
        EXPECT_EQ(plat::CloseHandle(h), 0);
        EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_HANDLE);
    }
}

TEST(Handles, FileDescriptorsRoundTripAndClose) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GT(fd, 0);
    HANDLE h = plat::HandleFromFd(fd);
    EXPECT_FALSE(plat::IsObjectHandle(h));
    EXPECT_EQ(plat::FdFromHandle(h), fd);
    EXPECT_EQ(plat::CloseHandle(h), 1);
    // The descriptor is already closed, so close fails.
    EXPECT_EQ(plat::CloseHandle(h), 0);
}

}  // namespace
