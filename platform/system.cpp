/*
 * Answers machine and process queries from POSIX and the standard library, and resolves the user's
 * country code in a fixed order: the process-wide override, then the WEQ_COUNTRY environment
 * variable, then 81.
 */
#include "platform/system.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/memory.h"

namespace plat {
namespace {
std::atomic<int32_t> g_country_override{0};
}

void GetSystemInfo(SYSTEM_INFO *info) {
    if (!info) return;
    *info = SYSTEM_INFO{};
    info->dwPageSize = kPageSize;
    info->lpMinimumApplicationAddress = reinterpret_cast<void *>(uintptr_t{0x10000});
    info->lpMaximumApplicationAddress = reinterpret_cast<void *>(kUserAddressSpaceEnd - 0x10001);
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count is unknown, so 1 is reported instead.
    info->dwNumberOfProcessors = n ? n : 1;
    info->dwAllocationGranularity = kPageSize;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

int32_t GetUserCountry() {
    int32_t fixed = g_country_override.load();
    if (fixed != 0) return fixed;
    const char *v = std::getenv("WEQ_COUNTRY");
    if (v && *v) {
        char *end = nullptr;
        long n = std::strtol(v, &end, 10);
        // The whole value must be a decimal in 1..99999. For example, "12x" leaves end on 'x' and
        // "-3" fails n > 0, so both fall through to 81.
        if (end && *end == '\0' && n > 0 && n < 100000) return static_cast<int32_t>(n);
    }
    return 81;
}

void SetUserCountryForTest(int32_t country) { g_country_override.store(country); }

}  // namespace plat
