// The location-table state that every library object carries at its end. Only
// the location-table functions look inside; the rest of the library copies it
// with the object and otherwise leaves it alone.
#pragma once

#include <cstdint>

namespace kvr {

struct SdsState {
    uint8_t bytes[256];
};

}  // namespace kvr
