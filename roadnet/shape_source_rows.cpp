/*
 * Reads a source file as rows that end at a CR outside double quotes, splits rows into columns,
 * and turns degree text into millionths of a degree. SourceRowReader keeps a 64 KiB buffer that
 * Fill refills whenever Next has used it up. Next copies bytes into row_ while weq::QuoteScan
 * sorts each byte, so Open must come before Next, and each Next overwrites the row before it.
 * SplitColumns passes every column through CutText, and DegreesTextToMillionths stands alone.
 */
#include "roadnet/shape_source_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/file.h"
#include "platform/text.h"
#include "utility/number_text.h"
#include "utility/quoted_records.h"

namespace kvr {

bool SourceRowReader::Open(const char *path) {
    Close();
    if (path == nullptr) return false;
    HANDLE h = plat::CreateFile(path, plat::GENERIC_READ, plat::FILE_SHARE_READ, plat::OPEN_EXISTING,
                                plat::FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == plat::INVALID_HANDLE_VALUE) return false;
    file_ = h;
    pos_ = filled_ = 0;
    eof_ = false;
    rows_ = 0;
    // The row buffer is at least two bytes long, so Next always has room for one byte and the NUL.
    row_.assign(static_cast<size_t>(std::max(max_row_, 2)), '\0');
    return true;
}

void SourceRowReader::Close() {
    if (file_ != nullptr) plat::CloseHandle(file_);
    file_ = nullptr;
}

// A failed read is treated as the end: eof_ is set, so later calls return false without reading
// the file again.
bool SourceRowReader::Fill() {
    if (eof_) return false;
    DWORD got = 0;
    if (!plat::ReadFile(file_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &got)) {
        eof_ = true;
        filled_ = pos_ = 0;
        return false;
    }
    pos_ = 0;
    filled_ = got;
    if (got == 0) eof_ = true;
    return got > 0;
}

SourceRowReader::Status SourceRowReader::Next() {
    if (file_ == nullptr) return Status::kReadError;
    row_length_ = 0;
    row_[0] = '\0';
    // One byte is kept for the NUL. With max_row_bytes 4, a row holds 3 bytes and a fourth byte
    // gives kTooLong.
    const size_t limit = row_.size() - 1;
    weq::QuoteScan scan;
    bool any = false, skip_lf = false;
    for (;;) {
        // The loop stops only when the data runs out; bytes already gathered still make a row
        // below.
        if (pos_ == filled_ && !Fill()) break;
        char c = buffer_[pos_++];
        if (skip_lf) {
            // The byte after the CR goes with the row, whatever it is (AfterCr::kAnyByte).
            skip_lf = false;
            ++rows_;
            row_[row_length_] = '\0';
            return Status::kRow;
        }
        any = true;
        const weq::QuotedByte kind = scan.Step(c);
        // A CR or LF inside quotes is left out of the row.
        if (kind == weq::QuotedByte::kQuotedBreak) continue;
        if (kind == weq::QuotedByte::kLineFeed) {
            // The row count goes up for error statuses too, so rowNumber names the row that
            // failed.
            ++rows_;
            return Status::kBareLineFeed;
        }
        if (kind == weq::QuotedByte::kLineEnd) {
            // The row ends at the CR but is returned only after one more byte is read, so that
            // byte is used up with it. A CR as the last byte of the file returns through the
            // end-of-data path instead.
            skip_lf = true;
            continue;
        }
        if (row_length_ == limit) {
            ++rows_;
            return Status::kTooLong;
        }
        row_[row_length_++] = c;
    }
    // kEnd comes only when nothing was read; a last row without a CR is still returned as kRow.
    if (!any) return Status::kEnd;
    ++rows_;
    row_[row_length_] = '\0';
    return Status::kRow;
}

const char *SourceRowReader::Describe(Status status) {
    switch (status) {
    case Status::kTooLong: return "the row is longer than the reader's buffer";
    case Status::kBareLineFeed: return "the row ends in a line feed without a carriage return";
    case Status::kReadError: return "the file cannot be read";
    default: return "";
    }
}

std::string CutText(const std::string &text, size_t max) {
    size_t keep = 0;
    while (keep < text.size()) {
        // A lead byte in the last position counts as one byte. With max 3 and text of 'a', one
        // double-byte character, then 'b', keep goes 1, then 3, then stops, so 3 bytes are kept.
        size_t width = plat::IsDBCSLeadByte(static_cast<unsigned char>(text[keep])) && keep + 1 < text.size() ? 2 : 1;
        if (keep + width > max) break;
        keep += width;
    }
    return text.substr(0, keep);
}

void SplitColumns(const char *row, std::vector<std::string> *columns) {
    columns->clear();
    if (row == nullptr) return;
    const char *p = row;
    for (;;) {
        const char *start = p;
        while (*p != '\0' && *p != '\r' && *p != ',' && *p != '\t') ++p;
        std::string column(start, p);
        // Only one quote is taken from each end. An empty row still gives one empty column, and
        // "a," gives "a" and an empty column.
        if (!column.empty() && column.front() == '"') column.erase(0, 1);
        if (!column.empty() && column.back() == '"') column.pop_back();
        columns->push_back(CutText(column, kColumnTextMax));
        // A trailing separator leads to one more pass that adds an empty column.
        if (*p != ',' && *p != '\t') break;
        ++p;
    }
}

int32_t DegreesTextToMillionths(const char *text) {
    if (text == nullptr) return 0;
    const char *dot = std::strchr(text, '.');
    size_t decimals = 0;
    if (dot != nullptr)
        while (dot[1 + decimals] >= '0' && dot[1 + decimals] <= '9') ++decimals;
    // Text with six decimals or fewer goes to the toolkit conversion unchanged.
    if (decimals <= 6) return weq::TextXYtoLong(text, static_cast<int32_t>(std::strlen(text)));

    // Round to six decimals: the toolkit's conversion would drop the rest.
    const char *p = text;
    while (*p == ' ') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t whole = 0;
    // The whole part is capped at 2^40, so whole * 1000000 stays inside int64; the clamp below
    // then turns it into the int32 limit.
    for (; *p >= '0' && *p <= '9'; ++p) whole = std::min<int64_t>(whole * 10 + (*p - '0'), int64_t{1} << 40);
    int64_t fraction = 0;
    for (int i = 1; i <= 6; ++i) fraction = fraction * 10 + (dot[i] - '0');
    // The seventh decimal rounds the magnitude. "135.1234565" gives 135 * 1000000 + 123456 + 1 =
    // 135123457, and "-35.00000049" gives -35000000.
    int64_t value = whole * 1000000 + fraction + (dot[7] >= '5' ? 1 : 0);
    if (negative) value = -value;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace kvr
