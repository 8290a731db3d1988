// The speed statistics: definitions, gathering, texts and layout.
#include "roadnet/speed_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/network_files.h"
#include "platform/ini.h"
#include "roadnet/file_names.h"
#include "roadnet/lib_log.h"
#include "roadnet/lib_object.h"
#include "roadnet/network_access.h"
#include "utility/file_io.h"
#include "utility/number_text.h"
#include "utility/text_format.h"
#include "utility/text_walk.h"

namespace kvr {
namespace {

// These are the section names in the link definition file. Each section holds NUMDEF and the
// entries DEF01, DEF02 and so on.
constexpr char kAttribute[] = "ATTRIBUTE";
constexpr char kWidth[] = "WIDTH";
// This is the buffer size for one DEF value read from the profile, terminator included.
constexpr DWORD kDefinitionSize = 512;
constexpr char kTypeHeader[] = "区間種別";
constexpr char kAllTypes[] = "（全種別）";
constexpr char kDetailHeader[] = "区間種別／幅員区分";
// The sample text is only measured, never drawn; its width becomes the summary's value column
// (MeasureSpeedTable).
constexpr char kValueColumnSample[] = "●平均速度●";
// GatherSpeeds logs every open and read failure under this one heading.
constexpr char kFileError[] = "File Error in ALLSPD_GetSpeedMainProc";

// A usable speed in tenths of a km/h.
bool IsUsableSpeed(int32_t v) { return v >= 1 && v <= 9998; }

// The caller's buffer must hold 260 bytes, as every caller here gives.
void LinkDefPath(const LibObject *object, char *path) { FNAME_GetLinkDefFileName(path, object->szWorkDir); }

// Reads DEF01..DEFn of a section into codes and names; false at the first entry
// without a comma (logged), which ends the section.
bool ReadSection(const SpeedTable &table, const char *section, int32_t count, int32_t *codes, char *names) {
    char path[260];
    LinkDefPath(table.object, path);
    // Indices start at 1 because entry 0 of the codes and names is left unused, so both arrays
    // need count + 1 entries.
    for (int32_t k = 1; k <= count; ++k) {
        char key[16];
        // The number is padded to two digits: k = 3 gives "DEF03", and k = 123 gives "DEF123".
        std::snprintf(key, sizeof key, "DEF%02d", k);
        char value[kDefinitionSize] = {};
        // A missing key reads as an empty string, which has no comma and so ends the section
        // below.
        plat::GetPrivateProfileString(section, key, "", value, kDefinitionSize, path);
        char *comma = std::strchr(value, ',');
        if (comma == nullptr) {
            ADMN_SaveLog(table.object, "Can't find the comma in the string!",
                         "Internal Logic Error in ALLSPD_SetRoadDefinitions");
            // Entries from k onward keep the zeros that ALLSPD_SetRoadDefinitions wrote before the
            // read.
            return false;
        }
        *comma = '\0';
        // The comma was overwritten above, so atoi sees only the code part; text that is not a
        // number gives 0.
        codes[k] = std::atoi(value);
        // The name starts just after the comma and goes into slot k of the 64-byte name rows.
        weq::CopyCut(names + static_cast<int64_t>(k) * kSpeedNameSize, kSpeedNameSize, comma + 1);
    }
    return true;
}

// The first index (1..count) of each 16-bit code, 0 for none: the records carry
// their codes in 16 bits, so a definition outside that range matches no link.
std::vector<int32_t> CodeLookup(const int32_t *codes, int32_t count) {
    // There is one slot per int16 value, shifted by -INT16_MIN: code -32768 lands in slot 0 and
    // code 5 in slot 32773.
    std::vector<int32_t> first(65536, 0);
    // The loop runs downward so that, when codes repeat, the lowest index is the one kept. For
    // example, code 7 at k = 2 and at k = 5 leaves 2 in its slot.
    for (int32_t k = count; k >= 1; --k)
        if (codes[k] >= INT16_MIN && codes[k] <= INT16_MAX) first[static_cast<size_t>(codes[k] - INT16_MIN)] = k;
    return first;
}

// This adds a cell's speed sum, valid count and link count into another cell. It only gives true
// totals while speeds still hold sums, that is, before GatherSpeeds divides them into averages.
void AddInto(SpeedTable &t, int64_t to, int64_t from) {
    t.speeds[to] += t.speeds[from];
    t.valid[to] += t.valid[from];
    t.links[to] += t.links[from];
}

// "  %d " with thousands commas moved into the blanks before the number.
std::string CountText(int32_t count) {
    char text[32];
    std::snprintf(text, sizeof text, "  %d ", count);
    weq::InsertDigitComma(text, static_cast<int32_t>(std::strlen(text)));
    return text;
}

// The clipboard's value of a cell.
std::string ClipboardValue(const SpeedTable &t, int32_t figure, int64_t cell) {
    // Unlike SpeedCellText, these values carry no unit and no digit commas. An average with no
    // links is left empty, and the zero figure is links minus valid.
    switch (figure) {
    case kFigureAverage: return t.links[cell] == 0 ? std::string() : weq::FormatText("%.1lf", t.speeds[cell]);
    case kFigureLinks: return weq::FormatText("%d", t.links[cell]);
    case kFigureZero: return weq::FormatText("%d", t.links[cell] - t.valid[cell]);
    default: return std::string();
    }
}

// This returns the pixel width of the widest name in slots 1..count, or 0 when count is below 1.
int32_t WidestName(const TextExtent &extent, const char *names, int32_t count) {
    int32_t widest = 0;
    for (int32_t k = 1; k <= count; ++k)
        widest = std::max(widest, extent(names + static_cast<int64_t>(k) * kSpeedNameSize).cx);
    return widest;
}

}  // namespace

bool SpeedTable::Allocate(int32_t type_count, int32_t width_count) {
    // types and widths are stored before any check, so they hold the requested sizes even when
    // Allocate returns false.
    types = type_count;
    widths = width_count;
    // The extra 1 in each direction is the sum row and sum column. For example, T = 3 and W = 2
    // give 4 x 3 = 12 cells.
    const uint64_t t = static_cast<uint64_t>(type_count) + 1, w = static_cast<uint64_t>(width_count) + 1;
    const uint64_t cells = t * w;
    // Cells are counted in int32 by the callers' loops.
    if (type_count < 1 || width_count < 1 || cells > static_cast<uint64_t>(INT32_MAX) / sizeof(double)) return false;
    // Each Allocate call comes before the && with the running flag, so every block is still
    // attempted after one fails.
    bool all = type_names.Allocate(t * kSpeedNameSize);
    all = width_names.Allocate(w * kSpeedNameSize) && all;
    all = type_codes.Allocate(t) && all;
    all = width_codes.Allocate(w) && all;
    all = speeds.Allocate(cells) && all;
    all = valid.Allocate(cells) && all;
    all = links.Allocate(cells) && all;
    return all;
}

void ReadSpeedDefinitionCounts(const LibObject *object, int32_t *types, int32_t *widths) {
    char path[260];
    LinkDefPath(object, path);
    *types = static_cast<int32_t>(plat::GetPrivateProfileInt(kAttribute, "NUMDEF", 0, path));
    *widths = static_cast<int32_t>(plat::GetPrivateProfileInt(kWidth, "NUMDEF", 0, path));
}

int32_t ALLSPD_SetRoadDefinitions(SpeedTable *table) {
    SpeedTable &t = *table;
    const uint64_t tn = static_cast<uint64_t>(t.types) + 1, wn = static_cast<uint64_t>(t.widths) + 1;
    // These clears span each block's full (T + 1) or (T + 1) x (W + 1) size, so the table must
    // already be allocated for its current types and widths.
    std::memset(t.type_names.get(), 0, tn * kSpeedNameSize);
    std::memset(t.width_names.get(), 0, wn * kSpeedNameSize);
    std::memset(t.type_codes.get(), 0, tn * sizeof(int32_t));
    std::memset(t.width_codes.get(), 0, wn * sizeof(int32_t));
    std::memset(t.speeds.get(), 0, tn * wn * sizeof(double));
    std::memset(t.valid.get(), 0, tn * wn * sizeof(int32_t));
    std::memset(t.links.get(), 0, tn * wn * sizeof(int32_t));
    // The width section is read even after the type section fails. A failing width section returns
    // 0 at once, so the result is 1 only when both sections read completely.
    int32_t result = ReadSection(t, kAttribute, t.types, t.type_codes.get(), t.type_names.get()) ? 1 : 0;
    if (!ReadSection(t, kWidth, t.widths, t.width_codes.get(), t.width_names.get())) return 0;
    return result;
}

int32_t GatherSpeeds(SpeedTable &t, const SpeedPie &pie, int32_t block_records) {
    const LibObject *object = t.object;
    const int32_t link_count = LNK_GetLinkCount(object);
    // A block of at least one record keeps every read making progress.
    block_records = std::max(block_records, 1);
    char draw_path[260], node_path[260];
    FNAME_GetMapDrawFileName(draw_path, object->szWorkDir);
    FNAME_GetLinkNodeFileName(node_path, object->szWorkDir);
    // The drawing file is opened first, and if that fails the function returns 0 before it looks
    // at the link-node source.
    weq::File draw_file(draw_path, weq::File::kRead);
    if (!draw_file.IsOpen()) {
        ADMN_SaveLogF(object, kFileError, "Can't open the DrwaMapL file (%s) !", draw_path);
        return 0;
    }
    // The link-node records in memory, when the object holds them.
    const LinkNodeIndex *in_memory = object->lpLinkNodeIndex;
    // A negative record count is treated as 0, so every link then takes the failed-read path.
    const int64_t in_memory_count = in_memory != nullptr ? std::max(object->lnLinkNode, 0) : 0;
    weq::File node_file;
    // linknode.idx is opened only when the object holds no array in memory.
    if (in_memory == nullptr && !node_file.Open(node_path, weq::File::kRead)) {
        ADMN_SaveLogF(object, kFileError, "Can't open the LinkNodeIndex File (%s) !", node_path);
        return 0;
    }
    const std::vector<int32_t> type_of = CodeLookup(t.type_codes.get(), t.types);
    const std::vector<int32_t> width_of = CodeLookup(t.width_codes.get(), t.widths);
    std::vector<DrawMap> draws(static_cast<size_t>(block_records));
    // The node buffer is empty when the records are in memory, because it is then never read.
    std::vector<LinkNodeIndex> nodes(in_memory == nullptr ? static_cast<size_t>(block_records) : 0);

    int32_t result = 1;
    bool logged = false;
    int64_t done = 0;
    // Each failure sets the result to 0 but leaves the gathering running. The record number is
    // capped at INT32_MAX because it is printed with %d.
    auto failed_read = [&](int64_t record) {
        result = 0;
        if (logged) return;  // one line for the whole run of failed reads
        logged = true;
        ADMN_SaveLogF(object, kFileError, "Can't read the LinkNodeIndex File (%s) at %d rec!", node_path,
                      static_cast<int32_t>(std::min<int64_t>(record, INT32_MAX)));
    };
    for (bool more = true; more;) {
        // Read returns a byte count, and the division drops any trailing partial record.
        const size_t bytes = draw_file.Read(draws.data(), draws.size() * sizeof(DrawMap));
        const size_t count = bytes / sizeof(DrawMap);
        // A short block is still counted, but it ends the loop once its records are done.
        more = count == draws.size();
        size_t node_count = 0;
        // The node file is read in step with the drawing file, so record k of both blocks
        // describes the same link.
        if (in_memory == nullptr && count > 0)
            node_count = node_file.Read(nodes.data(), count * sizeof(LinkNodeIndex)) / sizeof(LinkNodeIndex);
        for (size_t k = 0; k < count; ++k, ++done) {
            int32_t v = 0;
            if (in_memory != nullptr) {
                // More drawing records than link-node records: nothing to read for
                // this link and the rest, as at a failed read.
                if (done >= in_memory_count) {
                    failed_read(done);
                    more = false;
                    break;
                }
                // The link's speed is the larger of its two directions. For example, AB 400 and BA
                // 0 give 400, which is 40.0 km/h.
                v = std::max(in_memory[done].speedAB, in_memory[done].speedBA);
            } else if (k < node_count) {
                v = std::max(nodes[k].speedAB, nodes[k].speedBA);
            } else {
                // With no node record the speed v stays 0, so the link still counts in links but
                // not in valid.
                failed_read(done);
            }
            // The classes are cut to int16 to index the 65536-slot lookups built by CodeLookup.
            const auto road = static_cast<int16_t>(draws[k].roadClass);
            const auto width = static_cast<int16_t>(draws[k].widthClass);
            const int32_t i = type_of[static_cast<size_t>(road - INT16_MIN)];
            const int32_t j = width_of[static_cast<size_t>(width - INT16_MIN)];
            // A link whose type or width matches no definition is counted nowhere, not even in the
            // grand total.
            if (i != 0 && j != 0) {
                const int64_t cell = t.Cell(i, j);
                if (IsUsableSpeed(v)) {
                    t.speeds[cell] += v / 10.0;
                    ++t.valid[cell];
                }
                ++t.links[cell];
            }
            // The pie is told done + 1 over LNK_GetLinkCount. For example, 10001 records of 50000
            // links gives 0.20002.
            if (pie && (done + 1) % kPieEveryRecords == 0)
                pie(link_count > 0 ? static_cast<double>(done + 1) / link_count : 0.0);
        }
    }
    // The pie receives 1.0 here even when reads have failed.
    if (pie) pie(1.0);
    draw_file.Close();
    node_file.Close();
    // This step folds each type's width cells into its column 0.
    for (int32_t i = 1; i <= t.types; ++i)
        for (int32_t j = 1; j <= t.widths; ++j) AddInto(t, t.Cell(i, 0), t.Cell(i, j));
    // This step then folds every type row into row 0. Because j starts at 0, the type totals made
    // above add up into [0][0], so the two loops must run in this order.
    for (int32_t i = 1; i <= t.types; ++i)
        for (int32_t j = 0; j <= t.widths; ++j) AddInto(t, t.Cell(0, j), t.Cell(i, j));
    // The last cell index plus one is the cell count, (T + 1) x (W + 1).
    const int64_t cells = t.Cell(t.types, t.widths) + 1;
    for (int64_t c = 0; c < cells; ++c)
        t.speeds[c] = t.speeds[c] > 0.0 && t.valid[c] > 0 ? t.speeds[c] / t.valid[c] : 0.0;
    return result;
}

const char *SpeedFigureTitle(int32_t figure) {
    switch (figure) {
    case kFigureAverage: return "平均速度";
    case kFigureLinks: return "区間数";
    case kFigureZero: return "ゼロ区間";
    default: return "???";
    }
}

CellText SpeedCellText(const SpeedTable &t, int32_t figure, int32_t i, int32_t j) {
    const int64_t cell = t.Cell(i, j);
    switch (figure) {
    case kFigureAverage:
        // An empty cell shows a centred "-" instead of 0.0. A filled cell shows, for example,
        // "40.0 km/h", aligned right.
        if (t.links[cell] == 0) return {"-", CellAlign::kCentre};
        return {weq::FormatText("%.1lf km/h", t.speeds[cell]), CellAlign::kRight};
    case kFigureLinks: return {CountText(t.links[cell]), CellAlign::kRight};
    // Links without a usable speed are links minus valid, shown with digit commas like the link
    // count.
    case kFigureZero: return {CountText(t.links[cell] - t.valid[cell]), CellAlign::kRight};
    default: return {std::string(), CellAlign::kRight};
    }
}

std::string SpeedClipboardText(const SpeedTable &t, int32_t view, int32_t figure) {
    std::string text;
    auto append = [&text](const std::string &piece) {
        // A piece is dropped when it would leave no room for the NUL within 4096 bytes. Shorter
        // pieces that come later can still fit, so a row can end up partial.
        if (text.size() + piece.size() + 1 < kSpeedClipboardSize) text += piece;
    };
    // The corner cell uses the detail header in both views.
    append(std::string(kDetailHeader) + "\t");
    const bool detail = view == kViewDetail;
    if (!detail) {
        append(std::string(SpeedFigureTitle(figure)) + "\r\n");
    } else {
        for (int32_t j = 1; j <= t.widths; ++j) append(std::string(t.WidthName(j)) + (j < t.widths ? "\t" : "\r\n"));
    }
    auto row = [&](int32_t i) {
        const char *name = i == 0 ? kAllTypes : t.TypeName(i);
        if (!detail) {
            append(std::string(name) + "\t");
            append(ClipboardValue(t, figure, t.Cell(i, 0)) + "\r\n");
            return;
        }
        append(std::string(name) + (t.widths > 0 ? "\t" : "\r\n"));
        for (int32_t j = 1; j <= t.widths; ++j)
            append(ClipboardValue(t, figure, t.Cell(i, j)) + (j < t.widths ? "\t" : "\r\n"));
    };
    // The type rows come first and the all-types row comes last, the same order the drawn table
    // uses.
    for (int32_t i = 1; i <= t.types; ++i) row(i);
    row(0);
    return text;
}

SpeedTableLayout MeasureSpeedTable(const SpeedTable &t, const TextExtent &extent) {
    SpeedTableLayout layout;
    // The row height comes from the type header's text height; for example, a text height of 16
    // gives 24.
    layout.row_height = static_cast<int32_t>(1.5 * extent(kTypeHeader).cy);
    layout.type_width = static_cast<int32_t>(1.1 * WidestName(extent, t.type_names.get(), t.types));
    layout.value_width = extent(kValueColumnSample).cx;
    // The column width comes from the widest width name; for example, a widest name of 100 pixels
    // gives 3 + 60 = 63.
    layout.column_width = 3 + static_cast<int32_t>(0.6 * WidestName(extent, t.width_names.get(), t.widths));
    return layout;
}

plat::SIZE SpeedTableExtent(const SpeedTable &t, const SpeedTableLayout &l, int32_t view) {
    // The detail height is two header rows, T type rows and the all-types row. The summary has one
    // header row, hence T + 2.
    if (view == kViewDetail) return {l.type_width + t.widths * l.column_width, l.row_height * (t.types + 3)};
    return {l.type_width + l.value_width, l.row_height * (t.types + 2)};
}

std::vector<SpeedCell> SpeedTableCells(const SpeedTable &t, const SpeedTableLayout &l, int32_t view, int32_t figure,
                                       int32_t margin, const TextExtent &extent) {
    std::vector<SpeedCell> cells;
    const int32_t rh = l.row_height, left = margin, value_left = margin + l.type_width;
    const bool detail = view == kViewDetail;
    const int32_t header_rows = detail ? 2 : 1;
    // Row 1 sits directly under the headers: at margin + rh in the summary and at margin + 2rh in
    // the detail.
    auto top_of = [&](int32_t row) { return margin + (header_rows + row - 1) * rh; };  // row 1..T+1
    auto add = [&cells](int32_t x0, int32_t y0, int32_t x1, int32_t y1, std::string text, CellAlign align) {
        cells.push_back({RECT{x0, y0, x1, y1}, std::move(text), align});
    };
    if (!detail) {
        add(left, margin, value_left, margin + rh, kTypeHeader, CellAlign::kCentre);
        add(value_left, margin, value_left + l.value_width, margin + rh, SpeedFigureTitle(figure), CellAlign::kCentre);
    } else {
        add(left, margin, value_left, margin + 2 * rh, kDetailHeader, CellAlign::kCentre);
        for (int32_t j = 1; j <= t.widths; ++j) {
            const int32_t x0 = value_left + (j - 1) * l.column_width;
            const char *name = t.WidthName(j);
            // A width name stays on one centred line when it fits with 2 pixels to spare;
            // otherwise it wraps inside its two-row-tall header.
            const CellAlign align = extent(name).cx <= l.column_width - 2 ? CellAlign::kCentre : CellAlign::kWrap;
            add(x0, margin, x0 + l.column_width, margin + 2 * rh, name, align);
        }
    }
    for (int32_t row = 1; row <= t.types + 1; ++row) {
        // Row T + 1 maps to i = 0, the row that holds the sums over all types.
        const int32_t i = row <= t.types ? row : 0;  // the all-types row last
        const int32_t y0 = top_of(row);
        if (i == 0)
            add(left, y0, value_left, y0 + rh, kAllTypes, CellAlign::kCentre);
        else
            add(left, y0, value_left, y0 + rh, t.TypeName(i), CellAlign::kLeft);
        if (!detail) {
            CellText c = SpeedCellText(t, figure, i, 0);
            add(value_left, y0, value_left + l.value_width, y0 + rh, std::move(c.text), c.align);
            continue;
        }
        for (int32_t j = 1; j <= t.widths; ++j) {
            const int32_t x0 = value_left + (j - 1) * l.column_width;
            CellText c = SpeedCellText(t, figure, i, j);
            add(x0, y0, x0 + l.column_width, y0 + rh, std::move(c.text), c.align);
        }
    }
    return cells;
}

plat::SIZE SpeedWindowSize(plat::SIZE table, int32_t margin, plat::SIZE frame, int32_t button_band) {
    // For example, a 300 x 200 table with margin 7, frame 8 x 27 and a band of 40 gives a window
    // of 322 x 281.
    return {table.cx + 2 * margin + frame.cx, table.cy + 2 * margin + frame.cy + button_band};
}

PieLayout SpeedPieLayout(int32_t width, int32_t height, double fraction) {
    PieLayout p{};
    // The radius is 40% of the smaller side. For example, 200 x 150 gives radius 60, centre x 100
    // and centre y 66.
    p.radius = static_cast<int32_t>(0.5 * 0.8 * std::min(width, height));
    p.cx = static_cast<int32_t>(0.5 * width);
    p.cy = static_cast<int32_t>(1.1 * p.radius);
    // The angle runs clockwise from the top. x uses the sine and y subtracts the cosine because
    // screen y grows downward, so 0.25 puts the end at (cx + r, cy).
    const double angle = 2.0 * 3.141592653589793 * fraction;
    p.top = {p.cx, p.cy - p.radius};
    p.end = {p.cx + static_cast<int32_t>(p.radius * std::sin(angle)),
             p.cy - static_cast<int32_t>(p.radius * std::cos(angle))};
    // The percentage sits in a box one diameter wide and half a radius tall, starting at the pie's
    // centre line.
    p.text = RECT{p.cx - p.radius, p.cy, p.cx + p.radius, p.cy + p.radius / 2};
    p.percent = weq::FormatText("%.1f%%", fraction * 100.0);
    return p;
}

}  // namespace kvr
