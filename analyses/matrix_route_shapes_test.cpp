// Route objects of the distance matrix along the links' shapes (OBJTYPE 2) on a
// network built from generated KVR sources with link shapes: each object is the
// route's detail points from the to point back, read in pages through the host's
// detail getter; the traffic-rule run of a network without rules writes the same
// objects; GDAL reads every line of the two-point list with those vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/matrix_files.h"
#include "testing/analyses_test.h"
#include "testing/generated_network.h"
#include "testing/netgen.h"
#include "testing/small_host_network.h"

namespace kvr::test {
namespace {


// The detail points of the last route to the node, in pages of 7 points (each
// further page repeats the last point of the one before).
std::vector<double> DetailPages(double code) {
    constexpr int32_t kPage = 7;
    std::vector<double> all;
    for (int call = 0;; ++call) {
        std::vector<double> page(2 * kPage);
        int32_t count = kPage;
        const int32_t result = KVR_DIS_GetCalcRouteDetail(PrefOf(code), IdOf(code), &count, page.data(), call > 0 ? 1 : 0);
        if (result == 2 || count <= 0) return all;
        all.insert(all.end(), page.begin() + (call > 0 ? 2 : 0), page.begin() + 2 * count);
        if (result != 1) return all;
    }
}

// The vertices of every LINESTRING GDAL reports, in feature order.
std::vector<std::vector<double>> LineStrings(const std::string &report) {
    std::vector<std::vector<double>> lines;
    for (size_t at = report.find("LINESTRING ("); at != std::string::npos; at = report.find("LINESTRING (", at + 1)) {
        std::string list = report.substr(at + 12, report.find(')', at) - at - 12);
        std::replace(list.begin(), list.end(), ',', ' ');
        std::istringstream in(list);
        std::vector<double> xy;
        for (double v; in >> v;) xy.push_back(v);
        lines.push_back(xy);
    }
    return lines;
}

class MatrixRouteShapes : public AnalysesTest {};

TEST_F(MatrixRouteShapes, ObjectsFollowTheLinkShapes) {
    netgen::Options options;
    options.points = 800;
    options.seed = 23;
    const netgen::Network net = netgen::Generate(options);
    netgen::Extras extras = netgen::GenerateExtras(net, options);
    extras.oneWays.clear();
    extras.rules.clear();
    std::string folder;
    ASSERT_TRUE(BuildShapedNetwork(net, extras, options, Path("kvr"), &folder));
    ASSERT_EQ(KVR_DIS_SetWorkDir(folder.c_str()), 1);
    ASSERT_EQ(KVR_DIS_LoadRoadNetworks(), 1);
    ASSERT_EQ(KVR_ADMN_IsShapeFilesExist(), 1);

    // Two from points; to points spread over the network, a from point itself (a
    // route of one point) and a point outside the network.
    const int32_t n = KVR_DDIJ_GetNodeNumber();
    const std::vector<double> from = {KVR_DDIJ_GetRealNodeCode(0), KVR_DDIJ_GetRealNodeCode(n / 2)};
    std::vector<double> to;
    for (int32_t k = 1; k <= 6; ++k) to.push_back(KVR_DDIJ_GetRealNodeCode(static_cast<int32_t>(int64_t{k} * n / 7)));
    to.push_back(from[0]);
    to.push_back(PairCode(47, 999999));
    auto write_points = [&](const std::string &name, const std::vector<double> &codes) {
        std::string text;
        for (const double code : codes)
            text += "p," + std::to_string(PrefOf(code)) + "," + std::to_string(IdOf(code)) + "\r\n";
        weq::test::WriteText(Path(name), text);
        return Path(name);
    };
    const std::string core = Path("core");
    std::filesystem::create_directories(core);
    auto ini = [&](int32_t trf) {
        const std::string path = Path("matrix.ini");
        WriteIni(path, {{"CALCOPTION", "CALCID", "1"}, {"CALCOPTION", "TRF", std::to_string(trf)},
                        {"OUTPUT", "TIME", "1"}, {"OUTPUT", "ROUTE", "1"}, {"OUTPUT", "OBJTYPE", "2"},
                        {"OUTPUT", "OBJPEN", "Pen (1,2,255)"}, {"OUTPUT", "FOLDER", core},
                        {"POINTINFO", "NUMFROMPOINT", std::to_string(from.size())},
                        {"POINTINFO", "NUMTOPOINT", std::to_string(to.size())},
                        {"POINTINFO", "FROMFILE", write_points("from.txt", from)},
                        {"POINTINFO", "TOFILE", write_points("to.txt", to)}});
        return path;
    };
    ASSERT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini(0).c_str()), 1);
    const std::string objects = weq::test::ReadAll(core + "/MTRXROBJ.DAT");
    analyses::MtrxCalcParam inf{};
    const std::string inf_bytes = weq::test::ReadAll(core + "/RESULT.INF");
    ASSERT_EQ(inf_bytes.size(), sizeof inf);
    std::memcpy(&inf, inf_bytes.data(), sizeof inf);
    EXPECT_EQ(inf.OBJTYPE, 2);
    EXPECT_EQ(inf.ROUTE, 1);

    // Every pair's object from the route's detail points, last to first.
    std::string want;
    std::vector<std::vector<double>> lines;
    int shaped = 0;
    for (const double f : from) {
        ASSERT_EQ(KVR_DIS_CalcFullRoute(PrefOf(f), IdOf(f), 0), 1);
        for (const double t : to) {
            SCOPED_TRACE(testing::Message() << static_cast<int64_t>(f) << " to " << static_cast<int64_t>(t));
            const std::vector<double> detail = DetailPages(t);
            const auto count = static_cast<int32_t>(detail.size() / 2);
            if (count < 2) {
                want += "none\r\n";
                continue;
            }
            if (count > KVR_DIS_CountCalcRoutePointXY(PrefOf(t), IdOf(t))) ++shaped;
            want += "Pline " + std::to_string(count) + "\r\n";
            std::vector<double> line;
            for (int32_t k = count - 1; k >= 0; --k) {
                char text[64];
                std::snprintf(text, sizeof text, "%.6lf %.6lf\r\n", detail[2 * k], detail[2 * k + 1]);
                want += text;
                line.insert(line.end(), {detail[2 * k], detail[2 * k + 1]});
            }
            want += "    Pen (1,2,255) \r\n";
            lines.push_back(line);
        }
    }
    EXPECT_EQ(objects, want);
    EXPECT_GE(shaped, 6) << "the routes follow shapes with more points than their nodes";

    // The two-point list carrying them: GDAL reads each line with those vertices.
    const std::string export_ini = Path("export.ini");
    WriteIni(export_ini, {{"FOLDER", "COREDATA", core},
                          {"FOLDER", "EXPORT", Path("")},
                          {"OUTPUT", "TWOPOINT", "9"},
                          {"OUTPUT", "TIMEUNIT", "1"},
                          {"FILENAME", "TWOPOIMT", "pairs"}});
    ASSERT_EQ(KVR_DIS_MTRX_ExportCoreToMif(nullptr, export_ini.c_str()), 1);
    std::string report;
    ASSERT_TRUE(OpensInGdal(Path("pairs.MIF"), static_cast<int64_t>(from.size() * to.size()), &report));
    if (HaveOgrInfo()) {
        const std::vector<std::vector<double>> read = LineStrings(report);
        ASSERT_EQ(read.size(), lines.size()) << report;
        for (size_t l = 0; l < lines.size(); ++l) {
            ASSERT_EQ(read[l].size(), lines[l].size()) << l;
            for (size_t k = 0; k < lines[l].size(); ++k) EXPECT_NEAR(read[l][k], lines[l][k], 5e-7) << l << " " << k;
        }
    }

    // On the traffic-rule network of a network without rules the objects are the same.
    KVR_DIS_UnloadRoadNetworks();
    ASSERT_EQ(KVR_DIS_LoadRoadNetworksTrf(), 1);
    ASSERT_EQ(KVR_DIS_MTRX_ExecuteCalc(nullptr, ini(1).c_str()), 1);
    EXPECT_EQ(weq::test::ReadAll(core + "/MTRXROBJ.DAT"), want);
}

}  // namespace
}  // namespace kvr::test
