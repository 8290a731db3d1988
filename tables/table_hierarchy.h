// The location tables from a contraction hierarchy: a many-to-many between the
// internal locations instead of one one-to-all search per row, with the same
// cells wherever they do not depend on the order in which tied routes are met.
//
// Every cell is the lexicographic optimum (key, second) of the usable forward
// slots, so the time and distance cells never depend on ties. The highway
// shares do: they follow the searched predecessor tree, and two routes tied on
// (key, second) can carry different shares. The hierarchy therefore keeps every
// optimal route (a shortcut goes only for a strictly better witness, arcs of
// equal weight and equal labels merge) and gives, per cell, the least and the
// greatest share over all of them. A row whose every share is a single value is
// the one-to-all search's row whatever its order of ties; any other row, and any
// row with a sum reaching the unreached cost, is left to the one-to-all search.
//
// The contraction stops before the last twentieth of the nodes: that core keeps
// all its arcs. A row's forward search goes up the hierarchy and through the
// whole core; each location's backward search goes up to the core and leaves
// its labels in buckets there and on the way. Both searches stall a node that
// an arc from above reaches strictly cheaper (it lies on no optimal route).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "formats/network_files.h"

struct LibObject;

namespace kvr {

// The highway share of a route, as [least, greatest] over a set of routes.
struct ShareRange {
    uint32_t time_min, time_max;
    uint32_t dist_min, dist_max;
    bool Single() const { return time_min == time_max && dist_min == dist_max; }
};

// What the hierarchy is built over.
struct HierarchyGraph {
    int32_t count = 0;                       // nodes
    const CalcNode *forward = nullptr;       // forward slots
    const uint8_t *calcAttribute = nullptr;  // 8 bytes per node
    int32_t icWeight = 0;                    // negative taken as 0
    uint8_t mask = 0;                        // slots sharing a bit with it are closed
    bool byDistance = false;                 // key distance (second time), else key time
    bool shares = true;                      // carry the highway shares
};

class TableHierarchy {
public:
    // A cell of the many-to-many: the optimum (key << 32 | second, kNoRoute
    // when nothing leads there) and the shares over its optimal routes.
    static constexpr uint64_t kNoRoute = UINT64_MAX;
    struct Cell {
        uint64_t weight;
        ShareRange share;
    };

    // The hierarchy of the graph and the buckets of the `n` locations on
    // `nodes` (a node outside the graph has no cells). `keep_going` is asked
    // between the steps; null when it said no. Throws std::bad_alloc when
    // memory cannot be had.
    static std::unique_ptr<TableHierarchy> Build(const HierarchyGraph &graph, const uint32_t *nodes, int32_t n,
                                                 int32_t threads, const std::function<bool()> &keep_going);
    ~TableHierarchy();

    // One thread's working space for rows.
    class Rows;
    struct RowsDeleter {
        void operator()(Rows *rows) const;
    };
    using RowsPtr = std::unique_ptr<Rows, RowsDeleter>;
    RowsPtr NewRows() const;

    // The cells of row `row` (time, distance, and with shares the highway time
    // and distance rows, each n cells) as the one-to-all search gives them;
    // false when the row must be searched.
    bool Row(Rows &rows, int32_t row, uint32_t *time, uint32_t *dist, uint32_t *htime, uint32_t *hdist) const;
    // The many-to-many's cells of the row (n of them).
    const std::vector<Cell> &Cells(Rows &rows, int32_t row) const;

    int64_t ShortcutCount() const;
    uint64_t Bytes() const;  // held by the hierarchy and its buckets

private:
    struct Impl;
    explicit TableHierarchy(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The hierarchies of one make inside the multi-thread maker: built for its key
// and each mask for makes of many locations (or as SetHierarchyUseForTest
// says), each row taken from them when exact, else left to the caller's
// one-to-all search.
class TableFastPath {
public:
    // Builds for the make (nothing for few locations). `keep_going` is asked
    // during the building; Cancelled() tells when it said no. A hierarchy that
    // cannot have its memory leaves the whole make to the searches.
    TableFastPath(const LibObject *lpDs, bool by_distance, int32_t both, uint8_t mask, uint8_t mask1, int32_t threads,
                  const std::function<bool()> &keep_going);
    ~TableFastPath();
    bool Cancelled() const { return cancelled_; }

    // Fills the cells of the row for kind 0 (main mask: four rows) or 1
    // (second mask: time and distance) in the slot's buffers; false when the
    // row must be searched. Each row is recorded for the test hook.
    bool Fill(int32_t slot, int32_t row, int32_t kind);
    // A row filled by Fill: 0 time, 1 distance, 2 highway time, 3 highway distance.
    const uint32_t *Cells(int32_t slot, int32_t which) const;

private:
    struct Slot;
    std::unique_ptr<TableHierarchy> hierarchy_[2];
    std::vector<std::unique_ptr<Slot>> slots_;
    int32_t n_ = 0;
    bool cancelled_ = false;
};

// What the last make's hierarchies took (test and benchmark hook): seconds to
// build them with their buckets, bytes they held, shortcuts added.
struct HierarchyStats {
    bool built;
    double seconds;
    uint64_t bytes;
    int64_t shortcuts;
};
HierarchyStats LastHierarchyStatsForTest();

// Which way each row of the last multi-thread make was made (test hook).
enum class RowPath : uint8_t { kNotMade = 0, kSearched = 1, kHierarchy = 2 };
std::vector<RowPath> LastTableRowPathsForTest(int32_t kind);

// Test hooks: kAlways builds the hierarchy on every multi-thread make, kNever
// on none; kAuto (the default) builds it for makes by time of 4000 locations
// or more.
enum class HierarchyUse : uint8_t { kAuto, kAlways, kNever };
void SetHierarchyUseForTest(HierarchyUse use);
// The location count from which kAuto builds it (0: the default, 4000).
void SetHierarchyAutoLocationsForTest(int32_t count);
// Called right before the hierarchy takes its memory (null: nothing).
void SetBeforeHierarchyForTest(void (*hook)());

}  // namespace kvr
