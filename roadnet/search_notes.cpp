/*
 * Numbers each search on a library object and packs that number with the search kind into one
 * atomic word of the object's memos, the kind in the low two bits and the number above them.
 * NoteSearch writes the word with release order and LastSearch reads it with acquire order; the
 * other getters narrow what LastSearch returns.
 */
#include "roadnet/search_notes.h"

#include "roadnet/lib_object.h"
#include "roadnet/object_memos.h"

namespace kvr {

void NoteSearch(LibObject *lpDs, SearchKind kind) {
    if (lpDs == nullptr || lpDs->lpMemos == nullptr) return;
    ObjectMemos &memos = *lpDs->lpMemos;
    // fetch_add returns the old count, so the first noted search gets 1 and 0 stays free to mean
    // no note.
    const uint64_t search = memos.searches.fetch_add(1, std::memory_order_relaxed) + 1;
    memos.note.store(search << 2 | static_cast<uint64_t>(kind), std::memory_order_release);
}

SearchNote LastSearch(const LibObject *lpDs) {
    if (lpDs == nullptr || lpDs->lpMemos == nullptr) return {};
    const uint64_t note = lpDs->lpMemos->note.load(std::memory_order_acquire);
    return SearchNote{note >> 2, static_cast<SearchKind>(note & 3)};
}

SearchKind LastSearchKind(const LibObject *lpDs) { return LastSearch(lpDs).kind; }

uint64_t OrdinarySearchNumber(const LibObject *lpDs) {
    const SearchNote note = LastSearch(lpDs);
    return note.kind == SearchKind::kOrdinary ? note.search : 0;
}

}  // namespace kvr
