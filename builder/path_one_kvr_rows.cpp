/*
 * Turns rows of the delimited KVR source files into fixed work-file records. SourceFile couples a
 * SourceRowReader with the split columns of its last row. Every Get…Record reader zero-fills its
 * record through Start, pulls exactly one row with Next, and maps fixed column positions into
 * fields through the column helpers. These helpers give 0 for a missing column and hold numbers
 * too large for their field at its bounds, with a logged warning that names the file, the row and
 * the field. GetMifPoint instead walks the MIF's raw rows to the next Point or none object, so in
 * MIF mode the caller reads one MID row and then one MIF object for each record.
 */
#include "builder/path_one_kvr_rows.h"

#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "formats/real_code.h"
#include "builder/report.h"
#include "builder/work_io.h"

namespace kvr {

RowRead SourceFile::Next() {
    // The status is kept in last so that BadRowText can describe why a row failed. Columns are
    // split only for a good row, so after kEnd or kBad they still hold the previous row.
    last = rows.Next();
    if (last == SourceRowReader::Status::kEnd) return RowRead::kEnd;
    if (last != SourceRowReader::Status::kRow) return RowRead::kBad;
    SplitColumns(rows.row(), &columns);
    return RowRead::kRow;
}

// The row number is 1-based, as the test expects: the second row of long.csv gives "The row 2 of
// …/long.csv".
std::string SourceFile::BadRowText() const {
    return std::string("The row ") + std::to_string(rows.rowNumber()) + " of " + path + " cannot be read: " +
           SourceRowReader::Describe(last) + " !";
}

// 18-digit codes are parsed as int64 and packed by MakeCode, and tests read them back through
// CodeBits. Any other length is parsed as a decimal double; for example, "13000000000001" gives
// 13000000000001.0. A missing column gives 0.0, and so does text that is not a number.
double CodeColumn(const std::vector<std::string> &columns, size_t at, int32_t code_length) {
    if (at >= columns.size()) return 0.0;
    if (code_length == kCodeLength18) return MakeCode(std::strtoll(columns[at].c_str(), nullptr, 10), code_length);
    return std::strtod(columns[at].c_str(), nullptr);
}

// strtol stops at the first character that is not a digit, so "x" reads as 0 and "12a" as 12.
int64_t IntColumn(const std::vector<std::string> &columns, size_t at) {
    return at < columns.size() ? std::strtol(columns[at].c_str(), nullptr, 10) : 0;
}

// Nothing is written when the column is missing. The copy is at most out_size - 1 bytes and adds
// no terminator, so the caller's zero-filled record keeps the name terminated. For example, "a"
// followed by two-byte characters is cut to 19 bytes, because a tenth character would end at byte
// 21.
void NameColumn(const std::vector<std::string> &columns, size_t at, char *out, size_t out_size) {
    if (at >= columns.size()) return;
    std::string name = CutText(columns[at], 20);
    std::memcpy(out, name.data(), std::min(name.size(), out_size - 1));
}

uint32_t FieldColumn(const SourceFile &file, size_t at, uint32_t max, const char *field) {
    return ClampToField(IntColumn(file.columns, at), max, file.path.c_str(), file.rows.rowNumber(), field);
}

// Values in the int32 range pass unchanged. Any other value is held at the nearer bound and
// logged: 3000000000 is stored as 2147483647, and -3000000000 as -2147483648.
int32_t Int32Field(const SourceFile &file, int64_t value, const char *field) {
    if (value >= INT32_MIN && value <= INT32_MAX) return static_cast<int32_t>(value);
    const int64_t held = value < 0 ? INT32_MIN : INT32_MAX;
    LogFormat(true, "Warning: %s of %s row %" PRId64 " is %" PRId64 ", out of range; stored as %" PRId64, field,
              file.path.c_str(), file.rows.rowNumber(), value, held);
    return static_cast<int32_t>(held);
}

// With a default of 400: "0" gives 400, "-5" gives 0, "70000" gives 65535 with a warning, and a
// missing column gives 0 rather than the default.
uint16_t SpeedColumn(const SourceFile &file, size_t at, uint16_t default_speed, const char *field) {
    if (at >= file.columns.size()) return 0;
    int64_t speed = IntColumn(file.columns, at);
    if (speed < 0) return 0;
    if (speed == 0) return default_speed;
    return static_cast<uint16_t>(FieldColumn(file, at, 0xFFFF, field));
}

namespace {

template <class T>
RowRead Start(SourceFile &file, T *record) {
    // Any field the reader does not set, such as nameNumber of LinkNameStore, stays 0 in the
    // stored record.
    std::memset(record, 0, sizeof *record);
    return file.Next();
}

int32_t Coordinate(const std::vector<std::string> &columns, size_t at) {
    // Converts degree text to millionths of a degree. In the tests "139.1234567" becomes
    // 139123457, with the seventh decimal rounded.
    return at < columns.size() ? DegreesTextToMillionths(columns[at].c_str()) : 0;
}

}  // namespace

RowRead GetNodeRecord(SourceFile &file, NodeStore *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    const auto &c = file.columns;
    // Column 3 is not read. Link codes come from columns 4 onward, one per slot, and the
    // coordinates come from columns 13 and 14.
    record->nodeCode = CodeColumn(c, 0, cl);
    record->pointType = Uint16Column(file, 1, "point type");
    record->twinCode = CodeColumn(c, 2, cl);
    for (size_t s = 0; s < kSlotCount; ++s) record->linkCode[s] = CodeColumn(c, 4 + s, cl);
    record->x = Coordinate(c, 13);
    record->y = Coordinate(c, 14);
    return RowRead::kRow;
}

RowRead GetMifPoint(SourceFile &mif, NodeStore *record) {
    for (;;) {
        // Reads raw MIF rows rather than Next, so no columns are split. Setting last lets the
        // caller's ReportBadRow describe a bad MIF row the same way as a bad MID row.
        SourceRowReader::Status s = mif.rows.Next();
        mif.last = s;
        if (s == SourceRowReader::Status::kEnd) return RowRead::kEnd;
        if (s != SourceRowReader::Status::kRow) return RowRead::kBad;
        const char *line = mif.rows.row();
        while (*line == ' ' || *line == '\t') ++line;
        // The match is a case-insensitive prefix after leading blanks, so "point", "POINT" and
        // "Point" all match. Lines that start with neither keyword, such as header lines, Symbol
        // lines and blank lines, are skipped.
        if (strncasecmp(line, "Point", 5) == 0) {
            // Items at blanks and commas: "Point", x, y.
            std::vector<std::string> items;
            const char *p = line;
            while (*p != '\0') {
                while (*p == ' ' || *p == ',' || *p == '\t') ++p;
                const char *start = p;
                while (*p != '\0' && *p != ' ' && *p != ',' && *p != '\t') ++p;
                if (p > start) items.emplace_back(start, p);
            }
            // Items are split at blanks, commas and tabs, so "POINT 139.75,35.5" gives the three
            // items POINT, 139.75 and 35.5, which become x 139750000 and y 35500000. A missing
            // item leaves that coordinate at 0.
            record->x = items.size() > 1 ? DegreesTextToMillionths(items[1].c_str()) : 0;
            record->y = items.size() > 2 ? DegreesTextToMillionths(items[2].c_str()) : 0;
            return RowRead::kRow;
        }
        // "none" leaves the record untouched, so the coordinates from the MID row's columns stay.
        if (strncasecmp(line, "none", 4) == 0) return RowRead::kRow;
    }
}

RowRead GetNodeNameRecord(SourceFile &file, NodeNameStore *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    record->nodeCode = CodeColumn(file.columns, 0, cl);
    record->pointType = Uint16Column(file, 1, "point type");
    // In a node row the name sits in column 12, between the link slots and the coordinates.
    NameColumn(file.columns, 12, record->name, sizeof record->name);
    return RowRead::kRow;
}

// A node-name file row holds only the code, the point type and the name, in columns 0 to 2.
RowRead GetNodeNameFileRecord(SourceFile &file, NodeNameStore *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    record->nodeCode = CodeColumn(file.columns, 0, cl);
    record->pointType = Uint16Column(file, 1, "point type");
    NameColumn(file.columns, 2, record->name, sizeof record->name);
    return RowRead::kRow;
}

// Only the code and the coordinates are filled. The step copies x and y into the stored node that
// has the same code.
RowRead GetNodeXYRecord(SourceFile &file, NodeStore *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    record->nodeCode = CodeColumn(file.columns, 0, cl);
    record->x = Coordinate(file.columns, 1);
    record->y = Coordinate(file.columns, 2);
    return RowRead::kRow;
}

RowRead GetLinkRecord(SourceFile &file, LinkStore *record, int32_t cl, uint16_t speed_a, uint16_t speed_b) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    const auto &c = file.columns;
    record->linkCode = CodeColumn(c, 0, cl);
    record->roadClass = Uint16Column(file, 1, "road class");
    // The city code goes through Int32Field because the field is signed, and FieldColumn only
    // holds values up to a maximum.
    record->cityCode = Int32Field(file, IntColumn(c, 2), "city code");
    record->length = Uint16Column(file, 3, "length");
    record->widthClass = Uint16Column(file, 4, "width class");
    record->sourceNote = Uint16Column(file, 5, "source note");
    record->linkType = Uint16Column(file, 6, "link type");
    record->nodeCodeA = CodeColumn(c, 7, cl);
    record->nodeCodeB = CodeColumn(c, 8, cl);
    // The defaults speed_a and speed_b apply only to a column that holds 0.
    record->speedAB = SpeedColumn(file, 9, speed_a, "speed A to B");
    record->speedBA = SpeedColumn(file, 10, speed_b, "speed B to A");
    record->roadFlagCode = Uint16Column(file, 11, "road-flag code");
    return RowRead::kRow;
}

RowRead GetLinkNameRecord(SourceFile &file, LinkNameStore *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    record->linkCode = CodeColumn(file.columns, 0, cl);
    // The value is held at 255 before the narrowing cast, so a kind of 300 is stored as 255 rather
    // than wrapping.
    record->nameCode = static_cast<uint8_t>(FieldColumn(file, 12, 0xFF, "name kind"));
    NameColumn(file.columns, 13, record->name, sizeof record->name);
    return RowRead::kRow;
}

RowRead GetLinkNameFileRecord(SourceFile &file, LinkNameStore *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    record->linkCode = CodeColumn(file.columns, 0, cl);
    record->nameCode = static_cast<uint8_t>(FieldColumn(file, 2, 0xFF, "name kind"));
    NameColumn(file.columns, 3, record->name, sizeof record->name);
    return RowRead::kRow;
}

RowRead GetLinkSpeedRecord(SourceFile &file, LinkStore *record, int32_t cl, uint16_t speed_a, uint16_t speed_b) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    const auto &c = file.columns;
    // The node codes are kept in row order. Matching them against the stored link is left to the
    // caller.
    record->linkCode = CodeColumn(c, 0, cl);
    record->nodeCodeA = CodeColumn(c, 1, cl);
    record->nodeCodeB = CodeColumn(c, 2, cl);
    record->speedAB = SpeedColumn(file, 3, speed_a, "speed A to B");
    record->speedBA = SpeedColumn(file, 4, speed_b, "speed B to A");
    record->speedNote = Uint16Column(file, 5, "speed note");
    return RowRead::kRow;
}

RowRead GetNodeTrfRecord(SourceFile &file, RuleStorage *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    // A turn rule row: the node, the link coming in, the link going out, and the rule kind. No
    // columns are checked against each other.
    record->nodeCode = CodeColumn(file.columns, 0, cl);
    record->fromLinkCode = CodeColumn(file.columns, 1, cl);
    record->toLinkCode = CodeColumn(file.columns, 2, cl);
    record->ruleKind = Uint16Column(file, 3, "rule kind");
    return RowRead::kRow;
}

RowRead GetLinkTrfRecord(SourceFile &file, OneWayStorage *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    // A one-way row: the link, its two end nodes and a kind for each direction, stored as they
    // stand.
    record->linkCode = CodeColumn(file.columns, 0, cl);
    record->nodeCodeA = CodeColumn(file.columns, 1, cl);
    record->nodeCodeB = CodeColumn(file.columns, 2, cl);
    record->kindAB = Uint16Column(file, 3, "kind A to B");
    record->kindBA = Uint16Column(file, 4, "kind B to A");
    return RowRead::kRow;
}

}  // namespace kvr
