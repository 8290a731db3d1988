// The generator's MSR sources: a layout the format can carry, the records it
// cannot carry left out and returned, and MIF/MID files that GDAL reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/netgen_msr_source.h"
#include "testing/temp_folders.h"

namespace kvr::netgen {
namespace {

// Divides by the same scale the writer uses for each prefecture: 10^16 for 18-digit codes, 10^12
// otherwise.
int64_t PrefectureOf(double code, int32_t cl) {
    return CodeValue(code, cl) / (cl == kCodeLength18 ? 10000000000000000LL : 1000000000000LL);
}

// For both code lengths, checks several things. Nodes and links must appear in non-decreasing
// prefecture order. Each node's filled link slots, each link's end nodes and its city code (pref *
// 1000 + city) must share one prefecture. At least one link must carry the ferry flag.
TEST(NetgenMsr, EverySectionLiesInOnePrefectureAndRecordsAreGroupedByIt) {
    for (int32_t cl : {kCodeLength14, kCodeLength18}) {
        Options options;
        options.points = 3000;
        options.codeLength = cl;
        options.msrLayout = true;
        const Network net = Generate(options);
        int64_t last = 0;
        for (const NodeStore &p : net.nodes) {
            EXPECT_GE(PrefectureOf(p.nodeCode, cl), last);
            last = PrefectureOf(p.nodeCode, cl);
            for (double link : p.linkCode) {
                if (!IsZeroCode(link, cl)) {
                    EXPECT_EQ(PrefectureOf(link, cl), last);
                }
            }
        }
        last = 0;
        bool ferry = false;
        for (const LinkStore &l : net.links) {
            const int64_t p = PrefectureOf(l.linkCode, cl);
            EXPECT_GE(p, last);
            last = p;
            EXPECT_EQ(PrefectureOf(l.nodeCodeA, cl), p);
            EXPECT_EQ(PrefectureOf(l.nodeCodeB, cl), p);
            EXPECT_EQ(l.cityCode / 1000, p);
            ferry = ferry || l.roadFlagCode == kFerryCode;
        }
        EXPECT_TRUE(ferry);
    }
}

// Checks that names and rules split exactly between carried and dropped, that every one-way record
// is dropped and that every link name is carried. The generated extras must also yield at least
// one dropped name and at least one dropped rule.
TEST(NetgenMsr, RecordsTheFormatCannotCarryAreReturned) {
    Options options;
    options.points = 2000;
    options.msrLayout = true;
    const Network net = Generate(options);
    const Extras extras = GenerateExtras(net, options);
    Extras dropped;
    const Extras carried = MsrCarriedExtras(net, extras, options, &dropped);
    EXPECT_TRUE(carried.oneWays.empty());
    EXPECT_EQ(dropped.oneWays.size(), extras.oneWays.size());
    EXPECT_EQ(carried.nodeNames.size() + dropped.nodeNames.size(), extras.nodeNames.size());
    EXPECT_GE(dropped.nodeNames.size(), 1u);  // the name of a code no point holds
    EXPECT_EQ(carried.linkNames.size(), extras.linkNames.size());
    EXPECT_EQ(carried.rules.size() + dropped.rules.size(), extras.rules.size());
    EXPECT_GE(dropped.rules.size(), 1u);  // the rule naming a section of no prefecture
    // One name per road point, the last one given.
    for (size_t i = 1; i < carried.nodeNames.size(); ++i)
        EXPECT_NE(carried.nodeNames[i].nodeCode, carried.nodeNames[i - 1].nodeCode);

    // A network in another layout is refused.
    options.msrLayout = false;
    MsrSourceFiles files;
    // With msrLayout off the writer returns false before any file is opened, so the nonexistent
    // folders are never used.
    EXPECT_FALSE(WriteMsrSources(Generate(options), extras, options, {}, "/nonexistent", "/nonexistent", &files));
}

// The fixture base supplies root_, the folder the sources are written into.
class NetgenMsrFiles : public weq::test::TempFoldersTest {};

// Reads each written DROTEM and DKUKAN .MIF with ogrinfo, and skips when the tool is absent. Each
// report must hold no ERROR and the expected geometry kind, and the feature counts must sum to the
// node and link counts.
TEST_F(NetgenMsrFiles, MifFilesAreValidForOgr) {
    if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    Options options;
    options.points = 400;
    options.codeLength = kCodeLength18;
    options.msrLayout = true;
    const Network net = Generate(options);
    MsrSourceFiles files;
    // {true, {}} selects MIF sections with no defect, so DKUKAN is written as MIF/MID with Plines.
    ASSERT_TRUE(WriteMsrSources(net, GenerateExtras(net, options), options, {true, {}}, root_, root_ + "/net", &files));
    size_t points = 0, sections = 0;
    for (const std::string &file : files.files) {
        const std::string name = std::filesystem::path(file).filename().string();
        const bool droten = name.rfind("DROTEM", 0) == 0, dkukan = name.rfind("DKUKAN", 0) == 0;
        // Only the .MIF files are passed to ogrinfo, which reads the matching .mid rows along with
        // them.
        if (!(droten || dkukan) || name.substr(name.size() - 4) != ".MIF") continue;
        const std::string out = root_ + "/ogr.txt";
        const std::string command = "ogrinfo -ro -al '" + file + "' > '" + out + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << weq::test::ReadAll(out);
        const std::string report = weq::test::ReadAll(out);
        EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;
        EXPECT_NE(report.find(droten ? "POINT (" : "LINESTRING ("), std::string::npos) << report;
        // The number after "Feature Count: " is added to the point or section total.
        const size_t at = report.find("Feature Count: ");
        ASSERT_NE(at, std::string::npos) << report;
        (droten ? points : sections) += std::strtoull(report.c_str() + at + 15, nullptr, 10);
    }
    EXPECT_EQ(points, net.nodes.size());
    EXPECT_EQ(sections, net.links.size());
}

}  // namespace
}  // namespace kvr::netgen
