// What the optimal point and the optimal site share: their Velmoran.ini
// settings, the MIF/MID point tables they read, the result texts they write and
// the region around a set of points.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace kvr::anl {

// A setting of Velmoran.ini (text of at most 259 bytes, a number, a column switch).
std::string IniText(const char *section, const char *key, const char *def);
int32_t IniInt(const char *section, const char *key, int32_t def);
bool IniSwitch(const char *section, const char *key);

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The progress dialog's text and bar, and the text as a line of the Velmoran log.
void ShowStep(const char *text, float bar);

// The rows of a MID and its MIF open for reading its objects in turn.
struct PointTable {
    std::vector<std::string> rows;
    HANDLE mif = nullptr;
    PointTable() = default;
    PointTable(const PointTable &) = delete;
    PointTable &operator=(const PointTable &) = delete;
    ~PointTable();
};
// False with the 512-byte message set: "The input mid is empty !..." or "Can't
// open the input mif file : ...". The MID's path goes to mid_out.
bool OpenPointTable(char *message, const std::string &mif, PointTable *table, std::string *mid_out);
// The next point or none object (none: 0, 0); false with "Can't get the mif point at rec=%d".
bool NextTablePoint(char *message, PointTable &table, int32_t rec, double *x, double *y);

// The first `limit` bytes at most, never half a double-byte character.
std::string CutCode(const std::string &text, size_t limit);
// The object line begins with "none" (any case).
bool StartsWithNone(const char *object);
// Appends the text to an existing file and flushes it.
bool AppendText(const std::string &path, const std::string &text);

// The region object around the points (longitude, latitude pairs): from 3 points
// the super polygon at level 20, else (or when it fails) the convex hull, else
// "none"; 2 points as they are; fewer "none". `style` follows the points.
std::string RegionText(const std::vector<double> &points, const std::string &style);

}  // namespace kvr::anl
