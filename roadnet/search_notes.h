// The note of the last search on a library object: what wrote its search
// buffers last, kept in the object's memos (roadnet/object_memos.h). The route
// dispatch notes every search before it runs; the getters, the range points,
// the traced sums and the fare walk read the note.
#pragma once

#include <cstdint>

struct LibObject;

namespace kvr {

// What last wrote the object's search buffers. An ordinary search leaves 16-byte
// records holding the time and the second costs holding the distance; a
// traffic-rule search leaves 32-byte records and its labels, and no second cost.
enum class SearchKind { kOrdinary, kTrfTime, kTrfDistance };

struct SearchNote {
    uint64_t search = 0;  // numbered per object from 1; 0: no search noted on the present buffers
    SearchKind kind = SearchKind::kOrdinary;
};

// Called by the searches on the object's buffers before they run.
void NoteSearch(LibObject *lpDs, SearchKind kind);

// The note of the search that last wrote the object's present buffers (their
// memos go with them, so new buffers have no note).
SearchNote LastSearch(const LibObject *lpDs);

// The kind of search that last wrote the object's present buffers; kOrdinary
// when none is noted (buffers no search has written read as ordinary ones).
SearchKind LastSearchKind(const LibObject *lpDs);

// The number of the ordinary search that last wrote the object's present
// buffers (numbers are never reused while the buffers live), 0 when that was no
// noted ordinary search.
uint64_t OrdinarySearchNumber(const LibObject *lpDs);

}  // namespace kvr
