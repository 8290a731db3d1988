/*
 * Builds a road-following outline (hyper polygon) of the nodes within range: CalcHyperOutline
 * takes their convex hull, HyperWalk::MakeOnePath replaces each hull edge by a walk over within
 * nodes that stays clear of within links and of the outline so far, and GDP_SUB2_ReshapeTheResult
 * re-traces the joined walks. Each walk first tries road neighbours (variant 0), then nodes within
 * a growing radius (variants 1 to 6). In the fast kernel, FastIndex mirrors the outline, the
 * current walk, the candidate marks and a cache of crossing links, so the outline and the walk
 * must only change through AppendOutline, PushPath and ClearPath. MakeHyperPolygon gathers the
 * within nodes and links and falls back to the convex hull when the outline fails or the nodes are
 * few. IntList is the growable int buffer that all of them share.
 */
#include "hostapi/hyper_polygon.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "hostapi/hyper_polygon_index.h"
#include "hostapi/hyper_polygon_internal.h"
#include "hostapi/polygon_core.h"
#include "platform/clock.h"
#include "platform/ui_dialogs.h"
#include "utility/logs.h"
#include "utility/page_alloc.h"

namespace kvr {
namespace hyper {
namespace {

constexpr char kPlgnFolder[] = "Plgn";
// The radius doubles after each try, so five tries cover 0.5, 1, 2, 4 and 8 times the first
// squared radius. For example, a hull edge 1000 long in variant 1 gives 1e6 / 100 = 1e4, which is
// halved to a first squared radius of 5000.
constexpr int kRadiusTries = 5;
// Squared hull-edge length over these gives the first squared radius of variants 1-6.
constexpr double kRadiusDivisors[kVariantCount] = {0.0, 100.0, 64.0, 36.0, 16.0, 4.0, 2.0};

// One line to today's Plgn log and a message box with the error icon, no owner.
void Report(const char *caption, bool task_modal, const char *format, ...) {
    // vsnprintf cuts longer messages to 511 characters and always terminates the text.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    weq::SaveLocalLog(kPlgnFolder, text);
    // task_modal adds MB_TASKMODAL to the stop icon.
    plat::MessageBox(nullptr, text, caption, plat::MB_ICONSTOP | (task_modal ? plat::MB_TASKMODAL : 0u));
}

// Stays squared: every radius it is compared with is squared too.
double SquaredDistance(PlanePoint p, PlanePoint q) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    return dx * dx + dy * dy;
}

}  // namespace

IntList::~IntList() { weq::FreeMem(data_); }

// Replaces the buffer with an empty one of exactly room ints, dropping the contents. If the
// allocation fails, the old buffer and its contents are kept and false is returned.
bool IntList::Reserve(int64_t room) {
    void *block = TakePolygonBlock(static_cast<uint64_t>(room) * sizeof(int32_t));
    if (block == nullptr) return false;
    weq::FreeMem(data_);
    data_ = static_cast<int32_t *>(block);
    room_ = room;
    size_ = 0;
    return true;
}

// Growth goes to 16 first, then doubles (16, 32, 64…). If growing fails, the list is left
// unchanged and false is returned.
bool IntList::Push(int32_t value) {
    if (size_ >= room_) {
        const int64_t room = room_ < 16 ? 16 : room_ * 2;
        void *grown = data_ == nullptr ? TakePolygonBlock(static_cast<uint64_t>(room) * sizeof(int32_t))
                                       : weq::ReAlloc(data_, static_cast<uint64_t>(room) * sizeof(int32_t));
        if (grown == nullptr) return false;
        data_ = static_cast<int32_t *>(grown);
        room_ = room;
    }
    data_[size_++] = value;
    return true;
}

// Unlike Reserve, this keeps the contents and grows to exactly room; it does nothing when there is
// already room.
bool IntList::Grow(int64_t room) {
    if (room <= room_) return true;
    void *grown = data_ == nullptr ? TakePolygonBlock(static_cast<uint64_t>(room) * sizeof(int32_t))
                                   : weq::ReAlloc(data_, static_cast<uint64_t>(room) * sizeof(int32_t));
    if (grown == nullptr) return false;
    data_ = static_cast<int32_t *>(grown);
    room_ = room;
    return true;
}

// The walk keeps the caller's pointers, so the object and the within, node and link arrays must
// outlive it. A grid index is built only for the fast kernel.
HyperWalk::HyperWalk(const LibObject *object, const uint8_t *within, const int32_t *nodes, int32_t n,
                     const int32_t *links, int32_t n_links, HyperKernel kernel)
    : object_(object), within_(within), nodes_(nodes), n_(n), links_(links), n_links_(n_links), kernel_(kernel) {
    if (kernel_ == HyperKernel::kFast) fast_ = std::make_unique<FastIndex>(object, nodes, n, links, n_links);
}

HyperWalk::~HyperWalk() = default;

// The room is reserved for all h anchors, so the pushes below cannot need to grow.
bool HyperWalk::SetAnchors(const int32_t *anchors, int32_t h) {
    if (!anchors_.Reserve(h)) return false;
    for (int32_t k = 0; k < h; ++k) anchors_.Push(anchors[k]);
    return true;
}

// Empties the outline and its index mirror and seeds the outline with the first anchor; false when
// there are no anchors.
bool HyperWalk::Start() {
    outline_.Clear();
    if (fast_) fast_->ClearOutline();
    return anchors_.size() > 0 && AppendOutline(anchors_[0]);
}

// The index receives segment k, from the previous outline node to this one, once the outline has
// at least two nodes.
bool HyperWalk::AppendOutline(int32_t node) {
    if (!outline_.Push(node)) return false;
    const int32_t k = outline_.size() - 1;
    if (fast_ && k >= 1) fast_->AddOutline(k, Loc(outline_[k - 1]), Loc(node));
    return true;
}

// Returns the network link number (links_[i], not i) of the first within link that segment a-b
// hits, or -1. A zero-length segment skips the grid and is scanned in full.
int32_t HyperWalk::FindCrossingLink(PlanePoint a, PlanePoint b) {
    if (fast_ && !SamePoint(a, b)) {
        const int32_t at = fast_->FirstLinkHit(a, b);
        return at < 0 ? -1 : links_[at];
    }
    for (int32_t i = 0; i < n_links_; ++i) {
        const LinkNodeIndex &link = object_->lpLinkNodeIndex[links_[i]];
        if (LinkHits(a, b, Loc(link.nodeA), Loc(link.nodeB))) return links_[i];
    }
    return -1;
}

// Results are cached per ordered node pair. The key puts from in the high 32 bits and to in the
// low 32, so from 5, to 9 gives 0x0000000500000009. -2 means not yet asked, and a cached -1 means
// no crossing.
int32_t HyperWalk::CrossingLinkOf(int32_t from, int32_t to, PlanePoint a, PlanePoint b) {
    if (!fast_) return FindCrossingLink(a, b);
    const uint64_t step = static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32 | static_cast<uint32_t>(to);
    int32_t link = fast_->KnownLink(step);
    if (link == -2) {
        link = FindCrossingLink(a, b);
        fast_->KnowLink(step, link);
    }
    return link;
}

bool HyperWalk::OutlineCrossed(PlanePoint a, PlanePoint b, bool strict, bool not_last) {
    // With first = 2, the loop skips the outline's first segment (from anchor 0); this happens
    // only when the walk heads for the last anchor.
    const int32_t first = not_last ? 1 : 2;
    if (fast_ && !SamePoint(a, b)) return fast_->OutlineHit(a, b, strict, first);
    for (int32_t k = first; k < outline_.size(); ++k) {
        const PlanePoint s0 = Loc(outline_[k - 1]), s1 = Loc(outline_[k]);
        if (strict ? RadiusStepHits(a, b, s0, s1) : NeighbourStepHits(a, b, s0, s1)) return true;
    }
    return false;
}

// Tests the walk's own segments and then the segment that joins the outline's last node to the
// walk's first node. The joining segment is tested even when the grid found no hit.
bool HyperWalk::PathCrossed(PlanePoint a, PlanePoint b, bool strict, const IntList &path) {
    if (fast_ && !SamePoint(a, b)) {
        if (fast_->PathHit(a, b, strict)) return true;
    } else {
        for (int32_t k = 1; k < path.size(); ++k) {
            const PlanePoint s0 = Loc(path[k - 1]), s1 = Loc(path[k]);
            if (strict ? RadiusStepHits(a, b, s0, s1) : NeighbourStepHits(a, b, s0, s1)) return true;
        }
    }
    if (path.size() == 0) return false;
    // The segment joining the outline so far to the walk's first node.
    const PlanePoint s0 = Loc(outline_.back()), s1 = Loc(path[0]);
    return strict ? RadiusStepHits(a, b, s0, s1) : NeighbourStepHits(a, b, s0, s1);
}

// Adds the node only if it is not already listed; false only when the push fails. The fast kernel
// uses marks, and the literal one scans the whole list.
bool HyperWalk::AddCandidate(IntList *candidates, int32_t node) {
    if (fast_) {
        if (fast_->Marked(node)) return true;
        fast_->Mark(node);
        return candidates->Push(node);
    }
    for (int32_t i = 0; i < candidates->size(); ++i) {
        if ((*candidates)[i] == node) return true;
    }
    return candidates->Push(node);
}

// The marks are rebuilt from the list as it stands, so AddCandidate dedups against exactly these
// nodes.
void HyperWalk::ResetMarks(const IntList &candidates) {
    if (!fast_) return;
    fast_->NewMarks();
    for (int32_t i = 0; i < candidates.size(); ++i) fast_->Mark(candidates[i]);
}

// Picks among candidates for the step from current. Nodes to the left of the previous-to-current
// line come first, and among them the lowest cosine to the heading (the sharpest left turn) wins.
// With no left node found, the highest cosine wins. Steps that cross the outline or the walk are
// skipped. A step that crosses a within link is not taken, but both ends of that link join the
// list and are examined later in this same loop. Returns -1 when nothing fits or when a push
// fails.
int32_t HyperWalk::SelectNextNode(bool strict, IntList *candidates, const IntList &path, PlanePoint heading,
                                  int32_t previous, int32_t current, bool not_last) {
    ResetMarks(*candidates);
    int32_t best = -1;
    double best_left = DBL_MAX;
    // -2 lies below every cosine, so the first non-left node that is examined is always accepted.
    double best_other = -2.0;
    bool left_found = false;
    const PlanePoint a = Loc(current);
    const double heading_length = std::sqrt(heading.x * heading.x + heading.y * heading.y);
    for (int32_t i = 0; i < candidates->size(); ++i) {  // the list may grow inside
        const int32_t c = (*candidates)[i];
        const PlanePoint b = Loc(c);
        const PlanePoint d{b.x - a.x, b.y - a.y};
        const double d_length = std::sqrt(d.x * d.x + d.y * d.y);
        // A zero heading or a zero step counts as cosine -1.
        const double cosine = heading_length == 0.0 || d_length == 0.0
                                  ? -1.0
                                  : (heading.x * d.x + heading.y * d.y) / (heading_length * d_length);
        // On the first hull edge there is no previous node, so no candidate counts as left.
        const bool left = previous >= 0 && PLGN_SUB_GetSideOfLine(Loc(previous), a, b) > 0;
        // For example, a left node with cosine -0.5 replaces an earlier left best of 0.2. Once any
        // left node has been found, non-left nodes are no longer examined.
        const bool examined = left ? cosine < best_left : (!left_found && cosine > best_other);
        if (!examined) continue;
        if (OutlineCrossed(a, b, strict, not_last) || PathCrossed(a, b, strict, path)) continue;
        // The link lookup is the costliest test, so it runs only after the outline and walk tests
        // have passed.
        const int32_t link = CrossingLinkOf(current, c, a, b);
        if (link < 0) {
            best = c;
            if (left) {
                best_left = cosine;
                left_found = true;
            } else {
                best_other = cosine;
            }
            continue;
        }
        const LinkNodeIndex &crossed = object_->lpLinkNodeIndex[link];
        if (!AddCandidate(candidates, crossed.nodeA) || !AddCandidate(candidates, crossed.nodeB)) return -1;
    }
    return best;
}

// d is a squared radius. Candidates are nodes other than current at a squared distance in (0, d],
// so nodes at the same place are left out. The grid returns indexes into nodes_, which are then
// checked exactly. False only when a push fails.
bool HyperWalk::RadiusCandidates(int32_t current, double d, IntList *candidates) {
    candidates->Clear();
    const PlanePoint a = Loc(current);
    if (fast_) {
        for (const int32_t i : fast_->NodesNear(a, d)) {
            const int32_t node = nodes_[i];
            const double d2 = SquaredDistance(a, Loc(node));
            if (node != current && d2 > 0.0 && d2 <= d && !candidates->Push(node)) return false;
        }
        return true;
    }
    for (int32_t i = 0; i < n_; ++i) {
        const int32_t node = nodes_[i];
        const double d2 = SquaredDistance(a, Loc(node));
        if (node != current && d2 > 0.0 && d2 <= d && !candidates->Push(node)) return false;
    }
    return true;
}

void HyperWalk::ClearPath(IntList *path) {
    path->Clear();
    if (fast_) fast_->ClearPath();
}

bool HyperWalk::PushPath(IntList *path, int32_t node) {
    if (!path->Push(node)) return false;
    const int32_t k = path->size() - 1;
    if (fast_ && k >= 1) fast_->AddPath(k, Loc((*path)[k - 1]), Loc(node));
    return true;
}

// Returns the number of nodes in the walk from anchor e to anchor e+1 (the start excluded, the
// target last), or 0 when the walk fails or runs into the time limit.
int32_t HyperWalk::MakeOnePath(int32_t e, int32_t variant, IntList *path) {
    ClearPath(path);
    // One candidate list serves every walk of the polygon.
    if (candidates_.data() == nullptr && !candidates_.Reserve(n_)) {
        Report("Memory Error in PLGN_SUB_MakeOnePathEx", true, "Can't allocat the memory for the candidate nodes!");
        return 0;
    }
    IntList &candidates = candidates_;
    const uint64_t t0 = plat::GetTickCount64();
    const int32_t h = anchors_.size();
    int32_t current = anchors_[e];
    const int32_t target = anchors_[e + 1];
    // False only for the walk that ends at the last anchor; OutlineCrossed uses it.
    const bool not_last = e + 1 != h - 1;
    int32_t previous = -1;
    // The first hull edge has no previous anchor, so the heading defaults to the +x direction.
    PlanePoint heading{1.0, 0.0};
    if (e >= 1) {
        previous = anchors_[e - 1];
        const PlanePoint p = Loc(previous), c = Loc(current);
        heading = {c.x - p.x, c.y - p.y};
    }
    for (;;) {
        int32_t next = -1;
        double d = 0.0;
        const PlanePoint here = Loc(current);
        if (variant == 0) {
            candidates.Clear();
            const CalcNode &slots = object_->lpCalcNode[current];
            // A node's slots end at the first negative entry or after kSlotCount entries.
            for (int s = 0; s < kSlotCount && slots.neighbour[s] >= 0; ++s) {
                const int32_t neighbour = slots.neighbour[s];
                if (!Within(neighbour)) continue;
                if (!candidates.Push(neighbour)) return 0;
                if (!SamePoint(Loc(neighbour), here)) continue;
                // A node at the same place (a split crossing) lends its own roads.
                const CalcNode &more = object_->lpCalcNode[neighbour];
                for (int t = 0; t < kSlotCount && more.neighbour[t] >= 0; ++t) {
                    if (Within(more.neighbour[t]) && !candidates.Push(more.neighbour[t])) return 0;
                }
            }
            for (int32_t i = 0; i < candidates.size(); ++i) d = std::max(d, SquaredDistance(here, Loc(candidates[i])));
            next = SelectNextNode(false, &candidates, *path, heading, previous, current, not_last);
        } else {
            const PlanePoint from = Loc(anchors_[e]), to = Loc(target);
            d = SquaredDistance(from, to) / kRadiusDivisors[variant];
        }
        d *= 0.5;
        for (int tries = 0; next < 0 && tries < kRadiusTries; ++tries) {
            // Only radius variants are limited in time, counted from the start of this walk.
            if (variant >= 1 && plat::GetTickCount64() - t0 > kRadiusWalkLimitMs) break;
            if (!RadiusCandidates(current, d, &candidates)) return 0;
            next = SelectNextNode(true, &candidates, *path, heading, previous, current, not_last);
            // A node that is a later anchor (past this target) is refused, so the outline cannot
            // skip hull vertices.
            for (int32_t k = e + 2; next >= 0 && k < h; ++k) {
                if (anchors_[k] == next) next = -1;  // never jump to a later hull vertex
            }
            d *= 2.0;
        }
        if (next < 0) return 0;
        if (!PushPath(path, next)) return 0;
        if (next == target) break;
        // A walk as long as the within nodes are many goes round in circles.
        if (path->size() >= n_) return 0;
        const PlanePoint there = Loc(next);
        heading = {there.x - here.x, there.y - here.y};
        previous = current;
        current = next;
    }
    return path->size();
}

// The literal kernel offers every edge index to SelectNextEdgeOf.
int32_t GDP_SUB2_SelectNextEdge(const LibObject *object, int32_t a, int32_t b, int32_t edge_count,
                                ReshapeEdge *edges) {
    return SelectNextEdgeOf(object, a, b, edges, [&](auto &&visit) {
        for (int32_t k = 0; k < edge_count; ++k) visit(k);
    });
}

// Re-traces the closed chain of the sequence's consecutive pairs. It starts with the first edge
// and stops once it has passed the southernmost node (lowest y) and reached the sequence's last
// node. It never emits more nodes than the sequence had. False only when allocation fails, and the
// sequence is then left unchanged.
bool GDP_SUB2_ReshapeTheResult(const LibObject *object, std::vector<int32_t> *sequence, HyperKernel kernel) {
    const auto m = static_cast<int32_t>(sequence->size());
    if (m < 2) return true;
    IntList edge_block, output;
    // The edge block is sized three ints per sequence node and reused as the edge array.
    if (!edge_block.Reserve(int64_t{m} * 3) || !output.Reserve(m)) {
        Report("Memory Error in GDP_SUB2_ReshapeTheResult", true, "Can't allocate the result link buffer !");
        return false;
    }
    auto *edges = reinterpret_cast<ReshapeEdge *>(const_cast<int32_t *>(edge_block.data()));
    const std::vector<int32_t> &s = *sequence;
    for (int32_t k = 0; k + 1 < m; ++k) edges[k] = {0, s[k], s[k + 1]};
    const int32_t edge_count = m - 1;
    int32_t south = s[0];
    for (int32_t k = 1; k < m; ++k) {
        // On equal y, the earlier node stays the southernmost.
        if (object->lpNodeLoc[s[k]].y < object->lpNodeLoc[south].y) south = s[k];
    }
    std::unique_ptr<EdgesByPlace> places;
    if (kernel == HyperKernel::kFast) places = std::make_unique<EdgesByPlace>(object, edges, edge_count);
    // The first edge counts as used, so the re-trace cannot pick it again.
    edges[0].used = 1;
    output.Push(s[0]);
    output.Push(s[1]);
    bool reached_south = s[0] == south || s[1] == south;
    while (output.size() < m) {
        const int32_t a = output[output.size() - 2], b = output.back();
        const int32_t next = places ? places->SelectNextEdge(a, b, edges)
                                    : GDP_SUB2_SelectNextEdge(object, a, b, edge_count, edges);
        if (next < 0) break;
        output.Push(next);
        reached_south = reached_south || next == south;
        if (reached_south && next == s[m - 1]) break;
    }
    sequence->assign(output.data(), output.data() + output.size());
    return true;
}

}  // namespace hyper

using hyper::IntList;
using hyper::Report;

namespace hyper {

// Returns 1 with the node sequence of the outline, or 0 with the outline empty: when the object is
// null or unloaded, when there are fewer than 3 nodes or hull points, or when allocation fails (a
// bad_alloc included).
int32_t CalcHyperOutline(const LibObject *object, const uint8_t *within, int32_t n, const int32_t *nodes,
                         int32_t n_links, const int32_t *links, std::vector<int32_t> *outline, HyperKernel kernel) {
    outline->clear();
    if (object == nullptr || object->bLoaded == 0 || n < 3) return 0;
    constexpr char kCaption[] = "Memory Error in PLGN_CalcHyperPolygon";
    IntList path, hull_block;
    if (!path.Reserve(n) || !hull_block.Reserve(n)) {
        Report(kCaption, true, "Can't allocate the temporary code memory!");
        return 0;
    }
    // Two doubles per node, freed as soon as the hull is computed. hull receives indexes into
    // nodes.
    auto *points = static_cast<double *>(TakePolygonBlock(static_cast<uint64_t>(n) * 2 * sizeof(double)));
    if (points == nullptr) {
        Report(kCaption, true, "Can't allocate the temporaly XY buffer (n=%ld)", static_cast<long>(n));
        return 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        const PlanePoint p = At(object, nodes[i]);
        points[2 * i] = p.x;
        points[2 * i + 1] = p.y;
    }
    const int32_t *hull = hull_block.data();
    const int32_t h = PLGN_SUB_CalcConvexHull(n, points, const_cast<int32_t *>(hull));
    weq::FreeMem(points);
    if (h < 3) return 0;
    try {
        HyperWalk walk(object, within, nodes, n, links, n_links, kernel);
        IntList anchors;
        if (!anchors.Reserve(h)) {
            Report(kCaption, false, "Can't allocate the anchor code buffer (N=%ld)", static_cast<long>(h));
            return 0;
        }
        for (int32_t k = 0; k < h; ++k) anchors.Push(nodes[hull[k]]);
        if (!walk.SetAnchors(anchors.data(), h) || !walk.Start()) return 0;
        for (int32_t e = 0; e + 1 < h; ++e) {
            int32_t p = 0;
            // Tries the variants in order and stops at the first one that yields a walk.
            for (int32_t v = 0; v < kVariantCount && p < 1; ++v) p = walk.MakeOnePath(e, v, &path);
            if (p >= 1) {
                for (int32_t k = 0; k < p; ++k) {
                    if (!walk.AppendOutline(path[k])) return 0;
                }
            } else if (!walk.AppendOutline(anchors[e + 1])) {
                // When every variant fails, the next anchor is appended directly.
                return 0;  // the hull edge stays straight
            }
        }
        const IntList &joined = walk.Outline();
        outline->assign(joined.data(), joined.data() + joined.size());
    } catch (const std::bad_alloc &) {
        outline->clear();
        return 0;
    }
    // A reshape that fails leaves the joined outline as it is, and the call still succeeds.
    GDP_SUB2_ReshapeTheResult(object, outline, kernel);
    return 1;
}

}  // namespace hyper

// A node is within range when its cost lies in [0, range]; with range 600, a cost of 600 is in and
// 601 is out.
int32_t PLGN_CalcHyperPolygon(const LibObject *object, HyperNodes &costs, int32_t node_count, int32_t range,
                              int32_t n, const int32_t *nodes, int32_t n_links, const int32_t *links,
                              std::vector<int32_t> *outline, HyperKernel kernel) {
    std::vector<uint8_t> within(static_cast<size_t>(std::max(node_count, 0)), 0);
    for (int32_t v = 0; v < node_count; ++v) {
        const int32_t cost = costs.Cost(v);
        within[v] = cost >= 0 && cost <= range ? 1 : 0;
    }
    return hyper::CalcHyperOutline(object, within.data(), n, nodes, n_links, links, outline, kernel);
}

int32_t MakeHyperPolygon(const LibObject *object, int32_t node_count, int32_t link_count, HyperNodes &nodes,
                         int32_t range, int32_t *count, double *xy, HyperKernel kernel,
                         const std::vector<int32_t> *within_nodes_given) {
    if (object == nullptr || object->bLoaded == 0) return 0;
    constexpr char kCaption[] = "Memory Error in PLGN_MakeHyperPolygon";
    std::vector<uint8_t> within(static_cast<size_t>(std::max(node_count, 0)), 0);
    int32_t n = 0;
    // Given nodes are deduplicated, and those outside the network are ignored.
    if (within_nodes_given != nullptr) {
        for (const int32_t v : *within_nodes_given) {
            if (v >= 0 && v < node_count && within[v] == 0) {
                within[v] = 1;
                ++n;
            }
        }
    } else {
        for (int32_t v = 0; v < node_count; ++v) {
            const int32_t cost = nodes.Cost(v);
            within[v] = cost >= 0 && cost <= range ? 1 : 0;
            n += within[v];
        }
    }
    // Link room starts at min(2n, link_count) and grows by half as needed. For n = 10 and 100
    // links, that is 20, then 30, then 45.
    int64_t room = std::min<int64_t>(int64_t{2} * n, std::max(link_count, 0));
    IntList within_nodes, within_links;
    if (!within_nodes.Reserve(n) || !within_links.Reserve(room)) {
        Report(kCaption, true, "Can't allocate the memory for the internal node / linkg codes (N=%ld,L=%ld)",
               static_cast<long>(n), static_cast<long>(room));
        return 0;
    }
    for (int32_t v = 0; v < node_count; ++v) {
        if (within[v] != 0) within_nodes.Push(v);
    }
    for (int32_t l = 0; l < link_count; ++l) {
        const LinkNodeIndex &link = object->lpLinkNodeIndex[l];
        // A link is within only when both of its ends are within nodes.
        const bool a_in = link.nodeA >= 0 && link.nodeA < node_count && within[link.nodeA] != 0;
        const bool b_in = link.nodeB >= 0 && link.nodeB < node_count && within[link.nodeB] != 0;
        if (!a_in || !b_in) continue;
        if (within_links.size() >= room) {
            room = static_cast<int64_t>(static_cast<double>(room) * 1.5);
            if (!within_links.Grow(room)) {
                Report(kCaption, true, "Can't re-allocate the link code buffer (Num Link=%ld)", static_cast<long>(room));
                return 0;
            }
        }
        within_links.Push(l);
    }

    // Only above kHullOnlyLimit within nodes is the hyper outline tried; a failed attempt falls
    // through to the hull.
    if (n > hyper::kHullOnlyLimit) {
        std::vector<int32_t> outline;
        if (hyper::CalcHyperOutline(object, within.data(), n, within_nodes.data(), within_links.size(),
                                    within_links.data(), &outline, kernel) != 0) {
            const auto m = static_cast<int32_t>(outline.size());
            if (m > *count) return 0;  // the caller's room is too small: nothing written
            for (int32_t k = 0; k < m; ++k) {
                // Outline entries are network node numbers, so the coordinates come straight from
                // nodes.
                xy[2 * k] = nodes.X(outline[k]);
                xy[2 * k + 1] = nodes.Y(outline[k]);
            }
            *count = m;
            return 1;
        }
    }

    // The convex hull of the within nodes.
    auto *points = static_cast<double *>(TakePolygonBlock(static_cast<uint64_t>(n) * 2 * sizeof(double)));
    if (points == nullptr) {
        Report(kCaption, true, "Can't allocate the point buffer (n=%ld)", static_cast<long>(n));
        return 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        points[2 * i] = nodes.X(within_nodes[i]);
        points[2 * i + 1] = nodes.Y(within_nodes[i]);
    }
    int32_t m = n;
    // PLGN_CalcPolygon rewrites points in place and returns the hull size through m.
    int32_t result = PLGN_CalcPolygon(&m, points);
    if (result != 0 && m > *count) result = 0;  // the caller's room is too small: nothing written
    if (result != 0) {
        std::copy(points, points + 2 * static_cast<size_t>(m), xy);
        *count = m;
    }
    weq::FreeMem(points);
    return result;
}

}  // namespace kvr
