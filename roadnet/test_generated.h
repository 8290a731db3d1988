// Test support: a network made by the generator and built by a silent Path Two.
#pragma once

#include <string>

#include "testing/netgen.h"

namespace kvr::test {

// Generates `points` road points into the folder and builds them; true when the
// build succeeded.
bool BuildGeneratedNetwork(const std::string &folder, int64_t points, int32_t code_length = 14, uint64_t seed = 3);

}  // namespace kvr::test
