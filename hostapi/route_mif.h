// The parts of the route detail MIF that need no network: the MID path beside a
// MIF path, the joining of detail pages, the thinning of a polyline to what a MIF
// object can hold and the writing of its points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvr::host {

// The MID path of a MIF path (at most 259 characters are looked at): cut at the
// last '.' of the file part from the fourth character of the path on, then ".mid";
// "out/a.b/route" gives "out/a.b/route.mid", "ab.mif" gives "ab.mif.mid".
std::string MidPath(const std::string &mif);

// Longitude-latitude pairs thinned, while 32763 or more, to the points of even
// index followed by the last point: 32763 points become 16382, 40000 become 20001.
void ThinPoints(std::vector<double> *xy);

// One page of a route's detail points as the library hands them out: at most
// *count (longitude, latitude) pairs into `page`, *count set to the pairs
// written; the first call with `further` 0, the next ones with 1; 0 complete,
// 1 more to come, 2 failure.
using DetailPageFetch = std::function<int32_t(int32_t *count, double *page, int32_t further)>;

enum class DetailOutcome { kRead, kNoRoute, kNoMemory };

// Every detail point of the route, fetched in pages of `page_points` (at least the
// points of the longest link shape). Within a page the library drops a link's
// first point when it repeats the point before it; a later page starts afresh, so
// its first point is dropped here on the same rule: the points are those of one
// page of any size.
DetailOutcome CollectDetailPoints(const DetailPageFetch &fetch, int32_t page_points, std::vector<double> *xy);

// Room "%.6lf" needs for any double.
inline constexpr size_t kFixedSixSize = 330;
// The value as "%.6lf" prints it, into `out` (kFixedSixSize bytes); the end of
// the characters written (no NUL).
char *FixedSix(char *out, double value);

// The polyline's points from the last to the first, each as "%.6lf %.6lf\r\n",
// appended to `text`.
void AppendPointsBackwards(const std::vector<double> &xy, std::string *text);

}  // namespace kvr::host
