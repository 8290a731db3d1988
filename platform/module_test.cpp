/*
 * Checks module handles and file names against what the system reports. Two addresses in the test
 * program must share one handle that differs from the C library's. The paths must match the
 * /proc/self/exe link or name an absolute libc file.
 */
#include "platform/module.h"

#include <gnu/libc-version.h>
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "platform/last_error.h"

namespace {

int g_marker = 0;
void SomeFunction() {}

// Gives the expected main program path, read the same way the code under test reads it; it is
// empty when readlink fails.
std::string SelfExe() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

TEST(Modules, OneHandlePerModule) {
    HINSTANCE a = plat::ModuleOf(&g_marker);
    HINSTANCE b = plat::ModuleOf(reinterpret_cast<const void *>(&SomeFunction));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b) << "two addresses of one module";
    HINSTANCE libc = plat::ModuleOf(reinterpret_cast<const void *>(&gnu_get_libc_version));
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(libc, a);
    EXPECT_EQ(plat::ModuleOf(nullptr), nullptr);
}

TEST(Modules, FileNames) {
    std::string exe = SelfExe();
    char buf[PATH_MAX];
    EXPECT_EQ(plat::GetModuleFileName(nullptr, buf, sizeof buf), exe.size());
    EXPECT_EQ(std::string(buf), exe);
    EXPECT_EQ(plat::GetModuleFileName(plat::ModuleOf(&g_marker), buf, sizeof buf), exe.size())
        << "the test program itself";
    EXPECT_EQ(std::string(buf), exe);

    ASSERT_GT(plat::GetModuleFileName(plat::ModuleOf(reinterpret_cast<const void *>(&gnu_get_libc_version)), buf, sizeof buf), 0u);
    EXPECT_EQ(buf[0], '/');
    EXPECT_NE(std::string(buf).find("libc"), std::string::npos) << buf;
}

TEST(Modules, FileNameCutToTheBuffer) {
    std::string exe = SelfExe();
    ASSERT_GT(exe.size(), 5u);
    // Each case gives the buffer size, the expected return, the text left in the buffer and the
    // last error. Sizes 1, 5, the path length and one more cover the empty cut, a short cut, the
    // cut that drops only the last character, and the exact fit.
    struct Case {
        DWORD size;
        DWORD result;
        std::string text;
        DWORD error;
    } cases[] = {
        {1, 1, "", plat::ERROR_INSUFFICIENT_BUFFER},
        {5, 5, exe.substr(0, 4), plat::ERROR_INSUFFICIENT_BUFFER},
        {static_cast<DWORD>(exe.size()), static_cast<DWORD>(exe.size()), exe.substr(0, exe.size() - 1),
         plat::ERROR_INSUFFICIENT_BUFFER},
        {static_cast<DWORD>(exe.size() + 1), static_cast<DWORD>(exe.size()), exe, plat::ERROR_SUCCESS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        char buf[PATH_MAX];
        // Filling with 'x' makes a missing NUL show up as extra characters in the string read
        // back.
        std::memset(buf, 'x', sizeof buf);
        // A sentinel error proves that the call sets the last error itself, ERROR_SUCCESS
        // included.
        plat::SetLastError(12345);
        EXPECT_EQ(plat::GetModuleFileName(nullptr, buf, c.size), c.result);
        EXPECT_EQ(std::string(buf), c.text) << "always ends in a NUL";
        EXPECT_EQ(plat::GetLastError(), c.error);
    }
    EXPECT_EQ(plat::GetModuleFileName(nullptr, nullptr, 10), 0u);
}

}  // namespace
