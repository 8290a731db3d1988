// The parts of the route detail MIF that need no network: the MID path beside a
// MIF path and the thinning of a polyline to what a MIF object can hold.
#pragma once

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

}  // namespace kvr::host
