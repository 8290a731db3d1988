// The visiting-order optimiser: the order of points that makes the open path
// through them cheapest over an n x n cost table (row = origin, row-major, signed
// 32-bit cells). The first and the last point can be held in place. Below 10 free
// points every order is tried; from 10 on, simulated annealing over segment
// reversals with its own generator, seeded afresh every run, so the same input
// always gives the same order. Diagnostics go to the AnlBase local log.
#pragma once

#include <cstdint>

namespace kvr::anl {

// Bits of the fix flag: the point in position 0 is the fixed start, the point in
// position n - 1 the fixed end. Other bits are ignored.
constexpr int32_t kFixStart = 0x100;
constexpr int32_t kFixEnd = 0x1;

// Free points at which the exhaustive search gives way to the annealing, and the
// most the exhaustive search takes at all.
constexpr int32_t kAnnealFrom = 10;
constexpr int32_t kMostExhaustive = 12;

// The linear congruential generator of the annealing: state x 214013 + 2531011
// modulo 2^32, value (state >> 16) & 0x7FFF. Seeded with 1, it gives 41, 18467,
// 6334, 26500, ...
class Lcg {
public:
    explicit Lcg(uint32_t seed = 1) : state_(seed) {}
    int32_t Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int32_t>((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};

// The cost of visiting the free positions seq[0 .. m-1] in that order: the legs
// between them, plus the leg from position 0 with kFixStart and the leg to
// position n - 1 with kFixEnd, summed as doubles. No leg returns to the start.
double ANL_CalcOrderCost(int32_t m, const int32_t *seq, const int32_t *table, int32_t n, int32_t fix_flag);

// Every order of the m free positions (m <= 12), in lexicographic order of their
// places in the given sequence, the given one first; the first strictly cheapest
// is left in seq. 1, or 0 (seq untouched) without working memory or with m > 12.
int32_t ANL_ThoroughSearchProc(int32_t m, int32_t *seq, const int32_t *table, int32_t n, int32_t fix_flag);

// Simulated annealing over segment reversals from the given sequence; the
// cheapest sequence met is left in seq. 1, or 0 without working memory.
int32_t ANL_AnnealingProc(int32_t m, int32_t *seq, const int32_t *table, int32_t n, int32_t fix_flag);

// Rewrites order[0 .. n-1] (opaque entries; position p is row and column p of the
// table) into the cheapest visiting order found; fixed points keep their places.
// 1 on success (also when fewer than 2 points are free: nothing moves); 0 for a
// null order or table, n < 1, or no working memory.
int32_t ANLB_OptimizeRoute(int32_t n, int32_t *order, const int32_t *table, int32_t fix_flag);

}  // namespace kvr::anl
