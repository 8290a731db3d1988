// Generated networks written as KVR source files and built with the full build:
// the network equals the one built from the generator's own work files, and the
// broken sources fail the build without leaving a network behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <cstdio>
#include <map>
#include <vector>

#include "testing/builder_test.h"
#include "builder/jobs.h"
#include "builder/kept_network.h"
#include "formats/network_files.h"
#include "platform/ini.h"
#include "roadnet/lib_lifecycle.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_load.h"
#include "roadnet/shape_files.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"
#include "utility/progress.h"

namespace kvr::test {
namespace {

using netgen::Defect;
using netgen::SourceDefect;

constexpr const char *kNetworkFiles[] = {kMapCalcFile,     kMapLocFile,       kNodeIndexFile,        kNodeLinkIndexFile,
                                         kNodeNameFile,    kNodeAttributeFile, kMapAttributeFile,    kMapRuleFile,
                                         kLinkIndexFile,   kLinkNodeIndexFile, kMapDrawFile,         kLinkNameFile};

class KvrSourceBuild : public BuilderTest {
protected:
    struct Generated {
        netgen::Options options;
        netgen::Network net;
        netgen::Extras extras;
    };

    Generated Make(int64_t points, int32_t code_length, Defect defect = Defect::kNone) {
        Generated g;
        g.options.seed = 11;
        g.options.points = points;
        g.options.codeLength = code_length;
        g.options.defect = defect;
        g.net = netgen::Generate(g.options);
        g.extras = netgen::GenerateExtras(g.net, g.options);
        // The KVR format has no route numbers in its link names.
        for (LinkNameStore &n : g.extras.linkNames) n.nameNumber = 0;
        return g;
    }

    // The reference: the generator's work files through Path Two.
    std::string BuildReference(const Generated &g, const char *method = "M") {
        std::string folder = root_ + "/reference";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(netgen::WriteWorkFiles(g.net, g.options, folder));
        EXPECT_TRUE(netgen::WriteExtras(g.extras, folder));
        std::string ini = netgen::SettingsPath(folder);
        weq::test::WriteText(ini, weq::test::ReadAll(ini) + "[SYSTEM]\r\nBUILDMETHOD=" + method + "\r\n");
        EXPECT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini.c_str()), 1) << Log();
        return folder;
    }

    netgen::KvrSourceFiles WriteSources(const Generated &g, const netgen::KvrSourceOptions &source) {
        std::string dir = root_ + "/src";
        std::filesystem::create_directories(dir);
        netgen::KvrSourceFiles files;
        EXPECT_TRUE(netgen::WriteKvrSources(g.net, g.extras, g.options, source, dir, folder_, &files));
        return files;
    }

    void ExpectSameNetwork(const std::string &reference) {
        for (const char *name : kNetworkFiles) {
            ASSERT_TRUE(Exists(name)) << name;
            EXPECT_TRUE(weq::test::ReadAll(folder_ + "/" + name) == weq::test::ReadAll(reference + "/" + name))
                << name << " differs from the network built from the work files";
        }
    }
};

struct Form {
    const char *name;
    int32_t code_length;
    bool mif;
};

class KvrSourceForms : public KvrSourceBuild, public ::testing::WithParamInterface<Form> {};

TEST_P(KvrSourceForms, BuildsTheNetworkOfTheWorkFiles) {
    const Form &form = GetParam();
    Generated g = Make(900, form.code_length);
    std::string reference = BuildReference(g);
    netgen::KvrSourceFiles files = WriteSources(g, {form.mif, true, SourceDefect::kNone});

    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1) << Log();
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
    ExpectSameNetwork(reference);
    // The full build cleans up its work files.
    for (const char *name : {kNodeStoreFile, kLinkStoreFile, kNodeNameStoreFile, kLinkNameStoreFile, kRuleStoreFile,
                             kOneWayStoreFile})
        EXPECT_FALSE(Exists(name)) << name;

    // Every link has its shape, from node A to node B.
    ShapeState shapes{};
    ASSERT_EQ(SHAPE_OpenShape(&shapes, folder_.c_str(), 1), 1);
    EXPECT_EQ(shapes.indexCount, static_cast<int32_t>(g.net.links.size()));
    ShapePoint points[8];
    for (size_t k = 0; k < g.net.links.size(); k += 37) {
        const LinkStore &l = g.net.links[k];
        int32_t n = SHAPE_GetLinkShape(l.linkCode, 8, points, &shapes);
        ASSERT_GE(n, 3);
        for (const NodeStore &p : g.net.nodes) {
            if (CodeEqual(p.nodeCode, l.nodeCodeA, form.code_length)) {
                EXPECT_TRUE(points[0].x == p.x && points[0].y == p.y);
            }
            if (CodeEqual(p.nodeCode, l.nodeCodeB, form.code_length)) {
                EXPECT_TRUE(points[n - 1].x == p.x && points[n - 1].y == p.y);
            }
        }
    }
    SHAPE_CloseShape(&shapes);
}

INSTANTIATE_TEST_SUITE_P(Forms, KvrSourceForms,
                         ::testing::Values(Form{"Csv14", 14, false}, Form{"Csv18", 18, false}, Form{"Mif14", 14, true},
                                           Form{"Mif18", 18, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(KvrSourceBuild, GivesTheExpectedGraphWithoutTheExtras) {
    Generated g = Make(1600, 14);
    g.extras = {};
    netgen::KvrSourceFiles files = WriteSources(g, {false, true, SourceDefect::kNone});
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1) << Log();
    netgen::DecodedNetwork got = netgen::DecodeNetwork(folder_, 14);
    for (size_t i = 0; i < got.problems.size() && i < 10; ++i) ADD_FAILURE() << got.problems[i];
    ASSERT_EQ(got.graph.size(), g.net.expected.size());
    EXPECT_TRUE(got.graph == g.net.expected);
}

TEST_F(KvrSourceBuild, FileMethodBuildsTheSameBytes) {
    Generated g = Make(700, 14);
    std::string reference = BuildReference(g, "M");
    netgen::KvrSourceFiles files = WriteSources(g, {false, false, SourceDefect::kNone});
    weq::test::WriteText(files.settings, weq::test::ReadAll(files.settings) + "[SYSTEM]\r\nBUILDMETHOD=F\r\n");
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1) << Log();
    ExpectSameNetwork(reference);
    EXPECT_FALSE(SHAPE_IsShapeFilesExist(folder_.c_str()));
}

struct Broken {
    const char *name;
    Defect defect;
    SourceDefect source;
    bool mif;
    bool builds;  // the defect is one the build skips
};

class KvrSourceBroken : public KvrSourceBuild, public ::testing::WithParamInterface<Broken> {};

TEST_P(KvrSourceBroken, FailsWithoutANetworkOrSkipsAsDocumented) {
    const Broken &b = GetParam();
    Generated g = Make(300, 14, b.defect);
    netgen::KvrSourceFiles files = WriteSources(g, {b.mif, true, b.source});
    int32_t result = RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str());
    EXPECT_EQ(result, b.builds ? 1 : 0) << Log();
    if (!b.builds) {
        // Nothing a later load could take for a complete network.
        EXPECT_FALSE(Exists(kMapCalcFile) && Exists(kNodeIndexFile) && Exists(kLinkIndexFile) &&
                     Exists(kMapAttributeFile) && Exists(kLinkNameFile))
            << "a complete network is left";
        EXPECT_TRUE(LogHas("ERROR") || LogHas("End Error.")) << Log();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, KvrSourceBroken,
    ::testing::Values(Broken{"DuplicateNode", Defect::kDuplicateNode, SourceDefect::kNone, false, false},
                      Broken{"DuplicateLink", Defect::kDuplicateLink, SourceDefect::kNone, false, false},
                      Broken{"PointAtZero", Defect::kPointAtZero, SourceDefect::kNone, false, true},
                      Broken{"PointAtZeroMif", Defect::kPointAtZero, SourceDefect::kNone, true, false},
                      Broken{"MissingEnd", Defect::kMissingEnd, SourceDefect::kNone, false, true},
                      Broken{"FullSlots", Defect::kFullSlots, SourceDefect::kNone, false, true},
                      Broken{"OverLongRow", Defect::kNone, SourceDefect::kOverLongRow, false, false},
                      Broken{"LineFeedOnly", Defect::kNone, SourceDefect::kLineFeedOnly, false, false},
                      Broken{"MissingFile", Defect::kNone, SourceDefect::kMissingFile, false, false},
                      Broken{"RegionObject", Defect::kNone, SourceDefect::kRegionObject, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(KvrSourceBuild, OverLongRowIsReportedWithFileAndRow) {
    Generated g = Make(300, 14);
    netgen::KvrSourceFiles files = WriteSources(g, {false, false, SourceDefect::kOverLongRow});
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 0);
    const std::string row = "The row " + std::to_string(g.net.links.size() / 2 + 1) + " of " + root_ +
                            "/src/links.csv cannot be read: the row is longer than the reader's buffer";
    EXPECT_TRUE(LogHas(row)) << Log();
    EXPECT_TRUE(LogHas("Setting Link Storage end ERROR"));
}

// A FILENUM far above the keys listed ends the step at the first missing key with
// its open message, at once: the list of paths is not read up to FILENUM first.
TEST_F(KvrSourceBuild, AHugeFileCountFailsAtTheFirstMissingFile) {
    Generated g = Make(200, 14);
    netgen::KvrSourceFiles files = WriteSources(g, {false, true, SourceDefect::kNone});
    const std::string settings = weq::test::ReadAll(files.settings);
    struct Case {
        const char *section;
        const char *message;  // what the failing step reports
    };
    const Case cases[] = {
        {"NODE", "(FILE02) [] !"},       {"NODEXY", "(FILE02) [] !"},       {"NODENAME", "(FILE02) [] !"},
        {"LINK", "(FILE02) [] !"},       {"LINKSPEED", "LinkSpeed() !"},    {"LINKNAME", "LINKNAME FILE02=]"},
        {"NODETRF", "NodeTrf() !"},      {"LINKTRF", "LinkTrf() !"},        {"LINKSHAPE", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section);
        weq::test::WriteText(files.settings, settings);
        plat::WritePrivateProfileString(c.section, "FILENUM", "2147483647", files.settings.c_str());
        std::filesystem::remove(CompanyLocal() + "/KvrLib/20171124.log");
        EXPECT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 0);
        EXPECT_TRUE(LogHas(c.message)) << Log();
    }
}

// A build that fails or is cancelled in Path One leaves the folder exactly as it
// was: the network that worked is still there byte for byte, and no temporary
// file. Once Path One has succeeded, a failure leaves the work files and Path
// One's outputs for Path Two to run again, the old network aside byte for byte.
TEST_F(KvrSourceBuild, AFailedBuildLeavesTheOldNetworkAsItWas) {
    Generated g = Make(300, 14);
    netgen::KvrSourceFiles files = WriteSources(g, {false, true, SourceDefect::kNone});
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1) << Log();
    // Every file but the work files, which keep their own rules (a failed build
    // leaves them for a look).
    auto snapshot = [this] { return NetworkFiles(folder_); };
    const auto before = snapshot();
    ASSERT_TRUE(before.count(kMapCalcFile) && before.count(kShapeIndexFile));
    const std::string shapes = root_ + "/src/linkshape.txt", good_shapes = weq::test::ReadAll(shapes);
    const std::string links = root_ + "/src/links.csv", good_links = weq::test::ReadAll(links);

    auto every_hundredth_line_gone = [&] {
        std::string out;
        size_t line = 0;
        for (size_t at = 0; at < good_shapes.size(); ++line) {
            const size_t end = std::min(good_shapes.find("\r\n", at), good_shapes.size());
            if (line % 100 != 50) out += good_shapes.substr(at, end - at) + "\r\n";
            at = end + 2;
        }
        weq::test::WriteText(shapes, out);
    };
    auto cr_only_lines = [&] {
        std::string out = good_shapes;
        for (size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at)) out.erase(at + 1, 1);
        weq::test::WriteText(shapes, out);
    };
    auto duplicate_link = [&] { weq::test::WriteText(links, good_links + good_links.substr(0, good_links.find('\n') + 1)); };
    const struct {
        const char *what;
        BuildEntry entry;
        std::function<void()> damage;
        int cancel_at;  // progress report at which Cancel is pressed; 0 none
        bool resumable;  // failed after Path One
    } cases[] = {
        {"shape lines deleted", BuildEntry::kFullByFormat, every_hundredth_line_gone, 0, false},
        {"shape lines ended by CR only", BuildEntry::kFullByFormat, cr_only_lines, 0, false},
        {"a link twice", BuildEntry::kFullByFormat, duplicate_link, 0, true},
        {"shape lines deleted, Path One alone", BuildEntry::kPathOneKvr, every_hundredth_line_gone, 0, false},
        {"cancelled late in the build", BuildEntry::kFullByFormat, [] {}, 20, true},
        {"cancelled early in the build", BuildEntry::kFullByFormat, [] {}, 3, false},
    };
    auto put_back = [&] {
        for (const auto &entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().extension() != ".~wk") std::filesystem::remove(entry.path());
        for (const auto &[name, bytes] : before) weq::test::WriteText(folder_ + "/" + name, bytes);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        weq::test::WriteText(shapes, good_shapes);
        weq::test::WriteText(links, good_links);
        c.damage();
        if (c.cancel_at > 0) {
            SetDialogCallsForTest(nullptr);
            std::string text = weq::test::ReadAll(files.settings);
            text.replace(text.find("SILENTMODE=1"), 12, "SILENTMODE=0");
            weq::test::WriteText(files.settings, text);
            plat::uitest::PressAtReport(c.cancel_at, weq::kProgressCancelId, plat::uitest::Reports::kProgress);
        }
        EXPECT_EQ(RunBuildEntry(c.entry, nullptr, files.settings.c_str()), 0) << Log();
        const auto after = snapshot();
        if (c.resumable) {
            // Every file of the old network aside as it was, no calculation file
            // under its own name, the new road definition in place.
            for (const auto &[name, bytes] : before) {
                if (name == "build.ini") continue;
                const std::string kept = name + ".~kept";
                EXPECT_TRUE(after.count(kept) && after.at(kept) == bytes) << kept << " is missing or changed";
            }
            for (const char *name : PathTwoOutputs()) EXPECT_FALSE(after.count(name)) << name << " is left";
            EXPECT_TRUE(after.count(kLinkDefFile));
            put_back();
        } else {
            for (const auto &[name, bytes] : after)
                EXPECT_TRUE(before.count(name) && before.at(name) == bytes) << name << " is new or changed";
            for (const auto &[name, bytes] : before) EXPECT_TRUE(after.count(name)) << name << " is gone";
        }
        if (c.cancel_at > 0) {
            weq::test::WriteText(files.settings, weq::test::ReadAll(files.settings).replace(
                                                     weq::test::ReadAll(files.settings).find("SILENTMODE=0"), 12,
                                                     "SILENTMODE=1"));
            SetDialogCallsForTest(&kQuietDialog);
            plat::uitest::Reset();
        }
    }
}

// A dialog that records the bar and reports Cancel from the first mark at or past
// `cancel_from` on.
std::vector<float> g_bars;
float g_cancel_from = 2.0f;
bool g_cancelled = false;
int32_t CancellingBar(float position) {
    g_bars.push_back(position);
    if (position >= g_cancel_from) g_cancelled = true;
    return g_cancelled ? 0 : 1;
}
int32_t CancellingMessage(const char *) { return g_cancelled ? 0 : 1; }
constexpr DialogCalls kCancellingDialog = {QuietModal, CancellingMessage, CancellingBar, QuietEnable};

class KvrSourceCancel : public KvrSourceBuild {
protected:
    void SetUp() override {
        KvrSourceBuild::SetUp();
        g_bars.clear();
        g_cancelled = false;
        g_cancel_from = 2.0f;
        SetDialogCallsForTest(&kCancellingDialog);
    }
    // Runs an entry under the dialog, cancelled from the mark `from` on.
    int32_t RunCancelled(BuildEntry entry, const std::string &settings, float from) {
        plat::WritePrivateProfileString("SYSTEM", "SILENTMODE", "0", settings.c_str());
        g_bars.clear();
        g_cancelled = false;
        g_cancel_from = from;
        const int32_t result = RunBuildEntry(entry, nullptr, settings.c_str());
        g_cancel_from = 2.0f;
        plat::WritePrivateProfileString("SYSTEM", "SILENTMODE", "1", settings.c_str());
        return result;
    }
    // The files of the network folder but the work files and the settings, with
    // the road definition's time of creation left out.
    std::map<std::string, std::string> Built() const {
        std::map<std::string, std::string> content = NetworkFiles(folder_, false);
        if (auto at = content.find(kLinkDefFile); at != content.end()) at->second = WithoutCreationTime(at->second);
        return content;
    }
    void Clear() {
        for (const auto &entry : std::filesystem::directory_iterator(folder_)) std::filesystem::remove(entry.path());
    }
};

// A full build that fails in Path Two leaves the folder for Path Two to run again
// on the same work files, which then gives the very network the full build gives:
// in a new folder, and over another network, which stays aside until then and is
// not loaded meanwhile.
TEST_F(KvrSourceCancel, PathTwoResumesAFullBuildThatFailedInPathTwo) {
    Generated g = Make(400, 14);
    netgen::KvrSourceFiles files = WriteSources(g, {false, true, SourceDefect::kNone});
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1) << Log();
    const auto want = Built();
    ASSERT_TRUE(want.count(kRtWeightFile) && want.count(kShapeIndexFile));

    for (bool over_another : {false, true}) {
        SCOPED_TRACE(over_another ? "over another network" : "new folder");
        Clear();
        std::map<std::string, std::string> old;
        if (over_another) {
            const Generated other = Make(300, 14);
            netgen::KvrSourceFiles other_files = WriteSources(other, {false, true, SourceDefect::kNone});
            ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, other_files.settings.c_str()), 1) << Log();
            old = Built();
            files = WriteSources(g, {false, true, SourceDefect::kNone});
        }
        EXPECT_EQ(RunCancelled(BuildEntry::kFullByFormat, files.settings, 0.55f), 0);
        EXPECT_TRUE(Exists(kLinkDefFile) && Exists(kNodeStoreFile) && Exists(kShapeIndexFile));
        for (const char *name : PathTwoOutputs()) EXPECT_FALSE(Exists(name)) << name;
        for (const auto &[name, bytes] : old) {
            const std::string kept = name + ".~kept";
            EXPECT_TRUE(Exists(kept.c_str())) << kept;
            EXPECT_TRUE(LogHas("stays aside as " + folder_ + "/" + kept)) << kept;
        }
        // The folder does not load meanwhile.
        LibObject *object = CreateLibObject();
        ASSERT_NE(object, nullptr);
        std::snprintf(object->szWorkDir, sizeof object->szWorkDir, "%s", folder_.c_str());
        EXPECT_EQ(DDIJ_LoadRoadNetworks(object, 0x1000), 0);
        DeleteLibObject(object);
        EXPECT_TRUE(LogHas("Can't open " + folder_ + "/" + kMapCalcFile)) << Log();

        ASSERT_EQ(RunBuildEntry(BuildEntry::kPathTwo, nullptr, files.settings.c_str()), 1) << Log();
        const auto got = Built();
        for (const auto &[name, bytes] : want)
            EXPECT_TRUE(got.count(name) && got.at(name) == bytes) << name << " differs from the full build's";
        for (const auto &[name, bytes] : got) EXPECT_TRUE(want.count(name)) << name << " is left";
    }
}

// A successful build without shapes: the shapes and right-turn weights of the
// network before it are not brought back.
TEST_F(KvrSourceBuild, ABuildWithoutShapesLeavesNoShapesOfTheNetworkBefore) {
    Generated g = Make(300, 14);
    netgen::KvrSourceFiles files = WriteSources(g, {false, true, SourceDefect::kNone});
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1) << Log();
    ASSERT_TRUE(Exists(kRtWeightFile) && SHAPE_IsShapeFilesExist(folder_.c_str()));

    files = WriteSources(g, {false, false, SourceDefect::kNone});
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1) << Log();
    EXPECT_TRUE(Exists(kMapCalcFile));
    EXPECT_FALSE(Exists(kRtWeightFile));
    for (const char *name : {kShapeIndexFile, kShapeDataFile, kShapeInfoFile}) EXPECT_FALSE(Exists(name)) << name;
    for (const auto &entry : std::filesystem::directory_iterator(folder_))
        EXPECT_NE(entry.path().extension(), ".~kept") << entry.path();
}

// Path One in the KVR format, cancelled at its mark 0.25, still makes the mark 0.3.
TEST_F(KvrSourceCancel, PathOneMarksItsEndAfterACancelAtItsLastStep) {
    Generated g = Make(200, 14);
    netgen::KvrSourceFiles files = WriteSources(g, {false, true, SourceDefect::kNone});
    EXPECT_EQ(RunCancelled(BuildEntry::kPathOneKvr, files.settings, 0.25f), 0);
    ASSERT_GE(g_bars.size(), 2u);
    EXPECT_EQ(g_bars[g_bars.size() - 2], 0.25f);
    EXPECT_EQ(g_bars.back(), 0.3f);
}

// Under the toolkit's dialog, driven headless: Path One alone leaves the work
// files and the shapes; the full build ends with the network; Cancel stops it.
TEST_F(KvrSourceBuild, RunsUnderTheProgressDialog) {
    SetDialogCallsForTest(nullptr);
    Generated g = Make(300, 14);
    netgen::KvrSourceFiles files = WriteSources(g, {false, true, SourceDefect::kNone});
    std::string text = weq::test::ReadAll(files.settings);
    text.replace(text.find("SILENTMODE=1"), 12, "SILENTMODE=0");
    weq::test::WriteText(files.settings, text);

    ASSERT_EQ(RunBuildEntry(BuildEntry::kPathOneKvr, nullptr, files.settings.c_str()), 1) << Log();
    EXPECT_TRUE(plat::uitest::MessageBoxJournal().empty());
    EXPECT_GT(plat::uitest::ReportCount(plat::uitest::Reports::kProgress), 10);
    for (const char *name : {kNodeStoreFile, kLinkStoreFile, kNodeNameStoreFile, kLinkNameStoreFile, kRuleStoreFile,
                             kOneWayStoreFile, kShapeIndexFile, kShapeDataFile, kShapeInfoFile})
        EXPECT_TRUE(Exists(name)) << name;
    EXPECT_FALSE(Exists(kMapCalcFile));

    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1) << Log();
    EXPECT_TRUE(Exists(kMapCalcFile));

    std::filesystem::remove(folder_ + "/" + kMapCalcFile);
    plat::uitest::PressAtReport(4, weq::kProgressCancelId, plat::uitest::Reports::kProgress);
    EXPECT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 0);
    EXPECT_FALSE(Exists(kMapCalcFile));
}

}  // namespace
}  // namespace kvr::test
