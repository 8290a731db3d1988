// Handles of the platform layer.
//
// A file handle is its file descriptor (always > 0, so never NULL). Every other
// handle (events, mutexes, semaphores, threads, processes, find searches) names a
// kernel object kept in a process-wide table; such handles carry values from
// kObjectHandleBase upwards, far above any descriptor, so the two never meet.
// A handle stays valid until CloseHandle; the object lives on while another
// holder (a waiting thread, say) keeps its shared_ptr.
#pragma once

#include <memory>

#include "platform/win_types.h"

namespace plat {

struct KernelObject {
    virtual ~KernelObject() = default;
};

inline constexpr uintptr_t kObjectHandleBase = uintptr_t{1} << 40;

HANDLE RegisterObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupObject(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupObjectAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupObject(handle));
}

bool IsObjectHandle(HANDLE handle);
HANDLE HandleFromFd(int fd);
int FdFromHandle(HANDLE handle);  // -1 when the handle is no file descriptor

// Closes a file descriptor or drops a kernel object; FALSE (ERROR_INVALID_HANDLE)
// for NULL, INVALID_HANDLE_VALUE or an unknown handle.
BOOL CloseHandle(HANDLE handle);

}  // namespace plat
