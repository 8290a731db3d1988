// Link speeds: a change of a link's speed carried into the slot times of the
// network in memory (forward and reverse calc-node arrays, link-node records), in
// the network files (one record rewritten in place), or both; temporary changes
// marked per direction and committed to the files, cleared from them or listed;
// the batch of a Link-Speed Ascii File under the modal progress dialog; speed
// queries and the link between two adjacent nodes.
//
// Speeds are tenths of a km/h; a speed above 65535 is held at 65535. A copied
// object changes only its private arrays; an attached object shares its
// source's, so its memory changes are the source's.
#pragma once

#include <cstdint>

#include "formats/network_files.h"
#include "platform/win_types.h"

struct LibObject;

namespace kvr {

// Speed flags of every change and query (other bits are ignored).
namespace speed_flag {
inline constexpr uint32_t kMemory = 0x10;      // memory only, marked temporary
inline constexpr uint32_t kDisk = 0x20;        // also the files (ChangeSpeed); read the file (queries)
inline constexpr uint32_t kKeepClosed = 0x40;  // a direction at speed 0 stays 0
}  // namespace speed_flag

// The speed a 16-bit field takes for a requested speed of 0 or more.
inline uint16_t HeldSpeed(int32_t speed) {
    return speed > 65535 ? uint16_t{65535} : static_cast<uint16_t>(speed < 0 ? 0 : speed);
}

// Rewrites the slot times of `node` toward the other end of the link `record`
// describes, by the slot-time rule. Where parallel links join the two nodes, only
// the slot whose link (nodelink.idx) is `link` changes; without that knowledge
// (`links` null or no slot naming it) every slot toward the other end does. A
// slot whose length differs from the link's is left and logged. 1, or 0 when the
// node is not an end of the link or a length differed.
int32_t SPD_SetCalcNodeSpeed(int32_t node, CalcNode *calc, const LinkNodeIndex &record, int32_t link,
                             const NodeLinkIndex *links);

// Brings the reverse record of `other` up to date with `node`'s forward record
// as DijSetReversePointer builds it: each reverse slot of `other` whose neighbour
// is `node` takes the time and length of node's first slot toward `other`.
// 1, or 0 when either slot is missing.
int32_t SPD_SetReverseCalcNodeTime(LibObject *lpDs, int32_t node, int32_t other, const CalcNode &calc);

// The change of both directions of an internal link (a negative speed leaves its
// direction); `in_memory` says whether the network arrays are there.
int32_t SPD_ChangeBothSpeedMainProc(LibObject *lpDs, int32_t link, int32_t speed_ab, int32_t speed_ba, bool in_memory,
                                    uint32_t flags);

// One row of a Link-Speed Ascii File (NUL-terminated). The prefecture/id layout
// gives the code as prefecture * 10^12 + id; the Ex layout a link code. Outputs
// start as -1.0, -1, -1; a missing speed stays -1. False when a field is longer
// than 511 bytes (the row cannot be read).
bool SPD_ParseLinkSpeedRow(const char *row, bool ex, double *code, int32_t *speed_ab, int32_t *speed_ba);

// The exports' bodies (the object is live or null-checked by them).
int32_t ChangeSpeed(LibObject *lpDs, double from_code, double to_code, int32_t speed, uint32_t flags);
int32_t ChangeBothSpeed(LibObject *lpDs, double link_code, int32_t speed_ab, int32_t speed_ba, uint32_t flags);
int32_t ChangeSpeedBatch(LibObject *lpDs, HWND owner, const char *file, uint32_t flags, bool ex);
int32_t GetSpeed(LibObject *lpDs, double from_code, double to_code, uint32_t flags);
int32_t GetSpeedEx(LibObject *lpDs, double link_code, uint32_t flags);
int32_t ClearTempSpeed(LibObject *lpDs);
int32_t CommitTempSpeed(LibObject *lpDs);
int32_t CountTempSpeed(LibObject *lpDs, const char *file);
double GetConnectingLink(LibObject *lpDs, double code1, double code2);

// Rows between two progress reports of the batch.
inline constexpr int32_t kBatchReportEvery = 250;

}  // namespace kvr
