// Fuzz target: a point array handed to the two super polygon exports, the host
// library's (PLGN_CalcSuperPolygon) and the standalone library's
// (PLGN_CreateSuperPolygon), with coordinates of every kind: ordinary degrees,
// not a number, infinite, far out. Every call ends, writes nothing past the room
// the caller leaves (count + 1 points), and the host library's fast form gives
// exactly what the literal form gives.
//
// Input: byte 0 the level (signed, modulo 4: -3 to 3), byte 1 the coding of the points; the
// rest the points. Coding bit 0 set: 4 bytes a point, two little-endian int16
// giving small offsets from (139.7, 35.7) in units of 1e-5 degrees, the four
// largest and smallest values standing for NaN, +inf, -inf and 1e305. Bit 0
// clear: 16 bytes a point, two raw doubles.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "hostapi/polygon_core.h"
#include "polygon_maker/standalone_polygon.h"
#include "utility/module_files.h"

namespace {

constexpr size_t kMaxPoints = 400;
// Fills the words after the caller's room, to see that nothing was written there.
constexpr double kGuard = -12345.678;

double Coordinate(int16_t v, double origin) {
    switch (v) {
    case INT16_MAX: return std::numeric_limits<double>::quiet_NaN();
    case INT16_MAX - 1: return std::numeric_limits<double>::infinity();
    case INT16_MIN: return -std::numeric_limits<double>::infinity();
    case INT16_MIN + 1: return 1e305;
    default: return origin + v * 1e-5;
    }
}

std::vector<double> Points(const uint8_t *data, size_t size) {
    std::vector<double> xy;
    const bool compact = (data[1] & 1) != 0;
    const size_t step = compact ? 4 : 16;
    for (size_t at = 2; at + step <= size && xy.size() / 2 < kMaxPoints; at += step) {
        if (compact) {
            int16_t v[2];
            std::memcpy(v, data + at, sizeof v);
            xy.push_back(Coordinate(v[0], 139.7));
            xy.push_back(Coordinate(v[1], 35.7));
        } else {
            double v[2];
            std::memcpy(v, data + at, sizeof v);
            xy.push_back(v[0]);
            xy.push_back(v[1]);
        }
    }
    return xy;
}

// The points with room for count + 1 points and guard words after that room.
std::vector<double> WithRoom(const std::vector<double> &xy) {
    std::vector<double> out = xy;
    out.resize(xy.size() + 2, 0.0);
    out.resize(xy.size() + 6, kGuard);
    return out;
}

bool GuardsHold(const std::vector<double> &buffer) {
    for (size_t k = buffer.size() - 4; k < buffer.size(); ++k)
        if (buffer[k] != kGuard) return false;
    return true;
}

bool SameBits(const std::vector<double> &a, const std::vector<double> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace kvr::fuzz;
    if (size < 2) return 0;
    Root();
    const int32_t level = static_cast<int8_t>(data[0]) % 4;
    const std::vector<double> xy = Points(data, size);
    const auto n = static_cast<int32_t>(xy.size() / 2);
    char ini[260] = {};
    weq::GetMyIniFile(ini);

    // The host library's function, and both forms of the core under its settings.
    std::vector<double> exported = WithRoom(xy), fast = WithRoom(xy), literal = WithRoom(xy);
    int32_t count_exported = n, count_fast = n, count_literal = n;
    const int32_t result_exported = kvr::PLGN_CalcSuperPolygon(&count_exported, exported.data(), level);
    const int32_t result_fast =
        kvr::CalcSuperPolygon(&count_fast, fast.data(), level, ini, kvr::PolygonKernel::kFast);
    const int32_t result_literal =
        kvr::CalcSuperPolygon(&count_literal, literal.data(), level, ini, kvr::PolygonKernel::kLiteral);
    FUZZ_CHECK(GuardsHold(exported) && GuardsHold(fast) && GuardsHold(literal));
    FUZZ_CHECK(result_fast == result_literal && count_fast == count_literal && SameBits(fast, literal));
    FUZZ_CHECK(result_exported == result_literal && count_exported == count_literal && SameBits(exported, literal));
    FUZZ_CHECK(result_literal == 0 || result_literal == 1);
    FUZZ_CHECK(result_literal == 0 ? count_literal == n : count_literal >= 1 && count_literal <= n + 1);

    // The standalone library's function: a closed ring within the room, or nothing changed.
    std::vector<double> ring = WithRoom(xy);
    int32_t count_ring = n;
    const int32_t result_ring = kvr::CreateSuperPolygon(&count_ring, ring.data(), level, ini);
    FUZZ_CHECK(GuardsHold(ring));
    FUZZ_CHECK(result_ring == 0 || result_ring == 1);
    FUZZ_CHECK(count_ring >= 0 && count_ring <= n + 1);
    if (result_ring == 0) FUZZ_CHECK(count_ring == n && SameBits(ring, WithRoom(xy)));
    return 0;
}
