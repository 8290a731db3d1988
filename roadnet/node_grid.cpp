/*
 * Builds the grid as a counting sort in three passes over the nodes: one finds the bounding box,
 * one counts the nodes of each cell, and one scatters them into entries_. The cell counts go into
 * starts_ shifted by one place, and a prefix sum turns them into the offset of each cell's first
 * entry. Nodes are scattered in ascending node order, so the entries within each cell ascend by
 * node as ForEachInBox promises.
 */
#include "roadnet/node_grid.h"

#include <algorithm>
#include <new>


namespace kvr {

std::unique_ptr<NodeGrid> NodeGrid::Build(const NodeLoc *nodes, int32_t n) {
    auto grid = std::make_unique<NodeGrid>();
    // Null or empty input still gets two zero offsets: one cell with begin equal to end, so
    // starts_ holds nx_ * ny_ + 1 values.
    if (nodes == nullptr || n <= 0) {
        grid->starts_.assign(2, 0);
        return grid;
    }
    grid->node_count_ = n;
    int32_t min_x = nodes[0].x, max_x = nodes[0].x, min_y = nodes[0].y, max_y = nodes[0].y;
    for (int32_t i = 1; i < n; ++i) {
        min_x = std::min(min_x, nodes[i].x);
        max_x = std::max(max_x, nodes[i].x);
        min_y = std::min(min_y, nodes[i].y);
        max_y = std::max(max_y, nodes[i].y);
    }
    grid->min_x_ = min_x;
    grid->max_x_ = max_x;
    grid->min_y_ = min_y;
    grid->max_y_ = max_y;
    // About two nodes per cell, cells about square in the stored units.
    const double span_x = static_cast<double>(max_x) - min_x + 1.0;
    // The +1.0 keeps a span positive when every node shares one x or y. Example: 3000 nodes over
    // 1,000,000 by 500,000 units give 1500 cells, side about 18257, nx_ 55 and ny_ 28.
    const double span_y = static_cast<double>(max_y) - min_y + 1.0;
    const double cells = std::max(1.0, n / 2.0);
    const double side = std::sqrt(span_x * span_y / cells);
    // Each axis is capped at 4096 cells, so cy * nx_ + cx stays below 2^24 and fits the uint32_t
    // cell numbers.
    grid->nx_ = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(span_x / side)), 1, 4096);
    grid->ny_ = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(span_y / side)), 1, 4096);
    grid->cell_w_ = span_x / static_cast<double>(grid->nx_);
    grid->cell_h_ = span_y / static_cast<double>(grid->ny_);

    const size_t cell_count = static_cast<size_t>(grid->nx_ * grid->ny_);
    // Each node's cell is kept from the counting pass so the scatter pass need not compute it
    // again.
    std::vector<uint32_t> cell_of(static_cast<size_t>(n));
    grid->starts_.assign(cell_count + 1, 0);
    for (int32_t i = 0; i < n; ++i) {
        const int64_t cx = Cell(nodes[i].x, grid->min_x_, grid->cell_w_, grid->nx_);
        const int64_t cy = Cell(nodes[i].y, grid->min_y_, grid->cell_h_, grid->ny_);
        cell_of[static_cast<size_t>(i)] = static_cast<uint32_t>(cy * grid->nx_ + cx);
        // Counting into c + 1 lets the prefix sum below leave starts_[c] at the first entry of
        // cell c.
        ++grid->starts_[cell_of[static_cast<size_t>(i)] + 1];
    }
    for (size_t c = 0; c < cell_count; ++c) grid->starts_[c + 1] += grid->starts_[c];
    grid->entries_.resize(static_cast<size_t>(n));
    // One write cursor per cell, starting at the cell's offset and advanced by each node placed
    // there.
    std::vector<uint32_t> next(grid->starts_.begin(), grid->starts_.end() - 1);
    for (int32_t i = 0; i < n; ++i)
        grid->entries_[next[cell_of[static_cast<size_t>(i)]]++] = Entry{nodes[i].x, nodes[i].y, i};
    return grid;
}

}  // namespace kvr
