// The route steps of a network that meet the fare tables: for each node, the
// slots whose link (nodelink.idx) has a real code (mapdraw.dat) that a
// TR_LINK.DAT record answers. Made once by one pass over both tables (in memory
// or through their kept-open files), it answers a step a -> b as the link
// lookups of a route and TOLL_SearchFareLink would, without reading a record per
// step. A fare walk over a route tree asks it for every step it walks.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "formats/fare_files.h"

struct LibObject;

namespace kvr {

class FareEdges {
public:
    // Makes the table for the object's present link tables and fare tables;
    // false (and unusable) when a table is read from its file by name or a read
    // fails: the caller then looks each step up.
    bool Make(LibObject *lpDs, const FareState &state);
    // True when made for these tables (the same blocks and counts; objects that
    // keep the same files open each have their own handles on them).
    bool MadeFor(const LibObject *lpDs, const FareState &state) const;

    // Bytes it holds, about.
    uint64_t Bytes() const {
        return slots_.capacity() + found_.size() * (sizeof(int64_t) + sizeof(Found) + 2 * sizeof(void *)) +
               found_.bucket_count() * sizeof(void *);
    }

    // The step from a to b: the TR_LINK.DAT record its link's code finds and the
    // code, or false when the step has no link or its code finds none.
    bool Step(const LibObject *lpDs, int32_t a, int32_t b, double *code, int32_t *at) const;

private:
    struct Found {
        double code;
        int32_t at;
    };
    struct Key {
        const void *tables[5] = {};
        int32_t counts[8] = {};
        bool operator==(const Key &) const = default;
    };
    static Key KeyOf(const LibObject *lpDs, const FareState &state);

    Key key_;
    bool made_ = false;
    std::vector<uint8_t> slots_;                   // per node: bit k for a slot that meets the tables
    std::unordered_map<int64_t, Found> found_;     // by node * 8 + slot
};

}  // namespace kvr
