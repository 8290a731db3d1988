// The route detail MIF/MID through the host exports on a network built from
// generated KVR sources with link shapes: GDAL reads one LineString whose vertices
// are the detail points from the destination back, and the destination's code as
// its row. The MID path, the joining of detail pages, the thinning of long routes
// and the point formatter (against printf) are checked apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <filesystem>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hostapi/route_mif.h"
#include "testing/gdal_checks.h"
#include "testing/generated_network.h"
#include "testing/host_library.h"
#include "testing/netgen.h"

namespace kvr::test {
namespace {

// The detail points of the route to the node, in pages of `capacity` points.
std::vector<double> DetailPages(int16_t pref, int32_t id, int32_t capacity) {
    std::vector<double> all;
    for (int call = 0;; ++call) {
        std::vector<double> page(static_cast<size_t>(capacity) * 2);
        int32_t count = capacity;
        const int32_t result = HOST(KVR_DIS_GetCalcRouteDetail)(pref, id, &count, page.data(), call > 0 ? 1 : 0);
        if (result == 2) return {};
        all.insert(all.end(), page.begin() + (call > 0 ? 2 : 0), page.begin() + 2 * count);
        if (result != 1) return all;
    }
}

class HostDetailMif : public HostApiTest {
protected:
    void BuildShapedNetwork() { ASSERT_TRUE(BuildDetailTestNetwork(Path("kvr"), &net_)); }
    std::string net_;
};

TEST(RouteMifParts, MidPaths) {
    const std::pair<const char *, const char *> cases[] = {
        {"route", "route.mid"},
        {"out/a.b/route", "out/a.b/route.mid"},
        {"out\\a.b\\route.mif", "out\\a.b\\route.mid"},
        {"out/a.b/route.mif", "out/a.b/route.mid"},
        {"ab.mif", "ab.mif.mid"},
        {"abc.mif", "abc.mid"},
        {"dir/\x95\x5C.mif", "dir/\x95\x5C.mid"},  // a double-byte name whose trail byte is '\'
        {"x/\x95\x5C" "ab", "x/\x95\x5C" "ab.mid"},
    };
    for (const auto &[mif, mid] : cases) EXPECT_EQ(host::MidPath(mif), mid) << mif;
}

TEST(RouteMifParts, LongRoutesAreThinned) {
    const std::pair<size_t, size_t> cases[] = {{5, 5}, {32762, 32762}, {32763, 16382}, {40000, 20001}, {131060, 16384}};
    for (const auto &[points, kept] : cases) {
        std::vector<double> xy;
        for (size_t i = 0; i < points; ++i) xy.insert(xy.end(), {static_cast<double>(i), -static_cast<double>(i)});
        host::ThinPoints(&xy);
        ASSERT_EQ(xy.size(), 2 * kept) << points;
        EXPECT_EQ(xy.back(), -static_cast<double>(points - 1)) << "the last point stays";
        if (kept != points && points < 65526) {
            EXPECT_EQ(xy[2], 2.0) << "every second point goes";
        }
    }
}

// The formatter of the points gives printf's "%.6lf" byte for byte: whole
// millionths as the library computes them, values just beside them, exact halves
// of the last place (odd multiples of 1/128), large, tiny and special values.
TEST(RouteMifParts, PointsAreFormattedAsPrintfFormatsThem) {
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1e-7, -1e-7, 5e-7, -5e-7, 4.9999999999e-7, 0.9999995,
                                  -0.9999995, 999999.9999995, 999999.999999, -999999.999999, 1e6, -1e6, 1e15, 1e22,
                                  -1e22, 1.7976931348623157e308, -1.7976931348623157e308, 4.9e-324, -4.9e-324,
                                  2.2250738585072014e-308, std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN()};
    for (int k = -2000; k <= 2000; k += 2) values.push_back((k + 1) / 128.0);  // ties at the sixth place
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int32_t> millionths(-360000000, 360000000);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 60);
    for (int k = 0; k < 100000; ++k) {
        const double v = millionths(random) / 1000000.0;
        values.insert(values.end(), {v, std::nextafter(v, 1e300), std::nextafter(v, -1e300),
                                     std::ldexp(mantissa(random), exponent(random))});
    }
    for (const double v : values) {
        char expected[400], got[host::kFixedSixSize + 1];
        std::snprintf(expected, sizeof expected, "%.6lf", v);
        *host::FixedSix(got, v) = '\0';
        ASSERT_STREQ(got, expected) << std::hexfloat << v;
    }
    // The polyline's lines, last point first.
    const std::vector<double> xy = {139.691706, 35.689487, -0.0000005, 1e20, 0.0078125, -180.0};
    std::string text = "Pline 3\r\n";
    host::AppendPointsBackwards(xy, &text);
    std::string expected = "Pline 3\r\n";
    for (size_t k = 3; k-- > 0;) {
        char line[800];
        std::snprintf(line, sizeof line, "%.6lf %.6lf\r\n", xy[2 * k], xy[2 * k + 1]);
        expected += line;
    }
    EXPECT_EQ(text, expected);
}

// Pages join into the points one page would hold: a later page's first point
// goes only when it repeats the point before it.
TEST(RouteMifParts, DetailPagesJoinAsOnePage) {
    using Pages = std::vector<std::vector<double>>;
    struct Case {
        const char *what;
        Pages pages;
        std::vector<double> joined;
    } cases[] = {
        {"one page", {{0, 0, 1, 1}}, {0, 0, 1, 1}},
        {"the seam repeated", {{0, 0, 1, 1}, {1, 1, 2, 2}, {2, 2, 3, 3}}, {0, 0, 1, 1, 2, 2, 3, 3}},
        {"shapes that do not meet", {{0, 0, 1, 1}, {5, 5, 6, 6}}, {0, 0, 1, 1, 5, 5, 6, 6}},
        {"only the latitude repeated", {{0, 0, 1, 1}, {2, 1, 3, 3}}, {0, 0, 1, 1, 2, 1, 3, 3}},
    };
    for (const Case &c : cases) {
        size_t next = 0;
        const host::DetailPageFetch fetch = [&](int32_t *count, double *page, int32_t further) -> int32_t {
            EXPECT_EQ(further, next > 0 ? 1 : 0) << c.what;
            const std::vector<double> &points = c.pages[next++];
            EXPECT_LE(points.size() / 2, static_cast<size_t>(*count));
            std::copy(points.begin(), points.end(), page);
            *count = static_cast<int32_t>(points.size() / 2);
            return next < c.pages.size() ? 1 : 0;
        };
        std::vector<double> xy;
        EXPECT_EQ(host::CollectDetailPoints(fetch, 4, &xy), host::DetailOutcome::kRead) << c.what;
        EXPECT_EQ(xy, c.joined) << c.what;
    }
    // A failing page, or one that brings nothing and promises more, is no route.
    std::vector<double> xy;
    const std::pair<int32_t, int32_t> ends[] = {{2, 3}, {1, 0}};
    for (const auto &[result, count] : ends) {
        const host::DetailPageFetch fetch = [&](int32_t *n, double *, int32_t) -> int32_t {
            *n = count;
            return result;
        };
        EXPECT_EQ(host::CollectDetailPoints(fetch, 4, &xy), host::DetailOutcome::kNoRoute) << result;
    }
}

TEST_F(HostDetailMif, GdalReadsTheRouteBackwards) {
    BuildShapedNetwork();
    // On a network loaded plain and for traffic rules.
    for (const bool traffic_rules : {false, true}) {
        SCOPED_TRACE(traffic_rules ? "traffic rules" : "plain");
        ASSERT_EQ(HOST(KVR_DIS_SetWorkDir)(net_.c_str()), 1);
        ASSERT_EQ(traffic_rules ? HOST(KVR_DIS_LoadRoadNetworksTrf)() : HOST(KVR_DIS_LoadRoadNetworks)(), 1);
        ASSERT_EQ(HOST(KVR_DIS_IsDetailRouteExist)(), 1);
        const double origin = HOST(KVR_DDIJ_GetRealNodeCode)(0);
        const auto pref_of = [](double code) {
            return static_cast<int16_t>(static_cast<int64_t>(code) / 1000000000000LL);
        };
        const auto id_of = [](double code) {
            return static_cast<int32_t>(static_cast<int64_t>(code) % 1000000000000LL);
        };
        ASSERT_EQ(HOST(KVR_DIS_CalcFullRoute)(pref_of(origin), id_of(origin), 0), 1);

        int written = 0;
        const int32_t nodes = HOST(KVR_DDIJ_GetNodeNumber)();
        for (int32_t node = nodes - 1; node > 0 && written < 3; node -= 5) {
            const double code = HOST(KVR_DDIJ_GetRealNodeCode)(node);
            const int16_t pref = pref_of(code);
            const int32_t id = id_of(code);
            const std::vector<double> points = DetailPages(pref, id, 40);
            if (points.size() < 6) continue;
            SCOPED_TRACE(testing::Message() << "to " << code);
            ++written;
            EXPECT_EQ(static_cast<size_t>(HOST(KVR_DIS_CountCalcRoutePointDetail)(pref, id)), points.size() / 2);
            // Pages of a few points join into the one page the writer mostly gets.
            const host::DetailPageFetch fetch = [&](int32_t *count, double *page, int32_t further) {
                return HOST(KVR_DIS_GetCalcRouteDetail)(pref, id, count, page, further);
            };
            std::vector<double> whole, paged;
            ASSERT_EQ(host::CollectDetailPoints(fetch, 1 << 15, &whole), host::DetailOutcome::kRead);
            ASSERT_EQ(host::CollectDetailPoints(fetch, 12, &paged), host::DetailOutcome::kRead);
            EXPECT_EQ(whole, points);
            EXPECT_EQ(paged, points);
            const std::string mif = Path("out.d/route" + std::to_string(node) + ".mif");
            std::filesystem::create_directories(Path("out.d"));
            ASSERT_EQ(HOST(KVR_DIS_GetCalcRouteDetailMIF)(pref, id, mif.c_str()), 1);
            const std::string text = weq::test::ReadAll(mif);
            EXPECT_EQ(text.rfind("Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\n", 0), 0u) << text;
            EXPECT_NE(text.find("Columns 1\r\n  ToNodeCode Char(14)\r\nData\r\n\r\nPline " +
                                std::to_string(points.size() / 2) + "\r\n"),
                      std::string::npos);
            EXPECT_NE(text.find("    Pen (1,2,16711680) \r\n"), std::string::npos);
            // The object byte for byte as printf writes it, from the destination back.
            std::string object = "Pline " + std::to_string(points.size() / 2) + "\r\n";
            for (size_t k = points.size() / 2; k-- > 0;) {
                char line[96];
                std::snprintf(line, sizeof line, "%.6lf %.6lf\r\n", points[2 * k], points[2 * k + 1]);
                object += line;
            }
            object += "    Pen (1,2,16711680) \r\n";
            EXPECT_EQ(text.substr(std::min(text.size(), text.find("Pline "))), object);
            char row[64];
            std::snprintf(row, sizeof row, "\"%014.0lf\"\r\n", code);
            EXPECT_EQ(weq::test::ReadAll(Path("out.d/route" + std::to_string(node) + ".mid")), row);

            const std::string info = CommandOutput("ogrinfo -ro -al '" + mif + "' 2>&1");
            // GDAL prints coordinates without trailing zeros.
            std::string read = info.substr(info.find("LINESTRING"));
            read = read.substr(0, read.find(')') + 1);
            std::vector<double> vertices;
            {
                std::string list = read.substr(read.find('(') + 1);
                std::replace(list.begin(), list.end(), ',', ' ');
                std::istringstream in(list);
                for (double v; in >> v;) vertices.push_back(v);
            }
            ASSERT_EQ(vertices.size(), points.size()) << info;
            for (size_t k = 0; k < vertices.size() / 2; ++k) {
                const size_t from = points.size() / 2 - 1 - k;
                EXPECT_NEAR(vertices[2 * k], points[2 * from], 5e-7);
                EXPECT_NEAR(vertices[2 * k + 1], points[2 * from + 1], 5e-7);
            }
            char code_text[32];
            std::snprintf(code_text, sizeof code_text, "%014.0lf", code);
            EXPECT_NE(info.find(std::string("ToNodeCode (String) = ") + code_text), std::string::npos) << info;
        }
        EXPECT_EQ(written, 3);
    }
}

TEST_F(HostDetailMif, FailuresLeaveEmptyFiles) {
    UseNetwork(SmallHostNetwork());
    ASSERT_EQ(HOST(KVR_DIS_LoadRoadNetworks)(), 1);
    ASSERT_EQ(HOST(KVR_DIS_CalcFullRoute)(13, 1, 0), 1);
    // No shape files: 0 and two empty files.
    const std::string mif = Path("route.mif");
    EXPECT_EQ(HOST(KVR_DIS_GetCalcRouteDetailMIF)(13, 4, mif.c_str()), 0);
    ASSERT_TRUE(std::filesystem::exists(mif));
    EXPECT_EQ(std::filesystem::file_size(mif), 0u);
    EXPECT_EQ(std::filesystem::file_size(Path("route.mid")), 0u);
    // A missing folder: 0 and nothing written.
    EXPECT_EQ(HOST(KVR_DIS_GetCalcRouteDetailMIF)(13, 4, Path("no/such/route.mif").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("no")));
    EXPECT_EQ(HOST(KVR_DIS_GetCalcRouteDetailMIF)(13, 4, nullptr), 0);
}

}  // namespace
}  // namespace kvr::test
