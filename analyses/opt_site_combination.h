// The optimal site's choice among combinations of candidate sites: the count of
// combinations, the confirmation before a run, and STEP 2, which tries every
// combination of r sites holding every fixed site, assigns each user to its
// nearest selected site within range and capacity, and keeps the combination
// that covers the most weight (within the allowed deviation) at the least ton-km.
//
// STEP 2 comes in two forms with identical choices: `literal::CalcCombination`
// walks every combination of all sites and evaluates each by the plain rules (the
// definition and the test oracle); `CalcCombination` generates only combinations
// holding the fixed sites and, with capacities off, keeps each user's nearest
// site per prefix of the combination, so that a combination costs one pass over
// the users. Covered weight and ton-km are summed in user order in both, so the
// totals are bit-identical.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "formats/opt_site_files.h"
#include "kvr_types.h"

namespace kvr::anl {

// (n choose r), or -1: n < 1, r < 1, n < r, or a count of 0x7FFFFFFF or more.
// Counted exactly; every count but n = r and r = 1 writes the line
// "Combi( n, r ) : count = numerator / denominator" to the Velmoran log.
int32_t CountCombination(int32_t n, int32_t r);

// The confirmation before a run: the checks of the counts in turn (each failure a
// box, 0), then the summary with OK and Cancel; 1 when OK was chosen.
int32_t VerifyCombination(HWND owner, int32_t sites, int32_t fixed, int32_t r, int32_t users);

// The combinations a run evaluates: those of r sites holding every fixed site.
// 1 when every site is fixed or r is; -1 when fixed is negative or above r, or the
// count is over the cap.
int32_t CombinationsToEvaluate(int32_t sites, int32_t fixed, int32_t r);

// What STEP 2 reads (the records and both matrices, n x m, row = site) and
// writes (the evaluation fields of the records).
struct OptSiteData {
    int32_t n = 0, m = 0;
    OptSiteSiteData *sites = nullptr;
    OptSiteUserData *users = nullptr;
    const int32_t *time = nullptr;  // tenths of a second, -1 unreached
    const int32_t *dist = nullptr;  // metres, -1 unreached
    WeqCommonIndex *sort = nullptr; // m + 2 items for the capacity pass
};

// The selection settings of the parameter block.
struct OptSiteRules {
    int32_t r = 1;             // sites to select
    double deviation = 0.0;    // allowed shortfall of covered weight, a fraction
    bool byTime = true;        // nearest site and ton-km by time (else by distance)
    bool ranges = false;       // the site range column is on
    bool rangeByTime = true;   // ranges are times (else distances)
    bool capacities = false;   // the site capacity column is on
    static OptSiteRules Of(const OptSiteParam &param);
};

// Shown every 1000 combinations: the count so far (as the dialog shows it) and the
// total; false stops STEP 2 ("Teminated by User, at STEP 2 : %d / %d").
using Step2Progress = std::function<bool(int32_t counter, int32_t total)>;

// What STEP 2 chose.
struct Step2Result {
    std::vector<uint8_t> chosen;  // n + 2 flags, flag s + 1 for site s; all 0 when nothing was evaluated
    double weight = 0.0;          // covered weight of the chosen combination
    double tonKm = 0.0;           // its ton-km (the largest double when nothing was evaluated)
    int64_t evaluated = 0;        // combinations assigned and compared
};

// STEP 2 into `result`. 1, or 0 with the 512-byte message set (bad counts, no
// memory, cancelled).
int32_t CalcCombination(const OptSiteData &data, const OptSiteRules &rules, const Step2Progress &progress,
                        char *message, Step2Result *result);

// Assigns the users to the chosen selection and fills each site's user count,
// weight and ton-km.
void SetBestCombination(const OptSiteData &data, const OptSiteRules &rules, const uint8_t *chosen);

// The ton-km of a user at a time (tenths of a second) or a distance (metres).
inline double TonKm(int32_t value, double weight, bool by_time) {
    return by_time ? value * weight / 600 : value * weight / 1000;
}

namespace literal {

// STEP 2 as defined: every combination of r of the n sites in lexicographic order,
// one flag per site, those lacking a fixed site skipped, each evaluated by the
// assignment below. Same results as kvr::anl::CalcCombination.
int32_t CalcCombination(const OptSiteData &data, const OptSiteRules &rules, const Step2Progress &progress,
                        char *message, Step2Result *result);

// The assignment of the users to the selected sites (flag s + 1 for site s):
// nearest passes and, with capacities, capacity passes until none refuses a user.
void AssignUsers(const OptSiteData &data, const OptSiteRules &rules, const uint8_t *flags);

}  // namespace literal

}  // namespace kvr::anl
