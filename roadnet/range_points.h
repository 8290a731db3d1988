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
#include <memory>

struct LibObject;

namespace kvr {

// The reached nodes come from the origin of the last search when it was an
// ordinary one (NoteSearch), else from one pass over the search records; the
// links that meet them from an index of each node's links kept per link table,
// and their shapes from the shape file in few reads.
int32_t DDIJ_GetRangePoints(LibObject *lpDs, int32_t limit, int32_t kind, uint32_t flags, int32_t capacity,
                            double *out);

namespace reference {
// The same answer by a scan over every node and every link with one shape read
// per link: the definition the other is checked against.
int32_t DDIJ_GetRangePoints(LibObject *lpDs, int32_t limit, int32_t kind, uint32_t flags, int32_t capacity,
                            double *out);
}  // namespace reference

// What last wrote the object's search buffers. An ordinary search leaves 16-byte
// records holding the time and the second costs holding the distance; a
// traffic-rule search leaves 32-byte records and its labels, and no second cost.
enum class SearchKind { kOrdinary, kTrfTime, kTrfDistance };

// Called by the searches on the object's buffers before they run. The nodes
// reached by an ordinary search are found from its origin, without a pass over
// every node.
void NoteSearch(const LibObject *lpDs, SearchKind kind);

// The kind of search that last wrote the object's present buffers; kOrdinary
// when none is noted (buffers no search has written read as ordinary ones).
SearchKind LastSearchKind(const LibObject *lpDs);

// The number of the ordinary search that last wrote the object's present
// buffers (numbers are never reused in a process), 0 when that was no noted
// ordinary search.
uint64_t OrdinarySearchNumber(const LibObject *lpDs);

// The traced sums kept with a traffic-rule search (roadnet/trf_route_sums.cpp).
struct TrfSums;

// The number of the traffic-rule search that last wrote the object's present
// buffers into *search (0 when that was no noted traffic-rule search, and then
// null), with the traced sums kept beside its note, made by `make` on first need
// (null when it gives none). A new search on the same buffers keeps the sums
// object, to be renewed by its user.
std::shared_ptr<TrfSums> TrfSumsOfLastSearch(const LibObject *lpDs, uint64_t *search,
                                             std::shared_ptr<TrfSums> (*make)());

// Changes with every search noted and every note dropped, in any object: while
// it stays the same, what TrfSumsOfLastSearch gave an object still holds.
uint64_t SearchNotesVersion();

// Forgets the notes of a search buffer (lpCalcBuffer or lpCalcDistance); called
// when the block is freed.
void DropSearchNotes(const void *buffer);

// Forgets the node-to-link index made from a link table (linknode.idx in
// memory); called when the table's block is freed.
void DropLinkEnds(const void *link_table);

}  // namespace kvr
