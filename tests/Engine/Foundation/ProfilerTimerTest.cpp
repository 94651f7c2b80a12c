/*
 * Exercises scoped timers, whose full names are built from the scopes open around them, as in
 * A\B\C. The fixture switches to a manual clock, so elapsed time is exactly what a test adds, and
 * makes the running thread the main one, because scopes elsewhere get no timer. Timers are kept in
 * a process-wide registry, so tests that check totals rerun in a fresh process and others compare
 * with an earlier sample count.
 */
#include "Tools/Engine/Foundation/ProfilerTimer.h"

#include "tests/Support/AssertCapture.h"
#include "tests/Support/FreshProcess.h"

#include <set>
#include <string>

namespace
{
class ProfilerTimerTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        ProfilerProbes::Instance().Init();
        // Enabling and the main thread id are both preconditions: without either one a scope has a
        // null timer, and the GetTimer()->GetName() calls below would dereference it.
        ProfilerProbes::Instance().SetEnabled(true);
        Thread::SetMainThreadId(Thread::GetCurrentThreadId());
        OSTestSetManualClock(TRUE);
    }
    void TearDown() override
    {
        OSTestSetManualClock(FALSE);
        // The clock mode and the thread id are global, so they are put back before the next test.
        // The base TearDown has to be called by hand because this override replaces it.
        Thread::SetMainThreadId(0);
        AssertCaptureTest::TearDown();
    }

    static std::set<std::string> TimerNames()
    {
        std::set<std::string> names;
        // The cursor is static and may stand anywhere after an earlier walk, so it is rewound
        // first.
        ProfilerTimer::EnumReset();
        while (ProfilerTimer* pTimer = ProfilerTimer::EnumNext())
            names.insert(pTimer->GetName());
        return names;
    }
};

TEST_F(ProfilerTimerTest, NestedScopesFormBackslashPaths)
{
    // Counts and ids start with the process; run whole, earlier tests have made probes.
    if (!InFreshProcess())
    {
        EXPECT_TRUE(PassesInAFreshProcess("ProfilerTimerTest.NestedScopesFormBackslashPaths"));
        return;
    }
    {
        ProfilerTimer_Scope a("A");
        OSTestAdvanceTime(OSMillisecondsToTicks(10));
        {
            ProfilerTimer_Scope b("B");
            OSTestAdvanceTime(OSMillisecondsToTicks(20));
            // Opened after both clock steps, so C gets a sample of zero length while A and B are
            // still running.
            ProfilerTimer_Scope c("C");
            EXPECT_STREQ("A\\B\\C", c.GetTimer()->GetName());
        }
    }
    {
        // The same name outside A is a different timer: the path is just B, with no time from the
        // nested one.
        ProfilerTimer_Scope b("B");
    }
    EXPECT_EQ((std::set<std::string>{"A", "A\\B", "A\\B\\C", "B"}), TimerNames());

    ProfilerTimer* pA = ProfilerTimer::GetTimer("A");
    ProfilerTimer* pAB = ProfilerTimer::GetTimer("A\\B");
    EXPECT_EQ(1u, pA->GetSampleCount());
    // A parent's time includes its children: 10 ms before B opened plus 20 ms inside it. B has
    // only the 20 ms.
    EXPECT_NEAR(0.030f, pA->GetTotalSampleTime(), 1e-6f);
    EXPECT_NEAR(0.020f, pAB->GetTotalSampleTime(), 1e-6f);

    // Reopening the same nesting reuses the timers and adds samples.
    {
        ProfilerTimer_Scope a("A");
        ProfilerTimer_Scope b("B");
    }
    // Still the four paths listed above; only the sample counts grow.
    EXPECT_EQ(4, ProfilerTimer::GetNumTimers());
    EXPECT_EQ(2u, pAB->GetSampleCount());

    // Clears the samples but not the timers, so pAB may still be used.
    ProfilerProbes::Instance().ResetFrame();
    EXPECT_EQ(0u, pAB->GetSampleCount());
}

TEST_F(ProfilerTimerTest, StacklessScopesUseTheirNameAloneAndLeaveTheStack)
{
    // The timer outlives the test: an earlier run in this process may have sampled it.
    const ProfilerTimer* pBefore = ProfilerTimer::GetTimer("Lua");
    const unsigned samplesBefore = pBefore ? pBefore->GetSampleCount() : 0u;
    ProfilerTimer_Scope a("A");
    {
        ProfilerTimer_Scope_Stackless lua("Lua");
        // A is open here, yet the name is not A\Lua. The stackless scope is not a parent either:
        // Inner, opened inside it, becomes A\Inner.
        EXPECT_STREQ("Lua", lua.GetTimer()->GetName());
        ProfilerTimer_Scope inner("Inner");
        EXPECT_STREQ("A\\Inner", inner.GetTimer()->GetName());
    }
    // Read after the block has closed, when the scope has delivered its sample.
    EXPECT_EQ(samplesBefore + 1u, ProfilerTimer::GetTimer("Lua")->GetSampleCount());
}

TEST_F(ProfilerTimerTest, FullNamesAreCutTo511Characters)
{
    // Counts and ids start with the process; run whole, earlier tests have made probes.
    if (!InFreshProcess())
    {
        EXPECT_TRUE(PassesInAFreshProcess("ProfilerTimerTest.FullNamesAreCutTo511Characters"));
        return;
    }
    std::string longName(600, 'x');
    {
        ProfilerTimer_Scope top(longName.c_str());
        EXPECT_EQ(511u, std::string(top.GetTimer()->GetName()).size());
        // The parent's name already fills all 511 characters, so the separator and tail are cut
        // off and the nested scope ends up on the parent's own timer.
        ProfilerTimer_Scope nested("tail");
        EXPECT_EQ(511u, std::string(nested.GetTimer()->GetName()).size());
    }
    EXPECT_EQ(1, ProfilerTimer::GetNumTimers()) << "both cut to the same 511 characters";
}

TEST_F(ProfilerTimerTest, ScopesCreateAndAllocateNothingWhenDisabledOrOffTheMainThread)
{
    // Counts and ids start with the process; run whole, earlier tests have made probes.
    if (!InFreshProcess())
    {
        EXPECT_TRUE(PassesInAFreshProcess("ProfilerTimerTest.ScopesCreateAndAllocateNothingWhenDisabledOrOffTheMainThread"));
        return;
    }
    MemoryManager& manager = MemoryManager::Instance();
    unsigned int mallocs = manager.Counter_GetMallocCount();
    ProfilerProbes::Instance().SetEnabled(false);
    {
        ProfilerTimer_Scope a("A");
        ProfilerTimer_Scope_Stackless s("S");
        EXPECT_EQ(nullptr, a.GetTimer());
        EXPECT_EQ(nullptr, s.GetTimer());
    }
    // Enabled again, so that in the next block only the thread check can refuse the scope.
    ProfilerProbes::Instance().SetEnabled(true);
    Thread::SetMainThreadId(0);
    {
        ProfilerTimer_Scope a("A");
        EXPECT_EQ(nullptr, a.GetTimer());
    }
    EXPECT_EQ(0, ProfilerTimer::GetNumTimers());
    EXPECT_EQ(mallocs, manager.Counter_GetMallocCount());
}
TEST_F(ProfilerTimerTest, ASecondInitKeepsTheProbesAndTheFrameResetClearsTimers)
{
    // SetUp has already called Init, so the call further down is a repeat with a live timer in the
    // registry.
    ProfilerProbes& profiler = ProfilerProbes::Instance();
    ProfilerTimer* pTimer = ProfilerTimer::GetTimer("Kept");
    pTimer->StartSample();
    // OS_TIMER_CLOCK is the number of ticks in a second, so this advances 20 ms.
    OSTestAdvanceTime(OS_TIMER_CLOCK / 50);
    pTimer->MarkSample();
    EXPECT_EQ(1u, pTimer->GetSampleCount());
    profiler.ResetFrame();
    EXPECT_EQ(0u, pTimer->GetSampleCount());

    // The probes made before keep their names and entries.
    profiler.Init();
    EXPECT_EQ(pTimer, ProfilerTimer::GetTimer("Kept"));
    EXPECT_STREQ("Kept", pTimer->GetName());
}
} // namespace
