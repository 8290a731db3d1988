// The compile step of Path Two: checks and cleans the work files, picks the method
// and writes the node, link and network data (progress 0.3 to 0.8).
#pragma once

#include "kvr_types.h"

namespace kvr {

int CompileRoadNetworks(HWND owner, const char *ini);

// Deletes the network files that the compile writes, so that a compile that failed
// after it began writing leaves no network that a load would take for complete.
void RemoveCompiledFiles(const char *ini);

}  // namespace kvr
