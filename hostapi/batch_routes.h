// The batch of two-point routes: for every row of a control MID (origin and
// destination node pairs with their names), the route's minutes, metres and toll
// as a row of a result MID, and the route as a line object of the result MIF,
// whose header is the control MIF's. The settings come from Velmoran.ini; the job
// loads the network itself, runs on the worker of the modal progress dialog
// "２点間距離計算" and unloads the network, clearing the host state, on every
// way out. Failures are logged in the Velmoran log and shown in a box (not after
// Cancel).
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace kvr::host {

enum class BatchMethod {
    // One one-to-all search per run of rows with the same origin: the definition.
    kLiteral,
    // An origin that the next row does not share is searched point to point toward
    // its destination: the same route tree up to it, so the same files.
    kFast,
};

// 1 when every row was written; 0 when the files could not be prepared, the job
// failed or the user cancelled.
int32_t CalcFromToRoute(HWND owner, BatchMethod method);

}  // namespace kvr::host
