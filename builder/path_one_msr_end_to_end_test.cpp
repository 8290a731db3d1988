// Generated networks written as MSR source files and built with the full build:
// the network equals the one built from the generator's work files and the one
// built from the same network's KVR sources, byte for byte; broken sources fail
// the build without leaving a network behind, or are skipped as documented.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "builder/jobs.h"
#include "formats/network_files.h"
#include "roadnet/shape_files.h"
#include "testing/builder_test.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"
#include "testing/netgen_msr_source.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

using netgen::MsrSourceDefect;

// Every file the network build writes; each is compared byte for byte between builds.
constexpr const char *kNetworkFiles[] = {kMapCalcFile,     kMapLocFile,        kNodeIndexFile,    kNodeLinkIndexFile,
                                         kNodeNameFile,    kNodeAttributeFile, kMapAttributeFile, kMapRuleFile,
                                         kLinkIndexFile,   kLinkNodeIndexFile, kMapDrawFile,      kLinkNameFile};
// Shape files, expected only when the sections come as MIF.
constexpr const char *kShapeFiles[] = {kShapeDataFile, kShapeIndexFile, kShapeInfoFile};

class MsrSourceBuild : public BuilderTest {
protected:
    struct Generated {
        netgen::Options options;
        netgen::Network net;
        netgen::Extras extras;  // as the MSR sources carry them
    };

    // A fixed seed makes each call with the same points, code length and defect produce the same
    // network. The extras are reduced to what the MSR sources carry, so the reference and the MSR
    // build see the same data.
    Generated Make(int64_t points, int32_t code_length, netgen::Defect defect = netgen::Defect::kNone) {
        Generated g;
        g.options.seed = 17;
        g.options.points = points;
        g.options.codeLength = code_length;
        g.options.defect = defect;
        g.options.msrLayout = true;
        g.net = netgen::Generate(g.options);
        g.extras = netgen::MsrCarriedExtras(g.net, netgen::GenerateExtras(g.net, g.options), g.options);
        return g;
    }

    std::string Folder(const char *name) {
        std::string folder = root_ + "/" + name;
        std::filesystem::create_directories(folder);
        return folder;
    }

    // The reference: the generator's work files through Path Two.
    std::string BuildReference(const Generated &g) {
        std::string folder = Folder("reference");
        EXPECT_TRUE(netgen::WriteWorkFiles(g.net, g.options, folder));
        EXPECT_TRUE(netgen::WriteExtras(g.extras, folder));
        EXPECT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, netgen::SettingsPath(folder).c_str()), 1) << Log();
        return folder;
    }

    netgen::MsrSourceFiles WriteMsr(const Generated &g, const netgen::MsrSourceOptions &source,
                                    const std::string &network) {
        netgen::MsrSourceFiles files;
        // Sources are written to the fixture's "msr" folder, while network names the folder the
        // build writes to; files.settings receives the settings path.
        EXPECT_TRUE(netgen::WriteMsrSources(g.net, g.extras, g.options, source, Folder("msr"), network, &files));
        return files;
    }

    static std::string Read(const std::string &folder, const char *name) {
        return weq::test::ReadAll(folder + "/" + name);
    }

    // linkname.dat without its route numbers (bytes 24 and 25 of each record).
    static std::string WithoutRouteNumbers(std::string bytes) {
        // Only whole records are visited, so trailing bytes shorter than one LinkName stay as they
        // are; in each record bytes 24 and 25 are zeroed.
        for (size_t at = 0; at + sizeof(LinkName) <= bytes.size(); at += sizeof(LinkName)) bytes[at + 24] = bytes[at + 25] = 0;
        return bytes;
    }

    void ExpectSameNetwork(const std::string &got, const std::string &reference) {
        for (const char *name : kNetworkFiles) {
            // ASSERT stops the comparison at the first missing file, so later files are not read
            // from a folder without them.
            ASSERT_TRUE(std::filesystem::exists(got + "/" + name)) << name;
            EXPECT_TRUE(Read(got, name) == Read(reference, name)) << name << " differs from " << reference;
        }
    }
};

// name becomes the test name suffix; mif selects MIF/MID sections instead of CSV.
struct Form {
    const char *name;
    int32_t code_length;
    bool mif;
};

class MsrSourceForms : public MsrSourceBuild, public ::testing::WithParamInterface<Form> {};

TEST_P(MsrSourceForms, BuildsTheNetworkOfTheWorkFilesAndOfTheKvrSources) {
    const Form &form = GetParam();
    Generated g = Make(900, form.code_length);
    // Rules must exist, or the TUKOUJ step would have no rows to check.
    ASSERT_FALSE(g.extras.rules.empty());
    const std::string reference = BuildReference(g);

    // From MSR sources, by both methods.
    const std::string msr = folder_;
    netgen::MsrSourceFiles files = WriteMsr(g, {form.mif, MsrSourceDefect::kNone}, msr);
    // The full build picks the MSR path from the settings and must show no message box.
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1) << Log();
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
    ExpectSameNetwork(msr, reference);
    // A finished full build removes every work store, including the one-way store.
    for (const char *name : {kNodeStoreFile, kLinkStoreFile, kNodeNameStoreFile, kLinkNameStoreFile, kRuleStoreFile,
                             kOneWayStoreFile})
        EXPECT_FALSE(Exists(name)) << name;
    // Shapes exist only for the MIF form, where MIFOUTPUT is set.
    for (const char *name : kShapeFiles) EXPECT_EQ(Exists(name), form.mif) << name;

    const std::string by_file = Folder("msr_file_method");
    netgen::MsrSourceFiles file_method = WriteMsr(g, {form.mif, MsrSourceDefect::kNone}, by_file);
    // Appending BUILDMETHOD=F checks that the second build method gives the same network.
    weq::test::WriteText(file_method.settings,
                         weq::test::ReadAll(file_method.settings) + "[SYSTEM]\r\nBUILDMETHOD=F\r\n");
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullMsr, nullptr, file_method.settings.c_str()), 1) << Log();
    ExpectSameNetwork(by_file, reference);

    // From KVR sources of the same network, which carry no route numbers: shapes
    // only in the MIF form, as in the MSR sources.
    Generated kvr_g = g;
    // KVR sources carry no route numbers, so they are zeroed in a copy before the KVR sources are
    // written.
    for (LinkNameStore &n : kvr_g.extras.linkNames) n.nameNumber = 0;
    const std::string kvr = Folder("kvr");
    netgen::KvrSourceFiles kvr_files;
    ASSERT_TRUE(netgen::WriteKvrSources(kvr_g.net, kvr_g.extras, kvr_g.options,
                                        {form.mif, form.mif, netgen::SourceDefect::kNone}, Folder("kvrsrc"), kvr,
                                        &kvr_files));
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, kvr_files.settings.c_str()), 1) << Log();
    for (const char *name : kNetworkFiles) {
        // linkname.dat is compared separately below, with its route numbers masked.
        if (std::string(name) == kLinkNameFile) continue;
        EXPECT_TRUE(Read(kvr, name) == Read(msr, name)) << name << " differs between the KVR and MSR builds";
    }
    EXPECT_TRUE(WithoutRouteNumbers(Read(kvr, kLinkNameFile)) == WithoutRouteNumbers(Read(msr, kLinkNameFile)));
    // The files must still differ, which shows the MSR build really wrote route numbers.
    EXPECT_NE(Read(kvr, kLinkNameFile), Read(msr, kLinkNameFile)) << "the MSR names carry route numbers";
    EXPECT_TRUE(Read(kvr, kRtWeightFile) == Read(msr, kRtWeightFile));
    for (const char *name : kShapeFiles) {
        if (form.mif) {
            EXPECT_TRUE(Read(kvr, name) == Read(msr, name)) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, MsrSourceForms,
                         ::testing::Values(Form{"Csv14", 14, false}, Form{"Csv18", 18, false}, Form{"Mif14", 14, true},
                                           Form{"Mif18", 18, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MsrSourceBuild, GivesTheExpectedGraphAndKeepsShapesWithTheirSections) {
    Generated g = Make(1600, 18);
    // Extras are cleared, so the check rests on points and sections alone.
    g.extras = {};
    netgen::MsrSourceFiles files = WriteMsr(g, {true, MsrSourceDefect::kNone}, folder_);
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullMsr, nullptr, files.settings.c_str()), 1) << Log();
    netgen::DecodedNetwork got = netgen::DecodeNetwork(folder_, 18);
    // At most the first ten decoding problems are reported, so a broken network does not flood the
    // output.
    for (size_t i = 0; i < got.problems.size() && i < 10; ++i) ADD_FAILURE() << got.problems[i];
    EXPECT_TRUE(got.graph == g.net.expected);

    // Every section's shape is found by its own code and runs between its points.
    ShapeState shapes{};
    ASSERT_EQ(SHAPE_OpenShape(&shapes, folder_.c_str(), 1), 1);
    EXPECT_EQ(shapes.indexCount, static_cast<int32_t>(g.net.links.size()));
    ShapePoint points[8];
    // Every 41st section is sampled; each must have at least three points and no more than fit in
    // the 8-point buffer.
    for (size_t k = 0; k < g.net.links.size(); k += 41) {
        const LinkStore &l = g.net.links[k];
        const int32_t n = SHAPE_GetLinkShape(l.linkCode, 8, points, &shapes);
        ASSERT_GE(n, 3);
        for (const NodeStore &p : g.net.nodes) {
            if (CodeEqual(p.nodeCode, l.nodeCodeA, 18)) {
                // The first shape point must sit on the section's A point and the last on its B
                // point, so shapes are not reversed or swapped between sections.
                EXPECT_TRUE(points[0].x == p.x && points[0].y == p.y);
            }
            if (CodeEqual(p.nodeCode, l.nodeCodeB, 18)) {
                EXPECT_TRUE(points[n - 1].x == p.x && points[n - 1].y == p.y);
            }
        }
    }
    SHAPE_CloseShape(&shapes);
}

TEST_F(MsrSourceBuild, DeletesTheOneWayRecordsOfAnEarlierKvrBuild) {
    Generated g = Make(300, 14);
    netgen::MsrSourceFiles files = WriteMsr(g, {false, MsrSourceDefect::kNone}, folder_);
    // A one-way record from an earlier build is planted; Path One alone must delete it.
    WriteRecords<OneWayStorage>(kOneWayStoreFile, {OneWayStorage{g.net.links[0].linkCode, 0, 0, 2, 2, 0}});
    ASSERT_EQ(RunBuildEntry(BuildEntry::kPathOneMsr, nullptr, files.settings.c_str()), 1) << Log();
    EXPECT_FALSE(Exists(kOneWayStoreFile));
    EXPECT_TRUE(LogHas("Path One Start (MSR format) "));
}

struct Broken {
    const char *name;
    netgen::Defect defect;
    MsrSourceDefect source;
    int32_t code_length;
    // builds is true for defects the build skips; report must appear in the log in either case.
    bool builds;        // the defect is one the build skips
    const char *report;  // a line the log must hold
};

class MsrSourceBroken : public MsrSourceBuild, public ::testing::WithParamInterface<Broken> {};

TEST_P(MsrSourceBroken, FailsWithItsReportWithoutANetworkOrSkipsAsDocumented) {
    const Broken &b = GetParam();
    Generated g = Make(300, b.code_length, b.defect);
    netgen::MsrSourceFiles files = WriteMsr(g, {false, b.source}, folder_);
    EXPECT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), b.builds ? 1 : 0) << Log();
    EXPECT_TRUE(LogHas(b.report)) << Log();
    if (!b.builds) {
        // Nothing a later load could take for a complete network.
        EXPECT_FALSE(Exists(kMapCalcFile) && Exists(kNodeIndexFile) && Exists(kLinkIndexFile) &&
                     Exists(kMapAttributeFile) && Exists(kLinkNameFile))
            << "a complete network is left";
        EXPECT_TRUE(LogHas("End Error."));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, MsrSourceBroken,
    ::testing::Values(
        Broken{"NonePoint", netgen::Defect::kNone, MsrSourceDefect::kNonePoint, 14, false,
               "[Data Error in BRN_MSR_ReadDrotenRecord]"},
        Broken{"PointAtZero", netgen::Defect::kPointAtZero, MsrSourceDefect::kNone, 14, false,
               "道路点オブジェクトがありません！"},
        Broken{"TukoujHeader", netgen::Defect::kNone, MsrSourceDefect::kTukoujHeader, 14, true,
               "end at its row 1; the rows after it are not read"},
        Broken{"OverLongRow", netgen::Defect::kNone, MsrSourceDefect::kOverLongRow, 14, false,
               "cannot be read: the row is longer than the reader's buffer"},
        Broken{"LineFeedOnly", netgen::Defect::kNone, MsrSourceDefect::kLineFeedOnly, 14, false,
               "[Data Error in BRN_MSR_ReadDkukanRecord]"},
        Broken{"MissingFile", netgen::Defect::kNone, MsrSourceDefect::kMissingFile, 14, false,
               "/msr/DKUKAN99.CSV] !][File Error]"},
        Broken{"CodeOverflow", netgen::Defect::kNone, MsrSourceDefect::kCodeOverflow, 18, false,
               "does not fit in 18 digits !][Data Error in BRN_MSR_ReadDrotenRecord]"},
        Broken{"DuplicateNode", netgen::Defect::kDuplicateNode, MsrSourceDefect::kNone, 18, false, "が重複しています"},
        Broken{"MissingEnd", netgen::Defect::kMissingEnd, MsrSourceDefect::kNone, 14, true, "End OK."}),
    [](const auto &info) { return std::string(info.param.name); });

// Under the toolkit's dialog, driven headless: the Path One entry shows the dialog
// even when the settings say silent and leaves the silent state alone; Cancel at a
// row text of a full build skips Path Two and keeps the work files.
TEST_F(MsrSourceBuild, RunsUnderTheProgressDialog) {
    SetDialogCallsForTest(nullptr);
    Generated g = Make(300, 14);
    netgen::MsrSourceFiles files = WriteMsr(g, {true, MsrSourceDefect::kNone}, folder_);

    // The dialog is shown here, and the silent flag must come out unchanged.
    SetSilent(false);
    ASSERT_EQ(RunBuildEntry(BuildEntry::kPathOneMsr, nullptr, files.settings.c_str()), 1) << Log();
    EXPECT_GT(plat::uitest::ReportCount(plat::uitest::Reports::kProgress), 5);
    EXPECT_FALSE(IsSilent());
    // Path One alone leaves its work stores and shapes in place and builds no network.
    for (const char *name : {kNodeStoreFile, kLinkStoreFile, kNodeNameStoreFile, kLinkNameStoreFile, kRuleStoreFile,
                             kShapeIndexFile, kShapeDataFile, kShapeInfoFile})
        EXPECT_TRUE(Exists(name)) << name;
    EXPECT_FALSE(Exists(kMapCalcFile));

    std::string text = weq::test::ReadAll(files.settings);
    // 12 is the length of "SILENTMODE=1", which is replaced whole.
    text.replace(text.find("SILENTMODE=1"), 12, "SILENTMODE=0");
    weq::test::WriteText(files.settings, text);
    // Texts: the first row text of each road-point file, the name step's, then the
    // first row text of the first road-section file, where Cancel is pressed.
    std::set<int64_t> prefectures;
    // The test takes one road-point file per distinct value of this code prefix. P files give P
    // row texts, then the node-name step text, so Cancel falls on text P + 2, the first DKUKAN row
    // text.
    for (const NodeStore &p : g.net.nodes) prefectures.insert(V(p.nodeCode) / 1000000000000LL);
    plat::uitest::PressAtReport(static_cast<int>(prefectures.size()) + 2, weq::kProgressCancelId,
                                plat::uitest::Reports::kText);
    // Cancel makes the full build return 0 before Path Two. The node store is complete and the
    // name store kept, since their steps finished before the press.
    EXPECT_EQ(RunBuildEntry(BuildEntry::kFullMsr, nullptr, files.settings.c_str()), 0);
    EXPECT_FALSE(Exists(kMapCalcFile));
    EXPECT_EQ(ReadRecords<NodeStore>(kNodeStoreFile).size(), g.net.nodes.size());
    EXPECT_TRUE(Exists(kNodeNameStoreFile));
    EXPECT_FALSE(LogHas("Path Two Start. "));
    EXPECT_TRUE(LogHas("End Error."));
}

}  // namespace
}  // namespace kvr::test
