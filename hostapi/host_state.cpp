/*
 * Holds what the host exports share between calls and the rules they apply in common. A load sets
 * bTrfNetwork and every route search sets bCalcByDistance. Row turns the two flags into one of
 * three rows of getter tables, so a result getter must follow the search whose results it reads,
 * under the same load. Node pairs become real codes as pref x 1e12 + id and are split back through
 * a 64-bit integer. The rest turns the MEMORY setting into load flags, locates the settings folder
 * and its INI, writes log lines and builds the header of a result MIF.
 */
#include "hostapi/host_state.h"

#include <cmath>
#include <cstring>

#include "KVRLIB40.h"
#include "platform/ini.h"
#include "utility/known_folders.h"
#include "utility/logs.h"
#include "utility/paths.h"

namespace kvr::host {

int32_t bTrfNetwork = 0;
int32_t bCalcByDistance = 0;
int32_t lnRangeCursor = 0;

namespace {

// Used both as the special folder's subfolder name and as the name of the log that LogLine writes
// to.
constexpr char kSettingsSub[] = "Velmoran";
// The Charset and CoordSys lines written whenever the INFORMATION section or the road-definition
// file gives none.
constexpr char kDefaultCharset[] = "Charset \"WindowsJapanese\"";
constexpr char kDefaultCoordSys[] = "CoordSys Earth Projection 1, 97";

using CodeGetter = int32_t (*)(double);
using IntGetter = int32_t (*)(int32_t);

// Rows: plain, traffic rules, traffic rules keyed by distance; columns: the units.
constexpr CodeGetter kCodeGetters[3][3] = {
    {KVR_DDIJ_GetCalcTime, KVR_DDIJ_GetCalcDSecTime, KVR_DDIJ_GetCalcDistance},
    {KVR_DDIJ_GetCalcTimeTrf, KVR_DDIJ_GetCalcDSecTimeTrf, KVR_DDIJ_GetCalcDistanceTrf},
    {KVR_DDIJ_GetCalcTimeDistTrf, KVR_DDIJ_GetCalcDSecTimeDistTrf, KVR_DDIJ_GetCalcDistanceDistTrf},
};
// Columns follow the order of Unit, since CalcValue and its siblings index them with
// static_cast<int>(unit).
constexpr IntGetter kIntGetters[3][3] = {
    {KVR_DDIJ_GetCalcTimeInt, KVR_DDIJ_GetCalcDSecTimeInt, KVR_DDIJ_GetCalcDistanceInt},
    {KVR_DDIJ_GetCalcTimeIntTrf, KVR_DDIJ_GetCalcDSecTimeIntTrf, KVR_DDIJ_GetCalcDistanceIntTrf},
    {KVR_DDIJ_GetCalcTimeIntDistTrf, KVR_DDIJ_GetCalcDSecTimeIntDistTrf, KVR_DDIJ_GetCalcDistanceIntDistTrf},
};

// Row 0 serves a plain load whatever the key. On a traffic-rule load, time gives row 1 and
// distance row 2. Example: bTrfNetwork 1 and bCalcByDistance 1 give row 2.
int Row() { return bTrfNetwork == 0 ? 0 : (bCalcByDistance == 0 ? 1 : 2); }

std::string ReadLine(const char *key, const char *def, const std::string &file) {
    // Zeroed so the text always ends within the buffer; the default goes to the reader for a
    // missing key.
    char value[512] = {};
    plat::GetPrivateProfileString("INFORMATION", key, def, value, sizeof value, file.c_str());
    return value;
}

}  // namespace

void ClearNetworkFlags() {
    bTrfNetwork = 0;
    bCalcByDistance = 0;
}

// Example: pref 13, id 6 gives 13000000000006.0.
double PairToCode(int16_t pref, int32_t id) { return static_cast<double>(pref) * 1e12 + static_cast<double>(id); }

// The negated comparison also rejects NaN, which compares false with everything.
bool CodeToPair(double code, int16_t *pref, int32_t *id) {
    // Beyond 2^53 a double no longer names one whole number.
    if (!(code >= 0.0) || code > 9007199254740992.0 || std::trunc(code) != code) return false;
    const auto whole = static_cast<int64_t>(code);
    // The prefecture is the quotient by 1e12 and the id the remainder: 13000000000006 gives p 13
    // and i 6.
    const int64_t p = whole / 1000000000000LL;
    const int64_t i = whole - p * 1000000000000LL;
    // The remainder is below 1e12 but can still exceed INT32_MAX, as with 13 x 1e12 + 3000000000,
    // which is refused.
    if (p > INT16_MAX || i > INT32_MAX) return false;
    *pref = static_cast<int16_t>(p);
    *id = static_cast<int32_t>(i);
    return true;
}

// The getter is chosen by the flags at call time, so the same code read before and after a new
// search or load may go to different getters.
int32_t CalcValue(double code, Unit unit) { return kCodeGetters[Row()][static_cast<int>(unit)](code); }

// The returned pointer matches CalcValue only while neither flag changes.
CalcCodeGetter CalcGetter(Unit unit) { return kCodeGetters[Row()][static_cast<int>(unit)]; }

int32_t CalcValueInt(int32_t node, Unit unit) { return kIntGetters[Row()][static_cast<int>(unit)](node); }

int32_t PairValue(int16_t pref, int32_t id, Unit unit) {
    // Any value at or above the unit's limit becomes -1. Minutes use their own, smaller limit, and
    // DSec and metres share 0x40000000.
    constexpr int32_t kUnreached = 0x40000000;
    constexpr int32_t kUnknownMinutes = 1789569;
    const int32_t value = CalcValue(PairToCode(pref, id), unit);
    const int32_t limit = unit == Unit::Minutes ? kUnknownMinutes : kUnreached;
    return value >= limit ? -1 : value;
}

int32_t PairRoute(int16_t from_pref, int32_t from_id, int16_t to_pref, int32_t to_id, uint32_t flags,
                  bool by_distance) {
    // Set before the search, so the getters read the row for this key even when the search fails.
    bCalcByDistance = by_distance ? 1 : 0;
    const double from = PairToCode(from_pref, from_id);
    const double to = PairToCode(to_pref, to_id);
    int32_t found;
    if (bTrfNetwork != 0)
        found = by_distance ? KVR_DDIJ_CalcRouteDistTrf(from, to, flags) : KVR_DDIJ_CalcRouteTrf(from, to, flags);
    else
        found = by_distance ? KVR_DDIJ_CalcRouteDist(from, to, flags) : KVR_DDIJ_CalcRoute(from, to, flags);
    // The library's result is reduced to 1 or 0, whatever nonzero value it returns.
    return found != 0 ? 1 : 0;
}

// The traffic-rule entries take -1.0 as the destination for a search from one node to all, while
// the plain network has full-route entries of its own.
int32_t FullPairRoute(int16_t pref, int32_t id, uint32_t flags, bool by_distance) {
    bCalcByDistance = by_distance ? 1 : 0;
    const double from = PairToCode(pref, id);
    int32_t found;
    // On the traffic-rule network the route entries toward no node search everything.
    if (bTrfNetwork != 0)
        found = by_distance ? KVR_DDIJ_CalcRouteDistTrf(from, -1.0, flags) : KVR_DDIJ_CalcRouteTrf(from, -1.0, flags);
    else
        found = by_distance ? KVR_DDIJ_CalcFullRouteDist(from, flags) : KVR_DDIJ_CalcFullRoute(from, flags);
    return found != 0 ? 1 : 0;
}

// Examples: MEMORY 1 on a normal load gives 0x1080, and MEMORY 2 on a traffic-rule load gives
// 0x2800. A negative MEMORY gives 0x1008 on a normal load but only 0x2000 on a traffic-rule one,
// and 0 or any other value gives the base alone.
uint32_t LoadFlags(int32_t memory, bool trf) {
    const uint32_t base = trf ? 0x2000u : 0x1000u;
    if (memory == 1) return base | 0x80u;
    if (memory == 2) return base | 0x800u;
    if (memory < 0) return trf ? base : base | 0x08u;
    return base;
}

std::string SettingsFolder() {
    char folder[260] = {};
    // Any result other than 1 gives the caller an empty path rather than whatever the buffer
    // holds.
    if (weq::GetKvrSpecialFolder(weq::kFolderLocalAppData, kSettingsSub, folder, 1) != 1) return {};
    return folder;
}

std::string VelmoranIni() {
    const std::string folder = SettingsFolder();
    if (folder.empty()) return {};
    char path[260] = {};
    // CombinePathFile reports success with 0, unlike the 1 of the special-folder call.
    if (weq::CombinePathFile(path, folder.c_str(), "Velmoran.ini") != 0) return {};
    return path;
}

int32_t LocalIniNumber(const char *key, int32_t missing) {
    char ini[260] = {};
    // An empty path counts as a failure too, so the default is returned instead of reading a file
    // with no name.
    if (weq::GetMyLocalIniFile(nullptr, ini) != 1 || ini[0] == '\0') return missing;
    return static_cast<int32_t>(plat::GetPrivateProfileInt("SYSTEM", key, missing, ini));
}

void LogLine(const std::string &text) { weq::SaveLocalLog(kSettingsSub, text.c_str()); }

bool IsNullArgument(const void *p, const char *export_name) {
    if (p != nullptr) return false;
    LogLine(std::string(export_name) + ": NULL argument");
    return true;
}

MifHeaderLines ReadMifHeaderLines(const std::string &inf_file) {
    return {ReadLine("Charset", kDefaultCharset, inf_file), ReadLine("CoordSys", kDefaultCoordSys, inf_file)};
}

MifHeaderLines RoadDefMifHeaderLines() {
    char path[260] = {};
    // A nonzero result or an empty name falls back to both defaults, so a header can still be
    // written.
    if (KVR_ADMN_GetRoadDefFileName(path) != 0 || path[0] == '\0')
        return {kDefaultCharset, kDefaultCoordSys};
    return ReadMifHeaderLines(path);
}

std::string MifHeader(const MifHeaderLines &lines, const std::vector<std::string> &columns) {
    // Example: columns {"ID Integer", "Time Integer"} give Version 300, the Charset line,
    // Delimiter ",", the CoordSys line, Columns 2, the two definitions, Data and an empty line.
    std::string text = "Version 300\r\n" + lines.charset + "\r\nDelimiter \",\"\r\n" + lines.coordSys + "\r\n";
    text += "Columns " + std::to_string(columns.size()) + "\r\n";
    for (const std::string &column : columns) text += column + "\r\n";
    text += "Data\r\n\r\n";
    return text;
}

}  // namespace kvr::host
