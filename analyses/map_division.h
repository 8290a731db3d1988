// The map division: every network node goes to the centre that reaches it at the
// lowest cost (optionally within each centre's range). The result is the one
// division state of the host library, kept until it is ended, a next run or a
// failed run; it answers node queries and writes one region per centre.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win_types.h"

namespace kvr::analyses {

// One centre of the centre file, in file order.
struct DivMapCenter {
    char id[16];       // field 0, at most 15 bytes, NUL-terminated
    double nodeCode;   // field 1 x 10^12 + field 2
    float range;       // field 3 (minutes, or km when ranges are distances); 0 unless the run uses ranges
    int32_t reserved;  // 0
    double power;      // always 1.0; shown only in the search-failure box
};
static_assert(sizeof(DivMapCenter) == 40);
static_assert(offsetof(DivMapCenter, nodeCode) == 16);
static_assert(offsetof(DivMapCenter, range) == 24);
static_assert(offsetof(DivMapCenter, power) == 32);

// The division's answer for one node, by internal node number.
struct DivMapNodeResult {
    int32_t time;      // tenths of a second from the owning centre; 0x40000000 when none owns it
    int32_t distance;  // metres from the owning centre; 0x40000000 when none
    char centreId[16]; // the owning centre's id; empty when none
};
static_assert(sizeof(DivMapNodeResult) == 24);
static_assert(offsetof(DivMapNodeResult, centreId) == 8);

// The held division. Regions are gathered by `owner` (the owning centre's index,
// -1 for none), never by id text: an empty id or two centres of one id stay apart.
struct DivMapState {
    std::vector<DivMapCenter> centres;
    std::vector<DivMapNodeResult> nodes;
    std::vector<int32_t> owner;
    bool done = false;
    int32_t trf = 0;          // the run's network kind: not 0 the traffic-rule network
    int32_t searchFlags = 0;  // the run's search flags
};

// The one state of the module (one division at a time, no lock).
DivMapState &DivMap();

int32_t DmExecuteCalc(HWND hwnd, const char *centre_file, int32_t trf, int32_t search_flags, int32_t by_distance,
                      int32_t range_is_distance, int32_t use_range);
int32_t DmIsCalcDone();
int32_t DmGetNodeResult(int16_t pref, int32_t id, char *centre_id, int32_t *time, int32_t *distance);
int32_t DmGetNodeResultEx(int16_t pref, int32_t id, char *centre_id, int32_t *time, int32_t *distance,
                          int16_t *centre_pref, int32_t *centre_node_id);
int32_t DmOutputPolygonFile(HWND hwnd, int32_t level, const char *mif_path);
int32_t DmEndCalc();

}  // namespace kvr::analyses
