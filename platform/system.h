// Facts about the machine and the user's regional setting.
#pragma once

#include "platform/win_types.h"

namespace plat {

struct SYSTEM_INFO {
    DWORD dwPageSize;
    void *lpMinimumApplicationAddress;
    void *lpMaximumApplicationAddress;
    DWORD dwNumberOfProcessors;  // at least 1
    DWORD dwAllocationGranularity;
};

void GetSystemInfo(SYSTEM_INFO *info);
DWORD GetCurrentProcessId();

// The country code of the user's regional setting (the "iCountry" value of the
// "intl" section); 81 stands for Japan and selects the Japanese texts. Taken
// from $WEQ_COUNTRY when it holds a number, else 81.
int32_t GetUserCountry();

// Test hook: fixes the country code for the whole process; 0 restores the default.
void SetUserCountryForTest(int32_t country);

}  // namespace plat
