#include "roadnet/default_object.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "KVRLIB40.h"
#include "roadnet/lib_object.h"
#include "roadnet/object_registry.h"
#include "roadnet/right_turn.h"
#include "roadnet/shape_files.h"
#include "utility/export_guard.h"

namespace kvr {
namespace {

// The getters a host calls per node may run on several threads at once (a host
// export spreading a long check over workers): the object is read without a
// lock, and made, forgotten or freed under one.
std::atomic<LibObject *> g_default{nullptr};
std::atomic<uint64_t> g_alive_at{0};  // the registry's removal count when g_default was last found alive

std::mutex &DefaultMutex() {
    static std::mutex m;
    return m;
}

// Forgets the default object when it is no longer alive. The registry is asked
// only after some object was removed since the last check, so the getters a host
// calls once per node do not pay a registry lookup each.
void ForgetDeadDefault() {
    if (g_default.load(std::memory_order_acquire) == nullptr) return;
    const uint64_t removals = ObjectRemovals();
    if (removals == g_alive_at.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(DefaultMutex());
    LibObject *object = g_default.load(std::memory_order_acquire);
    if (object == nullptr) return;
    if (IsLiveObject(object))
        g_alive_at.store(removals, std::memory_order_release);
    else
        g_default.store(nullptr, std::memory_order_release);
}

}  // namespace

// A host holding the default object's handle may delete it through the object
// API; the default object is then made anew rather than used after its release.
LibObject *TakeDefaultObject() {
    ForgetDeadDefault();
    if (LibObject *object = g_default.load(std::memory_order_acquire)) return object;
    std::lock_guard<std::mutex> lock(DefaultMutex());
    if (LibObject *object = g_default.load(std::memory_order_acquire)) return object;
    const uint64_t removals = ObjectRemovals();
    LibObject *object = KVR50_ADMN_CreateLibObject();
    g_alive_at.store(removals, std::memory_order_release);
    g_default.store(object, std::memory_order_release);
    return object;
}

LibObject *DefaultObject() {
    ForgetDeadDefault();
    return g_default.load(std::memory_order_acquire);
}

void ReleaseDefaultObject() {
    std::lock_guard<std::mutex> lock(DefaultMutex());
    if (LibObject *object = g_default.exchange(nullptr, std::memory_order_acq_rel)) KVR50_ADMN_DeleteLibObject(object);
}

}  // namespace kvr

extern "C" {

int32_t KVR_ADMN_Initialize(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::TakeDefaultObject() != nullptr ? 1 : 0;
    });
}

int32_t KVR_ADMN_Finalize(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        kvr::ReleaseDefaultObject();
        return 1;
    });
}

// The host reads a few fields of the default object in place. It is made here
// as on any other call and kept, so every call gives the same object and the
// next KVR_ADMN_Finalize frees it; null only when it cannot be made.
LibObject *KVR_DDIJ_GetDijHandle(void) {
    return weq::Guarded(__func__, nullptr, [&]() -> LibObject * { return kvr::TakeDefaultObject(); });
}

int32_t KVR_DDIJ_IsRightTurnInt(int32_t nFromNode, int32_t nAtNode, int32_t nToNode) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        LibObject *object = kvr::TakeDefaultObject();
        if (object == nullptr) return 0;
        return kvr::MM_IsRightTurnInt(object, nFromNode, nAtNode, nToNode);
    });
}

int32_t KVR_ADMN_CreateShapeFiles(HWND hWnd, const char *lpszMifFile) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        LibObject *object = kvr::TakeDefaultObject();
        if (object == nullptr) return 0;
        return kvr::SHAPE_CreateShapeFilesInFolder(hWnd, object->szWorkDir, lpszMifFile);
    });
}

}  // extern "C"
