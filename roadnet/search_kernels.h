// The shortest-path searches from one origin over a loaded network: keyed by
// travel time or by distance, to all nodes, to all nodes up to a cost limit, or
// to one target.
//
// They read the adjacency (forward or reverse CalcNode array) and the slot
// attribute bytes, and write only the search records and second costs they are
// given: no allocation, no log, no shared state, so any number may run at once
// over one network with their own buffers.
//
// A slot is usable when its neighbour is not -1 (the first -1 ends the slots),
// its time is below 65535 and its attribute byte shares no bit with the mask.
// Time kernels: key = slot time (+ IC weight on attribute 0x20), second = slot
// length; distance kernels the other way round. Ties of the key are broken on
// the second cost; a node reached twice at equal (key, second) keeps the route
// relaxed first. Every node starts at cost and second cost 0x40000000 with no
// predecessor. A negative IC weight counts as 0.
//
// Results: 1, or 0 when the origin (or target) is out of range, the origin has
// no usable slot to another node, or (target kernels) the target was not reached.
// The target kernels return 1 at once when origin = target.
#pragma once

#include <cstdint>

#include "formats/network_files.h"
#include "roadnet/route_buffers.h"

namespace kvr {

// Slot attribute bit that adds the IC weight to a slot's time.
inline constexpr uint8_t kIcSlot = 0x20;

#define KVR_TIME_KERNELS(PREFIX)                                                                                     \
    int32_t PREFIX##TimeAll(int32_t origin, int32_t count, const CalcNode *adjacency, const uint8_t *nodeAttribute,  \
                            const uint8_t *calcAttribute, CalcBuffer *records, uint32_t *second, int32_t icWeight,  \
                            uint8_t mask);                                                                           \
    int32_t PREFIX##TimeLimit(int32_t origin, int32_t limit, int32_t count, const CalcNode *adjacency,               \
                              const uint8_t *nodeAttribute, const uint8_t *calcAttribute, CalcBuffer *records,      \
                              uint32_t *second, int32_t icWeight, uint8_t mask);                                     \
    int32_t PREFIX##TimeTarget(int32_t origin, int32_t target, int32_t count, const CalcNode *adjacency,             \
                               const uint8_t *nodeAttribute, const uint8_t *calcAttribute, CalcBuffer *records,     \
                               uint32_t *second, int32_t icWeight, uint8_t mask);                                    \
    int32_t PREFIX##DistAll(int32_t origin, int32_t count, const CalcNode *adjacency, const uint8_t *calcAttribute,  \
                            CalcBuffer *records, uint32_t *second, int32_t icWeight, uint8_t mask);                  \
    int32_t PREFIX##DistLimit(int32_t origin, int32_t limit, int32_t count, const CalcNode *adjacency,               \
                              const uint8_t *calcAttribute, CalcBuffer *records, uint32_t *second, int32_t icWeight, \
                              uint8_t mask);                                                                         \
    int32_t PREFIX##DistTarget(int32_t origin, int32_t target, int32_t count, const CalcNode *adjacency,             \
                               const uint8_t *calcAttribute, CalcBuffer *records, uint32_t *second,                  \
                               int32_t icWeight, uint8_t mask)

// The kernels the library uses. The node attributes are taken and not read.
KVR_TIME_KERNELS(DijSearch);

// The sorted-list kernels: the definition of the results, kept as the oracle of
// every other kernel (their arrays must be byte-identical, list fields aside).
namespace reference {
KVR_TIME_KERNELS(DijSearch);
}

// The bucketed kernels: the same arrays as the sorted list (cost, predecessor,
// second cost), in time linear in the reached slots; prev/next hold queue links.
namespace fast {
KVR_TIME_KERNELS(DijSearch);
}

#undef KVR_TIME_KERNELS

}  // namespace kvr
