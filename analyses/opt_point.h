// The optimal point: the node of the network that the most users reach, and
// among those the least weighted cost (then the nearest to the users' centre,
// then the lowest internal number), from one reverse one-to-all search per user;
// a forward search from the chosen node gives each user's result. Written as the
// point, the region around the reached users, optionally every node, and the
// users with their results, under the modal progress dialog.
#pragma once

#include <cstdint>

#include "analyses/batch_frame.h"
#include "kvr_types.h"

namespace kvr::anl {

inline constexpr int32_t kOptPntKind = 1000;

// The parameter and result block of one run (in memory only).
struct OptPntParam {
    int32_t kind;             // 1000
    int32_t nNodes;           // nodes of the loaded network
    int32_t nUsers;           // users read
    double centreX, centreY;  // mean place of the users not at (0, 0)
    int32_t userCtr;          // users reaching the chosen node; after the forward search the users reached
    int32_t chosen;           // internal node number, -1 for none
    double nodeCode;          // its real code, -1 for none
    double nodeX, nodeY;      // its place in degrees
    double totalWeight;       // weight of the users reached from it
    double totalTonKm;        // least weighted sum; after the forward search the reached users' ton-km
    double centreLength;      // metres from the chosen node to the centre (ties only)
    int32_t notCalcHighway;   // 1: searches avoid highway links
    int32_t calcByTime;       // 1: searches keyed by time
    int32_t tonKmType;        // 1: ton-km by time, other: by distance
    int32_t weightCol, weightType, timeCol, timeType, distCol, distType, tonKmCol, tonKmType_;
    int32_t allNodes;         // 1: every node is appended to the result file
    char szMessage[analyses::kBatchMessageBytes];
};

// The confirmation before a run; 1 when OK was chosen.
int32_t VerifyOptPnt(HWND owner, int32_t users);

// The progress dialog's job over the block given as its buffer.
int32_t CalcOptPointMain(HWND dialog, void *data, char *buffer);

// The export's body: the batch frame around the job; 1 or 0.
int32_t CalcOptPnt(HWND owner);

}  // namespace kvr::anl
