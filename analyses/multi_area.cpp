// Multi-area reach polygons: for every centre of a MIF/MID point table one
// one-to-all search and the polygon of the nodes within its range, written as one
// region per centre beside a copy of the centre's row; a batch under the modal
// progress dialog, all settings from Velmoran.ini.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "KVRDIS40.h"
#include "KVRLIB40.h"
#include "analyses/batch_frame.h"
#include "analyses/boxes.h"
#include "analyses/multi_area.h"
#include "analyses/region_writer.h"
#include "analyses/settings_ini.h"
#include "hostapi/host_state.h"
#include "hostapi/mif_points.h"
#include "hostapi/reach_polygon.h"
#include "platform/file.h"
#include "utility/asc_records.h"
#include "utility/file_io.h"
#include "utility/paths.h"
#include "utility/progress.h"
#include "utility/window_services.h"

namespace kvr::analyses {

namespace {

// Passed to the batch frame as its caption; the test expects error boxes captioned with it
// followed by エラー.
constexpr char kCaption[] = "複数到達圏一括計算";
// The polygon buffer: 32,767 points, of which the makers get 32,763 as room.
constexpr int32_t kBufferPoints = 0x7FFF;
// Preset into count before each polygon call, so the makers are offered 32,763 points of a buffer
// that holds 32,767 x,y pairs, leaving four points spare.
constexpr int32_t kRoomPoints = 0x7FFB;

// One per MID row, in row order, filled by ReadCenters; nError is reset and set again for each
// centre in the batch loop and is written as the error column. The static_assert holds because
// four doubles and two int32 fields make exactly 40 bytes.
struct MultiAreaCenter {
    // Field 1 times 10^12 plus field 2, so fields 13 and 7 give 13,000,000,000,007.
    double dCode;   // real node code of the centre
    // Already multiplied by UnitFactor, so 2.5 minutes arrives here as 1500 and 0.25 km as 250.
    double dRange;  // range in cost units: tenths of a second or metres
    double dX, dY;  // the centre's MIF point (read, not used)
    // The point's symbol colour, unless POLYGONCOLOR 1 replaces every centre's colour with a ramp
    // colour.
    int32_t nColor; // pen colour of its polygon
    int32_t nError; // 1: search or polygon failed
};
static_assert(sizeof(MultiAreaCenter) == 40);

// The parameter block of a batch, zero-filled and filled from the settings.
struct MultiAreaParam {
    // NOTCALCHIGHWAY 1 gives 0x1 and REVERSE 1 gives 0x1000; with both set the flags are 0x1001.
    int32_t nRouteFlag;       // search flags: 0x1 no highway links, 0x1000 reversed graph
    int32_t bTime;            // 1: searches by time, else by distance
    // Also picks the output MID layout: 0 appends a range column and an error column, 3 appends
    // only the error column.
    int32_t nRangeCol;        // 3: ranges from MID field 3; 0: DEFAULTRANGE
    int32_t nRangeUnit;       // 1: minutes, else kilometres
    // Scaled once at read time, so it compares with per-row ranges without further conversion.
    double dDefaultRange;     // DEFAULTRANGE in cost units
    int32_t nPolygonLevel;    // below 0: convex polygon; else super polygon level
    int32_t nExpandTerminal;  // added to the level
    int32_t nPolygonColor;    // 1: ramp colours instead of the symbol colours
    char szCenterMif[260];    // EXPORTCENTERMIF: the centres (input)
    char szAreaMif[260];      // IMPORTAREAMIF: the areas (output)
    // Filled by SetBatchMessage on any failure; the batch frame reaches it through the member
    // pointer given in CalcMultiArea.
    char szMessage[kBatchMessageBytes];
};

// 1 converts minutes to tenths of a second (60 s × 10). Every other AREARANGEUNIT value counts as
// kilometres and converts to metres.
double UnitFactor(const MultiAreaParam &p) { return p.nRangeUnit == 1 ? 600.0 : 1000.0; }

// Sets the network work folder first, then fills every field of the block from the ini, falling
// back to the given defaults for missing keys.
void ReadSetting(MultiAreaParam &p) {
    const SettingsIni ini(host::VelmoranIni());
    auto text = [&](const char *section, const char *key, const char *def) { return ini.Text(section, key, def, 512); };
    auto number = [&](const char *section, const char *key, int32_t def) { return ini.Number(section, key, def); };
    KVR_ADMN_SetWorkDir(text("SYSTEM", "ROADNETWORK", "").c_str());
    p.nRouteFlag = (number("OPERATION", "NOTCALCHIGHWAY", 0) == 1 ? 0x1 : 0) |
                   (number("MULTIAREA_SYSTEM", "REVERSE", 0) == 1 ? 0x1000 : 0);
    // CALCID defaults to 1 (time); any other value, such as 2, searches by distance.
    p.bTime = number("OPERATION", "CALCID", 1) == 1 ? 1 : 0;
    p.nRangeCol = ColumnSwitchOn(text("MULTIAREA_SYSTEM", "AREARANGECOL", kNoColumn).c_str()) ? 3 : 0;
    p.nRangeUnit = number("MULTIAREA_SYSTEM", "AREARANGEUNIT", 1);
    // Must follow nRangeUnit, which UnitFactor reads: DEFAULTRANGE 0.25 with AREARANGEUNIT 2 gives
    // 250 metres. Text that is not a number parses to 0.
    p.dDefaultRange = std::strtod(text("MULTIAREA_SYSTEM", "DEFAULTRANGE", "0").c_str(), nullptr) * UnitFactor(p);
    p.nPolygonLevel = number("MULTIAREA_SYSTEM", "POLYGONLEVEL", 10);
    p.nExpandTerminal = number("MULTIAREA_SYSTEM", "EXPANDTERMINAL", 0);
    p.nPolygonColor = number("MULTIAREA_SYSTEM", "POLYGONCOLOR", 0);
    auto path = [&](const char *key, char *field) {
        const std::string value = text("MULTIAREA_SYSTEM", key, "");
        // Clips at 259 characters so the terminator still fits the 260-byte field.
        const size_t n = value.size() < 259 ? value.size() : 259;
        std::memcpy(field, value.data(), n);
        field[n] = '\0';
    };
    path("EXPORTCENTERMIF", p.szCenterMif);
    path("IMPORTAREAMIF", p.szAreaMif);
}

// Derives the MID path of a MIF through a 260-byte buffer; used for both the centre table and the
// output table.
std::string MidOf(const char *mif) {
    char mid[260] = {};
    weq::MifToMid(mif, mid);
    return mid;
}

// A decimal integer field (0 when it is not a number).
int64_t Integer(const std::string &field) { return std::strtoll(field.c_str(), nullptr, 10); }

// Reads MID rows and MIF points in lockstep, one point per row, so the n-th centre pairs the n-th
// row with the n-th point. Each failure that sets a message returns false before any output file
// is touched.
bool ReadCenters(MultiAreaParam &p, std::vector<MultiAreaCenter> *centres) {
    const std::string mid_path = MidOf(p.szCenterMif);
    // A count below 1 covers both an empty table and a negative count.
    const int32_t count = weq::CountAscRecord(mid_path.c_str());
    if (count < 1) {
        SetBatchMessage(p.szMessage, "The input mid is empty !\r\nmid=%s", mid_path.c_str());
        return false;
    }
    weq::File mif, mid;
    if (!mif.Open(p.szCenterMif, weq::File::kRead)) {
        SetBatchMessage(p.szMessage, "Can't open the input mif file : %s", p.szCenterMif);
        return false;
    }
    if (!mid.Open(mid_path, weq::File::kRead)) {
        SetBatchMessage(p.szMessage, "Can't open the input mid file : %s", mid_path.c_str());
        return false;
    }
    try {
        // Reserves two more than the row count; the failure message reports the bytes, for 3 rows
        // (3 + 2) × 40 = 200.
        centres->reserve(static_cast<size_t>(count) + 2);
    } catch (const std::bad_alloc &) {
        SetBatchMessage(p.szMessage, "Can't allocate the memory for the area data : rec=%d, size=%ld", count,
                        static_cast<long>((static_cast<int64_t>(count) + 2) * sizeof(MultiAreaCenter)));
        return false;
    }
    std::string row;
    // k is the 0-based row index used in messages: with three rows and only two points, the third
    // row fails as rec=2.
    for (int32_t k = 0; host::ReadWholeRecord(mid.Handle(), &row); ++k) {
        // A blank row, or one without its node fields (or range): the table ends badly.
        if (!host::HasMidField(row, 1) || !host::HasMidField(row, 2) || (p.nRangeCol != 0 && !host::HasMidField(row, 3)))
            return false;
        MultiAreaCenter c{};
        c.dCode = static_cast<double>(Integer(host::MidField(row, 1))) * 10000.0 * 10000.0 * 10000.0 +
                  static_cast<double>(Integer(host::MidField(row, 2)));
        // Field 3 is scaled per row, so "2.5" in minutes becomes 1500; text that is not a number
        // gives 0.
        c.dRange = p.nRangeCol != 0 ? std::strtod(host::MidField(row, 3).c_str(), nullptr) * UnitFactor(p)
                                    : p.dDefaultRange;
        double xy[2] = {};
        int32_t colour = 0;
        // A return of 0 means no further point could be read for this row.
        if (host::MIF_ReadNextPoint(mif.Handle(), xy, &colour) == 0) {
            SetBatchMessage(p.szMessage, "Can't get the mif point at rec=%d", k);
            return false;
        }
        c.dX = xy[0];
        c.dY = xy[1];
        c.nColor = colour;
        centres->push_back(c);
    }
    // Ramp colours use 1-based positions out of the final centre count; with three centres the
    // test expects 0xFF0000, 0x00FF00 and 0x0000FF.
    if (p.nPolygonColor == 1) {
        const auto n = static_cast<int32_t>(centres->size());
        for (int32_t k = 0; k < n; ++k) (*centres)[static_cast<size_t>(k)].nColor = host::MIF_GetRampColor(k + 1, n);
    }
    return true;
}

// One report of the batch; false once Cancel was pressed (the message set).
bool Report(MultiAreaParam &p, const char *what, int32_t i, int32_t n) {
    // Shows the 1-based position and sets the bar to the 0-based share: i = 1 of n = 3 shows "2 /
    // 3" at 0.333.
    const std::string text = FormatText(512, "%s\r\n%d / %d", what, i + 1, n);
    // A zero from either call counts as Cancel; when the message call already returns 0, the bar
    // is not updated.
    if (weq::ProgressMessage(text.c_str()) == 0 ||
        weq::ProcessBar(static_cast<float>(i) / static_cast<float>(n)) == 0) {
        SetBatchMessage(p.szMessage, "Terminated by user");
        return false;
    }
    return true;
}

// The three files stay open across the loop; centre_mid reads the centre MID a second time, row by
// row, to copy each row into the output.
struct Outputs {
    weq::File centre_mid, area_mid, area_mif;
};

// Appends one row to the output MID and one object to the output MIF per call, so the two outputs
// stay in step with the centre order. The centre MID row is read here, so every earlier centre
// must already have been written.
bool WriteArea(MultiAreaParam &p, Outputs &out, int32_t i, const MultiAreaCenter &c, int32_t count, const double *xy) {
    std::string row;
    if (!host::ReadWholeRecord(out.centre_mid.Handle(), &row)) {
        SetBatchMessage(p.szMessage, "Can't read the input mid : at rec=%d", i);
        return false;
    }
    // The range column is converted back to the user's unit: 1200 tenths of a second / 600 prints
    // as 2.000000.
    const std::string line = p.nRangeCol == 0
                                 ? FormatText(row.size() + 128, "%s,%lf,%d\r\n", row.c_str(), c.dRange / UnitFactor(p), c.nError)
                                 : FormatText(row.size() + 64, "%s,%d\r\n", row.c_str(), c.nError);
    if (!out.area_mid.Write(line.data(), line.size())) {
        SetBatchMessage(p.szMessage, "Can't write the output mid : at rec=%d", i);
        return false;
    }
    // A failed centre arrives with count 0; the test reads such an object back as none.
    const std::string object = RegionObject(xy, count, RampPenBrush(c.nColor));
    if (!out.area_mif.Write(object.data(), object.size())) {
        SetBatchMessage(p.szMessage, IsNoneRegion(count) ? "Can't write the output area mif ( polygon ) : rec=%d"
                                                         : "Can't write the output area mif  ( polygon ) : rec=%d",
                        i);
        return false;
    }
    return true;
}

// The buffer is the parameter block. The steps run in a fixed order: read centres, copy the
// header, open outputs, load the network, run one search and one polygon per centre, unload and
// flush. Returns 1 only if every step succeeded.
int32_t CalcAreaMain(HWND dialog, void *, char *buffer) {
    MultiAreaParam &p = *reinterpret_cast<MultiAreaParam *>(buffer);
    // Without a dialog, as in the tests, the initial progress setup is skipped.
    if (dialog != nullptr) {
        weq::ProgressMessage("Checking Data...");
        weq::SetWaitCursor();
        weq::ProcessBar(0.0f);
    }
    std::vector<MultiAreaCenter> centres;
    // Centres are read before the header copy, so a bad input table leaves the output files as
    // they were.
    if (!ReadCenters(p, &centres)) return 0;
    const std::string centre_mid = MidOf(p.szCenterMif), area_mid = MidOf(p.szAreaMif);
    const bool default_range = p.nRangeCol == 0;
    // Copies the centre MIF header and adds two columns (範囲 Float, エラー Integer) with the default
    // range, or only エラー with a range column; the test expects Columns 6 and Columns 5 from a
    // four-column input.
    if (host::MIF_CopyHeaderAddColumns(p.szCenterMif, p.szAreaMif, default_range ? 2 : 1,
                                       default_range ? "範囲 Float\r\nエラー Integer\r\n" : "エラー Integer\r\n") == 0) {
        SetBatchMessage(p.szMessage, "Can't copy mif %s to %s", p.szCenterMif, p.szAreaMif);
        return 0;
    }
    Outputs out;
    if (!out.centre_mid.Open(centre_mid, weq::File::kRead)) {
        SetBatchMessage(p.szMessage, "Can't open the input mid file : %s", centre_mid.c_str());
        return 0;
    }
    if (!out.area_mid.Open(area_mid, weq::File::kCreate)) {
        SetBatchMessage(p.szMessage, "Can't open the output mid file : %s", area_mid.c_str());
        return 0;
    }
    // Opened for reading and writing and moved to its end, so regions are appended after the
    // copied header and Data line.
    if (!out.area_mif.Open(p.szAreaMif, weq::File::kReadWriteCreate) || !out.area_mif.SeekEnd()) {
        SetBatchMessage(p.szMessage, "Can't open the output mif file : %s", p.szAreaMif);
        return 0;
    }
    weq::ProgressMessage("Loading Road Networks...");
    weq::ProcessBar(0.0f);
    host::ClearNetworkFlags();
    // The network is unloaded even when loading fails, and again after the loop, so no outcome
    // from here on leaves it loaded.
    if (KVR_DDIJ_LoadRoadNetworksEx(host::LoadFlags(host::MemorySetting(), false)) == 0) {
        SetBatchMessage(p.szMessage, "Can't load the road networks.");
        KVR_DDIJ_UnloadRoadNetworks();
        return 0;
    }
    int32_t result = 1;
    std::vector<double> xy;
    try {
        // 32,767 x,y doubles take 524,272 bytes, reported as 0.5 MB.
        xy.resize(static_cast<size_t>(kBufferPoints) * 2);
    } catch (const std::bad_alloc &) {
        SetBatchMessage(p.szMessage, "Can't allocate the memory for the polygon XY buffer : size=%.1lfmb", 0.5);
        result = 0;
    }
    const auto n = static_cast<int32_t>(centres.size());
    // Result 0 from the buffer allocation skips the loop entirely; a later 0 ends it after the
    // current centre.
    for (int32_t i = 0; result != 0 && i < n; ++i) {
        MultiAreaCenter &c = centres[static_cast<size_t>(i)];
        // Each centre reports twice, before the search and before the polygon. A Cancel at either
        // report stops before that centre's row is written.
        if (!Report(p, "Calculating Area...", i, n)) {
            result = 0;
            break;
        }
        c.nError = 0;
        int32_t count = 0;
        const auto flags = static_cast<uint32_t>(p.nRouteFlag);
        // A failed search, such as for a code outside the network, only marks the centre; its row
        // and an empty region are still written.
        if ((p.bTime != 0 ? KVR_DDIJ_CalcFullRoute(c.dCode, flags) : KVR_DDIJ_CalcFullRouteDist(c.dCode, flags)) == 0)
            c.nError = 1;
        if (!Report(p, "Creating Area Polygon...", i, n)) {
            result = 0;
            break;
        }
        if (c.nError == 0) {
            // Reset for every centre, since the polygon call uses count as its room.
            count = kRoomPoints;
            // Truncates toward zero: 1500.9 becomes 1500.
            const auto range = static_cast<int32_t>(c.dRange);
            // dist_trf follows the search mode, while by_distance follows the range unit.
            const int32_t dist_trf = p.bTime != 0 ? 0 : 1, by_distance = p.nRangeUnit != 1 ? 1 : 0;
            // A negative level selects the convex polygon. Otherwise the super polygon gets the
            // level plus EXPANDTERMINAL: the default 10 plus 256 gives 266.
            const int32_t made =
                p.nPolygonLevel < 0
                    ? host::PLGN_MakePolygon(range, 0, dist_trf, by_distance, &count, xy.data())
                    : host::PLGN_MakeSuperPolygon(c.dCode, range, 0, dist_trf, by_distance, &count, xy.data(),
                                                  p.nPolygonLevel + p.nExpandTerminal);
            // A failed polygon writes an empty region and error 1, as a failed search does.
            if (made == 0) {
                c.nError = 1;
                count = 0;
            }
        }
        // Runs for failed centres too, so the outputs keep one row and one object per centre.
        if (!WriteArea(p, out, i, c, count, xy.data())) result = 0;
    }
    KVR_DDIJ_UnloadRoadNetworks();
    // Flushes after the unload. The message uses rec=n only when no earlier failure set one.
    if (!out.area_mid.Flush() || !out.area_mif.Flush()) {
        if (result != 0) SetBatchMessage(p.szMessage, "Can't write the output area mif ( polygon ) : rec=%d", n);
        result = 0;
    }
    return result;
}

}  // namespace

// Hands the block type, caption, worker, message member and settings reader to the batch frame,
// which fills the block through ReadSetting before CalcAreaMain runs.
int32_t CalcMultiArea(HWND hwnd) {
    return RunBatchAnalysis<MultiAreaParam>(hwnd, kCaption, CalcAreaMain, &MultiAreaParam::szMessage,
                                            [](MultiAreaParam &p) { ReadSetting(p); });
}

}  // namespace kvr::analyses
