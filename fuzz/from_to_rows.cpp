// Fuzz target: the control MIF and MID of the batch of two-point routes, run on a
// small network by the literal and the fast job. Whatever the files, each job
// gives 0 or 1, leaves the network unloaded and the host state cleared, and both
// write the same result files; a finished job wrote one row per control record.
#include <cstdint>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "fuzz/fuzz_support.h"
#include "hostapi/batch_routes.h"
#include "hostapi/host_state.h"
#include "testing/network_writer.h"
#include "utility/asc_records.h"

namespace {

// Nodes 13-1 ... 13-6 in a ring, with a spur 13-7 that no link reaches.
kvr::test::TestNetwork Ring() {
    kvr::test::TestNetwork net;
    for (int32_t n = 0; n < 7; ++n) net.nodes.push_back({13e12 + n + 1, 139000000 + n * 1000, 35000000 + n * 700});
    for (int32_t l = 0; l < 6; ++l) {
        net.links.push_back({l, (l + 1) % 6, static_cast<uint16_t>(100 * (l + 1)), 600, 600});
        net.links.back().code = 50e12 + l + 1;
    }
    return net;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    const std::vector<std::string> parts = SplitInput(data, size, 2);
    const std::string folder = FreshFolder();
    static const std::string network = [] {
        const std::string net = Root() + "/network";
        fs::create_directories(net);
        kvr::test::WriteNetwork(net, Ring());
        return net;
    }();
    WriteFile(folder + "/control.mif", parts[0]);
    WriteFile(folder + "/control.mid", parts[1]);
    const std::string ini = kvr::host::VelmoranIni();
    FUZZ_CHECK(!ini.empty());
    std::string results[2];
    const char *const names[2] = {"literal", "fast"};
    const kvr::host::BatchMethod methods[2] = {kvr::host::BatchMethod::kLiteral, kvr::host::BatchMethod::kFast};
    int32_t done[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const std::string result = folder + "/" + names[k] + ".mif";
        WriteFile(ini, "[SYSTEM]\r\nROADNETWORK=" + network + "\r\n[FROMTO_SYSTEM]\r\nMAKEROUTEOBJECT=1\r\nEXPORTMIF=" +
                           folder + "/control.mif\r\nIMPORTMIF=" + result + "\r\n");
        done[k] = kvr::host::CalcFromToRoute(nullptr, methods[k]);
        FUZZ_CHECK(done[k] == 0 || done[k] == 1);
        FUZZ_CHECK(KVR_DDIJ_IsRoadNetworksLoaded() == 0);
        FUZZ_CHECK(kvr::host::bTrfNetwork == 0 && kvr::host::bCalcByDistance == 0);
        results[k] = ReadFile(result) + "\n--\n" + ReadFile(folder + "/" + names[k] + ".mid");
    }
    FUZZ_CHECK(done[0] == done[1]);
    FUZZ_CHECK(results[0] == results[1]);
    if (done[1] == 1) {
        const int32_t records = weq::CountAscRecord((folder + "/control.mid").c_str());
        FUZZ_CHECK(weq::CountAscRecord((folder + "/fast.mid").c_str()) == records);
    }
    return 0;
}
