// Fuzz target: the work files of Path Two and the road definition, all in one
// input (see SplitInput), built silently with the method that the first byte
// picks. A failed build leaves no network that loads; a finished one loads and
// answers routes.
#include <cstdint>
#include <iterator>

#include "KVRLIB40.h"
#include "builder/jobs.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/network_check.h"

namespace {

constexpr const char *kFiles[] = {"nodestr.~wk",  "linkstr.~wk",  "nnamestr.~wk", "lnamestr.~wk",
                                  "trafrule.~wk", "onewayst.~wk", "linkdef.dat"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    if (size < 1) return 0;
    const char *method = (data[0] & 1) ? "F" : "M";
    const char *one_way = (data[0] & 2) ? "1" : "0";
    const std::vector<std::string> parts = SplitInput(data + 1, size - 1, std::size(kFiles));
    const std::string folder = FreshFolder();
    for (size_t i = 0; i < parts.size(); ++i)
        if (!parts[i].empty()) WriteFile(folder + "/" + kFiles[i], parts[i]);
    const std::string ini = folder + "/build.ini";
    WriteFile(ini, std::string("[SYSTEM]\r\nSILENTMODE=1\r\nBUILDMETHOD=") + method + "\r\n[TUKOUJ]\r\nNOTADDONEWAY=" +
                       one_way + "\r\n[FOLDER]\r\nCALCMAPDIR=" + folder + "\r\n");

    const int32_t built = kvr::RunBuildEntry(kvr::BuildEntry::kPathTwo, nullptr, ini.c_str());
    FUZZ_CHECK(built == 0 || built == 1);
    LibObject *o = KVR50_ADMN_CreateLibObject();
    FUZZ_CHECK(KVR50_ADMN_SetWorkDir(o, folder.c_str()) == 1);
    const int32_t loaded = KVR50_DDIJ_LoadRoadNetworksEx(o, 0x1000);
    if (built == 1) {
        FUZZ_CHECK(loaded == 1);
        CheckRoutes(o, false);
    } else {
        FUZZ_CHECK(loaded == 0);
    }
    KVR50_DDIJ_UnloadRoadNetworks(o);
    FUZZ_CHECK(KVR50_ADMN_DeleteLibObject(o) == 1);
    return 0;
}
