/*
 * Checks that the 32-bit millisecond clock wraps to zero cleanly and moves forward over a sleep.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

TEST(Clock, WrapsAtTwoToTheThirtyTwo) {
    // Put the clock 5 ms before the wrap.
    SetMillisecondTimeOffset(0u - GetMillisecondTime() - 5u);
    const std::uint32_t before = GetMillisecondTime();
    EXPECT_GE(before, 0xFFFFFFFFu - 10u);
    SleepMilliseconds(30);
    const std::uint32_t after = GetMillisecondTime();
    EXPECT_LT(after, before); // wrapped
    // Unsigned subtraction wraps as the clock does: from 0xFFFFFFFB to 25 it gives 30.
    const std::uint32_t elapsed = after - before;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 0x80000000u);
    // The offset outlives the test, so it goes back to zero.
    SetMillisecondTimeOffset(0);
}

TEST(Clock, NeverRunsBackwardsAcrossASleep) {
    const std::uint32_t start = GetMillisecondTime();
    SleepMilliseconds(0);
    SleepMilliseconds(2);
    EXPECT_GE(GetMillisecondTime() - start, 2u);
}
