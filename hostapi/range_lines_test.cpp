// The range check's node-file reading and rows against their literal forms: the
// same records, the same codes to the bit and the same row bytes, on random texts
// made of the characters that matter and on the rows' edge values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hostapi/range_lines.h"

namespace kvr::host {
namespace {

// Copies each view into an owned string because a view may point into ForEachRecord's scratch
// string, which the next record with dropped characters overwrites. Returning true lets every
// record through.
std::vector<std::string> Records(const std::string &text) {
    std::vector<std::string> records;
    ForEachRecord(std::string_view(text), [&](std::string_view r) {
        records.emplace_back(r);
        return true;
    });
    return records;
}

// The reference reading of the same text. Records must equal it element for element.
std::vector<std::string> LiteralRecords(const std::string &text) {
    std::vector<std::string> records;
    literal::ForEachRecord(text, [&](const std::string &r) {
        records.push_back(r);
        return true;
    });
    return records;
}

// Takes the double's representation through memcpy so that codes compare to the bit. With this,
// -0.0 and 0.0 count as different, while two NaNs with the same bits count as equal, which
// EXPECT_EQ on the doubles would not give.
uint64_t Bits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Texts of digits, separators, quotes, line ends, blanks, signs, points and
// letters, in runs that look like node lines and runs that do not.
std::string RandomText(std::mt19937_64 &rng) {
    // Commas, quotes, CR and LF appear twice so they come up more often. The sizeof minus one at
    // the pick leaves out the terminating NUL.
    static const char kAlphabet[] = "0123456789,,\t\"\"\r\n\r\n  -+.a";
    std::string text;
    // Up to 199 pieces, where each piece is a single character or a whole line.
    const size_t length = rng() % 200;
    for (size_t i = 0; i < length; ++i) {
        if (rng() % 8 == 0) {
            // A line shaped like a node: a quoted prefecture from 0 to 59 and an id below 10^10.
            text += "\"" + std::to_string(rng() % 60) + "\"," + std::to_string(rng() % 10000000000ULL) + "\r\n";
        } else if (rng() % 8 == 0) {  // unquoted, with fields of up to 17 digits
            // Shifting a 64-bit random value right by 0 to 63 bits spreads the id's length from
            // one digit up to many.
            text += std::to_string(rng() % 100) + "," + std::to_string(rng() >> (rng() % 64)) + "\r\n";
        } else {
            text += kAlphabet[rng() % (sizeof kAlphabet - 1)];
        }
    }
    return text;
}

TEST(RangeLines, RecordsAndCodesEqualTheLiteralReading) {
    std::mt19937_64 rng(105);
    // Fixed edge texts come first. They cover fields beyond a double's precision, a last line
    // without CR, a bare LF, unclosed or stray quotes, empty fields, CR CR LF, TAB separators,
    // signs and fractions.
    std::vector<std::string> texts = {"1234567890123456789,98765432109876543210.5\r\n", "-000000000000000012,1e5",
                                      "999999999999999,9999999999999999\r\n", "999999999999999,999999999999999\r\n", "\"7\",12\r\n\"7\"\"12\r\n",
                                      "7,12\r\n7,12\r", "7,12\n", "\"7,12\r\n", "7\",12\r\n", ",12\r\n", "7,\r\n", "", "\r\n", "13,4567", "\"13\",4567\r\n\"13\",4568", "\"1\r\n3\",45\r\n",
                                      "\"\r\n", "\"", "\n\n", "1\t2,3\r\r\n", "-1.5,+2.25\r\n", "\"\"", ",", "\t9"};
    // The fixed seed makes any failing random text come back on every run.
    for (int k = 0; k < 3000; ++k) texts.push_back(RandomText(rng));
    for (const std::string &text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const std::vector<std::string> records = Records(text);
        // An ASSERT, because codes compared on differing record lists would only report noise.
        ASSERT_EQ(records, LiteralRecords(text));
        std::vector<uint64_t> literal_codes;
        for (const std::string &record : records) {
            EXPECT_EQ(Bits(LineCode(record)), Bits(literal::LineCode(record))) << ::testing::PrintToString(record);
            // Kept to check ReadCodes below against the literal codes record by record.
            literal_codes.push_back(Bits(literal::LineCode(record)));
        }
        // Read in runs of records, resuming where each run stopped.
        for (const size_t run : {size_t{1}, size_t{2}, size_t{3}, size_t{1000}}) {
            std::vector<SortedCode> codes;
            // Ends when ReadCodes returns the text's size. An empty text makes no call and yields
            // no codes.
            for (size_t at = 0; at < text.size();) {
                const size_t before = codes.size();
                at = ReadCodes(text, at, run, &codes);
                // Guards the loop: a call that read no record would return the same start forever.
                ASSERT_GT(codes.size(), before) << "a run reads at least one record";
                ASSERT_LE(codes.size() - before, run);
            }
            ASSERT_EQ(codes.size(), literal_codes.size()) << run;
            for (size_t k = 0; k < codes.size(); ++k) {
                // Positions number on from codes' size, so across resumed runs they are 0, 1, 2, …
                // with no gap.
                EXPECT_EQ(codes[k].position, k);
                EXPECT_EQ(Bits(codes[k].code), literal_codes[k]);
            }
        }
    }
}

// Texts cut at the record starts SplitRecords gives: the parts' records, read
// part by part, are the whole text's, whatever the quotes and line ends around
// the cuts; the cuts ascend from 0 and stay short of the end.
TEST(RangeLines, SplitRecordsCutsOnlyBetweenRecords) {
    std::mt19937_64 rng(5);
    // Fixed texts for the cuts: quoted line ends, CR CR LF, a quote left open to the end, and a
    // quote that swallows all later line ends.
    const std::string fixed[] = {"", "\r\n", "1,1\r\n2,2\r\n3,3", "\"1\r\n\r\n\",2\r\n\"3\",4\r\n", "\"\"\r\r\n\n\"",
                                 "\"unclosed\r\n1,1\r\n2,2\r\n"};
    for (int round = 0; round < 400; ++round) {
        // The first six rounds take the fixed texts; the rest are random.
        const std::string text = round < static_cast<int>(std::size(fixed)) ? fixed[round] : RandomText(rng);
        const std::vector<std::string> whole = Records(text);
        for (const size_t pieces : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{40}}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " pieces " << pieces);
            const std::vector<size_t> starts = SplitRecords(text, pieces);
            ASSERT_FALSE(starts.empty());
            EXPECT_EQ(starts[0], 0u);
            // Fewer starts than pieces are allowed when the text has too few line ends.
            EXPECT_LE(starts.size(), pieces);
            std::vector<std::string> parts;
            for (size_t k = 0; k < starts.size(); ++k) {
                if (k > 0) {
                    EXPECT_GT(starts[k], starts[k - 1]);
                }
                // Every start lies short of the end. The one exception is the empty text, whose
                // single start 0 equals its size.
                EXPECT_TRUE(starts[k] == 0 || starts[k] < text.size());
                const size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
                // Each part is read alone. A cut inside quotes would flip the quote count of the
                // part after it and change its records, and the comparison with whole would catch
                // that.
                for (std::string &r : Records(text.substr(starts[k], end - starts[k]))) parts.push_back(std::move(r));
            }
            EXPECT_EQ(parts, whole);
        }
        // A record start from any point on reads on as the whole text does.
        const size_t at_least = text.empty() ? 0 : rng() % (text.size() + 1);
        // Counting quotes from 0 makes the start correct for reading the text from its beginning.
        const size_t start = RecordStartAfter(text, 0, at_least);
        ASSERT_GE(start, at_least);
        ASSERT_LE(start, text.size());
        // The records before the start and after it, joined, must be the whole text's records.
        std::vector<std::string> parts = Records(text.substr(0, start));
        for (std::string &r : Records(text.substr(start))) parts.push_back(std::move(r));
        EXPECT_EQ(parts, whole) << at_least;
    }
}

TEST(RangeLines, StoppingEndsTheRecords) {
    const std::string text = "1,1\r\n2,2\r\n3,3";
    std::vector<std::string> seen;
    ForEachRecord(std::string_view(text), [&](std::string_view r) {
        seen.emplace_back(r);
        // After the first record seen has size 1, so it goes on; after the second the size is 2,
        // so it returns false and "3,3" is never given.
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"1,1", "2,2"}));
}

TEST(RangeLines, SortByCodeSortsEveryCode) {
    std::mt19937_64 rng(7);
    // Counts 0 and 1 check the trivial runs; 5000 gives the radix sort enough codes to mix every
    // digit.
    for (const size_t count : {0, 1, 2, 100, 5000}) {
        std::vector<double> codes;
        for (size_t i = 0; i < count; ++i) {
            switch (rng() % 5) {
                // Negative multiples of 1/8 down to -124.875.
                case 0: codes.push_back(-static_cast<double>(rng() % 1000) / 8); break;
                // Both zeros, so the sort must handle the sign bit of otherwise equal values.
                case 1: codes.push_back(rng() % 2 == 0 ? 0.0 : -0.0); break;
                case 2: codes.push_back(static_cast<double>(rng() % 48) * 1e12 + static_cast<double>(rng() % 100000)); break;
                // A copy of an earlier code, to make duplicates. The first code falls back to 1.0.
                case 3: codes.push_back(codes.empty() ? 1.0 : codes[rng() % codes.size()]); break;
                // 0 to 999 scaled by 2^-100 to 2^99, so exponents of both signs and zero itself
                // appear.
                default: codes.push_back(std::ldexp(static_cast<double>(rng() % 1000), static_cast<int>(rng() % 200) - 100));
            }
        }
        std::vector<SortedCode> sorted, spare;
        for (size_t i = 0; i < codes.size(); ++i) sorted.push_back(SortedCode{codes[i], static_cast<uint32_t>(i)});
        SortByCode(&sorted, &spare);
        ASSERT_EQ(sorted.size(), codes.size());
        // Each position must turn up once, so the output is a permutation of the input.
        std::vector<bool> seen(codes.size(), false);
        for (size_t k = 0; k < sorted.size(); ++k) {
            ASSERT_LT(sorted[k].position, codes.size());
            EXPECT_FALSE(seen[sorted[k].position]);
            seen[sorted[k].position] = true;
            // A code must travel with its position unchanged.
            EXPECT_EQ(Bits(sorted[k].code), Bits(codes[sorted[k].position])) << k;
            if (k > 0) {
                // Plain <= lets -0.0 and 0.0 stand in either order, since they compare equal.
                EXPECT_LE(sorted[k - 1].code, sorted[k].code) << k;
            }
        }
    }
}

// Runs of node codes in order of code by their pair keys: every line once, each
// with its own code to the bit, ascending; runs with any other code are refused
// (SortByCode takes them).
TEST(RangeLines, LineOrderOrdersRunsOfNodeCodes) {
    std::mt19937_64 rng(11);
    // Builds codes as prefecture × 1e12 + id, the form LineOrder::Code rebuilds.
    auto pairs = [&](size_t count, uint64_t most_pref, uint64_t most_id) {
        std::vector<double> codes;
        for (size_t i = 0; i < count; ++i)
            codes.push_back(static_cast<double>(rng() % (most_pref + 1)) * 1e12 + static_cast<double>(rng() % (most_id + 1)));
        return codes;
    };
    struct Case {
        const char *name;
        std::vector<double> codes;
        bool ordered;
    };
    // 300 lines drawn from 48 × 41 pairs, so many pairs repeat.
    std::vector<double> repeated = pairs(300, 47, 40);  // many equal codes
    std::vector<double> signed_zero = pairs(50, 3, 9);
    // The pair key has no sign, so a -0.0 code would come back as +0 and has to be refused.
    signed_zero[7] = -0.0;  // would come back as +0
    std::vector<double> wide = pairs(100, 47, 999999999999);
    // 9000 needs 14 bits, since 8192 ≤ 9000 < 16384. An id up to 999999999999 needs 40 bits, since
    // 2^39 < 10^12 - 1 < 2^40. With 18 line bits that makes 72 bits, past a 64-bit word. The "ids
    // of 12 digits" case with prefectures up to 47 takes 6 + 40 + 18 = 64 and fits.
    wide[3] = 9000e12 + 999999999999;  // a prefecture of 14 bits with ids of 40: too wide
    const Case cases[] = {
        {"no lines", {}, true},
        {"one line", {13e12 + 5}, true},
        {"equal codes", std::vector<double>(20, 13e12 + 5), true},
        {"random pairs", pairs(5000, 47, 99999), true},
        {"repeated pairs", repeated, true},
        {"ids of 12 digits", pairs(2000, 47, 999999999999), true},
        {"minus zero", signed_zero, false},
        {"a negative code", {13e12 + 1, -1.0, 2.0}, false},
        {"a fraction", {13e12 + 1, 13e12 + 1.5}, false},
        {"beyond 2^53", {1.0, 9007199254740992.0}, false},
        {"not a number", {1.0, std::numeric_limits<double>::quiet_NaN()}, false},
        {"keys too wide", wide, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SortedCode> codes;
        for (size_t k = 0; k < c.codes.size(); ++k) codes.push_back(SortedCode{c.codes[k], static_cast<uint32_t>(k)});
        LineOrder order;
        // Order's verdict must match the case: true for runs of node codes, false for anything
        // else.
        ASSERT_EQ(order.Order(codes), c.ordered);
        if (!c.ordered) continue;
        ASSERT_EQ(order.size(), codes.size());
        std::vector<bool> seen(codes.size(), false);
        for (size_t i = 0; i < order.size(); ++i) {
            const uint32_t line = order.Line(i);
            ASSERT_LT(line, codes.size());
            EXPECT_FALSE(seen[line]) << line;
            seen[line] = true;
            // The code rebuilt from the key equals the input double exactly.
            EXPECT_EQ(order.Code(i), codes[line].code) << i;
            EXPECT_EQ(LineOrder::PairCode(order.Pair(i)), codes[line].code) << i;
            if (i > 0) {
                EXPECT_LE(order.Code(i - 1), order.Code(i)) << i;
                // Pair order agrees with code order both ways, so equal codes give equal pairs.
                EXPECT_EQ(order.Pair(i - 1) < order.Pair(i), order.Code(i - 1) < order.Code(i)) << i;
            }
        }
    }
    // The same object again, on a run that it must refuse: nothing of the last run stays.
    LineOrder order;
    ASSERT_TRUE(order.Order({SortedCode{1.0, 0}, SortedCode{2.0, 1}}));
    // After a run it ordered, a refused run must leave no lines behind.
    EXPECT_FALSE(order.Order({SortedCode{-1.0, 0}}));
    EXPECT_EQ(order.size(), 0u);
}

TEST(RangeLines, RowsEqualTheFormattedOnes) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // INT32_MIN, whose negation overflows in signed arithmetic, and the 9/10, 99/100 digit
    // boundaries. -9 and -10 test the %02d padding, which writes no leading zero for negatives.
    const int32_t values[] = {kMin, kMin + 1, -1000000, -10, -9, -1, 0, 1, 9, 10, 11, 47, 99, 100, 4567, kMax};
    // Modes -1, 0 and 4 must write nothing in both forms. Mode 2 writes nothing when not within.
    for (const int32_t mode : {-1, 0, 1, 2, 3, 4}) {
        for (const int32_t pref : values) {
            for (const int32_t id : values) {
                for (const bool within : {false, true}) {
                    // The longest row is mode 1 with both numbers at INT32_MIN: 1 + 11 + 1 + 1 +
                    // 11 + 1 + 1 + 2 = 29 bytes, within kRowRoom's 32.
                    char row[kRowRoom], literal_row[kRowRoom];
                    const size_t n = FormatRow(row, mode, pref, id, within);
                    const size_t literal_n = literal::FormatRow(literal_row, mode, pref, id, within);
                    ASSERT_EQ(std::string(row, n), std::string(literal_row, literal_n))
                        << mode << " " << pref << " " << id << " " << within;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kvr::host
