// Fuzz target: a Link-Speed Ascii File applied by the speed batch to a small
// network. The first byte chooses the run: bit 0 link-code rows, bit 1 the
// network files instead of memory, bit 2 keep closed directions closed; the rest
// is the file. Whatever the rows, the batch gives 0 or 1, every slot time is the
// slot time of its link's speed, the reverse array is its rebuild, and the
// network files keep their sizes and still load.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "KVRLIB40.h"
#include "formats/slot_time.h"
#include "fuzz/fuzz_support.h"
#include "roadnet/lib_object.h"
#include "roadnet/link_speeds.h"
#include "roadnet/network_load.h"
#include "testing/network_writer.h"

namespace {

// Links 13 * 10^12 + 5 + l in a ring of six nodes, with a second link 0-1.
kvr::test::TestNetwork Ring() {
    kvr::test::TestNetwork net;
    for (int32_t n = 0; n < 6; ++n) net.nodes.push_back({100000000000.0 + n, 135000000 + n * 1000, 35000000});
    for (int32_t l = 0; l < 6; ++l) net.links.push_back({l, (l + 1) % 6, static_cast<uint16_t>(100 * (l + 1)), 600, 600});
    net.links.push_back({0, 1, 0, 300, 300});
    for (size_t l = 0; l < net.links.size(); ++l) net.links[l].code = 13000000000005.0 + static_cast<double>(l);
    return net;
}

void CheckArrays(LibObject *o) {
    for (int32_t v = 0; v < o->lnCalcNode; ++v)
        for (int k = 0; k < kvr::kSlotCount; ++k) {
            const int32_t link = o->lpNodeLinkIndex[v].link[k];
            if (o->lpCalcNode[v].neighbour[k] < 0 || link < 0) continue;
            const kvr::LinkNodeIndex &r = o->lpLinkNodeIndex[link];
            FUZZ_CHECK(o->lpCalcNode[v].time[k] == kvr::SlotTime(r.length, r.nodeA == v ? r.speedAB : r.speedBA));
        }
    const std::vector<kvr::CalcNode> reverse(o->lpReverseCalcNode, o->lpReverseCalcNode + o->lnCalcNode);
    FUZZ_CHECK(kvr::DijRefreshReversePointer(o) == 1);
    FUZZ_CHECK(std::memcmp(reverse.data(), o->lpReverseCalcNode, reverse.size() * sizeof(kvr::CalcNode)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    if (size < 1) return 0;
    const bool ex = (data[0] & 1) != 0, files = (data[0] & 2) != 0, keep = (data[0] & 4) != 0;
    const std::string folder = FreshFolder();
    kvr::test::WriteNetwork(folder, Ring());
    const std::string rows = folder + "/speeds.csv";
    WriteFile(rows, std::string_view(reinterpret_cast<const char *>(data + 1), size - 1));
    const std::string calc_before = ReadFile(folder + "/mapcalc.dat");
    const std::string link_before = ReadFile(folder + "/linknode.idx");
    const uint32_t flags = (files ? 0x20u : 0x10u) | (keep ? 0x40u : 0u);

    LibObject *o = KVR50_ADMN_CreateLibObject();
    FUZZ_CHECK(o != nullptr);
    FUZZ_CHECK(KVR50_ADMN_SetWorkDir(o, folder.c_str()) == 1);
    FUZZ_CHECK(kvr::DDIJ_LoadRoadNetworks(o, files ? 0x1000 : 0x1080) == 1);
    LibObject *batch_object = o;
    LibObject *unloaded = nullptr;
    if (files) {
        unloaded = KVR50_ADMN_CreateLibObject();
        FUZZ_CHECK(KVR50_ADMN_SetWorkDir(unloaded, folder.c_str()) == 1);
        batch_object = unloaded;
    }
    const int32_t result = kvr::ChangeSpeedBatch(batch_object, nullptr, rows.c_str(), flags, ex);
    FUZZ_CHECK(result == 0 || result == 1);
    FUZZ_CHECK(batch_object->lpLinkIndex == nullptr);
    FUZZ_CHECK(ReadFile(folder + "/mapcalc.dat").size() == calc_before.size());
    FUZZ_CHECK(ReadFile(folder + "/linknode.idx").size() == link_before.size());
    if (files) {
        FUZZ_CHECK(kvr::DDIJ_LoadRoadNetworks(o, 0x1080) == 1);
    } else {
        FUZZ_CHECK(ReadFile(folder + "/mapcalc.dat") == calc_before);
        FUZZ_CHECK(ReadFile(folder + "/linknode.idx") == link_before);
    }
    CheckArrays(o);
    // Memory back to the files: the marks are gone and the arrays still agree.
    FUZZ_CHECK(KVR50_ADMN_ClearTempSpeed(o) == 1);
    FUZZ_CHECK(KVR50_ADMN_CountTempSpeed(o, nullptr) == 0);
    CheckArrays(o);
    if (unloaded != nullptr) KVR50_ADMN_DeleteLibObject(unloaded);
    KVR50_ADMN_DeleteLibObject(o);
    return 0;
}
