#include "analyses/route_optimizer.h"

#include <cmath>
#include <cstring>

#include "utility/logs.h"
#include "utility/page_alloc.h"

namespace kvr::anl {
namespace {

constexpr const char *kLogFolder = "AnlBase";

void Log(const char *text) { weq::SaveLocalLog(kLogFolder, text); }

double Cell(const int32_t *table, int32_t n, int32_t from, int32_t to) {
    return static_cast<double>(table[static_cast<int64_t>(from) * n + to]);
}

// The enumeration of the exhaustive search. Place k keeps its choice (1-based
// among the entries of the given sequence not taken by the places before it), the
// number of steps a choice lasts ((m - 1 - k)!), the number of choices (m - k) and
// a step counter. Every step moves each place's counter on; a place whose counter
// passes its period moves to its next choice, wrapping to the first. The first
// step gives the given sequence, the m!-th the reversed one.
class Permutations {
public:
    Permutations(int32_t m, const int32_t *given) : m_(m), given_(given) {
        int64_t period = 1;
        for (int32_t k = m - 1; k >= 0; --k) {
            period_[k] = period;
            period *= m - k;
            choices_[k] = m - k;
            choice_[k] = 1;
            counter_[k] = 0;
        }
        total_ = period;
    }
    int64_t Total() const { return total_; }

    void Next(int32_t *out) {
        bool used[kMostExhaustive] = {};
        for (int32_t k = 0; k < m_; ++k) {
            if (++counter_[k] > period_[k]) {
                ++choice_[k];
                counter_[k] = 1;
            }
            if (choice_[k] > choices_[k]) choice_[k] = 1;
            int32_t left = choice_[k];
            for (int32_t e = 0; e < m_; ++e) {
                if (used[e]) continue;
                if (--left == 0) {
                    used[e] = true;
                    out[k] = given_[e];
                    break;
                }
            }
        }
    }

private:
    int32_t m_;
    const int32_t *given_;
    int64_t total_ = 1;
    int64_t period_[kMostExhaustive];
    int64_t counter_[kMostExhaustive];
    int32_t choices_[kMostExhaustive];
    int32_t choice_[kMostExhaustive];
};

struct Schedule {
    int32_t iterations;
    int32_t period;
    double factor;
};

Schedule ScheduleFor(int32_t m) {
    if (m < 20) return {50000, 2500, 0.9};
    if (m < 30) return {500000, 25000, 0.9};
    if (m < 40) return {1000000, 35000, 0.9};
    return {1500000, 40000, 0.911};
}

// A place drawn from the generator: trunc(r x m / 32767.0), m itself taken as m - 1.
int32_t DrawPlace(Lcg &rng, int32_t m) {
    const int64_t product = static_cast<int64_t>(rng.Next()) * m;
    auto place = static_cast<int32_t>(static_cast<double>(product) / 32767.0);
    return place >= m ? m - 1 : place;
}

// The candidate: the current sequence with the places between two distinct drawn
// places reversed.
void ANL_ReverseSegment(Lcg &rng, int32_t m, const int32_t *current, int32_t *candidate) {
    const int32_t a = DrawPlace(rng, m);
    int32_t b = DrawPlace(rng, m);
    while (b == a) b = DrawPlace(rng, m);
    const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
    std::memcpy(candidate, current, sizeof(int32_t) * static_cast<size_t>(m));
    for (int32_t k = lo; k <= hi; ++k) candidate[k] = current[hi - (k - lo)];
}

}  // namespace

double ANL_CalcOrderCost(int32_t m, const int32_t *seq, const int32_t *table, int32_t n, int32_t fix_flag) {
    double cost = 0.0;
    if (m < 1) return cost;
    for (int32_t k = 1; k < m; ++k) cost += Cell(table, n, seq[k - 1], seq[k]);
    if (fix_flag & kFixStart) cost += Cell(table, n, 0, seq[0]);
    if (fix_flag & kFixEnd) cost += Cell(table, n, seq[m - 1], n - 1);
    return cost;
}

int32_t ANL_ThoroughSearchProc(int32_t m, int32_t *seq, const int32_t *table, int32_t n, int32_t fix_flag) {
    weq::PageArray<int32_t> work;
    if (!work.Allocate(m > 0 ? static_cast<uint64_t>(m) : 1)) {
        Log("Can't allocate memory in ANL_ThoroughSearchProc !");
        return 0;
    }
    if (m > kMostExhaustive) return 0;
    if (m < 1) return 1;
    // The enumeration reads the given sequence while seq takes each new best.
    int32_t given[kMostExhaustive];
    std::memcpy(given, seq, sizeof(int32_t) * static_cast<size_t>(m));
    double best = ANL_CalcOrderCost(m, given, table, n, fix_flag);
    Permutations perms(m, given);
    for (int64_t step = 0; step < perms.Total(); ++step) {
        perms.Next(work.get());
        const double cost = ANL_CalcOrderCost(m, work.get(), table, n, fix_flag);
        if (cost < best) {
            best = cost;
            std::memcpy(seq, work.get(), sizeof(int32_t) * static_cast<size_t>(m));
        }
    }
    return 1;
}

int32_t ANL_AnnealingProc(int32_t m, int32_t *seq, const int32_t *table, int32_t n, int32_t fix_flag) {
    weq::PageArray<int32_t> candidate, current;
    const uint64_t size = m > 0 ? static_cast<uint64_t>(m) : 1;
    if (!candidate.Allocate(size) || !current.Allocate(size)) {
        Log("Can't allocate memories in ANL_AnnealingProc !");
        return 0;
    }
    if (m < 2) return 1;  // no segment to reverse
    const Schedule schedule = ScheduleFor(m);
    const size_t bytes = sizeof(int32_t) * static_cast<size_t>(m);
    std::memcpy(current.get(), seq, bytes);
    double best = ANL_CalcOrderCost(m, seq, table, n, fix_flag);
    double current_cost = best;
    double temperature = best / 50.0;
    Lcg rng(1);
    int32_t step = 1;
    for (int32_t it = 0; it < schedule.iterations; ++it) {
        ANL_ReverseSegment(rng, m, current.get(), candidate.get());
        const double cost = ANL_CalcOrderCost(m, candidate.get(), table, n, fix_flag);
        // At temperature 0 nothing is accepted (the order of a path of cost 0 stays).
        bool accept = false;
        if (temperature != 0.0) {
            const double x = -((cost - current_cost) / temperature);
            if (x > 708.0) accept = true;
            else accept = std::exp(x) > rng.Next() / 32767.0;
        }
        if (accept) {
            std::memcpy(current.get(), candidate.get(), bytes);
            current_cost = cost;
        }
        if (current_cost < best) {
            best = current_cost;
            std::memcpy(seq, current.get(), bytes);
        }
        if (++step > schedule.period) {
            step = 1;
            temperature *= schedule.factor;
        }
    }
    return 1;
}

int32_t ANLB_OptimizeRoute(int32_t n, int32_t *order, const int32_t *table, int32_t fix_flag) {
    if (order == nullptr || table == nullptr || n < 1) return 0;
    const int32_t first = (fix_flag & kFixStart) ? 1 : 0;
    const int32_t m = n - first - ((fix_flag & kFixEnd) ? 1 : 0);
    if (m < 2) return 1;
    weq::PageArray<int32_t> saved, free;
    const auto size = static_cast<uint64_t>(n) + 2;
    if (!saved.Allocate(size) || !free.Allocate(size)) {
        Log("ANLB_OptimizeRoute : Can't allocate the memory for the user buffer !");
        return 0;
    }
    std::memcpy(saved.get(), order, sizeof(int32_t) * static_cast<size_t>(n));
    for (int32_t k = 0; k < m; ++k) free[k] = first + k;
    const int32_t result = m < kAnnealFrom ? ANL_ThoroughSearchProc(m, free.get(), table, n, fix_flag)
                                           : ANL_AnnealingProc(m, free.get(), table, n, fix_flag);
    for (int32_t k = 0; k < m; ++k) order[first + k] = saved[free[k]];
    return result;
}

}  // namespace kvr::anl
