// The optimal site's combinations: the exact count (a table, and Pascal's
// triangle), the confirmation's checks and summary, and STEP 2 against its
// literal form on random matrices (ranges, capacities, deviations, fixed sites,
// ties): the same sites, bit-identical totals, the same records afterwards.
#include "analyses/opt_site_combination.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/ui_driver.h"
#include "testing/temp_folders.h"

namespace kvr::anl {
namespace {

// Wraps each test in temporary folders and clears the UI test driver on both sides, so message
// boxes, their journal and queued answers never carry over from one test to the next.
class OptSiteCombination : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        plat::uitest::Reset();
    }
    void TearDown() override {
        plat::uitest::Reset();
        TempFoldersTest::TearDown();
    }
    // Concatenates every file in the Velmoran folder; with the error_code form, a folder that does
    // not exist yet leaves the iterator at its end and gives empty text instead of throwing.
    std::string VelmoranLog() const {
        std::string text;
        std::error_code ignored;
        for (const auto &entry : std::filesystem::directory_iterator(CompanyLocal() + "/Velmoran", ignored))
            text += weq::test::ReadAll(entry.path().string());
        return text;
    }
};

// Each case checks the count and, where a line is given, that the log holds it. Example: (5, 2)
// gives 5 * 4 = 20 over 2! = 2, so 10. For (65536, 65534), r becomes 2, giving 65536 * 65535 =
// 4294901760 over 2, which is 2147450880, just below 2147483647. Over-cap lines are matched only
// up to "= ".
TEST_F(OptSiteCombination, CountTable) {
    struct Case {
        int32_t n, r, count;
        const char *line;  // nullptr: no line
    };
    const Case cases[] = {
        {5, 2, 10, "Combi( 5, 2 ) : 10 = 20 / 2"},
        {10, 4, 210, "Combi( 10, 4 ) : 210 = 5040 / 24"},
        {5, 5, 1, nullptr},
        {5, 1, 5, nullptr},
        {3, 4, -1, nullptr},
        {0, 0, -1, nullptr},
        {5, 0, -1, nullptr},
        // Below the cap although the numerator passes 64 bits.
        {30, 15, 155117520, "Combi( 30, 15 ) : 155117520 = 202843204931727360000 / 1307674368000"},
        {33, 16, 1166803110, nullptr},
        {34, 17, -1, "Combi( 34, 17 ) : 2333606220 = "},
        {40, 20, -1, "Combi( 40, 20 ) : 137846528820 = "},
        {1000, 3, 166167000, "Combi( 1000, 3 ) : 166167000 = 997002000 / 6"},
        {2000, 1000, -1, nullptr},  // the numerator passes 128 bits: over the cap
        // r taken as n - r when 2r passes n, also where 2r passes 32 bits.
        {2147483646, 2147483645, 2147483646, "Combi( 2147483646, 2147483645 ) : 2147483646 = 2147483646 / 1"},
        {2147483647, 2147483646, -1, "Combi( 2147483647, 2147483646 ) : 2147483647 = 2147483647 / 1"},
        {65536, 65534, 2147450880, "Combi( 65536, 65534 ) : 2147450880 = 4294901760 / 2"},
    };
    // The log only grows across the loop, so a case's line may sit beside earlier cases' lines;
    // each expected line is distinct, so a match still belongs to its own case.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << ", " << c.r);
        EXPECT_EQ(CountCombination(c.n, c.r), c.count);
        if (c.line != nullptr) {
            EXPECT_NE(VelmoranLog().find(c.line), std::string::npos) << VelmoranLog();
        }
    }
    // Run after all cases, so these show that neither n = r nor r = 1 wrote a line at any point.
    EXPECT_EQ(VelmoranLog().find("Combi( 5, 5 )"), std::string::npos);
    EXPECT_EQ(VelmoranLog().find("Combi( 5, 1 )"), std::string::npos);
}

// Builds Pascal's triangle up to n = 70 in 64 bits and compares every n and r from 1 against the
// count.
TEST_F(OptSiteCombination, CountIsPascalsTriangleBelowTheCap) {
    std::vector<std::vector<uint64_t>> pascal(71);
    for (int32_t n = 0; n <= 70; ++n) {
        pascal[n].assign(n + 1, 1);
        for (int32_t r = 1; r < n; ++r) {
            const uint64_t a = pascal[n - 1][r - 1], b = pascal[n - 1][r];
            // Once either parent reaches 0x7FFFFFFF, the true sum is at least that, so saturating
            // keeps the answer "over the cap" exact without overflowing 64 bits.
            pascal[n][r] = (a >= 0x7FFFFFFF || b >= 0x7FFFFFFF) ? 0x7FFFFFFF : a + b;  // held at the cap
        }
    }
    for (int32_t n = 1; n <= 70; ++n)
        for (int32_t r = 1; r <= n; ++r) {
            const uint64_t exact = pascal[n][r];
            // Example: (34, 17) = 2333606220 exceeds 2147483647, so -1 is expected.
            EXPECT_EQ(CountCombination(n, r), exact < 0x7FFFFFFF ? static_cast<int32_t>(exact) : -1) << n << ", " << r;
        }
}

// The cases follow the order of the checks. (5, -1, 3) reaches the negative-fixed check only after
// fixed > r passes, and (40, 0, 20) fails on the count alone. The summary cases show the evaluated
// count: 10 sites with 2 fixed and r = 4 leave 2 of 8 free sites, so (8 choose 2) = 28.
TEST_F(OptSiteCombination, VerifyChecksInOrderThenAsks) {
    struct Case {
        int32_t sites, fixed, r, users;
        int answer;
        int32_t result;
        const char *text;  // a part of the box text
        UINT style;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, "拠点候補の数（ 0 ）または選択する拠点の数（ 0 ）が少なすぎます。", plat::MB_ICONEXCLAMATION},
        {5, 0, 6, 0, 0, 0, "選択する拠点の数（ 6 ）が拠点候補の数（ 5 ）を超えています。", plat::MB_ICONEXCLAMATION},
        {5, 4, 3, 0, 0, 0, "固定拠点の数（ 4 )が選択する拠点の数（ 3 ）を超えています。", plat::MB_ICONEXCLAMATION},
        {5, -1, 3, 9, 0, 0, "固定拠点の数（ -1 ）が少なすぎます。", plat::MB_ICONEXCLAMATION},
        {5, INT32_MIN, 3, 9, 0, 0, "固定拠点の数（ -2147483648 ）が少なすぎます。", plat::MB_ICONEXCLAMATION},
        {5, 1, 3, 0, 0, 0, "納品先の数（ 0 ）が少なすぎます。", plat::MB_ICONEXCLAMATION},
        {40, 0, 20, 9, 0, 0, "計算する組み合わせの数が多過ぎます（最大２０億まで）。\r\n拠点候補の数 = 40  選択する拠点の数 = 20",
         plat::MB_ICONEXCLAMATION},
        // 10 sites, 2 fixed, r = 4: (8 choose 2) combinations are evaluated.
        {10, 2, 4, 7, plat::IDOK, 1,
         "最適拠点選択計算を実行します。\r\n\r\n拠点候補の数 =  10（うち固定 =  2 ）  選択する拠点の数 =  4\r\n"
         "納品先の数 =  7\r\n\r\n距離計算回数 =  10\r\n組み合わせ計算数 =   28",
         plat::MB_OKCANCEL | plat::MB_ICONINFORMATION},
        {1000, 0, 3, 12345, plat::IDCANCEL, 0, "納品先の数 = 12,345\r\n\r\n距離計算回数 = 1,000\r\n組み合わせ計算数 = 166,167,000",
         plat::MB_OKCANCEL | plat::MB_ICONINFORMATION},
        {6, 6, 6, 1, plat::IDOK, 1, "組み合わせ計算数 =   1", plat::MB_OKCANCEL | plat::MB_ICONINFORMATION},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        plat::uitest::Reset();
        // An answer is queued only for cases that reach the summary; the failed checks show a box
        // that needs none.
        if (c.answer != 0) plat::uitest::AnswerMessageBoxes({c.answer});
        EXPECT_EQ(VerifyCombination(nullptr, c.sites, c.fixed, c.r, c.users), c.result);
        const auto boxes = plat::uitest::MessageBoxJournal();
        // Exactly one box per call: a failing check returns before the summary is shown.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(c.text), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].caption, "最適拠点選択計算");
        EXPECT_EQ(boxes[0].style, c.style);
    }
}

// A random instance: n sites, m users, cells from a small range (ties) with some
// unreached ones, ranges and capacities, some sites fixed.
struct Instance {
    std::vector<OptSiteSiteData> sites;
    std::vector<OptSiteUserData> users;
    std::vector<int32_t> time, dist;
    std::vector<WeqCommonIndex> sort;
    // The returned pointers point into this Instance's vectors, so the Instance must outlive the
    // data and keep its sizes. Each call reassigns the m + 2 sort items as zeroed values, so every
    // run starts from a fresh buffer.
    OptSiteData Data() {
        OptSiteData data;
        data.n = static_cast<int32_t>(sites.size());
        data.m = static_cast<int32_t>(users.size());
        data.sites = sites.data();
        data.users = users.data();
        data.time = time.data();
        data.dist = dist.data();
        sort.assign(users.size() + 2, WeqCommonIndex{});
        data.sort = sort.data();
        return data;
    }
};

// Capacities fall in 2..13 and ranges in 0.4..0.99 of spread. Fixed sites land at (7k + 3) mod n,
// so two requested fixed sites can fall on one site: n = 7 gives 3 both times.
Instance RandomInstance(std::mt19937 &rng, int32_t n, int32_t m, int32_t fixed, int32_t spread, bool distinct_weights) {
    Instance in;
    in.sites.assign(n, OptSiteSiteData{});
    in.users.assign(m, OptSiteUserData{});
    std::uniform_int_distribution<int32_t> cell(0, spread), pct(0, 99);
    for (int32_t s = 0; s < n; ++s) {
        in.sites[s].dCapacity = 2.0 + pct(rng) % 12;
        in.sites[s].dRange = spread * (0.4 + 0.01 * pct(rng));
    }
    for (int32_t k = 0; k < fixed; ++k) in.sites[(k * 7 + 3) % n].bFixed = 1;
    // Without distinct weights, only 1.0, 1.25 and 1.5 occur, which produces ties in covered
    // weight.
    for (int32_t u = 0; u < m; ++u) in.users[u].dWeight = distinct_weights ? 0.5 + u * 0.37 : 1.0 + pct(rng) % 3 * 0.25;
    for (int32_t c = 0; c < n * m; ++c) {
        // About 8% of cells are unreached, and then both matrices hold -1 for that cell.
        const bool unreached = pct(rng) < 8;
        in.time.push_back(unreached ? -1 : cell(rng) * 10);
        // Distance reuses the fresh time as a small offset, so distance order differs from time
        // order without breaking ties entirely.
        in.dist.push_back(unreached ? -1 : cell(rng) * 30 + in.time.back() % 7);
    }
    return in;
}

// For 120 rounds, this varies n over 3..10, m over 5..24, r, fixed sites, deviation, metric,
// ranges and capacities by the round's residues. It runs both forms on identical copies and
// compares their choices, bit patterns of the totals, counts and the records after
// SetBestCombination.
TEST_F(OptSiteCombination, Step2IsTheLiteralChoice) {
    std::mt19937 rng(20261213);
    int cases = 0;
    for (int32_t round = 0; round < 120; ++round) {
        const int32_t n = 3 + round % 8, m = 5 + (round * 7) % 20;
        // Since round % n is at most n - 1, r never exceeds n or 4. Example: round 10 gives n = 5
        // and r = 1 + 0 = 1.
        const int32_t r = 1 + round % n % 4;
        const int32_t fixed = round % 5 == 0 ? 0 : (round / 3) % 3;
        OptSiteRules rules;
        rules.r = r;
        rules.deviation = round % 2 ? 0.1 : 0.0;
        rules.byTime = round % 3 != 0;
        rules.ranges = round % 4 < 2;
        rules.rangeByTime = round % 8 < 4;
        rules.capacities = round % 6 >= 3;
        // Capacities sort by time or distance: keep the keys apart there.
        Instance fast = RandomInstance(rng, n, m, fixed, rules.capacities ? 4000 : 6, rules.capacities);
        // Copied before either run, so both forms start from the same records and neither sees the
        // other's writes.
        Instance slow = fast;
        SCOPED_TRACE(testing::Message() << "round " << round << " n " << n << " m " << m << " r " << r << " fixed "
                                        << fixed << (rules.capacities ? " capacities" : "")
                                        << (rules.ranges ? " ranges" : ""));
        char message[512] = {};
        Step2Result a, b;
        OptSiteData fast_data = fast.Data(), slow_data = slow.Data();
        ASSERT_EQ(CalcCombination(fast_data, rules, nullptr, message, &a), 1) << message;
        ASSERT_EQ(literal::CalcCombination(slow_data, rules, nullptr, message, &b), 1) << message;
        EXPECT_EQ(a.chosen, b.chosen);
        // memcmp demands the same bits, not equality within a tolerance, since both forms sum in
        // user order.
        EXPECT_EQ(std::memcmp(&a.weight, &b.weight, sizeof(double)), 0) << a.weight << " " << b.weight;
        EXPECT_EQ(std::memcmp(&a.tonKm, &b.tonKm, sizeof(double)), 0) << a.tonKm << " " << b.tonKm;
        EXPECT_EQ(a.evaluated, b.evaluated);
        SetBestCombination(fast_data, rules, a.chosen.data());
        SetBestCombination(slow_data, rules, b.chosen.data());
        EXPECT_EQ(std::memcmp(fast.sites.data(), slow.sites.data(), n * sizeof(OptSiteSiteData)), 0);
        EXPECT_EQ(std::memcmp(fast.users.data(), slow.users.data(), m * sizeof(OptSiteUserData)), 0);
        ++cases;
    }
    // Confirms that the loop ran at all.
    EXPECT_GT(cases, 0);
}

// A site of capacity 10 with users of 6, 6 and 3, nearest first: the first 6 is
// settled, the second refused (the site is full), the 3 still settled; the
// refused user goes to the other site.
TEST_F(OptSiteCombination, CapacityPassWalksTheWholeList) {
    Instance in;
    in.sites.assign(2, OptSiteSiteData{});
    in.sites[0].dCapacity = 10;
    in.sites[1].dCapacity = 100;
    in.users.assign(3, OptSiteUserData{});
    const double weights[] = {6, 6, 3};
    for (int32_t u = 0; u < 3; ++u) in.users[u].dWeight = weights[u];
    in.time = {100, 200, 300, 900, 800, 700};
    in.dist = {1000, 2000, 3000, 9000, 8000, 7000};
    OptSiteData data = in.Data();
    OptSiteRules rules;
    rules.r = 2;
    rules.capacities = true;
    // Flags are n + 2 long with flag s + 1 for site s, so this selects sites 0 and 1.
    const uint8_t both[] = {0, 1, 1, 0};
    SetBestCombination(data, rules, both);
    EXPECT_EQ(in.users[0].nSite, 0);
    EXPECT_EQ(in.users[1].nSite, 1);
    EXPECT_EQ(in.users[1].nTime, 800);
    EXPECT_EQ(in.users[2].nSite, 0);
    EXPECT_EQ(in.sites[0].nUsers, 2);
    EXPECT_EQ(in.sites[0].dWeight, 9.0);
    // With byTime defaulting to true, site 0 holds users 0 and 2: 6 * 100 / 600 + 3 * 300 / 600 =
    // 1 + 1.5 = 2.5.
    EXPECT_EQ(in.sites[0].dTonKm, 6 * 100 / 600.0 + 3 * 300 / 600.0);
    EXPECT_EQ(in.sites[1].nUsers, 1);
    // Only site 0: the second 6 stays without a site.
    const uint8_t first[] = {0, 1, 0, 0};
    // Reusing the same records shows the assignment is rewritten rather than added to: user 1
    // loses site 1, and site 0 stays at 2 users.
    SetBestCombination(data, rules, first);
    EXPECT_EQ(in.users[1].nSite, -1);
    EXPECT_EQ(in.users[1].nTime, 0x7FFFFFFF);
    EXPECT_EQ(in.users[1].dTonKm, 0.0);
    EXPECT_EQ(in.sites[0].nUsers, 2);
}

// Equal covered weight: the lower ton-km wins, the earlier on a full tie; with a
// deviation a combination covering less weight but within it wins on ton-km.
TEST_F(OptSiteCombination, ChoiceRule) {
    struct Case {
        const char *what;
        std::vector<int32_t> time;  // 3 sites x 2 users
        double deviation;
        std::vector<uint8_t> chosen;
    };
    const Case cases[] = {
        {"lower ton-km", {10, 10, 5, 5, 8, 8}, 0.0, {0, 0, 1, 0, 0}},
        {"full tie: the first", {5, 5, 5, 5, 5, 5}, 0.0, {0, 1, 0, 0, 0}},
        {"within the deviation", {10, 10, -1, 1, 50, 50}, 0.6, {0, 0, 1, 0, 0}},
        {"beyond the deviation", {10, 10, -1, 1, 50, 50}, 0.3, {0, 1, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Instance in;
        in.sites.assign(3, OptSiteSiteData{});
        in.users.assign(2, OptSiteUserData{});
        in.users[0].dWeight = 1;
        in.users[1].dWeight = 1.5;
        in.time = c.time;
        in.dist = c.time;
        OptSiteRules rules;
        rules.r = 1;
        rules.deviation = c.deviation;
        char message[512] = {};
        for (const bool fast : {true, false}) {
            Step2Result result;
            OptSiteData data = in.Data();
            // Both forms run on fresh data for each case, so one run's sort buffer cannot affect
            // the other.
            ASSERT_EQ((fast ? CalcCombination : literal::CalcCombination)(data, rules, nullptr, message, &result), 1);
            EXPECT_EQ(result.chosen, c.chosen) << (fast ? "fast" : "literal");
        }
    }
}

TEST_F(OptSiteCombination, FixedSitesProgressAndCancel) {
    std::mt19937 rng(5);
    // 16 sites, 1 fixed, r = 5: (15 choose 4) = 1365 combinations hold the fixed one.
    Instance in = RandomInstance(rng, 16, 6, 1, 50, false);
    OptSiteRules rules;
    rules.r = 5;
    std::vector<std::pair<int32_t, int32_t>> shown;
    auto record = [&](int32_t counter, int32_t total) {
        shown.push_back({counter, total});
        return true;
    };
    char message[512] = {};
    Step2Result result;
    OptSiteData data = in.Data();
    ASSERT_EQ(CalcCombination(data, rules, record, message, &result), 1);
    EXPECT_EQ(result.evaluated, 1365);
    // Progress is reported only at multiples of 1000, so 1365 combinations give exactly one
    // report.
    EXPECT_EQ(shown, (std::vector<std::pair<int32_t, int32_t>>{{1000, 1365}}));
    // The single fixed site is site 3, whose flag sits at index 4.
    EXPECT_EQ(result.chosen[(0 * 7 + 3) % 16 + 1], 1);
    // Cancel at the report.
    ASSERT_EQ(CalcCombination(data, rules, [](int32_t, int32_t) { return false; }, message, &result), 0);
    EXPECT_STREQ(message, "Teminated by User, at STEP 2 : 1000 / 1365");
    // More fixed sites than r: nothing is evaluated and no user gets a site.
    Instance over = RandomInstance(rng, 6, 4, 3, 50, false);
    rules.r = 2;
    OptSiteData over_data = over.Data();
    ASSERT_EQ(CalcCombination(over_data, rules, nullptr, message, &result), 1);
    EXPECT_EQ(result.evaluated, 0);
    // Nothing is evaluated, so all n + 2 = 8 flags stay 0.
    EXPECT_EQ(result.chosen, std::vector<uint8_t>(8, 0));
    SetBestCombination(over_data, rules, result.chosen.data());
    for (const OptSiteUserData &user : over.users) EXPECT_EQ(user.nSite, -1);
    // Bad counts.
    rules.r = 7;
    EXPECT_EQ(CalcCombination(over_data, rules, nullptr, message, &result), 0);
    EXPECT_STREQ(message, "Invalid number of sites : n=6, r=7");
    EXPECT_EQ(literal::CalcCombination(over_data, rules, nullptr, message, &result), 0);
}

}  // namespace
}  // namespace kvr::anl
