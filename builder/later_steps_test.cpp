// The full build's last step: with pay data in the network folder it marks the
// toll IC links, byte for byte as the marking run on its own over the same
// network; without pay data it leaves the files as the compile wrote them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "builder/jobs.h"
#include "formats/network_files.h"
#include "roadnet/pay_data.h"
#include "testing/builder_test.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"
#include "testing/toll_data.h"

namespace kvr::test {
namespace {

class FullBuildIcMarking : public BuilderTest {};

TEST_F(FullBuildIcMarking, TheBuildMarksAsTheMarkingAlone) {
    netgen::Options options;
    options.seed = 4;
    options.points = 700;
    const netgen::Network net = netgen::Generate(options);
    netgen::Extras extras = netgen::GenerateExtras(net, options);
    for (LinkNameStore &n : extras.linkNames) n.nameNumber = 0;  // the KVR format has none
    const TollTables tables = TablesOf(ModelOf(net, 14));

    // The reference: the same sources built without pay data, then marked.
    auto build = [&](const std::string &name, bool with_toll) {
        const std::string source = root_ + "/" + name + "_src", network = root_ + "/" + name;
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(network);
        if (with_toll) { EXPECT_TRUE(WriteTollTables(network, tables)); }
        netgen::KvrSourceFiles files;
        EXPECT_TRUE(netgen::WriteKvrSources(net, extras, options, {false, false, netgen::SourceDefect::kNone}, source,
                                            network, &files));
        EXPECT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1) << Log();
        return network;
    };
    const std::string plain = build("plain", false);
    const std::string built = build("built", true);
    const std::string unmarked_names = weq::test::ReadAll(plain + "/" + kLinkNameFile);
    ASSERT_TRUE(WriteTollTables(plain, tables));
    ASSERT_EQ(TOLL_SetLinkICFlag(plain.c_str()), 1);
    for (const char *name : {kLinkNameFile, kMapAttributeFile})
        EXPECT_TRUE(weq::test::ReadAll(plain + "/" + name) == weq::test::ReadAll(built + "/" + name)) << name;
    EXPECT_FALSE(unmarked_names == weq::test::ReadAll(built + "/" + kLinkNameFile)) << "the build marked nothing";
}

}  // namespace
}  // namespace kvr::test
