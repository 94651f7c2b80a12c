/*
 * Runs the remote library through set-up, probing, disconnecting and shutdown, with the remotes
 * described by environment variables instead of hardware. A test first calls SetRemotes, which
 * writes the variables and resets the library, then StartLibrary, which registers the allocator
 * and polls until set-up is done. After that it probes channels and ends with WPADShutdown. The
 * two allocator functions share a list of live blocks, so a test can see whether shutdown returned
 * what init took.
 */
#include "Platform/Console/WPAD.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace
{
// Blocks handed out and not yet given back. TestAlloc adds to it and TestFree removes from it, so
// an empty list after shutdown means that nothing leaked.
std::vector<void*> s_Held;
// While true, TestAlloc answers null, which lets a test play out a failed allocation.
bool s_Refuse = false;

void* TestAlloc(u32 size)
{
    if (s_Refuse)
        return nullptr;
    void* block = std::malloc(size);
    s_Held.push_back(block);
    return block;
}

// Looks the block up before releasing it, so a pointer that did not come from TestAlloc, or one
// freed twice, fails the test instead of reaching std::free. Answers 1 when the block was released
// and 0 when it was unknown.
u8 TestFree(void* block)
{
    for (size_t i = 0; i < s_Held.size(); ++i)
    {
        if (s_Held[i] == block)
        {
            s_Held.erase(s_Held.begin() + static_cast<std::ptrdiff_t>(i));
            std::free(block);
            return 1;
        }
    }
    ADD_FAILURE() << "the library freed a block it was not given";
    return 0;
}

// Each test runs in a process of its own, so the settings may be changed freely.
void SetRemotes(const char* count, const char* stuck)
{
    setenv("VQ_REMOTES", count, 1);
    // A null `stuck` has to remove the variable: skipping the call would leave the value of an
    // earlier SetRemotes in force.
    if (stuck)
        setenv("VQ_REMOTE_STUCK", stuck, 1);
    else
        unsetenv("VQ_REMOTE_STUCK");
    WPADTestReset();
}

void StartLibrary()
{
    // The allocator must be registered before WPADInit, and s_Refuse must be false. Otherwise the
    // status stays disabled and the loop below does not end. The loop needs no delay, because the
    // status calls themselves move set-up forward.
    WPADRegisterAllocator(TestAlloc, TestFree);
    WPADInit();
    while (WPADGetStatus() != WPAD_STATE_SETUP)
    {
    }
}

// Probes the channels in order, so the index in the result is the channel number. Each call adds
// WPAD_MAX_CONTROLLERS probes to the library's count and moves pending disconnects one probe on.
std::vector<s32> ProbeAll()
{
    std::vector<s32> results;
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan)
        results.push_back(WPADProbe(chan, nullptr));
    return results;
}
} // namespace

TEST(WPAD, SetUpFinishesAfterAFewPollsAndShutdownGivesTheMemoryBack)
{
    SetRemotes("1", nullptr);
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_DISABLED);
    WPADRegisterAllocator(TestAlloc, TestFree);
    WPADInit();
    EXPECT_EQ(s_Held.size(), 1u);
    EXPECT_GT(WPADTestGetHeldBytes(), 0u);
    EXPECT_EQ(WPADProbe(WPAD_CHAN0, nullptr), WPAD_ERR_NO_CONTROLLER) << "not set up yet";
    // Set-up is counted in status calls: the first WPAD_TEST_SETUP_POLLS of them answer ENABLING
    // and the next one SETUP. The probe above is not such a poll, or this loop would see SETUP one
    // call early.
    for (int poll = 0; poll < WPAD_TEST_SETUP_POLLS; ++poll)
        EXPECT_EQ(WPADGetStatus(), WPAD_STATE_ENABLING);
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_SETUP);
    // Starts from a value that is not a device type expected here, so the check shows that the
    // probe wrote it.
    u32 type = 0xFF;
    EXPECT_EQ(WPADProbe(WPAD_CHAN0, &type), WPAD_ERR_NONE);
    EXPECT_EQ(type, static_cast<u32>(WPAD_DEV_CORE));

    WPADShutdown();
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_DISABLED);
    EXPECT_TRUE(s_Held.empty());
    EXPECT_EQ(WPADTestGetHeldBytes(), 0u);
    EXPECT_EQ(WPADProbe(WPAD_CHAN0, &type), WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(type, static_cast<u32>(WPAD_DEV_NOT_FOUND));
}

TEST(WPAD, InitWithoutMemoryLeavesTheLibraryDisabled)
{
    SetRemotes("1", nullptr);
    WPADInit();
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_DISABLED) << "no allocator";
    // The second way to fail: an allocator is present but answers null. StartLibrary below then
    // shows that a failed init can be tried again without a reset.
    s_Refuse = true;
    WPADRegisterAllocator(TestAlloc, TestFree);
    WPADInit();
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_DISABLED) << "allocator refused";
    s_Refuse = false;
    StartLibrary();
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_SETUP);
    WPADShutdown();
}

TEST(WPAD, SettingsChooseTheConnectedChannels)
{
    struct Case
    {
        const char* m_Count;
        std::vector<s32> m_Expected;
    };
    const s32 on = WPAD_ERR_NONE;
    const s32 off = WPAD_ERR_NO_CONTROLLER;
    // A count above the four channels is cut to four, so "9" acts as "4". Text that is not a
    // number, such as "two", gives one remote, while "0" really gives none. Remotes fill the
    // channels from 0 upwards.
    const Case cases[] = {
        {"0", {off, off, off, off}}, {"1", {on, off, off, off}}, {"3", {on, on, on, off}},     {"4", {on, on, on, on}},
        {"9", {on, on, on, on}},     {"", {on, off, off, off}},  {"two", {on, off, off, off}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "VQ_REMOTES=" << c.m_Count);
        SetRemotes(c.m_Count, nullptr);
        StartLibrary();
        EXPECT_EQ(ProbeAll(), c.m_Expected);
        WPADShutdown();
    }
}

TEST(WPAD, DisconnectTakesEffectAfterAFewProbes)
{
    SetRemotes("2", nullptr);
    StartLibrary();
    WPADDisconnect(WPAD_CHAN0);
    WPADDisconnect(WPAD_CHAN3); // empty channel
    // A disconnect is only a request. With N for WPAD_TEST_DISCONNECT_PROBES, probes 1 to N - 1 of
    // the channel still find the remote and probe N reports it gone.
    for (int probe = 1; probe < WPAD_TEST_DISCONNECT_PROBES; ++probe)
        EXPECT_EQ(WPADProbe(WPAD_CHAN0, nullptr), WPAD_ERR_NONE) << "probe " << probe;
    EXPECT_EQ(WPADProbe(WPAD_CHAN0, nullptr), WPAD_ERR_NO_CONTROLLER);
    EXPECT_FALSE(WPADTestIsConnected(WPAD_CHAN0));
    EXPECT_EQ(WPADProbe(WPAD_CHAN1, nullptr), WPAD_ERR_NONE) << "only the asked channel goes";
    EXPECT_EQ(WPADProbe(WPAD_CHAN3, nullptr), WPAD_ERR_NO_CONTROLLER);
    // N probes of channel 0 plus one each of channels 1 and 3. WPADTestIsConnected is not counted.
    EXPECT_EQ(WPADTestGetProbeCount(), static_cast<u32>(WPAD_TEST_DISCONNECT_PROBES) + 2);
    WPADShutdown();
}

TEST(WPAD, StuckRemoteStaysUntilReleased)
{
    // Four remotes, of which the one on channel 2 ignores disconnects. In the expected vectors -1
    // is WPAD_ERR_NO_CONTROLLER.
    SetRemotes("4", "2");
    StartLibrary();
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan)
        WPADDisconnect(chan);
    for (int pass = 0; pass < 50; ++pass)
        ProbeAll();
    EXPECT_EQ(ProbeAll(), (std::vector<s32>{-1, -1, WPAD_ERR_NONE, -1}));

    WPADTestSetStuck(WPAD_CHAN2, FALSE);
    // Probes made while the remote was stuck do not count towards the disconnect, so the full
    // number is needed again after the release.
    for (int probe = 1; probe < WPAD_TEST_DISCONNECT_PROBES; ++probe)
        EXPECT_EQ(WPADProbe(WPAD_CHAN2, nullptr), WPAD_ERR_NONE);
    EXPECT_EQ(WPADProbe(WPAD_CHAN2, nullptr), WPAD_ERR_NO_CONTROLLER) << "the pending disconnect went ahead";
    WPADShutdown();
}

TEST(WPAD, TestControlScriptsRemotesAndBadChannelsAreRefused)
{
    SetRemotes("0", nullptr);
    StartLibrary();
    WPADTestSetConnected(WPAD_CHAN1, TRUE);
    EXPECT_EQ(ProbeAll(), (std::vector<s32>{-1, WPAD_ERR_NONE, -1, -1}));
    // Leaves a disconnect pending, then takes the remote away and puts it back, which must clear
    // the request. Twice the usual number of probes is enough for a leftover request to show
    // itself.
    WPADDisconnect(WPAD_CHAN1);
    WPADTestSetConnected(WPAD_CHAN1, FALSE);
    WPADTestSetConnected(WPAD_CHAN1, TRUE);
    for (int probe = 0; probe < 2 * WPAD_TEST_DISCONNECT_PROBES; ++probe)
        EXPECT_EQ(WPADProbe(WPAD_CHAN1, nullptr), WPAD_ERR_NONE) << "a remote put back has no disconnect pending";

    // Just below the range, just past it and far past it.
    const s32 badChannels[] = {-1, WPAD_MAX_CONTROLLERS, 1000};
    for (s32 chan : badChannels)
    {
        SCOPED_TRACE(chan);
        u32 type = 0;
        EXPECT_EQ(WPADProbe(chan, &type), WPAD_ERR_INVALID);
        EXPECT_EQ(type, static_cast<u32>(WPAD_DEV_NOT_FOUND));
        // These two return nothing to check, so the test is that they change nothing: the channel
        // still reads as not connected.
        WPADDisconnect(chan);
        WPADTestSetConnected(chan, TRUE);
        EXPECT_FALSE(WPADTestIsConnected(chan));
    }
    WPADShutdown();
}
