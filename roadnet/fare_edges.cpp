/*
 * Precomputes, for each node of the route network, which slots lead over a link whose draw-map
 * code the fare link table finds, so a fare walk can answer each step without reading records.
 * Make reads the draw map once to learn which links meet the fare table. It then reads the
 * node-link index once, setting a bit per meeting slot in slots_ and storing the code and record
 * in found_ under node * kSlotCount + slot. Step turns a -> b into a slot with SlotToward and
 * looks it up. Key keeps the table pointers and counts the table was made from, and MadeFor
 * compares them.
 */
#include "roadnet/fare_edges.h"

#include <algorithm>
#include <cstring>

#include "formats/network_files.h"
#include "formats/slots.h"
#include "roadnet/fare_lookups.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "utility/file_io.h"

namespace kvr {
namespace {

// Records read in blocks of this many at a time.
constexpr int32_t kBlockRecords = 4096;

// Every record of a table, in order, from memory or from its kept-open file:
// each(index, record). False when a read fails.
template <class Record, class Each>
bool ForEachRecord(const Record *memory, HANDLE file, int32_t count, Each &&each) {
    // A table in memory is walked directly. Otherwise records are read from the file at byte
    // offset first * sizeof(Record), in blocks: 10000 records come as reads of 4096, 4096 and
    // 1808.
    if (memory != nullptr) {
        for (int32_t i = 0; i < count; ++i) each(i, memory[i]);
        return true;
    }
    // The buffer holds at most one block. A count of 0 gives an empty buffer and no reads.
    std::vector<Record> block(static_cast<size_t>(std::min(count, kBlockRecords)));
    for (int32_t first = 0; first < count; first += kBlockRecords) {
        const int32_t n = std::min(kBlockRecords, count - first);
        if (!weq::ReadAt(file, int64_t{first} * int64_t{sizeof(Record)}, block.data(),
                         static_cast<size_t>(n) * sizeof(Record)))
            return false;
        for (int32_t i = 0; i < n; ++i) each(first + i, block[static_cast<size_t>(i)]);
    }
    return true;
}

}  // namespace

// The key holds five table pointers and eight counts, so any reload or count change makes MadeFor
// false; the test lowers lnFareLink by one to check this.
FareEdges::Key FareEdges::KeyOf(const LibObject *lpDs, const FareState &state) {
    Key key;
    const void *tables[5] = {lpDs->lpCalcNode, lpDs->lpNodeLinkIndex, lpDs->lpDrawMap, state.lpFareLink, state.lpIndex};
    const int32_t counts[8] = {lpDs->lnCalcNode,          lpDs->lnNodeLoc, lpDs->lnNodeLinkIndex,
                               lpDs->lnNodeLinkIndexFile, lpDs->lnDrawMap, lpDs->lnDrawMapFile,
                               state.lnFareLink,          LNK_GetLinkCount(lpDs)};
    std::copy(std::begin(tables), std::end(tables), key.tables);
    std::copy(std::begin(counts), std::end(counts), key.counts);
    return key;
}

bool FareEdges::MadeFor(const LibObject *lpDs, const FareState &state) const {
    return made_ && KeyOf(lpDs, state) == key_;
}

bool FareEdges::Make(LibObject *lpDs, const FareState &state) {
    // Everything is cleared and the key is set before any early return, so a failed Make leaves
    // made_ false.
    made_ = false;
    slots_.clear();
    found_.clear();
    key_ = KeyOf(lpDs, state);
    if (lpDs->lpCalcNode == nullptr) return false;
    // The sources the link lookups take: the table in memory, else its kept-open
    // file; a table read by name is not taken here.
    const bool links_in_memory = lpDs->lpNodeLinkIndex != nullptr && lpDs->lnNodeLinkIndex > 0;
    // Each link table must be either in memory with records or held open as a file with records;
    // otherwise the whole table is refused.
    if (!links_in_memory && !(lpDs->hNodeLinkIndex != nullptr && lpDs->lnNodeLinkIndexFile > 0)) return false;
    const bool draw_in_memory = lpDs->lpDrawMap != nullptr && lpDs->lnDrawMap > 0;
    if (!draw_in_memory && !(lpDs->hDrawMap != nullptr && lpDs->lnDrawMapFile > 0)) return false;
    // Each count comes from the same source the records will be read from.
    const int32_t node_links = links_in_memory ? lpDs->lnNodeLinkIndex : lpDs->lnNodeLinkIndexFile;
    const int32_t draws = draw_in_memory ? lpDs->lnDrawMap : lpDs->lnDrawMapFile;
    const int32_t links = LNK_GetLinkCount(lpDs);

    // The record each usable link's code finds; a link past the draw map reads
    // as code -1.
    std::vector<bool> meets(static_cast<size_t>(std::max(links, 0)), false);
    // The record is keyed by link, so every node slot naming the same link copies the same Found.
    std::unordered_map<int32_t, Found> by_link;
    // A link whose code the fare table does not find stays unmarked in `meets` and never sets a
    // slot bit.
    auto take = [&](int32_t link, double code) {
        const int32_t at = TOLL_SearchFareLink(state, code);
        if (at < 0) return;
        meets[static_cast<size_t>(link)] = true;
        by_link[link] = Found{code, at};
    };
    // Only links that have a draw-map record are read. If there are 30 links and 20 draw records,
    // links 20 to 29 take code -1 below.
    const int32_t read_links = std::min(links, draws);
    if (!ForEachRecord<DrawMap>(draw_in_memory ? lpDs->lpDrawMap : nullptr, lpDs->hDrawMap, std::max(read_links, 0),
                                [&](int32_t link, const DrawMap &record) { take(link, record.code); }))
        return false;
    // Code -1 is looked up once, and if the fare table lacks it none of the links past the draw
    // map meet.
    if (links > read_links && TOLL_SearchFareLink(state, -1.0) >= 0)
        for (int32_t link = std::max(read_links, 0); link < links; ++link) take(link, -1.0);

    // The slots of each node whose link meets the tables. A step from a node
    // past any of the three counts finds no record.
    const int32_t nodes = std::max(0, std::min({node_links, lpDs->lnCalcNode, lpDs->lnNodeLoc}));
    // One mask per node, up to the smallest of the node-link, calc-node and node-location counts:
    // counts of 325, 325 and 300 give 300 masks.
    slots_.assign(static_cast<size_t>(nodes), 0);
    if (!ForEachRecord<NodeLinkIndex>(links_in_memory ? lpDs->lpNodeLinkIndex : nullptr, lpDs->hNodeLinkIndex, nodes,
                                      [&](int32_t node, const NodeLinkIndex &record) {
                                          for (int k = 0; k < kSlotCount; ++k) {
                                              const int32_t link = record.link[k];
                                              // Negative, out-of-range and unmatched links are
                                              // skipped before `meets` is indexed, so damaged
                                              // records name no slot.
                                              if (link < 0 || link >= links || !meets[static_cast<size_t>(link)])
                                                  continue;
                                              slots_[static_cast<size_t>(node)] |= static_cast<uint8_t>(1u << k);
                                              // Node times kSlotCount plus slot gives each slot of
                                              // each node its own key.
                                              found_[int64_t{node} * kSlotCount + k] = by_link[link];
                                          }
                                      })) {
        // After a read fault both tables are emptied, so no partial table is used.
        slots_.clear();
        found_.clear();
        return false;
    }
    // Set only after both passes succeed.
    made_ = true;
    return true;
}

bool FareEdges::Step(const LibObject *lpDs, int32_t a, int32_t b, double *code, int32_t *at) const {
    // `a` must be under both lnNodeLoc and lnCalcNode and `b` under lnNodeLoc; otherwise the step
    // answers false without indexing any table.
    if (a < 0 || a >= lpDs->lnNodeLoc || b < 0 || b >= lpDs->lnNodeLoc || a >= lpDs->lnCalcNode) return false;
    // A node past the masks, or with no meeting slot, is rejected before SlotToward is called.
    if (static_cast<size_t>(a) >= slots_.size() || slots_[static_cast<size_t>(a)] == 0) return false;
    const int k = SlotToward(lpDs->lpCalcNode[a], b);
    // A negative slot, or one whose bit is clear, has no fare record.
    if (k < 0 || (slots_[static_cast<size_t>(a)] >> k & 1u) == 0) return false;
    // Uses the same node * kSlotCount + slot key that Make stored.
    const auto it = found_.find(int64_t{a} * kSlotCount + k);
    if (it == found_.end()) return false;
    *code = it->second.code;
    *at = it->second.at;
    return true;
}

}  // namespace kvr
