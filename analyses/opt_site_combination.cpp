#include "analyses/opt_site_combination.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include "KVRDIS40.h"
#include "analyses/batch_frame.h"
#include "platform/ui.h"
#include "platform/ui_dialogs.h"
#include "utility/index_search.h"
#include "utility/logs.h"
#include "utility/number_text.h"
#include "utility/page_alloc.h"

namespace kvr::anl {
namespace {

constexpr char kCaption[] = "最適拠点選択計算";
constexpr int32_t kCap = 0x7FFFFFFF;
constexpr int32_t kNever = INT32_MAX;  // a cell that never takes a user

void LogLine(const std::string &text) { weq::SaveLocalLog("Velmoran", text.c_str()); }

std::string Decimal(unsigned __int128 value) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    return digits;
}

void ResetUser(OptSiteUserData &user) {
    user.bAssigned = 0;
    user.bSettled = 0;
    user.nSite = -1;
    user.nTime = kOptSiteNoValue;
    user.nDist = kOptSiteNoValue;
    user.dTonKm = 0.0;
}

void ResetSite(OptSiteSiteData &site) {
    site.bFull = 0;
    site.nUsers = 0;
    site.dWeight = 0.0;
    site.dTonKm = 0.0;
}

// Every user not settled takes the selected site (not full, in index order) that
// is strictly nearer than its current one, within range.
void NearestPass(const OptSiteData &data, const OptSiteRules &rules, const int32_t *selected, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        const int32_t s = selected[k];
        const OptSiteSiteData &site = data.sites[s];
        if (site.bFull) continue;
        const int32_t *times = data.time + static_cast<int64_t>(s) * data.m;
        const int32_t *dists = data.dist + static_cast<int64_t>(s) * data.m;
        for (int32_t u = 0; u < data.m; ++u) {
            OptSiteUserData &user = data.users[u];
            if (user.bSettled) continue;
            const int32_t t = times[u], d = dists[u];
            if (t < 0 || d < 0) continue;
            if (rules.ranges && (rules.rangeByTime ? t : d) > site.dRange) continue;
            if (rules.byTime ? !(t < user.nTime) : !(d < user.nDist)) continue;
            user.bAssigned = 1;
            user.nSite = s;
            user.nTime = t;
            user.nDist = d;
            user.dTonKm = TonKm(rules.byTime ? t : d, user.dWeight, rules.byTime);
        }
    }
}

// Each selected site not full settles its users nearest first while its capacity
// holds; a user that does not fit is unassigned and the site is full. The number
// of users unassigned.
int32_t CapacityPass(const OptSiteData &data, const OptSiteRules &rules, const int32_t *selected, int32_t count) {
    int32_t refused = 0;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t s = selected[k];
        OptSiteSiteData &site = data.sites[s];
        if (site.bFull) continue;
        int32_t gathered = 0;
        for (int32_t u = 0; u < data.m; ++u) {
            const OptSiteUserData &user = data.users[u];
            if (user.nSite != s) continue;
            data.sort[gathered].dKey = rules.byTime ? user.nTime : user.nDist;
            data.sort[gathered].lnItem = u;
            ++gathered;
        }
        if (gathered >= 2) weq::SortCommonIndex(gathered, data.sort);
        double load = 0.0;
        for (int32_t g = 0; g < gathered; ++g) {
            OptSiteUserData &user = data.users[data.sort[g].lnItem];
            if (site.dCapacity >= load + user.dWeight) {
                user.bSettled = 1;
                load += user.dWeight;
            } else {
                site.bFull = 1;
                ResetUser(user);
                ++refused;
            }
        }
    }
    return refused;
}

// The assignment over the selected sites in index order; resets the users and the
// selected sites first.
void AssignSelected(const OptSiteData &data, const OptSiteRules &rules, const int32_t *selected, int32_t count) {
    for (int32_t k = 0; k < count; ++k) ResetSite(data.sites[selected[k]]);
    for (int32_t u = 0; u < data.m; ++u) ResetUser(data.users[u]);
    NearestPass(data, rules, selected, count);
    if (!rules.capacities) return;
    while (CapacityPass(data, rules, selected, count) > 0) NearestPass(data, rules, selected, count);
}

constexpr int32_t kBatch = 4;

// Selections by bit masks, so that random data costs no mispredicted branches
// (the bits of 0.0 are all zero).
inline uint64_t Bits(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}
inline double Double(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}
inline uint64_t Mask(bool on) { return 0 - static_cast<uint64_t>(on); }

// Covered weight and ton-km of kBatch combinations that differ only in their last
// site: each user takes the last site's offer when it is strictly less than the
// rest's (top), each sum in user order (adding 0.0 for a user without a site
// leaves it unchanged). Four sums side by side keep the additions from waiting on
// one another.
void SumBatch(int32_t m, const int32_t *top_key, const double *top_ton, const double *weight,
              const int32_t *const *offer, const double *const *offer_ton, double *w, double *t) {
    static_assert(kBatch == 4);
    double w0 = 0.0, w1 = 0.0, w2 = 0.0, w3 = 0.0, t0 = 0.0, t1 = 0.0, t2 = 0.0, t3 = 0.0;
    const int32_t *o0 = offer[0], *o1 = offer[1], *o2 = offer[2], *o3 = offer[3];
    const double *n0 = offer_ton[0], *n1 = offer_ton[1], *n2 = offer_ton[2], *n3 = offer_ton[3];
    for (int32_t u = 0; u < m; ++u) {
        const int32_t here = top_key[u];
        const uint64_t here_ton = Bits(top_ton[u]), wu = Bits(weight[u]);
        const uint64_t covered = Mask(here != kNever);
        const uint64_t take0 = Mask(o0[u] < here), take1 = Mask(o1[u] < here), take2 = Mask(o2[u] < here),
                       take3 = Mask(o3[u] < here);
        w0 += Double(wu & (take0 | covered));
        w1 += Double(wu & (take1 | covered));
        w2 += Double(wu & (take2 | covered));
        w3 += Double(wu & (take3 | covered));
        t0 += Double((Bits(n0[u]) & take0) | (here_ton & ~take0));
        t1 += Double((Bits(n1[u]) & take1) | (here_ton & ~take1));
        t2 += Double((Bits(n2[u]) & take2) | (here_ton & ~take2));
        t3 += Double((Bits(n3[u]) & take3) | (here_ton & ~take3));
    }
    w[0] = w0, w[1] = w1, w[2] = w2, w[3] = w3;
    t[0] = t0, t[1] = t1, t[2] = t2, t[3] = t3;
}

// The rule of choice, applied in generation order.
struct Choice {
    double best = 0.0;        // largest covered weight so far
    double chosenW = 0.0;     // covered weight of the chosen combination
    double chosenT = DBL_MAX; // its ton-km
    bool Offer(double w, double t, double deviation) {
        if (w > best) best = w;
        const double threshold = (1 - deviation) * best;
        if (threshold > chosenW || (chosenT > t && w >= threshold)) {
            chosenW = w;
            chosenT = t;
            return true;
        }
        return false;
    }
};

// The generation counters: low runs 1 .. 1,000,000,000, then high goes up.
struct Counter {
    int32_t high = 0, low = 0;
    void Step() {
        if (++low > 1000000000) {
            ++high;
            low = 1;
        }
    }
};

bool CheckCounts(const OptSiteData &data, const OptSiteRules &rules, char *message) {
    if (data.n < 1 || rules.r < 1 || data.n < rules.r) {
        analyses::SetBatchMessage(message, "Invalid number of sites : n=%d, r=%d", data.n, rules.r);
        return false;
    }
    return true;
}

bool Report(const Step2Progress &progress, const Counter &counter, int32_t total, char *message) {
    if (counter.low % 1000 != 0 || !progress || progress(counter.low, total)) return true;
    analyses::SetBatchMessage(message, "Teminated by User, at STEP 2 : %d / %d", counter.low, total);
    return false;
}

}  // namespace

OptSiteRules OptSiteRules::Of(const OptSiteParam &param) {
    OptSiteRules rules;
    rules.r = param.nNumOptSite;
    rules.deviation = param.dMaxDeviation;
    rules.byTime = param.nTonKmType == 1;
    rules.ranges = param.nSiteRangeCol != 0;
    rules.rangeByTime = param.nSiteRangeUnit == 1;
    rules.capacities = param.nSiteWeightCol != 0;
    return rules;
}

int32_t CountCombination(int32_t n, int32_t r) {
    if (n < 1 || r < 1 || n < r) return -1;
    if (n == r) return 1;
    if (r == 1) return n;
    const int32_t k = 2 * static_cast<int64_t>(r) > n ? n - r : r;
    // Every count below the cap has k <= 16, so its numerator stays far below 2^128;
    // a product that would not fit belongs to a count over the cap.
    const unsigned __int128 limit = ~static_cast<unsigned __int128>(0);
    unsigned __int128 numerator = 1, denominator = 1;
    for (int32_t i = 0; i < k; ++i) {
        const auto factor = static_cast<unsigned __int128>(n - i);
        if (limit / factor < numerator) return -1;
        numerator *= factor;
        denominator *= static_cast<unsigned __int128>(i + 1);
    }
    const unsigned __int128 count = numerator / denominator;
    LogLine("Combi( " + std::to_string(n) + ", " + std::to_string(r) + " ) : " + Decimal(count) + " = " +
                  Decimal(numerator) + " / " + Decimal(denominator));
    return count < static_cast<unsigned __int128>(kCap) ? static_cast<int32_t>(count) : -1;
}

int32_t CombinationsToEvaluate(int32_t sites, int32_t fixed, int32_t r) {
    if (fixed < 0 || fixed > r) return -1;
    if (sites == fixed || r == fixed) return 1;
    return CountCombination(sites - fixed, r - fixed);
}

int32_t VerifyCombination(HWND owner, int32_t sites, int32_t fixed, int32_t r, int32_t users) {
    char text[512];
    auto refuse = [&]() {
        plat::MessageBox(owner, text, kCaption, plat::MB_OK | plat::MB_ICONEXCLAMATION);
        return 0;
    };
    if (sites < 1 || r < 1) {
        std::snprintf(text, sizeof text, "拠点候補の数（ %d ）または選択する拠点の数（ %d ）が少なすぎます。", sites, r);
        return refuse();
    }
    if (r > sites) {
        std::snprintf(text, sizeof text, "選択する拠点の数（ %d ）が拠点候補の数（ %d ）を超えています。", r, sites);
        return refuse();
    }
    if (fixed > r) {
        std::snprintf(text, sizeof text, "固定拠点の数（ %d )が選択する拠点の数（ %d ）を超えています。", fixed, r);
        return refuse();
    }
    if (fixed < 0) {
        std::snprintf(text, sizeof text, "固定拠点の数（ %d ）が少なすぎます。", fixed);
        return refuse();
    }
    if (users < 1) {
        std::snprintf(text, sizeof text, "納品先の数（ %d ）が少なすぎます。", users);
        return refuse();
    }
    const int32_t count = CombinationsToEvaluate(sites, fixed, r);
    if (count < 0) {
        std::snprintf(text, sizeof text,
                      "計算する組み合わせの数が多過ぎます（最大２０億まで）。\r\n拠点候補の数 = %d  選択する拠点の数 = %d",
                      sites, r);
        return refuse();
    }
    std::snprintf(text, sizeof text,
                  "最適拠点選択計算を実行します。\r\n\r\n拠点候補の数 =  %d（うち固定 =  %d ）  選択する拠点の数 =  %d\r\n"
                  "納品先の数 =  %d\r\n\r\n距離計算回数 =  %d\r\n組み合わせ計算数 =   %d",
                  sites, fixed, r, users, sites, count);
    const char *shown = weq::InsertDigitComma(text, static_cast<int32_t>(std::strlen(text)));
    const int answer = plat::MessageBox(owner, shown != nullptr ? shown : text, kCaption,
                                        plat::MB_OKCANCEL | plat::MB_ICONINFORMATION);
    return answer == plat::IDCANCEL ? 0 : 1;
}

int32_t CalcCombination(const OptSiteData &data, const OptSiteRules &rules, const Step2Progress &progress,
                        char *message, Step2Result *result) {
    if (!CheckCounts(data, rules, message)) return 0;
    const int32_t n = data.n, m = data.m, r = rules.r;
    *result = Step2Result{};
    result->chosen.assign(static_cast<size_t>(n) + 2, 0);
    result->tonKm = DBL_MAX;
    std::vector<int32_t> fixed, free;
    for (int32_t s = 0; s < n; ++s) (data.sites[s].bFixed ? fixed : free).push_back(s);
    const auto f = static_cast<int32_t>(fixed.size());
    const int32_t total = CombinationsToEvaluate(n, f, r);
    if (f > r) return 1;  // no combination holds every fixed site
    const int32_t k = r - f;
    const auto free_count = static_cast<int32_t>(free.size());

    // The picks among the free sites (indices into `free`), lexicographic.
    std::vector<int32_t> pick(static_cast<size_t>(k));
    for (int32_t i = 0; i < k; ++i) pick[i] = i;
    auto advance = [&]() -> int32_t {  // the first place that changed, -1 at the end
        int32_t i = k - 1;
        while (i >= 0 && pick[i] == free_count - k + i) --i;
        if (i < 0) return -1;
        ++pick[i];
        for (int32_t j = i + 1; j < k; ++j) pick[j] = pick[j - 1] + 1;
        return i;
    };
    std::vector<int32_t> chosen_free;
    bool any = false;
    Choice choice;
    Counter counter;

    weq::PageArray<int32_t> selected;
    if (!selected.Allocate(static_cast<uint64_t>(r) + 1)) {
        analyses::SetBatchMessage(message, "Can't allocate the memory for the combination flags : n=%d", n);
        return 0;
    }
    if (rules.capacities) {
        // The plain evaluation over the selected sites, merged in index order.
        for (;;) {
            counter.Step();
            if (!Report(progress, counter, total, message)) return 0;
            int32_t a = 0, b = 0, c = 0;
            while (a < f || b < k) {
                if (b >= k || (a < f && fixed[a] < free[pick[b]])) selected[c++] = fixed[a++];
                else selected[c++] = free[pick[b++]];
            }
            AssignSelected(data, rules, selected.get(), r);
            double w = 0.0, t = 0.0;
            for (int32_t u = 0; u < m; ++u) {
                if (!data.users[u].bAssigned) continue;
                w += data.users[u].dWeight;
                t += data.users[u].dTonKm;
            }
            ++result->evaluated;
            if (choice.Offer(w, t, rules.deviation)) {
                chosen_free.assign(pick.begin(), pick.end());
                any = true;
            }
            if (k == 0 || advance() < 0) break;
        }
    } else {
        // What site s offers user u: key[s][u] its time or distance (kNever: out of
        // range or unreached) and ton[s][u] the user's ton-km there (0 for kNever).
        // Level L holds each user's least key among the fixed sites and the first L
        // picks, with its ton-km. Which of two sites of equal key serves a user does
        // not change the totals (same key, same weight), so the fold keeps the least
        // key alone; the final assignment is made by the plain rules.
        const auto cells = static_cast<uint64_t>(n) * static_cast<uint64_t>(m);
        const auto levels = static_cast<uint64_t>(k > 0 ? k : 1) * static_cast<uint64_t>(m);
        weq::PageArray<int32_t> key, best_key;
        weq::PageArray<double> ton, best_ton, weight;
        if (!key.Allocate(cells) || !ton.Allocate(cells) || !best_key.Allocate(levels) || !best_ton.Allocate(levels) ||
            !weight.Allocate(static_cast<uint64_t>(m))) {
            analyses::SetBatchMessage(message, "Can't allocate the memory for the combination flags : n=%d", n);
            return 0;
        }
        for (int32_t u = 0; u < m; ++u) weight[u] = data.users[u].dWeight;
        // Rows of the sites that take part: the fixed ones, and the free ones when picked.
        std::vector<int32_t> rows = fixed;
        if (k > 0) rows.insert(rows.end(), free.begin(), free.end());
        for (int32_t s : rows) {
            const double range = data.sites[s].dRange;
            for (int32_t u = 0; u < m; ++u) {
                const uint64_t at = static_cast<uint64_t>(s) * m + u;
                const int32_t t = data.time[at], d = data.dist[at];
                const int32_t value = rules.byTime ? t : d;
                const bool in_range = !rules.ranges || !((rules.rangeByTime ? t : d) > range);
                const bool offered = t >= 0 && d >= 0 && in_range && value < kOptSiteNoValue;
                key[at] = offered ? value : kNever;
                ton[at] = offered ? TonKm(value, weight[u], rules.byTime) : 0.0;
            }
        }
        auto fold = [&](const int32_t *from_key, const double *from_ton, int32_t s, int32_t *to_key, double *to_ton) {
            const int32_t *offer = key.get() + static_cast<uint64_t>(s) * m;
            const double *offer_ton = ton.get() + static_cast<uint64_t>(s) * m;
            for (int32_t u = 0; u < m; ++u) {
                const bool take = offer[u] < from_key[u];
                to_key[u] = take ? offer[u] : from_key[u];
                to_ton[u] = take ? offer_ton[u] : from_ton[u];
            }
        };
        // Level 0: the fixed sites.
        for (int32_t u = 0; u < m; ++u) {
            best_key[u] = kNever;
            best_ton[u] = 0.0;
        }
        for (int32_t s : fixed) fold(best_key.get(), best_ton.get(), s, best_key.get(), best_ton.get());
        // Combinations that share all picks but the last share the top level: they
        // are summed side by side, kBatch at a time, each in user order, so that the
        // additions of one do not wait for those of another. Counting, progress and
        // the choice then take them one by one in generation order.
        int32_t valid = 0;  // levels 0 .. valid hold the current picks
        auto offer_one = [&](double w, double t) -> bool {
            counter.Step();
            if (!Report(progress, counter, total, message)) return false;
            ++result->evaluated;
            if (choice.Offer(w, t, rules.deviation)) {
                chosen_free.assign(pick.begin(), pick.end());
                any = true;
            }
            return true;
        };
        if (k == 0) {
            double w = 0.0, t = 0.0;
            for (int32_t u = 0; u < m; ++u) {
                w += best_key[u] != kNever ? weight[u] : 0.0;
                t += best_ton[u];
            }
            if (!offer_one(w, t)) return 0;
        }
        while (k > 0) {
            for (int32_t level = valid + 1; level < k; ++level) {
                const uint64_t from = static_cast<uint64_t>(level - 1) * m, to = static_cast<uint64_t>(level) * m;
                fold(best_key.get() + from, best_ton.get() + from, free[pick[level - 1]], best_key.get() + to,
                     best_ton.get() + to);
            }
            valid = k - 1;
            const uint64_t top = static_cast<uint64_t>(k - 1) * m;
            const int32_t *top_key = best_key.get() + top;
            const double *top_ton = best_ton.get() + top;
            // The last pick runs from where it stands to the last free site.
            for (int32_t first = pick[k - 1]; first < free_count; first += kBatch) {
                const int32_t count = std::min(kBatch, free_count - first);
                const int32_t *offer[kBatch];
                const double *offer_ton[kBatch];
                for (int32_t j = 0; j < kBatch; ++j) {
                    const uint64_t row = static_cast<uint64_t>(free[first + (j < count ? j : 0)]) * m;
                    offer[j] = key.get() + row;
                    offer_ton[j] = ton.get() + row;
                }
                double w[kBatch], t[kBatch];
                SumBatch(m, top_key, top_ton, weight.get(), offer, offer_ton, w, t);
                for (int32_t j = 0; j < count; ++j) {
                    pick[k - 1] = first + j;
                    if (!offer_one(w[j], t[j])) return 0;
                }
            }
            pick[k - 1] = free_count - 1;
            const int32_t changed = advance();
            if (changed < 0) break;
            valid = std::min(valid, changed);
        }
    }
    if (any) {
        for (int32_t s : fixed) result->chosen[s + 1] = 1;
        for (int32_t p : chosen_free) result->chosen[free[p] + 1] = 1;
    }
    result->weight = choice.chosenW;
    result->tonKm = choice.chosenT;
    return 1;
}

void SetBestCombination(const OptSiteData &data, const OptSiteRules &rules, const uint8_t *chosen) {
    literal::AssignUsers(data, rules, chosen);
    for (int32_t s = 0; s < data.n; ++s) ResetSite(data.sites[s]);
    for (int32_t u = 0; u < data.m; ++u) {
        const OptSiteUserData &user = data.users[u];
        if (user.nSite < 0) continue;
        OptSiteSiteData &site = data.sites[user.nSite];
        site.nUsers += 1;
        site.dWeight += user.dWeight;
        site.dTonKm += user.dTonKm;
    }
}

namespace literal {

void AssignUsers(const OptSiteData &data, const OptSiteRules &rules, const uint8_t *flags) {
    for (int32_t s = 0; s < data.n; ++s) ResetSite(data.sites[s]);
    std::vector<int32_t> selected;
    for (int32_t s = 0; s < data.n; ++s)
        if (flags[s + 1]) selected.push_back(s);
    AssignSelected(data, rules, selected.data(), static_cast<int32_t>(selected.size()));
}

int32_t CalcCombination(const OptSiteData &data, const OptSiteRules &rules, const Step2Progress &progress,
                        char *message, Step2Result *result) {
    if (!CheckCounts(data, rules, message)) return 0;
    const int32_t n = data.n, r = rules.r;
    const int32_t total = CountCombination(n, r);
    std::vector<uint8_t> flags(static_cast<size_t>(n) + 2, 0);
    *result = Step2Result{};
    result->chosen.assign(static_cast<size_t>(n) + 2, 0);
    Choice choice;
    Counter counter;
    bool failed = false;

    auto evaluate = [&]() {
        counter.Step();
        int32_t set = 0;
        for (int32_t s = 1; s <= n; ++s) set += flags[s] ? 1 : 0;
        if (set != r) {
            analyses::SetBatchMessage(message, "Error in Generate Combination, counter(%d,%d) : n=%d, r=%d : ctr=%d",
                                      counter.high, counter.low, n, r, set);
            LogLine(message);
            failed = true;
            return;
        }
        if (!Report(progress, counter, total, message)) {
            failed = true;
            return;
        }
        for (int32_t s = 0; s < n; ++s)
            if (data.sites[s].bFixed && !flags[s + 1]) return;
        AssignUsers(data, rules, flags.data());
        double w = 0.0, t = 0.0;
        for (int32_t u = 0; u < data.m; ++u) {
            if (!data.users[u].bAssigned) continue;
            w += data.users[u].dWeight;
            t += data.users[u].dTonKm;
        }
        ++result->evaluated;
        if (choice.Offer(w, t, rules.deviation)) std::copy(flags.begin(), flags.begin() + n + 1, result->chosen.begin());
    };
    // Position k (1 .. r) takes each index from the one after the previous position's.
    std::function<void(int32_t, int32_t)> generate = [&](int32_t k, int32_t start) {
        for (int32_t i = start; i <= n - r + k && !failed; ++i) {
            for (int32_t s = start; s <= n; ++s) flags[s] = 0;
            flags[i] = 1;
            if (k == r) evaluate();
            else generate(k + 1, i + 1);
        }
    };
    generate(1, 1);
    result->weight = choice.chosenW;
    result->tonKm = choice.chosenT;
    return failed ? 0 : 1;
}

}  // namespace literal

}  // namespace kvr::anl
