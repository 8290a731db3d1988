#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "WEQ40.h"

namespace {

// A text in a buffer with room to spare and a guard byte pattern behind it.
struct Buf {
    char b[600];
    explicit Buf(const char *s) {
        std::memset(b, '#', sizeof b);
        std::strcpy(b, s);
    }
    std::string str() const { return b; }
};

// "表" is 0x95 0x5C, "　" is the full-width blank 0x81 0x40.
TEST(Strings, TrimmingTreatsBothBlanksAndKeepsDoubleByteCharactersWhole) {
    struct Case {
        const char *in, *tail, *trim;
    } cases[] = {
        {"abc  ", "abc", "abc"},
        {"  abc", "  abc", "abc"},
        {" 　 abc　 ", " 　 abc", "abc"},
        {" 　　 ", "", ""},
        {"", "", ""},
        {"表 ", "表", "表"},
        {"a表", "a表", "a表"},
        // Here 0x81 is the trail byte of 0x95 0x81, so 0x81 0x40 is no blank.
        {"\x95\x81\x40", "\x95\x81\x40", "\x95\x81\x40"},
        {"表　", "表", "表"},
        {"a @", "a @", "a @"},
    };
    for (const auto &c : cases) {
        Buf t(c.in);
        EXPECT_EQ(WEQ_SetNullTail(t.b), t.b);
        EXPECT_EQ(t.str(), c.tail) << c.in;
        Buf u(c.in);
        WEQ_TrimData(u.b);
        EXPECT_EQ(u.str(), c.trim) << c.in;
        EXPECT_EQ(WEQ_IsEmptyString(c.in), c.trim[0] == '\0' ? 1 : 0) << c.in;
    }
    // Removed blanks become NULs, not just the first of them.
    Buf t("ab 　");
    WEQ_SetNullTail(t.b);
    EXPECT_EQ(std::string(t.b, 6), std::string("ab\0\0\0\0", 6));
    EXPECT_EQ(WEQ_SetNullTail(nullptr), nullptr);
    EXPECT_EQ(WEQ_TrimData(nullptr), nullptr);
    EXPECT_EQ(WEQ_IsEmptyString(nullptr), 1);
}

TEST(Strings, RemoveSpacesEverywhereWithinItsLength) {
    struct Case {
        const char *in;
        int32_t len;
        const char *out;
    } cases[] = {
        {" a b　c ", 20, "abc"},
        {"表 表", 20, "表表"},
        {"a b c", 3, "ab"},  // looks at 3 bytes only
        {"", 5, ""},
    };
    for (const auto &c : cases) {
        Buf t(c.in);
        EXPECT_EQ(WEQ_RemoveSpaces(t.b, c.len), 1);
        EXPECT_EQ(t.str(), c.out) << c.in;
    }
    EXPECT_EQ(WEQ_RemoveSpaces(nullptr, 5), 0);
}

TEST(Strings, CutNeverSplitsADoubleByteCharacter) {
    struct Case {
        const char *in;
        int32_t len;
        const char *out;
    } cases[] = {
        {"ab表cd", 4, "ab"},   // bytes 3 and 4 are one character
        {"ab表cd", 5, "ab表"},
        {"abcdef", 4, "abc"},
        {"abc", 10, "abc"},
        {"abc", 1, ""},
        {"abc", 0, ""},
        {"abc", -3, ""},
    };
    for (const auto &c : cases) {
        Buf t(c.in);
        EXPECT_EQ(WEQ_CutString(t.b, c.len), t.b);
        EXPECT_EQ(t.str(), c.out) << c.in << " " << c.len;
    }
}

TEST(Strings, RemoveCrLf) {
    struct Case {
        const char *in;
        int32_t len;
        const char *out;
        int32_t removed;
    } cases[] = {
        {"a\r\nb\n", 10, "ab", 1}, {"abc", 10, "abc", 0}, {"\r\n", 10, "", 1}, {"a\rb\rc", 3, "ab", 1},
        {"abcdef", 3, "abc", 0},  // nothing removed: still ended after the len bytes looked at
    };
    for (const auto &c : cases) {
        Buf t(c.in);
        EXPECT_EQ(WEQ_RemoveCrLf(t.b, c.len), c.removed) << c.in;
        EXPECT_EQ(t.str(), c.out) << c.in;
    }
}

TEST(Strings, InvertStringNeverWritesANul) {
    const char src[] = {'\x01', 'A', '\xFF', '\xFE', '\0'};
    char dst[5] = {'#', '#', '#', '#', '#'};
    WEQ_InvertString(dst, src);
    const unsigned char want[] = {0xFE, 0xBE, 0x01, 0x01, '#'};
    EXPECT_EQ(std::memcmp(dst, want, 5), 0);
}

TEST(Strings, SameTextCodeIgnoresSurroundingBlanks) {
    std::string long_a = std::string(510, 'x') + "a", long_b = std::string(510, 'x') + "b";
    struct Case {
        const char *a, *b;
        int32_t same;
    } cases[] = {
        {"ABC123  ", "ABC123", 1}, {"　ABC", "ABC　 ", 1}, {"ABC", "abc", 0}, {"A B", "AB", 0},
        {"", "   ", 1},            {long_a.c_str(), long_b.c_str(), 1},  // compared on 510 bytes
    };
    for (const auto &c : cases) EXPECT_EQ(WEQ_IsSameTextCode(c.a, c.b), c.same) << c.a << "|" << c.b;
    EXPECT_EQ(WEQ_IsSameTextCode(nullptr, "a"), 0);
}

TEST(Strings, TableColumnNames) {
    struct Case {
        const char *name;
        int32_t valid;
    } cases[] = {
        {"", 1},       {"Road_1", 1}, {"#No", 1},    {"a~b", 1}, {"表示", 1}, {"ｶﾅ", 1},
        {"1st", 0},    {"a-b", 0},    {"a b", 0},    {"a{", 0},  {"a|", 0},  {"a}", 0},
        {"a.b", 0},    {"_x9", 1},
    };
    for (const auto &c : cases) EXPECT_EQ(WEQ_IsValidTableColumnMI(c.name), c.valid) << c.name;
    EXPECT_EQ(WEQ_IsValidTableColumnMI(nullptr), 0);
}

TEST(Strings, FixedFields) {
    struct Case {
        const char *text;
        int32_t len, mode;
        const char *out;
    } cases[] = {
        {"abc", 6, 0, "abc   "},
        {"abcdefgh", 6, 0, "abcdef"},       // a longer text is cut, never written past len
        {"abcde表", 6, 0, "abcde"},         // without splitting the last character
        {"", 3, 0, "   "},
        {"abc", 10, 1, "abc　　　 "},      // three full-width blanks and one blank: 10 bytes
        {"abcd", 10, 1, "abcd　　 "},      // two full-width blanks and one blank: 9 bytes
        {"abcdefghijkl", 10, 1, "abcdefghij"},
        {"abcdefghi表", 10, 1, "abcdefghi"},
        {"abc", 0, 1, ""},
    };
    for (const auto &c : cases) {
        Buf out("");
        EXPECT_EQ(WEQ_SetFixText(out.b, c.text, c.len, c.mode), out.b);
        EXPECT_EQ(out.str(), c.out) << c.text << " " << c.len << " " << c.mode;
        EXPECT_EQ(out.b[c.len + 1], '#') << "wrote past len + 1 bytes";
    }
    EXPECT_EQ(WEQ_SetFixText(nullptr, "a", 3, 0), nullptr);
}

}  // namespace
