// Networks made by the generator: built by a silent Path Two, and the generator's
// expected graph as oracle edges over a loaded object's nodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/table_files.h"
#include "roadnet/lib_object.h"
#include "testing/netgen.h"
#include "testing/oracle.h"
#include "testing/toll_data.h"

namespace kvr::test {

// Generates `points` road points into the folder and builds them; true when the
// build succeeded.
bool BuildGeneratedNetwork(const std::string &folder, int64_t points, int32_t code_length = 14, uint64_t seed = 3);

// A generated network with highways and the junction road (no one-way sections),
// built from KVR sources with link shapes into root + "/net", and the toll model's
// five tables with their PayData.Inf in that folder.
struct TollNetwork {
    std::string folder;
    netgen::Network network;
    TollModel model;
};
bool BuildTollNetwork(const std::string &root, int64_t points, uint64_t seed, TollNetwork *out);

// The same kind of generated network built from its work files by a silent Path
// Two into `folder` (no link shapes), with its toll model; no fare tables are
// written.
bool BuildTollWorkNetwork(const std::string &folder, int64_t points, uint64_t seed, TollNetwork *out);

// The folder root + "/net<points>" holding the network of that size and seed,
// generated and built unless a built one (mapcalc.dat) is already there.
std::string CachedGeneratedNetwork(const std::string &root, int64_t points, uint64_t seed);

// Writes the generated network's KVR sources with link shapes and the extras into
// `root` and builds them by the whole KVR build into root + "/net" (its path in
// *folder); true when the build succeeded.
// `shape_density` as the sources' option of that name.
bool BuildShapedNetwork(const netgen::Network &net, const netgen::Extras &extras, const netgen::Options &options,
                        const std::string &root, std::string *folder, int shape_density = 1);

// The route detail tests' network: 800 points of seed 23 with shapes and no one-way
// links, built as BuildShapedNetwork does into root + "/net".
bool BuildDetailTestNetwork(const std::string &root, std::string *folder);

// `count` locations of group "G", coded "0", "1", ..., on nodes spread over the
// loaded object (node k * 1000003 mod its node count).
std::vector<LocationRecord> SpreadLocations(LibObject *o, int32_t count);

// The expected links of the generated network that join two nodes of the loaded
// object, one edge a passable direction, over its internal node numbers.
std::vector<OracleEdge> ExpectedEdges(const netgen::Network &net, LibObject *o);

}  // namespace kvr::test
