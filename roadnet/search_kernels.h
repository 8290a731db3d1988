// The shortest-path searches from one origin over a loaded network: keyed by
// travel time or by distance, to all nodes, to all nodes up to a cost limit, or
// to one target.
//
// A search reads a SearchGraph (never written, shared by any number of searches
// at once), is told what to do by a SearchRequest, and writes only the arrays of
// its SearchSpace: no allocation, no log, no shared state. One space per thread;
// a worker runs any number of searches one after another in the same space.
//
// A slot is usable when its neighbour is not -1 (the first -1 ends the slots),
// its time is below 65535 and its attribute byte shares no bit with the mask.
// Time key: key = slot time (+ IC weight on attribute 0x20), second = slot
// length; distance key the other way round. Ties of the key are broken on the
// second cost; a node reached twice at equal (key, second) keeps the route
// relaxed first. Every node starts at cost and second cost 0x40000000 with no
// predecessor. A negative IC weight counts as 0.
//
// Results: 1, or 0 when the origin (or target) is out of range, the origin has
// no usable slot to another node, or (target stop) the target was not reached.
// A target search returns 1 at once when origin = target.
#pragma once

#include <cstdint>
#include <memory>

#include "formats/network_files.h"
#include "roadnet/route_buffers.h"

namespace kvr {

struct TrfSearchRecord;  // traffic_rule_search.h

// Slot attribute bit that adds the IC weight to a slot's time.
inline constexpr uint8_t kIcSlot = 0x20;

// The network as the searches read it.
struct SearchGraph {
    int32_t count = 0;                       // nodes
    const CalcNode *adjacency = nullptr;     // slots followed: forward, or reverse for costs toward the origin
    const uint8_t *calcAttribute = nullptr;  // one byte per slot of `adjacency`, 8 per node
    int32_t icWeight = 0;                    // tenths of a second added on IC slots
    const CalcNode *forward = nullptr;       // forward slots: the traffic-rule searches follow these
    const uint8_t *trafRule = nullptr;       // 8 bytes per node: the traffic rules
    const uint8_t *closedNodes = nullptr;    // traffic-rule searches keep out of nodes with a nonzero byte; null none
};

enum class SearchKey : uint8_t { kTime, kDistance };
enum class SearchStop : uint8_t { kAll, kLimit, kTarget };

struct SearchRequest {
    int32_t origin = -1;
    SearchStop stop = SearchStop::kAll;
    int32_t bound = 0;  // kLimit: the largest cost expanded; kTarget: the target node
    SearchKey key = SearchKey::kTime;
    uint8_t mask = 0;  // link mask: slots whose attribute byte shares a bit with it are not used
};

// The ring of buckets of the bucketed searches (one per cost, modulo its size).
struct BucketRing {
    std::unique_ptr<int32_t[]> head, tail;
    std::unique_ptr<uint64_t[]> bits;  // one bit per bucket: open
    uint64_t size = 0;                 // a power of two, 0 until fitted
};

// What one search writes. The arrays belong to the caller (a library object's
// route buffers, or a worker's own) and hold graph.count entries; the ring
// belongs to the space.
struct SearchSpace {
    CalcBuffer *records = nullptr;          // ordinary searches
    uint32_t *second = nullptr;             // ordinary searches: second cost per node
    TrfSearchRecord *trfRecords = nullptr;  // traffic-rule searches
    uint32_t *labels = nullptr;             // traffic-rule searches: 64 per node
    BucketRing ring{};

    // Grows the ring to what the bucketed searches need on the graph (its IC
    // weight decides); a no-op once it is large enough. Call it before the
    // searches, not between them: a search never allocates, and one that finds
    // the ring too small runs as the sorted list (same arrays, far slower).
    void Fit(const SearchGraph &graph);
};

// The sorted-list searches: the definition of the results, kept as the oracle of
// every other implementation (their arrays must be byte-identical, list fields
// aside). They use no ring.
namespace reference {
int32_t Search(const SearchGraph &graph, const SearchRequest &request, SearchSpace &space);
}

// The bucketed searches: the same arrays as the sorted list (cost, predecessor,
// second cost), in time linear in the reached slots; prev/next hold queue links.
namespace fast {
int32_t Search(const SearchGraph &graph, const SearchRequest &request, SearchSpace &space);
}

// The searches the library runs.
using fast::Search;

// The six searches by their usual names.
inline int32_t DijSearchTimeAll(const SearchGraph &graph, int32_t origin, uint8_t mask, SearchSpace &space) {
    return Search(graph, {origin, SearchStop::kAll, 0, SearchKey::kTime, mask}, space);
}
inline int32_t DijSearchTimeLimit(const SearchGraph &graph, int32_t origin, int32_t limit, uint8_t mask,
                                  SearchSpace &space) {
    return Search(graph, {origin, SearchStop::kLimit, limit, SearchKey::kTime, mask}, space);
}
inline int32_t DijSearchTimeTarget(const SearchGraph &graph, int32_t origin, int32_t target, uint8_t mask,
                                   SearchSpace &space) {
    return Search(graph, {origin, SearchStop::kTarget, target, SearchKey::kTime, mask}, space);
}
inline int32_t DijSearchDistAll(const SearchGraph &graph, int32_t origin, uint8_t mask, SearchSpace &space) {
    return Search(graph, {origin, SearchStop::kAll, 0, SearchKey::kDistance, mask}, space);
}
inline int32_t DijSearchDistLimit(const SearchGraph &graph, int32_t origin, int32_t limit, uint8_t mask,
                                  SearchSpace &space) {
    return Search(graph, {origin, SearchStop::kLimit, limit, SearchKey::kDistance, mask}, space);
}
inline int32_t DijSearchDistTarget(const SearchGraph &graph, int32_t origin, int32_t target, uint8_t mask,
                                   SearchSpace &space) {
    return Search(graph, {origin, SearchStop::kTarget, target, SearchKey::kDistance, mask}, space);
}

}  // namespace kvr
