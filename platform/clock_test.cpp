/*
 * Checks that a ManualClock's local time follows its ticks over a midnight and a month end, and
 * that real ticks advance across a sleep.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(ManualClock, LocalTimeFollowsTicksAcrossMidnightAndMonthEnd) {
    // SetLocalTime ignores the third field, the day of the week.
    plat::ManualClock clock({2024, 2, 0, 29, 23, 59, 59, 900});
    plat::SetClockForTest(&clock);
    uint64_t t0 = plat::GetTickCount64();
    plat::Sleep(250);
    EXPECT_EQ(plat::GetTickCount64(), t0 + 250);
    SYSTEMTIME st{};
    plat::GetLocalTime(&st);
    EXPECT_EQ(st.wYear, 2024);
    EXPECT_EQ(st.wMonth, 3);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wHour, 0);
    EXPECT_EQ(st.wSecond, 0);
    EXPECT_EQ(st.wMilliseconds, 150);
    EXPECT_EQ(st.wDayOfWeek, 5);  // 1 March 2024 was a Friday
    plat::SetClockForTest(nullptr);
}

TEST(RealClock, TicksAreMonotonic) {
    uint64_t a = plat::GetTickCount64();
    plat::Sleep(5);
    EXPECT_GE(plat::GetTickCount64(), a + 5);
}

}  // namespace
