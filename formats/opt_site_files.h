// The optimal-site selection's parameter block and records, and its cache files.
//
// The cache folder (local application data/Quenlor,Inc./Velmoran/OptSite) holds
// the key data of the last computed run, all little-endian, no header:
//   param.dat  one OptSiteParam (672 bytes)
//   site.dat   the sites as read (OptSiteSiteData, 80 bytes each)
//   user.dat   the users as read (OptSiteUserData, 56 bytes each)
//   time.dat   sites x users int32 times in tenths of a second, row = site
//   dist.dat   sites x users int32 distances in metres, row = site
// A cell is -1 when the user was not reached from the site. The five pointer
// slots of the block are written as 0 and never read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvr_types.h"

namespace kvr {

inline constexpr int32_t kOptSiteKind = 2000;
inline constexpr size_t kOptSiteCodeBytes = 16;

struct OptSiteParam {
    int32_t kind;              // 2000
    int32_t nNumSiteData;      // number of site records
    uint64_t lpSiteSlot;       // pointer slot of the site records: 0
    int32_t nNumUserData;      // number of user records
    int32_t pad20;
    uint64_t lpUserSlot;       // pointer slot of the user records: 0
    uint64_t lpTimeSlot;       // pointer slot of the time matrix: 0
    uint64_t lpDistSlot;       // pointer slot of the distance matrix: 0
    uint64_t lpSortSlot;       // pointer slot of the capacity pass's sort buffer: 0
    int32_t nNotCalcHighway;   // 1: searches avoid highway links (route flags of every search)
    int32_t nCalcByTime;       // 1: searches keyed by time, 0: by distance
    int32_t nMapCalcSize;      // bytes of the network's mapcalc.dat, -1 when it cannot be opened
    SYSTEMTIME mapCalcTime;    // its last-write local time, all 0 when not had
    int32_t nSiteFixCol;       // MID field of the site fix flag, 0 = off
    int32_t nSiteWeightCol;    // MID field of the site capacity, 0 = off
    int32_t nSiteRangeCol;     // MID field of the site range, 0 = off
    int32_t nSiteRangeUnit;    // 1: ranges in minutes, other: km
    int32_t nNumOptSite;       // number of sites to select
    int32_t nTonKmType;        // 1: nearest site and ton-km by time, other: by distance
    int32_t pad108;
    double dMaxDeviation;      // allowed shortfall of covered weight, a fraction
    int32_t nUserWeightCol;    // MID field of the user weight, 0 = off
    int32_t nUserWeightType;   // its MIF column type (1 Float, 2 Char, 0 other)
    int32_t nUserSiteCodeCol;  // output field of the serving site's code, 0 = off
    int32_t nUserTimeCol;      // output field of the time from the serving site, 0 = off
    int32_t nUserTimeType;     // its column type
    int32_t nUserDistCol;      // output field of the distance, 0 = off
    int32_t nUserDistType;     // its column type
    int32_t nUserTonKmCol;     // output field of the user's ton-km, 0 = off
    int32_t nUserTonKmType;    // its column type
    char szMessage[512];       // failure text shown by the export
    int32_t nIcWeight;         // [ROADFLAG] ICWEIGHT the key data was searched with
};
static_assert(sizeof(OptSiteParam) == 672);
static_assert(offsetof(OptSiteParam, nNumSiteData) == 4 && offsetof(OptSiteParam, lpSiteSlot) == 8);
static_assert(offsetof(OptSiteParam, nNumUserData) == 16 && offsetof(OptSiteParam, lpUserSlot) == 24);
static_assert(offsetof(OptSiteParam, lpTimeSlot) == 32 && offsetof(OptSiteParam, lpSortSlot) == 48);
static_assert(offsetof(OptSiteParam, nNotCalcHighway) == 56 && offsetof(OptSiteParam, nCalcByTime) == 60);
static_assert(offsetof(OptSiteParam, nMapCalcSize) == 64 && offsetof(OptSiteParam, mapCalcTime) == 68);
static_assert(offsetof(OptSiteParam, nSiteFixCol) == 84 && offsetof(OptSiteParam, nSiteRangeUnit) == 96);
static_assert(offsetof(OptSiteParam, nNumOptSite) == 100 && offsetof(OptSiteParam, nTonKmType) == 104);
static_assert(offsetof(OptSiteParam, dMaxDeviation) == 112 && offsetof(OptSiteParam, nUserWeightCol) == 120);
static_assert(offsetof(OptSiteParam, nUserSiteCodeCol) == 128 && offsetof(OptSiteParam, nUserTonKmType) == 152);
static_assert(offsetof(OptSiteParam, szMessage) == 156 && offsetof(OptSiteParam, nIcWeight) == 668);

struct OptSiteSiteData {
    char szCode[kOptSiteCodeBytes];  // site code, at most 15 bytes, NUL-terminated
    double dRealNodeCode;            // prefecture x 1e12 + road-point id
    double dCapacity;                // weight the site can take, 0 when the column is off
    double dRange;                   // tenths of a second or metres, 0 when the column is off
    double dX;                       // longitude of the site's MIF object (0 for none)
    double dY;                       // latitude
    uint8_t bFull;                   // the capacity pass refused a user here
    uint8_t bFixed;                  // the site is in every combination
    uint8_t pad58[2];
    int32_t nUsers;                  // users served (final evaluation)
    double dWeight;                  // weight served
    double dTonKm;                   // ton-km served
};
static_assert(sizeof(OptSiteSiteData) == 80);
static_assert(offsetof(OptSiteSiteData, dRealNodeCode) == 16 && offsetof(OptSiteSiteData, dRange) == 32);
static_assert(offsetof(OptSiteSiteData, dX) == 40 && offsetof(OptSiteSiteData, bFull) == 56);
static_assert(offsetof(OptSiteSiteData, bFixed) == 57 && offsetof(OptSiteSiteData, nUsers) == 60);
static_assert(offsetof(OptSiteSiteData, dWeight) == 64 && offsetof(OptSiteSiteData, dTonKm) == 72);

inline constexpr int32_t kOptSiteNoValue = 0x7FFFFFFF;

struct OptSiteUserData {
    double dRealNodeCode;  // prefecture x 1e12 + road-point id
    double dWeight;        // 1.0 when the weight column is off
    double dX;             // longitude of the user's MIF object, 0 for none
    double dY;             // latitude, 0 for none
    uint8_t bAssigned;     // has a site in the current evaluation
    uint8_t bSettled;      // the capacity pass confirmed the site
    uint8_t pad34[2];
    int32_t nSite;         // index of the assigned site, -1 for none
    int32_t nTime;         // tenths of a second from the site, 0x7FFFFFFF for none
    int32_t nDist;         // metres from the site, 0x7FFFFFFF for none
    double dTonKm;         // weight x minutes or weight x km, 0 for none
};
static_assert(sizeof(OptSiteUserData) == 56);
static_assert(offsetof(OptSiteUserData, dX) == 16 && offsetof(OptSiteUserData, bAssigned) == 32);
static_assert(offsetof(OptSiteUserData, bSettled) == 33 && offsetof(OptSiteUserData, nSite) == 36);
static_assert(offsetof(OptSiteUserData, nTime) == 40 && offsetof(OptSiteUserData, nDist) == 44);
static_assert(offsetof(OptSiteUserData, dTonKm) == 48);

// The cache file names, in the order a save writes them after param.dat is
// removed; param.dat is written last.
inline constexpr const char *kOptSiteParamFile = "param.dat";
inline constexpr const char *kOptSiteSiteFile = "site.dat";
inline constexpr const char *kOptSiteUserFile = "user.dat";
inline constexpr const char *kOptSiteTimeFile = "time.dat";
inline constexpr const char *kOptSiteDistFile = "dist.dat";

}  // namespace kvr
