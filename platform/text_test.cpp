/*
 * Table-driven checks that lead-byte detection, stepping, separator finding, safe cuts, case
 * folding, search and path conversion treat double-byte characters as units. The cases use
 * characters whose trail bytes coincide with ASCII punctuation or letters.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace plat {
namespace {

TEST(TextTest, LeadBytesAreTheTwoCp932Ranges) {
    struct Case {
        unsigned char byte;
        // The bytes just outside each range are listed to pin both edges of the two ranges.
        bool lead;
    } cases[] = {{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false}, {0xDF, false},
                 {0xE0, true},  {0xFC, true}, {0xFD, false}, {'\\', false}, {'A', false}};
    // On failure, the byte is printed as a number.
    for (const Case &c : cases) EXPECT_EQ(IsDBCSLeadByte(c.byte), c.lead) << int{c.byte};
}

TEST(TextTest, CharNextNeverStepsPastTheEnd) {
    const char text[] = "\x95";  // a lead byte with no trail byte
    EXPECT_EQ(CharNext(text), text + 1);
    // The double-byte character is stepped over whole, landing on the 'a'.
    EXPECT_EQ(CharNext("表a"), std::string_view("表a").data() + 2);
}

TEST(TextTest, LastSeparatorSkipsTrailBytes) {
    // 表 and ソ end in 0x5C, the byte of '\'.
    struct Case {
        std::string path;
        bool colon;
        size_t expected;
    } cases[] = {
        {"C:\\データ\\表\\a.txt", false, std::string("C:\\データ\\表").size()},
        {"C:\\データ\\表", false, std::string("C:\\データ").size()},
        {"表", false, std::string::npos},
        {"ソ\\能", false, 2},
        {"a/b\\c", false, 3},
        {"dir/表.txt", false, 3},
        {"C:abc", false, std::string::npos},
        {"C:abc", true, 1},
        {"", false, std::string::npos},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FindLastSeparator(c.path, c.colon), c.expected) << c.path;
        // IsSeparatorAt is checked only where a separator exists, to confirm that it agrees with
        // FindLastSeparator.
        if (c.expected != std::string::npos) {
            EXPECT_TRUE(IsSeparatorAt(c.path, c.expected, c.colon));
        }
    }
    std::string table = "表";
    // Byte 1 is the trail byte that equals '\\', so it must not count as a separator.
    EXPECT_FALSE(IsSeparatorAt(table, 1));
}

TEST(TextTest, CutsKeepDoubleByteCharactersWhole) {
    struct Case {
        std::string text;
        size_t max;
        size_t expected;
    } cases[] = {{"ab表", 3, 2}, {"ab表", 4, 4}, {"ab表", 10, 4}, {"表表", 1, 0}, {"abc", 0, 0}, {"a\x95", 2, 2}};
    // In "ab表" with max 3, the character spans bytes 2 and 3, so the cut stops at 2; with max 4 or
    // more, the text fits whole.
    for (const Case &c : cases) EXPECT_EQ(SafeCutLength(c.text, c.max), c.expected) << c.text << " " << c.max;

    char buffer[4];
    // A 4-byte buffer leaves 3 bytes for text, and 表 would end at byte 4, so only "ab" is copied.
    EXPECT_EQ(CopyCut(buffer, sizeof buffer, "ab表"), 2u);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(CopyCut(buffer, sizeof buffer, "abc"), 3u);
    EXPECT_STREQ(buffer, "abc");
    // A zero size or a null destination writes nothing and returns 0.
    EXPECT_EQ(CopyCut(buffer, 0, "abc"), 0u);
    EXPECT_EQ(CopyCut(nullptr, 4, "abc"), 0u);
}

TEST(TextTest, CaseFoldingTouchesSingleByteLettersOnly) {
    // ア is 0x83 0x41 and ヂ is 0x83 0x61: folding their trail bytes would make them equal.
    EXPECT_TRUE(EqualNoCase("PayData.Inf", "PAYDATA.INF"));
    EXPECT_FALSE(EqualNoCase("ア", "ヂ"));
    EXPECT_FALSE(EqualNoCase("abc", "abcd"));
    EXPECT_EQ(lstrcmpi("abc", "ABC"), 0);
    EXPECT_LT(lstrcmpi("abc", "ABD"), 0);
    EXPECT_GT(lstrcmpi("b", "A"), 0);
    EXPECT_LT(lstrcmpi("a", "ab"), 0);
    EXPECT_LT(lstrcmpi(nullptr, "a"), 0);
    EXPECT_EQ(lstrcmpi(nullptr, nullptr), 0);
    // Upper-case order, as NTFS sorts: '_' (0x5F) comes after the letters.
    EXPECT_GT(lstrcmpi("_", "z"), 0);
    // The strings first differ at the 8th byte ('2' versus '3'), so a limit of 7 finds them equal
    // and a limit of 8 does not.
    EXPECT_EQ(StrCmpNI("TR_FARE2.DAT", "tr_fare3.dat", 7), 0);
    EXPECT_NE(StrCmpNI("TR_FARE2.DAT", "tr_fare3.dat", 8), 0);
    EXPECT_EQ(StrCmpNI("abc", "xyz", 0), 0);
}

TEST(TextTest, SubstringSearchMatchesOnlyWholeCharacters) {
    const char *hay = "a表\\b";
    EXPECT_EQ(StrStr(hay, "\\"), hay + 3);  // not the trail byte of 表 at 2
    EXPECT_EQ(StrStr("表", "\\"), nullptr);
    // The trail byte of ア equals 'A', but a match may start only on a character boundary.
    EXPECT_EQ(StrStr("ア", "A"), nullptr);
    EXPECT_EQ(StrStrI("ア", "a"), nullptr);
    const char *name = "Road_README.txt";
    EXPECT_EQ(StrStrI(name, "readme"), name + 5);
    EXPECT_EQ(StrStr(name, "readme"), nullptr);
    // An empty needle matches at the start, as with strstr.
    EXPECT_EQ(StrStr(name, ""), name);
    EXPECT_EQ(StrStr(nullptr, "a"), nullptr);
    EXPECT_EQ(StrStrI(name, nullptr), nullptr);
}

TEST(TextTest, NativePathTurnsOnlyRealBackslashes) {
    EXPECT_EQ(ToNativePath("C:\\データ\\表\\a.txt"), "C:/データ/表/a.txt");
    EXPECT_EQ(ToNativePath("TOOLS\\WEQ"), "TOOLS/WEQ");
    // The backslash after ソ is converted, while ソ's own trail byte is left alone.
    EXPECT_EQ(ToNativePath("ソ\\"), "ソ/");
    EXPECT_EQ(ToNativePath("a/b"), "a/b");
}

}  // namespace
}  // namespace plat
