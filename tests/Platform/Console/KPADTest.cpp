/*
 * Starts the remote library on a test clock and checks what it reports as retraces pass, with
 * input coming from a script, from the host's controls or from neither. Tests usually call Start,
 * step the clock with VITestAdvanceRetrace, then look at the samples from Read or at the callbacks
 * gathered in s_Calls. Input and callbacks move only with the clock, so the order of changing
 * input, advancing and reading decides what a test sees. The WPADScript tests need no clock and
 * run the script parser alone, on good text and on bad.
 */
#include "Platform/Console/KPAD.h"
#include "Platform/Console/GX/VI.h"
#include "Platform/Console/WPADScript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// With TestFree, the allocator handed to the library before KPADInitEx; both pass straight through
// to the C library's heap.
void* TestAlloc(u32 size)
{
    return std::malloc(size);
}

u8 TestFree(void* block)
{
    std::free(block);
    return 1;
}

// One callback as it arrived. Connect and extension callbacks share one list, so a test can check
// their order among each other.
struct Call
{
    s32 m_Channel;
    s32 m_Result;
    bool m_OnOtherThread;
};
// Filled on the library's thread. The tests look at it after the call that advances the retrace
// has returned, when the callbacks due at that retrace have already run.
std::vector<Call> s_Calls;
// Set by Start on the thread that runs the test, so a callback can tell whether it was called from
// another one.
std::thread::id s_MainThread;

void OnConnect(s32 chan, s32 result)
{
    s_Calls.push_back(Call{chan, result, std::this_thread::get_id() != s_MainThread});
}

void OnExtension(s32 chan, s32 type)
{
    // The 1000 keeps device types apart from connect results in the shared list: type
    // WPAD_DEV_FREESTYLE is recorded as 1000 + WPAD_DEV_FREESTYLE.
    s_Calls.push_back(Call{chan, 1000 + type, std::this_thread::get_id() != s_MainThread});
}

// Each test runs in a process of its own: the library starts once, on the retrace clock.
void Start(const char* remotes, const char* script)
{
    // The settings, the resets and the script all come before KPADInitEx, so the library starts
    // with them in place.
    setenv("VQ_REMOTES", remotes, 1);
    unsetenv("VQ_INPUT");
    s_MainThread = std::this_thread::get_id();
    VITestReset();
    WPADTestReset();
    if (script)
    {
        char error[256] = {};
        ASSERT_TRUE(WPADTestLoadScript(script, error, sizeof(error))) << error;
    }
    WPADRegisterAllocator(TestAlloc, TestFree);
    KPADInitEx(nullptr, 0);
    // No retrace is needed here, as the polls themselves carry the set-up forward;
    // SetUpCanBeDelayed counts them.
    while (WPADGetStatus() != WPAD_STATE_SETUP)
    {
    }
    // What an earlier test's callbacks recorded is not this test's.
    s_Calls.clear();
}

// Takes the waiting samples of one channel, newest first. Room for 16 is enough, as no more than
// that are kept, and the vector is cut down to the number returned, so it is empty when nothing
// waits.
std::vector<KPADStatus> Read(s32 chan)
{
    std::vector<KPADStatus> samples(16);
    s32 result = 1;
    s32 n = KPADReadEx(chan, samples.data(), 16, &result);
    samples.resize(static_cast<size_t>(n));
    return samples;
}
} // namespace

TEST(KPAD, ScriptedLinesRepeatAndPressesFollowFromTheButtonsHeld)
{
    // A script line gives a frame, a channel, the buttons held and optional values, and it stays
    // in force until a later line for the channel. A lone dash means no buttons.
    Start("1", "0 0 a acc=0,0,1\n"
               "2 0 a+b ptr=0.5,-0.5\n"
               "4 0 - \n");
    std::vector<u32> hold, trig, release;
    for (int frame = 1; frame <= 5; ++frame)
    {
        // One retrace for each read gives exactly one sample, so the index in the three lists is
        // the frame less one.
        VITestAdvanceRetrace(1);
        std::vector<KPADStatus> samples = Read(WPAD_CHAN0);
        ASSERT_EQ(samples.size(), 1u) << "frame " << frame;
        hold.push_back(samples[0].hold);
        trig.push_back(samples[0].trig);
        release.push_back(samples[0].release);
        // Frame 1 still repeats the line of frame 0. The acceleration 0,0,1 has length 1, which is
        // acc_value, and with no ptr on the line the pointer is not valid.
        if (frame == 1)
        {
            EXPECT_FLOAT_EQ(samples[0].acc.z, 1.0f);
            EXPECT_FLOAT_EQ(samples[0].acc_value, 1.0f);
            EXPECT_EQ(samples[0].dpd_valid_fg, 0);
        }
        if (frame == 2)
        {
            EXPECT_EQ(samples[0].dpd_valid_fg, 2);
            EXPECT_FLOAT_EQ(samples[0].pos.x, 0.5f);
            EXPECT_FLOAT_EQ(samples[0].acc.y, -1.0f) << "a line leaves out acc: the idle value";
        }
    }
    // Retrace 1 is frame 1 of the script (the library started at retrace 0).
    const u32 A = WPAD_BUTTON_A, B = WPAD_BUTTON_B;
    // Frame 1 comes from the line of frame 0, frames 2 and 3 from the line of frame 2, and frames
    // 4 and 5 from the dash.
    EXPECT_EQ(hold, (std::vector<u32>{A, A | B, A | B, 0, 0}));
    // A press is a button held now that was not held in the sample before. Frame 2 holds A and B
    // after A alone, so only B is new. Releases are the reverse: frame 4 lets go of both.
    EXPECT_EQ(trig, (std::vector<u32>{A, B, 0, 0, 0}));
    EXPECT_EQ(release, (std::vector<u32>{0, 0, 0, A | B, 0}));
}

TEST(KPAD, WithCountFromSetTheScriptWaitsForTheHostsStartAndCountsFromIt)
{
    setenv("VQ_COUNT_FROM", "SampleLevel", 1);
    Start("1", "0 0 a\n"
               "2 0 -\n");
    // Start has taken the setting in by now, as the script still waits for the host below.
    // Unsetting it keeps it from other tests.
    unsetenv("VQ_COUNT_FROM");
    std::vector<u32> hold;
    for (int retrace = 0; retrace < 6; ++retrace)
    {
        // Three retraces have passed without a start, and the next one becomes frame 1 of the
        // script.
        if (retrace == 3)
        {
            WPADHostStartScript();
            // A second start (another package of the name loading) does not move the script's frames.
            WPADHostStartScript();
        }
        VITestAdvanceRetrace(1);
        std::vector<KPADStatus> samples = Read(WPAD_CHAN0);
        ASSERT_EQ(samples.size(), 1u) << "retrace " << retrace;
        hold.push_back(samples[0].hold);
    }
    // Three idle retraces, then the script's frames 1 to 3: A held until frame 2 lets it go.
    const u32 A = WPAD_BUTTON_A;
    EXPECT_EQ(hold, (std::vector<u32>{0, 0, 0, A, 0, 0}));
}

TEST(KPAD, AtMostSixteenSamplesWaitNewestFirst)
{
    Start("1", "0 0 -\n10 0 a\n");
    // Of twenty unread samples the oldest four are dropped, which leaves retraces 20 down to 5.
    // samples[i] is then retrace 20 - i: samples[10] is retrace 10, where A goes down, and
    // samples[15] is retrace 5, before the press.
    VITestAdvanceRetrace(20);
    std::vector<KPADStatus> samples = Read(WPAD_CHAN0);
    ASSERT_EQ(samples.size(), 16u);
    EXPECT_EQ(samples[0].hold, static_cast<u32>(WPAD_BUTTON_A)) << "newest first";
    EXPECT_EQ(samples[10].trig, static_cast<u32>(WPAD_BUTTON_A)) << "retrace 10, eleventh from the newest";
    EXPECT_EQ(samples[15].hold, 0u);
    EXPECT_TRUE(Read(WPAD_CHAN0).empty()) << "a read takes them all";
    // VQ_REMOTES is 1, so channel 1 has no remote. The read returns no samples and gives the
    // reason through result.
    s32 result = 0;
    KPADStatus sample;
    EXPECT_EQ(KPADReadEx(WPAD_CHAN1, &sample, 1, &result), 0);
    EXPECT_EQ(result, WPAD_ERR_NO_CONTROLLER);
}

TEST(KPAD, CallbacksComeFromTheLibrarysThreadBeforeTheRetraceWaitReturns)
{
    // The retraces below are counted against these frames: the wait reaches 1, the advance by six
    // reaches 7 and the last one reaches 8.
    Start("1", "3 0 disconnect\n5 0 extension nunchuk\n6 0 connect\n8 0 extension 251\n");
    KPADSetConnectCallback(WPAD_CHAN0, OnConnect);
    WPADSetExtensionCallback(WPAD_CHAN0, OnExtension);
    EXPECT_TRUE(s_Calls.empty()) << "only at a retrace";
    VIWaitForRetrace();
    ASSERT_EQ(s_Calls.size(), 1u) << "the remote already connected is announced";
    EXPECT_EQ(s_Calls[0].m_Result, WPAD_ERR_NONE);
    EXPECT_TRUE(s_Calls[0].m_OnOtherThread);
    // Retraces 2 to 7 cover the disconnect at 3, the extension at 5 and the connect at 6. Two
    // callbacks come of the three events.
    VITestAdvanceRetrace(6);
    ASSERT_EQ(s_Calls.size(), 3u);
    EXPECT_EQ(s_Calls[1].m_Result, WPAD_ERR_NO_CONTROLLER);
    EXPECT_EQ(s_Calls[2].m_Result, WPAD_ERR_NONE) << "the extension changed while unplugged: no callback";
    u32 type = 0;
    // The type set while the remote was unplugged was kept, although no callback told of it.
    EXPECT_EQ(WPADProbe(WPAD_CHAN0, &type), WPAD_ERR_NONE);
    EXPECT_EQ(type, static_cast<u32>(WPAD_DEV_FREESTYLE));
    VITestAdvanceRetrace(1);
    ASSERT_EQ(s_Calls.size(), 4u);
    // The script's type 251 reaches the callback as WPAD_DEV_FUTURE.
    EXPECT_EQ(s_Calls[3].m_Result, 1000 + WPAD_DEV_FUTURE);
    // The library's own count agrees with the list.
    EXPECT_EQ(WPADTestGetDeliveredCallbacks(), 4u);
}

TEST(KPAD, DisconnectFinishesAtTheNextRetraceAndIsReported)
{
    Start("2", nullptr);
    KPADSetConnectCallback(WPAD_CHAN1, OnConnect);
    // The first retrace announces the remote that was connected from the start. That call is
    // cleared away, so the one counted below belongs to the disconnect.
    VITestAdvanceRetrace(1);
    s_Calls.clear();
    // This only asks for the disconnect. The remote still counts as connected until the next
    // retrace.
    WPADDisconnect(WPAD_CHAN1);
    EXPECT_TRUE(WPADTestIsConnected(WPAD_CHAN1));
    VITestAdvanceRetrace(1);
    EXPECT_FALSE(WPADTestIsConnected(WPAD_CHAN1));
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_EQ(s_Calls[0].m_Channel, WPAD_CHAN1);
    EXPECT_EQ(s_Calls[0].m_Result, WPAD_ERR_NO_CONTROLLER);
}

namespace
{
// Starts at a value the test does not expect, so WPAD_ERR_NONE shows that OnInfo has run.
s32 s_InfoResult = 99;
void OnInfo(s32, s32 result)
{
    s_InfoResult = result;
}
} // namespace

TEST(KPAD, StatusPollsReportTheBatteryAndCanBeRefused)
{
    Start("1", "2 0 lowbattery\n");
    WPADInfo info = {};
    // The poll is accepted at once but answered at the next retrace, so info has to stay alive
    // until then.
    EXPECT_EQ(WPADGetInfoAsync(WPAD_CHAN0, &info, OnInfo), WPAD_ERR_NONE);
    VITestAdvanceRetrace(1);
    EXPECT_EQ(s_InfoResult, WPAD_ERR_NONE);
    EXPECT_FALSE(info.lowBat);
    // Brings the clock to retrace 2, where the script lowers the battery. The first poll was
    // answered at retrace 1 and still saw a good one.
    VITestAdvanceRetrace(1);
    EXPECT_EQ(WPADGetInfoAsync(WPAD_CHAN0, &info, OnInfo), WPAD_ERR_NONE);
    VITestAdvanceRetrace(1);
    EXPECT_TRUE(info.lowBat);
    EXPECT_LE(info.battery, 1);
    WPADTestSetRefusePolls(TRUE);
    EXPECT_NE(WPADGetInfoAsync(WPAD_CHAN0, &info, OnInfo), WPAD_ERR_NONE);
    // Channel 1 has no remote, yet the answer is busy: the refusal is decided before the
    // connection is looked at.
    EXPECT_EQ(WPADGetInfoAsync(WPAD_CHAN1, &info, OnInfo), WPAD_ERR_BUSY);
}

TEST(KPAD, TheRecorderKeepsControlCallsInOrder)
{
    Start("1", nullptr);
    // Drops what was recorded during the start, so the indexes below begin at the first call made
    // here.
    WPADTestClearCalls();
    WPADControlDpd(WPAD_CHAN0, 3, nullptr);
    WPADSetDataFormat(WPAD_CHAN0, 2);
    KPADSetPosParam(WPAD_CHAN0, 0.0f, 1.0f);
    KPADDisableDPD(WPAD_CHAN0);
    ASSERT_EQ(WPADTestGetCallCount(), 4u);
    // A recorded call is its name, the channel and the plain arguments, with floats to two
    // decimals. The callback argument is left out.
    EXPECT_STREQ(WPADTestGetCall(0), "WPADControlDpd 0 3");
    EXPECT_STREQ(WPADTestGetCall(1), "WPADSetDataFormat 0 2");
    EXPECT_STREQ(WPADTestGetCall(2), "KPADSetPosParam 0 0.00 1.00");
    EXPECT_STREQ(WPADTestGetCall(3), "KPADDisableDPD 0");
    // KPADDisableDPD does not undo WPADControlDpd, so the pointer is still reported as enabled
    // after both calls.
    EXPECT_TRUE(WPADIsDpdEnabled(WPAD_CHAN0));
    EXPECT_EQ(WPADGetDataFormat(WPAD_CHAN0), 2u);
}

TEST(KPAD, TheTabletsRawSampleIsBigEndian)
{
    Start("1", "0 0 extension tablet\n2 0 n_c pen=1900,100,700\n");
    WPADSetDataFormat(WPAD_CHAN0, 20);
    VITestAdvanceRetrace(2);
    // Taking the samples does not take the raw ones with them: both can still be fetched below,
    // newest first, so raw[0] is frame 2 and raw[1] is frame 1.
    ASSERT_EQ(Read(WPAD_CHAN0).size(), 2u);
    KPADUnifiedWpadStatus raw[2];
    KPADGetUnifiedWpadStatus(WPAD_CHAN0, raw, 2);
    const u8* u = raw[0].u;
    EXPECT_EQ(raw[0].fmt, 20);
    EXPECT_EQ(u[WPAD_RAW_DEV], WPAD_DEV_TABLET);
    // The high byte comes first, so the bytes are joined by hand and the test does not depend on
    // the machine's byte order. A pen x of 1900 is 0x076C, stored as 07 then 6C.
    EXPECT_EQ((u[WPAD_RAW_BUTTON] << 8) | u[WPAD_RAW_BUTTON + 1], WPAD_BUTTON_C);
    EXPECT_EQ((u[WPAD_RAW_TABLET_X] << 8) | u[WPAD_RAW_TABLET_X + 1], 1900);
    EXPECT_EQ((u[WPAD_RAW_TABLET_Y] << 8) | u[WPAD_RAW_TABLET_Y + 1], 100);
    EXPECT_EQ((u[WPAD_RAW_TABLET_PRESSURE] << 8) | u[WPAD_RAW_TABLET_PRESSURE + 1], 700);
    EXPECT_EQ((raw[1].u[WPAD_RAW_TABLET_X] << 8) | raw[1].u[WPAD_RAW_TABLET_X + 1], WPAD_RAW_PEN_OUT)
        << "frame 1: the pen out of range";
}

TEST(WPADScript, GoodLinesParse)
{
    const char* text = "# a comment\n"
                       "\n"
                       "5 1 cl_a+cl_dp_right lstick=0.5,-1 rstick=0,1 trig=1,0.25\n"
                       "  2 0   a+n_z   ptr=none nacc=1,2,3 stick=-1,1 err=-2\r\n"
                       "3 3 extension 29\n"
                       "3 2 pen=0,65535,512 -\n";
    std::vector<WPADScriptLine> lines;
    std::string error;
    // The pen line puts a key before the buttons: refused; the rest is checked without it.
    EXPECT_FALSE(WPADParseScript(text, std::strlen(text), "in.txt", &lines, &error));
    // Comments and blank lines count towards the line number, which makes the pen line the sixth.
    EXPECT_EQ(error, "in.txt:6: unknown button \"pen=0,65535,512\"");
    // Also covers what the parser puts up with: leading and repeated spaces, a carriage return
    // before the newline, a comment after an event and a last line without a newline.
    const char* good = "# a comment\n"
                       "\n"
                       "5 1 cl_a+cl_dp_right lstick=0.5,-1 rstick=0,1 trig=1,0.25\n"
                       "  2 0   a+n_z   ptr=none nacc=1,2,3 stick=-1,1 err=-2\r\n"
                       "3 3 extension 29 # the tablet\n"
                       "2 2 - pen=0,65535,512";
    ASSERT_TRUE(WPADParseScript(good, std::strlen(good), "in.txt", &lines, &error)) << error;
    // Six lines of text give four entries, as the comment and the blank line leave none. In frame
    // order they are channel 0 and channel 2 at frame 2, channel 3 at frame 3 and channel 1 at
    // frame 5.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].m_Frame, 2u) << "sorted by frame, file order within a frame";
    EXPECT_EQ(lines[0].m_Hold, static_cast<u32>(WPAD_BUTTON_A | WPAD_BUTTON_Z));
    EXPECT_EQ(lines[0].m_Error, -2);
    EXPECT_FLOAT_EQ(lines[0].m_NunchukAcc[2], 3.0f);
    EXPECT_EQ(lines[1].m_Channel, 2);
    EXPECT_EQ(lines[1].m_Pen[1], 65535);
    EXPECT_EQ(lines[2].m_Kind, WPADScriptKind_Extension);
    // A type may be given as a number as well as a name: 29 is the tablet.
    EXPECT_EQ(lines[2].m_DevType, static_cast<u32>(WPAD_DEV_TABLET));
    // Buttons with the cl_ prefix go into a field of their own, apart from m_Hold.
    EXPECT_EQ(lines[3].m_ClassicHold, static_cast<u32>(WPAD_CL_BUTTON_A | WPAD_CL_BUTTON_RIGHT));
    EXPECT_FLOAT_EQ(lines[3].m_Triggers[1], 0.25f);
}

TEST(WPADScript, BadLinesNameTheFileAndLine)
{
    struct Case
    {
        const char* m_pLine;
        const char* m_pError;
    };
    // Several values lie just past a limit: channel 4 where 3 is the last, frame 4294967296 where
    // 32 bits end at 4294967295, pen pressure 65536 and type 256. The message quotes the whole
    // value of a key, not just the number at fault.
    const Case cases[] = {
        {"0 4 a", "f:2: bad channel \"4\" (0 to 3)"},
        {"-1 0 a", "f:2: bad frame \"-1\""},
        {"4294967296 0 a", "f:2: bad frame \"4294967296\""},
        {"0 0", "f:2: expected FRAME CHANNEL BUTTONS or an event"},
        {"0 0 a+x", "f:2: unknown button \"x\""},
        {"0 0 a+", "f:2: unknown button \"\""},
        {"0 0 cl_lt", "f:2: unknown button \"cl_lt\""},
        {"0 0 a ptr=2,0", "f:2: bad value for ptr: \"2,0\""},
        {"0 0 a ptr=0", "f:2: bad value for ptr: \"0\""},
        {"0 0 a acc=nan,0,0", "f:2: bad value for acc: \"nan,0,0\""},
        {"0 0 a trig=-0.5,0", "f:2: bad value for trig: \"-0.5,0\""},
        {"0 0 a pen=1,2,65536", "f:2: bad value for pen: \"1,2,65536\""},
        {"0 0 a err=-5", "f:2: bad value for err: \"-5\""},
        {"0 0 a speed=1", "f:2: unknown key \"speed\""},
        {"0 0 a acc", "f:2: expected key=value, got \"acc\""},
        {"0 0 connect now", "f:2: connect takes no arguments"},
        {"0 0 extension", "f:2: expected extension TYPE"},
        {"0 0 extension 256", "f:2: bad extension type \"256\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_pLine);
        std::string text = std::string("0 0 -\n") + c.m_pLine + "\n1 0 a\n";
        std::vector<WPADScriptLine> lines;
        std::string error;
        EXPECT_FALSE(WPADParseScript(text.data(), text.size(), "f", &lines, &error));
        EXPECT_EQ(error, c.m_pError);
        EXPECT_TRUE(lines.empty());
    }
    const char withNul[] = "0 0 a\n0 0\0 b\n";
    std::vector<WPADScriptLine> lines;
    std::string error;
    EXPECT_FALSE(WPADParseScript(withNul, sizeof(withNul) - 1, "f", &lines, &error));
    EXPECT_EQ(error, "f:2: a NUL byte in the line");
}

TEST(KPAD, SetUpCanBeDelayed)
{
    setenv("VQ_REMOTES", "1", 1);
    VITestReset();
    WPADTestReset();
    WPADTestSetSetupPolls(40);
    WPADRegisterAllocator(TestAlloc, TestFree);
    KPADInitEx(nullptr, 0);
    // Start is not used here, as its loop would swallow these polls. The first 40 still see the
    // set-up under way and the 41st finds it done.
    for (int poll = 0; poll < 40; ++poll)
        ASSERT_EQ(WPADGetStatus(), WPAD_STATE_ENABLING) << poll;
    EXPECT_EQ(WPADGetStatus(), WPAD_STATE_SETUP);
}

namespace
{
// What the host's controls report, one entry for each channel. Tests change it between retraces,
// and the change shows from the next retrace on.
WPADHostRemote s_Host[WPAD_MAX_CONTROLLERS];

void HostInput(WPADHostRemote pRemotes[WPAD_MAX_CONTROLLERS])
{
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan)
        pRemotes[chan] = s_Host[chan];
}

// The host's controls stay hooked in only for the test that set them.
struct HostInputScope
{
    HostInputScope() { WPADHostSetInput(HostInput); }
    ~HostInputScope()
    {
        // Unhooked first and reset afterwards, so the next test finds no hook and default
        // controls.
        WPADHostSetInput(nullptr);
        for (WPADHostRemote& remote : s_Host)
            remote = WPADHostRemote();
    }
};
} // namespace

TEST(KPAD, TheHostsControlsPlugRemotesInAndOut)
{
    Start("1", nullptr);
    HostInputScope scope;
    WPADSetExtensionCallback(WPAD_CHAN0, OnExtension);
    KPADSetConnectCallback(WPAD_CHAN1, OnConnect);
    s_Host[0].m_Connected = true;
    s_Host[0].m_DevType = WPAD_DEV_FREESTYLE;
    s_Host[1].m_Connected = true;
    s_Host[1].m_DevType = WPAD_DEV_FREESTYLE;
    // Set before the remote first connects, so its very first sample already carries the stick.
    s_Host[1].m_Line.m_Stick[0] = 0.5f;
    VITestAdvanceRetrace(1);
    // Both changes arrive at the same retrace, channel 0 first. Channel 0 was connected from the
    // start, so only its extension is news.
    ASSERT_EQ(s_Calls.size(), 2u);
    EXPECT_EQ(s_Calls[0].m_Channel, WPAD_CHAN0);
    EXPECT_EQ(s_Calls[0].m_Result, 1000 + WPAD_DEV_FREESTYLE) << "the keyboard's remote gets its Nunchuk";
    EXPECT_EQ(s_Calls[1].m_Channel, WPAD_CHAN1);
    EXPECT_EQ(s_Calls[1].m_Result, WPAD_ERR_NONE) << "a controller plugged in connects the next remote";
    std::vector<KPADStatus> samples = Read(WPAD_CHAN1);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_FLOAT_EQ(samples[0].ex_status.fs.stick.x, 0.5f);

    s_Host[1].m_Connected = false;
    VITestAdvanceRetrace(1);
    ASSERT_EQ(s_Calls.size(), 3u);
    EXPECT_EQ(s_Calls[2].m_Result, WPAD_ERR_NO_CONTROLLER) << "pulled out: disconnected";
    EXPECT_FALSE(WPADTestIsConnected(WPAD_CHAN1));
    EXPECT_TRUE(WPADTestIsConnected(WPAD_CHAN0));
}

TEST(KPAD, APressWhileTheGameIsSlowShowsInTheNextSampleItReads)
{
    Start("1", nullptr);
    HostInputScope scope;
    s_Host[0].m_Connected = true;
    VITestAdvanceRetrace(1);
    // Empties the queue, so the next read covers just the retraces that follow.
    Read(WPAD_CHAN0);
    const u32 A = WPAD_BUTTON_A, B = WPAD_BUTTON_B;
    // A tapped, then B pressed and held, all between two reads of a slow game.
    s_Host[0].m_Line.m_Hold = A;
    VITestAdvanceRetrace(1);
    s_Host[0].m_Line.m_Hold = 0;
    VITestAdvanceRetrace(2);
    s_Host[0].m_Line.m_Hold = B;
    VITestAdvanceRetrace(3);
    std::vector<KPADStatus> samples = Read(WPAD_CHAN0);
    // One retrace with A, two with nothing and three with B make six samples.
    ASSERT_EQ(samples.size(), 6u);
    // At the newest retrace only B is down. The tap of A is added to that sample, as a game that
    // looks at samples[0] alone would miss it.
    EXPECT_EQ(samples[0].hold, A | B);
    EXPECT_EQ(samples[0].trig, A | B) << "the newest sample holds every press since the last read";
    EXPECT_EQ(samples[0].release, 0u);

    s_Host[0].m_Line.m_Hold = 0;
    VITestAdvanceRetrace(1);
    samples = Read(WPAD_CHAN0);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].hold, 0u);
    EXPECT_EQ(samples[0].trig, 0u);
    // A was let go long before, but since the last read showed it as held, its release is reported
    // now, along with B's.
    EXPECT_EQ(samples[0].release, A | B);
}

TEST(KPAD, AControllerTheGamePowersOffWakesWithAButton)
{
    Start("1", nullptr);
    HostInputScope scope;
    s_Host[0].m_Connected = true;
    s_Host[1].m_Connected = true;
    VITestAdvanceRetrace(1);
    ASSERT_TRUE(WPADTestIsConnected(WPAD_CHAN1));
    // The game powers the remote off while s_Host[1] stays plugged in, so being plugged in is not
    // enough to reconnect it.
    WPADDisconnect(WPAD_CHAN1);
    VITestAdvanceRetrace(3);
    EXPECT_FALSE(WPADTestIsConnected(WPAD_CHAN1)) << "still plugged in, but powered off";
    s_Host[1].m_Line.m_Hold = WPAD_BUTTON_A;
    VITestAdvanceRetrace(1);
    EXPECT_TRUE(WPADTestIsConnected(WPAD_CHAN1));

    WPADDisconnect(WPAD_CHAN1);
    // The button is let go so that it cannot wake the remote; this half checks the other way back,
    // unplugging for a retrace and plugging in again.
    s_Host[1].m_Line.m_Hold = 0;
    VITestAdvanceRetrace(2);
    EXPECT_FALSE(WPADTestIsConnected(WPAD_CHAN1));
    s_Host[1].m_Connected = false;
    VITestAdvanceRetrace(1);
    s_Host[1].m_Connected = true;
    VITestAdvanceRetrace(1);
    EXPECT_TRUE(WPADTestIsConnected(WPAD_CHAN1)) << "plugged in again";
}

TEST(KPAD, AScriptDrivesTheRemotesInsteadOfTheHostsControls)
{
    Start("1", "0 0 a\n");
    HostInputScope scope;
    s_Host[0].m_Connected = true;
    // The host holds B and the script holds A, so the sample shows which of the two was used.
    s_Host[0].m_Line.m_Hold = WPAD_BUTTON_B;
    s_Host[1].m_Connected = true;
    VITestAdvanceRetrace(2);
    std::vector<KPADStatus> samples = Read(WPAD_CHAN0);
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples[0].hold, static_cast<u32>(WPAD_BUTTON_A));
    // The script also keeps the host from plugging in a second remote: channel 1 stays empty
    // although s_Host[1] is connected.
    EXPECT_FALSE(WPADTestIsConnected(WPAD_CHAN1));
}
