// Record layouts of the calculation network files: the one definition shared by
// the builder, the road-network library, the tables and the host API.
//
// Every file is a flat array of fixed-size little-endian records (no header, no
// trailer, no gap); the record count is the file size divided by the record size.
// Per-node files hold one record per internal node (the live road points of the
// node work file in file order); per-link files one per internal link (the live
// road sections in file order, dummy links last). `node.idx` and `link.idx` are
// sorted ascending by code. Code fields are 8 bytes, see real_code.h; slots and
// slot times, see slot_time.h; the RoadFlag bits, see road_flag.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "formats/real_code.h"
#include "formats/road_flag.h"
#include "formats/slot_time.h"

namespace kvr {

// Road and width class of dummy links; classes at or above it are not counted in
// node and slot attributes.
inline constexpr uint16_t kDummyRoadClass = 99;
inline constexpr uint16_t kDummyWidthClass = 99;
inline constexpr int32_t kDummyCityCode = 99000;

// mapcalc.dat: the forward adjacency of one node.
struct CalcNode {
    int32_t neighbour[kSlotCount];  // internal node reached through the slot; -1 empty
    uint16_t time[kSlotCount];      // tenths of a second leaving through the slot; 65535 no passage
    uint16_t dist[kSlotCount];      // link length in metres; 0 when empty
};

// maploc.dat
struct NodeLoc {
    double code;
    int32_t x;  // longitude, millionths of a degree
    int32_t y;  // latitude, millionths of a degree
};

// node.idx, ascending by code.
struct NodeIndex {
    double code;
    int32_t node;   // internal node number
    uint32_t city;  // city of the link in slot 0; 0 when the node has no used slot
};

// nodelink.idx
struct NodeLinkIndex {
    int32_t link[kSlotCount];  // internal link number of the slot; -1 empty
};

// nodename.dat
struct NodeName {
    char name[20];  // code page 932, NUL-padded (20 bytes may leave no NUL)
    uint8_t reserved[8];
    uint16_t pointType;  // pointType of the road point, unchanged
    uint8_t attribute;   // equals the node's byte in nodeattr.dat
    uint8_t reserved2;
};

// nodeattr.dat: OR of the RoadFlags of the node's links of class below 99, or 0
// when any of them has RoadFlag 0.
struct NodeAttribute {
    uint8_t flags;
};

// mapattr.dat: RoadFlag per slot (0 for classes of 99 and above, and empty slots).
struct CalcAttribute {
    uint8_t flag[kSlotCount];
};

// maprule.dat: byte s is arrival through slot s; bit (7 - k) prohibits leaving through k.
struct TrafRule {
    uint8_t arrival[kSlotCount];
};

// rtweight.dat: byte s, bit (7 - k) set when the turn from slot s into slot k is a right turn.
struct RtWeight {
    uint8_t from[kSlotCount];
};

// link.idx, ascending by code.
struct LinkIndex {
    double code;
    int32_t link;   // internal link number
    uint32_t city;  // prefecture * 1000 + city; 99000 for a dummy link
};

// linknode.idx
struct LinkNodeIndex {
    int32_t nodeA;
    int32_t nodeB;
    uint16_t speedAB;  // tenths of a km/h
    uint16_t speedBA;
    uint16_t length;      // metres
    uint8_t changedAB;    // temporary speed change, in memory only; 0 as built
    uint8_t changedBA;
};

// mapdraw.dat (both X values first, then both Y values).
struct DrawMap {
    double code;
    int32_t link;
    uint16_t roadClass;   // 99 for dummy links
    uint16_t widthClass;  // 99 for dummy links
    int32_t xA;
    int32_t xB;
    int32_t yA;
    int32_t yB;
};

// linkname.dat: 30-byte records back to back.
struct LinkName {
    char name[20];  // code page 932, NUL-padded
    uint16_t reserved;
    uint8_t nameCode;
    uint8_t roadFlag;
    uint16_t routeNumber;
    int16_t roadClass;  // compared as a signed value
    uint16_t linkType;  // source type code of the road section, unchanged
};

#define KVR_CHECK_RECORD(T, size)                                          \
    static_assert(sizeof(T) == (size), #T " size");                        \
    static_assert(std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T>, #T " layout")

KVR_CHECK_RECORD(CalcNode, 64);
static_assert(offsetof(CalcNode, neighbour) == 0 && offsetof(CalcNode, time) == 32 &&
              offsetof(CalcNode, dist) == 48);
KVR_CHECK_RECORD(NodeLoc, 16);
static_assert(offsetof(NodeLoc, code) == 0 && offsetof(NodeLoc, x) == 8 && offsetof(NodeLoc, y) == 12);
KVR_CHECK_RECORD(NodeIndex, 16);
static_assert(offsetof(NodeIndex, code) == 0 && offsetof(NodeIndex, node) == 8 &&
              offsetof(NodeIndex, city) == 12);
KVR_CHECK_RECORD(NodeLinkIndex, 32);
KVR_CHECK_RECORD(NodeName, 32);
static_assert(offsetof(NodeName, name) == 0 && offsetof(NodeName, reserved) == 20 &&
              offsetof(NodeName, pointType) == 28 && offsetof(NodeName, attribute) == 30 &&
              offsetof(NodeName, reserved2) == 31);
KVR_CHECK_RECORD(NodeAttribute, 1);
KVR_CHECK_RECORD(CalcAttribute, 8);
KVR_CHECK_RECORD(TrafRule, 8);
KVR_CHECK_RECORD(RtWeight, 8);
KVR_CHECK_RECORD(LinkIndex, 16);
static_assert(offsetof(LinkIndex, code) == 0 && offsetof(LinkIndex, link) == 8 &&
              offsetof(LinkIndex, city) == 12);
KVR_CHECK_RECORD(LinkNodeIndex, 16);
static_assert(offsetof(LinkNodeIndex, nodeA) == 0 && offsetof(LinkNodeIndex, nodeB) == 4 &&
              offsetof(LinkNodeIndex, speedAB) == 8 && offsetof(LinkNodeIndex, speedBA) == 10 &&
              offsetof(LinkNodeIndex, length) == 12 && offsetof(LinkNodeIndex, changedAB) == 14 &&
              offsetof(LinkNodeIndex, changedBA) == 15);
KVR_CHECK_RECORD(DrawMap, 32);
static_assert(offsetof(DrawMap, code) == 0 && offsetof(DrawMap, link) == 8 &&
              offsetof(DrawMap, roadClass) == 12 && offsetof(DrawMap, widthClass) == 14 &&
              offsetof(DrawMap, xA) == 16 && offsetof(DrawMap, xB) == 20 && offsetof(DrawMap, yA) == 24 &&
              offsetof(DrawMap, yB) == 28);
KVR_CHECK_RECORD(LinkName, 30);
static_assert(offsetof(LinkName, name) == 0 && offsetof(LinkName, reserved) == 20 &&
              offsetof(LinkName, nameCode) == 22 && offsetof(LinkName, roadFlag) == 23 &&
              offsetof(LinkName, routeNumber) == 24 && offsetof(LinkName, roadClass) == 26 &&
              offsetof(LinkName, linkType) == 28);

// File names, directly in the network folder.
inline constexpr const char kMapCalcFile[] = "mapcalc.dat";
inline constexpr const char kMapLocFile[] = "maploc.dat";
inline constexpr const char kNodeIndexFile[] = "node.idx";
inline constexpr const char kNodeLinkIndexFile[] = "nodelink.idx";
inline constexpr const char kNodeNameFile[] = "nodename.dat";
inline constexpr const char kNodeAttributeFile[] = "nodeattr.dat";
inline constexpr const char kMapAttributeFile[] = "mapattr.dat";
inline constexpr const char kMapRuleFile[] = "maprule.dat";
inline constexpr const char kRtWeightFile[] = "rtweight.dat";
inline constexpr const char kLinkIndexFile[] = "link.idx";
inline constexpr const char kLinkNodeIndexFile[] = "linknode.idx";
inline constexpr const char kMapDrawFile[] = "mapdraw.dat";
inline constexpr const char kLinkNameFile[] = "linkname.dat";
inline constexpr const char kLinkDefFile[] = "linkdef.dat";

}  // namespace kvr
