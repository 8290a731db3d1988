// Fuzz target: the datum parameters. First byte even: the body is ItrfParam.dat;
// a file that loads converts points of its own cells and of the input both ways
// and is released. Odd: the body is the two text parameter files (split at the
// first NUL byte) made into a parameter file, which must load when it was written.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "WEQ40.h"
#include "fuzz/fuzz_support.h"
#include "utility/datum_object.h"

namespace {

void Convert(WeqItrfObject *object, double lon, double lat) {
    double x = 0, y = 0;
    for (int32_t r : {WEQ_ConvertTokyoToItrf(object, lon, lat, &x, &y), WEQ_ConvertItrfToTokyo(object, lon, lat, &x, &y)})
        FUZZ_CHECK(r >= 0);
    for (WeqDatum from = 0; from <= 2; ++from)
        for (WeqDatum to = 0; to <= 2; ++to) FUZZ_CHECK(WEQ_ConvertDatum(object, from, lon, lat, to, &x, &y) >= 0);
}

// The south-west corner of a third-level mesh code (8 digits).
void MeshCorner(int32_t code, double *lon, double *lat) {
    *lat = (code / 1000000) / 1.5 + ((code / 1000) % 10) / 12.0 + ((code / 10) % 10) / 120.0;
    *lon = 100 + (code / 10000) % 100 + ((code / 100) % 10) / 8.0 + (code % 10) / 80.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    if (size < 1) return 0;
    const std::string folder = FreshFolder();
    const std::string_view body(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string param = folder + "/ItrfParam.dat";
    if (data[0] & 1) {
        const size_t cut = std::min(body.find('\0'), body.size());
        const std::string text1 = folder + "/block1.txt", text2 = folder + "/block2.txt";
        WriteFile(text1, body.substr(0, cut));
        WriteFile(text2, body.substr(std::min(cut + 1, body.size())));
        if (WEQ_ConvertParamDataFileV2(text1.c_str(), text2.c_str(), param.c_str(), 3) != 1) return 0;
    } else {
        WriteFile(param, body);
    }
    WeqItrfObject *object = weq::LoadItrfObject(param.c_str());
    FUZZ_CHECK(object != nullptr || !(data[0] & 1));
    if (object == nullptr) return 0;
    for (const weq::WeqParamBlock *block : {&object->block1, &object->block2}) {
        for (int32_t i = 0; i < block->fineCount && i < 8; ++i) {
            double lon = 0, lat = 0;
            MeshCorner(block->fine[i].code, &lon, &lat);
            Convert(object, lon + 0.004, lat + 0.003);
        }
    }
    double lon = 0;
    std::memcpy(&lon, body.data(), std::min<size_t>(8, body.size()));
    Convert(object, std::isfinite(lon) ? lon : 139.7, 35.7);
    FUZZ_CHECK(WEQ_DeleteItrfObject(object) == 1);
    return 0;
}
