// The library object: the state of one calculation network for one caller.
//
// It is a raw block: allocated zero-filled from the page allocator, copied byte
// for byte by attach, and read in place by the host calculation library (bLoaded,
// lpNodeLoc, lpCalcNode, lpLinkNodeIndex). So it stays a plain, trivially
// copyable struct whose offsets are fixed below; zero means empty everywhere,
// and a file handle of 0 means "none" (descriptors are never 0 here).
//
// Ownership: an object that loaded its own network (lpSourceDs null) owns every
// block. An attached object reads its source's arrays and owns the rest; a
// copied object (bCopied) also owns private copies of the arrays a speed change
// writes. roadnet/lib_blocks.h names every block once with its owner: a new
// block goes there. All blocks come from the page allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "formats/network_files.h"
#include "kvr_types.h"
#include "roadnet/route_buffers.h"
#include "roadnet/sds_state.h"

namespace kvr {
struct ShapeState;     // link-shape state of a loaded network
struct DerivedBlocks;  // indexes made from the network's arrays (roadnet/derived_blocks.h)
struct ObjectMemos;    // the object's note of its last search and its memos (roadnet/object_memos.h)
}  // namespace kvr

struct LibObject {
    char szWorkDir[260];        // network folder; must stay first: the object is passed as this folder
    char szLocationFile[260];   // user location file
    char szDijWorkDir[260];     // folder of the location tables
    char szRouteNameFile[260];  // the object's first temporary file (route-name report)
    char szFareFile[260];       // the object's second temporary file (toll-fare detail)
    uint16_t unErrorCode1;
    uint16_t unErrorCode2;
    LibObject *lpSourceDs;  // object whose network this one attached or copied
    int32_t bLoaded;        // 1 while a network is loaded or attached
    int32_t bCopied;        // 1 while private copies of the three speed arrays are held
    uint32_t unModeFlag;    // load mode; calculations OR in 0x4000 / 0x8000
    uint32_t unCalcFlag;    // flags of the last calculation
    int32_t lnICWeight;     // tenths of a second
    int32_t lnRightTurnWeight;
    int32_t lnNodeLoc;
    int32_t lnCalcNode;
    int32_t lnTrafRule;
    int32_t lnLinkNode;
    kvr::NodeLoc *lpNodeLoc;
    kvr::NodeIndex *lpNodeIndex;
    uint8_t *lpNodeAttribute;  // one byte per node
    uint8_t *lpCalcAttribute;  // one byte per slot, 8 per node
    kvr::CalcNode *lpCalcNode;
    kvr::CalcNode *lpReverseCalcNode;
    uint8_t *lpTrafRule;  // 8 bytes per node
    uint8_t *lpRtWeight;  // 8 bytes per node
    kvr::LinkNodeIndex *lpLinkNodeIndex;
    uint32_t *lpCalcDistance;      // second cost per node of the last search
    kvr::CalcBuffer *lpCalcBuffer;  // 16 bytes per node, 32 with traffic rules
    uint32_t *lpTrfLabel;          // 64 labels per node, traffic rules only
    HANDLE hLinkIndex;
    int32_t lnLinkIndexFile;
    int32_t lnLinkIndex;
    kvr::LinkIndex *lpLinkIndex;
    HANDLE hNodeLinkIndex;
    int32_t lnNodeLinkIndexFile;
    int32_t lnNodeLinkIndex;
    kvr::NodeLinkIndex *lpNodeLinkIndex;
    HANDLE hDrawMap;
    int32_t lnDrawMapFile;
    int32_t lnDrawMap;
    kvr::DrawMap *lpDrawMap;
    kvr::ShapeState *lpShape;
    int32_t lnRouteDetailMax;
    double *lpRouteDetail;  // link codes of the last route
    int32_t lnRouteDetailCount;
    double dRouteDetailX;
    double dRouteDetailY;
    FareState *lpFare;
    int32_t lnFromNode;  // origin of the last calculation, -1 none
    int32_t *lpRoutePage;
    int32_t lnRoutePageCount;
    int32_t lnRoutePagePos;
    kvr::SdsState Sds;
    kvr::DerivedBlocks *lpDerived;  // indexes of the network's arrays, shared as those arrays are
    kvr::ObjectMemos *lpMemos;      // made with the route buffers: the note of the last search, memos
};

static_assert(std::is_standard_layout_v<LibObject> && std::is_trivially_copyable_v<LibObject>);
static_assert(offsetof(LibObject, szWorkDir) == 0 && offsetof(LibObject, szLocationFile) == 260 &&
              offsetof(LibObject, szDijWorkDir) == 520 && offsetof(LibObject, szRouteNameFile) == 780 &&
              offsetof(LibObject, szFareFile) == 1040);
static_assert(offsetof(LibObject, unErrorCode1) == 1300 && offsetof(LibObject, unErrorCode2) == 1302 &&
              offsetof(LibObject, lpSourceDs) == 1304 && offsetof(LibObject, bLoaded) == 1312 &&
              offsetof(LibObject, bCopied) == 1316 && offsetof(LibObject, unModeFlag) == 1320 &&
              offsetof(LibObject, unCalcFlag) == 1324 && offsetof(LibObject, lnICWeight) == 1328 &&
              offsetof(LibObject, lnRightTurnWeight) == 1332);
static_assert(offsetof(LibObject, lnNodeLoc) == 1336 && offsetof(LibObject, lnCalcNode) == 1340 &&
              offsetof(LibObject, lnTrafRule) == 1344 && offsetof(LibObject, lnLinkNode) == 1348);
static_assert(offsetof(LibObject, lpNodeLoc) == 1352 && offsetof(LibObject, lpNodeIndex) == 1360 &&
              offsetof(LibObject, lpNodeAttribute) == 1368 && offsetof(LibObject, lpCalcAttribute) == 1376 &&
              offsetof(LibObject, lpCalcNode) == 1384 && offsetof(LibObject, lpReverseCalcNode) == 1392 &&
              offsetof(LibObject, lpTrafRule) == 1400 && offsetof(LibObject, lpRtWeight) == 1408 &&
              offsetof(LibObject, lpLinkNodeIndex) == 1416 && offsetof(LibObject, lpCalcDistance) == 1424 &&
              offsetof(LibObject, lpCalcBuffer) == 1432 && offsetof(LibObject, lpTrfLabel) == 1440);
static_assert(offsetof(LibObject, hLinkIndex) == 1448 && offsetof(LibObject, lnLinkIndexFile) == 1456 &&
              offsetof(LibObject, lnLinkIndex) == 1460 && offsetof(LibObject, lpLinkIndex) == 1464 &&
              offsetof(LibObject, hNodeLinkIndex) == 1472 && offsetof(LibObject, lnNodeLinkIndexFile) == 1480 &&
              offsetof(LibObject, lnNodeLinkIndex) == 1484 && offsetof(LibObject, lpNodeLinkIndex) == 1488 &&
              offsetof(LibObject, hDrawMap) == 1496 && offsetof(LibObject, lnDrawMapFile) == 1504 &&
              offsetof(LibObject, lnDrawMap) == 1508 && offsetof(LibObject, lpDrawMap) == 1512);
static_assert(offsetof(LibObject, lpShape) == 1520 && offsetof(LibObject, lnRouteDetailMax) == 1528 &&
              offsetof(LibObject, lpRouteDetail) == 1536 && offsetof(LibObject, lnRouteDetailCount) == 1544 &&
              offsetof(LibObject, dRouteDetailX) == 1552 && offsetof(LibObject, dRouteDetailY) == 1560 &&
              offsetof(LibObject, lpFare) == 1568 && offsetof(LibObject, lnFromNode) == 1576 &&
              offsetof(LibObject, lpRoutePage) == 1584 && offsetof(LibObject, lnRoutePageCount) == 1592 &&
              offsetof(LibObject, lnRoutePagePos) == 1596 && offsetof(LibObject, Sds) == 1600);
static_assert(offsetof(LibObject, lpDerived) == 1856 && offsetof(LibObject, lpMemos) == 1864 &&
              sizeof(LibObject) == 1872);

namespace kvr {

// True when the object holds a network with search buffers.
inline bool HasSearchBuffers(const LibObject *lpDs) {
    return lpDs != nullptr && lpDs->lnCalcNode >= 1 && lpDs->lpCalcBuffer != nullptr &&
           lpDs->lpCalcDistance != nullptr && lpDs->lpCalcNode != nullptr;
}

// True when the object holds a network with the traffic-rule buffers and rules.
inline bool HasTrfBuffers(const LibObject *lpDs) {
    return HasSearchBuffers(lpDs) && lpDs->lpTrfLabel != nullptr && lpDs->lpTrafRule != nullptr &&
           lpDs->lnTrafRule >= lpDs->lnCalcNode;
}

}  // namespace kvr
