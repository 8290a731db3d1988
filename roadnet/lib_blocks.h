// Every block a library object holds, named once with who owns it, and the
// functions that allocate, free, share and count them. Unloading, attaching,
// copying, detaching and the memory size walk this list, so a new block is
// handled everywhere by its one line here. The loader only reads files into
// blocks; this is the one place that frees them.
//
// A block is a pointer field whose memory comes from the page allocator, a file
// kept open, the link-shape or toll-fare state, the derived blocks or the memos. Who owns it:
//   kSource     the network's arrays. Made by the object's own load; an attached
//               object reads its source's and never frees them.
//   kCopied     like kSource, but a copied object holds private copies (the
//               arrays a speed change writes), and its own derived blocks (the
//               indexes made from the arrays, roadnet/derived_blocks.h).
//   kOwn        made for each object by its load or its attach, whoever made
//               the arrays; released with the network.
//   kAlwaysOwn  the object's own whatever it loaded or attached: outlives an
//               unload, released by an attach and by deletion.
//   kTables     the location-table state (Sds): opened, loaded and freed by the
//               table functions, never shared. An unload leaves it alone; an
//               attach or a copy closes the object's own and does not take over
//               the source's; a detach and a deletion close it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "roadnet/lib_object.h"

namespace kvr {

enum class BlockOwner : uint8_t {
    kSource,
    kCopied,
    kOwn,
    kAlwaysOwn,
    kTables,
};

// How a block is released.
enum class BlockKind : uint8_t {
    kMemory,  // a page-allocator block, freed
    kFile,    // a kept-open file, closed
    kShape,   // the link-shape state, closed with the arrays it owns
    kFare,    // the toll-fare state, closed with the tables it loaded
    kDerived,  // indexes made from the network's arrays (roadnet/derived_blocks.h), freed; a copy starts empty
    kMemos,    // the note of the last search and the memos (roadnet/object_memos.h), freed
};

inline constexpr size_t kNoField = SIZE_MAX;

struct BlockField {
    const char *name;
    size_t offset;  // of the pointer or handle in LibObject
    BlockOwner owner;
    BlockKind kind = BlockKind::kMemory;
    size_t count = kNoField;   // int32 record count that goes with the block, zeroed with it
    size_t count2 = kNoField;  // a second int32 that goes with it
    size_t record = 0;         // bytes per record of a kCopied block: the copy is record * count
    bool in_every_load = false;      // present in every loaded network: an attach checks its source has it
    bool counted = false;            // in the calculation memory size
    bool released_by_detach = false;  // kAlwaysOwn only: a detach releases it too
};

#define KVR_BLOCK(field) .name = #field, .offset = offsetof(LibObject, field)
#define KVR_FIELD(field) offsetof(LibObject, field)
#define KVR_RECORD(field) sizeof(*static_cast<LibObject *>(nullptr)->field)

inline constexpr BlockField kLibObjectBlocks[] = {
    // The network's arrays.
    {KVR_BLOCK(lpNodeLoc), .owner = BlockOwner::kSource, .count = KVR_FIELD(lnNodeLoc), .in_every_load = true,
     .counted = true},
    {KVR_BLOCK(lpNodeIndex), .owner = BlockOwner::kSource, .in_every_load = true, .counted = true},
    {KVR_BLOCK(lpNodeAttribute), .owner = BlockOwner::kSource, .in_every_load = true},
    {KVR_BLOCK(lpCalcAttribute), .owner = BlockOwner::kSource, .in_every_load = true},
    {KVR_BLOCK(lpTrafRule), .owner = BlockOwner::kSource, .count = KVR_FIELD(lnTrafRule), .in_every_load = true,
     .counted = true},
    {KVR_BLOCK(lpRtWeight), .owner = BlockOwner::kSource, .in_every_load = true, .counted = true},
    // The link tables when the load put them in memory (else kept open, below).
    {KVR_BLOCK(lpLinkIndex), .owner = BlockOwner::kSource, .count = KVR_FIELD(lnLinkIndex), .counted = true},
    {KVR_BLOCK(lpNodeLinkIndex), .owner = BlockOwner::kSource, .count = KVR_FIELD(lnNodeLinkIndex), .counted = true},
    {KVR_BLOCK(lpDrawMap), .owner = BlockOwner::kSource, .count = KVR_FIELD(lnDrawMap), .counted = true},

    // The arrays a copied object holds privately.
    {KVR_BLOCK(lpCalcNode), .owner = BlockOwner::kCopied, .count = KVR_FIELD(lnCalcNode),
     .record = KVR_RECORD(lpCalcNode), .in_every_load = true, .counted = true},
    {KVR_BLOCK(lpReverseCalcNode), .owner = BlockOwner::kCopied, .count = KVR_FIELD(lnCalcNode),
     .record = KVR_RECORD(lpReverseCalcNode), .in_every_load = true},
    {KVR_BLOCK(lpLinkNodeIndex), .owner = BlockOwner::kCopied, .count = KVR_FIELD(lnLinkNode),
     .record = KVR_RECORD(lpLinkNodeIndex), .in_every_load = true, .counted = true},
    // What the arrays give on request: the node-code index, the node grid, the
    // links of each node, the fare edges and the slots stamp; shared as the
    // copied arrays are. Not in the calculation memory size.
    {KVR_BLOCK(lpDerived), .owner = BlockOwner::kCopied, .kind = BlockKind::kDerived},

    // Each object's own: the route buffers of its searches,
    {KVR_BLOCK(lpCalcBuffer), .owner = BlockOwner::kOwn, .counted = true},
    {KVR_BLOCK(lpCalcDistance), .owner = BlockOwner::kOwn, .counted = true},
    {KVR_BLOCK(lpTrfLabel), .owner = BlockOwner::kOwn, .counted = true},
    // made and freed with them: the note of the last search, its memos and the
    // searches' working memory (not in the calculation memory size),
    {KVR_BLOCK(lpMemos), .owner = BlockOwner::kOwn, .kind = BlockKind::kMemos},
    // the link tables it keeps open,
    {KVR_BLOCK(hLinkIndex), .owner = BlockOwner::kOwn, .kind = BlockKind::kFile, .count = KVR_FIELD(lnLinkIndexFile)},
    {KVR_BLOCK(hNodeLinkIndex), .owner = BlockOwner::kOwn, .kind = BlockKind::kFile,
     .count = KVR_FIELD(lnNodeLinkIndexFile)},
    {KVR_BLOCK(hDrawMap), .owner = BlockOwner::kOwn, .kind = BlockKind::kFile, .count = KVR_FIELD(lnDrawMapFile)},
    // its state of the link shapes (an attached one reads its source's arrays),
    {KVR_BLOCK(lpShape), .owner = BlockOwner::kOwn, .kind = BlockKind::kShape, .counted = true},
    // and its toll-fare state (an attached one reads its source's tables).
    {KVR_BLOCK(lpFare), .owner = BlockOwner::kOwn, .kind = BlockKind::kFare, .counted = true},

    // Results the object keeps for its caller.
    {KVR_BLOCK(lpRouteDetail), .owner = BlockOwner::kAlwaysOwn, .count = KVR_FIELD(lnRouteDetailMax),
     .count2 = KVR_FIELD(lnRouteDetailCount), .released_by_detach = true},
    {KVR_BLOCK(lpRoutePage), .owner = BlockOwner::kAlwaysOwn, .count = KVR_FIELD(lnRoutePageCount),
     .count2 = KVR_FIELD(lnRoutePagePos)},

    // The location-table state: the internal locations, the location records,
    // the table files (open for cell access or being made), the tables in
    // memory and what an append holds while it runs.
    {KVR_BLOCK(Sds.lpIntLoc), .owner = BlockOwner::kTables, .count = KVR_FIELD(Sds.lnIntLoc)},
    {KVR_BLOCK(Sds.lpLocation), .owner = BlockOwner::kTables, .count = KVR_FIELD(Sds.lnLocation)},
    {KVR_BLOCK(Sds.hTimeDis), .owner = BlockOwner::kTables, .kind = BlockKind::kFile,
     .count = KVR_FIELD(Sds.lnTableFile)},
    {KVR_BLOCK(Sds.hDistDis), .owner = BlockOwner::kTables, .kind = BlockKind::kFile,
     .count = KVR_FIELD(Sds.lnTableFile)},
    {KVR_BLOCK(Sds.hTimeDis1), .owner = BlockOwner::kTables, .kind = BlockKind::kFile},
    {KVR_BLOCK(Sds.hDistDis1), .owner = BlockOwner::kTables, .kind = BlockKind::kFile},
    {KVR_BLOCK(Sds.hTimeDisH), .owner = BlockOwner::kTables, .kind = BlockKind::kFile},
    {KVR_BLOCK(Sds.hDistDisH), .owner = BlockOwner::kTables, .kind = BlockKind::kFile},
    {KVR_BLOCK(Sds.lpTimeTable), .owner = BlockOwner::kTables, .count = KVR_FIELD(Sds.lnTableMem)},
    {KVR_BLOCK(Sds.lpDistTable), .owner = BlockOwner::kTables, .count = KVR_FIELD(Sds.lnTableMem)},
    {KVR_BLOCK(Sds.lpEditTable), .owner = BlockOwner::kTables, .count = KVR_FIELD(Sds.lnNumRow)},
    {KVR_BLOCK(Sds.lpNewIntLoc), .owner = BlockOwner::kTables, .count = KVR_FIELD(Sds.lnAllocRow)},
    {KVR_BLOCK(Sds.lpIntLocBase), .owner = BlockOwner::kTables, .count = KVR_FIELD(Sds.lnNewIntLoc)},
    {KVR_BLOCK(Sds.lpNewData), .owner = BlockOwner::kTables, .count = KVR_FIELD(Sds.lnNewIntLoc)},
};

#undef KVR_BLOCK
#undef KVR_FIELD
#undef KVR_RECORD

namespace block_list_checks {

constexpr bool InObject(size_t offset, size_t size) {
    return offset == kNoField || (offset % size == 0 && offset + size <= sizeof(LibObject));
}

// Each entry a pointer-sized field of its own with int32 counts inside the
// object; copy sizes exactly for the copied blocks; the detach exception only
// where it means something.
constexpr bool WellFormed() {
    for (const BlockField &b : kLibObjectBlocks) {
        if (!InObject(b.offset, sizeof(void *)) || !InObject(b.count, sizeof(int32_t)) ||
            !InObject(b.count2, sizeof(int32_t)))
            return false;
        const bool copied_array = b.owner == BlockOwner::kCopied && b.kind == BlockKind::kMemory;
        if (copied_array != (b.record != 0 && b.count != kNoField)) return false;
        if (b.kind == BlockKind::kDerived && (b.owner != BlockOwner::kCopied || b.counted)) return false;
        if (b.kind == BlockKind::kMemos && (b.owner != BlockOwner::kOwn || b.counted)) return false;
        if (b.released_by_detach && b.owner != BlockOwner::kAlwaysOwn) return false;
        if (b.kind == BlockKind::kShape && b.owner != BlockOwner::kOwn) return false;
        if (b.kind == BlockKind::kFile && b.owner != BlockOwner::kOwn && b.owner != BlockOwner::kTables)
            return false;
    }
    return true;
}

// No field is named twice, as a block or as a count of two owners.
constexpr bool EachFieldOnce() {
    for (const BlockField &a : kLibObjectBlocks)
        for (const BlockField &b : kLibObjectBlocks) {
            if (&a != &b && a.offset == b.offset) return false;
            for (size_t count : {b.count, b.count2})
                if (count != kNoField && (count == a.offset || ((count == a.count || count == a.count2) &&
                                                                 a.owner != b.owner)))
                    return false;
        }
    return true;
}

}  // namespace block_list_checks

static_assert(block_list_checks::WellFormed());
static_assert(block_list_checks::EachFieldOnce());

// Frees what the object's own load made, or for an attached or copied object
// detaches it and frees its private copies, never touching the source. Harmless
// when nothing is loaded. The route page, route detail and location-table state
// are left alone.
void DDIJ_UnloadRoadNetworks(LibObject *lpDs);

// Search records, second costs and (traffic rules) labels for lnCalcNode nodes
// in the load mode's form, with the object's memos; whatever buffers the object
// had are freed first.
// 1/0, 0 logged (an unknown mode, no memory) with no buffers left.
int32_t DDIJ_AllocRouteBuffers(LibObject *lpDs, uint32_t mode);
void DDIJ_FreeRouteBuffers(LibObject *lpDs);

// Bytes (whole pages) held by the loaded network's counted blocks; 0 when not loaded.
int64_t DDIJ_GetCalcMemorySize(LibObject *lpDs);

// For attach, copy, detach and deletion:

// True when the source holds every block that every load makes.
bool HasEveryLoadedBlock(const LibObject *lpSourceDs);
// Releases the route page and route detail.
void ReleaseAlwaysOwnBlocks(LibObject *lpDs);
// After the object was copied byte for byte from its source: forgets the
// blocks the copy brought that are the source's own, not the object's.
void ForgetSourcesOwnBlocks(LibObject *lpDs);
// Private copies of the kCopied blocks in place of the source's (derived blocks
// of its own, empty); false (nothing changed) when memory runs out.
bool MakePrivateCopies(LibObject *lpDs);
// Ends an attachment: releases what the object made for itself and forgets the
// source's blocks; a copied object keeps its private copies.
void DropAttachment(LibObject *lpDs);
// Frees the private copies, if any.
void FreePrivateCopies(LibObject *lpDs);
// Closes the object's table files and frees its location-table blocks (the
// kTables lines): for a deletion, an attach, a copy and a detach.
void ReleaseTableState(LibObject *lpDs);

}  // namespace kvr
