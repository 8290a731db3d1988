#include "utility/quoted_records.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using weq::AfterCr;
using weq::DropBreaks;
using weq::QuotedByte;
using weq::QuoteScan;

// The CRs that end records, found byte by byte and by the fast form, from one
// scan state carried over the whole text (as the record counter does), and
// whether the fast form passed a line break inside quotes.
struct Ends {
    std::vector<size_t> at;
    bool dropped = false;
    bool operator==(const Ends &) const = default;
};

Ends StepEnds(const std::string &text, bool quoted) {
    Ends ends;
    QuoteScan scan(quoted);
    for (size_t i = 0; i < text.size(); ++i) {
        const QuotedByte kind = scan.Step(text[i]);
        if (kind == QuotedByte::kLineEnd) ends.at.push_back(i);
        if (kind == QuotedByte::kQuotedBreak) ends.dropped = true;
    }
    return ends;
}

Ends FastEnds(const std::string &text, bool quoted) {
    Ends ends;
    QuoteScan scan(quoted);
    for (size_t cr = scan.FindLineEnd(text, 0, &ends.dropped); cr < text.size();
         cr = scan.FindLineEnd(text, cr + 1, &ends.dropped))
        ends.at.push_back(cr);
    return ends;
}

TEST(QuotedRecords, LineEndsAreTheCrsOutsideQuotes) {
    struct Case {
        std::string text;
        bool quoted;  // the state the scan starts in
        Ends ends;
    } cases[] = {
        {"", false, {}},
        {"a,b\r\nc,d\r\n", false, {{3, 8}, false}},
        {"a,\"x\r\ny\",b\r\n", false, {{10}, true}},
        // A doubled quote toggles twice: the stretch goes on quoted.
        {"\"a\"\"\r\nb\"\r\n", false, {{8}, true}},
        // A quote in mid-field toggles as one at the start of a field.
        {"ab\"c\rd\"e\r", false, {{8}, true}},
        // An LF outside quotes is no line end, and no break inside quotes.
        {"a\nb\r", false, {{3}, false}},
        // An unclosed quote runs to the end.
        {"a\r\"b\r\nc", false, {{1}, true}},
        // A scan that starts inside quotes (a part of a text read from its middle).
        {"x\r\"y\r", true, {{4}, true}},
        // CP932: no trail byte is a quote, a comma, a CR or an LF (0x95 0x5C, 0x83 0x41).
        {"\x95\x5c,\"\x83\x41\r\"\r", false, {{8}, true}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StepEnds(c.text, c.quoted), c.ends) << c.text;
        EXPECT_EQ(FastEnds(c.text, c.quoted), c.ends) << c.text;
    }
}

TEST(QuotedRecords, EachByteIsClassified) {
    QuoteScan scan;
    const std::string text = "a\n\"\r\n\"\r,";
    const QuotedByte kinds[] = {QuotedByte::kText,        QuotedByte::kLineFeed, QuotedByte::kQuote,
                                QuotedByte::kQuotedBreak, QuotedByte::kQuotedBreak, QuotedByte::kQuote,
                                QuotedByte::kLineEnd,     QuotedByte::kText};
    for (size_t i = 0; i < text.size(); ++i) EXPECT_EQ(scan.Step(text[i]), kinds[i]) << i;
}

// What goes with the CR: the toolkit's reader and the shape source rows take
// the next byte unseen, the range check's node file an LF only, the record
// counter nothing.
TEST(QuotedRecords, LineEndBytesByReader) {
    struct Case {
        AfterCr after;
        std::string text;  // the CR at 1
        size_t bytes;
    } cases[] = {
        {AfterCr::kAnyByte, "a\r\nb", 2},  {AfterCr::kAnyByte, "a\rxb", 2},  {AfterCr::kAnyByte, "a\r", 2},
        {AfterCr::kLineFeed, "a\r\nb", 2}, {AfterCr::kLineFeed, "a\rxb", 1}, {AfterCr::kLineFeed, "a\r", 1},
        {AfterCr::kNothing, "a\r\nb", 1},  {AfterCr::kNothing, "a\r", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(weq::LineEndBytes(c.after, c.text, 1), c.bytes) << static_cast<int>(c.after) << " " << c.text;
    }
}

// The range check's node file drops the breaks inside quotes; the toolkit's
// reader every CR and LF of a record that had one inside quotes.
TEST(QuotedRecords, BreaksARecordLoses) {
    constexpr DropBreaks kInside = DropBreaks::kInsideQuotes, kAll = DropBreaks::kAllOnceQuoted;
    const std::vector<std::tuple<std::string, DropBreaks, std::string>> cases = {
        {"a,\"x\r\ny\",b", kInside, "a,\"xy\",b"}, {"a,\"x\r\ny\",b", kAll, "a,\"xy\",b"},
        {"\"a\"\"\r\nb\"", kInside, "\"a\"\"b\""},     {"\"b\r\nc", kAll, "\"bc"},
        // An LF outside quotes stays but for the toolkit's reader.
        {"\"x\ny\"\nz", kInside, "\"xy\"\nz"},     {"\"x\ny\"\nz", kAll, "\"xy\"z"},
        {"", kInside, ""},
    };
    for (const auto &[record, drop, left] : cases) {
        std::string text = record;
        text.resize(weq::DropRecordBreaks(text.data(), text.size(), drop));
        EXPECT_EQ(text, left) << record << " " << static_cast<int>(drop);
    }
}

TEST(QuotedRecords, FieldsDropQuotesQuotedCommasAndBreaks) {
    using Fields = std::vector<std::string>;
    struct Case {
        std::string record;
        size_t most;
        Fields fields;
    } cases[] = {
        {"", 8, {""}},
        {"name", 8, {"name"}},
        {"a,13,1234", 8, {"a", "13", "1234"}},
        {"\"a\",\"13\",1234\r\n", 8, {"a", "13", "1234"}},
        // A comma inside quotes is dropped, neither separator nor text.
        {"\"x,y\",2", 8, {"xy", "2"}},
        // A doubled quote leaves nothing; a quote in mid-field quotes what follows.
        {"a\"\"b,c", 8, {"ab", "c"}},
        {"a\"b,c\"d,e", 8, {"abcd", "e"}},
        {"a\r\nb,\"c\nd\"", 8, {"ab", "cd"}},
        {",,", 8, {"", "", ""}},
        {"abcdef,gh", 4, {"abcd", "gh"}},
        {"\x95\x5c\x83\x41,1", 8, {"\x95\x5c\x83\x41", "1"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(weq::SplitQuotedFields(c.record.c_str(), c.most), c.fields) << c.record;
    }
}

}  // namespace
