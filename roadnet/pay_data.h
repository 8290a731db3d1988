// Pay data in a network folder: whether it is there, its installation from a
// source folder with PayData.Inf, and the marking of the toll IC links in the
// network files. One source for the road-network library and the builder.
#pragma once

#include <cstdint>

#include "formats/network_files.h"

namespace kvr {

// 1 when the folder holds the five toll tables and a PayData.Inf whose [SYSTEM]
// Result is "OK"; 0 otherwise and for an empty folder name.
int32_t TOLL_IsPayDataExist(const char *folder);

}  // namespace kvr
