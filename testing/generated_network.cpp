/*
 * Builds road networks from the test generator for the suite. Each builder generates a
 * netgen::Network from seeded options, writes either work files or KVR sources into a folder, and
 * runs one build entry, which counts as success only when it returns 1. The toll builders also
 * keep the generated network and derive the toll model from it, and BuildTollNetwork writes that
 * model's tables beside the build. SpreadLocations and ExpectedEdges then read an already loaded
 * LibObject: one places locations on its nodes, the other turns the generator's expected links
 * into oracle edges over its internal node numbers.
 */
#include "testing/generated_network.h"

#include <filesystem>

#include "KVRLIB40.h"
#include "builder/jobs.h"
#include "roadnet/node_access.h"
#include "testing/location_files.h"
#include "testing/netgen_kvr_source.h"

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
    // Path Two reads the settings file the generator wrote among the work files.
    return RunBuildEntry(BuildEntry::kPathTwo, nullptr, ini.c_str()) == 1;
}

namespace {

// Highways fast enough that routes by time ride them, and the junction road.
netgen::Options TollOptions(int64_t points, uint64_t seed) {
    netgen::Options options;
    options.seed = seed;
    options.points = points;
    options.junctionRoad = true;
    options.highwaySpeed = 1000;
    return options;
}

}  // namespace

bool BuildTollNetwork(const std::string &root, int64_t points, uint64_t seed, TollNetwork *out) {
    out->folder = root + "/net";
    std::filesystem::create_directories(out->folder);
    std::filesystem::create_directories(root + "/sources");
    const netgen::Options options = TollOptions(points, seed);
    out->network = netgen::Generate(options);
    netgen::Extras extras = netgen::GenerateExtras(out->network, options);
    // Cleared before the sources are written, so the built network carries no one-way sections
    // from the extras.
    extras.oneWays.clear();
    netgen::KvrSourceFiles files;
    if (!netgen::WriteKvrSources(out->network, extras, options, {false, true, netgen::SourceDefect::kNone},
                                 root + "/sources", out->folder, &files))
        return false;
    if (RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()) != 1) return false;
    // The model is derived from the generated network with the options' code length, not read back
    // from the built folder.
    out->model = ModelOf(out->network, options.codeLength);
    return WriteTollTables(out->folder, TablesOf(out->model));
}

bool BuildTollWorkNetwork(const std::string &folder, int64_t points, uint64_t seed, TollNetwork *out) {
    out->folder = folder;
    std::filesystem::create_directories(folder);
    const netgen::Options options = TollOptions(points, seed);
    out->network = netgen::Generate(options);
    if (!netgen::WriteWorkFiles(out->network, options, folder)) return false;
    if (RunBuildEntry(BuildEntry::kPathTwo, nullptr, netgen::SettingsPath(folder).c_str()) != 1) return false;
    out->model = ModelOf(out->network, options.codeLength);
    return true;
}

std::string CachedGeneratedNetwork(const std::string &root, int64_t points, uint64_t seed) {
    const std::string folder = root + "/net" + std::to_string(points);
    // Only mapcalc.dat is tested, and the build's result is ignored: the folder is returned even
    // after a failed build, and if no mapcalc.dat is left, the next call generates and builds
    // again.
    if (!std::filesystem::exists(folder + "/mapcalc.dat")) BuildGeneratedNetwork(folder, points, kCodeLength14, seed);
    return folder;
}

bool BuildShapedNetwork(const netgen::Network &net, const netgen::Extras &extras, const netgen::Options &options,
                        const std::string &root, std::string *folder, int shape_density) {
    *folder = root + "/net";
    std::filesystem::create_directories(*folder);
    netgen::KvrSourceFiles files;
    // shape_density travels as the fourth field of the source options.
    return netgen::WriteKvrSources(net, extras, options,
                                   {false, true, netgen::SourceDefect::kNone, shape_density}, root, *folder, &files) &&
           RunBuildEntry(BuildEntry::kFullByFormat, nullptr, files.settings.c_str()) == 1;
}

bool BuildDetailTestNetwork(const std::string &root, std::string *folder) {
    netgen::Options options;
    options.points = 800;
    options.seed = 23;
    const netgen::Network net = netgen::Generate(options);
    netgen::Extras extras = netgen::GenerateExtras(net, options);
    extras.oneWays.clear();
    return BuildShapedNetwork(net, extras, options, root, folder);
}

std::vector<LocationRecord> SpreadLocations(LibObject *o, int32_t count) {
    std::vector<LocationRecord> records;
    // The object must hold at least one node, or the modulo below divides by zero.
    const int64_t n = o->lnCalcNode;
    for (int32_t k = 0; k < count; ++k) {
        // The product is taken in 64 bits so it cannot overflow for large k. For example, with 500
        // nodes: k = 1 gives 1000003 mod 500 = 3, k = 2 gives 2000006 mod 500 = 6.
        const int32_t node = static_cast<int32_t>((int64_t{k} * 1000003) % n);
        records.push_back(MakeLocation("G", std::to_string(k).c_str(), DDIJ_GetRealNodeCode(o, node)));
    }
    return records;
}

std::vector<OracleEdge> ExpectedEdges(const netgen::Network &net, LibObject *o) {
    std::vector<OracleEdge> edges;
    for (const netgen::ExpectedLink &l : net.expected) {
        const int32_t a = DDIJ_GetInternalNodeCode(o, static_cast<double>(l.codeA), nullptr);
        const int32_t b = DDIJ_GetInternalNodeCode(o, static_cast<double>(l.codeB), nullptr);
        // A negative internal code means the object has no such node, so the whole link is
        // skipped.
        if (a < 0 || b < 0) continue;
        // Each direction becomes an edge only when the generator slotted it and it is not closed;
        // the reverse edge runs b to a with timeBA and the same length.
        if (l.timeAB != netgen::kNotSlotted && l.timeAB != kNoPassageTime)
            edges.push_back({a, b, static_cast<uint32_t>(l.timeAB), l.length});
        if (l.timeBA != netgen::kNotSlotted && l.timeBA != kNoPassageTime)
            edges.push_back({b, a, static_cast<uint32_t>(l.timeBA), l.length});
    }
    return edges;
}

}  // namespace kvr::test
