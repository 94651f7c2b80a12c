/*
 * Drives the input system frame by frame against a simulated remote library and checks its state,
 * the library calls it made, its log and the methods it invoked. Tests start with a number of
 * remotes and sometimes a script of timed events, then inject further ones. Events are delivered
 * at a retrace, queued, and take effect when the queue is processed, so most tests inject, run a
 * frame and then look. Many checks are exact counts, so a superfluous library call fails as much
 * as a missing one.
 */
#include "Platform/FMOD/FMODWiiController.h"
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Input/VIErrorStates.h"
#include "tests/Engine/Input/InputSystemTestSupport.h"

// The static members of the fixture get their storage here; a second definition in another source
// file would break the link.
std::vector<std::string> InputSystemTest::s_Log;
std::vector<std::string> InputSystemTest::s_Methods;
bool InputSystemTest::s_HBMOpen = false;

// A test that needs MotionPlus sets this before Start, because the work area is already handed
// over there.
extern RegistryBool g_SupportMotionPlus;

TEST_F(InputSystemTest, TheRemoteOnChannel0ConnectsAndOthersAreDisconnectedAtOnce)
{
    // Two remotes: the one on channel 0 is accepted, the one on channel 1 is turned away.
    Start("2");
    EXPECT_FALSE(m_pDevice->IsConnected()) << "announced at the first retrace";
    EXPECT_EQ(CountCalls("KPADSetPosParam 0 0.00 1.00"), 1);
    EXPECT_EQ(CountCalls("KPADSetMplsWorkarea set"), 0) << "no MotionPlus work area while it is off";
    Frame();
    EXPECT_TRUE(m_pDevice->IsConnected());
    EXPECT_EQ(CountLog("Controller Connected - Channel: 0\textensionType: 0\tMatches Channel\n"), 1);
    EXPECT_EQ(CountMethod("ControllerConnected"), 1);
    EXPECT_EQ(FMODWiiControllerTestGetCount(), 1u) << "the speaker goes off";
    EXPECT_EQ(FMODWiiControllerTestGetLastCommand(), FMOD_WII_CONTROLLER_SPEAKER_OFF);
    EXPECT_EQ(CountCalls("WPADDisconnect 1"), 1);
    EXPECT_EQ(CountCalls("WPADControlDpd 0 3"), 3) << "on connection, then the core remote's camera mode twice";
    EXPECT_EQ(CountCalls("WPADSetDataFormat 0 2"), 3);
    EXPECT_EQ(CountCalls("WPADControlMpls 0 4"), 0);
    Frame();
    EXPECT_FALSE(WPADTestIsConnected(WPAD_CHAN1));
    EXPECT_EQ(CountCalls("WPADDisconnect 1"), 2) << "its disconnection callback is refused again";
    EXPECT_TRUE(m_pDevice->IsConnected()) << "the second remote never touches device 0";
    // Only the accepted remote counts, although two were announced.
    EXPECT_EQ(m_pInput->GetNumAttachedDevices(VIDevice_Joystick), 1);
    EXPECT_EQ(m_pInput->GetJoystick(2), nullptr);
}

TEST_F(InputSystemTest, TheThirtySecondCallbackIsDroppedAndTheRestHandledInOrder)
{
    // Starts without remotes, so no connection callback takes up a place in the queue.
    Start("0");
    for (int i = 0; i < 32; ++i)
        WPADTestInjectConnect(WPAD_CHAN2, WPAD_ERR_NO_CONTROLLER, 0);
    // The injected callbacks are delivered here, so the overflow assert is raised at this point
    // and not during the injection.
    VITestAdvanceRetrace(1);
    ExpectAssert("InputSystem::AddCallback - Callback count exceeds max allowed callbacks");
    EXPECT_EQ(CountLog("InputSystem::AddCallback - Max Callbacks Exceeded!!!"), 1);
    // Drops the earlier calls, so the count below comes from the processing alone.
    WPADTestClearCalls();
    m_pInput->ProcessCallbacks();
    // One disconnect per queued callback: 32 were injected and 31 fitted.
    EXPECT_EQ(CountCalls("WPADDisconnect 2"), 31);

    // While the home-button menu is open an overflow is only logged.
    s_HBMOpen = true;
    for (int i = 0; i < 33; ++i)
        WPADTestInjectConnect(WPAD_CHAN3, WPAD_ERR_NO_CONTROLLER, 0);
    VITestAdvanceRetrace(1);
    // One line from the first overflow plus two from this one, since 33 callbacks meet 31 places.
    EXPECT_EQ(CountLog("Max Callbacks Exceeded"), 3);
    m_pInput->ProcessCallbacks();
    // Again 31, so the first processing had emptied the queue completely.
    EXPECT_EQ(CountCalls("WPADDisconnect 3"), 31);
}

TEST_F(InputSystemTest, ConnectTypeCodesChooseTheExtension)
{
    // One connection code, the extension it should lead to, and whether it should be logged as
    // unknown.
    struct Case
    {
        u32 m_Code;
        ExtensionType m_Extension;
        bool m_Unknown;
    };
    // Codes 251 and 252 count as a core remote without a word; 5, 28, 250 and 0xFFFFFFFF end up as
    // core too, but are logged as unknown.
    const Case cases[] = {
        {0, ExtensionType_Core, false},          {1, ExtensionType_Nunchuk, false}, {2, ExtensionType_Classic, false},
        {29, ExtensionType_Drawpad, false},      {251, ExtensionType_Core, false},  {252, ExtensionType_Core, false},
        {5, ExtensionType_Core, true},           {28, ExtensionType_Core, true},    {250, ExtensionType_Core, true},
        {0xFFFFFFFFu, ExtensionType_Core, true},
    };
    Start("0");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_Code);
        // Cleared for each code, so the counts below are per case.
        s_Log.clear();
        WPADTestInjectConnect(WPAD_CHAN0, WPAD_ERR_NONE, c.m_Code);
        Frame();
        EXPECT_TRUE(m_pDevice->IsConnected());
        EXPECT_EQ(m_pDevice->GetExtension(), c.m_Extension);
        EXPECT_EQ(CountLog("Unknown device on channel 0"), c.m_Unknown ? 1 : 0);
        // Disconnecting at the end lets the next code arrive as a new connection.
        WPADTestInjectConnect(WPAD_CHAN0, WPAD_ERR_NO_CONTROLLER, 0);
        Frame();
        EXPECT_FALSE(m_pDevice->IsConnected());
        EXPECT_EQ(CountLog("Controller Disconnected - Channel: 0"), 1);
    }
}

TEST_F(InputSystemTest, ExtensionCallbacksFollowTheTable)
{
    // The scripted events are numbered from 2 because the first frame is taken by the connection;
    // after that each frame brings one.
    Start("1", "2 0 extension nunchuk\n3 0 extension none\n4 0 extension classic\n5 0 extension 250\n"
               "6 0 extension tablet\n7 0 extension 3\n8 0 extension mplus\n");
    Frame();
    // Codes do not always replace the extension: 250 gives core, but 3 leaves the drawpad of the
    // event before it in place.
    const ExtensionType expected[] = {ExtensionType_Nunchuk, ExtensionType_Core,    ExtensionType_Classic,
                                      ExtensionType_Core,    ExtensionType_Drawpad, ExtensionType_Drawpad,
                                      ExtensionType_MPlus};
    for (ExtensionType extension : expected)
    {
        Frame();
        EXPECT_EQ(m_pDevice->GetExtension(), extension);
    }
    EXPECT_EQ(CountMethod("NunchuckConnected"), 1);
    // Only the event "none" disconnects the nunchuk; the later changes start from other
    // extensions.
    EXPECT_EQ(CountMethod("NunchuckDisconnected"), 1);
    EXPECT_EQ(CountMethod("TabletConnected"), 1);
    EXPECT_EQ(CountMethod("TabletDisconnected"), 0) << "the MotionPlus replaced it without a disconnection";
}

TEST_F(InputSystemTest, StatusPollsFireAfterTenSecondsAndAreNotReissuedWhileOutstanding)
{
    Start("1");
    Frame();
    // Three ticks make 9 seconds, still short of the interval; the next brings the sum to 12.
    for (int i = 0; i < 3; ++i)
        Tick(3.0f);
    EXPECT_EQ(CountCalls("WPADGetInfoAsync 0"), 0);
    Tick(3.0f);
    EXPECT_EQ(CountCalls("WPADGetInfoAsync 0"), 1) << "the first tick past 10 seconds";
    // The timer starts again from the full 10 seconds; the 2 seconds of overshoot are not carried
    // over.
    EXPECT_FLOAT_EQ(m_pInput->GetInfoPollTimer(), 10.0f);
    Tick(10.5f);
    EXPECT_EQ(CountCalls("WPADGetInfoAsync 0"), 1) << "no callback yet: not reissued";
    // Lets the outstanding reply arrive, after which a new poll may go out.
    VITestAdvanceRetrace(1);
    Tick(10.5f);
    EXPECT_EQ(CountCalls("WPADGetInfoAsync 0"), 2);

    // A refused poll is retried at the next poll, ten seconds later.
    VITestAdvanceRetrace(1);
    WPADTestSetRefusePolls(TRUE);
    Tick(10.5f);
    // The refused call is counted too, so this is the third.
    EXPECT_EQ(CountCalls("WPADGetInfoAsync 0"), 3);
    WPADTestSetRefusePolls(FALSE);
    // 5 seconds after the refusal nothing is sent; the next 5.5 bring the sum to 10.5 and the
    // retry.
    Tick(5.0f);
    EXPECT_EQ(CountCalls("WPADGetInfoAsync 0"), 3);
    Tick(5.5f);
    EXPECT_EQ(CountCalls("WPADGetInfoAsync 0"), 4);
}

TEST_F(InputSystemTest, ALowBatteryIsReportedOncePerConnection)
{
    Start("1");
    Frame();
    WPADTestSetLowBattery(WPAD_CHAN0, TRUE);
    // Both polls find the battery low, but only the first is reported.
    for (int poll = 0; poll < 2; ++poll)
    {
        Tick(10.5f);
        Frame();
    }
    EXPECT_EQ(CountMethod("ControllerLowBattery"), 1);
    EXPECT_EQ(CountLog("Battery level is low for controller on channel 0!!!"), 1);
    // The disconnection and the new connection each get a frame of their own, so both are handled
    // before the next poll. The new connection makes the low battery reportable again.
    WPADTestInjectConnect(WPAD_CHAN0, WPAD_ERR_NO_CONTROLLER, 0);
    Frame();
    WPADTestInjectConnect(WPAD_CHAN0, WPAD_ERR_NONE, 0);
    Frame();
    WPADTestSetLowBattery(WPAD_CHAN0, TRUE);
    Tick(10.5f);
    Frame();
    EXPECT_EQ(CountMethod("ControllerLowBattery"), 2);
}

TEST_F(InputSystemTest, AStatusPollRepairsAMissedConnectionAndDisconnection)
{
    Start("0");
    Frame();
    // Changes the simulated state without injecting a callback, so only the next poll can reveal
    // it.
    WPADTestSetConnected(WPAD_CHAN0, TRUE);
    // The tick sends the poll and the frame brings in its answer. The disconnection below takes
    // the same path.
    Tick(10.5f);
    Frame();
    EXPECT_EQ(CountLog("Controller was connected on channel 0."), 1);
    EXPECT_TRUE(m_pDevice->IsConnected());
    WPADTestSetConnected(WPAD_CHAN0, FALSE);
    Tick(10.5f);
    Frame();
    EXPECT_EQ(CountLog("Controller on channel 0 has been disconnected."), 1);
    EXPECT_FALSE(m_pDevice->IsConnected());
}

TEST_F(InputSystemTest, QueriesAnswerDefaultsForOtherKindsIndexesAndWithoutARemote)
{
    // The button is held from the start, but without a remote it reads as neither down nor up.
    Start("0", "0 0 a\n");
    Frame();
    EXPECT_FALSE(Down(VIJoystick_Button1));
    EXPECT_FALSE(m_pInput->IsKeyUp(VIDevice_Joystick, 0, VIJoystick_Button1)) << "disconnected";
    // Queries that cannot be answered return the address of a shared error state, so a caller gets
    // something readable instead of null.
    EXPECT_EQ(m_pInput->GetKeyState(VIDevice_Joystick, 0, VIJoystick_Button1), &g_ErrorVIKeyState);
    WPADTestInjectConnect(WPAD_CHAN0, WPAD_ERR_NONE, 0);
    // The connection is handled in the first frame; the button is expected down only after the
    // second.
    Frame();
    Frame();
    EXPECT_TRUE(Down(VIJoystick_Button1));
    EXPECT_FALSE(m_pInput->IsKeyDown(VIDevice_Keyboard, 0, VIJoystick_Button1));
    // Index 1 is refused although a remote is connected, because that remote is device 0.
    EXPECT_FALSE(m_pInput->IsKeyDown(VIDevice_Joystick, 1, VIJoystick_Button1));
    EXPECT_EQ(m_pInput->GetKeyDownTime(VIDevice_Mouse, 0, VIJoystick_Button1), 0.0f);
    EXPECT_EQ(m_pInput->GetAnalogStickState(VIDevice_Keyboard, 0, VIJoystick_LeftStick_N), &g_ErrorVIAnalogStickState);
    EXPECT_EQ(m_pInput->GetMotionSensorState(VIDevice_Joystick, 3, VIJoystick_MotionSensor),
              &g_ErrorVIMotionSensorState);
    EXPECT_EQ(m_pInput->GetGyroState(VIDevice_Keyboard, 0, VIJoystick_Gyro), &g_ErrorVIGyroState);
    EXPECT_EQ(m_pInput->GetPointerState(VIDevice_Joystick, 1, VIJoystick_Pointer), &g_ErrorVIPointerState);
    // The same query with the right kind and index gives a real state, so the error states above
    // come from the wrong arguments.
    EXPECT_NE(m_pInput->GetMotionSensorState(VIDevice_Joystick, 0, VIJoystick_MotionSensor),
              &g_ErrorVIMotionSensorState);
    EXPECT_TRUE(m_pInput->SupportsForceEffects(VIDevice_Joystick, 0));
    EXPECT_EQ(m_pInput->GetNumAttachedDevices(VIDevice_Keyboard), 0);
    EXPECT_EQ(m_pInput->GetNumAttachedDevices(VIDevice_Any), 0);
    ExpectAssert("Unknown device type.");
}

TEST_F(InputSystemTest, MotionPlusControlIsRetriedWhileBusyAndSettles)
{
    g_SupportMotionPlus = true;
    Start("1");
    // Set before the first frame, so the very first MotionPlus command already meets a busy
    // remote.
    WPADTestSetControlResult(WPAD_ERR_BUSY);
    EXPECT_EQ(CountCalls("KPADSetMplsWorkarea set"), 1);
    Frame();
    EXPECT_EQ(CountCalls("KPADDisableMpls 0"), 1);
    EXPECT_GE(CountCalls("WPADControlMpls 0 4"), 1);
    // Taken as a baseline, because the number of attempts within one frame is not fixed by this
    // test.
    const int issued = CountCalls("WPADControlMpls 0 4");
    Frame();
    EXPECT_GT(CountCalls("WPADControlMpls 0 4"), issued) << "busy: the same command again";
    // The pending command stays at 4 while the remote is busy; -1 below means none is pending.
    EXPECT_EQ(m_pInput->GetMPlusCommand(), 4);
    WPADTestSetControlResult(WPAD_ERR_NONE);
    Frame();
    Frame();
    EXPECT_EQ(m_pInput->GetMPlusCommand(), -1) << "settled";
    WPADTestInjectConnect(WPAD_CHAN0, WPAD_ERR_NO_CONTROLLER, 0);
    Frame();
    EXPECT_EQ(CountCalls("WPADControlMpls 0 0"), 1) << "disconnection turns MotionPlus off";
}

TEST_F(InputSystemTest, SuspendingThePointerTurnsTheCameraOffAndResumingOn)
{
    Start("1");
    Frame();
    // Shows that the pointer works before the suspension, so the error state below is caused by
    // it.
    EXPECT_NE(m_pInput->GetPointerState(VIDevice_Joystick, 0, VIJoystick_Pointer), &g_ErrorVIPointerState);
    m_pInput->SuspendAllPointerModes(TRUE);
    EXPECT_TRUE(m_pInput->IsInputSuspended());
    EXPECT_EQ(CountCalls("KPADDisableDPD 0"), 2) << "for the data format, and for the connected remote";
    EXPECT_EQ(m_pInput->GetPointerState(VIDevice_Joystick, 0, VIJoystick_Pointer), &g_ErrorVIPointerState)
        << "camera off, no tablet";
    m_pInput->SuspendAllPointerModes(FALSE);
    EXPECT_FALSE(m_pInput->IsInputSuspended());
    // Resuming takes a single enable call, although suspending made two disable calls.
    EXPECT_EQ(CountCalls("KPADEnableDPD 0"), 1);
    EXPECT_NE(m_pInput->GetPointerState(VIDevice_Joystick, 0, VIJoystick_Pointer), &g_ErrorVIPointerState);
    m_pInput->StopAllForceEffects();
    EXPECT_EQ(WPADTestGetMotor(WPAD_CHAN0), static_cast<u32>(WPAD_MOTOR_STOP));
    // The stop reaches the motor exactly once.
    EXPECT_EQ(WPADTestGetMotorCalls(WPAD_CHAN0), 1u);
}
