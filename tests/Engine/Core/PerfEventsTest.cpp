#include "Tools/Engine/Core/PerfEvents.h"
#include "tests/Support/AssertCapture.h"

#include <string>

namespace
{
std::string s_Reported;

void Record(int eventNumber, bool started)
{
    s_Reported += (started ? "+" : "-") + std::to_string(eventNumber) + " ";
}

class PerfEventsTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        s_Reported.clear();
        PerfSetEventHook(Record);
    }
    void TearDown() override
    {
        PerfSetEventHook(nullptr);
        AssertCaptureTest::TearDown();
    }
};

TEST_F(PerfEventsTest, StartsAndEndsAreTrackedAndReported)
{
    PerfStartEvent(0);
    PerfStartEvent(255);
    EXPECT_TRUE(PerfIsEventRunning(0));
    EXPECT_TRUE(PerfIsEventRunning(255));
    EXPECT_FALSE(PerfIsEventRunning(1));
    PerfEndEvent(255);
    PerfEndEvent(0);
    EXPECT_FALSE(PerfIsEventRunning(0));
    // An end with no start has nothing to pair with.
    PerfEndEvent(7);
    PerfStartEvent(0);
    PerfEndEvent(0);
    EXPECT_EQ(s_Reported, "+0 +255 -255 -0 +0 -0 ");
}

TEST_F(PerfEventsTest, StartingARunningEventAssertsAndKeepsItRunning)
{
    PerfStartEvent(3);
    PerfStartEvent(3);
    ExpectAssert("Perf: Cannot start the same event again without first ending it! (3)");
    EXPECT_TRUE(PerfIsEventRunning(3));
    {
        // A scope whose start is refused must not end the outer event.
        PerfEventScope inner(3);
        ExpectAssert("Perf: Cannot start the same event again without first ending it! (3)");
    }
    EXPECT_TRUE(PerfIsEventRunning(3));
    PerfEndEvent(3);
    EXPECT_EQ(s_Reported, "+3 -3 ");
}

TEST_F(PerfEventsTest, NumbersOutsideTheMonitorsRangeAssert)
{
    const int numbers[] = {-1, PERF_MAX_EVENTS, 100000};
    for (int number : numbers)
    {
        SCOPED_TRACE(number);
        PerfStartEvent(number);
        ExpectAssert("out of range");
        EXPECT_FALSE(PerfIsEventRunning(number));
        PerfEndEvent(number);
        ExpectAssert("out of range");
    }
    EXPECT_EQ(s_Reported, "");
}
} // namespace
