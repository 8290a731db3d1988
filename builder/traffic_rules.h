// Turn prohibitions and one-way closures into maprule.dat, and the one-way pass
// that closes, for every search, the slots no arrival may leave through.
#pragma once

#include <cstdint>

#include "builder/code_index.h"
#include "formats/network_files.h"
#include "kvr_types.h"

namespace kvr {

// The bit of slot k in a TrafRule byte: 0x80 for slot 0 down to 0x01 for slot 7;
// no bit for any other k.
inline uint8_t SlotBit(int32_t k) { return k >= 0 && k <= 7 ? static_cast<uint8_t>(1u << (7 - k)) : 0; }

// The internal number of the index entry whose code equals `code` (node.idx or
// link.idx, sorted by code), or -1.
int32_t GetInternalCode(const CommonIndex *index, int64_t count, double code, int32_t code_length);

// The one-way closure of one node in place: every used slot s whose bit is set in
// the rule bytes of all used slots is closed (time 65535, and the speed leaving the
// node on its link 0). Returns the number of slots closed.
int32_t CloseOneWaySlots(int32_t node, CalcNode *calc, const NodeLinkIndex &slots, const TrafRule &rule,
                         LinkNodeIndex *links, int64_t link_count);

}  // namespace kvr
