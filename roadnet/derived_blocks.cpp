/*
 * Builds and hands out a loaded network's derived members on demand. LinkEndsOf, FareEdgesOf and
 * NodeGridOf each take the block's mutex and return the kept member while it still matches the
 * object's present counts or fare state. Otherwise they rebuild it, giving null when memory runs
 * out. The slots counter is an atomic stamp that is bumped and read without the lock.
 */
#include "roadnet/derived_blocks.h"

#include <mutex>
#include <new>

#include "roadnet/lib_object.h"

namespace kvr {

// Builds the adjacency by counting sort: the links of node n are link[start[n]] up to
// link[start[n+1]]. A link with an end outside 0..nodes-1 is skipped, and a self-loop is listed
// once. Example with nodes=2 and links 0:(0,1), 1:(1,1): the counts give start=[0,1,2], the prefix
// sums give [0,1,3], and the result is link=[0,0,1].
LinkEnds LinkEnds::Build(const LinkNodeIndex *table, int32_t links, int32_t nodes) {
    LinkEnds ends;
    ends.nodes = nodes;
    ends.links = links;
    ends.start.assign(static_cast<size_t>(nodes) + 1, 0);
    auto valid = [nodes](int32_t n) { return n >= 0 && n < nodes; };
    for (int32_t l = 0; l < links; ++l) {
        const int32_t a = table[l].nodeA, b = table[l].nodeB;
        if (!valid(a) || !valid(b)) continue;
        ++ends.start[static_cast<size_t>(a) + 1];
        if (b != a) ++ends.start[static_cast<size_t>(b) + 1];
    }
    // Prefix sums turn the per-node counts into offsets; the last entry is the total number of
    // entries.
    for (size_t i = 1; i < ends.start.size(); ++i) ends.start[i] += ends.start[i - 1];
    ends.link.resize(ends.start.back());
    // at holds the next free entry of each node and starts as a copy of start without its last
    // entry.
    std::vector<uint32_t> at(ends.start.begin(), ends.start.end() - 1);
    for (int32_t l = 0; l < links; ++l) {
        const int32_t a = table[l].nodeA, b = table[l].nodeB;
        if (!valid(a) || !valid(b)) continue;
        ends.link[at[static_cast<size_t>(a)]++] = l;
        if (b != a) ends.link[at[static_cast<size_t>(b)]++] = l;
    }
    return ends;
}

DerivedBlocks *MakeDerivedBlocks() { return new (std::nothrow) DerivedBlocks(); }

void FreeDerivedBlocks(DerivedBlocks *blocks) { delete blocks; }

uint64_t DerivedBlockBytes(const LibObject *lpDs) {
    DerivedBlocks *blocks = lpDs != nullptr ? lpDs->lpDerived : nullptr;
    if (blocks == nullptr) return 0;
    // codes is counted before the lock is taken, since the node-code lookups keep their own.
    uint64_t total = sizeof(DerivedBlocks) + blocks->codes.Bytes();
    std::lock_guard<std::mutex> lock(blocks->mutex);
    if (blocks->grid != nullptr) total += blocks->grid->Bytes();
    if (blocks->linkEnds != nullptr) total += blocks->linkEnds->Bytes();
    if (blocks->fareEdges != nullptr) total += blocks->fareEdges->Bytes();
    return total;
}

int32_t IndexedNodePosition(const LibObject *lpDs, double code, int32_t *node) {
    if (lpDs == nullptr || lpDs->lpDerived == nullptr) return kNoIndexAnswer;
    return lpDs->lpDerived->codes.Position(lpDs->lpNodeIndex, lpDs->lnNodeLoc, code, node);
}

std::shared_ptr<const LinkEnds> LinkEndsOf(const LibObject *lpDs) {
    DerivedBlocks *blocks = lpDs->lpDerived;
    if (blocks == nullptr || lpDs->lpLinkNodeIndex == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(blocks->mutex);
    const std::shared_ptr<const LinkEnds> &kept = blocks->linkEnds;
    // The kept index is reused only while the link and node counts equal the object's; otherwise
    // it is rebuilt.
    if (kept != nullptr && kept->links == lpDs->lnLinkNode && kept->nodes == lpDs->lnCalcNode) return kept;
    try {
        blocks->linkEnds =
            std::make_shared<const LinkEnds>(LinkEnds::Build(lpDs->lpLinkNodeIndex, lpDs->lnLinkNode, lpDs->lnCalcNode));
    } catch (const std::bad_alloc &) {
        // On allocation failure the stored index is dropped, so callers get null rather than the
        // stale one.
        blocks->linkEnds = nullptr;
    }
    return blocks->linkEnds;
}

std::shared_ptr<const FareEdges> FareEdgesOf(LibObject *lpDs, const FareState &state) {
    DerivedBlocks *blocks = lpDs->lpDerived;
    if (blocks == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(blocks->mutex);
    const std::shared_ptr<const FareEdges> &kept = blocks->fareEdges;
    if (kept != nullptr && kept->MadeFor(lpDs, state)) return kept;
    try {
        auto edges = std::make_shared<FareEdges>();
        // On this path the previously stored table is left in place and null is returned.
        if (!edges->Make(lpDs, state)) return nullptr;  // the tables as they are give none
        blocks->fareEdges = std::move(edges);
    } catch (const std::bad_alloc &) {
        blocks->fareEdges = nullptr;
    }
    return blocks->fareEdges;
}

void NoteSlotsChanged(const LibObject *lpDs) {
    if (lpDs != nullptr && lpDs->lpDerived != nullptr) lpDs->lpDerived->slots.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t SlotsStamp(const LibObject *lpDs) {
    // The counter starts at 1, so 0 stands apart from any stamp a block gives before it wraps.
    return lpDs != nullptr && lpDs->lpDerived != nullptr ? lpDs->lpDerived->slots.load(std::memory_order_acquire) : 0;
}

std::shared_ptr<const NodeGrid> NodeGridOf(const LibObject *lpDs) {
    if (lpDs == nullptr || lpDs->lpNodeLoc == nullptr || lpDs->lnNodeLoc <= 0 || lpDs->lpDerived == nullptr)
        return nullptr;
    DerivedBlocks &blocks = *lpDs->lpDerived;
    std::lock_guard<std::mutex> lock(blocks.mutex);
    // The grid is rebuilt only when the node count differs from the one it was built for.
    if (blocks.grid != nullptr && blocks.grid->NodeCount() == lpDs->lnNodeLoc) return blocks.grid;
    try {
        blocks.grid = NodeGrid::Build(lpDs->lpNodeLoc, lpDs->lnNodeLoc);
        return blocks.grid;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

}  // namespace kvr
