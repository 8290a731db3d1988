// Lookups that answer from memory, else from a kept-open file, else from the
// network file opened by name for the one call.
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/slots.h"
#include "utility/file_io.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/node_access.h"
#include "roadnet/windowed_search.h"

namespace kvr {
namespace {

// Turns a byte size into a count of whole records: a negative size gives 0, a trailing partial
// record is dropped, and counts above INT32_MAX are clamped. For example, size 100 and record 12
// give 8.
int32_t CountOf(int64_t size, int64_t record) {
    if (size < 0) return 0;
    const int64_t count = size / record;
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

// Windowed search over an index of (code, number) records in an open file.
template <class Record, int32_t Record::*Number>
int32_t SearchFile(HANDLE file, int32_t count, double code, int32_t *number) {
    Record record{};
    const int32_t found = WindowedSearch(count, kFileWindow, code, [&](int32_t i, double *out) {
        // The offset is formed in 64 bits so that i * sizeof(Record) cannot overflow for large
        // files. A failed read is handed to the search as a false probe.
        if (!weq::ReadAt(file, int64_t{i} * int64_t{sizeof(Record)}, &record, sizeof record)) return false;
        *out = record.code;
        return true;
    });
    if (found >= 0) {
        // The scan ends on the match, so the record read last is it.
        *number = record.*Number;
    }
    return found;
}

// The search of an index file opened by name with the random-access hint.
template <class Record, int32_t Record::*Number>
int32_t SearchFileByName(const char *path, double code, int32_t *number) {
    // The count comes from the file's size on each call. A missing file, or one without a whole
    // record, gives a count below 1, so the file is not opened.
    const int32_t count = CountOf(weq::FileSize(path), sizeof(Record));
    if (count < 1) return -1;
    // Release hands over the raw handle, so it is closed by CloseFile once the search is done.
    HANDLE file = weq::File(path, weq::File::kReadRandom).Release();
    if (file == nullptr) return -1;
    const int32_t found = SearchFile<Record, Number>(file, count, code, number);
    weq::CloseFile(&file);
    return found;
}

}  // namespace

// Maps an external link code to an internal link number. It tries three sources in turn: the
// in-memory index, then the kept-open index file, then the index file opened by name for this
// call. *position is set to -1 first, so every early return leaves it at -1. On a match it
// receives the record's position in the index, and the link number is returned; otherwise the
// result is -1.
int32_t LNK_GetInternalLinkCode(LibObject *lpDs, double code, int32_t *position) {
    if (position) *position = -1;
    if (lpDs == nullptr) return -1;
    int32_t link = -1;
    int32_t found = -1;
    // The memory index is used only when both its pointer and its count are set; either one
    // missing falls through to the file sources.
    if (lpDs->lpLinkIndex != nullptr && lpDs->lnLinkIndex > 0) {
        const LinkIndex *index = lpDs->lpLinkIndex;
        found = WindowedSearch(lpDs->lnLinkIndex, kMemoryWindow, code, [index](int32_t i, double *out) {
            *out = index[i].code;
            return true;
        });
        // found is the record's position in the index, which differs from the link number stored
        // in that record.
        if (found >= 0) link = index[found].link;
    } else if (lpDs->hLinkIndex != nullptr && lpDs->lnLinkIndexFile > 0) {
        found = SearchFile<LinkIndex, &LinkIndex::link>(lpDs->hLinkIndex, lpDs->lnLinkIndexFile, code, &link);
    } else {
        // The index file is named from the work folder and opened only for this search.
        char path[260];
        FNAME_GetLinkIdxFileName(path, lpDs->szWorkDir);
        found = SearchFileByName<LinkIndex, &LinkIndex::link>(path, code, &link);
    }
    if (found < 0) return -1;
    if (position) *position = found;
    return link;
}

// Maps an external node code to an internal node number. A loaded node index is handed to
// DDIJ_GetInternalNodeCode. Otherwise the node index file is searched by name, because nodes have
// no kept-open handle. Either way, *position is -1 unless a match is found.
int32_t LNK_GetInternalNodeCode(LibObject *lpDs, double code, int32_t *position) {
    if (position) *position = -1;
    if (lpDs == nullptr) return -1;
    if (lpDs->lpNodeIndex != nullptr) return DDIJ_GetInternalNodeCode(lpDs, code, position);
    char path[260];
    FNAME_GetNodeIdxFileName(path, lpDs->szWorkDir);
    int32_t node = -1;
    const int32_t found = SearchFileByName<NodeIndex, &NodeIndex::node>(path, code, &node);
    if (found < 0) return -1;
    if (position) *position = found;
    return node;
}

// Maps an internal link number to its real code, taken from the link's DrawMap record. The source
// is memory, else the kept-open file, else the file opened by name. Each source checks the range
// against its own count, and -1.0 stands for out of range or a failed read.
double LNK_GetRealLinkCode(LibObject *lpDs, int32_t link) {
    if (lpDs == nullptr) return -1.0;
    if (lpDs->lpDrawMap != nullptr && lpDs->lnDrawMap > 0) {
        if (link < 0 || link >= lpDs->lnDrawMap) return -1.0;
        return lpDs->lpDrawMap[link].code;
    }
    DrawMap record{};
    // The offset is computed before any range check, but a branch uses it only after its own check
    // has rejected negative or too-large links.
    const int64_t offset = int64_t{link} * int64_t{sizeof(DrawMap)};
    if (lpDs->hDrawMap != nullptr && lpDs->lnDrawMapFile > 0) {
        if (link < 0 || link >= lpDs->lnDrawMapFile) return -1.0;
        return weq::ReadAt(lpDs->hDrawMap, offset, &record, sizeof record) ? record.code : -1.0;
    }
    char path[260];
    FNAME_GetMapDrawFileName(path, lpDs->szWorkDir);
    // Without memory or a handle, the bound comes from the file's size, which is measured again on
    // each call.
    if (link < 0 || link >= CountOf(weq::FileSize(path), sizeof(DrawMap))) return -1.0;
    return weq::ReadFileAt(path, offset, &record, sizeof record) ? record.code : -1.0;
}

// A loaded calc-node array hands the work to DDIJ_GetRealNodeCode. Otherwise the NodeLoc record is
// read from the location file by name. There is no upper bound check here, so a node past the end
// fails at the read and is logged.
double LNK_GetRealNodeCode(LibObject *lpDs, int32_t node) {
    if (lpDs == nullptr) return -1.0;
    if (lpDs->lpCalcNode != nullptr) return DDIJ_GetRealNodeCode(lpDs, node);
    if (node < 0) return -1.0;
    char path[260];
    FNAME_GetMapLocFileName(path, lpDs->szWorkDir);
    NodeLoc record{};
    if (!weq::ReadFileAt(path, int64_t{node} * int64_t{sizeof(NodeLoc)}, &record,
                      sizeof record)) {
        ADMN_SaveLogF(lpDs, "File Error in LNK_GetRealNodeCode", "Can't read the Node Location File (%s) !", path);
        return -1.0;
    }
    return record.code;
}

// Fills x and y from the node's location record, writing each only when its pointer is non-null.
// Returns 1 on success and 0 when the node is out of range or unreadable; file failures, a
// negative node included, are logged.
int32_t LNK_GetNodeXY(LibObject *lpDs, int32_t node, int32_t *x, int32_t *y) {
    if (lpDs == nullptr) return 0;
    NodeLoc record{};
    if (lpDs->lpNodeLoc != nullptr) {
        if (node < 0 || node >= lpDs->lnNodeLoc) return 0;
        record = lpDs->lpNodeLoc[node];
    } else {
        char path[260];
        FNAME_GetMapLocFileName(path, lpDs->szWorkDir);
        if (node < 0 || !weq::ReadFileAt(path, int64_t{node} * int64_t{sizeof(NodeLoc)}, &record,
                                      sizeof record)) {
            ADMN_SaveLogF(lpDs, "File Error in LNK_GetNodeXY", "Can't read the node location file (%s) !", path);
            return 0;
        }
    }
    if (x) *x = record.x;
    if (y) *y = record.y;
    return 1;
}

// Reads a node's eight-slot link record from memory, else the kept-open file, else the file by
// name. Each source checks the node against its own record count. Returns 1 or 0, and *record is
// written only on success.
int32_t LNK_ReadNodeLinkIndex(LibObject *lpDs, int32_t node, NodeLinkIndex *record) {
    if (lpDs == nullptr || record == nullptr) return 0;
    const int64_t offset = int64_t{node} * int64_t{sizeof(NodeLinkIndex)};
    if (lpDs->lpNodeLinkIndex != nullptr && lpDs->lnNodeLinkIndex > 0) {
        if (node < 0 || node >= lpDs->lnNodeLinkIndex) return 0;
        *record = lpDs->lpNodeLinkIndex[node];
        return 1;
    }
    if (lpDs->hNodeLinkIndex != nullptr && lpDs->lnNodeLinkIndexFile > 0) {
        if (node < 0 || node >= lpDs->lnNodeLinkIndexFile) return 0;
        return weq::ReadAt(lpDs->hNodeLinkIndex, offset, record, sizeof *record) ? 1 : 0;
    }
    char path[260];
    FNAME_GetNodeLinkFileName(path, lpDs->szWorkDir);
    if (node < 0 || node >= CountOf(weq::FileSize(path), sizeof(NodeLinkIndex))) return 0;
    return weq::ReadFileAt(path, offset, record, sizeof *record) ? 1 : 0;
}

// Finds the link from node a to node b. It takes a's calc record, lets SlotToward choose the slot
// whose neighbour is b, and then reads the link in that same slot of a's node-link record. The two
// records share their slot numbering, so a slot index from one is valid in the other.
int32_t LNK_GetLinkBetweenNodes(LibObject *lpDs, int32_t a, int32_t b) {
    if (lpDs == nullptr) return -1;
    CalcNode calc{};
    if (lpDs->lpCalcNode != nullptr) {
        // In memory, both nodes must be below the node-location count, and a must also be below
        // the calc-node count, because only a's record is read.
        if (a < 0 || a >= lpDs->lnNodeLoc || b < 0 || b >= lpDs->lnNodeLoc || a >= lpDs->lnCalcNode) return -1;
        calc = lpDs->lpCalcNode[a];
    } else {
        char path[260];
        FNAME_GetMapCalcFileName(path, lpDs->szWorkDir);
        const int32_t count = CountOf(weq::FileSize(path), sizeof(CalcNode));
        // From the file, both nodes are checked against mapcalc.dat's own record count.
        if (a < 0 || a >= count || b < 0 || b >= count) return -1;
        if (!weq::ReadFileAt(path, int64_t{a} * int64_t{sizeof(CalcNode)}, &calc, sizeof calc))
            return -1;
    }
    // A negative slot means a has no slot toward b, so the nodes are not adjacent.
    const int32_t slot = SlotToward(calc, b);
    if (slot < 0) return -1;
    NodeLinkIndex links{};
    if (!LNK_ReadNodeLinkIndex(lpDs, a, &links)) return -1;
    // Callers index the link arrays with the answer.
    const int32_t link = links.link[slot];
    // LNK_GetLinkCount uses the same source order as the link lookups, so the bound matches the
    // arrays callers index.
    return link >= 0 && link < LNK_GetLinkCount(lpDs) ? link : -1;
}

// Fills links[i] with the link from nodes[i] to nodes[i + 1], so links needs room for count - 1
// entries. With fewer than two nodes it writes nothing. The batched path is taken only when calc
// nodes are in memory, node-link records are not, and a kept-open node-link file exists. Every
// other case asks LNK_GetLinkBetweenNodes once per pair. For example, nodes {3, 4, 9} give
// links[0] for 3 to 4 and links[1] for 4 to 9.
void LNK_GetLinksAlong(LibObject *lpDs, const int32_t *nodes, size_t count, int32_t *links) {
    if (count < 2) return;
    const bool from_file = lpDs != nullptr && lpDs->lpCalcNode != nullptr &&
                           !(lpDs->lpNodeLinkIndex != nullptr && lpDs->lnNodeLinkIndex > 0) &&
                           lpDs->hNodeLinkIndex != nullptr && lpDs->lnNodeLinkIndexFile > 0;
    if (!from_file) {
        for (size_t i = 0; i + 1 < count; ++i) links[i] = LNK_GetLinkBetweenNodes(lpDs, nodes[i], nodes[i + 1]);
        return;
    }
    // As LNK_GetLinkBetweenNodes, with the node-link records of all steps read together.
    std::vector<NodeLinkIndex> records(count - 1);
    // The trailing () zero-fills the flags, so a pair that is never queued reads as failed and
    // yields -1.
    std::unique_ptr<bool[]> ok(new bool[count - 1]());
    std::vector<int32_t> slots(count - 1, -1);
    std::vector<weq::RangeRead> wants;
    for (size_t i = 0; i + 1 < count; ++i) {
        const int32_t a = nodes[i], b = nodes[i + 1];
        // These are the same bounds as the memory branch of LNK_GetLinkBetweenNodes.
        if (a < 0 || a >= lpDs->lnNodeLoc || b < 0 || b >= lpDs->lnNodeLoc || a >= lpDs->lnCalcNode) continue;
        slots[i] = SlotToward(lpDs->lpCalcNode[a], b);
        // A node beyond the file's record count is not queued, just as LNK_ReadNodeLinkIndex would
        // refuse it.
        if (slots[i] < 0 || a >= lpDs->lnNodeLinkIndexFile) continue;
        // Each range gives the offset, the length, the destination record and the success flag.
        // After ReadRanges, ok[i] is read as the result of that range.
        wants.push_back({int64_t{a} * int64_t{sizeof(NodeLinkIndex)}, int64_t{sizeof(NodeLinkIndex)}, &records[i], &ok[i]});
    }
    weq::ReadRanges(lpDs->hNodeLinkIndex, &wants);
    const int32_t link_count = LNK_GetLinkCount(lpDs);
    for (size_t i = 0; i + 1 < count; ++i) {
        // ok[i] can be set only for a queued pair, and a queued pair already has slots[i] >= 0.
        const int32_t link = ok[i] ? records[i].link[slots[i]] : -1;
        links[i] = link >= 0 && link < link_count ? link : -1;
    }
}

// Returns the real code of each link, with -1.0 for unknown ones. Only when the DrawMap is not in
// memory but its file is kept open are all in-range records read in one ReadRanges call. Every
// other case goes through LNK_GetRealLinkCode one link at a time.
std::vector<double> LNK_GetRealLinkCodes(LibObject *lpDs, const std::vector<int32_t> &links) {
    std::vector<double> codes(links.size(), -1.0);
    if (lpDs != nullptr && !(lpDs->lpDrawMap != nullptr && lpDs->lnDrawMap > 0) && lpDs->hDrawMap != nullptr &&
        lpDs->lnDrawMapFile > 0) {
        std::vector<DrawMap> records(links.size());
        std::unique_ptr<bool[]> ok(new bool[links.size()]());
        std::vector<weq::RangeRead> wants;
        for (size_t i = 0; i < links.size(); ++i) {
            // Links out of the file's range are not queued, so their zero-filled flags leave -1.0.
            if (links[i] < 0 || links[i] >= lpDs->lnDrawMapFile) continue;
            wants.push_back({int64_t{links[i]} * int64_t{sizeof(DrawMap)}, int64_t{sizeof(DrawMap)}, &records[i], &ok[i]});
        }
        weq::ReadRanges(lpDs->hDrawMap, &wants);
        for (size_t i = 0; i < links.size(); ++i) codes[i] = ok[i] ? records[i].code : -1.0;
        return codes;
    }
    for (size_t i = 0; i < links.size(); ++i) codes[i] = LNK_GetRealLinkCode(lpDs, links[i]);
    return codes;
}

// The count follows the same source order as LNK_GetInternalLinkCode. Without memory or a handle,
// it is measured from the index file's size.
int32_t LNK_GetLinkCount(const LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    if (lpDs->lpLinkIndex != nullptr && lpDs->lnLinkIndex > 0) return lpDs->lnLinkIndex;
    if (lpDs->hLinkIndex != nullptr && lpDs->lnLinkIndexFile > 0) return lpDs->lnLinkIndexFile;
    char path[260];
    FNAME_GetLinkIdxFileName(path, lpDs->szWorkDir);
    return CountOf(weq::FileSize(path), sizeof(LinkIndex));
}

// The count comes from the loaded node-location array, else from the location file's size in whole
// records.
int32_t LNK_GetNodeCount(const LibObject *lpDs) {
    if (lpDs == nullptr) return 0;
    if (lpDs->lpNodeLoc != nullptr) return lpDs->lnNodeLoc;
    char path[260];
    FNAME_GetMapLocFileName(path, lpDs->szWorkDir);
    return CountOf(weq::FileSize(path), sizeof(NodeLoc));
}

}  // namespace kvr
