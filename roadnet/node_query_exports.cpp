// Single nodes and links of a network: codes and internal numbers, counts,
// existence, coordinates, road flags, the highway test and a link's shape.
// The DDIJ forms read the loaded network; the ADMN forms also read the files of
// the network folder when nothing is loaded.
#include <cstdint>
#include <string>

#include "KVRLIB40.h"
#include "utility/page_alloc.h"
#include "formats/network_files.h"
#include "formats/shape_files.h"
#include "roadnet/default_twin.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/node_access.h"
#include "roadnet/object_registry.h"
#include "roadnet/shape_files.h"
#include "utility/export_guard.h"
#include "utility/file_io.h"

// The caller's records of a link and of a node.
static_assert(sizeof(LinkInformation) == 88 && offsetof(LinkInformation, szName) == 60);
// These asserts pin the layout of the host's records, so a change to their fields fails the build
// instead of moving the bytes the host reads.
static_assert(sizeof(NodeInformation) == 224 && offsetof(NodeInformation, szName) == 197);

namespace {

// X for a node that is not loaded or an object the registry lacks: 0x7FFFFFFF scaled like a stored
// coordinate, about 2147.483647. The Y getters return -1 scaled the same way instead.
constexpr double kUnknownX = 0x7FFFFFFF / 1000000.0;
// Coordinates of the default-object forms when no default object can be had.
constexpr double kNoObjectX = 2147483647.0;

// An object the registry does not hold gives -1, the same answer as an unknown code; no position
// is asked for.
int32_t LoadedNode(LibObject *lpDs, double code) {
    return kvr::IsLiveObject(lpDs) ? kvr::DDIJ_GetInternalNodeCode(lpDs, code, nullptr) : -1;
}

// A node of the object's loaded network. The default-object twins of the node
// getters pass the default object just taken, which is alive, so a host reading
// node after node does not pay a second registry lookup per node.
bool IsLoadedNodeOfAlive(const LibObject *lpDs, int32_t node) {
    // A negative node, such as the -1 of a failed code lookup, fails here, so getters chained on
    // LoadedNode need no check of their own.
    return lpDs->bLoaded && node >= 0 && node < lpDs->lnNodeLoc;
}
// Handles passed by the host must pass the registry check before any field is read.
bool IsLoadedNode(const LibObject *lpDs, int32_t node) {
    return kvr::IsLiveObject(lpDs) && IsLoadedNodeOfAlive(lpDs, node);
}

// Stored coordinates are integers in millionths of a degree: 139500000 becomes 139.5.
double LoadedX(LibObject *lpDs, int32_t node) {
    return IsLoadedNode(lpDs, node) ? kvr::DDIJ_GetNodeX(lpDs, node) / 1000000.0 : kUnknownX;
}
double LoadedY(LibObject *lpDs, int32_t node) {
    return IsLoadedNode(lpDs, node) ? kvr::DDIJ_GetNodeY(lpDs, node) / 1000000.0 : -1 / 1000000.0;
}

// These skip the registry check; only the default-object twins below use them.
double AliveRealNodeCode(LibObject *lpDs, int32_t node) {
    return IsLoadedNodeOfAlive(lpDs, node) ? kvr::DDIJ_GetRealNodeCode(lpDs, node) : -1.0;
}
double AliveX(LibObject *lpDs, int32_t node) {
    return IsLoadedNodeOfAlive(lpDs, node) ? kvr::DDIJ_GetNodeX(lpDs, node) / 1000000.0 : kUnknownX;
}
double AliveY(LibObject *lpDs, int32_t node) {
    return IsLoadedNodeOfAlive(lpDs, node) ? kvr::DDIJ_GetNodeY(lpDs, node) / 1000000.0 : -1 / 1000000.0;
}

// The value is -1 when the node is not loaded or the network has no attribute array.
int32_t RoadFlagOf(LibObject *lpDs, int32_t node) {
    if (!IsLoadedNode(lpDs, node) || lpDs->lpNodeAttribute == nullptr) return -1;
    return lpDs->lpNodeAttribute[node];
}

// Any positive flag counts as highway; an unknown node (-1) and a flag of 0 both give 0.
int32_t HighwayOf(LibObject *lpDs, int32_t node) { return RoadFlagOf(lpDs, node) > 0 ? 1 : 0; }

// The flag is read from the link's name record; a record lookup that does not return 1 gives -1.
int32_t LinkRoadFlagOf(LibObject *lpDs, int32_t link) {
    kvr::LinkName record{};
    if (!kvr::IsLiveObject(lpDs) || kvr::DDIJ_GetLinkNameRecord(lpDs, link, &record) != 1) return -1;
    return record.roadFlag;
}

// X (or Y) of the node of the network folder, loaded or not.
double FolderCoordinate(LibObject *lpDs, double code, bool want_x) {
    if (!kvr::IsLiveObject(lpDs)) return kUnknownX;
    // Both start at the sentinel, and on any failure both are set back to it, so an unknown node
    // reports the same value as kUnknownX.
    int32_t x = 0x7FFFFFFF, y = 0x7FFFFFFF;
    // The folder lookups run whether or not a network is loaded.
    const int32_t node = kvr::LNK_GetInternalNodeCode(lpDs, code, nullptr);
    if (node < 0 || kvr::LNK_GetNodeXY(lpDs, node, &x, &y) != 1) x = y = 0x7FFFFFFF;
    return (want_x ? x : y) / 1000000.0;
}

// There are three outcomes because SetNodeRoadFlag passes over a file it cannot open but stops on
// one that opens without the record.
enum class OrResult { kNotOpened, kFailed, kDone };

// ORs the flag into byte `offset` of a record of `size` bytes at record `node`
// of an existing file that holds that record whole: not opened (missing, or not
// to be had for writing), failed (the record is not there whole), or done.
OrResult OrIntoRecord(const char *path, int32_t node, size_t size, size_t offset, uint8_t flag) {
    weq::File file;
    if (!file.Open(path, weq::File::kReadWrite)) return OrResult::kNotOpened;
    // The record is read whole, so only the one byte changes when it is written back.
    uint8_t record[32] = {};
    // The offset is computed in 64 bits: node 100,000,000 times 24 bytes is 2.4e9, which is past
    // int32_t.
    if (!file.ReadAt(int64_t{node} * static_cast<int64_t>(size), record, size)) return OrResult::kFailed;
    // OR keeps the flags already set, so this can set bits but never clear them.
    record[offset] |= flag;
    return file.WriteAt(node, record, size) ? OrResult::kDone : OrResult::kFailed;
}

// nodename.dat that cannot be opened is passed over; nodeattr.dat that cannot
// be opened ends the call with 1.
int32_t SetNodeRoadFlag(LibObject *lpDs, int32_t node, uint8_t flag) {
    // A negative node covers the -1 of a failed code lookup from the code form.
    if (!kvr::IsLiveObject(lpDs) || node < 0) return 0;
    // When a network is loaded, the node must lie within the loaded count and memory is updated
    // first. When none is loaded, only the files decide.
    if (lpDs->bLoaded) {
        if (node >= lpDs->lnNodeLoc) return 0;
        // The byte in memory stays changed even when a file step below then returns 0.
        if (lpDs->lpNodeAttribute != nullptr) lpDs->lpNodeAttribute[node] |= flag;
    }
    char path[260];
    kvr::FNAME_GetNodeNameFileName(path, lpDs->szWorkDir);
    // A nodename.dat that opens but lacks the whole record returns 0 before nodeattr.dat is
    // touched.
    if (OrIntoRecord(path, node, sizeof(kvr::NodeName), offsetof(kvr::NodeName, attribute), flag) ==
        OrResult::kFailed)
        return 0;
    kvr::FNAME_GetNodeAttrFileName(path, lpDs->szWorkDir);
    // nodeattr.dat holds one byte per node: record size 1, offset 0.
    const OrResult attribute = OrIntoRecord(path, node, 1, 0, flag);
    // This returns 1 even when neither file opens on an unloaded object, though then nothing has
    // changed.
    return attribute == OrResult::kFailed ? 0 : 1;
}

}  // namespace

extern "C" {

// Each export passes its name and a fallback result to weq::Guarded. The fallback matches what the
// body itself returns for a dead object or an unknown code.
int32_t KVR50_DDIJ_GetInternalNodeCode(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, -1, [&] { return LoadedNode(lpDs, dNodeCode); });
}
// The internal number is range-checked against the loaded count before the real code is read.
double KVR50_DDIJ_GetRealNodeCode(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, -1.0, [&] {
        return IsLoadedNode(lpDs, nNode) ? kvr::DDIJ_GetRealNodeCode(lpDs, nNode) : -1.0;
    });
}
// Link codes resolve through the LNK_ lookup rather than the loaded-node checks.
int32_t KVR50_DDIJ_GetInternalLinkCode(LibObject *lpDs, double dLinkCode) {
    return weq::Guarded(__func__, -1, [&] {
        return kvr::IsLiveObject(lpDs) ? kvr::LNK_GetInternalLinkCode(lpDs, dLinkCode, nullptr) : -1;
    });
}
double KVR50_DDIJ_GetRealLinkCode(LibObject *lpDs, int32_t nLink) {
    return weq::Guarded(__func__, -1.0, [&] {
        // The bound is LNK_GetLinkCount, not lnLinkNode.
        if (!kvr::IsLiveObject(lpDs) || nLink < 0 || nLink >= kvr::LNK_GetLinkCount(lpDs)) return -1.0;
        return kvr::LNK_GetRealLinkCode(lpDs, nLink);
    });
}
// A dead or unloaded object counts 0, not an error value.
int32_t KVR50_DDIJ_GetNodeNumber(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&] { return kvr::IsLiveObject(lpDs) && lpDs->bLoaded ? lpDs->lnNodeLoc : 0; });
}
int32_t KVR50_DDIJ_GetLinkNumber(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&] { return kvr::IsLiveObject(lpDs) && lpDs->bLoaded ? lpDs->lnLinkNode : 0; });
}
int32_t KVR50_DDIJ_IsNodeExist(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, 0, [&] { return LoadedNode(lpDs, dNodeCode) >= 0 ? 1 : 0; });
}
int32_t KVR50_ADMN_IsNodeExist(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        // When a network is loaded, the answer is that of the DDIJ form.
        if (lpDs->bLoaded) return LoadedNode(lpDs, dNodeCode) >= 0 ? 1 : 0;
        const int32_t node = kvr::LNK_GetInternalNodeCode(lpDs, dNodeCode, nullptr);
        // Otherwise the folder lookup's number must also lie below the folder's node count.
        return node >= 0 && node < KVR50_ADMN_GetNodeNumber(lpDs) ? 1 : 0;
    });
}
int32_t KVR50_DDIJ_IsHighwayNode(LibObject *lpDs, double dNodeCode) {
    // An unknown code gives -1, which HighwayOf turns into 0.
    return weq::Guarded(__func__, 0, [&] { return HighwayOf(lpDs, LoadedNode(lpDs, dNodeCode)); });
}
int32_t KVR50_DDIJ_IsHighwayNodeInt(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, 0, [&] { return HighwayOf(lpDs, nNode); });
}
double KVR50_DDIJ_GetNodeX(LibObject *lpDs, double dNodeCode) {
    // The code forms resolve the code and then take the same path as the Int forms.
    return weq::Guarded(__func__, kUnknownX, [&] { return LoadedX(lpDs, LoadedNode(lpDs, dNodeCode)); });
}
double KVR50_DDIJ_GetNodeXInt(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, kUnknownX, [&] { return LoadedX(lpDs, nNode); });
}
double KVR50_DDIJ_GetNodeY(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, -1 / 1000000.0, [&] { return LoadedY(lpDs, LoadedNode(lpDs, dNodeCode)); });
}
double KVR50_DDIJ_GetNodeYInt(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, -1 / 1000000.0, [&] { return LoadedY(lpDs, nNode); });
}
double KVR50_ADMN_GetNodeX(LibObject *lpDs, double dNodeCode) {
    // This reads the folder's files even when a network is loaded.
    return weq::Guarded(__func__, kUnknownX, [&] { return FolderCoordinate(lpDs, dNodeCode, true); });
}
double KVR50_ADMN_GetNodeY(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, kUnknownX, [&] { return FolderCoordinate(lpDs, dNodeCode, false); });
}
int32_t KVR50_DDIJ_GetNodeRoadFlag(LibObject *lpDs, double dNodeCode) {
    return weq::Guarded(__func__, -1, [&] { return RoadFlagOf(lpDs, LoadedNode(lpDs, dNodeCode)); });
}
int32_t KVR50_DDIJ_GetNodeRoadFlagInt(LibObject *lpDs, int32_t nNode) {
    return weq::Guarded(__func__, -1, [&] { return RoadFlagOf(lpDs, nNode); });
}
int32_t KVR50_DDIJ_GetLinkRoadFlag(LibObject *lpDs, double dLinkCode) {
    return weq::Guarded(__func__, -1, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return -1;
        // The code resolves through the LNK_ lookup; its result goes to LinkRoadFlagOf unchecked.
        return LinkRoadFlagOf(lpDs, kvr::LNK_GetInternalLinkCode(lpDs, dLinkCode, nullptr));
    });
}
int32_t KVR50_DDIJ_GetLinkRoadFlagInt(LibObject *lpDs, int32_t nLink) {
    return weq::Guarded(__func__, -1, [&] { return LinkRoadFlagOf(lpDs, nLink); });
}
// Existing files only, and only a node whose record they hold whole.
int32_t KVR50_ADMN_SetNodeRoadFlag(LibObject *lpDs, double dNodeCode, uint32_t unRoadFlag) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        if (!kvr::IsLiveObject(lpDs)) return 0;
        // The node is found through the folder lookup whether or not a network is loaded. Only the
        // low byte of the flag is kept, so 0x1FF sets 0xFF.
        return SetNodeRoadFlag(lpDs, kvr::LNK_GetInternalNodeCode(lpDs, dNodeCode, nullptr),
                               static_cast<uint8_t>(unRoadFlag & 0xFF));
    });
}
int32_t KVR50_ADMN_SetNodeRoadFlagInt(LibObject *lpDs, int32_t nNode, uint8_t ucRoadFlag) {
    // The number is used as given; SetNodeRoadFlag rejects negatives and, when loaded, numbers
    // past the loaded count.
    return weq::Guarded(__func__, 0, [&] { return SetNodeRoadFlag(lpDs, nNode, ucRoadFlag); });
}
int32_t KVR50_ADMN_IsShapeFilesExist(LibObject *lpDs) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        return kvr::IsLiveObject(lpDs) ? kvr::SHAPE_IsShapeFilesExist(lpDs->szWorkDir) : 0;
    });
}
int32_t KVR50_DDIJ_GetLinkShape(LibObject *lpDs, double dX, double dY, double dLinkCode, int32_t nMaxPoint,
                                double *lpdPoints) {
    return weq::Guarded(__func__, 0, [&]() -> int32_t {
        // Loaded shapes and room for at least one point are needed; otherwise the result is 0 and
        // nothing is written.
        if (!kvr::IsLiveObject(lpDs) || lpDs->lpShape == nullptr || nMaxPoint < 1 || lpdPoints == nullptr) return 0;
        // The scratch buffer is nMaxPoint times 8 bytes; once allocated, it is freed before every
        // return below.
        auto *points = static_cast<kvr::ShapePoint *>(weq::AllocMem(static_cast<size_t>(nMaxPoint) * 8));
        if (points == nullptr) {
            kvr::ADMN_SaveLogF(lpDs, "Memory Error in KVR50_DDIJ_GetLinkShape",
                               "Can't allocate the shape item buffer. num item = %d", nMaxPoint);
            return 0;
        }
        // At most nMaxPoint points are asked for, so lpdPoints needs two doubles per point asked
        // for.
        const int32_t count = kvr::SHAPE_GetLinkShape(dLinkCode, nMaxPoint, points, lpDs->lpShape);
        // A shape of fewer than two points counts as none: lpdPoints is left untouched and 0 is
        // returned.
        if (count >= 2) {
            // The points are oriented with respect to (dX, dY) before they are copied out.
            kvr::SHAPE_OrientShape(dX, dY, count, points);
            for (int32_t i = 0; i < count; ++i) {
                // Points go out as x then y, in degrees.
                lpdPoints[2 * i] = points[i].x / 1000000.0;
                lpdPoints[2 * i + 1] = points[i].y / 1000000.0;
            }
        }
        weq::FreeMem(points);
        return count >= 2 ? count : 0;
    });
}

// The same on the default object.
KVR_DEFAULT_TWIN(int32_t, DDIJ_GetInternalNodeCode, -1, (double dNodeCode), (dNodeCode))
KVR_DEFAULT_TWIN_OVER(double, DDIJ_GetRealNodeCode, -1.0, (int32_t nNode), AliveRealNodeCode, (nNode))
KVR_DEFAULT_TWIN(int32_t, DDIJ_GetInternalLinkCode, -1, (double dLinkCode), (dLinkCode))
KVR_DEFAULT_TWIN(double, DDIJ_GetRealLinkCode, -1.0, (int32_t nLink), (nLink))
KVR_DEFAULT_TWIN(int32_t, DDIJ_GetNodeNumber, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, DDIJ_GetLinkNumber, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, DDIJ_IsNodeExist, 0, (double dNodeCode), (dNodeCode))
KVR_DEFAULT_TWIN(int32_t, ADMN_IsNodeExist, 0, (double dNodeCode), (dNodeCode))
KVR_DEFAULT_TWIN(int32_t, DDIJ_IsHighwayNode, 0, (double dNodeCode), (dNodeCode))
KVR_DEFAULT_TWIN(int32_t, DDIJ_IsHighwayNodeInt, 0, (int32_t nNode), (nNode))
KVR_DEFAULT_TWIN(double, DDIJ_GetNodeX, kNoObjectX, (double dNodeCode), (dNodeCode))
KVR_DEFAULT_TWIN(double, ADMN_GetNodeX, kNoObjectX, (double dNodeCode), (dNodeCode))
KVR_DEFAULT_TWIN_OVER(double, DDIJ_GetNodeXInt, kNoObjectX, (int32_t nNode), AliveX, (nNode))
KVR_DEFAULT_TWIN(double, DDIJ_GetNodeY, kNoObjectX, (double dNodeCode), (dNodeCode))
KVR_DEFAULT_TWIN(double, ADMN_GetNodeY, kNoObjectX, (double dNodeCode), (dNodeCode))
KVR_DEFAULT_TWIN_OVER(double, DDIJ_GetNodeYInt, kNoObjectX, (int32_t nNode), AliveY, (nNode))
KVR_DEFAULT_TWIN(int32_t, DDIJ_GetNodeRoadFlag, -1, (double dNodeCode), (dNodeCode))
KVR_DEFAULT_TWIN(int32_t, DDIJ_GetNodeRoadFlagInt, -1, (int32_t nNode), (nNode))
KVR_DEFAULT_TWIN(int32_t, DDIJ_GetLinkRoadFlag, -1, (double dLinkCode), (dLinkCode))
KVR_DEFAULT_TWIN(int32_t, DDIJ_GetLinkRoadFlagInt, -1, (int32_t nLink), (nLink))
KVR_DEFAULT_TWIN(int32_t, ADMN_SetNodeRoadFlag, -1, (double dNodeCode, uint32_t unRoadFlag), (dNodeCode, unRoadFlag))
KVR_DEFAULT_TWIN(int32_t, ADMN_SetNodeRoadFlagInt, -1, (int32_t nNode, uint8_t ucRoadFlag), (nNode, ucRoadFlag))
KVR_DEFAULT_TWIN(int32_t, ADMN_IsShapeFilesExist, 0, (void), ())
KVR_DEFAULT_TWIN(int32_t, DDIJ_GetLinkShape, 0, (double dX, double dY, double dLinkCode, int32_t nMaxPoint, double *lpdPoints), (dX, dY, dLinkCode, nMaxPoint, lpdPoints))

}  // extern "C"
