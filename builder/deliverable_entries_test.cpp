// The build entries of the two shared libraries that carry the builder, called as a
// host calls them: a silent Path Two on a generated network, full builds from MSR
// sources through every entry that reads them, and a full build whose settings
// name no sources.
#include <gtest/gtest.h>

#include <filesystem>

#include "KVRCMP40.h"
#include "KVRLIB40.h"
#include "testing/netgen_msr_source.h"
#include "testing/network_reader.h"
#include "testing/temp_folders.h"

namespace {

class DeliverableEntries : public weq::test::TempFoldersTest {
protected:
    void SetUp() override {
        TempFoldersTest::SetUp();
        folder_ = root_ + "/net";
        std::filesystem::create_directories(folder_);
        options_.points = 300;
        options_.codeLength = 18;
        net_ = kvr::netgen::Generate(options_);
        ASSERT_TRUE(kvr::netgen::WriteWorkFiles(net_, options_, folder_));
        ini_ = kvr::netgen::SettingsPath(folder_);
    }
    std::string folder_, ini_;
    kvr::netgen::Options options_;
    kvr::netgen::Network net_;
};

TEST_F(DeliverableEntries, VersionAndInstance) {
    char text[40];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(KVR_CMP_GetLibVersion(nullptr), 4085);
    EXPECT_EQ(KVR_CMP_GetLibVersion(text), 4085);
    EXPECT_STREQ(text, "KVR Calc Map Library Ver 4.085");
    EXPECT_NE(KVR_CMP_GetLibInstance(), nullptr);
}

TEST_F(DeliverableEntries, SilentPathTwoFromEitherLibrary) {
    for (auto path_two : {KVR_CMP_BRN400_PathTwo, KVR_ADMN_BRN400_PathTwo}) {
        ASSERT_EQ(path_two(nullptr, ini_.c_str()), 1);
        kvr::netgen::DecodedNetwork got = kvr::netgen::DecodeNetwork(folder_, options_.codeLength);
        EXPECT_TRUE(got.problems.empty());
        EXPECT_EQ(got.graph, net_.expected);
    }
}

TEST_F(DeliverableEntries, FullBuildWithoutSourcesFailsAndKeepsTheWorkFiles) {
    for (auto build : {KVR_CMP_BuildRoadNetworks400, KVR_CMP_BuildRoadNetworksEx, KVR_ADMN_BuildRoadNetworks400}) {
        EXPECT_EQ(build(nullptr, ini_.c_str()), 0);
        EXPECT_TRUE(std::filesystem::exists(folder_ + "/nodestr.~wk"));
    }
    // The libraries keep their own clock: read whichever daily log they wrote.
    std::string log;
    for (const auto &entry : std::filesystem::directory_iterator(CompanyLocal() + "/KvrLib"))
        log += weq::test::ReadAll(entry.path().string());
    EXPECT_NE(log.find("End Error."), std::string::npos);
}

// One network from MSR sources through each entry that reads them (the Path One
// entries followed by Path Two), byte for byte the network of the generator's
// work files. KVRLIB40 and KVR_CMP_BuildRoadNetworks400 read MSR whatever
// [SYSTEM] FORMAT says.
TEST_F(DeliverableEntries, MsrSourcesBuildTheSameNetworkThroughEveryEntry) {
    kvr::netgen::Options options;
    options.points = 500;
    options.codeLength = 18;
    options.msrLayout = true;
    const kvr::netgen::Network net = kvr::netgen::Generate(options);
    const kvr::netgen::Extras extras = kvr::netgen::MsrCarriedExtras(net, kvr::netgen::GenerateExtras(net, options), options);
    const std::string reference = root_ + "/reference";
    std::filesystem::create_directories(reference);
    ASSERT_TRUE(kvr::netgen::WriteWorkFiles(net, options, reference));
    ASSERT_TRUE(kvr::netgen::WriteExtras(extras, reference));
    ASSERT_EQ(KVR_CMP_BRN400_PathTwo(nullptr, kvr::netgen::SettingsPath(reference).c_str()), 1);

    struct Entry {
        const char *name;
        int32_t (*build)(HWND, const char *);
        const char *format;
    };
    // Path One under its dialog (headless, it runs and closes), then a silent Path Two.
    auto cmp_paths = [](HWND owner, const char *ini) {
        return KVR_CMP_BRN400_PathOneMSR(owner, ini) == 1 ? KVR_CMP_BRN400_PathTwo(owner, ini) : 0;
    };
    auto admn_paths = [](HWND owner, const char *ini) {
        return KVR_ADMN_BRN400_PathOne(owner, ini) == 1 ? KVR_ADMN_BRN400_PathTwo(owner, ini) : 0;
    };
    for (const Entry &e : {Entry{"KVR_CMP_BuildRoadNetworks400", KVR_CMP_BuildRoadNetworks400, "KVR"},
                           Entry{"KVR_CMP_BuildRoadNetworksEx", KVR_CMP_BuildRoadNetworksEx, "msr"},
                           Entry{"KVR_ADMN_BuildRoadNetworks400", KVR_ADMN_BuildRoadNetworks400, "KVR"},
                           Entry{"KVR_CMP_BRN400_PathOneMSR", cmp_paths, "KVR"},
                           Entry{"KVR_ADMN_BRN400_PathOne", admn_paths, "KVR"}}) {
        SCOPED_TRACE(e.name);
        const std::string source = root_ + "/" + e.name, network = source + "/net";
        std::filesystem::create_directories(network);
        kvr::netgen::MsrSourceFiles files;
        ASSERT_TRUE(kvr::netgen::WriteMsrSources(net, extras, options, {true, {}}, source, network, &files));
        std::string ini = weq::test::ReadAll(files.settings);
        ini.replace(ini.find("FORMAT=MSR"), 10, std::string("FORMAT=") + e.format);
        weq::test::WriteText(files.settings, ini);
        ASSERT_EQ(e.build(nullptr, files.settings.c_str()), 1);
        for (const char *name : {"mapcalc.dat", "maploc.dat", "node.idx", "nodelink.idx", "nodename.dat",
                                 "nodeattr.dat", "mapattr.dat", "maprule.dat", "link.idx", "linknode.idx",
                                 "mapdraw.dat", "linkname.dat"})
            EXPECT_TRUE(weq::test::ReadAll(network + "/" + name) == weq::test::ReadAll(reference + "/" + name)) << name;
        EXPECT_TRUE(std::filesystem::exists(network + "/shapedbl.idx"));
        // Only the full builds clean up their work files.
        EXPECT_EQ(std::filesystem::exists(network + "/nodestr.~wk"), std::string(e.name).find("BRN400") != std::string::npos);
    }
}

TEST_F(DeliverableEntries, OneWayInformationIsResumedOnTheDefaultNetwork) {
    ASSERT_EQ(KVR_ADMN_BRN400_PathTwo(nullptr, ini_.c_str()), 1);
    const std::string rules = folder_ + "/maprule.dat";
    const std::string built = weq::test::ReadAll(rules);
    ASSERT_EQ(KVR_ADMN_Initialize(), 1);
    LibObject *object = KVR_DDIJ_GetDijHandle();
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(object, folder_.c_str()), 1);
    // Under the progress dialog (headless: it runs its worker and closes), the
    // pass applies what is already applied: nothing changes.
    EXPECT_EQ(KVR_ADMN_ResumeOneWayInfo(nullptr), 1);
    EXPECT_EQ(weq::test::ReadAll(rules), built);

    // A folder without a network fails.
    ASSERT_EQ(KVR50_ADMN_SetWorkDir(object, (root_ + "/empty").c_str()), 1);
    EXPECT_EQ(KVR_ADMN_ResumeOneWayInfo(nullptr), 0);
    EXPECT_EQ(KVR_ADMN_Finalize(), 1);
}

}  // namespace
