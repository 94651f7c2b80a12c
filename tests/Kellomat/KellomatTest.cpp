/*
 * Runs KellomatMain in-process against a simulated console whose remotes, arenas and fatal handler
 * the tests control. A test first calls SetRemotes, which resets that console, then adjusts arenas
 * or channels, and only then starts the program, since a later reset would undo the adjustments.
 * Afterwards it checks which channels are still connected, how often they were probed, and what
 * state the heap and the remote library were left in. The cases cover ordinary runs, a remote that
 * refuses to disconnect, and a heap that cannot be created.
 */
#include "Kellomat/Kellomat.h"

#include "Platform/Console/OS.h"
#include "Platform/Console/WPAD.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
// Thrown by the fatal handler so that a panic unwinds back into the test instead of ending the
// process. The text is copied, so it does not depend on how long the handler's pointer stays
// valid.
struct PanicThrown
{
    std::string m_Text;
};

// Each test runs in a process of its own, so the settings may be changed freely.
void SetRemotes(const char* count, const char* stuck)
{
    setenv("VQ_REMOTES", count, 1);
    if (stuck)
        setenv("VQ_REMOTE_STUCK", stuck, 1);
    else
        unsetenv("VQ_REMOTE_STUCK");
    // The variables are set before the resets, so state rebuilt from them sees this test's values.
    WPADTestReset();
    OSTestResetArenas();
}

// What a finished run leaves behind, whatever the remotes were.
void ExpectCleanFinish(u8* mem2Lo, u8* mem2Hi)
{
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_DISABLED);
    EXPECT_EQ(WPADTestGetHeldBytes(), 0u) << "the library's memory went back through MyFree";
    EXPECT_EQ(OSGetMEM2ArenaLo(), mem2Hi) << "the heap owns the whole arena";
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan)
        EXPECT_FALSE(WPADTestIsConnected(chan)) << "channel " << chan;
    // Allocating after the program has returned shows that its heap is still usable, hands out
    // 32-byte aligned blocks and lies between the arena bounds taken before the run.
    u8* block = static_cast<u8*>(MyAlloc(100));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    EXPECT_TRUE(block >= mem2Lo && block + 100 <= mem2Hi) << "the heap lies on MEM2";
    EXPECT_EQ(MyFree(block), 1);
}
} // namespace

TEST(Kellomat, NoRemoteReturnsAfterOneProbingPass)
{
    SetRemotes("0", nullptr);
    // The bounds are read before the run because creating the heap moves the low end up to the
    // high end.
    u8* lo = static_cast<u8*>(OSGetMEM2ArenaLo());
    u8* hi = static_cast<u8*>(OSGetMEM2ArenaHi());
    EXPECT_EQ(KellomatMain(), 0);
    EXPECT_EQ(WPADTestGetProbeCount(), static_cast<u32>(WPAD_MAX_CONTROLLERS));
    ExpectCleanFinish(lo, hi);
}

TEST(Kellomat, ConnectedRemotesAreAllPoweredOff)
{
    const char* counts[] = {"1", "2", "4"};
    for (const char* count : counts)
    {
        SCOPED_TRACE(::testing::Message() << "VQ_REMOTES=" << count);
        // Each turn needs the reset, as the previous run has already claimed the whole arena.
        SetRemotes(count, nullptr);
        u8* lo = static_cast<u8*>(OSGetMEM2ArenaLo());
        u8* hi = static_cast<u8*>(OSGetMEM2ArenaHi());
        EXPECT_EQ(KellomatMain(), 0);
        // Every channel is probed on each pass until the last remote has gone.
        EXPECT_EQ(WPADTestGetProbeCount(), static_cast<u32>(WPAD_MAX_CONTROLLERS * WPAD_TEST_DISCONNECT_PROBES));
        ExpectCleanFinish(lo, hi);
    }
}

// Only channel 3 is connected, with the lower channels empty, so a loop that stopped at the first
// empty channel would fail here.
TEST(Kellomat, RemotesOnLaterChannelsArePoweredOffToo)
{
    SetRemotes("0", nullptr);
    WPADTestSetConnected(WPAD_CHAN3, TRUE);
    EXPECT_EQ(KellomatMain(), 0);
    EXPECT_FALSE(WPADTestIsConnected(WPAD_CHAN3));
}

TEST(KellomatThreaded, StuckRemoteKeepsItProbingUntilReleased)
{
    // Three remotes occupy channels 0 to 2, and the one on channel 1 is stuck. The program has to
    // run on its own thread, because it does not return until that remote is released.
    SetRemotes("3", "1");
    std::atomic<bool> done{false};
    int result = -1;
    std::thread program(
        [&]
        {
            result = KellomatMain();
            done = true;
        });

    // Bounded waits: a program that stops probing or never ends fails the test instead of hanging it.
    const u32 enoughProbes = 50 * WPAD_MAX_CONTROLLERS * WPAD_TEST_DISCONNECT_PROBES;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Watching done as well ends the wait at once if the program returns early, rather than after
    // 20 seconds.
    while (WPADTestGetProbeCount() < enoughProbes && !done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(WPADTestGetProbeCount(), enoughProbes);
    EXPECT_FALSE(done.load()) << "returned while a remote was still connected";
    EXPECT_TRUE(WPADTestIsConnected(WPAD_CHAN1));
    EXPECT_FALSE(WPADTestIsConnected(WPAD_CHAN0));
    EXPECT_FALSE(WPADTestIsConnected(WPAD_CHAN2));

    WPADTestSetStuck(WPAD_CHAN1, FALSE);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(done.load()) << "still probing after the remote was released";
    if (!done)
        WPADTestSetConnected(WPAD_CHAN1, FALSE); // let the thread end so it can be joined
    // result is a plain int written by the thread, so it is read only after the join.
    program.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(WPADTestIsConnected(WPAD_CHAN1));
}

TEST(Kellomat, HeapThatCannotBeMadeStopsWithThePanicMessage)
{
    SetRemotes("2", nullptr);
    // Raising the low end to the high end leaves an empty arena, so there is no room for a heap.
    OSSetMEM2ArenaLo(OSGetMEM2ArenaHi());
    OSTestSetFatalHandler([](const char* msg) { throw PanicThrown{msg}; });
    try
    {
        KellomatMain();
        ADD_FAILURE() << "KellomatMain returned";
    }
    catch (const PanicThrown& panic)
    {
        EXPECT_EQ(panic.m_Text, "MEM2 heap allocation error.\n");
    }
    // The handler is removed before the remaining checks, so it cannot throw out of anything that
    // runs later.
    OSTestSetFatalHandler(nullptr);
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_DISABLED) << "the library was never started";
    // A remote that is still connected shows that the panic came before any powering off.
    EXPECT_TRUE(WPADTestIsConnected(WPAD_CHAN0));
}

TEST(KellomatDeathTest, HeapThatCannotBeMadeEndsTheProgramFatally)
{
    SetRemotes("1", nullptr);
    // Here 16 bytes remain, so the arena is not empty but still too small. No handler is
    // installed, so the fatal path really exits, in the death test's child process. The message is
    // matched as a regular expression, hence the escaped dot.
    OSSetMEM2ArenaLo(static_cast<u8*>(OSGetMEM2ArenaHi()) - 16);
    EXPECT_EXIT(KellomatMain(), ::testing::ExitedWithCode(OS_EXIT_FATAL), "MEM2 heap allocation error\\.\n");
}
