// Rows of the KVR source files as work-file records. Each reader zero-fills its
// record, reads the next row and fills the record from the row's columns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/work_files.h"
#include "roadnet/shape_source_rows.h"

namespace kvr {

// Rows are read into a 2048-byte buffer.
inline constexpr int32_t kSourceRowBytes = 2048;

// kBadCode: a row whose code cannot be composed (reported by the caller).
enum class RowRead { kRow, kEnd, kBad, kBadCode };

// A source file being read, with the last row's columns.
struct SourceFile {
    explicit SourceFile(const std::string &file_path, int32_t row_bytes = kSourceRowBytes)
        : path(file_path), rows(row_bytes) {}
    bool Open() { return rows.Open(path.c_str()); }
    // The next row split into columns; kBad for a row that does not fit or ends in
    // a bare LF (reported by the caller through BadRowText).
    RowRead Next();
    std::string BadRowText() const;

    std::string path;
    SourceRowReader rows;
    SourceRowReader::Status last = SourceRowReader::Status::kEnd;
    std::vector<std::string> columns;
};

// A code column: a double (14 digits) or int64 bits (18 digits).
double CodeColumn(const std::vector<std::string> &columns, size_t at, int32_t code_length);
// A whole-number column as a signed long; 0 when missing.
int64_t IntColumn(const std::vector<std::string> &columns, size_t at);
// A name column cut to 20 bytes without splitting a double-byte character.
void NameColumn(const std::vector<std::string> &columns, size_t at, char *out, size_t out_size);
// A number going into a record field of `max` at most, held at its bounds with a
// warning naming the file, the row and the field.
uint32_t FieldColumn(const SourceFile &file, size_t at, uint32_t max, const char *field);
inline uint16_t Uint16Column(const SourceFile &file, size_t at, const char *field) {
    return static_cast<uint16_t>(FieldColumn(file, at, 0xFFFF, field));
}
// A signed value held within the int32 range, with the same warning.
int32_t Int32Field(const SourceFile &file, int64_t value, const char *field);
// A speed column: below 0 gives 0, 0 gives the default; missing stays 0; held at
// 65535.
uint16_t SpeedColumn(const SourceFile &file, size_t at, uint16_t default_speed, const char *field);

RowRead GetNodeRecord(SourceFile &file, NodeStore *record, int32_t code_length);
RowRead GetNodeNameRecord(SourceFile &file, NodeNameStore *record, int32_t code_length);
RowRead GetNodeNameFileRecord(SourceFile &file, NodeNameStore *record, int32_t code_length);
RowRead GetNodeXYRecord(SourceFile &file, NodeStore *record, int32_t code_length);
RowRead GetLinkRecord(SourceFile &file, LinkStore *record, int32_t code_length, uint16_t speed_a, uint16_t speed_b);
RowRead GetLinkNameRecord(SourceFile &file, LinkNameStore *record, int32_t code_length);
RowRead GetLinkNameFileRecord(SourceFile &file, LinkNameStore *record, int32_t code_length);
// The speed row's node codes go to nodeCodeA / nodeCodeB, its note to speedNote.
RowRead GetLinkSpeedRecord(SourceFile &file, LinkStore *record, int32_t code_length, uint16_t speed_a,
                           uint16_t speed_b);
RowRead GetNodeTrfRecord(SourceFile &file, RuleStorage *record, int32_t code_length);
RowRead GetLinkTrfRecord(SourceFile &file, OneWayStorage *record, int32_t code_length);

// The point object of a MIF for the row just read: "Point x y" gives its
// coordinates, "none" keeps the record's. kEnd when the MIF has no more objects.
RowRead GetMifPoint(SourceFile &mif, NodeStore *record);

}  // namespace kvr
