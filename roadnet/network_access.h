// Access to the link and node tables of a network, wherever they are: in memory,
// through a kept-open file, or in the network folder's file opened for the one
// call. The loader puts the link tables in memory or keeps them open by load mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/network_files.h"
#include "utility/file_io.h"
#include "utility/page_alloc.h"

struct LibObject;

namespace kvr {

// Lookups. "Not found" is -1 (position -1), -1.0 or 0 as noted.
int32_t LNK_GetInternalLinkCode(LibObject *lpDs, double code, int32_t *position);
int32_t LNK_GetInternalNodeCode(LibObject *lpDs, double code, int32_t *position);
double LNK_GetRealLinkCode(LibObject *lpDs, int32_t link);
double LNK_GetRealNodeCode(LibObject *lpDs, int32_t node);
int32_t LNK_GetNodeXY(LibObject *lpDs, int32_t node, int32_t *x, int32_t *y);            // 1 / 0
int32_t LNK_ReadNodeLinkIndex(LibObject *lpDs, int32_t node, NodeLinkIndex *record);  // 1 / 0
// The link of the first slot of a whose neighbour is b, or -1.
int32_t LNK_GetLinkBetweenNodes(LibObject *lpDs, int32_t a, int32_t b);
// Records of a kept-open table read in chunks of records and kept, for a caller
// that looks many records up over time (the fare walk of a whole matrix row):
// the answers are those of the reads it saves. Only the bytes [keep_offset,
// keep_offset + keep_bytes) of each record are kept and filled in (the caller
// uses no others). The chunks are dropped when the file or record count
// changes; a chunk whose read fails, or a table whose kept bytes would pass the
// bound, is read record by record as without the cache.
class TableChunks {
public:
    TableChunks(int64_t keep_offset, int64_t keep_bytes) : keep_offset_(keep_offset), keep_bytes_(keep_bytes) {}
    // Fills each wanted range (one whole record of `record` bytes each, within
    // `count` records) from the kept chunks, reading a missing chunk first.
    void Read(HANDLE file, int64_t record, int32_t count, std::vector<weq::RangeRead> *wants);

    static constexpr int64_t kChunkRecords = 1024;
    static constexpr int64_t kMostKept = int64_t{512} << 20;

private:
    enum : uint8_t { kMissing, kKept, kUnread };
    int64_t keep_offset_, keep_bytes_;
    HANDLE file_ = nullptr;
    int64_t record_ = 0;
    int32_t count_ = 0;
    bool usable_ = false;
    std::vector<uint8_t> state_;  // per chunk
    weq::PageArray<char> kept_;   // the kept bytes of every record, in record order
    std::vector<char> scratch_;   // one chunk as read
};
struct LinkRecordCache {
    TableChunks nodeLinks{0, sizeof(NodeLinkIndex)};         // nodelink.idx, whole records
    TableChunks drawMap{offsetof(DrawMap, code), sizeof(double)};  // mapdraw.dat, the codes
};

// The same for each step of a node sequence: links[i] for nodes[i] to nodes[i + 1]
// (count - 1 entries). Tables read from open files are read in few reads, or
// through the cache when one is given.
void LNK_GetLinksAlong(LibObject *lpDs, const int32_t *nodes, size_t count, int32_t *links,
                       LinkRecordCache *cache = nullptr);
// LNK_GetRealLinkCode of each link, in few reads when the draw map is read from
// its open file (or through the cache when one is given).
std::vector<double> LNK_GetRealLinkCodes(LibObject *lpDs, const std::vector<int32_t> &links,
                                         LinkRecordCache *cache = nullptr);
int32_t LNK_GetLinkCount(const LibObject *lpDs);  // 0 without link.idx
int32_t LNK_GetNodeCount(const LibObject *lpDs);  // 0 without maploc.dat

// Tables: 1 success, 0 failure (logged with the object).
int32_t LNK_LoadLinkIndex(LibObject *lpDs);
int32_t LNK_LoadNodeLinkIndex(LibObject *lpDs);
int32_t LNK_LoadDrawMap(LibObject *lpDs);
int32_t LNK_OpenLinkIndex(LibObject *lpDs);
int32_t LNK_OpenNodeLinkIndex(LibObject *lpDs);
int32_t LNK_OpenDrawMap(LibObject *lpDs);
void LNK_UnloadLinkIndex(LibObject *lpDs);
void LNK_UnloadNodeLinkIndex(LibObject *lpDs);
void LNK_UnloadDrawMap(LibObject *lpDs);
void LNK_CloseLinkIndex(LibObject *lpDs);
void LNK_CloseNodeLinkIndex(LibObject *lpDs);
void LNK_CloseDrawMap(LibObject *lpDs);

}  // namespace kvr
