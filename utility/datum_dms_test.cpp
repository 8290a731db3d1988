// Degrees and the packed degree-minute-second form.
#include <gtest/gtest.h>

#include <cmath>

#include "WEQ40.h"

namespace {

TEST(DatumDms, KnownValuesBothWays) {
    struct Case {
        double degrees, dms;
    };
    const Case cases[] = {
        {35.5, 353000},        {0.0, 0},        {135.0, 1350000}, {139.7, 1394200},
        {35.0 + 1.0 / 60 + 1.5 / 3600, 350101.5}, {-35.5, -357000},  // D is the floor: -36 deg +30'
        {-0.25, -5500},        // -1 deg + 45'
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(WEQ_ConvertDToDms(c.degrees), c.dms, 1e-7) << c.degrees;
        EXPECT_NEAR(WEQ_ConvertDmsToD(c.dms), c.degrees, 1e-12) << c.dms;
    }
}

// Minutes and seconds of a packed value are always below 60, also where the
// seconds come out a hair below 60 and would round up in the packed sum (139.7
// once gave 139 41' 60"), and the way back returns the degrees.
TEST(DatumDms, MinutesAndSecondsStayBelowSixtyAndRoundTrip) {
    for (int sign : {1, -1}) {
        for (int k = 0; k <= 180 * 60 * 10; ++k) {  // every tenth of a minute
            const double degrees = sign * k / 600.0;
            const double dms = WEQ_ConvertDToDms(degrees);
            const double d = std::floor(dms / 10000);
            const double m = std::floor((dms - d * 10000) / 100);
            const double s = dms - d * 10000 - m * 100;
            ASSERT_LT(m, 60) << degrees << " -> " << dms;
            ASSERT_GE(s, 0) << degrees << " -> " << dms;
            ASSERT_LT(s, 60 - 1e-6) << degrees << " -> " << dms;
            ASSERT_NEAR(WEQ_ConvertDmsToD(dms), degrees, 1e-9) << degrees;
        }
    }
    // Just below a whole degree the carry goes into the degrees.
    EXPECT_EQ(WEQ_ConvertDToDms(std::nextafter(36.0, 0.0)), 360000);
    EXPECT_NEAR(WEQ_ConvertDToDms(std::nextafter(-36.0, 0.0)), -360000, 1e-9);
}

}  // namespace
