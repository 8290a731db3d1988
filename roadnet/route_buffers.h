// Per-node search records that a loaded network carries for the route searches,
// and the load-mode bits that decide their form.
#pragma once

#include <cstdint>
#include <type_traits>

namespace kvr {

// Cost of a node that no search reached.
inline constexpr int32_t kUnreachedCost = 0x40000000;

// Load-mode bits (unModeFlag). 0x1000 wins over 0x2000 when both are given.
namespace load_mode {
inline constexpr uint32_t kNodeLinkInMemory = 0x80;   // nodelink.idx held in memory
inline constexpr uint32_t kTablesInMemory = 0x800;    // link.idx, mapdraw.dat, nodelink.idx and shape points in memory
inline constexpr uint32_t kOrdinary = 0x1000;         // 16-byte search records
inline constexpr uint32_t kTrafficRule = 0x2000;      // 32-byte search records and labels
inline constexpr uint32_t kTimeKeyed = 0x4000;        // ORed in by a time-keyed calculation
inline constexpr uint32_t kDistanceKeyed = 0x8000;    // ORed in by a distance-keyed calculation
}  // namespace load_mode

// Search record of one calculation node; the traffic-rule searches use 32 bytes
// per node, these 16 followed by their own state.
struct CalcBuffer {
    int32_t cost;  // tenths of a second or metres; kUnreachedCost when not reached
    int32_t pred;  // predecessor node, -1 none
    int32_t prev;  // previous node of the open list, -1 none
    int32_t next;  // next node of the open list, -1 none
};
static_assert(sizeof(CalcBuffer) == 16 && std::is_trivially_copyable_v<CalcBuffer>);

inline constexpr uint32_t kTrfCalcBufferSize = 32;  // bytes per node with traffic rules
inline constexpr uint32_t kTrfLabelsPerNode = 64;   // uint32 labels per node with traffic rules

}  // namespace kvr
