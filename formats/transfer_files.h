// Record layouts of the road-data transfer work files and the names of the files
// the transfer and its conversion write into the work folder. Flat arrays of
// fixed-size little-endian records without a header; a trailing partial record
// is ignored. Codes are prefecture x 1e12 + id held in a double.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvr {

inline constexpr char kNodeStrWorkFile[] = "NODESTR.WRK";
inline constexpr char kLinkStrWorkFile[] = "LINKSTR.WRK";
inline constexpr char kLinkIffFile[] = "LINK.IFF";
inline constexpr char kNodeIffFile[] = "NODE.IFF";

// NODESTR.WRK: one road point handed over by the host, in the order of the calls.
struct NodeStrRecord {
    double dNodeCode;     // prefecture x 1e12 + road-point id; 0 = cleared by the conversion
    double dTwinCode;     // the twin point's code when its prefecture is at least 1, else 0
    int16_t sPref;        // prefecture code
    int16_t sTwinPref;    // twin prefecture code as read (also when below 1)
    int32_t nReserved;    // 0
    double dX;            // longitude in degrees, as handed over
    double dY;            // latitude in degrees, as handed over
    double dLinkCode[8];  // sections meeting the point (own prefecture); 0 = empty slot
};
static_assert(sizeof(NodeStrRecord) == 104);
static_assert(offsetof(NodeStrRecord, dTwinCode) == 8 && offsetof(NodeStrRecord, sPref) == 16 &&
              offsetof(NodeStrRecord, sTwinPref) == 18 && offsetof(NodeStrRecord, nReserved) == 20 &&
              offsetof(NodeStrRecord, dX) == 24 && offsetof(NodeStrRecord, dY) == 32 &&
              offsetof(NodeStrRecord, dLinkCode) == 40);

// LINKSTR.WRK: one road section handed over by the host, in the order of the
// calls; the conversion appends its dummy links after them.
struct LinkStrRecord {
    double dLinkCode;    // prefecture x 1e12 + section id; 0 = cleared by the conversion
    double dNodeCodeA;   // point A: prefecture x 1e12 + id
    double dNodeCodeB;   // point B: prefecture x 1e12 + id
    int32_t nCityCode;   // prefecture x 1000 + city number
    int16_t sPref;       // prefecture code; 0 when cleared
    uint16_t unSpeedAB;  // tenths of a km/h, as handed over
    uint16_t unSpeedBA;  // tenths of a km/h, as handed over
    uint16_t unLength;   // metres, as handed over
    int16_t sRoadClass;  // road class
    int16_t sWidth;      // width class
};
static_assert(sizeof(LinkStrRecord) == 40);
static_assert(offsetof(LinkStrRecord, dNodeCodeA) == 8 && offsetof(LinkStrRecord, dNodeCodeB) == 16 &&
              offsetof(LinkStrRecord, nCityCode) == 24 && offsetof(LinkStrRecord, sPref) == 28 &&
              offsetof(LinkStrRecord, unSpeedAB) == 30 && offsetof(LinkStrRecord, unSpeedBA) == 32 &&
              offsetof(LinkStrRecord, unLength) == 34 && offsetof(LinkStrRecord, sRoadClass) == 36 &&
              offsetof(LinkStrRecord, sWidth) == 38);

// Dummy links that join twin points: code kDummyLinkBase + n (n = 1, 2, ...),
// prefecture 90, city 90000, every attribute 0.
inline constexpr double kDummyLinkBase = 90000000000000.0;
inline constexpr int16_t kDummyLinkPref = 90;
inline constexpr int32_t kDummyLinkCity = 90000;

}  // namespace kvr
