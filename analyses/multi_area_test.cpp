// Multi-area reach polygons through the export: each region against
// Boost.Geometry's convex hull of the nodes that Boost.Graph finds within the
// centre's range (on the reversed graph for REVERSE), ranges by column and by
// DEFAULTRANGE, EXPANDTERMINAL 256 against the reached parts of the links, a
// centre outside the network, colours, Cancel and failures;
// every area MIF opens in GDAL.
#include <gtest/gtest.h>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/multi_point.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/analyses_test.h"
#include "testing/oracle.h"
#include "testing/turn_network.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

namespace ui = plat::uitest;
namespace bgeo = boost::geometry;
using Pt = bgeo::model::d2::point_xy<double>;

// One row of the test's centre table; tests pass node index + 1 as id, and id 999 names no node.
struct Centre {
    std::string name;
    int32_t id;      // road-point id of prefecture 13 (node id - 1)
    double range;    // the range column
    int32_t colour;  // symbol colour
};

// One parsed area object: an empty xy stands for none, and pen stays -1 when no Pen line was
// parsed.
struct Object {
    std::vector<double> xy;  // empty for none
    int32_t pen = -1;
};

// The objects after the Data line of an area MIF.
std::vector<Object> Objects(const std::string &mif) {
    std::vector<Object> objects;
    // Skips the 8 characters of the CR-LF, Data, CR-LF marker.
    std::istringstream in(mif.substr(mif.find("\r\nData\r\n") + 8));
    std::string line;
    while (std::getline(in, line)) {
        // getline splits only on LF, so each CR of the CR-LF lines is stripped here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "none") {
            objects.emplace_back();
        } else if (line == "Region  1") {
            Object o;
            std::getline(in, line);
            const int count = std::stoi(line);
            for (int k = 0; k < count; ++k) {
                std::getline(in, line);
                double x = 0, y = 0;
                std::sscanf(line.c_str(), "%lf %lf", &x, &y);
                o.xy.push_back(x);
                o.xy.push_back(y);
            }
            std::getline(in, line);
            // The third Pen number is the colour that WriteArea took from nColor.
            std::sscanf(line.c_str(), "    Pen (4,2,%d)", &o.pen);
            objects.push_back(o);
        }
    }
    return objects;
}

// The 1.1e-7 tolerance covers the 1e-7 raise that ExpectHull allows.
bool Near(double a, double b) { return std::fabs(a - b) <= 1.1e-7; }

class MultiArea : public AnalysesTest {
protected:
    // Loads the network once only to record node coordinates as the library reports them, then
    // unloads it, so each test starts with no network loaded. It also creates the folder that
    // Velmoran.ini is written into.
    void SetUp() override {
        AnalysesTest::SetUp();
        scenario_ = Scenario::Parse(kGridText);
        folder_ = UseNetwork(WithPairCodes(scenario_.network()));
        // Node places as the library gives them.
        EXPECT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
        // xy_ holds x then y for each node index v.
        for (int32_t v = 0; v < scenario_.NodeCount(); ++v) {
            xy_.push_back(KVR_DDIJ_GetNodeXInt(v));
            xy_.push_back(KVR_DDIJ_GetNodeYInt(v));
        }
        KVR_DIS_UnloadRoadNetworks();
        std::filesystem::create_directories(CompanyLocal() + "/Velmoran");
    }
    // All points share one position, since the batch reads the points without using them; only the
    // symbol colour matters. MID rows follow the four declared columns, with the range printed by
    // %g.
    void WriteCentres(const std::vector<Centre> &centres) {
        std::string mif =
            "Version 300\r\nCharset \"WindowsJapanese\"\r\nDelimiter \",\"\r\nCoordSys Earth Projection 1, 97\r\n"
            "Columns 4\r\n  名前 Char(10)\r\n  都道府県コード Char(2)\r\n  道路点ＩＤ Integer\r\n  距離 Float\r\nData\r\n\r\n";
        std::string mid;
        for (const Centre &c : centres) {
            char line[128];
            std::snprintf(line, sizeof line, "Point %.6f %.6f\r\n    Symbol (35,%d,12)\r\n", 139.0, 35.0, c.colour);
            mif += line;
            std::snprintf(line, sizeof line, "\"%s\",\"13\",%d,%g\r\n", c.name.c_str(), c.id, c.range);
            mid += line;
        }
        weq::test::WriteText(Path("centres.mif"), mif);
        weq::test::WriteText(Path("centres.mid"), mid);
    }
    // Rewrites Velmoran.ini on each call: network folder, centre and area paths, then the case's
    // extra rows.
    void Settings(const std::vector<IniRow> &extra) {
        std::vector<IniRow> rows = {{"SYSTEM", "ROADNETWORK", folder_},
                                    {"MULTIAREA_SYSTEM", "EXPORTCENTERMIF", Path("centres.mif")},
                                    {"MULTIAREA_SYSTEM", "IMPORTAREAMIF", Path("areas.mif")}};
        rows.insert(rows.end(), extra.begin(), extra.end());
        WriteIni(CompanyLocal() + "/Velmoran/Velmoran.ini", rows);
    }
    // The within nodes of a centre, as the polygon reads them.
    std::vector<int32_t> Within(int32_t origin, bool by_time, bool reverse, bool cost_is_distance, int64_t range) {
        const Graph g = reverse ? Reversed(scenario_.ToGraph()) : scenario_.ToGraph();
        const std::vector<uint64_t> best = LexicographicCosts(g, origin, by_time, 0, 0);
        std::vector<int32_t> nodes;
        for (int32_t v = 0; v < g.count; ++v) {
            // Unreachable nodes are never within range.
            if (best[v] == UINT64_MAX) continue;
            const auto key = static_cast<int64_t>(best[v] >> 32), second = static_cast<int64_t>(best[v] & 0xFFFFFFFF);
            const int64_t cost = cost_is_distance == !by_time ? key : second;
            if (cost <= range) nodes.push_back(v);
        }
        return nodes;
    }
    // The region is the convex hull of the nodes: every vertex of Boost.Geometry's
    // hull is one of its points, and each of its points is one of the nodes (the
    // top one may be raised by 1e-7).
    void ExpectHull(const Object &o, const std::vector<int32_t> &nodes) {
        if (nodes.size() < 2) {
            EXPECT_TRUE(o.xy.empty());
            return;
        }
        ASSERT_FALSE(o.xy.empty());
        bgeo::model::multi_point<Pt> points;
        for (const int32_t v : nodes) points.push_back(Pt(xy_[2 * v], xy_[2 * v + 1]));
        bgeo::model::polygon<Pt> hull;
        bgeo::convex_hull(points, hull);
        auto in_region = [&](double x, double y) {
            for (size_t k = 0; k < o.xy.size(); k += 2)
                if (Near(o.xy[k], x) && Near(o.xy[k + 1], y)) return true;
            return false;
        };
        // The hull ring repeats its first point, which only repeats one membership check.
        for (const Pt &p : hull.outer()) EXPECT_TRUE(in_region(p.x(), p.y())) << p.x() << " " << p.y();
        for (size_t k = 0; k < o.xy.size(); k += 2) {
            bool found = false;
            for (const int32_t v : nodes) found = found || (Near(o.xy[k], xy_[2 * v]) && Near(o.xy[k + 1], xy_[2 * v + 1]));
            EXPECT_TRUE(found) << o.xy[k] << " " << o.xy[k + 1];
        }
    }
    Scenario scenario_;
    std::string folder_;
    std::vector<double> xy_;
};

TEST_F(MultiArea, RegionsAreTheHullsOfTheNodesInRange) {
    const int32_t m = scenario_.Node("M"), o = scenario_.Node("O"), n = scenario_.Node("N");
    // O is left only through J (N -> O is one way); the last centre is not in the network.
    const std::vector<Centre> centres = {{"m", m + 1, 2, 255}, {"o", o + 1, 2.5, 65280}, {"n", n + 1, 1, 0},
                                         {"x", 999, 3, 0}};
    WriteCentres(centres);
    struct Case {
        const char *name;
        std::vector<IniRow> rows;
        bool by_time, reverse, km, column;
        double default_range;
    };
    // The last case uses the default POLYGONLEVEL 10 without a range column and still expects the
    // hull, because few points are reached.
    const std::vector<Case> cases = {
        {"minutes by column", {{"MULTIAREA_SYSTEM", "AREARANGECOL", "距離"}, {"MULTIAREA_SYSTEM", "POLYGONLEVEL", "-1"}},
         true, false, false, true, 0},
        {"reversed", {{"MULTIAREA_SYSTEM", "AREARANGECOL", "距離"}, {"MULTIAREA_SYSTEM", "POLYGONLEVEL", "-1"},
                      {"MULTIAREA_SYSTEM", "REVERSE", "1"}},
         true, true, false, true, 0},
        {"default range in km, by distance",
         {{"OPERATION", "CALCID", "2"}, {"MULTIAREA_SYSTEM", "AREARANGEUNIT", "2"},
          {"MULTIAREA_SYSTEM", "DEFAULTRANGE", "0.25"}, {"MULTIAREA_SYSTEM", "POLYGONLEVEL", "-1"}},
         false, false, true, false, 0.25},
        {"super polygon level of few points", {{"MULTIAREA_SYSTEM", "DEFAULTRANGE", "2"}}, true, false, false, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui::Reset();
        Settings(c.rows);
        ASSERT_EQ(KVR_DIS_CalcMultiArea(nullptr), 1);
        EXPECT_TRUE(ui::MessageBoxJournal().empty());
        EXPECT_EQ(KVR_DDIJ_IsRoadNetworksLoaded(), 0);
        const std::string mif = weq::test::ReadAll(Path("areas.mif"));
        // Four input columns plus one or two added ones.
        EXPECT_NE(mif.find(c.column ? "Columns 5\r\n" : "Columns 6\r\n"), std::string::npos);
        EXPECT_NE(mif.find(c.column ? "  距離 Float\r\n エラー Integer\r\n \r\nData\r\n"
                                    : "  距離 Float\r\n 範囲 Float\r\nエラー Integer\r\n \r\nData\r\n"),
                  std::string::npos)
            << mif;
        const std::vector<Object> objects = Objects(mif);
        ASSERT_EQ(objects.size(), centres.size());
        std::string mid;
        for (size_t k = 0; k < centres.size(); ++k) {
            SCOPED_TRACE(centres[k].name);
            const Centre &ce = centres[k];
            char row[128];
            // Rebuilds each expected output row as WriteCentres wrote it, then appends the added
            // columns: with DEFAULTRANGE 0.25 in km this gives 0.250000 and then 0 or 1.
            std::snprintf(row, sizeof row, "\"%s\",\"13\",%d,%g", ce.name.c_str(), ce.id, ce.range);
            const bool outside = ce.id == 999;
            if (c.column) {
                mid += std::string(row) + (outside ? ",1\r\n" : ",0\r\n");
            } else {
                char tail[64];
                std::snprintf(tail, sizeof tail, ",%lf,%d\r\n", c.default_range, outside ? 1 : 0);
                mid += row + std::string(tail);
            }
            if (outside) {
                EXPECT_TRUE(objects[k].xy.empty());
                continue;
            }
            const double range = c.column ? ce.range : c.default_range;
            // 2 minutes gives 1200 and 0.25 km gives 250, matching UnitFactor.
            const auto limit = static_cast<int64_t>(range * (c.km ? 1000.0 : 600.0));
            ExpectHull(objects[k], Within(ce.id - 1, c.by_time, c.reverse, c.km, limit));
            // Pens are checked only for regions, since a none object has no Pen line.
            if (!objects[k].xy.empty()) {
                EXPECT_EQ(objects[k].pen, ce.colour);
            }
        }
        EXPECT_EQ(weq::test::ReadAll(Path("areas.mid")), mid);
        EXPECT_TRUE(OpensInGdal(Path("areas.mif"), static_cast<int64_t>(centres.size())));
    }
    // The one-way link shows: forward from O and backward into O differ.
    EXPECT_NE(Within(o, true, false, false, 1500), Within(o, true, true, false, 1500));
}

// EXPANDTERMINAL 256 outlines the expanded point set: the nodes within range and
// points along the reached parts of their links, which end where the range runs
// out. The oracle takes the reached parts from Boost.Graph's costs: from a node
// within range, the share (range - cost) / link cost of each link leaving it.
TEST_F(MultiArea, ExpandTerminalOutlinesTheReachedPartsOfTheLinks) {
    // The points along the links come from their shapes: straight ones, with a
    // point in the middle.
    const TestNetwork net = WithPairCodes(scenario_.network());
    // Links without a code get 5e11 plus the link index as their shape code.
    std::vector<TestShape> shapes;
    for (size_t l = 0; l < net.links.size(); ++l) {
        const TestNode &a = net.nodes[net.links[l].a], &b = net.nodes[net.links[l].b];
        shapes.push_back({net.links[l].code != 0.0 ? net.links[l].code : 500000000000.0 + static_cast<double>(l),
                          {{a.x, a.y}, {(a.x + b.x) / 2, (a.y + b.y) / 2}, {b.x, b.y}}});
    }
    ASSERT_TRUE(WriteShapeFiles(folder_, shapes));
    const Graph g = scenario_.ToGraph();
    const std::vector<OracleEdge> edges = UsableEdges(g, 0, 0);
    struct Segment {
        double x0, y0, x1, y1;
    };
    // The reached parts of every link from the origin, as straight segments, and
    // the nodes within range.
    auto reached = [&](int32_t origin, bool km, int64_t range, std::vector<int32_t> *within) {
        const std::vector<uint64_t> best = LexicographicCosts(g, origin, !km, 0, 0);
        std::vector<Segment> parts;
        within->clear();
        for (int32_t v = 0; v < g.count; ++v)
            if (best[v] != UINT64_MAX && static_cast<int64_t>(best[v] >> 32) <= range) within->push_back(v);
        for (const OracleEdge &e : edges) {
            if (best[e.from] == UINT64_MAX) continue;
            const auto cost = static_cast<int64_t>(best[e.from] >> 32);
            const int64_t s = km ? e.dist : e.time;
            if (cost > range) continue;
            const double f = cost + s <= range ? 1.0 : static_cast<double>(range - cost) / static_cast<double>(s);
            const double x0 = xy_[2 * e.from], y0 = xy_[2 * e.from + 1];
            parts.push_back({x0, y0, x0 + (xy_[2 * e.to] - x0) * f, y0 + (xy_[2 * e.to + 1] - y0) * f});
        }
        return parts;
    };
    // Projects the point onto each segment, clamped to its ends; a zero-length segment uses its
    // start point.
    auto on_part = [](const std::vector<Segment> &parts, double x, double y) {
        for (const Segment &p : parts) {
            const double dx = p.x1 - p.x0, dy = p.y1 - p.y0, len2 = dx * dx + dy * dy;
            const double t = len2 > 0 ? std::clamp(((x - p.x0) * dx + (y - p.y0) * dy) / len2, 0.0, 1.0) : 0.0;
            if (std::hypot(p.x0 + t * dx - x, p.y0 + t * dy - y) <= 1.1e-6) return true;
        }
        return false;
    };
    struct Case {
        const char *name;
        const char *centre;
        std::vector<IniRow> rows;
        bool km;
        int64_t range;  // tenths of a second or metres
        bool hull;      // few enough points for the convex hull
    };
    // 1 minute gives 600, 0.1 km gives 100 and 1.5 minutes gives 900. The third case uses the
    // default super polygon level, so no hull is compared.
    const std::vector<Case> cases = {
        {"minutes, hull", "K", {{"MULTIAREA_SYSTEM", "DEFAULTRANGE", "1"}}, false, 600, true},
        {"km by distance, hull",
         "K",
         {{"OPERATION", "CALCID", "2"}, {"MULTIAREA_SYSTEM", "AREARANGEUNIT", "2"}, {"MULTIAREA_SYSTEM", "DEFAULTRANGE", "0.1"}},
         true,
         100,
         true},
        {"minutes, super polygon", "M", {{"MULTIAREA_SYSTEM", "DEFAULTRANGE", "1.5"}}, false, 900, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t origin = scenario_.Node(c.centre);
        // The range column is 0 here, but DEFAULTRANGE applies because no AREARANGECOL is set.
        WriteCentres({{c.centre, origin + 1, 0, 5}});
        std::vector<int32_t> within;
        const std::vector<Segment> parts = reached(origin, c.km, c.range, &within);
        std::vector<Object> plain, expanded;
        // Runs the same centre twice, without and with EXPANDTERMINAL 256.
        for (const int32_t expand : {0, 256}) {
            ui::Reset();
            std::vector<IniRow> rows = c.rows;
            rows.push_back({"MULTIAREA_SYSTEM", "EXPANDTERMINAL", std::to_string(expand)});
            Settings(rows);
            ASSERT_EQ(KVR_DIS_CalcMultiArea(nullptr), 1);
            EXPECT_TRUE(ui::MessageBoxJournal().empty());
            EXPECT_TRUE(OpensInGdal(Path("areas.mif"), 1));
            (expand == 0 ? plain : expanded) = Objects(weq::test::ReadAll(Path("areas.mif")));
        }
        ASSERT_EQ(expanded.size(), 1u);
        ASSERT_FALSE(expanded[0].xy.empty());
        const std::vector<double> &region = expanded[0].xy;
        // Every vertex lies on a reached part; some are not nodes.
        int off_nodes = 0;
        for (size_t k = 0; k < region.size(); k += 2) {
            EXPECT_TRUE(on_part(parts, region[k], region[k + 1])) << region[k] << " " << region[k + 1];
            bool node = false;
            for (const int32_t v : within) node = node || (Near(region[k], xy_[2 * v]) && Near(region[k + 1], xy_[2 * v + 1]));
            off_nodes += node ? 0 : 1;
        }
        EXPECT_GT(off_nodes, 0);
        EXPECT_NE(plain[0].xy, region) << "without EXPANDTERMINAL the nodes alone are outlined";
        if (!c.hull) continue;
        // Few points: the outline is the convex hull of the reached parts' ends.
        bgeo::model::multi_point<Pt> points;
        for (const Segment &p : parts) {
            points.push_back(Pt(p.x0, p.y0));
            points.push_back(Pt(p.x1, p.y1));
        }
        bgeo::model::polygon<Pt> hull;
        bgeo::convex_hull(points, hull);
        for (const Pt &p : hull.outer()) {
            bool found = false;
            for (size_t k = 0; k < region.size(); k += 2)
                found = found || std::hypot(region[k] - p.x(), region[k + 1] - p.y()) <= 1.1e-6;
            EXPECT_TRUE(found) << p.x() << " " << p.y();
        }
    }
}

TEST_F(MultiArea, RampColours) {
    // Every symbol colour is 5, so the expected pens can only come from the ramp.
    WriteCentres({{"a", 1, 2, 5}, {"b", 7, 2, 5}, {"c", 13, 2, 5}});
    Settings({{"MULTIAREA_SYSTEM", "DEFAULTRANGE", "2"}, {"MULTIAREA_SYSTEM", "POLYGONCOLOR", "1"}});
    ASSERT_EQ(KVR_DIS_CalcMultiArea(nullptr), 1);
    const std::vector<Object> objects = Objects(weq::test::ReadAll(Path("areas.mif")));
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0].pen, 0xFF0000);
    EXPECT_EQ(objects[1].pen, 0x00FF00);
    EXPECT_EQ(objects[2].pen, 0x0000FF);
}

TEST_F(MultiArea, CancelAndFailures) {
    WriteCentres({{"a", 1, 2, 5}, {"b", 7, 2, 5}, {"c", 13, 2, 5}});
    Settings({{"MULTIAREA_SYSTEM", "DEFAULTRANGE", "2"}});
    // Cancel at the second centre's first report: the first row stays.
    ui::PressAtReport(5, weq::kProgressCancelId, ui::Reports::kText);
    EXPECT_EQ(KVR_DIS_CalcMultiArea(nullptr), 0);
    auto boxes = ui::MessageBoxJournal();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Terminated by user");
    EXPECT_EQ(boxes[0].caption, "複数到達圏一括計算エラー");
    // The first centre's range of 2 minutes (1200) is written back as 2.000000 with error 0, and
    // no row follows.
    EXPECT_EQ(weq::test::ReadAll(Path("areas.mid")), "\"a\",\"13\",1,2,2.000000,0\r\n");
    EXPECT_EQ(KVR_DDIJ_IsRoadNetworksLoaded(), 0);
    const std::string log = weq::test::ReadAll(CompanyLocal() + "/Velmoran/20171124.log");
    EXPECT_NE(log.find("Terminated by user\r\n"), std::string::npos) << log;

    struct Failure {
        const char *name;
        std::function<void()> damage;
        std::string text;
    };
    // Removing the last Point leaves the third row without a point, so rec=2 fails. The empty
    // folder makes the network load fail.
    const std::vector<Failure> failures = {
        {"empty MID", [&] { weq::test::WriteText(Path("centres.mid"), ""); },
         "The input mid is empty !\r\nmid=" + Path("centres.mid")},
        {"fewer points than rows",
         [&] {
             std::string mif = weq::test::ReadAll(Path("centres.mif"));
             weq::test::WriteText(Path("centres.mif"), mif.substr(0, mif.rfind("Point")));
         },
         "Can't get the mif point at rec=2"},
        {"no network",
         [&] {
             std::filesystem::create_directories(Path("nothing"));
             std::vector<IniRow> rows = {{"SYSTEM", "ROADNETWORK", Path("nothing")},
                                         {"MULTIAREA_SYSTEM", "EXPORTCENTERMIF", Path("centres.mif")},
                                         {"MULTIAREA_SYSTEM", "IMPORTAREAMIF", Path("areas.mif")}};
             WriteIni(CompanyLocal() + "/Velmoran/Velmoran.ini", rows);
         },
         "Can't load the road networks."},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        ui::Reset();
        // Centres and settings are rewritten before each failure, since each damage step changes
        // the files.
        WriteCentres({{"a", 1, 2, 5}, {"b", 7, 2, 5}, {"c", 13, 2, 5}});
        Settings({{"MULTIAREA_SYSTEM", "DEFAULTRANGE", "2"}});
        f.damage();
        EXPECT_EQ(KVR_DIS_CalcMultiArea(nullptr), 0);
        boxes = ui::MessageBoxJournal();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, f.text);
        EXPECT_EQ(KVR_DDIJ_IsRoadNetworksLoaded(), 0);
    }
}

}  // namespace
}  // namespace kvr::test
