/*
 * Builds, tears down and shares library objects. CreateLibObject takes a zero-filled page block,
 * gives it two empty temporary files in the system temp folder and ends in InitEntryLibObject,
 * which sets no origin and registers the object as live; ReleaseLibObject runs the other way:
 * unregister, unload, free the always-own blocks and table state, delete the files.
 * AttachRoadNetwork first empties the target, copies the source's struct byte for byte while
 * keeping the target's own file names, forgets the source's own blocks and then makes the target's
 * own route buffers and reopened handles. CopyRoadNetwork adds private arrays on top, and the
 * detach functions unwind through DropAttachment.
 */
#include "roadnet/lib_lifecycle.h"
#include "roadnet/shape_files.h"

#include <cstring>

#include "platform/file.h"
#include "platform/locations.h"
#include "roadnet/fare_tables.h"
#include "roadnet/lib_blocks.h"
#include "utility/file_io.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/object_registry.h"
#include "roadnet/route_lists.h"
#include "utility/logs.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

// On failure the name is left empty, which the release test for '\0' then skips, so no file is
// deleted for it.
void MakeTemporaryFile(const char *folder, char *name) {
    if (plat::GetTempFileName(folder, "kvr", 0, name) == 0) {
        name[0] = '\0';
        return;
    }
    // Leaves an empty file under the chosen name; the test expects size 0 and removal on delete.
    weq::File(name, weq::File::kCreate).Flush();
}

}  // namespace

void InitEntryLibObject(LibObject *lpDs) {
    lpDs->lnFromNode = -1;
    SetRouteDetailCalls(RouteListDetailCalls());
    RegisterObject(lpDs);
}

LibObject *CreateLibObject() {
    auto *lpDs = static_cast<LibObject *>(weq::AllocMem(sizeof(LibObject)));
    if (lpDs == nullptr) return nullptr;
    // The zero fill makes every pointer, count and handle read as empty, since 0 means none
    // throughout the object.
    std::memset(lpDs, 0, sizeof *lpDs);
    char folder[260] = {};
    // Without a temp folder both names stay empty and the object still works; only a non-empty
    // folder gets the two files.
    if (plat::GetTempPath(sizeof folder, folder) != 0 && folder[0] != '\0') {
        MakeTemporaryFile(folder, lpDs->szRouteNameFile);
        MakeTemporaryFile(folder, lpDs->szFareFile);
    }
    // Only objects made here erase the library's old log; entries made in place through
    // InitEntryLibObject keep it.
    weq::EraseLocalLog(kLogSource);
    InitEntryLibObject(lpDs);
    return lpDs;
}

void ReleaseLibObject(LibObject *lpDs) {
    if (lpDs == nullptr) return;
    // From here on the exports' live check fails for this pointer, before any of its blocks is
    // freed.
    UnregisterObject(lpDs);
    DDIJ_UnloadRoadNetworks(lpDs);
    ReleaseAlwaysOwnBlocks(lpDs);
    ReleaseTableState(lpDs);
    if (lpDs->szRouteNameFile[0] != '\0') plat::DeleteFile(lpDs->szRouteNameFile);
    if (lpDs->szFareFile[0] != '\0') plat::DeleteFile(lpDs->szFareFile);
}

void DeleteLibObject(LibObject *lpDs) {
    if (lpDs == nullptr) return;
    ReleaseLibObject(lpDs);
    weq::FreeMem(lpDs);
}

int32_t AttachRoadNetwork(LibObject *lpDs, LibObject *lpSourceDs) {
    // These refusals return before anything is released, so the object keeps what it had. The walk
    // follows lpSourceDs links from the source: after attaching unloaded to o, attaching o to
    // unloaded finds o in unloaded->lpSourceDs and is refused.
    if (lpDs == nullptr || lpSourceDs == nullptr || lpDs == lpSourceDs) return 0;
    if (!lpSourceDs->bLoaded || !HasEveryLoadedBlock(lpSourceDs)) return 0;
    // Releasing the object's network would pull the arrays from under a source
    // that is itself attached to the object.
    for (const LibObject *s = lpSourceDs->lpSourceDs; s != nullptr; s = s->lpSourceDs)
        if (s == lpDs) return 0;

    // From this point a failure leaves the object empty.
    DDIJ_UnloadRoadNetworks(lpDs);
    ReleaseAlwaysOwnBlocks(lpDs);
    // The object's own tables close; the source's stay the source's alone (the
    // copy below brings their handles and blocks, which are forgotten).
    ReleaseTableState(lpDs);

    // The whole struct is overwritten by the source's, so the object's own temporary file names
    // are saved and written back; otherwise both objects would hold, and both delete, the source's
    // files.
    char route_name_file[260], fare_file[260];
    std::memcpy(route_name_file, lpDs->szRouteNameFile, sizeof route_name_file);
    std::memcpy(fare_file, lpDs->szFareFile, sizeof fare_file);
    std::memcpy(lpDs, lpSourceDs, sizeof *lpDs);
    std::memcpy(lpDs->szRouteNameFile, route_name_file, sizeof route_name_file);
    std::memcpy(lpDs->szFareFile, fare_file, sizeof fare_file);

    // After the byte copy lpDs holds the source's block pointers; these are cleared so the
    // allocations below make the object's own blocks and its release never frees the source's.
    ForgetSourcesOwnBlocks(lpDs);
    // The source's last origin is not carried over (a source origin of 7 reads -1 here), and
    // bCopied stays 0 until CopyRoadNetwork has made its private arrays.
    lpDs->lnFromNode = -1;
    lpDs->bCopied = 0;
    lpDs->lpSourceDs = lpSourceDs;

    // Route buffers by the source's mode: traffic-rule ones whenever it has 0x2000.
    const uint32_t buffers =
        (lpSourceDs->unModeFlag & load_mode::kTrafficRule) ? load_mode::kTrafficRule : load_mode::kOrdinary;
    bool ok = DDIJ_AllocRouteBuffers(lpDs, buffers) != 0;
    // Each kept-open table is reopened only when the source has it open with a file count of at
    // least 1, giving the object its own descriptors; the first failure skips the rest.
    if (ok && lpSourceDs->hLinkIndex != nullptr && lpSourceDs->lnLinkIndexFile >= 1) ok = LNK_OpenLinkIndex(lpDs);
    if (ok && lpSourceDs->hNodeLinkIndex != nullptr && lpSourceDs->lnNodeLinkIndexFile >= 1)
        ok = LNK_OpenNodeLinkIndex(lpDs);
    if (ok && lpSourceDs->hDrawMap != nullptr && lpSourceDs->lnDrawMapFile >= 1) ok = LNK_OpenDrawMap(lpDs);
    if (ok && lpSourceDs->lpShape != nullptr) ok = SHAPE_AttachObjectShape(lpDs, lpSourceDs) != 0;
    if (ok && lpSourceDs->lpFare != nullptr) ok = TOLL_AttachFare(lpDs, lpSourceDs->lpFare) != 0;
    if (!ok) {
        DropAttachment(lpDs);
        return 0;
    }
    return 1;
}

int32_t CopyRoadNetwork(LibObject *lpDs, LibObject *lpSourceDs) {
    // bLoaded is checked here so that an unloaded source fails before Attach empties lpDs; a
    // failed private copy undoes the attach.
    if (lpDs == nullptr || lpSourceDs == nullptr || !lpSourceDs->bLoaded) return 0;
    if (!AttachRoadNetwork(lpDs, lpSourceDs)) return 0;
    if (!MakePrivateCopies(lpDs)) {
        DropAttachment(lpDs);
        return 0;
    }
    lpDs->bCopied = 1;
    return 1;
}

int32_t DetachRoadNetwork(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    // An empty object already counts as detached and gives 1; an object that loaded its own
    // network keeps it and gives 0.
    if (!lpDs->bLoaded) return 1;
    if (lpDs->lpSourceDs == nullptr) return 0;
    DropAttachment(lpDs);
    ReleaseTableState(lpDs);
    return 1;
}

// Gives 1 for any non-null object and frees private copies even with lpSourceDs already null, as
// after an earlier Detach of a copied object.
int32_t FreeCopiedNetwork(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    if (lpDs->lpSourceDs != nullptr) {
        DropAttachment(lpDs);
        ReleaseTableState(lpDs);
    }
    FreePrivateCopies(lpDs);
    return 1;
}

}  // namespace kvr
