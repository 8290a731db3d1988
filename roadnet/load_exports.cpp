// Exports that load and unload an object's network. Pointers that name no live
// object give the failure value (or nothing, for the unload entries).
#include "KVRLIB40.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/object_registry.h"
#include "utility/export_guard.h"

namespace {

// Wraps loading and unloading of an object's road network in C exports. Each entry first checks
// that the pointer names a live object. It then calls kvr's DDIJ_LoadRoadNetworks with a mode
// word, or DDIJ_UnloadRoadNetworks. The status entries read bLoaded and unModeFlag from the object
// itself, and every body runs inside weq::Guarded with the entry's name and its failure value.
constexpr uint32_t kOrdinaryRecords = 0x1000;
// The Ex entry tests this bit alone to decide whether kOrdinaryRecords is added.
constexpr uint32_t kTrafficRuleRecords = 0x2000;

int32_t Load(LibObject *lpDs, uint32_t mode) {
    if (!kvr::IsLiveObject(lpDs)) return 0;
    return kvr::DDIJ_LoadRoadNetworks(lpDs, mode);
}

void Unload(LibObject *lpDs) {
    if (kvr::IsLiveObject(lpDs)) kvr::DDIJ_UnloadRoadNetworks(lpDs);
}

}  // namespace

extern "C" {

int32_t KVR50_DDIJ_LoadRoadNetworks(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return Load(lpDs, kOrdinaryRecords);
    });
}

// A mode without the traffic-rule records loads the ordinary ones as well.
int32_t KVR50_DDIJ_LoadRoadNetworksEx(LibObject *lpDs, uint32_t unModeFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // Example: 0x0001 becomes 0x1001, while 0x2001 is passed unchanged and gets no ordinary
        // bit.
        return Load(lpDs, (unModeFlag & kTrafficRuleRecords) ? unModeFlag : unModeFlag | kOrdinaryRecords);
    });
}

int32_t KVR50_DDIJ_LoadRoadNetworksTrf(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return Load(lpDs, kTrafficRuleRecords);
    });
}

void KVR50_DDIJ_UnloadRoadNetworks(LibObject *lpDs) {
    weq::Guarded(__func__, weq::kNoResult, [&] {
        Unload(lpDs);
    });
}
// The Ex and Trf unload entries share the plain body, since unload takes no mode.
void KVR50_DDIJ_UnloadRoadNetworksEx(LibObject *lpDs) {
    weq::Guarded(__func__, weq::kNoResult, [&] {
        Unload(lpDs);
    });
}
void KVR50_DDIJ_UnloadRoadNetworksTrf(LibObject *lpDs) {
    weq::Guarded(__func__, weq::kNoResult, [&] {
        Unload(lpDs);
    });
}

int32_t KVR50_DDIJ_IsRoadNetworksLoaded(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // A dead pointer reads as not loaded rather than as an error value.
        return kvr::IsLiveObject(lpDs) && lpDs->bLoaded != 0 ? 1 : 0;
    });
}

uint32_t KVR50_DDIJ_IsRoadNetworksLoadedEx(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> uint32_t {
        // Gives the object's stored unModeFlag only while bLoaded is set, so it is nonzero only
        // when the plain status entry would give 1.
        return kvr::IsLiveObject(lpDs) && lpDs->bLoaded != 0 ? lpDs->unModeFlag : 0;
    });
}

}  // extern "C"
