// The parts of the hyper polygon under its two entry points, for its tests: the
// page-allocator lists, the walk of one hull edge with its step choice and three
// segment tests, and the re-trace of the joined walks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/plane_geometry.h"
#include "hostapi/hyper_polygon.h"
#include "hostapi/hyper_segments.h"
#include "roadnet/lib_object.h"

namespace kvr::hyper {

// A list of node or link numbers in page-allocator memory that doubles its room
// when full. Push fails (false, list unchanged) when the room cannot grow.
class IntList {
public:
    IntList() = default;
    ~IntList();
    IntList(const IntList &) = delete;
    IntList &operator=(const IntList &) = delete;

    // Takes room for `room` entries; false when the block cannot be had (also
    // for a room of 0, as every request for zero bytes).
    bool Reserve(int64_t room);
    bool Push(int32_t value);
    bool Grow(int64_t room);  // room for at least `room` entries, contents kept
    void Clear() { size_ = 0; }
    int32_t size() const { return size_; }
    int32_t operator[](int32_t i) const { return data_[i]; }
    const int32_t *data() const { return data_; }
    int32_t back() const { return data_[size_ - 1]; }

private:
    int32_t *data_ = nullptr;
    int32_t size_ = 0;
    int64_t room_ = 0;
};

class FastIndex;

// The walks of one hyper polygon: the within nodes and links, the anchors (hull
// vertices) and the outline joined so far.
class HyperWalk {
public:
    // within: one flag per node of the network, nonzero for a node within range.
    // nodes (n) and links (n_links) are the within nodes and links in order. The
    // arrays are only read and must outlive the walk.
    HyperWalk(const LibObject *object, const uint8_t *within, const int32_t *nodes, int32_t n, const int32_t *links,
              int32_t n_links, HyperKernel kernel);
    ~HyperWalk();

    // The anchors; false when their list cannot be had. The outline starts at
    // anchors[0] once Start runs.
    bool SetAnchors(const int32_t *anchors, int32_t h);
    bool Start();
    // Appends the node to the outline; false when the outline cannot grow.
    bool AppendOutline(int32_t node);
    const IntList &Outline() const { return outline_; }

    // The walk's list: emptied, and one node appended (false when it cannot grow).
    void ClearPath(IntList *path);
    bool PushPath(IntList *path, int32_t node);

    // The walk of hull edge e in variant v (0: neighbour steps first; 1-6: radius
    // steps only) into path: its length, ending with anchors[e + 1], or 0 when no
    // walk was found (also when it reached n nodes without ending).
    int32_t MakeOnePath(int32_t e, int32_t variant, IntList *path);

    // The step choice from current (arrived at from previous, -1 at the start),
    // with the neighbour-step tests or, strict, the radius-step tests; the
    // candidates may grow by the ends of crossed links. The chosen node or -1.
    int32_t SelectNextNode(bool strict, IntList *candidates, const IntList &path, PlanePoint heading,
                           int32_t previous, int32_t current, bool not_last);

    // The three segment tests of the step a->b.
    int32_t FindCrossingLink(PlanePoint a, PlanePoint b);  // the first within link met, -1 none
    bool OutlineCrossed(PlanePoint a, PlanePoint b, bool strict, bool not_last);
    bool PathCrossed(PlanePoint a, PlanePoint b, bool strict, const IntList &path);

private:
    bool Within(int32_t node) const { return within_[node] != 0; }
    // The link test of the step between two nodes (the fast walk remembers it:
    // the within links never change during a polygon).
    int32_t CrossingLinkOf(int32_t from, int32_t to, PlanePoint a, PlanePoint b);
    PlanePoint Loc(int32_t node) const { return At(object_, node); }
    bool RadiusCandidates(int32_t current, double d, IntList *candidates);
    bool AddCandidate(IntList *candidates, int32_t node);  // appends when not in the list yet
    void ResetMarks(const IntList &candidates);

    const LibObject *object_;
    const uint8_t *within_;
    const int32_t *nodes_;
    int32_t n_;
    const int32_t *links_;
    int32_t n_links_;
    HyperKernel kernel_;
    IntList anchors_;
    IntList outline_;
    IntList candidates_;
    std::unique_ptr<FastIndex> fast_;
};

// One step of the re-trace from previous a to current b over the edge table
// (m records {used, from, to}, hostapi/hyper_segments.h): the next node, with its
// edge marked used, or -1.
int32_t GDP_SUB2_SelectNextEdge(const LibObject *object, int32_t a, int32_t b, int32_t edge_count,
                                ReshapeEdge *edges);

// Re-traces the node sequence in place so that the outline has no inner loops:
// true, or false (sequence unchanged) when its memory cannot be had.
bool GDP_SUB2_ReshapeTheResult(const LibObject *object, std::vector<int32_t> *sequence, HyperKernel kernel);

// How long a radius walk (variants 1-6) may run, in milliseconds.
inline constexpr uint64_t kRadiusWalkLimitMs = 30000;
// Walk variants per hull edge; up to this many within nodes the outline is the hull.
inline constexpr int32_t kVariantCount = 7;
inline constexpr int32_t kHullOnlyLimit = 50;

// The outline node sequence over within flags (one per node of the network),
// as PLGN_CalcHyperPolygon.
int32_t CalcHyperOutline(const LibObject *object, const uint8_t *within, int32_t n, const int32_t *nodes,
                         int32_t n_links, const int32_t *links, std::vector<int32_t> *outline, HyperKernel kernel);

}  // namespace kvr::hyper
