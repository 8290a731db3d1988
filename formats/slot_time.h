// Slots of a node and the time of passing through one: the rule every file that
// holds slot times (mapcalc.dat and its reverse) is built and read by.
#pragma once

#include <cstdint>

namespace kvr {

// Slots per node: one per link that meets it; the used ones are packed from 0.
inline constexpr int kSlotCount = 8;
inline constexpr int32_t kEmptySlot = -1;

// Slot time that means "no passage in this direction".
inline constexpr uint16_t kNoPassageTime = 65535;

// Slot time in tenths of a second from a length in metres and a speed in tenths
// of a km/h: 0 for length 0, "no passage" for speed 0, 0 for speeds of 9999 and
// above, else length*360/speed rounded, held at 65535.
inline uint16_t SlotTime(uint32_t length_m, uint32_t speed) {
    if (length_m == 0) return 0;
    if (speed == 0) return kNoPassageTime;
    if (speed >= 9999) return 0;
    double t = static_cast<double>(length_m) * 360.0 / static_cast<double>(speed) + 0.5;
    if (t >= 65535.0) return kNoPassageTime;
    return static_cast<uint16_t>(t);
}

}  // namespace kvr
