// Exports of the object life cycle. Pointers that name no live object give the
// failure value.
#include "KVRLIB40.h"
#include "roadnet/lib_lifecycle.h"
#include "roadnet/lib_object.h"
#include "roadnet/object_registry.h"
#include "utility/export_guard.h"

using kvr::IsLiveObject;

extern "C" {

LibObject *KVR50_ADMN_CreateLibObject(void) {
    return weq::Guarded(__func__, nullptr, [&]() -> LibObject * {
        return kvr::CreateLibObject();
    });
}

int32_t KVR50_ADMN_DeleteLibObject(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // IsLiveObject refuses null, deleted and never-created pointers, so a second delete of the
        // same object returns 0 instead of reaching kvr::DeleteLibObject.
        if (!IsLiveObject(lpDs)) return 0;
        kvr::DeleteLibObject(lpDs);
        return 1;
    });
}

int32_t KVR50_ADMN_AttachRoadNetwork(LibObject *lpDs, LibObject *lpSourceDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // Both must be live objects; the same live pointer twice passes here and is refused inside
        // kvr::AttachRoadNetwork.
        if (!IsLiveObject(lpDs) || !IsLiveObject(lpSourceDs)) return 0;
        return kvr::AttachRoadNetwork(lpDs, lpSourceDs);
    });
}

int32_t KVR50_ADMN_CopyRoadNetwork(LibObject *lpDs, LibObject *lpSourceDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // The same check as attach; an unloaded source is then refused inside, before the target
        // is emptied.
        if (!IsLiveObject(lpDs) || !IsLiveObject(lpSourceDs)) return 0;
        return kvr::CopyRoadNetwork(lpDs, lpSourceDs);
    });
}

int32_t KVR50_ADMN_DetachRoadNetwork(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!IsLiveObject(lpDs)) return 0;
        // The 1 that kvr::DetachRoadNetwork gives for an empty object reaches only callers with a
        // live pointer; a stale one gets 0.
        return kvr::DetachRoadNetwork(lpDs);
    });
}

int32_t KVR50_ADMN_FreeCopiedRoadNetwork(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!IsLiveObject(lpDs)) return 0;
        // Frees private copies only of a registered object; kvr::FreeCopiedNetwork itself gives 1
        // for any non-null pointer.
        return kvr::FreeCopiedNetwork(lpDs);
    });
}

}  // extern "C"
