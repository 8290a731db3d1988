/*
 * Loads a road network from the object's work folder into memory blocks owned by the library
 * object, in a fixed order: calc nodes, their reverse adjacency, the route buffers, traffic rules
 * and right-turn weights, node locations with their index and attribute files, and link ends.
 * Depending on the mode, the node-link, link-index and draw-map tables are then either read into
 * memory or left open as files. Each whole-file read goes through ReadWhole, and its result
 * chooses the log text; a failing step unloads the object through FailLoad, so the object is left
 * empty. Once the cross-file check passes, usable slots are marked, toll fares and agreeing link
 * shapes are opened, and the object is flagged as loaded with its mode.
 */
#include "roadnet/network_load.h"
#include "roadnet/shape_files.h"

#include <climits>
#include <cstring>

#include "platform/ini.h"
#include "roadnet/calc_attribute_derivation.h"
#include "roadnet/derived_blocks.h"
#include "utility/file_io.h"
#include "roadnet/fare_tables.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_blocks.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/network_check.h"

namespace kvr {
namespace {

// The bracketed caption of the load's own failure lines; tests look for "[Error in
// DDIJ_LoadRoadNetworks]".
constexpr char kLoadCaption[] = "Error in DDIJ_LoadRoadNetworks";

enum class ReadResult { kOk, kNoOpen, kNoMemory, kShortRead };

// A network file of the object's folder read whole in one read into a new block
// of its size plus `spare` bytes. A missing file is "not opened", never a block
// sized from -1; so is every file of an object without a network folder (a bare
// name would be the process's current folder's).
ReadResult ReadWhole(const LibObject *lpDs, const char *path, uint64_t spare, void **block, int64_t *size) {
    *block = nullptr;
    *size = -1;
    if (lpDs->szWorkDir[0] == '\0') return ReadResult::kNoOpen;
    *size = weq::FileSize(path);
    if (*size < 0) return ReadResult::kNoOpen;
    weq::WholeFile whole;
    // Each failure of the whole-file read maps to one ReadResult, and ReadMessage turns that into
    // the log format.
    switch (weq::ReadWholeFile(path, spare, &whole)) {
        case weq::WholeResult::kOk: break;
        case weq::WholeResult::kOpenFailed: return ReadResult::kNoOpen;
        case weq::WholeResult::kAllocFailed: return ReadResult::kNoMemory;
        case weq::WholeResult::kReadFailed: return ReadResult::kShortRead;
    }
    *size = static_cast<int64_t>(whole.bytes);
    *block = whole.block.Release();
    return ReadResult::kOk;
}

const char *ReadMessage(ReadResult result) {
    switch (result) {
        case ReadResult::kNoOpen: return "Can't open %s !";
        case ReadResult::kNoMemory: return "Can't allocate memory for %s !";
        case ReadResult::kShortRead: return "Can't read %s !";
        case ReadResult::kOk: break;
    }
    // kOk has no message; callers only ask for one on failure.
    return "";
}

// Reads an optional attribute file into a block of `capacity` bytes; never more.
bool ReadAttributeFile(const char *path, uint8_t *block, uint64_t capacity) {
    weq::File file(path, weq::File::kRead);
    if (!file.IsOpen()) return false;
    // The byte count read is not checked. A longer file is cut at capacity (the tests append 5000
    // extra bytes), and a shorter one leaves the rest of the block as it was allocated.
    file.Read(block, capacity);
    return true;
}

int32_t Records(int64_t size, int64_t record) {
    const int64_t count = size / record;
    // Whole records only. For example, with 64-byte calc records, 9 records plus 10 stray bytes
    // count as 9, and the cross-file check then refuses the cut record. A count past INT32_MAX
    // becomes -1, which callers treat as failure.
    return count > INT32_MAX ? -1 : static_cast<int32_t>(count);
}

// One failed step: unload, then the load's own line (empty text for the steps
// that wrote theirs).
int32_t FailLoad(LibObject *lpDs, const char *format, const char *path) {
    // The object is emptied before the line is written. A null format means the failed step has
    // already logged its own line, and an empty text still records the load's failure as "[Error
    // in DDIJ_LoadRoadNetworks] ".
    DDIJ_UnloadRoadNetworks(lpDs);
    if (format == nullptr)
        ADMN_SaveLog(lpDs, "", kLoadCaption);
    else
        ADMN_SaveLogF(lpDs, kLoadCaption, format, path);
    return 0;
}

int32_t LoadCalcNodes(LibObject *lpDs, char *path) {
    FNAME_GetMapCalcFileName(path, lpDs->szWorkDir);
    void *block = nullptr;
    int64_t size = 0;
    const ReadResult result = ReadWhole(lpDs, path, 0, &block, &size);
    if (result != ReadResult::kOk) return FailLoad(lpDs, ReadMessage(result), path);
    lpDs->lpCalcNode = static_cast<CalcNode *>(block);
    lpDs->lnCalcNode = Records(size, sizeof(CalcNode));
    // Fewer than one calc node fails, whether the file is empty or the count overflowed to -1.
    if (lpDs->lnCalcNode < 1) return FailLoad(lpDs, "Can't read %s !", path);
    return 1;
}

int32_t LoadTrafRules(LibObject *lpDs, char *path) {
    FNAME_GetMapRuleFileName(path, lpDs->szWorkDir);
    void *block = nullptr;
    int64_t size = 0;
    const ReadResult result = ReadWhole(lpDs, path, 0, &block, &size);
    if (result != ReadResult::kOk) return FailLoad(lpDs, ReadMessage(result), path);
    lpDs->lpTrafRule = static_cast<uint8_t *>(block);
    // Traffic rules are 8-byte records. Only an overflowing count fails here; whether the count
    // fits the nodes is left to CheckLoadedNetwork.
    lpDs->lnTrafRule = Records(size, 8);
    if (lpDs->lnTrafRule < 0) return FailLoad(lpDs, "Can't allocate memory for %s !", path);
    return 1;
}

// rtweight.dat of another size than the nodes', or none, gives zero weights.
int32_t LoadRtWeights(LibObject *lpDs, char *path) {
    FNAME_GetRtWeightFileName(path, lpDs->szWorkDir);
    // Eight bytes per calc node, computed in 64 bits. lnCalcNode must already be set, which is why
    // this step runs after LoadCalcNodes.
    const uint64_t wanted = uint64_t{8} * static_cast<uint64_t>(lpDs->lnCalcNode);
    // Any size other than exactly eight bytes per node, including a missing file's negative size,
    // gets a fresh block instead of the file; the tests read that block as zeros.
    if (weq::FileSize(path) != static_cast<int64_t>(wanted)) {
        lpDs->lpRtWeight = static_cast<uint8_t *>(weq::AllocLargeBlock(wanted));
        if (lpDs->lpRtWeight == nullptr) return FailLoad(lpDs, "Can't allocate memory for RtWeight !", path);
        return 1;
    }
    void *block = nullptr;
    int64_t size = 0;
    // The read uses 64 spare bytes beyond the file.
    const ReadResult result = ReadWhole(lpDs, path, 64, &block, &size);
    if (result != ReadResult::kOk) return FailLoad(lpDs, ReadMessage(result), path);
    lpDs->lpRtWeight = static_cast<uint8_t *>(block);
    return 1;
}

}  // namespace

int32_t DDIJ_LoadNodeLoc(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    char path[260];
    void *block = nullptr;
    int64_t size = 0;

    FNAME_GetMapLocFileName(path, lpDs->szWorkDir);
    ReadResult result = ReadWhole(lpDs, path, 0, &block, &size);
    // A record count too large for int32 frees the block and is reported as a memory error, not a
    // file error.
    if (result == ReadResult::kOk && Records(size, sizeof(NodeLoc)) < 0) {
        weq::FreeMem(block);
        result = ReadResult::kNoMemory;
    }
    if (result != ReadResult::kOk) {
        ADMN_SaveLogF(lpDs,
                      result == ReadResult::kNoMemory ? "Memory Error (NodeLoc) DDIJ_LoadNodeLoc"
                                                      : "File Error (NodeLoc) DDIJ_LoadNodeLoc",
                      ReadMessage(result), path);
        // The count is cleared so it does not describe a block the object does not hold.
        lpDs->lnNodeLoc = 0;
        return 0;
    }
    lpDs->lpNodeLoc = static_cast<NodeLoc *>(block);
    lpDs->lnNodeLoc = Records(size, sizeof(NodeLoc));

    // node.idx is read whole without a record count; the checks that follow the load size it.
    FNAME_GetNodeIdxFileName(path, lpDs->szWorkDir);
    result = ReadWhole(lpDs, path, 0, &block, &size);
    if (result != ReadResult::kOk) {
        ADMN_SaveLogF(lpDs,
                      result == ReadResult::kNoMemory ? "Memory Error (NodeIndex) DDIJ_LoadNodeLoc"
                                                      : "File Error (NodeIndex) DDIJ_LoadNodeLoc",
                      ReadMessage(result), path);
        return 0;
    }
    lpDs->lpNodeIndex = static_cast<NodeIndex *>(block);

    // One node-attribute byte per location and eight slot-attribute bytes per location, both sized
    // from lnNodeLoc.
    const uint64_t n = static_cast<uint64_t>(lpDs->lnNodeLoc);
    lpDs->lpNodeAttribute = static_cast<uint8_t *>(weq::AllocLargeBlock(n));
    if (lpDs->lpNodeAttribute == nullptr) {
        ADMN_SaveLog(lpDs, "Can't allocate memory for NodeAttribute !", "Memory Error (NodeAttribute) DDIJ_LoadNodeLoc");
        return 0;
    }
    FNAME_GetNodeAttrFileName(path, lpDs->szWorkDir);
    // Whether nodeattr.dat could be opened decides below whether slot attributes can be derived.
    const bool node_attributes = ReadAttributeFile(path, lpDs->lpNodeAttribute, n);

    lpDs->lpCalcAttribute = static_cast<uint8_t *>(weq::AllocLargeBlock(8 * n));
    if (lpDs->lpCalcAttribute == nullptr) {
        ADMN_SaveLog(lpDs, "Can't allocate memory for CalcAttribute !", "Memory Error (CalcAttribute) DDIJ_LoadNodeLoc");
        return 0;
    }
    FNAME_GetMapAttrFileName(path, lpDs->szWorkDir);
    // Slot attributes are derived only when mapattr.dat cannot be opened but nodeattr.dat could;
    // the tests find mapattr.dat written afterwards. With neither file, both blocks stay as
    // allocated.
    if (!ReadAttributeFile(path, lpDs->lpCalcAttribute, 8 * n) && node_attributes)
        V21TO30_CreateCalcAttribute(lpDs, lpDs->lnNodeLoc, lpDs->lpCalcAttribute);
    return 1;
}

int32_t DDIJ_LoadLinkNodeIndex(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    char path[260];
    FNAME_GetLinkNodeFileName(path, lpDs->szWorkDir);
    void *block = nullptr;
    int64_t size = 0;
    ReadResult result = ReadWhole(lpDs, path, 0, &block, &size);
    if (result == ReadResult::kOk && Records(size, sizeof(LinkNodeIndex)) < 0) {
        weq::FreeMem(block);
        result = ReadResult::kNoMemory;
    }
    if (result != ReadResult::kOk) {
        lpDs->lnLinkNode = 0;
        ADMN_SaveLogF(lpDs,
                      result == ReadResult::kNoMemory ? "Memory Error (LinkNodeIndex) DDIJ_LoadLinkNodeIndex"
                                                      : "File Error (LinkNodeIndex) DDIJ_LoadLinkNodeIndex",
                      ReadMessage(result), path);
        return 0;
    }
    lpDs->lpLinkNodeIndex = static_cast<LinkNodeIndex *>(block);
    lpDs->lnLinkNode = Records(size, sizeof(LinkNodeIndex));
    return 1;
}

int32_t DDIJ_ResetCalcAttribute(LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    static const char kCaption[] = "Logic Error in DDIJ_ResetCalcAttribute";
    if (lpDs->lnNodeLoc < 1 || lpDs->lnCalcNode < 1 || lpDs->lpCalcAttribute == nullptr ||
        lpDs->lpCalcNode == nullptr) {
        ADMN_SaveLog(nullptr, "CalcAttribute or CalcNode is not on memory !", kCaption);
        return 0;
    }
    // The attribute block has eight bytes per location, but the loop walks the calc nodes. Equal
    // counts keep the walk inside the block.
    if (lpDs->lnNodeLoc != lpDs->lnCalcNode) {
        ADMN_SaveLog(nullptr, "lpDs->lnNodeLoc != lpDs->lnCalcNode !", kCaption);
        return 0;
    }
    // kBlocking includes the usable-slot mark itself, so a slot already marked is left as it is.
    // For example, a slot with time 600, distance 100 and attributes 0x02 becomes 0x82, while one
    // with 0x01 stays 0x01.
    constexpr uint8_t kBlocking = road_flag::kUsableSlot | road_flag::kHighway | road_flag::kFerry |
                                  road_flag::kRailroad | road_flag::kParking | road_flag::kPedestrian;
    for (int32_t n = 0; n < lpDs->lnCalcNode; ++n) {
        const CalcNode &calc = lpDs->lpCalcNode[n];
        uint8_t *attributes = lpDs->lpCalcAttribute + size_t{8} * static_cast<size_t>(n);
        for (int k = 0; k < kSlotCount; ++k)
            if (calc.time[k] != 0 && calc.dist[k] != 0 && (attributes[k] & kBlocking) == 0)
                attributes[k] |= road_flag::kUsableSlot;
    }
    return 1;
}

int32_t DijSetReversePointer(LibObject *lpDs) {
    if (lpDs == nullptr || lpDs->lpCalcNode == nullptr) return 0;
    // Rebuilding over an earlier reverse array frees it first.
    weq::FreeMem(lpDs->lpReverseCalcNode);  // a rebuild replaces the one made before
    lpDs->lpReverseCalcNode = nullptr;
    const int32_t n = lpDs->lnCalcNode;
    // A negative node count is sized as zero nodes.
    const uint64_t bytes = sizeof(CalcNode) * static_cast<uint64_t>(n > 0 ? n : 0);
    lpDs->lpReverseCalcNode = static_cast<CalcNode *>(weq::AllocLargeBlock(bytes));
    if (lpDs->lpReverseCalcNode == nullptr) {
        ADMN_SaveLogF(lpDs, "Memory Error in DijSetReversePointer", "Can't allocate the lpReverseCalcNode size= %.1lf kb",
                      static_cast<double>(bytes) / 1024.0);
        return 0;
    }
    return DijRefreshReversePointer(lpDs);
}

int32_t DijRefreshReversePointer(LibObject *lpDs) {
    if (lpDs == nullptr || lpDs->lpCalcNode == nullptr || lpDs->lpReverseCalcNode == nullptr) return 0;
    const int32_t n = lpDs->lnCalcNode;
    const CalcNode *forward = lpDs->lpCalcNode;
    // Each reverse slot keeps the forward neighbour number and fills time and length in a second
    // pass.
    for (int32_t v = 0; v < n; ++v) {
        CalcNode &reverse = lpDs->lpReverseCalcNode[v];
        for (int k = 0; k < kSlotCount; ++k) {
            reverse.neighbour[k] = forward[v].neighbour[k];
            // The default is no passage (65535) with length 0, and it stays when u has no slot
            // leading back to v.
            reverse.time[k] = kNoPassageTime;
            reverse.dist[k] = 0;
        }
        for (int k = 0; k < kSlotCount; ++k) {
            const int32_t u = forward[v].neighbour[k];
            if (u < 0 || u >= n) continue;  // a neighbour out of range is refused by the load check
            // The first of u's slots back to v wins. When v has two parallel slots to u, both
            // receive that same slot: in the test, node 0's slots 0 and 2 both get node 1's 700.
            for (int j = 0; j < kSlotCount; ++j) {
                if (forward[u].neighbour[j] == v) {
                    reverse.time[k] = forward[u].time[j];
                    reverse.dist[k] = forward[u].dist[j];
                    break;
                }
            }
        }
    }
    return 1;
}

int32_t DDIJ_LoadRoadNetworks(LibObject *lpDs, uint32_t mode) {
    if (lpDs == nullptr) return 0;
    // Releasing first lets a reload start from empty, so loading over a loaded network is allowed;
    // the tests load twice in a row.
    DDIJ_UnloadRoadNetworks(lpDs);
    char path[260];

    FNAME_GetLinkDefFileName(path, lpDs->szWorkDir);
    // The IC weight comes from ROADFLAG/ICWEIGHT in the link definition file and replaces any
    // weight the caller set: 40 set before the load reads back as 150, and as 0 once the file is
    // gone. The path buffer is reused by every step after this.
    lpDs->lnICWeight =
        lpDs->szWorkDir[0] == '\0' ? 0 : static_cast<int32_t>(plat::GetPrivateProfileInt("ROADFLAG", "ICWEIGHT", 0, path));

    // The calc, rule and weight steps unload and log on their own failure, so these return 0
    // directly.
    if (!LoadCalcNodes(lpDs, path)) return 0;
    // The reverse adjacency is built from lpCalcNode, so it must follow the calc-node read.
    if (!DijSetReversePointer(lpDs)) return FailLoad(lpDs, nullptr, path);
    // The route buffers are sized by mode. A mode without 0x1000 or 0x2000 fails here, and the
    // tests expect "unModeFlag is invalid" in the log.
    if (!DDIJ_AllocRouteBuffers(lpDs, mode)) return FailLoad(lpDs, nullptr, path);
    if (!LoadTrafRules(lpDs, path)) return 0;
    if (!LoadRtWeights(lpDs, path)) return 0;
    if (!DDIJ_LoadNodeLoc(lpDs)) return FailLoad(lpDs, nullptr, path);
    if (!DDIJ_LoadLinkNodeIndex(lpDs)) return FailLoad(lpDs, nullptr, path);

    // Either 0x800 or 0x80 puts nodelink.idx in memory; otherwise it stays open as a file.
    const bool node_link_in_memory = (mode & (load_mode::kTablesInMemory | load_mode::kNodeLinkInMemory)) != 0;
    if (!(node_link_in_memory ? LNK_LoadNodeLinkIndex(lpDs) : LNK_OpenNodeLinkIndex(lpDs)))
        return FailLoad(lpDs, nullptr, path);
    if (mode & load_mode::kTablesInMemory) {
        if (!LNK_LoadLinkIndex(lpDs) || !LNK_LoadDrawMap(lpDs)) return FailLoad(lpDs, nullptr, path);
    } else {
        if (!LNK_OpenLinkIndex(lpDs) || !LNK_OpenDrawMap(lpDs)) return FailLoad(lpDs, nullptr, path);
    }

    // The searches and lookups index the arrays by each other's numbers without
    // checks of their own, so files that disagree are refused here, once.
    if (!CheckLoadedNetwork(lpDs)) return FailLoad(lpDs, nullptr, path);
    // Marking runs after the check, over arrays known to agree. Its return value is not consulted.
    DDIJ_ResetCalcAttribute(lpDs);

    // The toll fares, when the folder holds pay data.
    if (TOLL_IsFareExist(lpDs) && !TOLL_FareOpen(lpDs)) {
        DDIJ_UnloadRoadNetworks(lpDs);
        ADMN_SaveLog(lpDs, "Can't load the pay data !", kLoadCaption);
        return 0;
    }
    // The link shapes, when the folder has them; the points go into memory with
    // the link tables. Shape files that disagree with each other are left closed
    // and the network stays loaded without shapes; a shape state that cannot be
    // made of agreeing files (memory, reading) fails the load.
    if (SHAPE_IsShapeFilesExist(lpDs->szWorkDir)) {
        // The first check compares only sizes and counts. The record-by-record check runs only
        // when opening fails, to tell files that disagree from a failure of memory or reading.
        bool agree = ShapeFilesAgree(lpDs->szWorkDir, false);
        if (agree && !SHAPE_OpenObjectShape(lpDs, (mode & load_mode::kTablesInMemory) ? 1 : 0)) {
            agree = ShapeFilesAgree(lpDs->szWorkDir, true);
            if (agree) return FailLoad(lpDs, "Can't open the shape files in %s !", lpDs->szWorkDir);
        }
        if (!agree)
            ADMN_SaveLogF(lpDs, "Data Error in DDIJ_LoadRoadNetworks",
                          "The shape files in %s disagree: the network is loaded without link shapes !",
                          lpDs->szWorkDir);
    }

    // Its indexes, made on first need (without the block the lookups search and scan).
    lpDs->lpDerived = MakeDerivedBlocks();
    lpDs->lnFromNode = -1;
    lpDs->bLoaded = 1;
    lpDs->unModeFlag = mode;
    return 1;
}

}  // namespace kvr
