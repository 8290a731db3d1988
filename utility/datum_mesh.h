// Third-level regional mesh codes and the grid conversions over them: block 1
// (Tokyo <-> ITRF, with the ellipsoid shift where the grid has no data) and
// block 2 (ITRF <-> corrected state, missing cells shifting by nothing).
#pragma once

#include <cstdint>

#include "utility/datum_records.h"

namespace weq {

// Digits of a third-level code: p u (first level), q v (second), r w (third).
struct MeshDigits {
    int32_t p, u, q, v, r, w;
};

MeshDigits MeshDigitsOf(int32_t code);
int32_t MeshCodeOf(const MeshDigits &d);

// The code of points so far off the grid that the formula has no int32 for them.
inline constexpr int32_t kNoMeshCode = INT32_MIN;

// Code of the third-level cell that holds the point (longitude 100 and up,
// latitude 0 and up; other points give codes that name no cell of the grid).
int32_t WeqGetMeshCode(double lon, double lat);

// The code with its third-level digits cleared: the second-level cell.
inline int32_t SecondLevelCode(int32_t code) { return code / 100 * 100; }

// South-west corner of a cell, the point that its record's shift belongs to.
void MeshCellCorner(int32_t code, double *lon, double *lat);

// A point's cell, its east, north and north-east neighbours, and where the point
// lies inside the cell (fx east, fy north, 0 to 1).
struct MeshCell {
    int32_t sw, se, nw, ne;
    double fx, fy;
};

// False for a latitude below 0.
bool WeqGetMeshCell(double lon, double lat, MeshCell *cell);

// Conversions of an already normalised point; results kConvertedByMesh,
// kConvertedByEllipsoid or kConvertFailed, outputs set only on success.
int32_t WeqGridForward(const WeqItrfObject *object, double lon, double lat, double *out_lon, double *out_lat);
int32_t WeqGridInverse(const WeqItrfObject *object, double lon, double lat, double *out_lon, double *out_lat);
int32_t WeqPatchForward(const WeqItrfObject *object, double lon, double lat, double *out_lon, double *out_lat);
int32_t WeqPatchInverse(const WeqItrfObject *object, double lon, double lat, double *out_lon, double *out_lat);

}  // namespace weq
