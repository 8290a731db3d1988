// The checks that clean the work files in place before the compile: duplicate
// codes, unused road points, road sections with a missing end, and the dummy
// links that join twin road points across prefecture borders.
#pragma once

#include <cstdint>

#include "builder/work_io.h"

namespace kvr {

// Fails when two live road points or two live road sections share a code.
int CheckNodeLinkDuplication(const char *ini);

// Kills the road points that no road section names and those at (0,0).
int CheckNodeStoreFromLinkStore(const char *ini);

// The sorted codes of the live road points; an empty block on failure.
PageArray<double> MakeDrotenNodeIndex(int64_t *count, const char *ini);

// Kills the road sections whose node A or node B is not in the index.
int CheckLinkStore(int64_t count, const double *node_codes, const char *ini);

// Appends one dummy link per twin pair and enters it into the pair's road points.
int MakeDummyLinks(int64_t count, const double *node_codes, const char *ini);

}  // namespace kvr
