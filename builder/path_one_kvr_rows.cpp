#include "builder/path_one_kvr_rows.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "builder/real_code.h"

namespace kvr {

RowRead SourceFile::Next() {
    last = rows.Next();
    if (last == SourceRowReader::Status::kEnd) return RowRead::kEnd;
    if (last != SourceRowReader::Status::kRow) return RowRead::kBad;
    SplitColumns(rows.row(), &columns);
    return RowRead::kRow;
}

std::string SourceFile::BadRowText() const {
    return std::string("The row ") + std::to_string(rows.rowNumber()) + " of " + path + " cannot be read: " +
           SourceRowReader::Describe(last) + " !";
}

double CodeColumn(const std::vector<std::string> &columns, size_t at, int32_t code_length) {
    if (at >= columns.size()) return 0.0;
    if (code_length == kCodeLength18) return MakeCode(std::strtoll(columns[at].c_str(), nullptr, 10), code_length);
    return std::strtod(columns[at].c_str(), nullptr);
}

int64_t IntColumn(const std::vector<std::string> &columns, size_t at) {
    return at < columns.size() ? std::strtol(columns[at].c_str(), nullptr, 10) : 0;
}

void NameColumn(const std::vector<std::string> &columns, size_t at, char *out, size_t out_size) {
    if (at >= columns.size()) return;
    std::string name = CutText(columns[at], 20);
    std::memcpy(out, name.data(), std::min(name.size(), out_size - 1));
}

uint16_t SpeedColumn(const std::vector<std::string> &columns, size_t at, uint16_t default_speed) {
    if (at >= columns.size()) return 0;
    int64_t speed = IntColumn(columns, at);
    if (speed < 0) return 0;
    if (speed == 0) return default_speed;
    return static_cast<uint16_t>(speed);
}

namespace {

template <class T>
RowRead Start(SourceFile &file, T *record) {
    std::memset(record, 0, sizeof *record);
    return file.Next();
}

int32_t Coordinate(const std::vector<std::string> &columns, size_t at) {
    return at < columns.size() ? DegreesTextToMillionths(columns[at].c_str()) : 0;
}

}  // namespace

RowRead GetNodeRecord(SourceFile &file, NodeStore *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    const auto &c = file.columns;
    record->nodeCode = CodeColumn(c, 0, cl);
    record->pointType = static_cast<uint16_t>(IntColumn(c, 1));
    record->twinCode = CodeColumn(c, 2, cl);
    for (size_t s = 0; s < kSlotCount; ++s) record->linkCode[s] = CodeColumn(c, 4 + s, cl);
    record->x = Coordinate(c, 13);
    record->y = Coordinate(c, 14);
    return RowRead::kRow;
}

RowRead GetMifPoint(SourceFile &mif, NodeStore *record) {
    for (;;) {
        SourceRowReader::Status s = mif.rows.Next();
        mif.last = s;
        if (s == SourceRowReader::Status::kEnd) return RowRead::kEnd;
        if (s != SourceRowReader::Status::kRow) return RowRead::kBad;
        const char *line = mif.rows.row();
        while (*line == ' ' || *line == '\t') ++line;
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
            record->x = items.size() > 1 ? DegreesTextToMillionths(items[1].c_str()) : 0;
            record->y = items.size() > 2 ? DegreesTextToMillionths(items[2].c_str()) : 0;
            return RowRead::kRow;
        }
        if (strncasecmp(line, "none", 4) == 0) return RowRead::kRow;
    }
}

RowRead GetNodeNameRecord(SourceFile &file, NodeNameStore *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    record->nodeCode = CodeColumn(file.columns, 0, cl);
    record->pointType = static_cast<uint16_t>(IntColumn(file.columns, 1));
    NameColumn(file.columns, 12, record->name, sizeof record->name);
    return RowRead::kRow;
}

RowRead GetNodeNameFileRecord(SourceFile &file, NodeNameStore *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    record->nodeCode = CodeColumn(file.columns, 0, cl);
    record->pointType = static_cast<uint16_t>(IntColumn(file.columns, 1));
    NameColumn(file.columns, 2, record->name, sizeof record->name);
    return RowRead::kRow;
}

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
    record->roadClass = static_cast<uint16_t>(IntColumn(c, 1));
    record->cityCode = static_cast<int32_t>(IntColumn(c, 2));
    record->length = static_cast<uint16_t>(IntColumn(c, 3));
    record->widthClass = static_cast<uint16_t>(IntColumn(c, 4));
    record->sourceNote = static_cast<uint16_t>(IntColumn(c, 5));
    record->linkType = static_cast<uint16_t>(IntColumn(c, 6));
    record->nodeCodeA = CodeColumn(c, 7, cl);
    record->nodeCodeB = CodeColumn(c, 8, cl);
    record->speedAB = SpeedColumn(c, 9, speed_a);
    record->speedBA = SpeedColumn(c, 10, speed_b);
    record->roadFlagCode = static_cast<uint16_t>(IntColumn(c, 11));
    return RowRead::kRow;
}

RowRead GetLinkNameRecord(SourceFile &file, LinkNameStore *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    record->linkCode = CodeColumn(file.columns, 0, cl);
    record->nameCode = static_cast<uint8_t>(IntColumn(file.columns, 12));
    NameColumn(file.columns, 13, record->name, sizeof record->name);
    return RowRead::kRow;
}

RowRead GetLinkNameFileRecord(SourceFile &file, LinkNameStore *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    record->linkCode = CodeColumn(file.columns, 0, cl);
    record->nameCode = static_cast<uint8_t>(IntColumn(file.columns, 2));
    NameColumn(file.columns, 3, record->name, sizeof record->name);
    return RowRead::kRow;
}

RowRead GetLinkSpeedRecord(SourceFile &file, LinkStore *record, int32_t cl, uint16_t speed_a, uint16_t speed_b) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    const auto &c = file.columns;
    record->linkCode = CodeColumn(c, 0, cl);
    record->nodeCodeA = CodeColumn(c, 1, cl);
    record->nodeCodeB = CodeColumn(c, 2, cl);
    record->speedAB = SpeedColumn(c, 3, speed_a);
    record->speedBA = SpeedColumn(c, 4, speed_b);
    record->speedNote = static_cast<uint16_t>(IntColumn(c, 5));
    return RowRead::kRow;
}

RowRead GetNodeTrfRecord(SourceFile &file, RuleStorage *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    record->nodeCode = CodeColumn(file.columns, 0, cl);
    record->fromLinkCode = CodeColumn(file.columns, 1, cl);
    record->toLinkCode = CodeColumn(file.columns, 2, cl);
    record->ruleKind = static_cast<uint16_t>(IntColumn(file.columns, 3));
    return RowRead::kRow;
}

RowRead GetLinkTrfRecord(SourceFile &file, OneWayStorage *record, int32_t cl) {
    RowRead r = Start(file, record);
    if (r != RowRead::kRow) return r;
    record->linkCode = CodeColumn(file.columns, 0, cl);
    record->nodeCodeA = CodeColumn(file.columns, 1, cl);
    record->nodeCodeB = CodeColumn(file.columns, 2, cl);
    record->kindAB = static_cast<uint16_t>(IntColumn(file.columns, 3));
    record->kindBA = static_cast<uint16_t>(IntColumn(file.columns, 4));
    return RowRead::kRow;
}

}  // namespace kvr
