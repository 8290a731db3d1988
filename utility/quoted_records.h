// Records and fields of the suite's comma-separated text, read the one way all
// its readers share: every double quote toggles "inside quotes", whatever stands
// around it (a doubled quote toggles twice, a quote in mid-field toggles too: no
// escape is undone), and a line end or a comma inside quotes is none. CP932 text
// needs no care: no trail byte of a double-byte character is a quote, a comma, a
// CR or an LF.
//
// A CR outside quotes ends a record for every reader; the readers differ, and
// name what they take, in:
// - what goes with that CR (AfterCr): the next byte whatever it is, an LF only,
//   or nothing (counting records goes on at the byte after the CR);
// - an LF outside quotes: text of the record (QuotedByte::kLineFeed is then
//   taken as text), or a line end of its own (the shape source rows refuse it);
// - the line breaks a record loses (DropBreaks): those inside quotes, or every
//   CR and LF of it once one stood inside quotes (the toolkit's record reader).
// The quotes stay in a record; SplitQuotedFields splits a record into fields
// without them.
//
// Two forms of the record scan: QuoteScan::Step classifies one byte (readers
// that copy byte by byte), FindLineEnd is the fast form that skips plain text to
// the next CR or quote (the range check's node file, the record reader and
// counter of the toolkit). Both give the same line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace weq {

// What a byte is to a scan of quoted records.
enum class QuotedByte : uint8_t {
    kText,         // any other byte
    kQuote,        // a double quote: it toggled the scan's state
    kQuotedBreak,  // a CR or an LF inside quotes: no line end
    kLineEnd,      // a CR outside quotes: the record ends
    kLineFeed,     // an LF outside quotes
};

// The state of a scan: inside quotes or not. A record starts outside quotes.
class QuoteScan {
public:
    QuoteScan() = default;
    explicit QuoteScan(bool quoted) : quoted_(quoted) {}

    bool quoted() const { return quoted_; }

    QuotedByte Step(char c) {
        if (c == '"') {
            quoted_ = !quoted_;
            return QuotedByte::kQuote;
        }
        if (c == '\r') return quoted_ ? QuotedByte::kQuotedBreak : QuotedByte::kLineEnd;
        if (c == '\n') return quoted_ ? QuotedByte::kQuotedBreak : QuotedByte::kLineFeed;
        return QuotedByte::kText;
    }

    // The fast form: the first CR outside quotes in text from `at`, or text's
    // size; *dropped is set when a CR or an LF inside quotes was passed.
    size_t FindLineEnd(std::string_view text, size_t at, bool *dropped) {
        const char *const p = text.data();
        const size_t n = text.size();
        for (size_t i = at; i < n; ++i) {
            if (!quoted_) {  // plain text: skip it at once
                while (i < n && p[i] != '\r' && p[i] != '"') ++i;
                if (i == n) break;
                if (p[i] == '\r') return i;
                quoted_ = true;
            } else if (p[i] == '"') {
                quoted_ = false;
            } else if (p[i] == '\r' || p[i] == '\n') {
                *dropped = true;
            }
        }
        return n;
    }

private:
    bool quoted_ = false;
};

// What goes with a CR that ends a record.
enum class AfterCr : uint8_t {
    kAnyByte,   // the next byte, taken as its LF without being looked at
    kLineFeed,  // the next byte when it is an LF
    kNothing,   // nothing: the scan goes on at the next byte
};

// The bytes of the line end whose CR stands at text[cr]; with kAnyByte two even
// where the text ends after the CR (a reader of a part of a file steps over the
// byte it has not read).
inline size_t LineEndBytes(AfterCr after, std::string_view text, size_t cr) {
    switch (after) {
    case AfterCr::kAnyByte: return 2;
    case AfterCr::kLineFeed: return cr + 1 < text.size() && text[cr + 1] == '\n' ? 2 : 1;
    case AfterCr::kNothing: break;
    }
    return 1;
}

// The line breaks a record loses.
enum class DropBreaks : uint8_t {
    kInsideQuotes,   // the CRs and LFs inside quotes
    kAllOnceQuoted,  // every CR and LF, where one stood inside quotes (no record
                     // keeps a CR outside quotes: it ended there)
};

// Drops the breaks a record loses from its `length` bytes in place (the record
// read from outside quotes); returns the bytes left.
inline size_t DropRecordBreaks(char *record, size_t length, DropBreaks drop) {
    QuoteScan scan;
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = record[i];
        if (scan.Step(c) == QuotedByte::kQuotedBreak || (drop == DropBreaks::kAllOnceQuoted && (c == '\r' || c == '\n')))
            continue;
        record[kept++] = c;
    }
    return kept;
}

// The fields of a record at the commas outside quotes, as the point files of the
// analyses read them: the quotes dropped, a comma inside quotes dropped too (it
// is neither a separator nor text), every CR and LF dropped, a field's bytes
// beyond `most` dropped. One field (the whole record) when it has no comma
// outside quotes; an empty record is one empty field.
std::vector<std::string> SplitQuotedFields(const char *record, size_t most);

}  // namespace weq
