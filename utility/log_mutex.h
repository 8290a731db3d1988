// Holds the named log mutex for a scope: waits at most one second for it and lets
// the caller go on without it after a time-out (or when it cannot be made).
#pragma once

#include "platform/win_types.h"

namespace weq {

class LogMutexHold {
public:
    LogMutexHold();
    ~LogMutexHold();
    LogMutexHold(const LogMutexHold &) = delete;
    LogMutexHold &operator=(const LogMutexHold &) = delete;

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

}  // namespace weq
