// The home-button menu on the menu library's stand-in: opening and closing around the game, the
// controller data it is fed, the console's exits and the ban icon.
#include "Platform/Console/GX/GXCapture.h"
#include "Platform/Console/GX/GXEfb.h"
#include "Platform/Console/GX/GXRaster.h"
#include "Platform/Console/HBM.h"
#include "Platform/Console/OS.h"
#include "Platform/Console/SC.h"
#include "Platform/Console/TPL.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Foundation/ProfilerProbes.h"
#include "Tools/Engine/Input/KeyMappings.h"
#include "Tools/Engine/Wii/WiiDVDReader.h"
#include "Tools/Engine/Wii/WiiHBMManager.h"
#include "tests/Engine/Input/InputSystemTestSupport.h"
#include "tests/Platform/Console/GX/GXCaptureGolden.h"
#include "tests/Support/TempDisc.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// SetUp writes one file per name. Languages without an archive of their own share the plain
// "homeBtn", which is why the list has no entry for cases 8 and 12 of the language test.
const char* const kArchives[] = {"homeBtn",     "homeBtn_ENG", "homeBtn_GER", "homeBtn_FRA", "homeBtn_SPA",
                                 "homeBtn_ITA", "homeBtn_NED", "homeBtn_CHN", "homeBtn_KOR"};

// Thrown by the exit handlers so that a console exit unwinds out of TickHBM back into the test,
// which then compares the code.
struct ExitCode
{
    int m_Code;
};

bool s_SoundPaused = false;
int s_PauseCalls = 0;
// SetUp sets this to 2 because the open menu forces 1; with the default of 1, a missing restore
// would go unnoticed.
RegistryInt s_SwapInterval("Engine", "SwapInterval", 1);

/// A 56 x 56 icon: opaque red left half, half-transparent green right half.
std::vector<unsigned char> MakeIcon()
{
    std::vector<u8> rgba(56 * 56 * 4);
    for (u32 y = 0; y < 56; ++y)
        for (u32 x = 0; x < 56; ++x)
        {
            u8* p = &rgba[(y * 56 + x) * 4];
            p[0] = x < 28 ? 255 : 0;
            p[1] = x < 28 ? 0 : 255;
            // Blue climbs by 4 a row to 55 * 4 = 220, which still fits a byte, so each row differs
            // and a flipped or shifted icon shows in the picture.
            p[2] = static_cast<u8>(y * 4);
            p[3] = x < 28 ? 255 : 128;
        }
    return TPLMakeRGBA8(rgba.data(), 56, 56);
}

// Copies the characters without a terminating zero: "homeBtn" becomes a file of exactly 7 bytes.
std::vector<unsigned char> Bytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}
} // namespace

// Fixture for the home-button menu. SetUp builds a disc with the menu's files and binds Home,
// PressFrame feeds samples through the input system, and the tests then call CanHBMActivate and
// TickHBM by hand, as the game loop would. The manager is one global object, so whatever a test
// leaves in it has to be undone in TearDown.
class WiiHBMTest : public InputSystemTest
{
protected:
    void SetUp() override
    {
        InputSystemTest::SetUp();
        // The menu's allocations are tracked under "WiiHomeButtonMenu".
        ProfilerProbes::Instance().Init();
        HBMTestReset();
        // From here wall time moves only through AdvanceMs, so a test can let a minute pass
        // without waiting.
        OSTestSetManualClock(TRUE);
        SCTestSetLanguage(SC_LANG_ENGLISH);
        SCTestSetAspectRatio(0);
        s_SoundPaused = false;
        s_PauseCalls = 0;
        g_InputHooks.m_pGetPauseSoundState = []() { return s_SoundPaused; };
        // The hook stores the requested state as well as counting calls, so a test can check both
        // what the sound ended up as and how often it was touched.
        g_InputHooks.m_pPauseAllSounds = [](bool pause, float, bool)
        {
            s_SoundPaused = pause;
            ++s_PauseCalls;
        };
        // Each archive holds its own name, so a test can tell which one was chosen.
        for (const char* pArchive : kArchives)
            m_Disc.AddFile(std::string("hbm/") + pArchive + ".arc", Bytes(pArchive));
        m_Disc.AddFile("hbm/SpeakerSE.arc", Bytes("speaker"));
        m_Disc.AddFile("hbm/HomeButtonSe.arc", Bytes("sound"));
        m_Disc.AddFile("hbm/home.csv", Bytes("0,Wii Menu\n"));
        // 40 bytes is deliberately not a multiple of 32, so the loader's rounding leaves a tail
        // that the data info test can inspect.
        m_Disc.AddFile("hbm/config.txt", TempDisc::Pattern(40));
        m_Disc.AddFile("hbm/homeBtnIcon.tpl", MakeIcon());
        KeyMappings::Instance();
        // A local string supplies a writable buffer for BindInput, which a literal would not.
        std::string binding = "joy-home TestButton_Home_Button";
        ASSERT_TRUE(KeyMappings::Instance()->BindInput(&binding[0], 1));
        g_AllowHBM = true;
        s_SwapInterval = 2;
    }
    // Everything global is put back before the base fixture shuts down. The exit handler goes
    // first: the ones installed here throw ExitCode, which nothing would catch outside their own
    // test.
    void TearDown() override
    {
        OSTestSetExitHandler(nullptr);
        OSTestSetManualClock(FALSE);
        // The manager is a global: the next test loads the menu's files from its own disc.
        Manager().TestRelease();
        g_AllowHBM = false;
        // A reset pressed in a test stays pressed in the disc reader's button handling otherwise.
        WiiDVDReader::Instance().TestReset();
        InputSystemTest::TearDown();
    }

    WiiHBMManager& Manager() { return WiiHBMManager::Instance; }

    /// One game frame with these buttons held on channel 0.
    void PressFrame(u32 hold)
    {
        // The retrace delivers the connection; the pushed sample is the newest.
        VITestAdvanceRetrace(1);
        // Only hold is filled in; trig and release go in as zero, and the error field as zero too,
        // so the sample counts as a good one.
        KPADStatus sample = {};
        sample.hold = hold;
        KPADTestPushSample(0, sample, nullptr);
        Tick(1.0f / 60.0f);
    }

    // Moves the manual clock alone. The retrace count stays where it is, which lets the ban icon
    // test tell the two clocks apart.
    void AdvanceMs(u32 ms) { OSTestAdvanceTime(OSMillisecondsToTicks(ms)); }

    /// An idle frame, Home pressed in the next and released in the one after; what CanHBMActivate answered.
    bool PressHome()
    {
        // The idle frame comes first because a button already down in its first sample does not
        // count as pressed.
        PressFrame(0);
        PressFrame(WPAD_BUTTON_HOME);
        // Asked while the press is fresh, two retraces into the helper. This call acts on the
        // press: it opens the menu or shows the ban icon, yet still answers false; an opened menu
        // answers true from the next call on.
        const bool answer = Manager().CanHBMActivate();
        PressFrame(0);
        return answer;
    }

    // Destroyed after TearDown has run, so the files outlive the manager's release.
    TempDisc m_Disc;
};

TEST_F(WiiHBMTest, LanguagePicksTheLayoutArchiveAndRegion)
{
    struct Case
    {
        int m_Language;
        const char* m_Archive;
        int m_Region;
    };
    // 8 and 12 have no archive and must fall back to "homeBtn" with region 0, while 9 keeps its
    // own archive and region, so the fallback is not a simple upper limit.
    const Case cases[] = {{0, "homeBtn", 0},     {1, "homeBtn_ENG", 1}, {2, "homeBtn_GER", 2}, {6, "homeBtn_NED", 6},
                          {7, "homeBtn_CHN", 7}, {8, "homeBtn", 0},     {9, "homeBtn_KOR", 9}, {12, "homeBtn", 0}};
    AllocationScope scope("HBM", "test");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Language);
        SCTestSetLanguage(c.m_Language);
        // A new object for each language, so nothing loaded for the previous case can answer for
        // this one.
        WiiHBM hbm;
        HBMDataInfo info = {};
        hbm.InitializeHBMDataInfo(info);
        ASSERT_TRUE(info.layoutBuf);
        EXPECT_STREQ(c.m_Archive, static_cast<const char*>(info.layoutBuf));
        EXPECT_EQ(c.m_Region, info.region);
    }
}

TEST_F(WiiHBMTest, DataInfoFollowsTheConsoleAndPadsTheConfigWithZeros)
{
    AllocationScope scope("HBM", "test");
    for (int wide = 0; wide < 2; ++wide)
    {
        SCOPED_TRACE(wide);
        SCTestSetAspectRatio(wide);
        WiiHBM hbm;
        HBMDataInfo info = {};
        hbm.InitializeHBMDataInfo(info);
        EXPECT_EQ(0x80000u, info.memSize);
        EXPECT_TRUE(info.mem);
        EXPECT_EQ(1, info.backFlag);
        EXPECT_EQ(1.0f, info.frameDelta);
        // Only x is stretched on a wide screen; y stays 1 in both settings.
        EXPECT_EQ(wide ? 1.3684211f : 1.0f, info.adjust.x);
        EXPECT_EQ(1.0f, info.adjust.y);
        // 40 bytes round up to 64; what follows the file is zeros.
        EXPECT_EQ(64u, info.configBufSize);
        const std::vector<unsigned char> pattern = TempDisc::Pattern(40);
        const unsigned char* config = static_cast<const unsigned char*>(info.configBuf);
        EXPECT_EQ(0, std::memcmp(pattern.data(), config, 40));
        for (int i = 40; i < 64; ++i)
            EXPECT_EQ(0, config[i]) << i;
    }
}

TEST_F(WiiHBMTest, AMissingFileAssertsAndHomeThenDoesNothing)
{
    // Removed after SetUp wrote it and before Initialize reads it, so exactly one of the menu's
    // files is missing.
    std::filesystem::remove(m_Disc.GetRoot() + "/hbm/home.csv");
    Start("1");
    Manager().Initialize();
    ExpectAssert("LoadFile: cannot open 'hbm/home.csv'");
    EXPECT_FALSE(Manager().GetHBM().IsCreated());
    EXPECT_FALSE(HBMTestGetRecord().created);
    EXPECT_FALSE(PressHome());
    EXPECT_FALSE(Manager().IsHBMActive());
    // Still the 2 from SetUp: a menu that was not created must not touch the swap interval.
    EXPECT_EQ(2, static_cast<int>(s_SwapInterval));
}

TEST_F(WiiHBMTest, AForbiddenMenuWithoutTheBanIconDoesNothing)
{
    Start("1");
    g_AllowHBM = false;
    // Five seconds of wall time go by first, so the refusal cannot be blamed on Home being pressed
    // too early.
    AdvanceMs(5000);
    EXPECT_FALSE(PressHome());
    EXPECT_FALSE(Manager().IsHBMActive());
    EXPECT_FALSE(Manager().IsBanIconActive());
    // Ticking with no icon showing must leave the alpha at 0 and not start a fade.
    Manager().TickBanIcon();
    EXPECT_EQ(0, Manager().GetBanIconAlpha());
}

TEST_F(WiiHBMTest, BanIconCountsFramesFadesInHoldsFadesOutAndThenHomeWorksAgain)
{
    Start("1");
    Manager().Initialize();
    Manager().SetIsHBMAllowed(false);
    // Times run on the retrace clock (59.94 Hz): wall time, however much passes, changes nothing.
    // Not within 2.5 s (150 retraces) of set-up; Home is looked at two retraces into PressHome.
    VITestAdvanceRetrace(147);
    // After 147 retraces the first PressHome asks at 149, one short of 150, and is refused. It
    // ends at 150, so the second asks at 152 and the icon appears.
    AdvanceMs(60000);
    EXPECT_FALSE(PressHome());
    EXPECT_FALSE(Manager().IsBanIconActive());
    EXPECT_FALSE(PressHome());
    ASSERT_TRUE(Manager().IsBanIconActive());
    // Home is ignored while the icon shows.
    EXPECT_FALSE(PressHome());
    EXPECT_FALSE(Manager().IsHBMActive());
    struct Step
    {
        // Counted from the row before, not from the start. The third PressHome and the end of the
        // second make the icon four retraces old, so the rows fall at 4, 14, 15, 74, 75, 82, 89
        // and 90.
        u32 m_Retraces;
        // The values fit whole milliseconds, each phase measured from the tick that entered it.
        // Four retraces are 66 ms, and 255 * 66 / 250 gives 67; seven retraces into the fade out
        // are 116 ms, and 255 * (1 - 116 / 250) gives 137.
        int m_Alpha;
        HBMBanIcon_State m_State;
        bool m_Active;
    };
    // Four retraces in: 250 ms of fade in (15 retraces), 1 s held (60), 250 ms of fade out (15).
    const Step steps[] = {
        {0, 67, HBMBanIcon_AlphaInIcon, true},   {10, 238, HBMBanIcon_AlphaInIcon, true},
        {1, 255, HBMBanIcon_PauseIcon, true},    {59, 255, HBMBanIcon_PauseIcon, true},
        {1, 255, HBMBanIcon_AlphaOutIcon, true}, {7, 137, HBMBanIcon_AlphaOutIcon, true},
        {7, 17, HBMBanIcon_AlphaOutIcon, true},  {1, 0, HBMBanIcon_AlphaInIcon, false},
    };
    int step = 0;
    for (const Step& expected : steps)
    {
        SCOPED_TRACE(step++);
        VITestAdvanceRetrace(expected.m_Retraces);
        AdvanceMs(10000);
        // The state moves on only when ticked, so each row ticks once after its retraces; the ten
        // seconds of wall time before it would finish any phase if they counted.
        Manager().TickBanIcon();
        EXPECT_EQ(expected.m_Alpha, Manager().GetBanIconAlpha());
        EXPECT_EQ(expected.m_State, Manager().GetBanIconState());
        EXPECT_EQ(expected.m_Active, Manager().IsBanIconActive());
    }
    // The icon can come back at once: the 2.5 s wait applies to set-up, not to the time between
    // two icons.
    EXPECT_FALSE(PressHome());
    EXPECT_TRUE(Manager().IsBanIconActive());
    Manager().SetIsHBMAllowed(true);
    // Clears the icon just shown, since Home would otherwise be ignored until it had faded.
    Manager().TestReset();
    EXPECT_FALSE(PressHome());
    EXPECT_TRUE(Manager().IsHBMActive());
}

TEST_F(WiiHBMTest, TheMenuDimsTheGamesLastPicture)
{
    Start("1");
    Manager().Initialize();
    GXInit(nullptr, 0);
    GXTestSetRasterThreads(1);
    // Frame buffers as large as any mode's; the menu copies with the default NTSC mode.
    static std::vector<u8> s_Game(640 * 576 * 2), s_Menu(640 * 576 * 2);
    // Three different channel values, so swapped colour channels would fail the comparison below.
    GXEfbFill(0, 0, GX_EFB_WIDTH, GX_EFB_HEIGHT, GXColor{200, 150, 100, 255}, GX_MAX_Z24);
    GXSetDispCopySrc(0, 0, 640, 456);
    GXSetDispCopyDst(640, 456);
    // TRUE clears the embedded frame buffer after the copy, so the game's picture survives only in
    // s_Game.
    GXCopyDisp(s_Game.data(), TRUE);
    GXDrawDone();
    VISetNextFrameBuffer(s_Game.data());
    VISetBlack(FALSE);
    VIFlush();
    // The new buffer and the black setting take effect at the retrace after VIFlush; without it
    // the menu would not find the game's picture on display.
    VITestAdvanceRetrace(1);
    // The menu copies into its own buffer, which keeps the game's picture in s_Game intact as the
    // source for the second frame.
    g_InputHooks.m_pGetFrontBuffer = []() -> void* { return s_Menu.data(); };

    EXPECT_FALSE(PressHome());
    ASSERT_TRUE(Manager().CanHBMActivate());
    EXPECT_TRUE(Manager().TickHBM(1.0f / 60.0f));
    // The game's copy cleared the frame buffer, yet the menu's first frame shows the game behind
    // its items, dimmed by the menu's black at 160/255; the second frame still does.
    std::vector<u8> rgb(640 * 456 * 3);
    for (int frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        if (frame == 1)
        {
            EXPECT_TRUE(Manager().TickHBM(1.0f / 60.0f));
        }
        GXCaptureXfbToRgb(s_Menu.data(), 640, 640, 456, rgb.data());
        // 95 is 255 - 160, so 200 becomes 74, 150 becomes 55 and 100 becomes 37. The tolerance of
        // 4 absorbs the trip through the frame buffer's YUV format. Dimming twice would leave red
        // near 28 and fail on the second frame.
        EXPECT_NEAR(200 * 95 / 255, rgb[0], 4);
        EXPECT_NEAR(150 * 95 / 255, rgb[1], 4);
        EXPECT_NEAR(100 * 95 / 255, rgb[2], 4);
    }
    // The menu is closed while the hook still returns a buffer; only then is the hook removed.
    Manager().TestReset();
    g_InputHooks.m_pGetFrontBuffer = nullptr;
}

TEST_F(WiiHBMTest, BackToTheGameRestoresSwapIntervalSoundAndPointer)
{
    Start("1");
    Manager().Initialize();
    VISetBlack(FALSE);
    VIFlush();
    VITestAdvanceRetrace(1);
    // The game had already paused its sound, so closing the menu must leave it paused instead of
    // simply resuming.
    s_SoundPaused = true;
    EXPECT_FALSE(PressHome());
    EXPECT_TRUE(Manager().IsHBMActive());
    // Pressing Home only marks the menu active and changes the swap interval; the library is
    // opened on the next CanHBMActivate.
    EXPECT_FALSE(Manager().GetHBM().IsInitialized());
    EXPECT_EQ(1, static_cast<int>(s_SwapInterval));
    // The next pass initialises the menu: sound paused, motors off, the library opened.
    WPADTestClearCalls();
    ASSERT_TRUE(Manager().CanHBMActivate());
    EXPECT_TRUE(Manager().GetHBM().IsInitialized());
    EXPECT_EQ(1, s_PauseCalls);
    EXPECT_EQ(1u, HBMTestGetRecord().initCount);
    EXPECT_TRUE(HBMTestGetRecord().adjustFlag);
    EXPECT_FALSE(m_pInput->IsInputSuspended());
    const u32 retraces = VIGetRetraceCount();
    EXPECT_TRUE(Manager().TickHBM(1.0f / 60.0f));
    // Each menu frame waits for a retrace, which brings the remote's next sample.
    EXPECT_EQ(retraces + 1, VIGetRetraceCount());
    EXPECT_EQ(1u, HBMTestGetRecord().drawCount);
    KPADStatus b = {};
    // Trig is set along with hold so the sample itself carries the press; the retrace inside
    // TickHBM makes it current, and the library takes B as a return to the game.
    b.hold = b.trig = WPAD_BUTTON_B;
    KPADTestPushSample(0, b, nullptr);
    EXPECT_FALSE(Manager().TickHBM(1.0f / 60.0f));
    EXPECT_FALSE(Manager().IsHBMActive());
    EXPECT_FALSE(Manager().CanHBMActivate());
    EXPECT_EQ(2, static_cast<int>(s_SwapInterval));
    EXPECT_TRUE(s_SoundPaused);
    // One call on opening and one on closing, which hands back the state found at the start.
    EXPECT_EQ(2, s_PauseCalls);
    EXPECT_FALSE(VITestIsBlack());
}

TEST_F(WiiHBMTest, DataManagerAndResetBlackTheScreenAndLeaveTheGame)
{
    struct Case
    {
        s32 m_Result;
        int m_ExitCode;
    };
    const Case cases[] = {{HBM_SELECT_BTN1, OS_EXIT_RETURN_TO_DATA_MANAGER}, {HBM_SELECT_BTN2, OS_EXIT_RESTART}};
    Start("1");
    Manager().Initialize();
    OSTestSetExitHandler([](int code) { throw ExitCode{code}; });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Result);
        // The previous case left the screen black, so it is shown again first; otherwise the check
        // after the exit would prove nothing.
        VISetBlack(FALSE);
        VIFlush();
        VITestAdvanceRetrace(1);
        ASSERT_FALSE(VITestIsBlack());
        // The scripted choice arrives on the second menu frame: the first TickHBM below carries on
        // and the second leaves the game.
        HBMTestSetScriptedResult(2, c.m_Result);
        Manager().GetHBM().Activate();
        ASSERT_TRUE(Manager().CanHBMActivate());
        EXPECT_TRUE(Manager().TickHBM(1.0f / 60.0f));
        int code = -1;
        try
        {
            Manager().TickHBM(1.0f / 60.0f);
        }
        catch (const ExitCode& exit)
        {
            code = exit.m_Code;
        }
        EXPECT_EQ(c.m_ExitCode, code);
        EXPECT_TRUE(VITestIsBlack());
        // The exception cut the menu off half way, so it is reset before the next case activates
        // it.
        Manager().TestReset();
    }
}

TEST_F(WiiHBMTest, ResetInsideTheMenuFadesOutToARestart)
{
    Start("1");
    Manager().Initialize();
    OSTestSetExitHandler([](int code) { throw ExitCode{code}; });
    Manager().GetHBM().Activate();
    ASSERT_TRUE(Manager().CanHBMActivate());
    OSTestPressResetButton();
    int code = -1;
    int frames = 0;
    try
    {
        // The cap ends the loop if no exit comes, and code then stays -1 and fails. The tick that
        // throws is not counted in frames, hence the minus one in the check below.
        while (Manager().TickHBM(1.0f / 60.0f) && frames < 1000)
            ++frames;
    }
    catch (const ExitCode& exit)
    {
        code = exit.m_Code;
    }
    EXPECT_EQ(OS_EXIT_RESTART, code);
    // Once only, although the menu keeps ticking through the whole fade.
    EXPECT_EQ(1u, HBMTestGetBlackOutCount());
    EXPECT_GE(frames, HBM_BLACKOUT_FRAMES - 1);
    EXPECT_TRUE(VITestIsBlack());
}

TEST_F(WiiHBMTest, TabletPenMovesTheCursorAndActsAsA)
{
    // The pen at the middle of the default calibration, pressed for two frames, then lifted.
    Start("1", "0 0 extension tablet\n"
               "3 0 - pen=1000,750,900\n"
               "5 0 - pen=1000,750,512\n"
               "6 0 - pen=1000,750,512\n");
    // Static because the menu keeps the pointer it is given and the manager outlives this test.
    static ControllerData s_Data;
    WiiHBM& hbm = Manager().GetHBM();
    hbm.TestSetInputData(&s_Data);
    struct Step
    {
        u32 m_Trig, m_Hold, m_Release;
    };
    // One row for each retrace from 3 to 6: pressed, still held, lifted, idle. Pressure 900 acts
    // as A, and 512 is the resting level.
    const Step steps[] = {{WPAD_BUTTON_A, WPAD_BUTTON_A, 0}, {0, WPAD_BUTTON_A, 0}, {0, 0, WPAD_BUTTON_A}, {0, 0, 0}};
    while (VIGetRetraceCount() < 2)
        VITestAdvanceRetrace(1);
    // Delivers the tablet's connection first; ReadControllerData would otherwise not yet see the
    // channel as a tablet.
    m_pInput->ProcessCallbacks();
    for (const Step& step : steps)
    {
        VITestAdvanceRetrace(1);
        SCOPED_TRACE(VIGetRetraceCount());
        hbm.ReadControllerData();
        ASSERT_EQ(WPAD_DEV_TABLET, s_Data.m_PadType[0]);
        const KPADStatus* pSample = s_Data.m_HBMControllerData.wiiCon[0].kpad;
        ASSERT_EQ(&s_Data.m_KPadStatus[0][0], pSample);
        EXPECT_EQ(step.m_Trig, pSample->trig & WPAD_BUTTON_A);
        EXPECT_EQ(step.m_Hold, pSample->hold & WPAD_BUTTON_A);
        EXPECT_EQ(step.m_Release, pSample->release & WPAD_BUTTON_A);
        EXPECT_EQ(2, pSample->dpd_valid_fg);
        // Pen position 1000, 750 lies midway between the limits 100 to 1900 and 100 to 1400, which
        // is 0 in the menu's centred coordinates.
        EXPECT_NEAR(0.0f, pSample->pos.x, 1e-6f);
        EXPECT_NEAR(0.0f, pSample->pos.y, 1e-6f);
        EXPECT_EQ(pSample->pos.x, s_Data.m_HBMControllerData.wiiCon[0].pos.x);
    }
}

TEST_F(WiiHBMTest, AbsentRemotesGetNoSamples)
{
    Start("2");
    static ControllerData s_Data;
    WiiHBM& hbm = Manager().GetHBM();
    hbm.TestSetInputData(&s_Data);
    VITestAdvanceRetrace(1);
    hbm.ReadControllerData();
    EXPECT_TRUE(s_Data.m_HBMControllerData.wiiCon[0].kpad);
    EXPECT_TRUE(s_Data.m_HBMControllerData.wiiCon[1].kpad);
    EXPECT_FALSE(s_Data.m_HBMControllerData.wiiCon[2].kpad);
    EXPECT_FALSE(s_Data.m_HBMControllerData.wiiCon[3].kpad);
}

TEST_F(WiiHBMTest, CallbacksAreDrainedWhileTheMenuIsOpen)
{
    Start("1", "4 0 disconnect\n");
    Manager().Initialize();
    Frame();
    // Forgets the callbacks from connecting, so the count below covers only what arrives while the
    // menu is open.
    s_Methods.clear();
    Manager().GetHBM().Activate();
    ASSERT_TRUE(Manager().CanHBMActivate());
    // Each menu frame waits for one retrace, so six of them are enough to pass retrace 4, where
    // the script disconnects the remote.
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(Manager().TickHBM(1.0f / 60.0f));
    EXPECT_EQ(1, CountMethod("ControllerDisconnected"));
    // The remote that went away is handed to the library as absent.
    EXPECT_FALSE(HBMTestGetRecord().lastController.wiiCon[0].kpad);
}

TEST_F(WiiHBMTest, MissingInputDataAsserts)
{
    Start("1");
    WiiHBM& hbm = Manager().GetHBM();
    hbm.TestSetInputData(nullptr);
    hbm.ReadControllerData();
    // Checked after each call, so reading and initialising must each report the missing pointer on
    // their own.
    ExpectAssert("ERROR: m_pInputData is a null pointer!");
    hbm.Initialize();
    ExpectAssert("ERROR: m_pInputData is a null pointer!");
    hbm.Uninitialize();
}

TEST_F(WiiHBMTest, BanIconIsDrawnInTheUpperLeftCorner)
{
    Start("1");
    Manager().Initialize();
    GXInit(nullptr, 0);
    GXTestSetRasterThreads(1);
    GXSetViewport(0.0f, 0.0f, 640.0f, 456.0f, 0.0f, 1.0f);
    GXSetScissor(0, 0, 640, 456);
    GXRasterFlush();
    // A coloured background makes the blend visible: at 192 the opaque half covers 192/255 of it
    // and the half-transparent half about 96/255.
    GXEfbFill(0, 0, GX_EFB_WIDTH, GX_EFB_HEIGHT, GXColor{40, 60, 80, 255}, GX_MAX_Z24);
    // Part way through a fade: the icon's own alpha times 192/255 over the screen.
    Manager().DrawBanIcon(192);
    GXDrawDone();
    // Larger than the 56 x 56 icon, so the untouched screen around it is compared as well.
    std::vector<u8> rgba(96 * 96 * 4);
    GXEfbReadRgba(0, 0, 96, 96, rgba.data());
    EXPECT_TRUE(GXMatchesGolden("BanIcon", rgba, 96, 96));
}
