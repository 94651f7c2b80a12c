/*
 * Checks the synchronisation and diagnostic side of GX: draw tokens, waiting for completion,
 * status and performance counters, warnings, raw register writes and the call trace. A test can
 * hold the simulated processor, queue tokens, and then release some of them or lift the hold,
 * which makes pending work observable. The state is global, so the fixture resets it around a
 * test. What the callbacks record is kept in file-level vectors outside that reset, and the tests
 * using them clear them first.
 */
#include "Platform/Console/GX/Pipeline/GXSync.h"
#include "Platform/Console/GX/Pipeline/GXPixel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Resetting on both sides keeps a hold, callback or forced state from reaching the next test, even
// when a check fails halfway.
class GXSyncTest : public ::testing::Test
{
protected:
    void SetUp() override { GXTestResetSync(); }
    void TearDown() override { GXTestResetSync(); }
};

// The callback is a plain function that cannot capture a test's locals, so it records here.
std::vector<u16> s_Reached;
void RecordToken(u16 token)
{
    s_Reached.push_back(token);
}

struct Warning
{
    GXWarningLevel level;
    u32 id;
    // Keeps its own copy of the text, so the record does not depend on how long the caller's
    // pointer stays valid.
    std::string message;
};
std::vector<Warning> s_Warnings;
void RecordWarning(GXWarningLevel level, u32 id, const char* message)
{
    s_Warnings.push_back(Warning{level, id, message});
}
} // namespace

// Without a hold a token is reached at once. Under a hold tokens queue, and GXReadDrawSync keeps
// returning the last one reached.
TEST_F(GXSyncTest, TokensAreReachedInCommandOrder)
{
    s_Reached.clear();
    GXSetDrawSyncCallback(RecordToken);
    GXSetDrawSync(0xDF01);
    EXPECT_EQ(GXReadDrawSync(), 0xDF01);

    GXTestHoldGpu(true);
    GXSetDrawSync(0xDF02);
    GXSetDrawSync(0xDF03);
    GXSetDrawSync(0xDF04);
    EXPECT_EQ(GXReadDrawSync(), 0xDF01);
    EXPECT_EQ(GXTestPendingTokenCount(), 3u);

    EXPECT_EQ(GXTestReleaseGpu(1), 1u);
    EXPECT_EQ(GXReadDrawSync(), 0xDF02);
    // Releasing 5 with two tokens left reaches those two, and the return value is the number
    // actually reached.
    EXPECT_EQ(GXTestReleaseGpu(5), 2u);
    EXPECT_EQ(GXReadDrawSync(), 0xDF04);
    EXPECT_EQ(s_Reached, (std::vector<u16>{0xDF01, 0xDF02, 0xDF03, 0xDF04}));

    // Still held: new tokens wait until the hold is lifted, which reaches them all.
    GXSetDrawSync(0xDF05);
    EXPECT_EQ(GXReadDrawSync(), 0xDF04);
    GXTestHoldGpu(false);
    EXPECT_EQ(GXReadDrawSync(), 0xDF05);
    EXPECT_EQ(GXTestPendingTokenCount(), 0u);
}

// GXDrawDone blocks its caller while the processor is held, so it runs on a second thread and the
// main thread stays free to look at the status and lift the hold.
TEST_F(GXSyncTest, DrawDoneWaitsOnAnotherThreadWhileTheGpuIsHeld)
{
    GXDrawDone(); // not held: returns at once

    GXTestHoldGpu(true);
    GXSetDrawSync(0xDF07);
    // Atomic because the waiter writes it while the main thread reads it.
    std::atomic<bool> done{false};
    std::thread waiter(
        [&done]
        {
            GXDrawDone();
            done = true;
        });
    // The watchdog's view while the main thread waits: the processor has not reached the token and reports busy.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    EXPECT_EQ(GXReadDrawSync(), 0);
    // Both start as TRUE, so the zeros below prove that the call wrote them. Outputs that are not
    // wanted are passed as null.
    BOOL readIdle = TRUE, commandIdle = TRUE;
    GXGetGPStatus(nullptr, nullptr, &readIdle, &commandIdle, nullptr);
    EXPECT_EQ(readIdle, 0);
    EXPECT_EQ(commandIdle, 0);

    // The hold must be lifted before the join, or both threads would wait for ever.
    GXTestHoldGpu(false);
    waiter.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(GXReadDrawSync(), 0xDF07);
    GXGetGPStatus(nullptr, nullptr, &readIdle, &commandIdle, nullptr);
    EXPECT_EQ(readIdle, 1);
    EXPECT_EQ(commandIdle, 1);
}

TEST_F(GXSyncTest, XfRasCountersShowAWorkingOrAForcedState)
{
    u32 a[4], b[4];
    // Movement is judged by reading the four counters twice and comparing the pairs; the absolute
    // values do not matter.
    GXReadXfRasMetric(&a[0], &a[1], &a[2], &a[3]);
    GXReadXfRasMetric(&b[0], &b[1], &b[2], &b[3]);
    // A working processor: transform waits still, raster and clock moving.
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_NE(a[2], b[2]);
    EXPECT_NE(a[3], b[3]);

    // Held back with a token pending, nothing moves.
    GXTestHoldGpu(true);
    GXSetDrawSync(0xDF10);
    GXReadXfRasMetric(&a[0], &a[1], &a[2], &a[3]);
    GXReadXfRasMetric(&b[0], &b[1], &b[2], &b[3]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a[i], b[i]) << i;
    GXTestHoldGpu(false);

    // The forced state replaces the working pattern: counters 0 and 3 move while 1 and 2 stand
    // still, and the status reports read idle but command busy.
    GXTestForceGPState(true, 1, 0, true, false, false, true);
    GXReadXfRasMetric(&a[0], &a[1], &a[2], &a[3]);
    GXReadXfRasMetric(&b[0], &b[1], &b[2], &b[3]);
    EXPECT_NE(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
    EXPECT_EQ(a[2], b[2]);
    EXPECT_NE(a[3], b[3]);
    BOOL readIdle = FALSE, commandIdle = TRUE;
    GXGetGPStatus(nullptr, nullptr, &readIdle, &commandIdle, nullptr);
    EXPECT_EQ(readIdle, 1);
    EXPECT_EQ(commandIdle, 0);
}

// Two counters each show one selected event. The 15 vertices are counted while triangles are
// selected, so they do not appear in c0.
TEST_F(GXSyncTest, MetricsCountSelectedEventsSinceTheirClear)
{
    GXSetGPMetric(GX_PERF0_TRIANGLES, GX_PERF1_TEXELS);
    GXSyncCount(GXSyncCounter_Triangles, 5);
    GXSyncCount(GXSyncCounter_Vertices, 15);
    GXSyncCount(GXSyncCounter_Texels, 7);
    u32 c0 = 0, c1 = 0;
    GXReadGPMetric(&c0, &c1);
    EXPECT_EQ(c0, 5u);
    EXPECT_EQ(c1, 7u);
    GXClearGPMetric();
    EXPECT_EQ(GXReadGP0Metric(), 0u);
    // Reads 3 afterwards and not 18, because the 15 earlier vertices came before the clear. A
    // counter set to none reads zero.
    GXSetGPMetric(GX_PERF0_VERTICES, GX_PERF1_NONE);
    GXSyncCount(GXSyncCounter_Vertices, 3);
    EXPECT_EQ(GXReadGP0Metric(), 3u);
    EXPECT_EQ(GXReadGP1Metric(), 0u);

    GXSyncCount(GXSyncCounter_VCacheMiss, 2);
    // Nonzero start values show that the zeros are really written.
    u32 check = 9, miss = 9, stall = 9;
    GXReadVCacheMetric(&check, &miss, &stall);
    EXPECT_EQ(check, 0u);
    EXPECT_EQ(miss, 2u);
    EXPECT_EQ(stall, 0u);
    GXClearVCacheMetric();
    GXReadVCacheMetric(&check, &miss, &stall);
    EXPECT_EQ(miss, 0u);

    GXSyncCount(GXSyncCounter_MemPE, 4);
    u32 mem[10];
    GXReadMemMetric(&mem[0], &mem[1], &mem[2], &mem[3], &mem[4], &mem[5], &mem[6], &mem[7], &mem[8], &mem[9]);
    // GXSyncCounter_MemPE comes back through the eighth output, index 7.
    EXPECT_EQ(mem[7], 4u);
    GXClearMemMetric();
    GXReadMemMetric(&mem[0], &mem[1], &mem[2], &mem[3], &mem[4], &mem[5], &mem[6], &mem[7], &mem[8], &mem[9]);
    EXPECT_EQ(mem[7], 0u);

    GXSyncCount(GXSyncCounter_Overflow, 2);
    EXPECT_EQ(GXGetOverflowCount(), 2u);
    // Returns the count from before the reset, so reading and clearing take one call.
    EXPECT_EQ(GXResetOverflowCount(), 2u);
    EXPECT_EQ(GXGetOverflowCount(), 0u);
}

// State is passed in explicitly here, but the metrics remain global and are cleared first. The
// first fragment enters the early depth test and fails, giving 1 in and 0 out. The second goes
// through the late test and passes, giving 1 in and 1 out.
TEST_F(GXSyncTest, PixelMetricsCountFragmentsAtBothDepthTests)
{
    std::vector<u32> color(4, 0), depth(4, 0x000010);
    GXEfbView view{color.data(), depth.data(), 4, 1, 4, GXEfbFormat_RGB8_Z24};
    GXPixelState pixel{};
    GXPixelResetState(&pixel);
    GXTevState tev{};
    GXTevResetState(&tev);
    GXFogState fog{};
    GXFogResetState(&fog);
    GXTextureUnits units{};
    GXPixelFragment f{};
    f.z = 0x20; // behind what is stored: fails LEQUAL
    GXClearPixMetric();
    GXPixelProcessFragment(pixel, tev, fog, units, view, f);
    pixel.zCompBeforeTex = 0;
    f.z = 0x08;
    GXPixelProcessFragment(pixel, tev, fog, units, view, f);
    u32 m[6];
    GXReadPixMetric(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5]);
    EXPECT_EQ(m[0], 1u);
    EXPECT_EQ(m[1], 0u);
    EXPECT_EQ(m[2], 1u);
    EXPECT_EQ(m[3], 1u);
}

// Warnings 1, 2 and 4 are dropped: no callback is set, the level is still none, and medium is
// filtered at the severe level. The third record comes from GXLoadTexObj, which reports a null
// object as severe.
TEST_F(GXSyncTest, VerificationLevelFiltersWarnings)
{
    s_Warnings.clear();
    GXSyncWarn(GX_WARN_SEVERE, 1, "no callback yet");
    EXPECT_EQ(GXSetVerifyCallback(RecordWarning), nullptr);
    GXSyncWarn(GX_WARN_SEVERE, 2, "level none");
    GXSetVerifyLevel(GX_WARN_SEVERE);
    GXSyncWarn(GX_WARN_SEVERE, 3, "severe");
    GXSyncWarn(GX_WARN_MEDIUM, 4, "medium filtered");
    GXSetVerifyLevel(GX_WARN_ALL);
    GXSyncWarn(GX_WARN_ALL, 5, "all");
    GXLoadTexObj(nullptr, GX_TEXMAP0);
    // Stops the test here on a wrong count, since the lines below index three entries.
    ASSERT_EQ(s_Warnings.size(), 3u);
    EXPECT_EQ(s_Warnings[0].id, 3u);
    EXPECT_EQ(s_Warnings[0].message, "severe");
    EXPECT_EQ(s_Warnings[1].id, 5u);
    EXPECT_EQ(s_Warnings[2].level, GX_WARN_SEVERE);
    EXPECT_EQ(GXSetVerifyCallback(nullptr), RecordWarning);
}

// The log is shared between threads: one thread writes it and the main thread reads it after the
// join. A BP write keeps its whole 32-bit word as the value, while an XF write also has a separate
// address.
TEST_F(GXSyncTest, RawRegisterWritesFromAnotherThreadKeepTheirOrder)
{
    std::thread other(
        []
        {
            GXWriteRawBPReg(0x2402C004);
            GXWriteRawBPReg(0x23000020);
            GXWriteRawXFReg(0x1006, 0x00084400);
        });
    other.join();
    GXRawRegisterWrite writes[4];
    // The buffer has room for four, but the return value is the number recorded, so the fourth
    // entry is not read.
    ASSERT_EQ(GXTestGetRawRegisterWrites(writes, 4), 3u);
    EXPECT_EQ(writes[0].command, 0x61);
    EXPECT_EQ(writes[0].value, 0x2402C004u);
    EXPECT_EQ(writes[1].value, 0x23000020u);
    EXPECT_EQ(writes[2].command, 0x10);
    EXPECT_EQ(writes[2].address, 0x1006);
    EXPECT_EQ(writes[2].value, 0x00084400u);
}

TEST_F(GXSyncTest, TraceRecordsStateChangingCallsOnlyWhenEnabled)
{
    // Made before tracing is enabled, so it must leave no entry.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    EXPECT_EQ(GXTraceGetCount(), 0u);
    GXTraceEnable(true);
    GXSetZMode(1, GX_LEQUAL, 1);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
    GXSetDrawSync(0xDF00);
    ASSERT_EQ(GXTraceGetCount(), 3u);
    EXPECT_STREQ(GXTraceGetCall(0), "GXSetZMode");
    EXPECT_STREQ(GXTraceGetCall(1), "GXSetTevColorIn");
    EXPECT_STREQ(GXTraceGetCall(2), "GXSetDrawSync");
    // An index equal to the count is past the end and gives null.
    EXPECT_EQ(GXTraceGetCall(3), nullptr);
    GXTraceClear();
    EXPECT_EQ(GXTraceGetCount(), 0u);
}

TEST_F(GXSyncTest, CurrentGraphicsThread)
{
    EXPECT_EQ(GXGetCurrentGXThread(), nullptr);
    // Returns the previous graphics thread, which is null the first time, and makes the calling
    // thread the current one.
    EXPECT_EQ(GXSetCurrentGXThread(), nullptr);
    EXPECT_EQ(GXGetCurrentGXThread(), OSGetCurrentThread());
}
