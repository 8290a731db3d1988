// Link shapes: the polyline of each road section, kept beside a calculation
// network in three files of its folder.
//   shapedat.dat  ShapePoint records, the points of one link contiguous
//   shapedbl.idx  one ShapeIndex record per link, sorted by code once finished
//   shapedat.inf  [INFORMATION] Charset, CoordSys and the counts
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvr_types.h"

namespace kvr {

struct ShapePoint {
    int32_t x;  // longitude, millionths of a degree
    int32_t y;  // latitude, millionths of a degree
};
static_assert(sizeof(ShapePoint) == 8 && offsetof(ShapePoint, y) == 4);

// Layout of the toolkit's common index record, so the toolkit's sort and search
// work on it directly.
struct ShapeIndex {
    double code;     // real code: a double (14 digits) or int64 bits (18 digits)
    int32_t offset;  // byte offset of the first point in shapedat.dat
    int32_t count;   // number of points
};
static_assert(sizeof(ShapeIndex) == 16 && offsetof(ShapeIndex, offset) == 8 && offsetof(ShapeIndex, count) == 12);
static_assert(sizeof(ShapeIndex) == sizeof(WeqCommonIndex));

// The entry's points lie inside whole points of a data file of `points` points.
// The entries of a sound pair of files pass this and their counts add up to the
// points (a count lost would leave points to no link).
inline bool ShapeEntryFits(const ShapeIndex &entry, int64_t points) {
    constexpr auto kPoint = static_cast<int64_t>(sizeof(ShapePoint));
    return entry.offset >= 0 && entry.offset % kPoint == 0 && entry.count >= 0 &&
           entry.offset / kPoint + entry.count <= points;
}

inline constexpr char kShapeDataFile[] = "shapedat.dat";
inline constexpr char kShapeIndexFile[] = "shapedbl.idx";
inline constexpr char kShapeInfoFile[] = "shapedat.inf";

}  // namespace kvr
