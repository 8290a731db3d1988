// Fuzz target: the work files of the road-data transfer (NODESTR.WRK,
// LINKSTR.WRK from one input) converted into LINK.IFF and NODE.IFF. A conversion
// that goes through hands the files on; converting the same work files again
// (now holding the first run's dummy links) must go through too and write the
// same interchange files.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/transfer_files.h"
#include "fuzz/fuzz_support.h"
#include "hostapi/road_convert.h"

namespace {

struct Run {
    int32_t result = -1;
    bool handed_on = false;
    std::string link_iff, node_iff;
};

Run Convert(const std::string &folder) {
    Run run;
    kvr::host::RoadDataServices services;
    services.work_folder = [&folder] { return folder; };
    services.link_iff = [] { return std::string(); };
    services.node_iff = [] { return std::string(); };
    services.make_networks = [&run, &folder](HWND) {
        run.handed_on = true;
        run.link_iff = kvr::fuzz::ReadFile(folder + "/LINK.IFF");
        run.node_iff = kvr::fuzz::ReadFile(folder + "/NODE.IFF");
        return 0;
    };
    run.result = kvr::host::MakeRoadNetworks(nullptr, services);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    if (size < 1) return 0;
    const std::vector<std::string> parts = SplitInput(data + 1, size - 1, 2);
    const std::string folder = FreshFolder();
    WriteFile(folder + "/" + kvr::kNodeStrWorkFile, parts[0]);
    WriteFile(folder + "/" + kvr::kLinkStrWorkFile, parts[1]);
    const Run first = Convert(folder);
    FUZZ_CHECK(first.result == 0);  // the network maker made nothing
    if (!first.handed_on) return 0;
    const Run again = Convert(folder);
    FUZZ_CHECK(again.result == 0 && again.handed_on);
    FUZZ_CHECK(again.link_iff == first.link_iff && again.node_iff == first.node_iff);
    return 0;
}
