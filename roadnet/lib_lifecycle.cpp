#include "roadnet/lib_lifecycle.h"
#include "roadnet/shape_files.h"

#include <cstring>

#include "WEQ40.h"
#include "platform/file.h"
#include "platform/locations.h"
#include "roadnet/file_io.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/network_load.h"
#include "roadnet/object_registry.h"

namespace kvr {
namespace {

template <class T>
void Free(T **block) {
    WEQ_FreeMem(*block);
    *block = nullptr;
}

void MakeTemporaryFile(const char *folder, char *name) {
    if (plat::GetTempFileName(folder, "kvr", 0, name) == 0) {
        name[0] = '\0';
        return;
    }
    HANDLE file = nullptr;
    if (WEQ_OpenOutputFile(&file, name)) WEQ_CloseOutputFile(&file);
}

void FreeRouteDetail(LibObject *lpDs) {
    Free(&lpDs->lpRouteDetail);
    lpDs->lnRouteDetailMax = 0;
    lpDs->lnRouteDetailCount = 0;
}

void FreeRoutePage(LibObject *lpDs) {
    Free(&lpDs->lpRoutePage);
    lpDs->lnRoutePageCount = 0;
    lpDs->lnRoutePagePos = 0;
}

// Ends an attachment: frees what the object owns and forgets every reference to
// the source's arrays and tables. A copied object keeps its private copies.
void DropAttachment(LibObject *lpDs) {
    DDIJ_FreeRouteBuffers(lpDs);
    LNK_CloseLinkIndex(lpDs);
    LNK_CloseNodeLinkIndex(lpDs);
    LNK_CloseDrawMap(lpDs);
    FreeRouteDetail(lpDs);
    lpDs->lpFare = nullptr;
    SHAPE_CloseObjectShape(lpDs);  // the object's own state; the source's arrays stay

    lpDs->lpNodeLoc = nullptr;
    lpDs->lpNodeIndex = nullptr;
    lpDs->lpNodeAttribute = nullptr;
    lpDs->lpCalcAttribute = nullptr;
    lpDs->lpTrafRule = nullptr;
    lpDs->lpRtWeight = nullptr;
    lpDs->lnNodeLoc = 0;
    lpDs->lnTrafRule = 0;
    lpDs->lpLinkIndex = nullptr;
    lpDs->lnLinkIndex = 0;
    lpDs->lpNodeLinkIndex = nullptr;
    lpDs->lnNodeLinkIndex = 0;
    lpDs->lpDrawMap = nullptr;
    lpDs->lnDrawMap = 0;
    if (!lpDs->bCopied) {
        lpDs->lpCalcNode = nullptr;
        lpDs->lpReverseCalcNode = nullptr;
        lpDs->lpLinkNodeIndex = nullptr;
        lpDs->lnCalcNode = 0;
        lpDs->lnLinkNode = 0;
    }
    lpDs->lpSourceDs = nullptr;
    lpDs->bLoaded = 0;
    lpDs->unModeFlag = 0;
    lpDs->lnFromNode = -1;
}

void FreeCopies(LibObject *lpDs) {
    if (!lpDs->bCopied) return;
    Free(&lpDs->lpCalcNode);
    Free(&lpDs->lpReverseCalcNode);
    Free(&lpDs->lpLinkNodeIndex);
    lpDs->lnCalcNode = 0;
    lpDs->lnLinkNode = 0;
    lpDs->bCopied = 0;
}

bool SourceArraysPresent(const LibObject *s) {
    return s->lpNodeLoc && s->lpNodeIndex && s->lpNodeAttribute && s->lpCalcAttribute && s->lpCalcNode &&
           s->lpReverseCalcNode && s->lpTrafRule && s->lpRtWeight && s->lpLinkNodeIndex;
}

template <class T>
T *CopyBlock(const T *from, int32_t count) {
    const uint64_t bytes = sizeof(T) * static_cast<uint64_t>(count > 0 ? count : 0);
    auto *to = static_cast<T *>(AllocNetworkBlock(bytes + 64));
    if (to != nullptr && bytes != 0) std::memcpy(to, from, bytes);
    return to;
}

}  // namespace

LibObject *CreateLibObject() {
    auto *lpDs = static_cast<LibObject *>(WEQ_AllocMem(sizeof(LibObject)));
    if (lpDs == nullptr) return nullptr;
    std::memset(lpDs, 0, sizeof *lpDs);
    lpDs->lnFromNode = -1;
    char folder[260] = {};
    if (plat::GetTempPath(sizeof folder, folder) != 0 && folder[0] != '\0') {
        MakeTemporaryFile(folder, lpDs->szRouteNameFile);
        MakeTemporaryFile(folder, lpDs->szFareFile);
    }
    WEQ_EraseLocalLog(kLogSource);
    RegisterObject(lpDs);
    return lpDs;
}

void DeleteLibObject(LibObject *lpDs) {
    if (lpDs == nullptr) return;
    UnregisterObject(lpDs);
    DDIJ_UnloadRoadNetworks(lpDs);
    FreeRoutePage(lpDs);
    FreeRouteDetail(lpDs);
    if (lpDs->szRouteNameFile[0] != '\0') plat::DeleteFile(lpDs->szRouteNameFile);
    if (lpDs->szFareFile[0] != '\0') plat::DeleteFile(lpDs->szFareFile);
    WEQ_FreeMem(lpDs);
}

int32_t AttachRoadNetwork(LibObject *lpDs, LibObject *lpSourceDs) {
    if (lpDs == nullptr || lpSourceDs == nullptr || lpDs == lpSourceDs) return 0;
    if (!lpSourceDs->bLoaded || !SourceArraysPresent(lpSourceDs)) return 0;
    // Releasing the object's network would pull the arrays from under a source
    // that is itself attached to the object.
    for (const LibObject *s = lpSourceDs->lpSourceDs; s != nullptr; s = s->lpSourceDs)
        if (s == lpDs) return 0;

    DDIJ_UnloadRoadNetworks(lpDs);
    FreeRoutePage(lpDs);
    FreeRouteDetail(lpDs);

    char route_name_file[260], fare_file[260];
    std::memcpy(route_name_file, lpDs->szRouteNameFile, sizeof route_name_file);
    std::memcpy(fare_file, lpDs->szFareFile, sizeof fare_file);
    std::memcpy(lpDs, lpSourceDs, sizeof *lpDs);
    std::memcpy(lpDs->szRouteNameFile, route_name_file, sizeof route_name_file);
    std::memcpy(lpDs->szFareFile, fare_file, sizeof fare_file);

    // What the copy brought that is the source's own, not to be freed or closed here.
    lpDs->lnFromNode = -1;
    lpDs->bCopied = 0;
    lpDs->lnRouteDetailMax = 0;
    lpDs->lpRouteDetail = nullptr;
    lpDs->lnRouteDetailCount = 0;
    lpDs->lpRoutePage = nullptr;
    lpDs->lnRoutePageCount = 0;
    lpDs->lnRoutePagePos = 0;
    lpDs->lpCalcBuffer = nullptr;
    lpDs->lpCalcDistance = nullptr;
    lpDs->lpTrfLabel = nullptr;
    lpDs->lpFare = nullptr;
    lpDs->lpShape = nullptr;
    lpDs->hLinkIndex = nullptr;
    lpDs->lnLinkIndexFile = 0;
    lpDs->hNodeLinkIndex = nullptr;
    lpDs->lnNodeLinkIndexFile = 0;
    lpDs->hDrawMap = nullptr;
    lpDs->lnDrawMapFile = 0;
    lpDs->lpSourceDs = lpSourceDs;

    bool ok = DDIJ_AllocRouteBuffers(lpDs, lpSourceDs->unModeFlag) != 0;
    if (ok && lpSourceDs->hLinkIndex != nullptr && lpSourceDs->lnLinkIndexFile >= 1) ok = LNK_OpenLinkIndex(lpDs);
    if (ok && lpSourceDs->hNodeLinkIndex != nullptr && lpSourceDs->lnNodeLinkIndexFile >= 1)
        ok = LNK_OpenNodeLinkIndex(lpDs);
    if (ok && lpSourceDs->hDrawMap != nullptr && lpSourceDs->lnDrawMapFile >= 1) ok = LNK_OpenDrawMap(lpDs);
    if (ok && lpSourceDs->lpShape != nullptr) ok = SHAPE_AttachObjectShape(lpDs, lpSourceDs) != 0;
    if (!ok) {
        DropAttachment(lpDs);
        return 0;
    }
    return 1;
}

int32_t CopyRoadNetwork(LibObject *lpDs, LibObject *lpSourceDs) {
    if (lpDs == nullptr || lpSourceDs == nullptr || !lpSourceDs->bLoaded) return 0;
    if (!AttachRoadNetwork(lpDs, lpSourceDs)) return 0;
    CalcNode *calc = CopyBlock(lpDs->lpCalcNode, lpDs->lnCalcNode);
    CalcNode *reverse = CopyBlock(lpDs->lpReverseCalcNode, lpDs->lnCalcNode);
    LinkNodeIndex *ends = CopyBlock(lpDs->lpLinkNodeIndex, lpDs->lnLinkNode);
    if (calc == nullptr || reverse == nullptr || ends == nullptr) {
        WEQ_FreeMem(calc);
        WEQ_FreeMem(reverse);
        WEQ_FreeMem(ends);
        DropAttachment(lpDs);
        return 0;
    }
    lpDs->lpCalcNode = calc;
    lpDs->lpReverseCalcNode = reverse;
    lpDs->lpLinkNodeIndex = ends;
    lpDs->bCopied = 1;
    return 1;
}

int32_t DetachRoadNetwork(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    if (!lpDs->bLoaded) return 1;
    if (lpDs->lpSourceDs == nullptr) return 0;
    DropAttachment(lpDs);
    return 1;
}

int32_t FreeCopiedNetwork(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    if (lpDs->lpSourceDs != nullptr) DropAttachment(lpDs);
    FreeCopies(lpDs);
    return 1;
}

}  // namespace kvr
