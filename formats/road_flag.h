// RoadFlag: the kind byte of a link, as stored in linkname.dat and mapattr.dat.
#pragma once

#include <cstdint>

namespace kvr::road_flag {

inline constexpr uint8_t kHighway = 0x01;
inline constexpr uint8_t kPayRoad = 0x02;
inline constexpr uint8_t kFerry = 0x04;
inline constexpr uint8_t kRailroad = 0x08;
inline constexpr uint8_t kParking = 0x10;     // also "air"
inline constexpr uint8_t kTollGate = 0x20;    // toll gate, and IC links once marked
inline constexpr uint8_t kPedestrian = 0x40;  // pedestrian way, also "ship"
inline constexpr uint8_t kUsableSlot = 0x80;  // set in memory by the loader only, never stored

}  // namespace kvr::road_flag
