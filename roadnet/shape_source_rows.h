// Reading the text sources of the road data and of the link shapes: rows up to a
// CR outside double quotes, cut into columns, and coordinates in decimal degrees.
// The network builder's source readers use the same code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace kvr {

// One source file read row by row through a buffer. A row is the text up to the
// first CR outside double quotes; the byte after that CR (the LF) goes with it;
// CR and LF inside quotes are dropped. Unlike the toolkit's record reader it tells
// the end of the file from a row that does not fit, and it refuses a row that
// holds a bare LF (a file with LF line ends would otherwise read as one row).
class SourceRowReader {
public:
    enum class Status { kRow, kEnd, kTooLong, kBareLineFeed, kReadError };

    explicit SourceRowReader(int32_t max_row_bytes) : max_row_(max_row_bytes) {}
    ~SourceRowReader() { Close(); }
    SourceRowReader(const SourceRowReader &) = delete;
    SourceRowReader &operator=(const SourceRowReader &) = delete;

    bool Open(const char *path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // The next row into row() (NUL-terminated, at most max_row_bytes - 1 bytes).
    Status Next();
    const char *row() const { return row_.data(); }
    size_t rowLength() const { return row_length_; }
    // 1-based number of the row read last.
    int64_t rowNumber() const { return rows_; }

    // Text for a report about the last status: "the row is longer than ..." etc.
    static const char *Describe(Status status);

private:
    bool Fill();

    int32_t max_row_;
    HANDLE file_ = nullptr;
    std::vector<char> buffer_ = std::vector<char>(1 << 16);
    size_t pos_ = 0, filled_ = 0;
    bool eof_ = false;
    std::vector<char> row_;
    size_t row_length_ = 0;
    int64_t rows_ = 0;
};

// Longest column text: longer columns are cut, never inside a double-byte character.
inline constexpr size_t kColumnTextMax = 63;

// Splits a row into columns at every ',' and TAB; a NUL or CR ends the row. One
// double quote at the start and one at the end of a column are dropped. Each
// column is cut to kColumnTextMax bytes. `columns` is cleared first.
void SplitColumns(const char *row, std::vector<std::string> *columns);

// The text cut to `max` bytes without splitting a code page 932 double-byte
// character.
std::string CutText(const std::string &text, size_t max);

// Decimal degrees as text to millionths of a degree. More than six decimals are
// rounded half away from zero to six first; leading blanks are skipped. Text
// without digits gives 0; values are held within the int32 range.
int32_t DegreesTextToMillionths(const char *text);

}  // namespace kvr
