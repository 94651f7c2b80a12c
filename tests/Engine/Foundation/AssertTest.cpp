/*
 * Runs the assertion macros under a fixture that captures their reports, and checks the reported
 * text, how continue and skip answers affect later checks, and the main-thread check.
 */
#include "tests/Support/AssertCapture.h"
#include "tests/Support/FreshProcess.h"

#include "Tools/Engine/Foundation/Assert.h"

namespace
{
int CheckPositive(int value)
{
    VQASSERT(value > 0, "value %d is not positive", value);
    return value;
}
} // namespace

TEST_F(AssertCaptureTest, FailedCheckIsReportedAndExecutionContinues)
{
    EXPECT_EQ(CheckPositive(-3), -3);
    ExpectAssert("value -3 is not positive");
    EXPECT_EQ(CheckPositive(2), 2);
}

TEST_F(AssertCaptureTest, SkipSilencesTheSiteForTheRestOfTheRun)
{
    // Silences its site for the rest of the process: only a process of its own may do that.
    if (!InFreshProcess())
    {
        // The child process runs this same test by its full name, so the string must follow any
        // renaming of the test.
        EXPECT_TRUE(PassesInAFreshProcess("AssertCaptureTest.SkipSilencesTheSiteForTheRestOfTheRun"));
        return;
    }
    m_Asserts.SetAnswer(AssertAction_Skip);
    CheckPositive(0);
    ExpectAssert("value > 0");
    m_Asserts.SetAnswer(AssertAction_Continue);
    CheckPositive(-1);
    ExpectNoAssert();
}

TEST_F(AssertCaptureTest, MainThreadCheckNamesItsCondition)
{
    Thread::SetMainThreadId(Thread::GetCurrentThreadId());
    VQASSERT_MAIN_THREAD();
    ExpectNoAssert();
    // An id of 0 no longer matches this thread, so the check fails.
    Thread::SetMainThreadId(0);
    VQASSERT_MAIN_THREAD();
    ExpectAssert("Thread::IsMainThread()");
}
