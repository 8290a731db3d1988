#include "utility/datum_mesh.h"

#include <cmath>

#include "utility/datum_ellipsoid.h"

namespace weq {
namespace {

constexpr double kSecondsPerDegree = 3600.0;
constexpr double kWestEdge = 100.0;  // the grid has no cells west of 100 degrees east

MeshDigits EastOf(MeshDigits d) {
    if (++d.w == 10) {
        d.w = 0;
        if (++d.v == 8) {
            d.v = 0;
            ++d.u;
        }
    }
    return d;
}

MeshDigits NorthOf(MeshDigits d) {
    if (++d.r == 10) {
        d.r = 0;
        if (++d.q == 8) {
            d.q = 0;
            ++d.p;
        }
    }
    return d;
}

struct Shift {
    double dL, dB;
};

// Bilinear shift at a point from the four corners of its cell. Without
// zero_missing every corner must have a record; with it a missing corner
// shifts by nothing.
bool ShiftAt(const WeqParamBlock &block, double lon, double lat, bool zero_missing, Shift *shift) {
    if (!(lon >= kWestEdge)) return false;
    MeshCell cell;
    if (!WeqGetMeshCell(lon, lat, &cell)) return false;
    const WeqParamRecord *sw = FindParamRecord(block.fine, block.fineCount, cell.sw);
    const WeqParamRecord *se = FindParamRecord(block.fine, block.fineCount, cell.se);
    const WeqParamRecord *nw = FindParamRecord(block.fine, block.fineCount, cell.nw);
    const WeqParamRecord *ne = FindParamRecord(block.fine, block.fineCount, cell.ne);
    if (!zero_missing && (sw == nullptr || se == nullptr || nw == nullptr || ne == nullptr)) return false;
    const double fx = cell.fx, fy = cell.fy;
    auto blend = [&](double WeqParamRecord::*field) {
        auto at = [field](const WeqParamRecord *r) { return r != nullptr ? r->*field : 0.0; };
        return (1 - fy) * ((1 - fx) * at(sw) + fx * at(se)) + fy * ((1 - fx) * at(nw) + fx * at(ne));
    };
    shift->dL = blend(&WeqParamRecord::dL);
    shift->dB = blend(&WeqParamRecord::dB);
    return true;
}

// The coarse record of the second-level cell that holds the point, or null.
const WeqParamRecord *CoarseAt(const WeqParamBlock &block, double lon, double lat) {
    // West of the grid or south of the equator the code formula names no cell,
    // and its digits could alias a real one.
    if (!(lon >= kWestEdge) || !(lat >= 0)) return nullptr;
    return FindParamRecord(block.coarse, block.coarseCount, SecondLevelCode(WeqGetMeshCode(lon, lat)));
}

// Inverse of a shift by fixed-point iteration from the coarse start: two steps,
// each taking the shift at the last estimate. False when a step leaves the grid.
bool InvertShift(const WeqParamBlock &block, const WeqParamRecord &start, double lon, double lat,
                 bool zero_missing, double *out_lon, double *out_lat) {
    double g_lon = lon + start.dL / kSecondsPerDegree;
    double g_lat = lat + start.dB / kSecondsPerDegree;
    for (int step = 0; step < 2; ++step) {
        Shift s;
        if (!ShiftAt(block, g_lon, g_lat, zero_missing, &s)) return false;
        g_lon = lon - s.dL / kSecondsPerDegree;
        g_lat = lat - s.dB / kSecondsPerDegree;
    }
    *out_lon = g_lon;
    *out_lat = g_lat;
    return true;
}

}  // namespace

MeshDigits MeshDigitsOf(int32_t code) {
    return MeshDigits{code / 1000000, code / 10000 % 100, code / 1000 % 10,
                      code / 100 % 10, code / 10 % 10,   code % 10};
}

int32_t MeshCodeOf(const MeshDigits &d) {
    return d.p * 1000000 + d.u * 10000 + d.q * 1000 + d.v * 100 + d.r * 10 + d.w;
}

int32_t WeqGetMeshCode(double lon, double lat) {
    const double y = lat * 1.5;
    const double x = lon - 100.0;
    const double p = std::floor(y), u = std::floor(x);
    const double q = std::floor((y - p) * 8), v = std::floor((x - u) * 8);
    const double r = std::floor(((y - p) * 8 - q) * 10), w = std::floor(((x - u) * 8 - v) * 10);
    const double code = p * 1000000 + u * 10000 + q * 1000 + v * 100 + r * 10 + w;
    // Far off the grid (a corner moved by a wild shift) the formula leaves int32.
    if (!(code >= -2147483647.0 && code <= 2147483647.0)) return kNoMeshCode;
    return static_cast<int32_t>(code);
}

void MeshCellCorner(int32_t code, double *lon, double *lat) {
    const MeshDigits d = MeshDigitsOf(code);
    *lon = 100.0 + d.u + d.v / 8.0 + d.w / 80.0;
    *lat = (d.p + d.q / 8.0 + d.r / 80.0) / 1.5;
}

bool WeqGetMeshCell(double lon, double lat, MeshCell *cell) {
    const double y = lat * 1.5;
    const double x = lon - 100.0;
    // Beyond these the code's digits overflow their places.
    if (!(y >= 0 && y < 1000) || !(x >= 0 && x < 100)) return false;
    MeshDigits d;
    const double p = std::floor(y), u = std::floor(x);
    const double yq = (y - p) * 8, xv = (x - u) * 8;
    const double q = std::floor(yq), v = std::floor(xv);
    const double yr = (yq - q) * 10, xw = (xv - v) * 10;
    const double r = std::floor(yr), w = std::floor(xw);
    d.p = static_cast<int32_t>(p);
    d.u = static_cast<int32_t>(u);
    d.q = static_cast<int32_t>(q);
    d.v = static_cast<int32_t>(v);
    d.r = static_cast<int32_t>(r);
    d.w = static_cast<int32_t>(w);
    cell->sw = MeshCodeOf(d);
    cell->se = MeshCodeOf(EastOf(d));
    cell->nw = MeshCodeOf(NorthOf(d));
    cell->ne = MeshCodeOf(NorthOf(EastOf(d)));
    cell->fx = xw - w;
    cell->fy = yr - r;
    return true;
}

int32_t WeqGridForward(const WeqItrfObject *object, double lon, double lat, double *out_lon, double *out_lat) {
    if (object == nullptr || object->block1.fine == nullptr) return kConvertFailed;
    Shift s;
    if (ShiftAt(object->block1, lon, lat, false, &s)) {
        *out_lon = lon + s.dL / kSecondsPerDegree;
        *out_lat = lat + s.dB / kSecondsPerDegree;
        return kConvertedByMesh;
    }
    return WeqShiftByEllipsoid(kDatumTokyo, lon, lat, false, kDatumItrf, out_lon, out_lat);
}

int32_t WeqGridInverse(const WeqItrfObject *object, double lon, double lat, double *out_lon, double *out_lat) {
    if (object == nullptr || object->block1.fine == nullptr) return kConvertFailed;
    const WeqParamRecord *start = CoarseAt(object->block1, lon, lat);
    if (start != nullptr && InvertShift(object->block1, *start, lon, lat, false, out_lon, out_lat))
        return kConvertedByMesh;
    return WeqShiftByEllipsoid(kDatumItrf, lon, lat, true, kDatumTokyo, out_lon, out_lat);
}

int32_t WeqPatchForward(const WeqItrfObject *object, double lon, double lat, double *out_lon, double *out_lat) {
    if (object == nullptr || object->block2.fine == nullptr) return kConvertFailed;
    Shift s{0.0, 0.0};
    ShiftAt(object->block2, lon, lat, true, &s);  // outside the patch nothing moves
    *out_lon = lon + s.dL / kSecondsPerDegree;
    *out_lat = lat + s.dB / kSecondsPerDegree;
    return kConvertedByMesh;
}

int32_t WeqPatchInverse(const WeqItrfObject *object, double lon, double lat, double *out_lon, double *out_lat) {
    if (object == nullptr || object->block2.fine == nullptr) return kConvertFailed;
    const WeqParamRecord *start = CoarseAt(object->block2, lon, lat);
    if (start == nullptr || !InvertShift(object->block2, *start, lon, lat, true, out_lon, out_lat)) {
        *out_lon = lon;
        *out_lat = lat;
    }
    return kConvertedByMesh;
}

}  // namespace weq
