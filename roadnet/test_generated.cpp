/*
 * Writes a generated network's work files into the folder, which is created if missing, and runs a
 * Path Two build on their settings file.
 */
#include "roadnet/test_generated.h"

#include <filesystem>

#include "builder/jobs.h"

namespace kvr::test {

bool BuildGeneratedNetwork(const std::string &folder, int64_t points, int32_t code_length, uint64_t seed) {
    std::filesystem::create_directories(folder);
    netgen::Options options;
    options.seed = seed;
    options.points = points;
    options.codeLength = code_length;
    const netgen::Network network = netgen::Generate(options);
    if (!netgen::WriteWorkFiles(network, options, folder)) return false;
    const std::string ini = netgen::SettingsPath(folder);
    // Only a build result of 1 counts as success.
    return RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini.c_str()) == 1;
}

}  // namespace kvr::test
