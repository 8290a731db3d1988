// The toll-fare files of a network folder (the "pay data") and the fare state a
// library object holds while its network is loaded.
//
// Each file is a flat array of fixed-size little-endian records with no header;
// the count is the file size divided by the record size. Text is code page 932.
// A key is at most 7 bytes ending in NUL within its 8 bytes, a name at most 31
// bytes ending in NUL within its 32 bytes; readers never trust either to be
// terminated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kvr_types.h"

namespace kvr {

inline constexpr size_t kFareKeyBytes = 8;
inline constexpr size_t kFareNameBytes = 32;

// TR_LINK.DAT: the IC and barrier links of the network, ascending by link code.
struct FareLink {
    double linkCode;           // real code of a link of the network
    char key1[kFareKeyBytes];  // first key of the IC or barrier at this link
    char key2[kFareKeyBytes];  // second key
    int16_t icType;            // what the link does in a fare walk (entry, exit, gate, flat fare ...)
    uint8_t icFlag;            // 1: the IC marking flags the link; anything else marks nothing
    uint8_t unused[5];
};

// TR_NAME.DAT: one record per TR_LINK.DAT record, in the same order.
struct FareName {
    double x;                        // longitude of the IC, degrees
    double y;                        // latitude of the IC, degrees
    char roadName[kFareNameBytes];   // name of the toll road
    char icName[kFareNameBytes];     // name of the IC or barrier
    uint8_t unused[48];
};

// The six fare values of the five vehicle classes and a sixth, carried but
// never summed.
struct FareValues {
    int32_t fareSS;  // motorcycles and kei cars
    int32_t fareS;   // ordinary cars
    int32_t fareM;   // medium vehicles
    int32_t fareL;   // large vehicles
    int32_t fareLL;  // extra-large vehicles
    int32_t fareEtc;
};

// TR_FARE2.DAT: the fare between two ICs. A pair is stored once, in either order.
struct FareTwo {
    char fromKey1[kFareKeyBytes];  // first IC
    char fromKey2[kFareKeyBytes];
    char toKey1[kFareKeyBytes];  // second IC
    char toKey2[kFareKeyBytes];
    FareValues fares;
    double distance;  // in the supplier's unit
};

// TR_FARE2.IDX: where the TR_FARE2.DAT records of one first IC lie.
struct FareTwoIndex {
    char key1[kFareKeyBytes];  // the first IC
    char key2[kFareKeyBytes];
    int32_t first;  // index of its first TR_FARE2.DAT record
    int32_t count;  // consecutive records from there
    uint8_t unused[8];
};

// TR_FARE3.DAT: the flat fare of one IC or barrier.
struct FareThree {
    char key1[kFareKeyBytes];
    char key2[kFareKeyBytes];
    FareValues fares;
    double distance;
    uint8_t unused[16];
};

static_assert(sizeof(FareLink) == 32 && std::is_trivially_copyable_v<FareLink>);
static_assert(offsetof(FareLink, key1) == 8 && offsetof(FareLink, key2) == 16 && offsetof(FareLink, icType) == 24 &&
              offsetof(FareLink, icFlag) == 26);
static_assert(sizeof(FareName) == 128 && std::is_trivially_copyable_v<FareName>);
static_assert(offsetof(FareName, y) == 8 && offsetof(FareName, roadName) == 16 && offsetof(FareName, icName) == 48 &&
              offsetof(FareName, unused) == 80);
static_assert(sizeof(FareValues) == 24);
static_assert(sizeof(FareTwo) == 64 && std::is_trivially_copyable_v<FareTwo>);
static_assert(offsetof(FareTwo, toKey1) == 16 && offsetof(FareTwo, toKey2) == 24 && offsetof(FareTwo, fares) == 32 &&
              offsetof(FareTwo, distance) == 56);
static_assert(sizeof(FareTwoIndex) == 32 && std::is_trivially_copyable_v<FareTwoIndex>);
static_assert(offsetof(FareTwoIndex, key2) == 8 && offsetof(FareTwoIndex, first) == 16 &&
              offsetof(FareTwoIndex, count) == 20);
static_assert(sizeof(FareThree) == 64 && std::is_trivially_copyable_v<FareThree>);
static_assert(offsetof(FareThree, key2) == 8 && offsetof(FareThree, fares) == 16 &&
              offsetof(FareThree, distance) == 40);

// File names, directly in the network folder (PayData.Inf records how they came).
inline constexpr const char kFareTwoFile[] = "TR_FARE2.DAT";
inline constexpr const char kFareTwoIndexFile[] = "TR_FARE2.IDX";
inline constexpr const char kFareThreeFile[] = "TR_FARE3.DAT";
inline constexpr const char kFareLinkFile[] = "TR_LINK.DAT";
inline constexpr const char kFareNameFile[] = "TR_NAME.DAT";
inline constexpr const char kPayDataInfFile[] = "PayData.Inf";

// The fare detail file a walk appends to (CSV, code page 932, CRLF): this header
// when the file is new, then a row a fare of the walk and the totals' row, each
// formatted from the four names, the five classes' fares and the distance.
inline constexpr char kFareDetailHeader[] =
    "\"入道路名\",\"入口ＩＣ\",\"出道路名\",\"出口ＩＣ\",\"二輪・軽\",\"普通車\",\"中型車\",\"大型車\","
    "\"特大車\",\"距離\"\r\n";
inline constexpr char kFareDetailRowFormat[] = "\"%s\",\"%s\",\"%s\",\"%s\",%ld,%ld,%ld,%ld,%ld,%.1lf\r\n";

// A walk's totals from its fare record, into either library's summary (one layout).
template <class Summary>
void CopyFareTotals(const FareRecord &record, Summary *summary) {
    summary->FareSS = record.FareSS;
    summary->FareS = record.FareS;
    summary->FareM = record.FareM;
    summary->FareL = record.FareL;
    summary->FareLL = record.FareLL;
    summary->FareEtc = record.FareEtc;
    summary->dDistance = record.dDistance;
}

}  // namespace kvr

// The fast lookups over one set of tables, made at load and shared by every
// object that reads those tables (roadnet/fare_index.h).
namespace kvr {
struct FareIndex;
struct FareWalkMemo;
}

// The fare state of a library object (its lpFare): the five tables, the walk
// list and position, and the walk's held entry, gate and totals. It lives in a
// zeroed page block. The tables and their index belong to the object that loaded
// them (ownsTables); an attached object's state points at its source's.
struct FareState {
    int32_t lnLinkCodes;   // length of the walk list
    double *lpLinkCodes;   // the walk list: real link codes in travel order
    int32_t lnWalkPos;     // index of the next link to examine
    int32_t lnFareTwo;
    kvr::FareTwo *lpFareTwo;
    int32_t lnFareTwoIndex;
    kvr::FareTwoIndex *lpFareTwoIndex;
    int32_t lnFareThree;
    kvr::FareThree *lpFareThree;
    int32_t lnFareLink;
    kvr::FareLink *lpFareLink;
    kvr::FareName *lpFareName;  // lnFareLink records
    uint8_t bEntryHeld;
    uint8_t bPending;   // set by an IC of type 5
    uint8_t bGateHeld;
    int32_t lnHeldGate;  // index of a FareLink record
    // The held entry.
    char szEntryKey1[kvr::kFareKeyBytes];
    char szEntryKey2[kvr::kFareKeyBytes];
    char szEntryRoadName[kvr::kFareNameBytes];
    char szEntryICName[kvr::kFareNameBytes];
    double dEntryX;
    double dEntryY;
    // The walk's totals: the five classes summed, the sixth left 0.
    int32_t lnTotal[6];
    double dTotalDistance;
    // Whose memory the pointers hold.
    uint8_t bOwnsLinkCodes;  // the walk list was allocated here (not the caller's array)
    uint8_t bOwnsTables;     // the five tables and the index were loaded by this object
    kvr::FareIndex *lpIndex;  // lookups over the tables; null: the literal scans
    // Walk states along the last search's route tree (roadnet/fare_walk.cpp), always
    // this state's own; null until a whole walk over an ordinary search needs it.
    kvr::FareWalkMemo *lpWalkMemo;
};
static_assert(std::is_standard_layout_v<FareState> && std::is_trivially_copyable_v<FareState>);
