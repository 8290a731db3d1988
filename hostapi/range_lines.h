// The node file of the range check (KVR_DIS_IsInTheRange) and its verdict rows,
// without the network: records, the node code of a record, the row of a mode.
//
// Two forms with identical results. `literal::` copies each record and field
// into strings and formats rows with snprintf (the definition and the test
// oracle); the forms the export runs read records and fields in place and write
// the digits directly (range_lines_test.cpp compares them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utility/quoted_records.h"

namespace kvr::host {

// The records of the input, read with weq::QuoteScan's fast form: each ends at a
// CR outside double quotes, whose LF goes with it (AfterCr::kLineFeed); CR and LF
// inside quotes are dropped (DropBreaks::kInsideQuotes); a last line without CR
// counts. each(record) returns false to stop. A record is a view into the text,
// or into a scratch copy when it had characters dropped. Returns where the
// records not given start (the text's size when all were given).
template <class Each>
size_t ForEachRecord(std::string_view text, Each each) {
    std::string scratch;  // a record that had characters dropped
    size_t start = 0;
    while (start < text.size()) {
        bool dropped = false;
        const size_t end = weq::QuoteScan().FindLineEnd(text, start, &dropped);
        std::string_view record = text.substr(start, end - start);
        if (dropped) {
            scratch.assign(record);
            scratch.resize(weq::DropRecordBreaks(scratch.data(), scratch.size(), weq::DropBreaks::kInsideQuotes));
            record = scratch;
        }
        if (end == text.size()) {
            each(record);
            break;
        }
        start = end + weq::LineEndBytes(weq::AfterCr::kLineFeed, text, end);
        if (!each(record)) return start;
    }
    return text.size();
}

// The node code of a record: the prefecture (possibly between double quotes), then
// the id; a comma or a TAB ends a field. Each field reads as a decimal number
// (blanks, a sign, digits, a fraction; anything else reads as 0); the code is
// prefecture × 10000 × 10000 × 10000 + id in doubles.
double LineCode(std::string_view line);

// The codes of up to `most` records from `at` (where a record starts), appended
// to codes with their positions numbered on from codes' size. Returns where the
// records not read start (the text's size when all were read).
struct SortedCode {
    double code;
    uint32_t position;
};
size_t ReadCodes(std::string_view text, size_t at, size_t most, std::vector<SortedCode> *codes);

// A record start from `at_least` on, for a text whose records are read from
// `from` (itself a record start): the start after the first line end at or after
// at_least that lies outside double quotes (a CR, with its LF), or the text's size
// when there is none. Reading [from, result) and then [result, ...) gives the
// records of reading from `from` on: the quotes are counted from `from`, so a
// quoted line end is never taken for one.
size_t RecordStartAfter(std::string_view text, size_t from, size_t at_least);

// The starts of up to `pieces` consecutive parts of the text, each a record start
// (RecordStartAfter from the part before), the first 0, in ascending order and
// short of the text's size; fewer when the text has too few line ends.
std::vector<size_t> SplitRecords(std::string_view text, size_t pieces);

// How many workers a check of `bytes` of text is spread over: one per
// kPieceBytes of it, at most kMostPieces (and the processor count), at least one.
// A test sets other figures (0: the default) and how many worker threads may start
// before starting one fails; a negative `starts` lets all start.
inline constexpr size_t kPieceBytes = size_t{1} << 16;
inline constexpr int32_t kMostPieces = 6;
size_t PieceCount(size_t bytes);
bool MayStartWorker(int32_t started);
void SetPiecesForTest(size_t piece_bytes, int32_t most_pieces, int32_t starts);

namespace detail {

// The decimal digits of v at out, as "%d" writes them; returns the end.
inline char *Digits(char *out, int32_t v) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    uint32_t magnitude = static_cast<uint32_t>(v);
    if (v < 0) {
        *out++ = '-';
        magnitude = 0u - magnitude;
    }
    int n = 1;  // the number of digits
    for (uint32_t rest = magnitude; rest >= 10; rest /= 10) ++n;
    char *const end = out + n;
    char *at = end;
    while (magnitude >= 100) {
        const uint32_t pair = magnitude % 100;
        magnitude /= 100;
        at -= 2;
        at[0] = kPairs[2 * pair];
        at[1] = kPairs[2 * pair + 1];
    }
    if (magnitude >= 10) {
        at -= 2;
        at[0] = kPairs[2 * magnitude];
        at[1] = kPairs[2 * magnitude + 1];
    } else {
        *--at = static_cast<char>('0' + magnitude);
    }
    return end;
}

// "%c%02d%c" with both %c the double quote.
inline char *QuotedPref(char *out, int32_t pref) {
    *out++ = '"';
    if (pref >= 0 && pref < 10) *out++ = '0';
    out = Digits(out, pref);
    *out++ = '"';
    return out;
}

}  // namespace detail

// The row of an output mode for a node (prefecture and id as split from its code)
// into row (at least kRowRoom bytes): mode 1 "%c%02d%c,%d,%d\r\n" (the prefecture
// between double quotes, the id, 1 within or 0), mode 2 the same without the
// verdict and only within, mode 3 "%d\r\n" of the verdict. Returns the bytes
// written; 0 when the mode writes nothing for it.
inline constexpr size_t kRowRoom = 32;  // the longest row: 29 bytes
inline size_t FormatRow(char *row, int32_t mode, int32_t pref, int32_t id, bool within) {
    char *out = row;
    if (mode == 1) {
        out = detail::QuotedPref(out, pref);
        *out++ = ',';
        out = detail::Digits(out, id);
        *out++ = ',';
        *out++ = within ? '1' : '0';
    } else if (mode == 2 && within) {
        out = detail::QuotedPref(out, pref);
        *out++ = ',';
        out = detail::Digits(out, id);
    } else if (mode == 3) {
        *out++ = within ? '1' : '0';
    } else {
        return 0;
    }
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<size_t>(out - row);
}

// Sorts codes with their positions into ascending order of code (equal codes in
// any order; a NaN anywhere), by a radix sort on their bits with `spare` as its
// second buffer. Looking codes up in this order reads a sorted node index front
// to back.
void SortByCode(std::vector<SortedCode> *codes, std::vector<SortedCode> *spare);

// The lines of a run in ascending order of their codes, for runs of node codes:
// codes[k] is line k's code (positions 0, 1, ... in order). Each line goes as one
// word, its pair key (the prefecture above the id's bits) above its line number,
// sorted by a radix sort on the key's bits where the lines differ: half the bytes
// of SortByCode's, in fewer digits. False, with nothing ordered, when a code is no
// whole number from 0 to 2^53 (nor -0), or the key and the line number do not fit
// in a word; SortByCode sorts any codes.
inline constexpr int kLineBits = 18;  // at most 2^18 lines
class LineOrder {
public:
    bool Order(const std::vector<SortedCode> &codes);
    size_t size() const { return lines_.size(); }
    uint32_t Line(size_t i) const { return static_cast<uint32_t>(lines_[i] & ((uint64_t{1} << kLineBits) - 1)); }
    // The code of the i-th line in order, the same double as codes[Line(i)].
    double Code(size_t i) const {
        const uint64_t key = lines_[i] >> kLineBits;
        const uint64_t pref = key >> id_bits_, id = key & ((uint64_t{1} << id_bits_) - 1);
        return static_cast<double>(static_cast<int64_t>(pref) * 1000000000000LL + static_cast<int64_t>(id));
    }

    // The i-th line's prefecture and id as one number ordered as the codes and the
    // same for every run (prefecture × 2^40 + id), and the code of such a number.
    uint64_t Pair(size_t i) const {
        const uint64_t key = lines_[i] >> kLineBits;
        return (key >> id_bits_) << 40 | (key & ((uint64_t{1} << id_bits_) - 1));
    }
    static double PairCode(uint64_t pair) {
        return static_cast<double>(static_cast<int64_t>(pair >> 40) * 1000000000000LL +
                                   static_cast<int64_t>(pair & ((uint64_t{1} << 40) - 1)));
    }

private:
    std::vector<uint64_t> lines_, spare_;
    std::vector<uint32_t> counts_;
    int id_bits_ = 0;
};

namespace literal {

// Byte by byte with weq::QuoteScan::Step, as the definition.
template <class Each>
void ForEachRecord(const std::string &text, Each each) {
    std::string record;
    weq::QuoteScan scan;
    bool pending = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const weq::QuotedByte kind = scan.Step(text[i]);
        if (kind == weq::QuotedByte::kLineEnd) {
            i += weq::LineEndBytes(weq::AfterCr::kLineFeed, text, i) - 1;
            if (!each(record)) return;
            record.clear();
            pending = false;
            continue;
        }
        if (kind == weq::QuotedByte::kQuotedBreak) continue;
        record += text[i];
        pending = true;
    }
    if (pending) each(record);
}

double LineCode(const std::string &line);
size_t FormatRow(char *row, int32_t mode, int32_t pref, int32_t id, bool within);

}  // namespace literal

}  // namespace kvr::host
