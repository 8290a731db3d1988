// Node attributes from the links that meet each node: nodeattr.dat, byte 30 of
// nodename.dat and the per-slot calculation attributes of mapattr.dat.
#pragma once

#include <cstdint>

#include "formats/network_files.h"

namespace kvr {

// The attribute of one node and its slot bytes from its slots and the link names:
// a slot's byte is its link's RoadFlag, 0 for an empty slot or a link of class 99
// and above (which does not count). The node attribute is the OR of the counted
// links' flags, 0 when one of them has flag 0 or none counts.
uint8_t NodeAttributeOf(const NodeLinkIndex &slots, const LinkName *links, int64_t link_count, CalcAttribute *out);

}  // namespace kvr
