/*
 * Checks the sample timer, the millisecond clock and the time scaler. The timer tests run on a
 * manual clock that the test sets and advances itself, so elapsed times are known in advance up to
 * rounding. The fixture switches that clock on before each test and off again afterwards.
 */
#include "Tools/Engine/Foundation/TimeScaler.h"
#include "Tools/Engine/Foundation/Timer.h"

#include "Platform/Console/OS.h"

#include <gtest/gtest.h>

namespace
{
class ManualClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OSTestSetManualClock(TRUE);
        // A start other than zero, about 16 ms, so a timer that did not subtract its own start
        // would show a wrong time.
        OSTestSetTime(1000000);
    }
    void TearDown() override { OSTestSetManualClock(FALSE); }
    // Turns seconds into ticks at 60750000 per second and drops any fraction: 0.5 gives 30375000.
    static void Advance(float seconds) { OSTestAdvanceTime(static_cast<OSTime>(seconds * 60750000.0)); }
};
} // namespace

TEST_F(ManualClockTest, FreshTimerReportsZeroMinAndMax)
{
    Timer timer;
    EXPECT_EQ(Timer::GetFrequency(), 60750000);
    EXPECT_EQ(timer.GetSampleCount(), 0u);
    EXPECT_EQ(timer.GetMinSampleTime(), 0.0f);
    EXPECT_EQ(timer.GetMaxSampleTime(), 0.0f);
    EXPECT_EQ(timer.GetTotalSampleTime(), 0.0f);
}

TEST_F(ManualClockTest, OneMarkSetsEveryStatistic)
{
    Timer timer;
    Advance(0.5f);
    float e = timer.MarkSample();
    EXPECT_FLOAT_EQ(e, 0.5f);
    EXPECT_EQ(timer.GetMinSampleTime(), e);
    EXPECT_EQ(timer.GetMaxSampleTime(), e);
    EXPECT_EQ(timer.GetTotalSampleTime(), e);
    EXPECT_EQ(timer.GetSampleCount(), 1u);
}

TEST_F(ManualClockTest, TestSampleChangesNothing)
{
    Timer timer;
    Advance(0.25f);
    float first = timer.TestSample();
    float second = timer.TestSample();
    EXPECT_FLOAT_EQ(first, 0.25f);
    EXPECT_LE(first, second);
    EXPECT_EQ(timer.GetSampleCount(), 0u);
    Advance(0.25f);
    EXPECT_FLOAT_EQ(timer.TestSample(), 0.5f) << "the sample still runs from the same start";
}

TEST_F(ManualClockTest, MarksPartitionTimeAndTrackMinMax)
{
    Timer timer;
    const float steps[] = {0.1f, 0.4f, 0.2f};
    float sum = 0.0f;
    for (float step : steps)
    {
        Advance(step);
        sum += timer.MarkSample();
    }
    // Compared with a tolerance, since steps such as 0.1 have no exact float value.
    EXPECT_NEAR(sum, 0.7f, 1e-6f);
    EXPECT_NEAR(timer.GetTotalSampleTime(), 0.7f, 1e-6f);
    EXPECT_NEAR(timer.GetMinSampleTime(), 0.1f, 1e-6f);
    EXPECT_NEAR(timer.GetMaxSampleTime(), 0.4f, 1e-6f);
    EXPECT_EQ(timer.GetSampleCount(), 3u);

    timer.Reset();
    EXPECT_EQ(timer.GetSampleCount(), 0u);
    EXPECT_EQ(timer.GetMaxSampleTime(), 0.0f);
}

TEST_F(ManualClockTest, MillisecondClockUsesTheTickCounter)
{
    OSTestSetTime(60750 * 1234);
    EXPECT_EQ(Timer::GetTime(), 1234u);
    // The 32-bit tick counter wraps; so does the millisecond clock.
    OSTestSetTime((1ll << 32) + 60750 * 5);
    // Only the low 32 bits count: 303750 / 60750 = 5. The full 64-bit time would give 70704.
    EXPECT_EQ(Timer::GetTime(), 5u);
}

TEST(TimeScaler, LevelScaleSurvivesTheTick)
{
    TimeScaler scaler;
    EXPECT_EQ(scaler.GetTimeScale(), 1.0f);
    // The second argument is 1 here and 0 below; with either, the scale is still in full effect
    // after a tick.
    scaler.SetTimeScaleValue(0.25f, 1);
    scaler.Tick(0.016f);
    EXPECT_EQ(scaler.GetTimeScale(), 0.25f);
    scaler.SetTimeScaleValue(4.0f, 0);
    scaler.Tick(0.016f);
    EXPECT_EQ(scaler.GetTimeScale(), 4.0f);
}
