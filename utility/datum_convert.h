// Entry checks of the datum conversions.
#pragma once

namespace weq {

// Brings a longitude into -180..180 and a latitude into -90..90 (a latitude
// beyond a pole comes back down the other side, its longitude left as it was).
// False for a NaN or infinite coordinate.
bool WeqNormalizeLonLat(double *lon, double *lat);

}  // namespace weq
