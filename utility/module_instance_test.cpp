// The entry point keeps the handle of the module that carries this copy.
#include "utility/module_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "WEQ40.h"
#include "platform/module.h"

namespace weq {
namespace {

TEST(ModuleInstance, IsTheModuleThatHoldsTheToolkit) {
    // The tests link the toolkit statically, so the module is the test program.
    const HINSTANCE instance = GetModuleInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance, plat::ModuleOf(reinterpret_cast<const void *>(&WEQ_SaveLocalLog)));
    char name[260] = {};
    ASSERT_GT(plat::GetModuleFileName(instance, name, sizeof name), 0u);
    EXPECT_EQ(std::filesystem::path(name), std::filesystem::canonical("/proc/self/exe"));
}

TEST(ModuleInstance, OnlyTheAttachReasonChangesTheKeptHandle) {
    const HINSTANCE kept = GetModuleInstance();
    HINSTANCE other = reinterpret_cast<HINSTANCE>(uintptr_t{0x1000});
    EXPECT_EQ(WeqProcessAttach(other, 0, nullptr), 1);  // detach: nothing kept
    EXPECT_EQ(GetModuleInstance(), kept);
    EXPECT_EQ(WeqProcessAttach(other, kProcessAttach, nullptr), 1);
    EXPECT_EQ(GetModuleInstance(), other);
    WeqProcessAttach(kept, kProcessAttach, nullptr);
}

}  // namespace
}  // namespace weq
