// The fare-data version list PayData.INF that the host picks pay data from, and
// the installation of one version into the work folder.
//
// The list lies beside the library (its own folder) when that file can be read,
// else in <common application data>/Quenlor,Inc./Velmoran, which is used as it
// stands (neither created nor tested). Its path is worked out anew at every use.
// Section ORGDATA: NUMVERSION, then DATA001 ... each "text,folder", the folder
// relative to the list's own folder. It is not the PayData.Inf of a work folder.
#pragma once

#include <cstdint>
#include <string>

namespace kvr::host {

// The version text that stands for "no pay data": installing it changes nothing.
extern const char kNoFareVersion[];

// One entry of the list.
struct FareVersion {
    char text[64];     // the version text, cut to 63 bytes without splitting a character
    char folder[260];  // its pay-data folder relative to the list, cut to 259 bytes
};

// The path of the list as it stands now; empty when no folder can be had.
std::string PayDataListPath();

// NUMVERSION of the list (0 when the file or the key is missing).
int32_t NumFareVersions(const std::string &list);

// Entry n (1-based): false when n is outside 1 ... NUMVERSION or the entry is
// missing or empty; the outputs are written only on success.
bool ReadFareVersion(const std::string &list, int32_t n, FareVersion *version);

// Installs the version of the given text from <folder of the list>/<its folder>
// through the road-network library: 1 for the text "なし" (nothing done), else the
// library's result (1 when all five pay-data files were copied), 0 when no entry
// matches. The search stops at the first missing or empty entry.
int32_t SetTollRoadFare(const char *text);

}  // namespace kvr::host
