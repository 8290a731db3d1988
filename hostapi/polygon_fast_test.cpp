// The fast kernels against the literal ones: identical output on random and
// adversarial point sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "hostapi/polygon_core.h"
#include "testing/polygon_oracles.h"

namespace kvr {
namespace {

using test::Cloud;

const Cloud kAllClouds[] = {Cloud::kUniform, Cloud::kDisc,   Cloud::kClusters, Cloud::kGrid,
                            Cloud::kDuplicates, Cloud::kCircle, Cloud::kHullRuns};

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
    ASSERT_EQ(a, b) << what;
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

}  // namespace
}  // namespace kvr
