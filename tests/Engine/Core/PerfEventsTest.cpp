/*
 * Checks which perf events reach the hook, and in what order. Record writes each call into one
 * shared string, "+3 " for a start and "-3 " for an end, which the tests compare whole.
 */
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
        // The hook is global, so it is removed to keep later tests from calling Record.
        PerfSetEventHook(nullptr);
        AssertCaptureTest::TearDown();
    }
};

TEST_F(PerfEventsTest, StartsAndEndsAreReportedAsCalled)
{
    PerfStartEvent(0);
    PerfStartEvent(255);
    PerfEndEvent(255);
    PerfEndEvent(0);
    // Pairing is the graph's: Core reports an unpaired end and a second start without asserting.
    PerfEndEvent(7);
    PerfStartEvent(0);
    PerfStartEvent(0);
    PerfEndEvent(0);
    EXPECT_EQ(s_Reported, "+0 +255 -255 -0 -7 +0 +0 -0 ");
}

TEST_F(PerfEventsTest, ANestedScopeReportsItsStartButLeavesTheOuterEventRunning)
{
    {
        PerfEventScope outer(3);
        {
            PerfEventScope inner(3);
        }
        // No "-3 " yet: the inner scope found event 3 running and leaves its end to the outer one.
        EXPECT_EQ(s_Reported, "+3 +3 ");
    }
    EXPECT_EQ(s_Reported, "+3 +3 -3 ");
}

TEST_F(PerfEventsTest, NumbersOutsideTheMonitorsRangeAssert)
{
    // The first two values lie just outside either end of the range.
    const int numbers[] = {-1, PERF_MAX_EVENTS, 100000};
    for (int number : numbers)
    {
        SCOPED_TRACE(number);
        PerfStartEvent(number);
        ExpectAssert("out of range");
        PerfEndEvent(number);
        ExpectAssert("out of range");
    }
    EXPECT_EQ(s_Reported, "");
}
} // namespace
