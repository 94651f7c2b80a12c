/*
 * Checks when the watchdog calls a hang, what it logs and which diagnosis it gives. The fixture
 * replaces real time with a StepClock and sends console lines to s_Log through the debug hook. A
 * test that calls Check() itself has the results when the call returns. A test that starts the
 * watchdog's thread sets the time, lets a check run and waits for the check count before it reads
 * the log. Stop() must come before such a thread is shut down, as it would otherwise stay in its
 * pause.
 */
#include "Tools/Engine/Render/GpuValidate.h"

#include "Platform/Console/GX/GX.h"
#include "Tools/Engine/Foundation/DebugHooks.h"
#include "tests/Support/AssertCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{
/// The watchdog's clock in the test's hands: the time is set by the test, and each pause between
/// two checks blocks until the test lets the next check run.
class StepClock : public GpuValidateThread::Clock
{
public:
    float GetSeconds() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Seconds;
    }
    void Sleep(unsigned int milliseconds) override
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_LastPause = milliseconds;
        // Counted after the check and before the wait, so once WaitForChecks returns, the lines
        // and asserts of that check are already there to read.
        ++m_Checks;
        // One condition variable serves both directions: this wakes a test in WaitForChecks, while
        // Step and Stop wake the thread waiting below. Each side tests its own condition, so a
        // wake-up meant for the other does no harm.
        m_Changed.notify_all();
        // Steps are counted, so a Step() made before the thread gets here is not lost: the wait
        // finds m_Steps at 1 and returns at once.
        m_Changed.wait(lock, [this] { return m_Steps > 0 || m_Stopping; });
        if (m_Steps > 0)
            --m_Steps;
    }

    void SetSeconds(float seconds)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Seconds = seconds;
    }
    /// Returns once `count` checks have run (each is followed by a pause).
    void WaitForChecks(int count)
    {
        // The count runs over the clock's whole life and is not reset, so a test waits for 1, then
        // 2, then 3.
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Checks >= count; });
    }
    void Step()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Steps;
        m_Changed.notify_all();
    }
    /// Every pause ends at once from now on, so the thread can see its shutdown request.
    void Stop()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Nothing sets this back to false. A stopped clock can no longer hold a thread, and a
        // second run needs a new StepClock.
        m_Stopping = true;
        m_Changed.notify_all();
    }
    unsigned int GetLastPause()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_LastPause;
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    float m_Seconds = 0.0f;
    int m_Checks = 0;
    // Pauses that may end but have not been used up yet.
    int m_Steps = 0;
    bool m_Stopping = false;
    unsigned int m_LastPause = 0;
};

// The log lines, from whichever thread writes them.
std::mutex s_LogMutex;
std::vector<std::string> s_Log;

void CaptureLine(const char* pText)
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    s_Log.push_back(pText);
}

// Swaps the lines out under the lock and leaves s_Log empty, so a caller sees just what was
// written since the last call.
std::vector<std::string> TakeLog()
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    std::vector<std::string> lines;
    lines.swap(s_Log);
    return lines;
}

class GpuValidateThreadTest : public AssertCaptureTest
{
protected:
    void SetUp() override
    {
        GXTestResetSync();
        // Drops lines left behind by an earlier test, since s_Log outlives the fixture.
        TakeLog();
        // The hook is global, so the old one is kept and put back in TearDown.
        m_PreviousSend = g_DebugHooks.m_pSendConsoleMessage;
        g_DebugHooks.m_pSendConsoleMessage = &CaptureLine;
        m_pWatchdog = std::make_unique<GpuValidateThread>();
        m_pWatchdog->SetClock(&m_Clock);
    }
    void TearDown() override
    {
        // Comes first: a thread still waiting in Sleep has to be let go before its watchdog is
        // destroyed. The hook is put back after that, so late lines still go to s_Log.
        m_Clock.Stop();
        m_pWatchdog.reset();
        g_DebugHooks.m_pSendConsoleMessage = m_PreviousSend;
        GXTestResetSync();
        AssertCaptureTest::TearDown();
    }

    /// Takes and submits tokens until `token` is the next one.
    void AdvanceTo(unsigned char token)
    {
        // Tokens are bytes that run from 255 on to 0, so the loop reaches whichever value is asked
        // for.
        while (m_pWatchdog->GetNextToken() != token)
            m_pWatchdog->EndValidateGpu(m_pWatchdog->BeginValidateGpu("Earlier"));
    }
    void Scope(const char* pName) { m_pWatchdog->EndValidateGpu(m_pWatchdog->BeginValidateGpu(pName)); }

    StepClock m_Clock;
    std::unique_ptr<GpuValidateThread> m_pWatchdog;
    void (*m_PreviousSend)(const char*) = nullptr;
};

TEST_F(GpuValidateThreadTest, OnlyAScopeOutstandingBeyondFiveSecondsWhileTheMainThreadWaitsIsAHang)
{
    // The scope goes in at 10 s. At 15.5 s it is 5.5 s old and a hang; at 15 s it is exactly 5 s
    // old and not yet one. The rows at 500 s show that age alone is not enough.
    const struct
    {
        const char* name;
        float seconds;
        bool waiting;
        bool reached;
        bool hang;
    } cases[] = {
        {"outstanding 5.5 s", 15.5f, true, false, true},
        {"exactly 5 s", 15.0f, true, false, false},
        {"main thread not waiting", 500.0f, false, false, false},
        {"last token reached", 500.0f, true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both the sync state and the watchdog are renewed, so tokens and held work from one row
        // do not count in the next.
        GXTestResetSync();
        m_pWatchdog = std::make_unique<GpuValidateThread>();
        m_pWatchdog->SetClock(&m_Clock);
        m_Clock.SetSeconds(1.0f);
        m_pWatchdog->OpenTable();
        // Held before the scope is submitted, because its token would otherwise be reached at once
        // and nothing would be outstanding.
        GXTestHoldGpu(true);
        m_Clock.SetSeconds(10.0f);
        Scope("Opaque");
        if (c.reached)
            GXTestReleaseGpu(1);
        m_pWatchdog->SetMainThreadWaiting(c.waiting);
        m_Clock.SetSeconds(c.seconds);
        EXPECT_EQ(c.hang, m_pWatchdog->Check());
        std::vector<std::string> log = TakeLog();
        if (c.hang)
        {
            // One waiting line, two lines for the last tokens reached and one status line.
            ASSERT_EQ(4u, log.size());
            EXPECT_EQ("GpuValidate: Waiting for validation #1: Opaque, 5.500000 seconds\n", log[0]);
            // Nothing reached yet: the word reads 0, so the mark is 0 and entry 255 is named too.
            EXPECT_EQ("GpuValidate: Last successful validation: #0:  | mark 0\n", log[1]);
            EXPECT_EQ("GpuValidate: Last successful validation: #255: \n", log[2]);
            // A GPU held back with work pending moves no counter and is not idle.
            EXPECT_EQ("GP status 001100 --> ", log[3]);
            ExpectAssert("GPU Hang: GP is in unknown state.\n");
        }
        else
            EXPECT_TRUE(log.empty());
        ExpectNoAssert();
        GXTestHoldGpu(false);
    }
}

TEST_F(GpuValidateThreadTest, TokensWrapFromTheReachedOneToTheLastSubmitted)
{
    m_Clock.SetSeconds(1.0f);
    m_pWatchdog->OpenTable();
    // Tokens start at 1, so 1 to 253 are named Earlier and 254 is Reached. The four held scopes
    // then take 255, 0, 1 and 2.
    AdvanceTo(254);
    Scope("Reached");
    GXTestHoldGpu(true);
    const char* const names[] = {"A", "B", "C", "D"};
    for (const char* pName : names)
        Scope(pName);
    ASSERT_EQ(2, m_pWatchdog->GetLastSubmittedToken());
    // The low byte is the token reached, 0xFE = 254. The high byte is the mark, 0xDF = 223, which
    // the log prints in decimal.
    ASSERT_EQ(0xDFFE, GXReadDrawSync());
    m_pWatchdog->SetMainThreadWaiting(true);
    m_Clock.SetSeconds(7.0f);
    EXPECT_TRUE(m_pWatchdog->Check());
    ExpectAssert("GPU Hang: ");
    std::vector<std::string> log = TakeLog();
    ASSERT_EQ(7u, log.size());
    EXPECT_EQ("GpuValidate: Waiting for validation #255: A, 6.000000 seconds\n", log[0]);
    EXPECT_EQ("GpuValidate: Waiting for validation #0: B, 6.000000 seconds\n", log[1]);
    EXPECT_EQ("GpuValidate: Waiting for validation #1: C, 6.000000 seconds\n", log[2]);
    EXPECT_EQ("GpuValidate: Waiting for validation #2: D, 6.000000 seconds\n", log[3]);
    EXPECT_EQ("GpuValidate: Last successful validation: #254: Reached | mark 223\n", log[4]);
    EXPECT_EQ("GpuValidate: Last successful validation: #253: Earlier\n", log[5]);

    // With the processor standing at token 0, the line before it names 255.
    GXTestReleaseGpu(2);
    ASSERT_EQ(0xDF00, GXReadDrawSync());
    EXPECT_TRUE(m_pWatchdog->Check());
    ExpectAssert("GPU Hang: ");
    log = TakeLog();
    // The release let A (255) and B (0) through. C and D still wait, which makes two waiting
    // lines, two reached lines and the status.
    ASSERT_EQ(5u, log.size());
    EXPECT_EQ("GpuValidate: Waiting for validation #1: C, 6.000000 seconds\n", log[0]);
    EXPECT_EQ("GpuValidate: Last successful validation: #0: B | mark 223\n", log[2]);
    EXPECT_EQ("GpuValidate: Last successful validation: #255: A\n", log[3]);
}

TEST_F(GpuValidateThreadTest, ATokenTakenBeforeTheTableIsTimedFromItsCreation)
{
    GXTestHoldGpu(true);
    m_Clock.SetSeconds(1.0f);
    Scope("Untimed");
    m_Clock.SetSeconds(4.0f);
    m_pWatchdog->OpenTable();
    m_pWatchdog->SetMainThreadWaiting(true);
    m_Clock.SetSeconds(9.0f);
    // Measured from the table's creation at 4 s this is exactly 5 s, so no hang. Measured from the
    // scope at 1 s it would be 8 s and would count as one.
    EXPECT_FALSE(m_pWatchdog->Check());
    m_Clock.SetSeconds(9.5f);
    EXPECT_TRUE(m_pWatchdog->Check());
    ExpectAssert("GPU Hang: ");
    // The scope was named before there was a table to hold the name, so the line prints an empty
    // one.
    EXPECT_EQ("GpuValidate: Waiting for validation #1: , 5.500000 seconds\n", TakeLog()[0]);
}

TEST_F(GpuValidateThreadTest, TheDiagnosisFollowsTheStatusTable)
{
    // The status digits can be checked against the columns: the second is commandIdle, the third
    // is 1 while xfWaitOut stands still, the fourth is 1 while xfWaitIn stands still, and the
    // sixth is 1 when rasBusy moves. In the first row only xfWaitIn moves of the two, which gives
    // 1 then 0 in the middle of 111011.
    const struct
    {
        u8 readIdle, commandIdle;
        bool xfWaitInMoves, xfWaitOutMoves, rasBusyMoves, clocksMove;
        const char* status;
        const char* text;
    } cases[] = {
        {1, 1, true, false, true, true, "GP status 111011 --> ", "GP hang due to XF stall bug.\n"},
        {1, 1, false, true, true, true, "GP status 110111 --> ", "GP hang due to unterminated primitive.\n"},
        {1, 0, false, false, false, true, "GP status 101110 --> ", "GP hang due to illegal instruction.\n"},
        {1, 1, false, false, true, true, "GP status 111111 --> ", "GP appears to be not hung (waiting for input).\n"},
        {1, 1, false, false, false, true, "GP status 111110 --> ", "GP is in unknown state.\n"},
        {0, 1, true, false, true, false, "GP status 011001 --> ", "GP is in unknown state.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        GXTestForceGPState(true, c.readIdle, c.commandIdle, c.xfWaitInMoves, c.xfWaitOutMoves, c.rasBusyMoves,
                           c.clocksMove);
        EXPECT_STREQ(c.text, GpuValidateThread::DiagnoseHang());
        std::vector<std::string> log = TakeLog();
        ASSERT_EQ(1u, log.size());
        EXPECT_EQ(c.status, log[0]);
    }
    // Turns the forcing off again, so a later test does not start from the last row.
    GXTestForceGPState(false, 1, 1, false, false, true, true);
}

TEST_F(GpuValidateThreadTest, TheThreadReportsAHeldGpuWhileTheMainThreadWaits)
{
    m_Clock.SetSeconds(2.0f);
    m_pWatchdog->Start(0);
    // The first check runs at once; nothing is outstanding.
    m_Clock.WaitForChecks(1);
    EXPECT_EQ(unsigned(GpuValidateThread::CheckIntervalMs), m_Clock.GetLastPause());
    ASSERT_NE(nullptr, m_pWatchdog->GetTable());

    GXTestHoldGpu(true);
    Scope("Stuck");
    m_pWatchdog->SetMainThreadWaiting(true);
    // The scope went in at 2 s, so it is now 5.5 s old. The time is set before Step(), because the
    // check that Step() lets run reads it straight away.
    m_Clock.SetSeconds(7.5f);
    m_Clock.Step();
    m_Clock.WaitForChecks(2);
    ExpectAssert("GPU Hang: GP is in unknown state.\n");
    std::vector<std::string> log = TakeLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ("GpuValidate: Waiting for validation #1: Stuck, 5.500000 seconds\n", log[0]);

    // Once the processor gets there the report stops.
    GXTestHoldGpu(false);
    m_Clock.Step();
    m_Clock.WaitForChecks(3);
    EXPECT_TRUE(TakeLog().empty());
    ExpectNoAssert();

    m_Clock.Stop();
    m_pWatchdog->Shutdown(true);
    EXPECT_EQ(nullptr, m_pWatchdog->GetTable());
    GXRawRegisterWrite writes[8] = {};
    // One run of the thread leaves six writes in two matching halves. The last three repeat the
    // commands and addresses of the first three: the two 0x61 values keep just their top byte, and
    // the 0x10 value becomes 0.
    ASSERT_EQ(6u, GXTestGetRawRegisterWrites(writes, 8));
    const GXRawRegisterWrite expected[6] = {{0x61, 0, 0x2402C004}, {0x61, 0, 0x23000020}, {0x10, 0x1006, 0x00084400},
                                            {0x61, 0, 0x24000000}, {0x61, 0, 0x23000000}, {0x10, 0x1006, 0}};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].command, writes[i].command);
        EXPECT_EQ(expected[i].address, writes[i].address);
        EXPECT_EQ(expected[i].value, writes[i].value);
    }
}

TEST_F(GpuValidateThreadTest, EachStartOfTheThreadEmptiesTheNamesOfTheTableItKeeps)
{
    m_pWatchdog->Start(0);
    m_Clock.WaitForChecks(1);
    Scope("First run");
    ASSERT_NE(nullptr, m_pWatchdog->GetTable());
    // Kept across the shutdown, after which GetTable() returns null, to show that the next start
    // brings back the same memory.
    const GpuValidate* pTable = m_pWatchdog->GetTable();
    EXPECT_STREQ("First run", pTable[1].pName.load());
    m_Clock.Stop();
    m_pWatchdog->Shutdown(true);
    // Scopes still take and submit tokens while the thread is stopped.
    Scope("Stopped");
    EXPECT_EQ(2, m_pWatchdog->GetLastSubmittedToken());

    // The first clock is stopped for good and has already counted a check, so WaitForChecks(1) on
    // it would return before the new thread had done anything.
    StepClock second;
    m_pWatchdog->SetClock(&second);
    m_pWatchdog->Start(0);
    second.WaitForChecks(1);
    EXPECT_EQ(pTable, m_pWatchdog->GetTable());
    EXPECT_STREQ("", pTable[1].pName.load());
    // Token 2 was taken while the thread was stopped, and its name must not turn up in the table
    // either.
    EXPECT_STREQ("", pTable[2].pName.load());
    second.Stop();
    m_pWatchdog->Shutdown(true);
    // The watchdog lives on until TearDown, while the second clock ends with this test.
    m_pWatchdog->SetClock(&m_Clock);
}
} // namespace
