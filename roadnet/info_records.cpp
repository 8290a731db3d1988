// The two information records: everything the network files hold about one link
// or one node, read whether or not the network is loaded.
#include <cstdint>
#include <cstring>

#include "KVRLIB40.h"
#include "formats/network_files.h"
#include "roadnet/default_twin.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/object_registry.h"
#include "utility/export_guard.h"
#include "utility/file_io.h"

namespace {

// Reads record `index` of `size` bytes from the file at `path`; false when it is
// not there whole.
bool ReadRecordByName(const char *path, int64_t index, void *record, size_t size) {
    // A negative index is refused before any open. The file is opened again on every call.
    weq::File file;
    if (index < 0 || !file.Open(path, weq::File::kReadAt)) return false;
    // The byte offset is index times the record size: record 3 of 24-byte records starts at byte
    // 72.
    return file.ReadAt(index * static_cast<int64_t>(size), record, size);
}

// Record `index` from a kept-open file, else from the named file.
bool ReadRecord(HANDLE kept, const char *path, int64_t index, void *record, size_t size) {
    // A kept-open handle skips the open, but it still refuses a negative index.
    if (kept != nullptr) return index >= 0 && weq::ReadAt(kept, index * static_cast<int64_t>(size), record, size);
    return ReadRecordByName(path, index, record, size);
}

// Copies a name field of `size` bytes, stopping at its first NUL, NUL-terminated.
void CopyName(char (&out)[22], const char *name, size_t size) {
    // The 22-byte output is zero-filled first, so the copied name always ends in NULs.
    std::memset(out, 0, sizeof out);
    std::memcpy(out, name, strnlen(name, size));
}

bool FileFailure(const LibObject *lpDs, const char *format, const char *path) {
    // The message is logged under the File Error heading. The false result becomes 0 in the int32
    // callers.
    kvr::ADMN_SaveLogF(lpDs, "File Error", format, path);
    return false;
}

int32_t LinkInformationOf(LibObject *lpDs, LinkInformation *info) {
    if (!kvr::IsLiveObject(lpDs) || info == nullptr) return 0;
    int32_t position = -1;
    // A positive code is looked up to get the internal link and its index position. Otherwise
    // nLink is range-checked, its code is derived, and that code must map back to the same link.
    // For example, nLink 5 passes only if its code looks up to 5; a code below 1.0 is refused.
    if (info->dLinkCode > 0.0) {
        info->nLink = kvr::LNK_GetInternalLinkCode(lpDs, info->dLinkCode, &position);
        if (info->nLink < 0 || position < 0) return 0;
    } else {
        if (info->nLink < 0 || info->nLink >= kvr::LNK_GetLinkCount(lpDs)) return 0;
        info->dLinkCode = kvr::LNK_GetRealLinkCode(lpDs, info->nLink);
        if (info->dLinkCode < 1.0) return 0;
        if (kvr::LNK_GetInternalLinkCode(lpDs, info->dLinkCode, &position) != info->nLink || position < 0) return 0;
    }
    const int32_t link = info->nLink;
    char path[260];

    kvr::LinkIndex index{};
    kvr::FNAME_GetLinkIdxFileName(path, lpDs->szWorkDir);
    // The loaded index array is used when the position lies within it; otherwise the record comes
    // from the kept handle or from the file by name.
    if (lpDs->lpLinkIndex != nullptr && position < lpDs->lnLinkIndex) {
        index = lpDs->lpLinkIndex[position];
    } else if (!ReadRecord(lpDs->hLinkIndex, path, position, &index, sizeof index)) {
        return FileFailure(lpDs, "Can't read the link index file (%s) !", path);
    }
    // Only the link index is read at the index position. The link-node, draw and name files below
    // are read at the internal link number.
    info->unCityCode = index.city;

    kvr::LinkNodeIndex ends{};
    kvr::FNAME_GetLinkNodeFileName(path, lpDs->szWorkDir);
    if (lpDs->lpLinkNodeIndex != nullptr && link < lpDs->lnLinkNode) {
        ends = lpDs->lpLinkNodeIndex[link];
    } else if (!ReadRecordByName(path, link, &ends, sizeof ends)) {
        return FileFailure(lpDs, "Can't read the link node index (%s) !", path);
    }
    info->unLength = ends.length;
    info->unReserved = 0;
    info->nNodeA = ends.nodeA;
    info->nNodeB = ends.nodeB;
    // A negative end node has no code and reports -1.0.
    info->dNodeACode = ends.nodeA >= 0 ? kvr::LNK_GetRealNodeCode(lpDs, ends.nodeA) : -1.0;
    info->dNodeBCode = ends.nodeB >= 0 ? kvr::LNK_GetRealNodeCode(lpDs, ends.nodeB) : -1.0;
    info->unSpeedAB = ends.speedAB;
    info->unSpeedBA = ends.speedBA;
    info->ucTempFlagAB = ends.changedAB;
    info->ucTempFlagBA = ends.changedBA;

    kvr::DrawMap draw{};
    kvr::FNAME_GetMapDrawFileName(path, lpDs->szWorkDir);
    if (lpDs->lpDrawMap != nullptr) {
        // With the draw map loaded, a link past its count fails with no log and does not fall back
        // to the file.
        if (link >= lpDs->lnDrawMap) return 0;
        draw = lpDs->lpDrawMap[link];
    } else if (!ReadRecord(lpDs->hDrawMap, path, link, &draw, sizeof draw)) {
        return FileFailure(lpDs, "Can't read the draw map file (%s) !", path);
    }
    info->unRoadClass = draw.roadClass;
    info->unWidthClass = draw.widthClass;

    kvr::LinkName name{};
    kvr::FNAME_GetLinkNameFileName(path, lpDs->szWorkDir);
    // A missing link name file is not a failure: the record gets the placeholder name and zeroed
    // fields.
    if (!ReadRecordByName(path, link, &name, sizeof name)) {
        name = kvr::LinkName{};
        std::strcpy(name.name, "No LinkName File !!!");
    }
    info->ucNameCode = name.nameCode;
    info->ucRoadFlag = name.roadFlag;
    info->unNameNumber = name.routeNumber;
    info->unSourceValue = name.linkType;
    CopyName(info->szName, name.name, sizeof name.name);
    return 1;
}

int32_t NodeInformationOf(LibObject *lpDs, NodeInformation *info) {
    if (!kvr::IsLiveObject(lpDs) || info == nullptr) return 0;
    int32_t position = -1;
    if (info->dNodeCode > 0.0) {
        info->nNode = kvr::LNK_GetInternalNodeCode(lpDs, info->dNodeCode, &position);
        if (info->nNode < 0 || position < 0) return 0;
    } else {
        if (info->nNode < 0 || info->nNode >= kvr::LNK_GetNodeCount(lpDs)) return 0;
        info->dNodeCode = kvr::LNK_GetRealNodeCode(lpDs, info->nNode);
        if (info->dNodeCode < 1.0) return 0;
        if (kvr::LNK_GetInternalNodeCode(lpDs, info->dNodeCode, &position) != info->nNode || position < 0) return 0;
    }
    const int32_t node = info->nNode;
    char path[260];

    kvr::NodeIndex index{};
    kvr::FNAME_GetNodeIdxFileName(path, lpDs->szWorkDir);
    // The node index array is used only while the object is loaded and the position lies below
    // lnNodeLoc.
    if (lpDs->lpNodeIndex != nullptr && lpDs->bLoaded && position < lpDs->lnNodeLoc) {
        index = lpDs->lpNodeIndex[position];
    } else if (!ReadRecordByName(path, position, &index, sizeof index)) {
        return FileFailure(lpDs, "Can't read the node index file (%s) !", path);
    }
    info->unCityCode = index.city;

    kvr::NodeLoc location{};
    kvr::FNAME_GetMapLocFileName(path, lpDs->szWorkDir);
    if (lpDs->lpNodeLoc != nullptr && lpDs->bLoaded && node < lpDs->lnNodeLoc) {
        location = lpDs->lpNodeLoc[node];
    } else if (!ReadRecordByName(path, node, &location, sizeof location)) {
        return FileFailure(lpDs, "Can't read the node location file (%s) !", path);
    }
    // Coordinates are stored in millionths, so 139691706 becomes 139.691706.
    info->dX = location.x / 1000000.0;
    info->dY = location.y / 1000000.0;

    kvr::NodeLinkIndex links{};
    // Any result other than 1 fails here without a log entry.
    if (kvr::LNK_ReadNodeLinkIndex(lpDs, node, &links) != 1) return 0;
    for (int slot = 0; slot < 8; ++slot) {
        info->nLink[slot] = links.link[slot];
        // Each of the eight slots is filled; an empty slot keeps a -1 link and a -1.0 code.
        info->dLinkCode[slot] = links.link[slot] >= 0 ? kvr::LNK_GetRealLinkCode(lpDs, links.link[slot]) : -1.0;
    }

    kvr::TrafRule rule{};
    kvr::FNAME_GetMapRuleFileName(path, lpDs->szWorkDir);
    if (!ReadRecordByName(path, node, &rule, sizeof rule)) {
        return FileFailure(lpDs, "Can't read the traffic rule file (%s) !", path);
    }
    for (int arrival = 0; arrival < 8; ++arrival) {
        for (int leaving = 0; leaving < 8; ++leaving) {
            // The 64 characters form one row of eight per arrival slot, and bit 0x80 stands for
            // leaving slot 0. For example, arrival[2] = 0xA0 puts '1' at cRuleBits[16] and
            // cRuleBits[18].
            info->cRuleBits[8 * arrival + leaving] = (rule.arrival[arrival] & (0x80 >> leaving)) ? '1' : '0';
        }
    }

    kvr::NodeName name{};
    kvr::FNAME_GetNodeNameFileName(path, lpDs->szWorkDir);
    // A missing node name file gives the placeholder name, not a failure.
    if (!ReadRecordByName(path, node, &name, sizeof name)) {
        name = kvr::NodeName{};
        std::strcpy(name.name, "No NodeName File !!!");
    }
    info->unSourceValue = name.pointType;
    info->unNameAttribute = name.attribute;
    CopyName(info->szName, name.name, sizeof name.name);

    uint8_t attribute = 0;
    kvr::FNAME_GetNodeAttrFileName(path, lpDs->szWorkDir);
    // A missing or short attribute file reads as attribute 0.
    if (!ReadRecordByName(path, node, &attribute, 1)) attribute = 0;
    info->ucAttribute = attribute;
    return 1;
}

}  // namespace

extern "C" {

int32_t KVR50_ADMN_GetLinkInformation(LibObject *lpDs, LinkInformation *lpLinkInfo) {
    // The guard runs the body under this function's name and supplies 0 as the fallback result.
    return weq::Guarded(__func__, 0, [&] { return LinkInformationOf(lpDs, lpLinkInfo); });
}
int32_t KVR50_ADMN_GetNodeInformation(LibObject *lpDs, NodeInformation *lpNodeInfo) {
    return weq::Guarded(__func__, 0, [&] { return NodeInformationOf(lpDs, lpNodeInfo); });
}

// The same on the default object.
int32_t KVR_ADMN_GetNodeInformation(NodeInformation *lpNodeInfo) {
    // Runs the per-object entry on the default object, with 0 as the fallback result.
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_GetNodeInformation, lpNodeInfo);
}
int32_t KVR_ADMN_GetLinkInformation(LinkInformation *lpLinkInfo) {
    return kvr::OnDefaultObject(__func__, 0, KVR50_ADMN_GetLinkInformation, lpLinkInfo);
}

}  // extern "C"
