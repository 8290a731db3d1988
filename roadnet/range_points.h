// The points of the places reached within a limit by the last one-to-all
// calculation of a library object: the reached nodes' positions and, on request
// (flags 0x10 links reached at both ends, 0x20 at one end), points spread along
// the reached parts of the links' shapes.
//
// Limit kinds: 2 minutes, 3 metres, others tenths of a second. With a capacity
// of at least 1 the points go to `out` as (x, y) pairs in degrees (rounded to
// millionths when links are asked for) up to the capacity; the result is the
// number of points written, or with capacity < 1 the number there are.
#pragma once

#include <cstdint>

struct LibObject;

namespace kvr {

// The reached nodes come from the origin of the last search when it was an
// ordinary one (roadnet/search_notes.h), else from one pass over the search records; the
// links that meet them from the network's index of each node's links (derived blocks),
// and their shapes from the shape file in few reads.
int32_t DDIJ_GetRangePoints(LibObject *lpDs, int32_t limit, int32_t kind, uint32_t flags, int32_t capacity,
                            double *out);

namespace reference {
// The same answer by a scan over every node and every link with one shape read
// per link: the definition the other is checked against.
int32_t DDIJ_GetRangePoints(LibObject *lpDs, int32_t limit, int32_t kind, uint32_t flags, int32_t capacity,
                            double *out);
}  // namespace reference

}  // namespace kvr
