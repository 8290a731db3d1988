/*
 * Grid indexes used by the fast hyper walk. CellGrid maps points to cells, clamped to the grid's
 * box. SegmentSet files each segment under the cells of its grown corridor and under the cells of
 * its two ends; it can be cleared cheaply through the list of touched cells, or frozen into flat
 * prefix-sum arrays. FastIndex fits one grid over the within nodes, builds a frozen set of the
 * within links and open sets for the outline and the walk's own path, and buckets node positions
 * per cell by counting sort. EdgesByPlace groups re-trace edges by an integer place key, so that
 * the next-edge choice looks only at edges meeting b's place.
 */
#include "hostapi/hyper_polygon_index.h"

#include <algorithm>

namespace kvr::hyper {
namespace {

// Caps each side at 2048 cells (2049 after the +1 in Fit), which bounds the cell arrays of a grid.
constexpr int32_t kMaxCellsPerSide = 2048;

}  // namespace

void CellGrid::Fit(double x_min, double y_min, double x_max, double y_max, int64_t cells) {
    // Width and height are floored at 1e-6, so that a box of one point, or of points on one line,
    // still has an area to divide.
    const double width = std::max(x_max - x_min, 1e-6), height = std::max(y_max - y_min, 1e-6);
    // size = sqrt(area / cells) gives about `cells` square cells. For example, a 1 by 0.5 box with
    // 50 cells gets size 0.1 and a grid of about 11 by 6.
    size = std::sqrt(width * height / static_cast<double>(std::max<int64_t>(cells, 1)));
    size = std::max({size, width / kMaxCellsPerSide, height / kMaxCellsPerSide, 1e-6});
    x0 = x_min;
    y0 = y_min;
    nx = std::clamp(static_cast<int32_t>(width / size) + 1, 1, kMaxCellsPerSide + 1);
    ny = std::clamp(static_cast<int32_t>(height / size) + 1, 1, kMaxCellsPerSide + 1);
}

int32_t CellGrid::Col(double x) const {
    const double at = std::floor((x - x0) / size);
    // The !(at > 0.0) test sends both negative positions and NaN to column 0. Positions past the
    // last column clamp to nx - 1, so points outside the box fall into the border cells.
    if (!(at > 0.0)) return 0;
    return at >= nx - 1 ? nx - 1 : static_cast<int32_t>(at);
}

int32_t CellGrid::Row(double y) const {
    const double at = std::floor((y - y0) / size);
    if (!(at > 0.0)) return 0;
    return at >= ny - 1 ? ny - 1 : static_cast<int32_t>(at);
}

// The grid must already be fitted, since the cell count is read here. Per-id ends and stamps are
// kept as they are.
void SegmentSet::Init(const CellGrid *grid) {
    grid_ = grid;
    const size_t cells = static_cast<size_t>(grid->nx) * grid->ny;
    boxes_.assign(cells, {});
    tips_.assign(cells, {});
    has_tips_.assign(cells, 0);
    touched_.clear();
}

void SegmentSet::Touch(int32_t cell) {
    // A cell is recorded the first time it receives an entry, before the push, so that Clear finds
    // each filled cell once.
    if (boxes_[cell].empty() && tips_[cell].empty()) touched_.push_back(cell);
}

void SegmentSet::Add(int32_t id, PlanePoint a, PlanePoint b) {
    if (id >= static_cast<int32_t>(ends_.size())) {
        ends_.resize(static_cast<size_t>(id) + 1);
        stamp_.resize(static_cast<size_t>(id) + 1, 0u);
    }
    ends_[id] = {a, b};
    // Stamp 0 makes the id fresh for the next Any, whose generation is at least 1.
    stamp_[id] = 0;
    const double extent = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
    // The grown corridor is 1e-3 of the segment's larger axis extent plus kBand. For example, a
    // 0.01 by 0.002 segment grows by 1e-5 + 1e-7.
    const double grow = 1e-3 * extent + kBand;
    grid_->ForCorridor(a, b, grow, [&](int32_t cell) {
        // ForCorridor may hand the same cell more than once. The ids of one Add are pushed
        // consecutively, so checking back() is enough to avoid duplicates.
        if (!boxes_[cell].empty() && boxes_[cell].back() == id) return;
        Touch(cell);
        boxes_[cell].push_back(id);
    });
    // Both ends are also filed as tips in their own cells, where the band scan of Any looks for
    // them.
    for (const PlanePoint p : {a, b}) {
        const int32_t cell = grid_->Cell(grid_->Col(p.x), grid_->Row(p.y));
        Touch(cell);
        tips_[cell].push_back({p.x, p.y, id});
        has_tips_[cell] = 1;
    }
}

// The lists become prefix-sum (CSR) arrays: box_start_[c] to box_start_[c + 1] spans cell c's ids
// in box_ids_. The nested vectors are then released by swapping with empties, so Add must not
// follow. TipsOf and BoxesOf switch to the flat arrays, and Any stops reading has_tips_.
void SegmentSet::Freeze() {
    const size_t cells = boxes_.size();
    box_start_.assign(cells + 1, 0);
    tip_start_.assign(cells + 1, 0);
    for (size_t c = 0; c < cells; ++c) {
        box_start_[c + 1] = box_start_[c] + static_cast<int32_t>(boxes_[c].size());
        tip_start_[c + 1] = tip_start_[c] + static_cast<int32_t>(tips_[c].size());
    }
    box_ids_.reserve(static_cast<size_t>(box_start_[cells]));
    tip_list_.reserve(static_cast<size_t>(tip_start_[cells]));
    for (size_t c = 0; c < cells; ++c) {
        box_ids_.insert(box_ids_.end(), boxes_[c].begin(), boxes_[c].end());
        tip_list_.insert(tip_list_.end(), tips_[c].begin(), tips_[c].end());
    }
    std::vector<std::vector<int32_t>>().swap(boxes_);
    std::vector<std::vector<Tip>>().swap(tips_);
    std::vector<uint8_t>().swap(has_tips_);
    frozen_ = true;
}

void SegmentSet::Clear() {
    // Clearing only the touched cells costs as much as was added since the last Clear. Ids added
    // later overwrite their old ends.
    if (frozen_) return;  // a frozen set keeps its segments
    for (const int32_t cell : touched_) {
        boxes_[cell].clear();
        tips_[cell].clear();
        has_tips_[cell] = 0;
    }
    touched_.clear();
}

FastIndex::FastIndex(const LibObject *object, const int32_t *nodes, int32_t n, const int32_t *links,
                     int32_t n_links)
{
    node_at_.resize(static_cast<size_t>(n));
    // The box is taken over the within nodes' positions. With no nodes it collapses to a zero box
    // at the origin.
    double x_min = DBL_MAX, y_min = DBL_MAX, x_max = -DBL_MAX, y_max = -DBL_MAX;
    for (int32_t i = 0; i < n; ++i) {
        const PlanePoint p = At(object, nodes[i]);
        node_at_[i] = p;
        x_min = std::min(x_min, p.x);
        y_min = std::min(y_min, p.y);
        x_max = std::max(x_max, p.x);
        y_max = std::max(y_max, p.y);
    }
    if (n == 0) x_min = y_min = x_max = y_max = 0.0;
    // About n / 2 cells, and at least one, gives about two within nodes per cell.
    grid_.Fit(x_min, y_min, x_max, y_max, std::max<int64_t>(n / 2, 1));
    links_.Init(&grid_);
    outline_.Init(&grid_);
    path_.Init(&grid_);
    links_.Reserve(n_links);
    for (int32_t i = 0; i < n_links; ++i) {
        const LinkNodeIndex &link = object->lpLinkNodeIndex[links[i]];
        // Links are filed by their position i in the within-link list, not by their network index,
        // so that hits report list positions.
        links_.Add(i, At(object, link.nodeA), At(object, link.nodeB));
    }
    // The link set is frozen, while the outline and path sets stay open so they can be cleared and
    // refilled.
    links_.Freeze();
    const size_t cells = static_cast<size_t>(grid_.nx) * grid_.ny;
    cell_start_.assign(cells + 1, 0);
    std::vector<int32_t> cell_of(static_cast<size_t>(n));
    // Counting sort: counts go in at cell + 1, prefix sums turn them into starts, and a fill
    // cursor places each node. Nodes that share a cell stay in ascending order. For example, cells
    // [2, 0, 2] over three cells give starts 0, 1, 1, 3 and cell_nodes [1, 0, 2].
    for (int32_t i = 0; i < n; ++i) {
        cell_of[i] = grid_.Cell(grid_.Col(node_at_[i].x), grid_.Row(node_at_[i].y));
        ++cell_start_[cell_of[i] + 1];
    }
    for (size_t c = 0; c < cells; ++c) cell_start_[c + 1] += cell_start_[c];
    cell_nodes_.resize(static_cast<size_t>(n));
    std::vector<int32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
    for (int32_t i = 0; i < n; ++i) cell_nodes_[fill[cell_of[i]]++] = i;
}

int32_t FastIndex::FirstLinkHit(PlanePoint a, PlanePoint b) {
    int32_t first = -1;
    links_.Any(a, b, [&](int32_t id) {
        // The visitor returns false to see every candidate and keeps the smallest passing id. The
        // result is therefore the first hit in list order, whatever order the grid hands ids in.
        if ((first < 0 || id < first) && LinkHits(a, b, links_.From(id), links_.To(id))) first = id;
        return false;
    });
    return first;
}

bool FastIndex::OutlineHit(PlanePoint a, PlanePoint b, bool strict, int32_t first) {
    return outline_.Any(a, b, [&](int32_t k) {
        // Segments before first are passed over. The search stops at the first segment the chosen
        // test accepts.
        if (k < first) return false;
        return strict ? RadiusStepHits(a, b, outline_.From(k), outline_.To(k))
                      : NeighbourStepHits(a, b, outline_.From(k), outline_.To(k));
    });
}

bool FastIndex::PathHit(PlanePoint a, PlanePoint b, bool strict) {
    return path_.Any(a, b, [&](int32_t k) {
        return strict ? RadiusStepHits(a, b, path_.From(k), path_.To(k))
                      : NeighbourStepHits(a, b, path_.From(k), path_.To(k));
    });
}

const std::vector<int32_t> &FastIndex::NodesNear(PlanePoint a, double d) {
    near_.clear();
    // d is a squared distance, so the radius is its root plus kBand; a negative d counts as 0. The
    // cells of the square around a are gathered, and the sort restores list order. The returned
    // vector is reused by the next call.
    const double r = std::sqrt(std::max(d, 0.0)) + kBand;
    const int32_t c0 = grid_.Col(a.x - r), c1 = grid_.Col(a.x + r);
    const int32_t r0 = grid_.Row(a.y - r), r1 = grid_.Row(a.y + r);
    for (int32_t row = r0; row <= r1; ++row) {
        for (int32_t col = c0; col <= c1; ++col) {
            const int32_t cell = grid_.Cell(col, row);
            near_.insert(near_.end(), cell_nodes_.begin() + cell_start_[cell], cell_nodes_.begin() + cell_start_[cell + 1]);
        }
    }
    std::sort(near_.begin(), near_.end());
    return near_;
}

void FastIndex::KnowLink(uint64_t step, int32_t link) {
    // At 2^22 entries the whole cache is dropped. emplace leaves an existing answer for the same
    // step unchanged.
    if (known_links_.size() >= (size_t{1} << 22)) known_links_.clear();  // bounded memory
    known_links_.emplace(step, link);
}

void FastIndex::NewMarks() {
    // Marks use a generation counter. When it wraps to 0, every mark is zeroed and the counter
    // restarts at 1, so old marks cannot match.
    if (++mark_ == 0) {
        std::fill(marks_.begin(), marks_.end(), 0u);
        mark_ = 1;
    }
}

void FastIndex::Mark(int32_t node) {
    // The array grows on demand. New entries are 0, which differs from the current mark once
    // NewMarks has run.
    if (node >= static_cast<int32_t>(marks_.size())) marks_.resize(static_cast<size_t>(node) + 1, 0u);
    marks_[node] = mark_;
}

EdgesByPlace::EdgesByPlace(const LibObject *object, const ReshapeEdge *edges, int32_t edge_count) : object_(object) {
    for (int32_t k = 0; k < edge_count; ++k) {
        // Place keys are the truncated integer node locations. Each edge is listed under both of
        // its end places, and once when both ends share a place.
        const uint64_t from = Key(object, edges[k].from), to = Key(object, edges[k].to);
        at_[from].push_back(k);
        if (to != from) at_[to].push_back(k);
    }
}

int32_t EdgesByPlace::SelectNextEdge(int32_t a, int32_t b, ReshapeEdge *edges) {
    // Only edges at b's place are offered. Their lists hold ascending edge indices, as
    // SelectNextEdgeOf expects. When no edge is at that place, the result is -1.
    const auto found = at_.find(Key(object_, b));
    if (found == at_.end()) return -1;
    const std::vector<int32_t> &list = found->second;
    return SelectNextEdgeOf(object_, a, b, edges, [&](auto &&visit) {
        for (const int32_t k : list) visit(k);
    });
}

}  // namespace kvr::hyper
