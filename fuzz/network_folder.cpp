// Fuzz target: a network folder, all its files in one input (see SplitInput),
// loaded in the mode that the first byte picks. A refused folder leaves the object
// empty; an accepted one answers routes.
#include <cstdint>
#include <iterator>

#include "KVRLIB40.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/network_check.h"

namespace {

constexpr const char *kFiles[] = {"mapcalc.dat",  "maploc.dat",   "node.idx",     "nodelink.idx", "nodename.dat",
                                  "nodeattr.dat", "mapattr.dat",  "maprule.dat",  "rtweight.dat", "link.idx",
                                  "linknode.idx", "mapdraw.dat",  "linkname.dat", "linkdef.dat",  "shapedbl.idx",
                                  "shapedat.dat", "shapedat.inf"};

// Ordinary and traffic-rule searches, with the link tables opened or in memory.
constexpr uint32_t kModes[] = {0x1000, 0x1000 | 0x80, 0x1000 | 0x800, 0x2000, 0x2000 | 0x800};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    if (size < 1) return 0;
    const uint32_t mode = kModes[data[0] % std::size(kModes)];
    const std::vector<std::string> parts = SplitInput(data + 1, size - 1, std::size(kFiles));
    const std::string folder = FreshFolder();
    for (size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].empty()) WriteFile(folder + "/" + kFiles[i], parts[i]);

    LibObject *o = KVR50_ADMN_CreateLibObject();
    FUZZ_CHECK(o != nullptr);
    FUZZ_CHECK(KVR50_ADMN_SetWorkDir(o, folder.c_str()) == 1);
    if (KVR50_DDIJ_LoadRoadNetworksEx(o, mode) == 1)
        CheckRoutes(o, (mode & 0x2000) != 0);
    else
        CheckEmpty(o);
    KVR50_DDIJ_UnloadRoadNetworks(o);
    CheckEmpty(o);
    FUZZ_CHECK(KVR50_ADMN_DeleteLibObject(o) == 1);
    return 0;
}
