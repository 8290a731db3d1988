/*
 * Answers lookups on a network's node arrays and reads link-name records. DDIJ_GetInternalNodeCode
 * maps a node code to an internal node and its index position, using the hash index when it
 * answers and a windowed search otherwise. The node accessors return sentinels on bad input. The
 * link-name readers fetch one fixed-size record by its link number.
 */
#include "roadnet/node_access.h"

#include "platform/file.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "roadnet/derived_blocks.h"
#include "roadnet/windowed_search.h"
#include "utility/file_io.h"

namespace kvr {
namespace {

// Also requires lpNodeLoc to be allocated, so the accessors that use it never read a null array.
bool InRange(const LibObject *lpDs, int32_t node) {
    return lpDs != nullptr && lpDs->lpNodeLoc != nullptr && node >= 0 && node < lpDs->lnNodeLoc;
}

}  // namespace

int32_t DDIJ_GetInternalNodeCode(const LibObject *lpDs, double code, int32_t *position) {
    if (position) *position = -1;
    if (lpDs == nullptr || lpDs->lpNodeIndex == nullptr) return -1;
    const NodeIndex *index = lpDs->lpNodeIndex;
    // A loaded network's index was checked whole and ascending at load: the hash
    // index may answer for it. Arrays read for one call are searched as they are.
    int32_t node = -1;
    const int32_t indexed = lpDs->bLoaded ? IndexedNodePosition(lpDs, code, &node) : kNoIndexAnswer;
    // kNoIndexAnswer means the index could not answer, for example because it is not built yet or
    // was refused, so control falls through to the search. Any other negative answer means the
    // code is absent.
    if (indexed != kNoIndexAnswer) {
        if (indexed < 0) return -1;
        if (position) *position = indexed;
        return node;
    }
    // The callback hands WindowedSearch the code at position i. The result is a position in the
    // node index, not a node number.
    const int32_t found = WindowedSearch(lpDs->lnNodeLoc, kMemoryWindow, code, [index](int32_t i, double *out) {
        *out = index[i].code;
        return true;
    });
    if (found < 0) return -1;
    if (position) *position = found;
    return index[found].node;
}

int32_t DDIJ_GetNodeLocCount(const LibObject *lpDs) { return lpDs ? lpDs->lnNodeLoc : 0; }

int32_t DDIJ_GetLinkNodeCount(const LibObject *lpDs) { return lpDs ? lpDs->lnLinkNode : 0; }

int32_t DDIJ_IsValidNode(const LibObject *lpDs, int32_t node) {
    return lpDs != nullptr && node >= 0 && node < lpDs->lnNodeLoc ? 1 : 0;
}

int32_t DDIJ_GetNodeX(const LibObject *lpDs, int32_t node) {
    return InRange(lpDs, node) ? lpDs->lpNodeLoc[node].x : 0x7FFFFFFF;
}

int32_t DDIJ_GetNodeY(const LibObject *lpDs, int32_t node) {
    return InRange(lpDs, node) ? lpDs->lpNodeLoc[node].y : -1;
}

double DDIJ_GetRealNodeCode(const LibObject *lpDs, int32_t node) {
    return InRange(lpDs, node) ? lpDs->lpNodeLoc[node].code : -1.0;
}

int32_t DDIJ_IsHighwayNode(const LibObject *lpDs, int32_t node) {
    if (lpDs == nullptr || lpDs->lpNodeAttribute == nullptr || node < 0 || node >= lpDs->lnNodeLoc) return 0;
    // Any nonzero attribute byte counts as a highway.
    return lpDs->lpNodeAttribute[node] != 0 ? 1 : 0;
}

int32_t DDIJ_GetLinkNameRecord(const LibObject *lpDs, int32_t link, LinkName *record) {
    // The file is opened again on every call; callers reading many records should use
    // DDIJ_ReadLinkNameRecord with one open handle.
    if (lpDs == nullptr || record == nullptr || link < 0 || link >= LNK_GetLinkCount(lpDs)) return 0;
    char path[260];
    FNAME_GetLinkNameFileName(path, lpDs->szWorkDir);
    weq::File file(path, weq::File::kReadRandom);
    return file.IsOpen() ? DDIJ_ReadLinkNameRecord(file.Handle(), link, record) : 0;
}

int32_t DDIJ_ReadLinkNameRecord(HANDLE file, int32_t link, LinkName *record) {
    if (link < 0 || record == nullptr) return 0;
    // The offset is computed in 64 bits so that link times the record size cannot overflow; link 3
    // starts at 3 * sizeof(LinkName).
    return weq::ReadAt(file, int64_t{link} * int64_t{sizeof(LinkName)}, record, sizeof(LinkName)) ? 1 : 0;
}

}  // namespace kvr
