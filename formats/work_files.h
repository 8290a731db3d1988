// Record layouts of the builder's work files, the hand-over from the source
// readers to the network compile. Flat arrays of fixed-size little-endian
// records; a trailing partial record is ignored. Code fields: see real_code.h.
// Every record is zero-filled before its fields are set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/network_files.h"

namespace kvr {

// nodestr.~wk: one road point. A killed record has nodeCode and twinCode 0.
struct NodeStore {
    double nodeCode;
    double twinCode;  // the same point in the neighbouring prefecture's data; 0 none
    uint16_t pointType;
    uint8_t reserved[6];
    int32_t x;  // longitude, millionths of a degree
    int32_t y;  // latitude, millionths of a degree
    double linkCode[kSlotCount];  // sections meeting the point, source order; 0 empty
};

// linkstr.~wk: one road section; dummy links are appended by the compile.
struct LinkStore {
    double linkCode;
    double nodeCodeA;
    double nodeCodeB;
    int32_t cityCode;  // prefecture * 1000 + city; 99000 for a dummy link
    uint16_t speedNote;
    uint16_t speedAB;  // tenths of a km/h
    uint16_t speedBA;
    uint16_t length;  // metres
    uint16_t roadClass;
    uint16_t widthClass;
    uint16_t linkType;
    uint16_t sourceNote;
    uint16_t roadFlagCode;  // matched against the [ROADFLAG] values of linkdef.dat
    uint16_t reserved;
};

// nnamestr.~wk
struct NodeNameStore {
    double nodeCode;
    char name[28];  // at most 20 bytes, NUL-terminated
    uint16_t pointType;
    uint8_t reserved[2];
};

// lnamestr.~wk
struct LinkNameStore {
    double linkCode;
    char name[22];  // at most 20 bytes, NUL-terminated
    uint8_t nameCode;
    uint8_t reserved;
    uint16_t nameNumber;
    uint8_t reserved2[6];
};

// trafrule.~wk: one turn rule at a road point.
struct RuleStorage {
    double nodeCode;
    double fromLinkCode;
    double toLinkCode;
    uint16_t reserved;
    uint16_t ruleKind;  // 2 = the turn is prohibited
    uint8_t reserved2[4];
};

// onewayst.~wk: one-way state of a road section.
struct OneWayStorage {
    double linkCode;
    double nodeCodeA;
    double nodeCodeB;
    uint16_t kindAB;  // 2 = closed from the link's own node A to B
    uint16_t kindBA;  // 2 = closed from B to A
    uint8_t reserved[4];
};

KVR_CHECK_RECORD(NodeStore, 96);
static_assert(offsetof(NodeStore, nodeCode) == 0 && offsetof(NodeStore, twinCode) == 8 &&
              offsetof(NodeStore, pointType) == 16 && offsetof(NodeStore, reserved) == 18 &&
              offsetof(NodeStore, x) == 24 && offsetof(NodeStore, y) == 28 &&
              offsetof(NodeStore, linkCode) == 32);
KVR_CHECK_RECORD(LinkStore, 48);
static_assert(offsetof(LinkStore, linkCode) == 0 && offsetof(LinkStore, nodeCodeA) == 8 &&
              offsetof(LinkStore, nodeCodeB) == 16 && offsetof(LinkStore, cityCode) == 24 &&
              offsetof(LinkStore, speedNote) == 28 && offsetof(LinkStore, speedAB) == 30 &&
              offsetof(LinkStore, speedBA) == 32 && offsetof(LinkStore, length) == 34 &&
              offsetof(LinkStore, roadClass) == 36 && offsetof(LinkStore, widthClass) == 38 &&
              offsetof(LinkStore, linkType) == 40 && offsetof(LinkStore, sourceNote) == 42 &&
              offsetof(LinkStore, roadFlagCode) == 44 && offsetof(LinkStore, reserved) == 46);
KVR_CHECK_RECORD(NodeNameStore, 40);
static_assert(offsetof(NodeNameStore, nodeCode) == 0 && offsetof(NodeNameStore, name) == 8 &&
              offsetof(NodeNameStore, pointType) == 36 && offsetof(NodeNameStore, reserved) == 38);
KVR_CHECK_RECORD(LinkNameStore, 40);
static_assert(offsetof(LinkNameStore, linkCode) == 0 && offsetof(LinkNameStore, name) == 8 &&
              offsetof(LinkNameStore, nameCode) == 30 && offsetof(LinkNameStore, reserved) == 31 &&
              offsetof(LinkNameStore, nameNumber) == 32 && offsetof(LinkNameStore, reserved2) == 34);
KVR_CHECK_RECORD(RuleStorage, 32);
static_assert(offsetof(RuleStorage, nodeCode) == 0 && offsetof(RuleStorage, fromLinkCode) == 8 &&
              offsetof(RuleStorage, toLinkCode) == 16 && offsetof(RuleStorage, reserved) == 24 &&
              offsetof(RuleStorage, ruleKind) == 26 && offsetof(RuleStorage, reserved2) == 28);
KVR_CHECK_RECORD(OneWayStorage, 32);
static_assert(offsetof(OneWayStorage, linkCode) == 0 && offsetof(OneWayStorage, nodeCodeA) == 8 &&
              offsetof(OneWayStorage, nodeCodeB) == 16 && offsetof(OneWayStorage, kindAB) == 24 &&
              offsetof(OneWayStorage, kindBA) == 26 && offsetof(OneWayStorage, reserved) == 28);

inline constexpr const char kNodeStoreFile[] = "nodestr.~wk";
inline constexpr const char kLinkStoreFile[] = "linkstr.~wk";
inline constexpr const char kNodeNameStoreFile[] = "nnamestr.~wk";
inline constexpr const char kLinkNameStoreFile[] = "lnamestr.~wk";
inline constexpr const char kRuleStoreFile[] = "trafrule.~wk";
inline constexpr const char kOneWayStoreFile[] = "onewayst.~wk";

}  // namespace kvr
