/*
 * Checks the country lookup against unset, empty, valid and malformed environment values and
 * against the override hook, and checks that the process id matches getpid.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

TEST(UserCountry, DefaultEnvironmentAndTestHook) {
    const char *old = std::getenv("WEQ_COUNTRY");
    // The caller's value is copied because setenv may invalidate the pointer getenv returned; it
    // is put back at the end.
    std::string saved = old ? old : "";
    struct Case {
        const char *env;  // nullptr: unset
        int32_t expected;
    } cases[] = {{nullptr, 81}, {"", 81}, {"1", 1}, {"81", 81}, {"abc", 81}, {"12x", 81}, {"-3", 81}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env ? c.env : "(unset)");
        if (c.env) ::setenv("WEQ_COUNTRY", c.env, 1);
        else ::unsetenv("WEQ_COUNTRY");
        EXPECT_EQ(plat::GetUserCountry(), c.expected);
    }
    plat::SetUserCountryForTest(1);
    ::setenv("WEQ_COUNTRY", "81", 1);
    EXPECT_EQ(plat::GetUserCountry(), 1) << "the hook wins over the environment";
    // Clearing the hook matters because the override is process-wide and would otherwise leak into
    // later tests.
    plat::SetUserCountryForTest(0);
    EXPECT_EQ(plat::GetUserCountry(), 81);
    if (old) ::setenv("WEQ_COUNTRY", saved.c_str(), 1);
    else ::unsetenv("WEQ_COUNTRY");
}

TEST(Process, IdIsOurs) { EXPECT_EQ(plat::GetCurrentProcessId(), static_cast<DWORD>(::getpid())); }

}  // namespace
