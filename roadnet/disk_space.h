// Disk size of a network build, by the parts selected in four bits (0 selects
// all; the host asks with 7 for a network and 15 for one with link shapes).
#pragma once

#include <cstdint>

namespace kvr {

// Estimated KB, computed in 64 bits.
int64_t EstimateDataSizeKb(int32_t nodes, int32_t links, uint32_t parts);

// 0 when the drive of the folder has room (or free or need is below 1 KB), else
// the shortfall in KB as a negative number. Free space is held at INT32_MAX KB.
int32_t AssessDiskSpace(int32_t nodes, int32_t links, const char *folder, uint32_t parts);

}  // namespace kvr
