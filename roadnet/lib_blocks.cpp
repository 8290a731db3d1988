/*
 * Frees, forgets, sizes and copies a LibObject's blocks by walking kLibObjectBlocks and reading or
 * writing each pointer and count through its byte offset. Release dispatches on the block's kind,
 * then always ends with Forget, which nulls the pointer and zeroes its counts. An unload either
 * detaches an attached or copied object or releases the blocks of its own network. The route
 * buffers are allocated in the load mode's form and freed together. Private copies are made
 * all-or-nothing in two passes, so a failure leaves the object's fields unchanged.
 */
#include "roadnet/lib_blocks.h"

#include <cstring>
#include <iterator>

#include "utility/file_io.h"
#include "roadnet/derived_blocks.h"
#include "roadnet/fare_tables.h"
#include "roadnet/lib_log.h"
#include "roadnet/object_memos.h"
#include "roadnet/shape_files.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace {

// The fields are read and written through their bytes: the object is a plain
// block whose fields the list names by offset.
template <class T>
T Get(const LibObject *lpDs, size_t offset) {
    T value;
    // memcpy reads the field whatever its declared type; the header's static_asserts keep each
    // offset aligned and inside LibObject.
    std::memcpy(&value, reinterpret_cast<const char *>(lpDs) + offset, sizeof value);
    return value;
}

template <class T>
void Set(LibObject *lpDs, size_t offset, T value) {
    std::memcpy(reinterpret_cast<char *>(lpDs) + offset, &value, sizeof value);
}

void *BlockOf(const LibObject *lpDs, const BlockField &b) { return Get<void *>(lpDs, b.offset); }

// Forgets the block and its counts without releasing anything.
void Forget(LibObject *lpDs, const BlockField &b) {
    // The counts are zeroed with the pointer, so a forgotten block never leaves a non-zero record
    // count behind.
    Set<void *>(lpDs, b.offset, nullptr);
    for (size_t count : {b.count, b.count2})
        if (count != kNoField) Set<int32_t>(lpDs, count, 0);
}

void Release(LibObject *lpDs, const BlockField &b) {
    switch (b.kind) {
        case BlockKind::kMemory: weq::FreeMem(BlockOf(lpDs, b)); break;
        case BlockKind::kFile: {
            HANDLE file = BlockOf(lpDs, b);
            // CloseFile gets the address of a local copy; the field itself is cleared by the
            // Forget below.
            weq::CloseFile(&file);
            break;
        }
        // The shape and fare states are closed through the whole object, not through the pointer
        // alone.
        case BlockKind::kShape: SHAPE_CloseObjectShape(lpDs); break;
        case BlockKind::kFare: TOLL_FareClose(lpDs); break;
        case BlockKind::kDerived: FreeDerivedBlocks(static_cast<DerivedBlocks *>(BlockOf(lpDs, b))); break;
        case BlockKind::kMemos: FreeObjectMemos(static_cast<ObjectMemos *>(BlockOf(lpDs, b))); break;
    }
    Forget(lpDs, b);
}

uint64_t MemorySize(const LibObject *lpDs, const BlockField &b) {
    void *block = BlockOf(lpDs, b);
    if (b.kind == BlockKind::kFare) return TOLL_FareMemorySize(static_cast<const FareState *>(block));
    // Every kind other than fare and shape, and a null shape state, is sized by its own
    // allocation.
    if (b.kind != BlockKind::kShape || block == nullptr) return weq::MemSize(block);
    const auto *shape = static_cast<const ShapeState *>(block);
    uint64_t total = weq::MemSize(block);
    // The index and point arrays count only when this shape state is not marked shared.
    if (!shape->shared) total += weq::MemSize(shape->index) + weq::MemSize(shape->points);
    return total;
}

template <class T>
void Free(T **block) {
    weq::FreeMem(*block);
    *block = nullptr;
}

// A block of the network: made by a load or an attach, gone with the network.
bool OfTheNetwork(const BlockField &b) { return b.owner != BlockOwner::kAlwaysOwn && b.owner != BlockOwner::kTables; }

// Frees everything an own load made.
void UnloadOwnNetwork(LibObject *lpDs) {
    for (const BlockField &b : kLibObjectBlocks)
        if (OfTheNetwork(b)) Release(lpDs, b);
    lpDs->unModeFlag = 0;
    lpDs->bLoaded = 0;
    lpDs->lnFromNode = -1;
}

}  // namespace

void DDIJ_UnloadRoadNetworks(LibObject *lpDs) {
    if (lpDs == nullptr) return;
    // An attached or copied object never frees its source's arrays: the attachment is dropped
    // first, keeping kCopied blocks, then FreePrivateCopies releases those.
    if (lpDs->lpSourceDs != nullptr || lpDs->bCopied) {
        if (lpDs->lpSourceDs != nullptr) DropAttachment(lpDs);
        FreePrivateCopies(lpDs);
        return;
    }
    UnloadOwnNetwork(lpDs);
}

int32_t DDIJ_AllocRouteBuffers(LibObject *lpDs, uint32_t mode) {
    if (lpDs == nullptr) return 0;
    // Freeing first lets the call be repeated, for example after a reload, without leaking the
    // earlier buffers.
    DDIJ_FreeRouteBuffers(lpDs);
    // A negative node count is taken as zero.
    const uint64_t n = lpDs->lnCalcNode > 0 ? static_cast<uint64_t>(lpDs->lnCalcNode) : 0;
    // The ordinary bit is tested first, so a mode with both bits gets the ordinary form, which has
    // no label array.
    if (mode & load_mode::kOrdinary) {
        lpDs->lpCalcBuffer = static_cast<CalcBuffer *>(weq::AllocLargeBlock(sizeof(CalcBuffer) * n));
        lpDs->lpCalcDistance = static_cast<uint32_t *>(weq::AllocLargeBlock(4 * n));
    } else if (mode & load_mode::kTrafficRule) {
        // For n nodes: kTrfCalcBufferSize * n bytes of records, 4n bytes of costs and 4 *
        // kTrfLabelsPerNode * n bytes of labels.
        lpDs->lpCalcBuffer = static_cast<CalcBuffer *>(weq::AllocLargeBlock(kTrfCalcBufferSize * n));
        lpDs->lpCalcDistance = static_cast<uint32_t *>(weq::AllocLargeBlock(4 * n));
        lpDs->lpTrfLabel = static_cast<uint32_t *>(weq::AllocLargeBlock(4 * kTrfLabelsPerNode * n));
    } else {
        ADMN_SaveLog(lpDs, "unModeFlag is invalid !", "Flag Error in DDIJ_AllocRouteBuffers");
        return 0;
    }
    // Only the traffic-rule form has labels to check, since an unknown mode has already returned.
    const bool trf = !(mode & load_mode::kOrdinary);
    lpDs->lpMemos = MakeObjectMemos();
    if (lpDs->lpCalcBuffer == nullptr || lpDs->lpCalcDistance == nullptr || (trf && lpDs->lpTrfLabel == nullptr) ||
        lpDs->lpMemos == nullptr) {
        ADMN_SaveLog(lpDs, "Can't allocate calculation buffers in DDIJ", "Memory Error");
        // Any failed allocation frees all four, including those that succeeded.
        DDIJ_FreeRouteBuffers(lpDs);
        return 0;
    }
    return 1;
}

void DDIJ_FreeRouteBuffers(LibObject *lpDs) {
    if (lpDs == nullptr) return;
    Free(&lpDs->lpCalcBuffer);
    Free(&lpDs->lpCalcDistance);
    Free(&lpDs->lpTrfLabel);
    FreeObjectMemos(lpDs->lpMemos);
    lpDs->lpMemos = nullptr;
}

int64_t DDIJ_GetCalcMemorySize(LibObject *lpDs) {
    // An object that is not loaded reports 0 even while it holds buffers.
    if (lpDs == nullptr || !lpDs->bLoaded) return 0;
    uint64_t total = 0;
    for (const BlockField &b : kLibObjectBlocks)
        if (b.counted) total += MemorySize(lpDs, b);
    return static_cast<int64_t>(total);
}

bool HasEveryLoadedBlock(const LibObject *lpSourceDs) {
    for (const BlockField &b : kLibObjectBlocks)
        if (b.in_every_load && BlockOf(lpSourceDs, b) == nullptr) return false;
    return true;
}

void ReleaseAlwaysOwnBlocks(LibObject *lpDs) {
    for (const BlockField &b : kLibObjectBlocks)
        if (b.owner == BlockOwner::kAlwaysOwn) Release(lpDs, b);
}

void ForgetSourcesOwnBlocks(LibObject *lpDs) {
    for (const BlockField &b : kLibObjectBlocks)
        if (b.owner == BlockOwner::kOwn || b.owner == BlockOwner::kAlwaysOwn || b.owner == BlockOwner::kTables)
            Forget(lpDs, b);
}

bool MakePrivateCopies(LibObject *lpDs) {
    // Copies are held here until every one succeeds; the loop stops at the first failure.
    void *copies[std::size(kLibObjectBlocks)] = {};
    bool ok = true;
    for (size_t i = 0; i < std::size(kLibObjectBlocks) && ok; ++i) {
        const BlockField &b = kLibObjectBlocks[i];
        if (b.owner != BlockOwner::kCopied) continue;
        if (b.kind == BlockKind::kDerived) {
            // The derived blocks are not copied: the copy starts empty.
            copies[i] = MakeDerivedBlocks();
            ok = copies[i] != nullptr;
            continue;
        }
        const int32_t count = Get<int32_t>(lpDs, b.count);
        // For example, count 3 with 12-byte records copies 36 bytes into a 100-byte block; a count
        // of zero or less still allocates 64 bytes.
        const uint64_t bytes = b.record * static_cast<uint64_t>(count > 0 ? count : 0);
        copies[i] = weq::AllocLargeBlock(bytes + 64);
        if (copies[i] == nullptr)
            ok = false;
        else if (bytes != 0)
            std::memcpy(copies[i], BlockOf(lpDs, b), bytes);
    }
    for (size_t i = 0; i < std::size(kLibObjectBlocks); ++i) {
        const BlockField &b = kLibObjectBlocks[i];
        if (b.owner != BlockOwner::kCopied) continue;
        // The object's fields are set only when all copies succeeded; otherwise the copies made so
        // far are freed.
        if (ok)
            Set<void *>(lpDs, b.offset, copies[i]);
        else if (b.kind == BlockKind::kDerived)
            FreeDerivedBlocks(static_cast<DerivedBlocks *>(copies[i]));
        else
            weq::FreeMem(copies[i]);
    }
    return ok;
}

void DropAttachment(LibObject *lpDs) {
    for (const BlockField &b : kLibObjectBlocks) {
        switch (b.owner) {
            // The source's arrays are never freed by an attached object.
            case BlockOwner::kSource: Forget(lpDs, b); break;
            case BlockOwner::kCopied:
                // A copied object keeps its private copies here, for FreePrivateCopies to release.
                if (!lpDs->bCopied) Forget(lpDs, b);
                break;
            case BlockOwner::kOwn: Release(lpDs, b); break;
            case BlockOwner::kAlwaysOwn:
                // Of the kAlwaysOwn blocks, only the route detail is marked released_by_detach.
                if (b.released_by_detach) Release(lpDs, b);
                break;
            case BlockOwner::kTables: break;  // an unload of an attached object keeps them
        }
    }
    lpDs->lpSourceDs = nullptr;
    lpDs->bLoaded = 0;
    lpDs->unModeFlag = 0;
    lpDs->lnFromNode = -1;
}

void FreePrivateCopies(LibObject *lpDs) {
    // A no-op unless the object holds private copies.
    if (!lpDs->bCopied) return;
    for (const BlockField &b : kLibObjectBlocks)
        if (b.owner == BlockOwner::kCopied) Release(lpDs, b);
    lpDs->bCopied = 0;
}

void ReleaseTableState(LibObject *lpDs) {
    // Only the kTables lines, which no unload touches.
    for (const BlockField &b : kLibObjectBlocks)
        if (b.owner == BlockOwner::kTables) Release(lpDs, b);
}

}  // namespace kvr
