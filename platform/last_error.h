// The per-thread last error of the platform calls, as Windows keeps it.
#pragma once

#include "platform/win_types.h"

namespace plat {

DWORD GetLastError();
void SetLastError(DWORD code);
// Maps an errno value to the Windows error code that stands for it.
DWORD ErrorFromErrno(int err);

}  // namespace plat
