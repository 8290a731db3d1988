// Several networks at once: one library object per road id, each loading its own
// network, and the network of one id copied into the default object before a
// calculation, so that the default-object API then works on it.
//
// A copy shares the read-only arrays of its source entry. Whatever frees an
// entry's arrays (unload, reload, finalize) first drops the default object's
// copy of that entry, so the default object never reads freed memory.
#include <cstdint>

#include "KVRLIB40.h"
#include "platform/memory.h"
#include "roadnet/default_object.h"
#include "roadnet/lib_lifecycle.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "utility/export_guard.h"
#include "utility/logs.h"
#include "utility/page_alloc.h"

namespace {

constexpr char kInitializePlace[] = "KVR_RNIH_Initialize";

LibObject **g_networks = nullptr;  // one object per road id
LibObject *g_entries = nullptr;    // the block the objects of g_networks are made in
int32_t g_network_count = 0;       // entries set up; 0 until an initialization succeeded

// The entry of an accepted road id, else null.
LibObject *Entry(int32_t road_id) {
    if (g_networks == nullptr || road_id < 0 || road_id >= g_network_count) return nullptr;
    return g_networks[road_id];
}

// Drops the default object's copy when it was taken from this entry.
void DropCopyOf(const LibObject *entry) {
    LibObject *object = kvr::DefaultObject();
    if (object != nullptr && object->lpSourceDs == entry) KVR50_ADMN_FreeCopiedRoadNetwork(object);
}

// Whether `count` objects and their pointer array can be had at all: the objects
// alone may not need more than the machine's memory and page file. An absurd
// count is refused before any block is asked for.
bool CountFitsMemory(int64_t count) {
    const uint64_t per_entry = sizeof(LibObject *) + sizeof(LibObject);
    plat::MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!plat::GlobalMemoryStatusEx(&status)) return true;
    const uint64_t room = status.ullTotalPhys + status.ullTotalPageFile;
    return static_cast<uint64_t>(count) <= room / per_entry;
}

}  // namespace

extern "C" {

// An earlier array is replaced without deleting its objects: a copy held by the
// default object may still share their arrays.
int32_t KVR_RNIH_Initialize(int32_t nMaxRoadID) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        g_network_count = 0;
        const int64_t count = int64_t{nMaxRoadID} + 1;
        void *block = nullptr;
        if (count >= 1 && count <= INT32_MAX && CountFitsMemory(count)) block = weq::AllocMem(static_cast<uint64_t>(count) * sizeof(LibObject *));
        g_networks = static_cast<LibObject **>(block);
        if (g_networks == nullptr) {
            kvr::ADMN_SaveLogF(nullptr, kInitializePlace, "Can't allocate the memory for Rnds, nMaxRoadID=%d", nMaxRoadID);
            return 0;
        }
        // The entries only load networks for the default object to copy: they are
        // made in one block, without temporary files of their own (two per object,
        // from a name space of 65535, and a mapping each made a large range cost
        // far more than its size), and old logs are erased once for all of them.
        // An earlier block is replaced without being freed, as the array is.
        weq::EraseLocalLog(kvr::kLogSource);
        auto *objects = static_cast<LibObject *>(weq::AllocMem(static_cast<uint64_t>(count) * sizeof(LibObject)));
        if (objects == nullptr) {
            kvr::ADMN_SaveLogF(nullptr, kInitializePlace, "Can't create the lib object for _lpRnds[%d]", 0);
            return 0;
        }
        g_entries = objects;
        for (int64_t id = 0; id < count; ++id) {
            kvr::InitEntryLibObject(&objects[id]);
            g_networks[id] = &objects[id];
        }
        g_network_count = static_cast<int32_t>(count);
        return kvr::TakeDefaultObject() != nullptr ? 1 : 0;
    });
}

int32_t KVR_RNIH_LoadRoadNetworks(int32_t nRoadID, const char *lpszWorkDir, uint32_t unModeFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        LibObject *entry = Entry(nRoadID);
        if (entry == nullptr) return 0;
        if (!KVR50_ADMN_SetWorkDir(entry, lpszWorkDir)) return 0;
        DropCopyOf(entry);  // the load first frees what the entry holds
        return KVR50_DDIJ_LoadRoadNetworksEx(entry, unModeFlag);
    });
}

int32_t KVR_RNIH_UnloadRoadNetworks(int32_t nRoadID) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        LibObject *entry = Entry(nRoadID);
        if (entry == nullptr) return 0;
        DropCopyOf(entry);
        KVR50_DDIJ_UnloadRoadNetworks(entry);
        return 1;
    });
}

int32_t KVR_RNIH_PrepareCalculation(int32_t nRoadID) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        LibObject *entry = Entry(nRoadID);
        if (entry == nullptr) return 0;
        LibObject *object = kvr::TakeDefaultObject();
        if (object == nullptr) return 0;
        if (object->bCopied) KVR50_ADMN_FreeCopiedRoadNetwork(object);
        return KVR50_ADMN_CopyRoadNetwork(object, entry);
    });
}

int32_t KVR_RNIH_EndCalculation(void) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        LibObject *object = kvr::TakeDefaultObject();
        if (object == nullptr) return 0;
        if (object->bCopied) KVR50_ADMN_FreeCopiedRoadNetwork(object);
        return 1;
    });
}

int32_t KVR_RNIH_Finalize(void) {
    return weq::Guarded(__func__, 1, [&]() -> int32_t {
        LibObject *object = kvr::TakeDefaultObject();
        if (object != nullptr && object->bCopied) KVR50_ADMN_FreeCopiedRoadNetwork(object);
        for (int32_t id = 0; g_networks != nullptr && id < g_network_count; ++id)
            kvr::ReleaseLibObject(g_networks[id]);
        if (g_network_count > 0) weq::FreeMem(g_entries);
        g_entries = nullptr;
        weq::FreeMem(g_networks);
        g_networks = nullptr;
        g_network_count = 0;
        kvr::ReleaseDefaultObject();
        return 1;
    });
}

}  // extern "C"
