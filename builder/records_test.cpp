/*
 * Checks the pure helpers of the formats headers through fixed cases. SlotTime is tested against a
 * table of lengths and speeds, including its zero and clamping edges. The real link codes are
 * tested in both code lengths: round trips, ordering, zero tests, dummy link numbering and
 * zero-padded text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/network_files.h"
#include "formats/work_files.h"

namespace kvr {
namespace {

// The expected times fit length × 360 / speed rounded half up: 1000 at 9998 gives 36.007 and so
// 36, and 1 at 720 gives 0.5 and so 1. Speeds of 9999 and above still expect 0.
TEST(SlotTime, Table) {
    struct Case {
        uint32_t length, speed;
        uint16_t time;
    } cases[] = {
        {0, 0, 0},          {0, 600, 0},       {0, 10000, 0},       // length 0: always 0
        {1000, 0, 65535},   {1, 0, 65535},                          // speed 0: no passage
        {1000, 9999, 0},    {1000, 10000, 0},  {65535, 65535, 0},  // very fast: 0
        {1000, 9998, 36},                                           // 36.007... -> 36
        {1000, 600, 600},   {1, 7200, 0},      {1, 720, 1},        // rounding at .5
        {65535, 1, 65535},  {182, 1, 65520},   {183, 1, 65535},    // held at 65535, never wrapped
    };
    // The streamed length and speed name the failing case, since the table has no case labels.
    for (const Case &c : cases)
        EXPECT_EQ(SlotTime(c.length, c.speed), c.time) << c.length << " m at " << c.speed;
}

TEST(RealCode, FormsOrderAndText) {
    // The 18-digit value lies above 2^53, so getting it back whole through CodeBits shows that the
    // 18-digit form keeps every bit of the integer.
    const int64_t big = 470000000000123456LL;
    double c18 = MakeCode(big, kCodeLength18);
    EXPECT_EQ(CodeBits(c18), big);
    EXPECT_EQ(CodeValue(c18, kCodeLength18), big);
    // A 14-digit code is the plain double of its value.
    EXPECT_EQ(MakeCode(13000000000042LL, kCodeLength14), 13000000000042.0);
    EXPECT_EQ(CodeValue(13000000000042.0, kCodeLength14), 13000000000042LL);

    // 18-digit codes sort as the integers they hold.
    std::vector<int64_t> values = {990000000000000001LL, 1, 130000000000000007LL, 2, 130000000000000006LL};
    std::vector<double> codes;
    for (int64_t v : values) codes.push_back(MakeCode(v, kCodeLength18));
    // CodeOrder must sort the 18-digit codes the same way std::sort orders the int64 values, small
    // values and the 99… dummy value included.
    std::sort(codes.begin(), codes.end(), CodeOrder{kCodeLength18});
    std::sort(values.begin(), values.end());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(CodeBits(codes[i]), values[i]);

    EXPECT_TRUE(IsZeroCode(0.0, kCodeLength14));
    // Negative zero counts as a zero code as well.
    EXPECT_TRUE(IsZeroCode(-0.0, kCodeLength14));
    EXPECT_TRUE(IsZeroCode(MakeCode(0, kCodeLength18), kCodeLength18));
    EXPECT_FALSE(IsZeroCode(MakeCode(1, kCodeLength18), kCodeLength18));

    // Dummy codes are the 99 prefix padded to the code length plus the number. A code without that
    // prefix gives number 0.
    EXPECT_EQ(DummyLinkCode(1, kCodeLength14), 99000000000001.0);
    EXPECT_EQ(CodeBits(DummyLinkCode(3, kCodeLength18)), 990000000000000003LL);
    EXPECT_EQ(DummyLinkNumber(99000000000007.0, kCodeLength14), 7);
    EXPECT_EQ(DummyLinkNumber(13000000000007.0, kCodeLength14), 0);
    EXPECT_EQ(DummyLinkNumber(DummyLinkCode(12, kCodeLength18), kCodeLength18), 12);

    char text[32];
    FormatCode(text, sizeof text, 1300000000042.0, kCodeLength14);
    // The text is zero-padded to the code length: 13 digits become 14 characters, and 16 digits
    // become 18.
    EXPECT_STREQ(text, "01300000000042");
    FormatCode(text, sizeof text, MakeCode(1300000000000042LL, kCodeLength18), kCodeLength18);
    EXPECT_STREQ(text, "001300000000000042");
}

}  // namespace
}  // namespace kvr
