// A static grid over the node positions of a loaded network, for the nearest and
// area queries. It only narrows the candidates: every query still measures each
// candidate itself, so its answers are those of a scan over all nodes.
//
// One grid per loaded network, made on the first query that wants it: a member
// of the network's derived blocks (NodeGridOf in roadnet/derived_blocks.h), shared by every
// object reading the node array (attached objects read their source's) and
// freed with the array.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "formats/network_files.h"

namespace kvr {

class NodeGrid {
public:
    struct Entry {
        int32_t x;     // millionths of a degree
        int32_t y;
        int32_t node;  // internal number
    };

    // The grid of n nodes; never null for n >= 0 (throws std::bad_alloc).
    static std::unique_ptr<NodeGrid> Build(const NodeLoc *nodes, int32_t n);

    int32_t NodeCount() const { return node_count_; }
    uint64_t Bytes() const { return starts_.capacity() * sizeof(uint32_t) + entries_.capacity() * sizeof(Entry); }

    // Calls f(entry) for at least every node with xlo <= x <= xhi and ylo <= y <= yhi
    // (bounds in millionths of a degree), cell by cell, in ascending node order
    // within a cell. The caller tests each entry itself.
    template <class F>
    void ForEachInBox(double xlo, double xhi, double ylo, double yhi, F &&f) const {
        if (node_count_ == 0 || !(xlo <= xhi) || !(ylo <= yhi)) return;
        if (xhi < min_x_ || xlo > max_x_ || yhi < min_y_ || ylo > max_y_) return;
        const int64_t cx0 = Cell(xlo, min_x_, cell_w_, nx_), cx1 = Cell(xhi, min_x_, cell_w_, nx_);
        const int64_t cy0 = Cell(ylo, min_y_, cell_h_, ny_), cy1 = Cell(yhi, min_y_, cell_h_, ny_);
        for (int64_t cy = cy0; cy <= cy1; ++cy) {
            const size_t row = static_cast<size_t>(cy * nx_);
            const uint32_t begin = starts_[row + static_cast<size_t>(cx0)];
            const uint32_t end = starts_[row + static_cast<size_t>(cx1) + 1];
            for (uint32_t i = begin; i < end; ++i) f(entries_[i]);
        }
    }

private:
    static int64_t Cell(double v, double min, double size, int64_t cells) {
        const double c = std::floor((v - min) / size);
        if (c < 0) return 0;
        if (c > static_cast<double>(cells - 1)) return cells - 1;
        return static_cast<int64_t>(c);
    }

    int32_t node_count_ = 0;
    double min_x_ = 0, max_x_ = 0, min_y_ = 0, max_y_ = 0;
    double cell_w_ = 1, cell_h_ = 1;
    int64_t nx_ = 1, ny_ = 1;
    std::vector<uint32_t> starts_;  // nx_ * ny_ + 1 offsets into entries_, row by row
    std::vector<Entry> entries_;
};

}  // namespace kvr
