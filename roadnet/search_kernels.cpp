// The kernels the library runs: the bucketed ones, whose arrays are identical to
// the sorted list's (see search_fast_test.cpp) at a fraction of its time.
#include "roadnet/search_kernels.h"

namespace kvr {

namespace active = fast;

// Six pointer-argument overloads, one per key and stop, told apart from the header's SearchGraph
// versions by their parameter types. Each passes its arguments unchanged, in the same order, to
// the same-named function in the namespace `active` aliases. Rebinding that alias switches all six
// at once.
int32_t DijSearchTimeAll(int32_t origin, int32_t count, const CalcNode *adjacency, const uint8_t *nodeAttribute,
                         const uint8_t *calcAttribute, CalcBuffer *records, uint32_t *second, int32_t icWeight,
                         uint8_t mask) {
    return active::DijSearchTimeAll(origin, count, adjacency, nodeAttribute, calcAttribute, records, second,
                                    icWeight, mask);
}

// limit sits between origin and count. Both are int32_t, so a caller that swaps them still
// compiles.
int32_t DijSearchTimeLimit(int32_t origin, int32_t limit, int32_t count, const CalcNode *adjacency,
                           const uint8_t *nodeAttribute, const uint8_t *calcAttribute, CalcBuffer *records,
                           uint32_t *second, int32_t icWeight, uint8_t mask) {
    return active::DijSearchTimeLimit(origin, limit, count, adjacency, nodeAttribute, calcAttribute, records, second,
                                      icWeight, mask);
}

// target takes the position limit has in the limit overloads.
int32_t DijSearchTimeTarget(int32_t origin, int32_t target, int32_t count, const CalcNode *adjacency,
                            const uint8_t *nodeAttribute, const uint8_t *calcAttribute, CalcBuffer *records,
                            uint32_t *second, int32_t icWeight, uint8_t mask) {
    return active::DijSearchTimeTarget(origin, target, count, adjacency, nodeAttribute, calcAttribute, records,
                                       second, icWeight, mask);
}

// The distance kernels take no nodeAttribute, so their argument lists are one pointer shorter than
// the time kernels'.
int32_t DijSearchDistAll(int32_t origin, int32_t count, const CalcNode *adjacency, const uint8_t *calcAttribute,
                         CalcBuffer *records, uint32_t *second, int32_t icWeight, uint8_t mask) {
    return active::DijSearchDistAll(origin, count, adjacency, calcAttribute, records, second, icWeight, mask);
}

// Same layout as DijSearchTimeLimit, minus nodeAttribute.
int32_t DijSearchDistLimit(int32_t origin, int32_t limit, int32_t count, const CalcNode *adjacency,
                           const uint8_t *calcAttribute, CalcBuffer *records, uint32_t *second, int32_t icWeight,
                           uint8_t mask) {
    return active::DijSearchDistLimit(origin, limit, count, adjacency, calcAttribute, records, second, icWeight,
                                      mask);
}

// Same layout as DijSearchTimeTarget, minus nodeAttribute.
int32_t DijSearchDistTarget(int32_t origin, int32_t target, int32_t count, const CalcNode *adjacency,
                            const uint8_t *calcAttribute, CalcBuffer *records, uint32_t *second, int32_t icWeight,
                            uint8_t mask) {
    return active::DijSearchDistTarget(origin, target, count, adjacency, calcAttribute, records, second, icWeight,
                                       mask);
}

}  // namespace kvr
