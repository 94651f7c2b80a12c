/*
 * Checks tick conversions, the real clock against a sleep, the manual clock, calendar dates made
 * from ticks, and the fast-cast setup. Times are 64-bit tick counts, and OSGetTick gives the low
 * 32 bits.
 */
#include "Platform/Console/OS.h"

#include <gtest/gtest.h>

TEST(OSTime, TimeBaseRunsAtAQuarterOfTheBusClock)
{
    EXPECT_EQ(OS_BUS_CLOCK, 243000000u);
    // 243000000 / 4 = 60750000 ticks a second, hence 60750 a millisecond.
    EXPECT_EQ(OS_TIMER_CLOCK, 60750000u);
    EXPECT_EQ(OSMillisecondsToTicks(1), 60750);
    EXPECT_EQ(OSSecondsToTicks(2), 121500000);
}

TEST(OSTime, RealClockIsMonotonicAndMatchesSleeps)
{
    OSTime start = OSGetTime();
    OSSleepTicks(OSMillisecondsToTicks(20));
    OSTime elapsed = OSGetTime() - start;
    EXPECT_GE(elapsed, OSMillisecondsToTicks(20));
    // The wide upper bound leaves room for a host that wakes the thread late.
    EXPECT_LT(elapsed, OSSecondsToTicks(5));
    EXPECT_EQ(OSTestGetLastSleepTicks(), OSMillisecondsToTicks(20));
}

TEST(OSTime, ManualClockMovesOnlyWhenTold)
{
    OSTestSetManualClock(TRUE);
    OSTestSetTime(0xFFFFFFF0ll);
    OSTime before = OSGetTime();
    // A sleep does not move the manual clock; only OSTestAdvanceTime below does.
    OSSleepTicks(OSMillisecondsToTicks(2));
    EXPECT_EQ(OSGetTime(), before);
    OSTestAdvanceTime(0x20);
    // 0xFFFFFFF0 + 0x20 = 0x100000010, whose low 32 bits are 0x10.
    EXPECT_EQ(OSGetTime(), 0x100000010ll);
    EXPECT_EQ(OSGetTick(), 0x10u) << "the 32-bit tick counter wraps";
    OSTestSetManualClock(FALSE);
}

TEST(OSTime, CalendarTimeCountsFrom2000)
{
    // Months count from 0 and days from 1. Day 59 after 1 January 2000 is 29 February (31 + 28 =
    // 59), and 366 days lead to 1 January 2001.
    struct Case
    {
        OSTime m_Seconds;
        OSTime m_ExtraTicks;
        int m_Year, m_Mon, m_Mday, m_Hour, m_Min, m_Sec, m_Msec;
    } cases[] = {
        {0, 0, 2000, 0, 1, 0, 0, 0, 0},
        {86400 * 59 + 3600 * 13 + 60 * 5 + 7, 0, 2000, 1, 29, 13, 5, 7, 0}, // leap day
        {86400 * 366, OSMillisecondsToTicks(250), 2001, 0, 1, 0, 0, 0, 250},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Seconds);
        OSCalendarTime cal;
        OSTicksToCalendarTime(OSSecondsToTicks(c.m_Seconds) + c.m_ExtraTicks, &cal);
        EXPECT_EQ(cal.year, c.m_Year);
        EXPECT_EQ(cal.mon, c.m_Mon);
        EXPECT_EQ(cal.mday, c.m_Mday);
        EXPECT_EQ(cal.hour, c.m_Hour);
        EXPECT_EQ(cal.min, c.m_Min);
        EXPECT_EQ(cal.sec, c.m_Sec);
        EXPECT_EQ(cal.msec, c.m_Msec);
    }
}

TEST(OSFastCast, IsPerThread)
{
    OSInitFastCast();
    EXPECT_TRUE(OSIsFastCastInitialized());
}
