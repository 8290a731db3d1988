/* Types shared by the public headers of the suite. Usable from C and C++.
 * Windows `long` is 32-bit; every specified field uses a fixed-width type.
 * Records that cross the API keep their byte layout by field order alone (every
 * field falls on its natural alignment), checked below. */
#ifndef KVR_TYPES_H
#define KVR_TYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define KVR_API __attribute__((visibility("default")))
#else
#define KVR_API
#endif

#ifdef __cplusplus
#define KVR_STATIC_ASSERT(cond, what) static_assert(cond, what)
#else
#define KVR_STATIC_ASSERT(cond, what) _Static_assert(cond, what)
#endif

typedef int32_t BOOL;
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef void *HANDLE;
typedef struct HWND__ *HWND;
typedef struct HINSTANCE__ *HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HKEY__ *HKEY;

/* Message parameters and the result of a dialog procedure: pointer-sized. */
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t INT_PTR;

typedef struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
} SYSTEMTIME;

typedef struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RECT;

/* ---- Utility library ---------------------------------------------------- */

/* Day number counted from 2001-01-01 (day 0). */
typedef int32_t WeqDateIndex;

/* 0 Tokyo datum, 1 ITRF, 2 the corrected state. */
typedef int32_t WeqDatum;

/* The loaded datum-conversion parameters; only the utility library looks inside. */
typedef struct WeqItrfObject WeqItrfObject;

/* Job of a modal progress dialog, run on its worker thread with the dialog
 * window and the caller's two pointers; its result is the dialog's result. */
typedef int32_t (*WeqModalCallBack)(HWND hDlg, void *lpData, char *lpBuffer);

/* Index record with a numeric key; the item is the caller's own 8 bytes. */
typedef struct WeqCommonIndex {
    double dKey;
    union {
        int64_t lnItem;
        void *lpItem;
    };
} WeqCommonIndex;

/* Index record with a text key of up to 59 characters. */
typedef struct WeqCommonAscIndex {
    int32_t lnItem;
    char szKey[60];
} WeqCommonAscIndex;

/* Index record with a text key of up to 251 characters; also the entry of a
 * file-name list. */
typedef struct WeqCommonLongAscIndex {
    int32_t lnItem;
    char szKey[252];
} WeqCommonLongAscIndex;

/* ---- Road-network library ---------------------------------------------- */

/* The state behind one loaded network; its layout belongs to the road-network
 * library. */
typedef struct LibObject LibObject;

/* Toll-fare state of a library object, handed to the host as the fare handle. */
typedef struct FareState FareState;

/* One fare step of a route, or the totals of a walk. Names are code page 932,
 * NUL-terminated. Callers zero it before use. */
typedef struct FareRecord {
    double dLinkCode;
    uint16_t unICType;
    char szEntryRoadName[32];
    char szEntryICName[32];
    char szExitRoadName[32];
    char szExitICName[32];
    uint8_t ucReserved[6];
    double dEntryX;
    double dEntryY;
    double dExitX;
    double dExitY;
    int32_t FareSS; /* motorcycles and kei cars */
    int32_t FareS;  /* ordinary cars */
    int32_t FareM;  /* medium vehicles */
    int32_t FareL;  /* large vehicles */
    int32_t FareLL; /* extra-large vehicles */
    int32_t FareEtc;
    double dDistance;
} FareRecord;

/* Totals of a fare walk, as the road-network library reports them. */
typedef struct TollFareSummary {
    int32_t FareSS;
    int32_t FareS;
    int32_t FareM;
    int32_t FareL;
    int32_t FareLL;
    int32_t FareEtc;
    double dDistance;
} TollFareSummary;

/* Totals of a fare walk, as the host calculation library reports them. */
typedef struct FareSummary {
    int32_t FareSS;
    int32_t FareS;
    int32_t FareM;
    int32_t FareL;
    int32_t FareLL;
    int32_t FareEtc;
    double dDistance;
} FareSummary;

/* Everything the network files hold about one link. In: the link's real code,
 * or a code of 0 or less and the internal link number. */
typedef struct LinkInformation {
    double dLinkCode;
    int32_t nLink;
    uint32_t unCityCode;
    uint16_t unLength;
    uint16_t unRoadClass;
    uint16_t unWidthClass;
    uint16_t unReserved;
    double dNodeACode;
    double dNodeBCode;
    int32_t nNodeA;
    int32_t nNodeB;
    uint16_t unSpeedAB;
    uint16_t unSpeedBA;
    uint8_t ucTempFlagAB;
    uint8_t ucTempFlagBA;
    uint8_t ucNameCode;
    uint8_t ucRoadFlag;
    uint16_t unNameNumber;
    uint16_t unSourceValue;
    char szName[22];
} LinkInformation;

/* Everything the network files hold about one node. In: the node's real code,
 * or a code of 0 or less and the internal node number. */
typedef struct NodeInformation {
    double dNodeCode;
    int32_t nNode;
    uint32_t unCityCode;
    double dX;
    double dY;
    double dLinkCode[8];
    int32_t nLink[8];
    char cRuleBits[64]; /* '0'/'1' per (arrival slot, leaving slot); no NUL */
    uint16_t unSourceValue;
    uint16_t unNameAttribute;
    uint8_t ucAttribute;
    char szName[22];
} NodeInformation;

/* ---- Host calculation library: road-data transfer ----------------------- */

/* Road point handed over by the host. Text fields hold decimal numbers. */
typedef struct DrotenRecord {
    char szPref[4];
    int32_t nId;
    char szTwinPref[4];
    int32_t nTwinId;
    int32_t nLinkId[8];
    double dX;
    double dY;
} DrotenRecord;

/* Road section handed over by the host. Text fields hold decimal numbers; each
 * 16-bit value sits in a 4-byte slot whose last two bytes are not read. */
typedef struct DkukanRecord {
    int32_t nId;
    char szRoadClass[4];
    char szPref[4];
    char szCity[4];
    uint16_t unLength;
    uint16_t unReserved1;
    char szWidth[4];
    uint16_t unSpeedAB;
    uint16_t unReserved2;
    uint16_t unSpeedBA;
    uint16_t unReserved3;
    int32_t nNodeA;
    int32_t nNodeB;
} DkukanRecord;

/* ---- Layout checks ------------------------------------------------------- */

KVR_STATIC_ASSERT(sizeof(WeqCommonIndex) == 16 && offsetof(WeqCommonIndex, lnItem) == 8,
                  "WeqCommonIndex layout");
KVR_STATIC_ASSERT(sizeof(WeqCommonAscIndex) == 64 && offsetof(WeqCommonAscIndex, szKey) == 4,
                  "WeqCommonAscIndex layout");
KVR_STATIC_ASSERT(sizeof(WeqCommonLongAscIndex) == 256 &&
                      offsetof(WeqCommonLongAscIndex, szKey) == 4,
                  "WeqCommonLongAscIndex layout");

KVR_STATIC_ASSERT(sizeof(FareRecord) == 208, "FareRecord size");
KVR_STATIC_ASSERT(offsetof(FareRecord, unICType) == 8 &&
                      offsetof(FareRecord, szEntryRoadName) == 10 &&
                      offsetof(FareRecord, szEntryICName) == 42 &&
                      offsetof(FareRecord, szExitRoadName) == 74 &&
                      offsetof(FareRecord, szExitICName) == 106 &&
                      offsetof(FareRecord, ucReserved) == 138 &&
                      offsetof(FareRecord, dEntryX) == 144 && offsetof(FareRecord, dExitX) == 160 &&
                      offsetof(FareRecord, FareSS) == 176 && offsetof(FareRecord, FareEtc) == 196 &&
                      offsetof(FareRecord, dDistance) == 200,
                  "FareRecord offsets");
KVR_STATIC_ASSERT(sizeof(TollFareSummary) == 32 && offsetof(TollFareSummary, FareEtc) == 20 &&
                      offsetof(TollFareSummary, dDistance) == 24,
                  "TollFareSummary layout");
KVR_STATIC_ASSERT(sizeof(FareSummary) == 32 && offsetof(FareSummary, FareEtc) == 20 &&
                      offsetof(FareSummary, dDistance) == 24,
                  "FareSummary layout");

KVR_STATIC_ASSERT(sizeof(LinkInformation) == 88, "LinkInformation size");
KVR_STATIC_ASSERT(offsetof(LinkInformation, nLink) == 8 &&
                      offsetof(LinkInformation, unCityCode) == 12 &&
                      offsetof(LinkInformation, unLength) == 16 &&
                      offsetof(LinkInformation, unReserved) == 22 &&
                      offsetof(LinkInformation, dNodeACode) == 24 &&
                      offsetof(LinkInformation, nNodeA) == 40 &&
                      offsetof(LinkInformation, unSpeedAB) == 48 &&
                      offsetof(LinkInformation, ucTempFlagAB) == 52 &&
                      offsetof(LinkInformation, ucRoadFlag) == 55 &&
                      offsetof(LinkInformation, unNameNumber) == 56 &&
                      offsetof(LinkInformation, unSourceValue) == 58 &&
                      offsetof(LinkInformation, szName) == 60,
                  "LinkInformation offsets");
KVR_STATIC_ASSERT(sizeof(NodeInformation) == 224, "NodeInformation size");
KVR_STATIC_ASSERT(offsetof(NodeInformation, nNode) == 8 &&
                      offsetof(NodeInformation, unCityCode) == 12 &&
                      offsetof(NodeInformation, dX) == 16 &&
                      offsetof(NodeInformation, dLinkCode) == 32 &&
                      offsetof(NodeInformation, nLink) == 96 &&
                      offsetof(NodeInformation, cRuleBits) == 128 &&
                      offsetof(NodeInformation, unSourceValue) == 192 &&
                      offsetof(NodeInformation, unNameAttribute) == 194 &&
                      offsetof(NodeInformation, ucAttribute) == 196 &&
                      offsetof(NodeInformation, szName) == 197,
                  "NodeInformation offsets");

KVR_STATIC_ASSERT(sizeof(DrotenRecord) == 64 && offsetof(DrotenRecord, nTwinId) == 12 &&
                      offsetof(DrotenRecord, nLinkId) == 16 && offsetof(DrotenRecord, dX) == 48 &&
                      offsetof(DrotenRecord, dY) == 56,
                  "DrotenRecord layout");
KVR_STATIC_ASSERT(sizeof(DkukanRecord) == 40 && offsetof(DkukanRecord, unLength) == 16 &&
                      offsetof(DkukanRecord, szWidth) == 20 &&
                      offsetof(DkukanRecord, unSpeedAB) == 24 &&
                      offsetof(DkukanRecord, unSpeedBA) == 28 &&
                      offsetof(DkukanRecord, nNodeA) == 32 && offsetof(DkukanRecord, nNodeB) == 36,
                  "DkukanRecord layout");

#endif /* KVR_TYPES_H */
