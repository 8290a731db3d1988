#include "utility/file_name_match.h"

#include <gtest/gtest.h>

namespace {

struct MatchCase {
    const char *name;
    const char *pattern;
    bool match;
};

class FileNameMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(FileNameMatch, FollowsTheFourPatternForms) {
    const MatchCase &c = GetParam();
    EXPECT_EQ(weq::WeqMatchFileName(c.name, c.pattern), c.match)
        << c.name << " ~ " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameMatch,
    ::testing::Values(
        // Extension patterns: the extension starts after the first '.'.
        MatchCase{"a.csv", "*.csv", true}, MatchCase{"B.CSV", "*.csv", true},
        MatchCase{"csv", "*.csv", false}, MatchCase{"a.b.csv", "*.csv", false},
        MatchCase{".csv", "*.csv", true}, MatchCase{"a.", "*.*", false},
        MatchCase{"a.x", "*.*", true}, MatchCase{"road.mif", "road.m*", true},
        MatchCase{"road.mid", "road.*d", true}, MatchCase{"road.mid", "r*.*i*", true},
        MatchCase{"road.mif", "x*.mif", false},
        // Without an extension in the pattern the whole name is matched.
        MatchCase{"road.mif", "road*", true}, MatchCase{"Roads.txt", "road*", true},
        MatchCase{"aroad.txt", "road*", false}, MatchCase{"data.csv", "*csv", true},
        MatchCase{"data.csv", "*at*", true}, MatchCase{"", "*", true},
        MatchCase{"abc", "*", true}, MatchCase{"abc", "**", true},
        MatchCase{"abc", "ABC", true}, MatchCase{"abc", "ab", false},
        MatchCase{"ab", "abc*", false}, MatchCase{"ab", "*abc", false},
        // '?' and inner '*' are plain characters.
        MatchCase{"a?c", "a?c", true}, MatchCase{"abc", "a?c", false},
        MatchCase{"abc", "a*c", false}, MatchCase{"a*c", "a*c", true},
        // Letters fold, double-byte characters do not, and a match never starts on a
        // trail byte: ア is 0x83 0x41, whose trail byte is 'A'.
        MatchCase{"xア", "*a", false}, MatchCase{"xア", "*A", false},
        MatchCase{"xア", "*ア", true}, MatchCase{"アイ", "*イ*", true},
        MatchCase{"道路.csv", "道*.CSV", true}, MatchCase{"表.txt", "表.TXT", true},
        MatchCase{"表.txt", "*\\.txt", false},
        MatchCase{nullptr, "*", false}, MatchCase{"a", nullptr, false}));

}  // namespace
