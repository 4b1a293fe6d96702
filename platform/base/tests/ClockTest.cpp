/*
 * Checks that a fixed local time holds for its scope and can be advanced, and that the steady
 * clock's source can be swapped and restored.
 */
#include "platform/base/Clock.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Clock, FixedLocalTimeRoundTripsWithMilliseconds) {
    CLocalDateTime want;
    want.year = 2026;
    want.month = 12;
    want.day = 14;
    want.hour = 16;
    want.minute = 37;
    want.second = 12;
    want.millisecond = 5;
    {
        CScopedFixedClock fixed(want);
        CLocalDateTime got = CClock::LocalNow();
        EXPECT_EQ(got.year, 2026);
        EXPECT_EQ(got.month, 12);
        EXPECT_EQ(got.day, 14);
        EXPECT_EQ(got.hour, 16);
        EXPECT_EQ(got.minute, 37);
        EXPECT_EQ(got.second, 12);
        EXPECT_EQ(got.millisecond, 5);
        // The test sets no weekday in want; the 1 has to match the date.
        EXPECT_EQ(got.dayOfWeek, 1);  // a Monday
        fixed.Advance(std::chrono::milliseconds(1000));
        EXPECT_EQ(CClock::LocalNow().second, 13);
        EXPECT_EQ(CClock::LocalNow().millisecond, 5);
    }
    // The real clock is back.
    EXPECT_GE(CClock::LocalNow().year, 2024);
}

TEST(Clock, SteadyClockMovesForwardAndCanBeReplaced) {
    std::int64_t a = CClock::SteadyMilliseconds();
    // sleep_for waits at least the time asked, so a lower bound is all that can be expected.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(CClock::SteadyMilliseconds() - a, 5);
    CClock::SetSteadySource(
        [] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(42)); });
    EXPECT_EQ(CClock::SteadyMilliseconds(), 42);
    // Null restores the real source; without this, later readings in the process would stay at 42.
    CClock::SetSteadySource(nullptr);
    EXPECT_GE(CClock::SteadyMilliseconds(), a);
}
