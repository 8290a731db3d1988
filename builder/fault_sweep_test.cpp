// Every write and every page allocation of a build or a pass over a built network
// made to fail in turn: the call fails with a message or finishes, never crashes,
// and the folder's previous network is there afterwards byte for byte, with no
// temporary file left; or, after a full build that failed once its Path One had
// succeeded, byte for byte aside for Path Two to run again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

#include "builder/jobs.h"
#include "builder/kept_network.h"
#include "builder/later_steps.h"
#include "platform/ini.h"
#include "testing/builder_test.h"
#include "testing/fault_sweep.h"
#include "testing/netgen.h"
#include "testing/netgen_kvr_source.h"
#include "testing/netgen_msr_source.h"

namespace kvr::test {
namespace {

enum class Source { kKvr, kMsr };

struct Sweep {
    const char *name;
    Source source;
    const char *method;  // [SYSTEM] BUILDMETHOD during the sweep
    int32_t (*run)(const std::string &settings, const std::string &folder);
    bool full_build;  // may fail after its Path One, leaving the old network aside
};

void PrintTo(const Sweep &sweep, std::ostream *out) { *out << sweep.name; }

int32_t FullBuild(const std::string &settings, const std::string &) {
    return RunBuildEntry(BuildEntry::kFullByFormat, nullptr, settings.c_str());
}
int32_t PathTwo(const std::string &settings, const std::string &) {
    return RunBuildEntry(BuildEntry::kPathTwo, nullptr, settings.c_str());
}
int32_t OneWayPass(const std::string &, const std::string &folder) { return AddOneWayInfo(nullptr, 1, folder.c_str()); }
int32_t RulePass(const std::string &settings, const std::string &) { return AddTrafficRules(nullptr, settings.c_str()); }

class FaultSweep : public BuilderTest, public ::testing::WithParamInterface<Sweep> {
protected:
    std::map<std::string, std::string> Network() const { return NetworkFiles(folder_); }

    // Sources of a small generated network in the sweep's format, built once;
    // returns the settings INI.
    std::string BuildOnce(Source source) {
        netgen::Options options;
        options.seed = 7;
        options.points = 12;
        options.codeLength = 14;
        options.msrLayout = source == Source::kMsr;
        const netgen::Network net = netgen::Generate(options);
        const netgen::Extras extras = netgen::GenerateExtras(net, options);
        const std::string src = root_ + "/src";
        std::filesystem::create_directories(src);
        std::string settings;
        if (source == Source::kKvr) {
            netgen::KvrSourceFiles files;
            EXPECT_TRUE(netgen::WriteKvrSources(net, extras, options, {false, true}, src, folder_, &files));
            settings = files.settings;
        } else {
            netgen::MsrSourceFiles files;
            EXPECT_TRUE(netgen::WriteMsrSources(net, extras, options, {true}, src, folder_, &files));
            settings = files.settings;
        }
        // DEBUG keeps the work files, so that Path Two and the rule pass can run alone.
        plat::WritePrivateProfileString("SYSTEM", "DEBUG", "1", settings.c_str());
        EXPECT_EQ(RunBuildEntry(BuildEntry::kFullByFormat, nullptr, settings.c_str()), 1) << Log();
        return settings;
    }
};

TEST_P(FaultSweep, FailsCleanlyOrFinishesWhereverAWriteOrAnAllocationFails) {
    const Sweep &s = GetParam();
    const std::string settings = BuildOnce(s.source);
    const auto built = Network();
    ASSERT_TRUE(built.count("mapcalc.dat") && built.count("shapedbl.idx"));

    plat::WritePrivateProfileString("SYSTEM", "BUILDMETHOD", s.method, settings.c_str());
    std::map<std::string, std::string> last;  // the folder before the run
    const SweepCounts counts = SweepFaults(
        [&] {
            last = Network();
            return s.run(settings, folder_);
        },
        [&](int32_t result, const std::string &fault) {
            // A failed run leaves the folder as it was; a finished one made the
            // same bytes from the same inputs, but for the time of creation in
            // the road definition (waits on faults move the clock).
            auto after = Network();
            // The road definition holds its time of creation (waits on faults move the clock).
            auto without_time = [](std::map<std::string, std::string> files) {
                for (const char *name : {"linkdef.dat", "linkdef.dat.~kept"}) {
                    auto at = files.find(name);
                    if (at != files.end()) at->second = WithoutCreationTime(at->second);
                }
                return files;
            };
            auto differences = [](const std::map<std::string, std::string> &got,
                                  const std::map<std::string, std::string> &want) {
                std::string changed;
                for (const auto &[name, bytes] : got)
                    if (!want.count(name) || want.at(name) != bytes) changed += " " + name;
                for (const auto &[name, bytes] : want)
                    if (!got.count(name)) changed += " -" + name;
                return changed;
            };
            // A finished run made the same bytes from the same inputs.
            if (result == 1) {
                EXPECT_EQ(differences(without_time(after), without_time(built)), "") << fault;
                return;
            }
            const std::string changed = differences(after, last);
            if (changed.empty()) return;
            if (!s.full_build) {
                ADD_FAILURE() << fault << ", result " << result << ":" << changed;
                return;
            }
            // Left for Path Two: the network built first, every file aside as
            // it was, and under their own names Path One's outputs alone.
            auto is_output = [](const std::string &name) {
                auto listed = [&](const std::vector<const char *> &names) {
                    return std::find(names.begin(), names.end(), name) != names.end();
                };
                return listed(PathOneOutputs()) || listed(PathTwoOutputs());
            };
            std::map<std::string, std::string> want, got;
            for (const auto &[name, bytes] : built) want[is_output(name) ? name + ".~kept" : name] = bytes;
            for (const auto &[name, bytes] : after) {
                const bool path_one =
                    std::find(PathOneOutputs().begin(), PathOneOutputs().end(), name) != PathOneOutputs().end();
                if (!path_one) got[name] = bytes;
            }
            EXPECT_EQ(differences(without_time(got), without_time(want)), "")
                << fault << ", result " << result << ", changed:" << changed;
        });
    // A sweep that reaches no fault checks nothing; every one here writes and
    // allocates pages.
    EXPECT_GT(counts.writes, 0);
    EXPECT_GT(counts.allocations, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FaultSweep,
    ::testing::Values(Sweep{"FullBuild", Source::kKvr, "M", FullBuild, true},
                      Sweep{"FullBuildMsr", Source::kMsr, "M", FullBuild, true},
                      Sweep{"PathTwoMemoryMethod", Source::kKvr, "M", PathTwo, false},
                      Sweep{"PathTwoFileMethod", Source::kKvr, "F", PathTwo, false},
                      Sweep{"OneWayPass", Source::kKvr, "M", OneWayPass, false},
                      Sweep{"RulePass", Source::kKvr, "M", RulePass, false}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvr::test
