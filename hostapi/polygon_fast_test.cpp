// The fast kernels against the literal ones: identical output on random and
// adversarial point sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hostapi/polygon_core.h"
#include "platform/ini.h"
#include "testing/polygon_oracles.h"
#include "testing/temp_folders.h"

namespace kvr {
namespace {

using test::Cloud;

const Cloud kAllClouds[] = {Cloud::kUniform, Cloud::kDisc,   Cloud::kClusters, Cloud::kGrid,
                            Cloud::kDuplicates, Cloud::kCircle, Cloud::kHullRuns};

// Whether two coordinate arrays hold the same bits (a NaN equals itself).
bool SameBits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Point sets carrying coordinates that are not finite or are far beyond any
// longitude and latitude (some of which the super polygon's rounding makes
// infinite): one bad coordinate at the first, a middle or the last point, in x
// or y, a few bad points, and every point scaled far out.
std::vector<std::pair<std::string, std::vector<double>>> NonFiniteAndHugeSets() {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const double values[] = {nan, -nan, inf, -inf, 1e305, -2e302, 1.7e302, 1e200, -1e12, 1e9, 1e6,
                             std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), 1e4, 1000, -180, 90};
    std::vector<std::pair<std::string, std::vector<double>>> sets;
    const std::vector<double> base = test::MakeCloud(Cloud::kDisc, 60, 31, 0.02);
    const size_t n = base.size() / 2;
    for (const double v : values) {
        char name[64];
        std::snprintf(name, sizeof name, "%g", v);
        for (const size_t at : {size_t{0}, n / 2, n - 1})
            for (int axis = 0; axis < 2; ++axis) {
                std::vector<double> xy = base;
                xy[2 * at + axis] = v;
                sets.emplace_back(std::string(name) + " at " + std::to_string(at) + (axis ? " y" : " x"), xy);
            }
        std::vector<double> several = base;
        for (size_t k = 1; k < n; k += 7) several[2 * k + k % 2] = k % 3 ? v : -v;
        sets.emplace_back(std::string(name) + " at every 7th", several);
        std::vector<double> both = base;
        both[2 * (n / 3)] = both[2 * (n / 3) + 1] = v;
        sets.emplace_back(std::string(name) + " both coordinates", both);
    }
    for (const double scale : {1e6, 1e12, 1e100, 1e301}) {
        std::vector<double> far = base;
        for (double &c : far) c *= scale;
        sets.emplace_back("scaled by " + std::to_string(scale), far);
    }
    return sets;
}

// Runs both hull walks on copies of xy; fails on the first difference.
void ExpectSameHull(const std::vector<double> &input, const std::string &what) {
    const int32_t n = static_cast<int32_t>(input.size() / 2);
    std::vector<double> a = input, b = input;
    std::vector<int32_t> out_a(static_cast<size_t>(n)), out_b(static_cast<size_t>(n));
    const int32_t m_a = PLGN_SUB_CalcConvexHull(n, a.data(), out_a.data(), PolygonKernel::kLiteral);
    const int32_t m_b = PLGN_SUB_CalcConvexHull(n, b.data(), out_b.data(), PolygonKernel::kFast);
    ASSERT_EQ(m_a, m_b) << what;
    out_a.resize(static_cast<size_t>(m_a));
    out_b.resize(static_cast<size_t>(m_b));
    ASSERT_EQ(out_a, out_b) << what;
    ASSERT_TRUE(SameBits(a, b)) << what;
}

TEST(FastHullTest, SameAsLiteralOnRandomSets) {
    std::mt19937_64 rng(77);
    for (Cloud kind : kAllClouds) {
        for (int s = 0; s < 400; ++s) {
            const int32_t n = 3 + static_cast<int32_t>(rng() % 400);
            const double size = s % 3 == 0 ? 0.0005 : s % 3 == 1 ? 0.05 : 2.0;
            std::vector<double> xy = test::MakeCloud(kind, n, 5000 + s, size);
            if (s % 2) test::RoundTo6(&xy);
            ExpectSameHull(xy, std::string(test::CloudName(kind)) + " seed " + std::to_string(s));
            if (HasFatalFailure()) return;
        }
    }
}

TEST(FastHullTest, SameAsLiteralOnAdversarialSets) {
    std::vector<std::vector<double>> sets;
    // Every point on a line, in both directions and at 45 degrees.
    for (int k = 0; k < 3; ++k) {
        std::vector<double> line;
        for (int i = 0; i < 50; ++i) {
            const double t = (i * 37 % 50) * 0.001;
            line.push_back(139.0 + (k == 1 ? 0.0 : t));
            line.push_back(35.0 + (k == 0 ? 0.0 : t));
        }
        sets.push_back(line);
    }
    // All points equal; two clusters of equal points.
    sets.push_back(std::vector<double>(40, 139.5));
    std::vector<double> two;
    for (int i = 0; i < 30; ++i) two.push_back(i % 2 ? 139.5 : 139.6), two.push_back(i % 2 ? 35.5 : 35.4);
    sets.push_back(two);
    // A square's sides carrying points in index orders that put near and far
    // collinear points first in turn, with points just inside the sides.
    std::vector<double> sides;
    for (int i = 0; i <= 20; ++i) {
        const double t = i / 20.0;
        const double pts[4][2] = {{t, 0}, {1, t}, {1 - t, 1}, {0, 1 - t}};
        for (const auto &p : pts) sides.push_back(139 + p[0] * 0.01), sides.push_back(35 + p[1] * 0.01);
        sides.push_back(139 + t * 0.01), sides.push_back(35 + 1e-9);
    }
    sets.push_back(sides);
    std::reverse(sides.begin(), sides.end());
    for (size_t i = 0; i + 1 < sides.size(); i += 2) std::swap(sides[i], sides[i + 1]);
    sets.push_back(sides);
    // Circles of vertices only, one exact and one rounded to 6 decimals.
    sets.push_back(test::MakeCloud(Cloud::kCircle, 3000, 1, 0.3));
    std::vector<double> rounded = test::MakeCloud(Cloud::kCircle, 3000, 2, 0.01);
    test::RoundTo6(&rounded);
    sets.push_back(rounded);
    // Large sets.
    sets.push_back(test::MakeCloud(Cloud::kUniform, 49999, 3));
    sets.push_back(test::MakeCloud(Cloud::kDisc, 50000, 4));
    sets.push_back(test::MakeCloud(Cloud::kGrid, 100000, 5));
    for (size_t k = 0; k < sets.size(); ++k) {
        ExpectSameHull(sets[k], "set " + std::to_string(k));
        if (HasFatalFailure()) return;
    }
}

TEST(FastHullTest, SameAsLiteralWithNonFiniteAndHugePoints) {
    for (const auto &[what, xy] : NonFiniteAndHugeSets()) {
        ExpectSameHull(xy, what);
        if (HasFatalFailure()) return;
    }
}

class FastSuperPolygonTest : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        ini_ = root_ + "/polygon.ini";
    }

    // The log lines of the call without their time stamps and memory figures.
    std::string TakeLog() {
        const std::string path = CompanyLocal() + "/Plgn/20171124.log";
        std::string text = weq::test::ReadAll(path);
        std::remove(path.c_str());
        std::string out;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (line.size() >= 22 && line.compare(0, 9, "20171124 ") == 0) line = line.substr(22);
            if (line.rfind(" Memory", 0) != 0) out += line + "\n";
            start = end + 2;
        }
        return out;
    }

    // Both kernels on copies of the set; with log, also their log lines.
    void ExpectSame(const std::vector<double> &input, int32_t level, bool log, const std::string &what) {
        plat::WritePrivateProfileString("SYSTEM", "LOG", log ? "1" : "0", ini_.c_str());
        const int32_t n = static_cast<int32_t>(input.size() / 2);
        std::vector<double> a = input, b = input;
        a.resize(a.size() + 2);
        b.resize(b.size() + 2);
        int32_t count_a = n, count_b = n;
        const int32_t result_a = CalcSuperPolygon(&count_a, a.data(), level, ini_.c_str(), PolygonKernel::kLiteral);
        const std::string log_a = log ? TakeLog() : std::string();
        const int32_t result_b = CalcSuperPolygon(&count_b, b.data(), level, ini_.c_str(), PolygonKernel::kFast);
        const std::string log_b = log ? TakeLog() : std::string();
        ASSERT_EQ(result_a, result_b) << what;
        ASSERT_EQ(count_a, count_b) << what;
        ASSERT_TRUE(SameBits(a, b)) << what;
        ASSERT_EQ(log_a, log_b) << what;
    }

    std::string ini_;
};

class FastSuperPolygonCloudTest : public FastSuperPolygonTest, public ::testing::WithParamInterface<Cloud> {};

TEST_P(FastSuperPolygonCloudTest, SameAsLiteralOnRandomSets) {
    const Cloud kind = GetParam();
    std::mt19937_64 rng(91 + static_cast<int>(kind));
    {
        for (int s = 0; s < 200; ++s) {
            const int32_t n = 4 + static_cast<int32_t>(rng() % 300);
            const double size = s % 3 == 0 ? 0.002 : s % 3 == 1 ? 0.1 : 3.0;
            const std::vector<double> xy = test::MakeCloud(kind, n, 9000 + s, size);
            ExpectSame(xy, s % 5 - 1, s % 10 == 0,
                       std::string(test::CloudName(kind)) + " seed " + std::to_string(s) + " n " + std::to_string(n));
            if (HasFatalFailure()) return;
        }
    }
}

// A coordinate that is not a number, infinite or far out (as a damaged MIF row
// gives) neither crashes the fast form nor makes it differ from the literal one.
TEST_F(FastSuperPolygonTest, SameAsLiteralWithNonFiniteAndHugePoints) {
    int k = 0;
    for (const auto &[what, xy] : NonFiniteAndHugeSets()) {
        ExpectSame(xy, k % 3 == 0 ? -1 : 2, k % 5 == 0, what);
        if (HasFatalFailure()) return;
        ++k;
    }
}

// Points sharing coordinates (and one far out) whose digs made an outline longer
// than the room the caller leaves (count + 1 points), a set the fuzz target found
// (offsets in 1e-5 degrees from 139.7, 35.7; INT16_MIN is minus infinity): the
// call fails and writes nothing past that room, in both forms alike.
TEST_F(FastSuperPolygonTest, AnOutlineNeverPassesTheCallersRoom) {
    const int16_t offsets[] = {
        0, 0, -466, 420, 40, -11648, -19970, 21505, -5630, -28675, -14081, -29440, 13055, 31999,
        18690, 26111, -15618, 14850, -13311, -18435, -23808, -6656, -27650, -19456, 26370, -10242, 26366, -2560,
        22271, -9730, 1, 28672, -3330, 10497, -10494, -14595, -13057, 27648, 29951, -26881, 6658, 29183,
        -6658, -4094, -9728, -2819, -29952, -14290, -8706, -22528, 16642, -258, -28930, -7680, -31233, 2558,
        -11006, 26367, 12030, -2302, -13567, 253, -13568, 18944, -17921, -22017, 258, -2432, 511, 3,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 163, -529, 305, 110, -340, 294, 660,
        -481, -214, 170, -55, -32768, 5, -88, -416, 614, 446, -571, 60, 195, -217,
        0, 692, -324, -359, 788, 82, -501, 364, 77, -364, 365, 632, -510, -165,
        188, -84, -268, 15708, 30978, 24831, -26626, 32258, -15103, 31229, -18944, 1536, 18943, -18432,
        -28670, -18946,
    };
    std::vector<double> xy;
    for (size_t k = 0; k < std::size(offsets); ++k)
        xy.push_back(offsets[k] == INT16_MIN ? -std::numeric_limits<double>::infinity()
                                             : (k % 2 ? 35.7 : 139.7) + offsets[k] * 1e-5);
    const auto n = static_cast<int32_t>(xy.size() / 2);
    const double guard = -12345.678;
    for (int32_t level = 0; level <= 2; ++level) {
        const std::string what = "level " + std::to_string(level);
        for (const PolygonKernel kernel : {PolygonKernel::kLiteral, PolygonKernel::kFast}) {
            std::vector<double> out = xy;
            out.resize(xy.size() + 2, 0.0);
            out.resize(xy.size() + 6, guard);
            int32_t count = n;
            const int32_t result = CalcSuperPolygon(&count, out.data(), level, ini_.c_str(), kernel);
            for (size_t k = xy.size() + 2; k < out.size(); ++k) ASSERT_EQ(out[k], guard) << what;
            ASSERT_LE(count, n + 1) << what;
            if (result == 0) EXPECT_EQ(count, n) << what;
        }
        ExpectSame(xy, level, false, what);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Clouds, FastSuperPolygonCloudTest, ::testing::ValuesIn(kAllClouds));

TEST_F(FastSuperPolygonTest, SameAsLiteralAroundTheMetricLimit) {
    // 49,999 points dig with metres and two attempts, 50,000 with squared degrees and one.
    const struct {
        Cloud kind;
        int32_t n;
    } cases[] = {{Cloud::kDisc, 49999}, {Cloud::kDisc, 50000}, {Cloud::kClusters, 49999}, {Cloud::kClusters, 50000}};
    for (const auto &c : cases) {
        ExpectSame(test::MakeCloud(c.kind, c.n, 17), 0, true,
                   std::string(test::CloudName(c.kind)) + " n " + std::to_string(c.n));
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace kvr
