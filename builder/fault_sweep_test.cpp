// Every write and every page allocation of a build made to fail in turn: the build
// fails with a message or finishes, never crashes, and the folder's previous
// network is there afterwards byte for byte, with no temporary file left.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "builder/jobs.h"
#include "platform/ini.h"
#include "testing/builder_test.h"
#include "testing/fault_sweep.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"

namespace kvr::test {
namespace {

struct Build {
    const char *name;
    BuildEntry entry;
    const char *method;
};

class FaultSweep : public BuilderTest, public ::testing::WithParamInterface<Build> {
protected:
    // Every file of the network folder but the work files, which keep their own rules.
    std::map<std::string, std::string> Network() const {
        std::map<std::string, std::string> content;
        for (const auto &entry : std::filesystem::directory_iterator(folder_))
            if (entry.path().extension() != ".~wk")
                content[entry.path().filename().string()] = weq::test::ReadAll(entry.path().string());
        return content;
    }
};

TEST_P(FaultSweep, BuildsFailCleanlyOrFinishWhereverAWriteOrAnAllocationFails) {
    netgen::Options options;
    options.seed = 7;
    options.points = 12;
    options.codeLength = 14;
    const netgen::Network net = netgen::Generate(options);
    const netgen::Extras extras = netgen::GenerateExtras(net, options);
    const std::string src = root_ + "/src";
    std::filesystem::create_directories(src);
    netgen::KvrSourceFiles files;
    ASSERT_TRUE(netgen::WriteKvrSources(net, extras, options, {false, true}, src, folder_, &files));
    // DEBUG keeps the work files, so that Path Two can run alone.
    weq::test::WriteText(files.settings, weq::test::ReadAll(files.settings) + "[SYSTEM]\r\nDEBUG=1\r\n");
    ASSERT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()), 1) << Log();
    const auto built = Network();
    ASSERT_TRUE(built.count("mapcalc.dat") && built.count("shapedbl.idx"));

    const Build &b = GetParam();
    {
        plat::WritePrivateProfileString("SYSTEM", "BUILDMETHOD", b.method, files.settings.c_str());
        std::map<std::string, std::string> last;  // the folder before the run
        const SweepCounts counts = SweepFaults(
            [&] {
                last = Network();
                return RunBuildEntry(b.entry, nullptr, files.settings.c_str());
            },
            [&](int32_t result, const std::string &fault) {
                // A failed build leaves the folder as it was; a finished one
                // built the same bytes from the same sources, but for the time of
                // creation in the road definition (waits on faults move the clock).
                auto after = Network();
                if (result == 1) {
                    for (auto *files : {&after, &last}) {
                        std::string &linkdef = (*files)["linkdef.dat"];
                        linkdef.erase(0, linkdef.find("[ATTRIBUTE]"));
                    }
                }
                std::string changed;
                for (const auto &[name, bytes] : after)
                    if (!last.count(name) || last.at(name) != bytes) changed += " " + name;
                for (const auto &[name, bytes] : last)
                    if (!after.count(name)) changed += " -" + name;
                EXPECT_EQ(changed, "") << fault << ", result " << result;
            });
        EXPECT_GT(counts.writes, 0);  // a sweep that reaches no fault checks nothing
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, FaultSweep,
                         ::testing::Values(Build{"FullBuild", BuildEntry::kFullByFormat, "M"},
                                           Build{"PathTwoMemoryMethod", BuildEntry::kPathTwo, "M"},
                                           Build{"PathTwoFileMethod", BuildEntry::kPathTwo, "F"}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvr::test
