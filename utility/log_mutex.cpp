/*
 * Takes the named cross-process log mutex for a scope and releases it on destruction.
 */
#include "utility/log_mutex.h"

#include "platform/handle.h"
#include "platform/sync.h"
#include "utility/logs.h"

namespace weq {

LogMutexHold::LogMutexHold() {
    mutex_ = plat::CreateMutex(nullptr, 0, kLogMutexName);
    if (mutex_ == nullptr) return;
    const DWORD wait = plat::WaitForSingleObject(mutex_, kLogMutexWaitMs);
    // An abandoned mutex still passes ownership; a time-out leaves owned_ false.
    owned_ = wait == plat::WAIT_OBJECT_0 || wait == plat::WAIT_ABANDONED;
}

LogMutexHold::~LogMutexHold() {
    if (mutex_ == nullptr) return;
    if (owned_) plat::ReleaseMutex(mutex_);
    plat::CloseHandle(mutex_);
}

}  // namespace weq
