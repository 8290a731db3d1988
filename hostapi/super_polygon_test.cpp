/*
 * Checks the super polygon both as a whole and piece by piece. The fixture writes settings into a
 * polygon.ini in the test's root folder and runs CalcSuperPolygon on a copy of the points that has
 * room for one more point. It then reads back the Plgn log without its time stamps and deletes the
 * log, so each read sees only the lines written since the last read. The whole-call tests compare
 * the ring and the log lines for both kernels. The checks namespace drives the step checks and the
 * finished-path checks by hand on a small square. Hooks fail work blocks, inject write faults and
 * swap the clock, and GEOS and GDAL's ogrinfo judge the results from outside.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hostapi/polygon_core.h"
#include "hostapi/super_polygon_internal.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/ini.h"
#include "testing/polygon_oracles.h"
#include "testing/temp_folders.h"

namespace kvr {
namespace {

using test::Cloud;

// The outline's first point, the topmost, comes back with its y raised by this much, and so does
// its closing repeat; the expected rings add it.
constexpr double kRaise = 0.0000001;
// Loops over this array expect both kernels to give the same ring and, in HandFollowedDigs, the
// same log.
const PolygonKernel kKernels[] = {PolygonKernel::kLiteral, PolygonKernel::kFast};

// A 0.2 x 0.05 degree rectangle with one point near the middle of its long south
// edge: the south edge is dug through that point, the north edge's dig finds only
// points of the outline, the new edge towards the south-west corner has an empty strip.
const std::vector<double> kRectangleAndPoint = {139.0, 35.05, 139.2, 35.05, 139.2, 35.0, 139.0, 35.0, 139.12, 35.04};

// A set whose first dig from point 11 finds a path whose pocket holds point 8; the
// second attempt finds another path.
const std::vector<double> kPocketSet = {
    139.006, 35.088, 139.011, 35.036, 139.001, 35.045, 139.047, 35.017, 139.038, 35.077,
    139.024, 35.056, 139.059, 35,     139.034, 35.012, 139.039, 35.032, 139.06,  35.014,
    139,     35.071, 139.091, 35.089, 139.033, 35.034, 139.042, 35.027, 139.056, 35.086};

class SuperPolygonTest : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        ini_ = root_ + "/polygon.ini";
    }

    // Each key goes into the SYSTEM section of ini_, and a failed write stops the test.
    void Set(const char *key, const char *value) {
        ASSERT_TRUE(plat::WritePrivateProfileString("SYSTEM", key, value, ini_.c_str()));
    }

    struct Outcome {
        int32_t result;
        int32_t count;
        std::vector<double> xy;
    };
    // The copy gets one more point's room, filled with -999, because a closed ring has one point
    // more than its input. count goes in as the number of input points and comes back as the
    // ring's length, or unchanged on failure.
    Outcome Run(const std::vector<double> &points, int32_t level, PolygonKernel kernel = PolygonKernel::kFast) {
        Outcome o;
        o.xy = points;
        o.xy.resize(points.size() + 2, -999.0);
        o.count = static_cast<int32_t>(points.size() / 2);
        o.result = CalcSuperPolygon(&o.count, o.xy.data(), level, ini_.c_str(), kernel);
        return o;
    }

    std::string PlgnFolder() const { return CompanyLocal() + "/Plgn"; }

    // Today's Plgn log lines without their time stamps, then the log removed.
    std::vector<std::string> TakeLog() {
        const std::string path = PlgnFolder() + "/20171124.log";
        const std::string text = weq::test::ReadAll(path);
        std::remove(path.c_str());
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            // A line that begins with the day stamp loses its first 22 characters, the stamp and
            // time; other lines stay whole.
            if (line.size() >= 22 && line.compare(0, 9, "20171124 ") == 0) line = line.substr(22);
            lines.push_back(line);
            // Lines end in CR LF. A last line without one still counts, and text that ends in CR
            // LF adds no empty line, while empty lines in the middle are kept.
            start = end + 2;
        }
        return lines;
    }

    static bool Has(const std::vector<std::string> &lines, const std::string &text) {
        for (const std::string &l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::string ini_;
};

// With LOG=1 at level 3, both kernels must write the same log word for word. That means the header
// lines with the settings, then every pass line from the south edge's two-node dig through to the
// two error anchors, then the closing line.
TEST_F(SuperPolygonTest, HandFollowedDigs) {
    Set("LOG", "1");
    const std::vector<std::string> expected = {
        "*** STEP1 : nTryLevel=0, lnNumAnchor=5, ldAvgLength=11898.9, ldMaxLength=18237.4, ldMinLength=381.1 start ***",
        "",
        "STEP1 : Index=3, Anchor=2(code=2, 139.200000,35.000000), Flag=1, Length=18237.4",
        "*** lnNumPath=2, lnWithinNode=1 END ***",
        "Evaluate Path : Flag=0, Anchor=2 (139.200000,35.000000), AnchorLength=18237.4, One=8546.6, Two=11808.8",
        "STEP1 : Index=2, Anchor=0(code=0, 139.000000,35.050000), Flag=1, Length=18226.3",
        "*** lnNumPath=0, lnWithinNode=1 END ***",
        "*** STEP1 : nTryLevel=0, lnNumAnchor=6, ldAvgLength=9942.7, ldMaxLength=18226.3, ldMinLength=381.1 start ***",
        "",
        "*** STEP2 : nTryLevel=0, lnNumAnchor=6, ldAvgLength=9942.7, ldMaxLength=18226.3, ldMinLength=381.1 start ***",
        "",
        "STEP2 : Index=4, Anchor=3(code=4, 139.120000,35.040000), Flag=0, Length=11808.8",
        "*** lnNumPath=0, lnWithinNode=0 END ***",
        "<<< breaking the loop ( nTryCtr=1 ) : Level=0/3, lnNumAnchor=lnNumResult=6, ldAvgLength=9942.709491, "
        "ldDefMinLength=381.144298 >>>",
        "*** ERROR ANCHORS 2 ***",
        "(0)code=0 (139.000000,35.050000)",
        "(1)code=4 (139.120000,35.040000)",
    };
    for (PolygonKernel kernel : kKernels) {
        const Outcome o = Run(kRectangleAndPoint, 3, kernel);
        ASSERT_EQ(o.result, 1);
        // One point more than the input: the ring is closed.
        const std::vector<double> ring = {139.0, 35.05 + kRaise, 139.2,  35.05, 139.2, 35.0,
                                          139.12, 35.04,         139.0, 35.0,  139.0, 35.05 + kRaise};
        ASSERT_EQ(o.count, 6);
        EXPECT_EQ(std::vector<double>(o.xy.begin(), o.xy.begin() + 12), ring);

        const std::vector<std::string> log = TakeLog();
        // The settings line and the closing line carry the memory status.
        ASSERT_GE(log.size(), 7u);
        EXPECT_EQ(log[0], "PLGN_CalcSuperPolygon");
        EXPECT_EQ(log[1], "settings in " + ini_);
        EXPECT_EQ(log[2], "LOG=1");
        EXPECT_EQ(log[3], "TIMEOUT=180000");
        EXPECT_EQ(log[4], "MINIMUMLENGTH=80");
        EXPECT_EQ(log[5], "EVALUATERATIO=0.050000");
        EXPECT_EQ(log[6].rfind(" Memory", 0), 0u) << log[6];
        const std::vector<std::string> body(log.begin() + 7, log.begin() + 7 + static_cast<long>(expected.size()));
        EXPECT_EQ(body, expected);
        const std::string last = log[7 + expected.size()];
        EXPECT_EQ(last.rfind("bReturn=OK, lnPoint=6, lnNumErrorAnchor=2", 0), 0u) << last;
    }
}

// The rectangle of kRectangleAndPoint with one inner point p (index 4) near the
// south-east corner: the south edge (18237.4 m, dug first) becomes the path p, then
// the south-west corner. One and Two are the lengths corner to p and p to the
// other corner, worked out by hand with the local distance. The flag lets the
// next STEP1 pass dig from p; without it only STEP2 does.
TEST_F(SuperPolygonTest, EvaluationFlagDecidesWhichStepDigsOnFromTheInnerPoint) {
    Set("LOG", "1");
    struct Case {
        const char *ratio;  // EVALUATERATIO, nullptr: the default
        double x, y;        // p
        const char *ratio_line;
        int flag;
        const char *one, *two;
    };
    // The cases agree with flag 1 exactly when both hold: Two × ratio exceeds One, and One + Two
    // stays below (1 + ratio) × 18237.4. At ratio 0.01, 17781.5 × 0.01 = 177.8 is under One =
    // 459.3. At 0.3, One + Two = 23129.7 is under 1.3 × 18237.4 = 23708.6.
    const Case cases[] = {
        {nullptr, 139.195, 35.0005, "EVALUATERATIO=0.050000", 1, "459.3", "17781.5"},
        {"0.01", 139.195, 35.0005, "EVALUATERATIO=0.010000", 0, "459.3", "17781.5"},
        {"0.5", 139.15, 35.002, "EVALUATERATIO=0.500000", 1, "4564.8", "13679.6"},
        {nullptr, 139.15, 35.002, "EVALUATERATIO=0.050000", 0, "4564.8", "13679.6"},
        // Two x 0.25 exceeds One, but 1.25 x 18237.4 is less than One + Two.
        {"0.25", 139.199, 35.04, "EVALUATERATIO=0.250000", 0, "4453.7", "18676.0"},
        {"0.3", 139.199, 35.04, "EVALUATERATIO=0.300000", 1, "4453.7", "18676.0"},
    };
    for (const Case &c : cases) {
        plat::WritePrivateProfileString("SYSTEM", "EVALUATERATIO", c.ratio, ini_.c_str());
        const std::vector<double> points = {139.0, 35.05, 139.2, 35.05, 139.2, 35.0, 139.0, 35.0, c.x, c.y};
        char p[64];
        std::snprintf(p, sizeof p, "%.6f,%.6f", c.x, c.y);
        const std::string what = std::string(c.ratio ? c.ratio : "default") + " at " + p;
        for (PolygonKernel kernel : kKernels) {
            const Outcome o = Run(points, 2, kernel);
            ASSERT_EQ(o.result, 1) << what;
            const std::vector<double> ring = {139.0, 35.05 + kRaise, 139.2, 35.05, 139.2, 35.0, c.x, c.y,
                                              139.0, 35.0,           139.0, 35.05 + kRaise};
            EXPECT_EQ(std::vector<double>(o.xy.begin(), o.xy.begin() + 2 * o.count), ring) << what;
            const std::vector<std::string> log = TakeLog();
            ASSERT_GE(log.size(), 6u);
            EXPECT_EQ(log[5], c.ratio_line) << what;
            EXPECT_TRUE(Has(log, "Evaluate Path : Flag=" + std::to_string(c.flag) +
                                     ", Anchor=2 (139.200000,35.000000), AnchorLength=18237.4, One=" + c.one +
                                     ", Two=" + c.two))
                << what;
            // The edge from p (anchor 3 of five edges, the longest of them).
            const std::string from_p =
                std::string(" : Index=4, Anchor=3(code=4, ") + p + "), Flag=" + std::to_string(c.flag) + ", Length=" + c.two;
            EXPECT_EQ(Has(log, "STEP1" + from_p), c.flag == 1) << what;
            EXPECT_EQ(Has(log, "STEP2" + from_p), c.flag == 0) << what;
        }
    }
}

// The step checks of the path search on a 4 x 4 square, clockwise from its top
// left corner, and inner points. Expected values follow the segment rules by hand.
namespace checks {
// The names double as indices into kXy, from TL = 0 to P15 = 15, so the code=9 in a log line is
// P9; kCount = 16 is the number of points.
enum : int32_t { TL, TR, BR, BL, P4, P5, P6, P7, P8, P9, P10, P11, P12, P13, P14, P15, kCount };
const double kXy[2 * kCount] = {
    0, 4,  4, 4,  4, 0,  0, 0,             // the square
    2, 1,  3, 2,  1, 3,  2, 5,  5, 2,      // P4 .. P8
    1.3, 2,                                // P9: inside the pocket of P5, P6, BL
    3, 3.5,  3, 1,  1, 1,  3, 3,  2, 2,  3.8, 1};  // P10 .. P15
PlanePoint At(int32_t i) { return PointAt(kXy, i); }
}  // namespace checks

TEST(SuperPolygonChecks, StepAgainstTheOutlineBeforeTheEndAnchor) {
    using namespace checks;
    // Digging the bottom edge BR -> BL: the outline before it is TL, TR, BR.
    const int32_t first[] = {TL, TR, BR};
    // Digging the closing edge BL -> TL (the last anchor repeats the first point).
    const int32_t whole[] = {TL, TR, BR, BL};
    struct Case {
        const char *what;
        const int32_t *first;
        int32_t n_first;
        PlanePoint cur, p;
        int not_last;
        int expected;
    };
    // The step P4 (2, 1) -> P8 (5, 2) crosses TR -> BR at (4, 1.67). BR -> TR runs along that same
    // edge. An outline of the single point BR has no edge to test.
    const Case cases[] = {
        {"the first step leaves F inwards", first, 3, At(BR), At(P4), 1, 0},
        {"a step out through the right edge", first, 3, At(P4), At(P8), 1, 1},
        {"a step out through the top edge", first, 3, At(P6), At(P7), 1, 1},
        {"a step up the right edge from F", first, 3, At(BR), At(TR), 1, 1},
        {"an outline of F alone is never hit", first + 2, 1, At(P4), At(P8), 1, 0},
        {"a step to the first point, the first edge counted", whole, 4, At(P6), At(TL), 1, 1},
        {"a step to the first point when the end anchor is last", whole, 4, At(P6), At(TL), 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PLGN_SUB_CrossesResultBefore(c.n_first, c.first, kXy, c.cur, c.p, c.not_last), c.expected) << c.what;
    }
}

TEST(SuperPolygonChecks, StepAgainstTheOutlineFromTheEndAnchorOn) {
    using namespace checks;
    // Digging the top edge TL -> TR: the outline from TR on.
    const int32_t second[] = {TR, BR, BL, TL};
    struct Case {
        const char *what;
        PlanePoint cur, p;
        int expected;
    };
    // (4, 2) and (2, 0) lie inside the edges TR -> BR and BR -> BL, and both count even though the
    // first of those edges gets the loose test. BL is second[2], an outline point.
    const Case cases[] = {
        {"a step that ends at the end anchor", At(P6), At(TR), 0},
        {"a step out through the edge leaving the end anchor", At(P4), At(P8), 1},
        {"a step onto the first edge's inside", At(P4), PlanePoint{4, 2}, 1},
        {"a step onto a middle edge's inside", At(P4), PlanePoint{2, 0}, 1},
        {"a step to an outline point", At(P6), At(BL), 1},
        {"a step inside", At(P6), At(P5), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PLGN_SUB_CrossesResultAfter(4, second, kXy, c.cur, c.p), c.expected) << c.what;
    }
}

TEST(SuperPolygonChecks, StepAgainstThePathWalkedSoFar) {
    using namespace checks;
    // Digging the bottom edge from BR.
    const int32_t first[] = {TL, TR, BR};
    struct Case {
        const char *what;
        std::vector<int32_t> path;  // cur is its last node
        PlanePoint p;
        int expected;
    };
    // The bridge here is BR (4, 0) -> P5 (3, 2). The step P6 (1, 3) -> (4, 1) meets it at (3.25,
    // 1.5). The step P4 -> (2, 4) meets the edge P5 -> P6 at (2, 2.5).
    const Case cases[] = {
        {"one node: the bridge from F ends where the step starts", {P5}, At(P4), 0},
        {"two nodes, a step clear of the bridge", {P5, P6}, At(P4), 0},
        {"two nodes, a step across the bridge from F", {P5, P6}, PlanePoint{4, 1}, 1},
        {"two nodes, a step back to the first node", {P5, P6}, At(P5), 1},
        {"three nodes, a step across the first path edge", {P5, P6, P4}, PlanePoint{2, 4}, 1},
        {"three nodes, a step clear of it", {P5, P6, P4}, At(P12), 0},
    };
    for (const Case &c : cases) {
        const int32_t count = static_cast<int32_t>(c.path.size());
        EXPECT_EQ(PLGN_SUB_CrossesCurrentPath(3, first, count, c.path.data(), kXy, At(c.path.back()), c.p),
                  c.expected)
            << c.what;
    }
}

TEST_F(SuperPolygonTest, FinishedPathChecksAndTheirLines) {
    using namespace checks;
    Set("LOG", "1");
    const int32_t first[] = {TL, TR, BR};  // digging BR -> BL
    // The pocket of P5, P6, BL holds P9 (left of the chord BL -> P5); P4 lies right of it.
    const int32_t pocket[] = {P5, P6, BL};
    EXPECT_EQ(PLGN_SUB_CheckOutsideNode(3, pocket, kCount, kXy, 1), 0);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"out side node : code=9, (1.300000,2.000000)"}));
    EXPECT_EQ(PLGN_SUB_CheckOutsideNode(3, pocket, P9, kXy, 1), 1);  // the points before P9 only
    EXPECT_EQ(PLGN_SUB_CheckOutsideNode(2, pocket + 1, kCount, kXy, 1), 1);  // two nodes: nothing to check

    struct Case {
        const char *what;
        std::vector<int32_t> path;
        int expected;
        std::vector<std::string> lines;
    };
    // With first TL, TR, BR, the last path edge P8 (5, 2) -> BL crosses TR -> BR at (4, 1.6) and
    // is caught by the loose test. Adding P4 makes P8 -> P4 an earlier edge, caught by the joined
    // test at (4, 1.67). The bridge BR -> P13 meets the edge P14 -> P15 near (3.64, 1.09).
    const Case cases[] = {
        {"clear", {P5, BL}, 1, {}},
        {"the last edge crosses the right edge",
         {P8, BL},
         0,
         {"*** DETECT CROSS LOOSE in RESULT ***",
          "R=2(4.000000,4.000000)(4.000000,0.000000), T=1(5.000000,2.000000)(0.000000,0.000000)"}},
        {"an earlier edge crosses the right edge",
         {P8, P4, BL},
         0,
         {"*** DETECT CROSS in RESULT ***",
          "R=2(4.000000,4.000000)(4.000000,0.000000), T=1(5.000000,2.000000)(2.000000,1.000000)"}},
        {"a path edge crosses the bridge from F",
         {P13, P14, P15, BL},
         0,
         {"*** DETECT CROSS in RESULT to CURRENT ***",
          "R=2(4.000000,0.000000)(3.000000,3.000000), T=2(2.000000,2.000000)(3.800000,1.000000)"}},
        {"the path crosses itself",
         {P11, P6, P12, P13, BL},
         0,
         {"*** DETECT CROSS in CURRENT ***",
          "A=1(3.000000,1.000000)(1.000000,3.000000), B=3(1.000000,1.000000)(3.000000,3.000000)"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PLGN_SUB_CheckCross(static_cast<int32_t>(c.path.size()), c.path.data(), 3, first, kXy, 1), c.expected)
            << c.what;
        EXPECT_EQ(TakeLog(), c.lines) << c.what;
    }
}

// At level 0, the literal kernel's first STEP1 dig, from point 11, must log that its first attempt
// was rejected for point 8. The dig then ends with three nodes, from its second attempt.
// GEOSCovers also accepts a point on the ring's boundary.
TEST_F(SuperPolygonTest, PocketHoldingAPointRejectsThePath) {
    Set("LOG", "1");
    const Outcome o = Run(kPocketSet, 0, PolygonKernel::kLiteral);
    ASSERT_EQ(o.result, 1);
    const std::vector<std::string> log = TakeLog();
    const std::vector<std::string> expected = {
        "STEP1 : Index=5, Anchor=0(code=11, 139.091000,35.089000), Flag=1, Length=10327.3",
        "out side node : code=8, (139.039000,35.032000)",
        "*** path is not clear : lnFromCode=11 (139.091000,35.089000) ***",
        "*** lnNumPath=3, lnWithinNode=13 END ***",
    };
    // The first line is matched whole, and the three lines after it must follow in order.
    auto at = std::find(log.begin(), log.end(), expected[0]);
    ASSERT_NE(at, log.end());
    EXPECT_EQ(std::vector<std::string>(at, at + 4), expected);
    // Point 8 stays within the outline.
    test::Geos geos;
    GEOSGeometry *polygon = geos.Polygon(o.xy.data(), o.count);
    GEOSGeometry *point = GEOSGeom_createPointFromXY_r(geos.ctx(), 139.039, 35.032);
    EXPECT_EQ(GEOSCovers_r(geos.ctx(), polygon, point), 1);
    geos.Destroy(point);
    geos.Destroy(polygon);
}

TEST_F(SuperPolygonTest, SmallAndDegenerateInputs) {
    struct Case {
        const char *what;
        std::vector<double> in;
        int32_t level;
        int32_t result;
        std::vector<double> out;  // the whole array afterwards, room included
    };
    // The points are rounded to six decimals before anything else, so 139.00000004 becomes 139.0
    // and 35.20000049 becomes 35.2, and the inner point is dropped from the hull.
    const Case cases[] = {
        {"two points: 0, nothing touched", {139.12345678, 35.1, 139.2, 35.2}, 0, 0,
         {139.12345678, 35.1, 139.2, 35.2, -999, -999}},
        {"three points: the triangle, no repeat", {139.0, 35.0, 139.1, 35.2, 139.2, 35.0}, 2, 1,
         {139.1, 35.2 + kRaise, 139.2, 35.0, 139.0, 35.0, -999, -999}},
        {"negative level: the hull of the rounded points, closed",
         {139.00000004, 35.0, 139.0, 35.20000049, 139.2, 35.2, 139.2, 35.0, 139.1, 35.1}, -1, 1,
         {139.0, 35.2 + kRaise, 139.2, 35.2, 139.2, 35.0, 139.0, 35.0, 139.0, 35.2 + kRaise, -999, -999}},
    };
    for (const Case &c : cases) {
        const Outcome o = Run(c.in, c.level);
        EXPECT_EQ(o.result, c.result) << c.what;
        EXPECT_EQ(o.xy, c.out) << c.what;
        // out holds the -999 room pair, so the expected ring length is out's point count minus
        // one. On failure count keeps the input's 2.
        EXPECT_EQ(o.count, c.result ? static_cast<int32_t>(c.out.size() / 2) - 1 : 2) << c.what;
    }
}

TEST_F(SuperPolygonTest, MinimumEdgeLength) {
    Set("LOG", "1");
    struct Case {
        const char *what;
        double size;             // degrees of the square
        const char *minimum;     // MINIMUMLENGTH, or nullptr for the default
        const char *expected;    // the minimum in the pass line
    };
    // 1113.2 × 50 = 55660 m is the span of 0.5 degrees. Twelve times that span, for 6 degrees,
    // would give about 13358 and is capped. 0.01 degrees would give about 22.3, which
    // MINIMUMLENGTH 500 raises.
    const Case cases[] = {
        {"span / 50", 0.5, nullptr, "ldMinLength=1113.2"},
        {"capped at 10000", 6.0, nullptr, "ldMinLength=10000.0"},
        {"raised to MINIMUMLENGTH", 0.01, "500", "ldMinLength=500.0"},
        {"MINIMUMLENGTH above the cap wins", 6.0, "20000", "ldMinLength=20000.0"},
    };
    for (const Case &c : cases) {
        plat::WritePrivateProfileString("SYSTEM", "MINIMUMLENGTH", c.minimum, ini_.c_str());
        // A square whose top-bottom span is its side.
        const std::vector<double> square = {139.0, 35.0 + c.size, 139.0 + c.size * 0.5, 35.0 + c.size * 0.5,
                                            139.0, 35.0,          139.0 - c.size * 0.5, 35.0 + c.size * 0.5};
        ASSERT_EQ(Run(square, 0).result, 1) << c.what;
        EXPECT_TRUE(Has(TakeLog(), c.expected)) << c.what;
    }
}

// Sixteen points on a circle, rounded to six decimals, are all hull vertices. The result must
// therefore match PLGN_CalcPolygon's hull point for point, over 16 points.
TEST_F(SuperPolygonTest, EveryPointAVertexGivesTheHullAndErrorAnchors) {
    Set("LOG", "1");
    std::vector<double> circle;
    for (int i = 0; i < 16; ++i) {
        const double a = 2 * M_PI * i / 16 + 0.1;
        circle.push_back(std::floor((139.5 + 0.3 * std::cos(a)) * 1e6 + 0.5) / 1e6);
        circle.push_back(std::floor((35.5 + 0.3 * std::sin(a)) * 1e6 + 0.5) / 1e6);
    }
    std::vector<double> hull = circle;
    hull.resize(hull.size() + 2);
    int32_t m = 16;
    ASSERT_EQ(PLGN_CalcPolygon(&m, hull.data()), 1);
    ASSERT_EQ(m, 16);

    const Outcome o = Run(circle, 5);
    ASSERT_EQ(o.result, 1);
    ASSERT_EQ(o.count, 16);
    EXPECT_EQ(std::vector<double>(o.xy.begin(), o.xy.begin() + 32), std::vector<double>(hull.begin(), hull.begin() + 32));
    const std::vector<std::string> log = TakeLog();
    EXPECT_FALSE(Has(log, "*** ERROR ANCHORS 0 ***"));
    // A failed anchor is never dug again.
    std::multiset<std::string> dug;
    // A STEP line's "(code=N" part names the anchor being dug, so a count above one means an
    // anchor was dug twice.
    for (const std::string &l : log) {
        const size_t at = l.find("(code=");
        if (l.rfind("STEP", 0) == 0 && at != std::string::npos) dug.insert(l.substr(at, l.find(',', at) - at));
    }
    for (const std::string &anchor : dug) EXPECT_EQ(dug.count(anchor), 1u) << anchor;
}

// LOG=3 writes the rounded input points and the outline as MIF/MID pairs in the Plgn folder,
// compared byte for byte. The region lists the three corners from the top point on, with no kRaise
// and no closing repeat.
TEST_F(SuperPolygonTest, DebugFilesAtLogThree) {
    Set("LOG", "3");
    const Outcome o = Run({139.1234564, 35.0, 139.1, 35.2, 139.2, 35.0}, 0);
    ASSERT_EQ(o.result, 1);
    const std::string header =
        "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\nCoordSys Earth Projection 1, 1015\r\n"
        "Columns 1\r\n  ID Integer\r\nData\r\n";
    const std::string symbol = "Symbol (34,8388608,6,\"Map Symbols\",0,0)\r\n";
    EXPECT_EQ(weq::test::ReadAll(PlgnFolder() + "/debugpoint.mif"),
              header + "\r\nPoint 139.123456 35.000000\r\n" + symbol + "Point 139.100000 35.200000\r\n" + symbol +
                  "Point 139.200000 35.000000\r\n" + symbol);
    EXPECT_EQ(weq::test::ReadAll(PlgnFolder() + "/debugpoint.mid"), "0\r\n1\r\n2\r\n");
    EXPECT_EQ(weq::test::ReadAll(PlgnFolder() + "/debugplgn.mif"),
              header + "Region  1\r\n  3\r\n139.100000 35.200000\r\n139.200000 35.000000\r\n139.123456 35.000000\r\n"
                       "Pen (1,2,16711680) \r\nBrush (1,0,16777215)\r\n");
    EXPECT_EQ(weq::test::ReadAll(PlgnFolder() + "/debugplgn.mid"), "0\r\n");

    // GDAL reads both as MapInfo files.
    for (const char *name : {"debugpoint.mif", "debugplgn.mif"}) {
        const std::string command = "ogrinfo -ro -al -so '" + PlgnFolder() + "/" + name + "' 2>&1";
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        EXPECT_EQ(pclose(pipe), 0) << output;
        EXPECT_NE(output.find("MapInfo File"), std::string::npos) << output;
        // The characters at 5 and 6 tell debugpoint (three points) from debugplgn (one region).
        EXPECT_NE(output.find(std::string("Feature Count: ") + (name[5] == 'p' && name[6] == 'o' ? "3" : "1")),
                  std::string::npos)
            << output;
    }
}

// Failing the first block stops the call before any outline is made. The result is 0 and count is
// kept, yet the points are already rounded in place to six decimals and debugpoint.mif is written.
TEST_F(SuperPolygonTest, FirstWorkArraysMissingStillRound) {
    Set("LOG", "3");
    FailPolygonBlockForTest(0);
    const Outcome o = Run({139.12345678, 35.0, 139.1, 35.2, 139.2, 35.0, 139.15, 35.1}, 0);
    FailPolygonBlockForTest(-1);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.count, 4);
    EXPECT_EQ(o.xy, (std::vector<double>{139.123457, 35.0, 139.1, 35.2, 139.2, 35.0, 139.15, 35.1, -999, -999}));
    EXPECT_TRUE(Has(TakeLog(), "Can't allocate the memory for the temporary code memory, nNumNode=4"));
    // The rounded points are written; there is no outline to write.
    EXPECT_NE(weq::test::ReadAll(PlgnFolder() + "/debugpoint.mif").find("Point 139.123457 35.000000"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(PlgnFolder() + "/debugplgn.mif"));
}

TEST_F(SuperPolygonTest, DebugFileFailuresAreLogged) {
    const double points[] = {139.1, 35.2, 139.2, 35.0, 139.0, 35.0};
    struct Case {
        const char *what;
        const char *name;
        uint32_t skip;  // writes that succeed before the failing one
        bool short_write;
        const char *line;
    };
    const Case cases[] = {
        {"no such folder", "missing/x.mif", 0, false, "Can't open the output MIF file : "},
        {"the header write fails", "a.mif", 0, false, "Can't save the output file : "},
        {"a point line is cut short", "b.mif", 3, true, "Can't save the output file : "},
    };
    for (const Case &c : cases) {
        // A name starting with 'm' is the missing-folder case, which needs no fault. The others
        // arm one failing write after skip good ones, either refused outright or cut short.
        if (c.name[0] != 'm') {
            plat::InjectWriteFaults(c.skip, 1, c.short_write ? plat::WriteFaultKind::kShort : plat::WriteFaultKind::kFail);
        }
        EXPECT_EQ(PLGN_SUB_SavePolygonMif(c.name, 3, points), 0) << c.what;
        plat::ClearWriteFaults();
        const std::vector<std::string> log = TakeLog();
        ASSERT_EQ(log.size(), 1u) << c.what;
        // Each failure returns 0 and logs exactly one line naming the full path.
        EXPECT_EQ(log[0], c.line + PlgnFolder() + "/" + c.name) << c.what;
    }
    // Written whole: 1, and the MID beside it.
    EXPECT_EQ(PLGN_SUB_SavePolygonMif("  ", 3, points), 1);
    EXPECT_EQ(weq::test::ReadAll(PlgnFolder() + "/debugplgn.mid"), "0\r\n");
}

// A clock that moves a second at every reading.
class SteppingClock : public plat::ManualClock {
public:
    using ManualClock::ManualClock;
    // Returns the reading taken before advancing, so the first reading is the start time and each
    // later one is a second on.
    uint64_t Ticks() override {
        const uint64_t now = ManualClock::Ticks();
        Advance(1000);
        return now;
    }
};

TEST_F(SuperPolygonTest, TimeoutIsCheckedBetweenLevels) {
    const std::vector<double> cloud = test::MakeCloud(Cloud::kDisc, 3000, 9);
    const Outcome levels[3] = {Run(cloud, 0), Run(cloud, 1), Run(cloud, 6)};
    // The three results must differ, or matching one of them would not show how many levels ran.
    ASSERT_NE(levels[0].xy, levels[1].xy) << "the set converges at level 0";
    ASSERT_NE(levels[1].xy, levels[2].xy) << "the set converges at level 1";
    // The clock moves a second at each reading: at the start, then after each level.
    struct Case {
        const char *timeout;
        int levels_run;
    };
    // With readings at the start and after each level, a timeout of 500 stops after level 0 (1000
    // elapsed). 1500 stops after level 1 (2000 elapsed), and 1000000 lets the call finish as level
    // 6 does.
    for (const Case c : {Case{"500", 0}, Case{"1500", 1}, Case{"1000000", 2}}) {
        SteppingClock clock(weq::test::MakeTime(2017, 11, 24, 9, 5, 3, 7));
        plat::SetClockForTest(&clock);
        Set("TIMEOUT", c.timeout);
        const Outcome timed = Run(cloud, 6);
        plat::SetClockForTest(clock_.get());
        EXPECT_EQ(timed.result, 1);
        EXPECT_EQ(timed.count, levels[c.levels_run].count) << c.timeout;
        EXPECT_EQ(timed.xy, levels[c.levels_run].xy) << c.timeout;
    }
}

// Every work block of one call fails in turn: the call either succeeds with a
// closed clockwise ring over input points or fails with the count unchanged, and a
// path's node block that cannot be had loses only that path.
TEST_F(SuperPolygonTest, EachWorkBlockFailure) {
    Set("LOG", "1");
    std::vector<double> cloud = test::MakeCloud(Cloud::kClusters, 400, 3, 0.3);
    test::RoundTo6(&cloud);
    const int32_t n = 400;
    for (PolygonKernel kernel : kKernels) {
        PolygonBlocksTakenForTest(true);
        const Outcome clean = Run(cloud, 1, kernel);
        // The count read after the clean run gives how many blocks that run took, and each of them
        // is then failed in turn.
        const int blocks = PolygonBlocksTakenForTest(true);
        ASSERT_EQ(clean.result, 1);
        TakeLog();
        bool node_block_seen = false;
        std::set<std::string> messages;
        for (int k = 0; k < blocks; ++k) {
            FailPolygonBlockForTest(k);
            const Outcome o = Run(cloud, 1, kernel);
            FailPolygonBlockForTest(-1);
            const std::vector<std::string> log = TakeLog();
            const std::string what = "block " + std::to_string(k);
            // Allocation messages are kept up to their first comma, dropping their sizes, and
            // across all runs they must cover every kind listed below.
            for (const std::string &l : log)
                if (l.find("Can't") != std::string::npos) messages.insert(l.substr(0, l.find(',')));
            if (o.result == 0) {
                EXPECT_EQ(o.count, n) << what;
                continue;
            }
            // A surviving call must still close its ring, with the first point repeated last, and
            // run clockwise, which a negative signed area shows.
            ASSERT_GE(o.count, 3) << what;
            EXPECT_EQ(o.xy[0], o.xy[2 * (o.count - 1)]) << what;
            EXPECT_EQ(o.xy[1], o.xy[2 * (o.count - 1) + 1]) << what;
            EXPECT_LT(test::SignedArea(o.xy.data(), o.count), 0.0) << what;
            // Losing one path's node block costs only that dig, so every hull vertex must still
            // appear in the ring.
            if (Has(log, "Can't allocate the path holder")) {
                node_block_seen = true;
                // The outline still runs over every hull vertex.
                std::vector<double> hull = cloud;
                hull.resize(hull.size() + 2);
                int32_t m = n;
                ASSERT_EQ(PLGN_CalcPolygon(&m, hull.data()), 1);
                for (int32_t h = 0; h < m; ++h) {
                    bool found = false;
                    for (int32_t i = 0; i < o.count && !found; ++i)
                        found = o.xy[2 * i] == hull[2 * h] && o.xy[2 * i + 1] == hull[2 * h + 1];
                    EXPECT_TRUE(found) << what << " hull vertex " << h;
                }
            }
        }
        EXPECT_TRUE(node_block_seen);
        for (const char *m : {"Can't allocate the memory for the temporary code memory",
                              "Can't allocate the anchor code memory", "Can't allocate the error anchor code memory",
                              "STEP1 : Can't re-allocate the lpAnchorHolder or lpPathHolder or lpAnchorCode. lnNumAnchor=",
                              "Can't re-allocate the lpAnchorHolder or lpPathHolder or lpAnchorCode. lnNumAnchor="}) {
            bool found = false;
            for (const std::string &s : messages) found = found || s.find(m) != std::string::npos;
            EXPECT_TRUE(found) << m;
        }
    }
}

// Thirty sets, three kinds by ten sizes from 60 to 1410 points, run at levels 0 to 3. Each must
// give a valid clockwise ring that starts at the raised top point, runs over input points and is
// no larger than the convex hull. More than ten must come out visibly concave, under 99.9% of the
// hull's area. GEOS's concave hull is printed for comparison only.
TEST_F(SuperPolygonTest, RandomSetsAgainstGeos) {
    test::Geos geos;
    const Cloud kinds[] = {Cloud::kUniform, Cloud::kDisc, Cloud::kClusters};
    int concave = 0;
    for (Cloud kind : kinds) {
        for (int s = 0; s < 10; ++s) {
            const int32_t n = 60 + 150 * s;
            std::vector<double> input = test::MakeCloud(kind, n, 300 + s, 0.4);
            const std::string what = std::string(test::CloudName(kind)) + " n=" + std::to_string(n);
            const Outcome o = Run(input, s % 4);
            ASSERT_EQ(o.result, 1) << what;
            // The outline is built from points rounded to six decimals, so the checks below use
            // the rounded input.
            test::RoundTo6(&input);

            // Starts at the top, clockwise, over input points.
            double top = -1e9;
            for (int32_t i = 0; i < n; ++i) top = std::max(top, input[2 * i + 1]);
            EXPECT_DOUBLE_EQ(o.xy[1], top + kRaise) << what;
            EXPECT_LT(test::SignedArea(o.xy.data(), o.count), 0.0) << what;
            for (int32_t k = 1; k < o.count; ++k) {
                // The closing repeat matches the raised first point rather than any input point.
                bool found = o.xy[2 * k] == o.xy[0] && o.xy[2 * k + 1] == o.xy[1];
                for (int32_t i = 0; i < n && !found; ++i)
                    found = o.xy[2 * k] == input[2 * i] && o.xy[2 * k + 1] == input[2 * i + 1];
                ASSERT_TRUE(found) << what << " outline point " << k;
            }
            // Valid, and no larger than the hull.
            EXPECT_EQ(geos.InvalidReason(o.xy.data(), o.count), "") << what;
            GEOSGeometry *points = geos.MultiPoint(input.data(), n);
            GEOSGeometry *hull = GEOSConvexHull_r(geos.ctx(), points);
            GEOSGeometry *concave_hull = GEOSConcaveHull_r(geos.ctx(), points, 0.1, 0);
            GEOSGeometry *ours = geos.Polygon(o.xy.data(), o.count);
            const double area = geos.Area(ours), hull_area = geos.Area(hull);
            // The tolerance absorbs rounding in the two area computations.
            EXPECT_LE(area, hull_area * (1 + 1e-9) + 1e-12) << what;
            if (area < hull_area * 0.999) ++concave;
            std::printf("%s level %d: area / hull %.4f, GEOS concave hull (0.1) / hull %.4f\n", what.c_str(), s % 4,
                        area / hull_area, geos.Area(concave_hull) / hull_area);
            for (GEOSGeometry *g : {points, hull, concave_hull, ours}) geos.Destroy(g);
        }
    }
    EXPECT_GT(concave, 10);
}

}  // namespace
}  // namespace kvr
