// The route-name report: the named nodes and links of the last route appended to
// the object's route-name file with cumulative time and distance and, on request,
// toll fares, IC events and coordinates. Each call continues the totals of the
// file's last row, so the legs of a trip form one list.
#pragma once

#include <cstdint>

struct LibObject;

namespace kvr {

namespace report_flag {
inline constexpr uint32_t kNodeRows = 0x01;     // rows for the named nodes along the route
inline constexpr uint32_t kLinkRows = 0x02;     // rows for the named links
inline constexpr uint32_t kXY = 0x08;           // X and Y columns
inline constexpr uint32_t kFares = 0x10;        // fare columns and the toll walk
inline constexpr uint32_t kNoIcType = 0x40;     // no ICType column
inline constexpr uint32_t kTab = 0x80;          // TAB between the fields
inline constexpr uint32_t kTrafficRules = 0x100;  // a traffic-rule route
inline constexpr uint32_t kTrfByDistance = 0x200;  // that route was keyed by distance
inline constexpr uint32_t kNoPref = 0x400;      // CODE holds the whole code
}  // namespace report_flag

// Appends the route from `origin` to `destination` (internal nodes) to the
// object's route-name file. 1, or 0 when the route, the file or a write fails
// (rows written before a failed write stay).
int32_t DDIJ_OutputCalcRouteName(LibObject *lpDs, int32_t origin, int32_t destination, uint32_t flags);

}  // namespace kvr
