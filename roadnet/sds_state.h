// The location-table state that every library object carries at its end. Only
// the location-table functions look inside; the rest of the library copies it
// with the object and otherwise leaves it alone. Its records will be defined
// with the table files in formats/; any block it comes to hold is named in
// roadnet/lib_blocks.h, which frees, shares and counts the object's blocks.
#pragma once

#include <cstdint>

namespace kvr {

struct SdsState {
    uint8_t bytes[256];
};

}  // namespace kvr
