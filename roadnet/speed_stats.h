// The speed statistics of a network: per road type and width class of its
// linkdef.dat, the average link speed, the number of links and the number of
// links without a usable speed; the texts of the summary and detail tables, the
// clipboard text and the tables' layout over measured text extents. The dialog
// that shows them (roadnet/speed_stats_dialog.cpp) only draws what this model gives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_gdi.h"
#include "utility/page_alloc.h"

struct LibObject;

namespace kvr {

inline constexpr int32_t kSpeedNameSize = 64;  // a definition's name, NUL included
inline constexpr size_t kSpeedClipboardSize = 4096;
inline constexpr int32_t kPieEveryRecords = 10001;

// The views of the dialog and the figures it shows.
inline constexpr int32_t kViewGathering = 0;
inline constexpr int32_t kViewSummary = 1;
inline constexpr int32_t kViewDetail = 2;
inline constexpr int32_t kFigureAverage = 0;
inline constexpr int32_t kFigureLinks = 1;
inline constexpr int32_t kFigureZero = 2;  // links without a usable speed

// The speed table: seven page blocks. Cell [i][j] (type i, width j) is at index
// (W + 1) * i + j; row 0 holds the sums over all types, column 0 the sums over all
// widths, [0][0] the grand total. Entry 0 of the names and codes is unused.
struct SpeedTable {
    LibObject *object = nullptr;
    int32_t reserved = 0;  // the caller's third argument; kept, no effect
    int32_t types = 0;     // T, [ATTRIBUTE] NUMDEF
    int32_t widths = 0;    // W, [WIDTH] NUMDEF
    weq::PageArray<char> type_names;   // (T + 1) x 64 bytes
    weq::PageArray<char> width_names;  // (W + 1) x 64 bytes
    weq::PageArray<int32_t> type_codes;
    weq::PageArray<int32_t> width_codes;
    weq::PageArray<double> speeds;  // km/h: sums while gathering, then averages
    weq::PageArray<int32_t> valid;  // links with a usable speed
    weq::PageArray<int32_t> links;  // all links

    // All seven blocks for T types and W widths, zero-filled; false when any is missing.
    bool Allocate(int32_t type_count, int32_t width_count);
    int64_t Cell(int32_t i, int32_t j) const { return static_cast<int64_t>(widths + 1) * i + j; }
    const char *TypeName(int32_t i) const { return type_names.get() + static_cast<int64_t>(i) * kSpeedNameSize; }
    const char *WidthName(int32_t j) const { return width_names.get() + static_cast<int64_t>(j) * kSpeedNameSize; }
};

// [ATTRIBUTE] NUMDEF and [WIDTH] NUMDEF of the object's linkdef.dat (0 when missing).
void ReadSpeedDefinitionCounts(const LibObject *object, int32_t *types, int32_t *widths);

// Clears the table and reads the codes and names of DEF01... of both sections
// ("code,name": the code as atoi reads it, the name cut to 63 bytes without
// splitting a character). 1, or 0 when an entry has no comma: a type entry stops
// its section, a width entry stops at once; both log the line.
int32_t ALLSPD_SetRoadDefinitions(SpeedTable *table);

// Gathers the figures from mapdraw.dat and the link-node records (the object's
// array when it holds one, else linknode.idx), reading `block_records` records per
// read; every block size gives the same figures. `pie` is told the fraction done
// after every 10001 records and 1.0 at the end. 1, or 0 when a file cannot be
// opened or a link-node record cannot be had.
using SpeedPie = std::function<void(double fraction)>;
inline constexpr int32_t kGatherBlockRecords = 8192;
int32_t GatherSpeeds(SpeedTable &table, const SpeedPie &pie, int32_t block_records = kGatherBlockRecords);

// Texts ------------------------------------------------------------------------------

// The value column's title of a figure ("???" for any other).
const char *SpeedFigureTitle(int32_t figure);

enum class CellAlign {
    kLeft,    // 2 pixels in from the left
    kCentre,  // centred on one line
    kRight,   // 2 pixels in from the right
    kWrap,    // wrapped from the top-left corner, 3 pixels down and 2 in
};

// The text of a value cell as the tables show it.
struct CellText {
    std::string text;
    CellAlign align;
};
CellText SpeedCellText(const SpeedTable &table, int32_t figure, int32_t i, int32_t j);

// The table as tab-separated text for the clipboard, as it fits in 4096 bytes
// with its NUL: a piece that does not fit is left out.
std::string SpeedClipboardText(const SpeedTable &table, int32_t view, int32_t figure);

// Layout ---------------------------------------------------------------------------

// The width and height of a text on one line in the table font.
using TextExtent = std::function<plat::SIZE(const char *text)>;

struct SpeedTableLayout {
    int32_t row_height = 0;    // trunc(1.5 x height of the type header)
    int32_t type_width = 0;    // trunc(1.1 x the widest type name)
    int32_t value_width = 0;   // the summary's value column
    int32_t column_width = 0;  // a width column of the detail: 3 + trunc(0.6 x the widest width name)
};
SpeedTableLayout MeasureSpeedTable(const SpeedTable &table, const TextExtent &extent);

// Width and height of the table in a view.
plat::SIZE SpeedTableExtent(const SpeedTable &table, const SpeedTableLayout &layout, int32_t view);

// Every cell of a view: its rectangle (the table starting at (margin, margin)),
// its text and alignment. Header cells first, then row by row.
struct SpeedCell {
    RECT rect;
    std::string text;
    CellAlign align;
};
std::vector<SpeedCell> SpeedTableCells(const SpeedTable &table, const SpeedTableLayout &layout, int32_t view,
                                       int32_t figure, int32_t margin, const TextExtent &extent);

// The window's size for a table: the table with the margin all round, the frame
// (window size less client size) and the band below the table that holds the
// buttons (from button 1's top to the client area's bottom).
plat::SIZE SpeedWindowSize(plat::SIZE table, int32_t margin, plat::SIZE frame, int32_t button_band);

// The progress pie in a client area of w x h for the fraction done.
struct PieLayout {
    int32_t radius, cx, cy;
    plat::POINT top;  // where the done part starts
    plat::POINT end;  // where it ends, clockwise
    RECT text;        // the percentage's rectangle
    std::string percent;
};
PieLayout SpeedPieLayout(int32_t width, int32_t height, double fraction);

}  // namespace kvr
