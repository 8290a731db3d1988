/*
 * Keeps a process-wide table from handle values to shared_ptr kernel objects, and treats file
 * descriptors as handles whose value is the descriptor number. RegisterObject hands out values
 * from kObjectHandleBase upwards; LookupObject returns a copy of the shared_ptr, and CloseHandle
 * either removes the table entry or closes the descriptor, chosen by the handle's value.
 */
#include "platform/handle.h"

#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/last_error.h"
#include "platform/lasting.h"

namespace plat {
namespace {

// An empty table holds no heap block (an ordered map keeps no bucket array), so
// a library unloaded with no handle open leaves nothing behind.
struct ObjectTable {
    std::mutex mu;
    std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Values only grow, in steps of 4, so a closed handle's value never names a later object.
    uintptr_t next = kObjectHandleBase;
};

ObjectTable &Table() {
    static Lasting<ObjectTable> table;  // never destroyed: handles may outlive statics
    return *table;
}

// Values from 2^31 up do not fit an int descriptor.
constexpr uintptr_t kMaxFd = uintptr_t{1} << 31;

}  // namespace

HANDLE RegisterObject(std::shared_ptr<KernelObject> object) {
    if (!object) return nullptr;
    ObjectTable &t = Table();
    std::lock_guard lock(t.mu);
    uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// The lock is held only to copy the shared_ptr; the copy keeps the object alive after CloseHandle.
std::shared_ptr<KernelObject> LookupObject(HANDLE handle) {
    if (!IsObjectHandle(handle)) return nullptr;
    ObjectTable &t = Table();
    std::lock_guard lock(t.mu);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool IsObjectHandle(HANDLE handle) {
    auto v = reinterpret_cast<uintptr_t>(handle);
    // INVALID_HANDLE_VALUE is excluded by itself, whatever its value against the base.
    return handle != INVALID_HANDLE_VALUE && v >= kObjectHandleBase;
}

HANDLE HandleFromFd(int fd) {
    // Descriptor 0 and negative numbers give INVALID_HANDLE_VALUE, since a file handle is never
    // NULL.
    return fd > 0 ? reinterpret_cast<HANDLE>(static_cast<uintptr_t>(fd)) : INVALID_HANDLE_VALUE;
}

int FdFromHandle(HANDLE handle) {
    auto v = reinterpret_cast<uintptr_t>(handle);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || v >= kMaxFd) return -1;
    return static_cast<int>(v);
}

BOOL CloseHandle(HANDLE handle) {
    if (IsObjectHandle(handle)) {
        // Releasing the last reference after the lock lets a destructor use the table without
        // blocking on mu.
        std::shared_ptr<KernelObject> dropped;  // destroyed outside the table lock
        {
            ObjectTable &t = Table();
            std::lock_guard lock(t.mu);
            auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
            if (it != t.objects.end()) {
                dropped = std::move(it->second);
                t.objects.erase(it);
            }
        }
        if (dropped) return 1;
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    int fd = FdFromHandle(handle);
    // A descriptor already closed makes close fail, so a second CloseHandle of one file returns
    // FALSE.
    if (fd < 0 || ::close(fd) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

}  // namespace plat
