// The sums of slot time and length along the traffic-rule routes of the last
// traffic-rule search, read node by node without tracing each whole route.
//
// A walk back through the labels (WalkTrfRoute) stands, at each step, at a node
// it entered through an in-slot; the node before, the link between and the
// in-slot by which that node was entered follow from those two and the labels
// alone. So every walk through a given (node, in-slot) goes on the same way, and
// the rest of its sum is one number, whichever node the walk started from: the
// memo keeps it per (node, in-slot), not per node, because a route may pass a
// node by another in-slot than the node's own route arrives by (a prohibited
// turn forcing a detour). A node's sum is then its first step plus the memo of
// the state that step leads to; a sweep over every node costs one step per
// state. A walk that comes back to a state it has passed circles, as the
// literal trace finds.
//
// The memo is kept in the object's memos (object_memos.h), for the search its
// note names (search_notes.h): a new search renews it, a reload or an unload
// frees it with the route buffers; it is also renewed when the origin, the
// network's arrays or their slots change (the slots stamp of the derived
// blocks, derived_blocks.h). Fills are serialised per object, so threads may
// read one object's sums at once.
#pragma once

#include <cstdint>

struct LibObject;

namespace kvr {

// TrfRouteSum(lpDs, lpDs->lnFromNode, node, byDistance), from the memo; the
// literal trace where the memo cannot be had (no noted traffic-rule search on
// the present buffers, no memory).
int32_t TracedTrfSum(const LibObject *lpDs, int32_t node, bool byDistance);

// Off: every sum is traced whole (TrfRouteSum), for tests that compare the two.
void SetTrfSumMemoForTest(bool on);

}  // namespace kvr
