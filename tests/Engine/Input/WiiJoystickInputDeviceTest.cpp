/*
 * Runs scripted remote samples through the joystick device and checks the key, pointer, stick and
 * motion state that the input system reports. Start takes the number of remotes and a script whose
 * lines give a retrace, a channel and what happens there; a sample stays in force until a later
 * line replaces it. Each Frame advances one retrace and ticks the game, so the nth Frame after
 * Start sees the lines for retrace n. Many checks therefore depend on the exact number of Frame
 * calls before them.
 */
#include "Tools/Engine/Data/RegistryValue.h"
#include "Tools/Engine/Input/VIErrorStates.h"
#include "tests/Engine/Input/InputSystemTestSupport.h"

namespace
{
// Returns a copy, so a value taken before a Frame is not changed by it.
VIMotionSensorData Current(VIMotionSensorState* pState)
{
    return pState->GetMotionSensorData();
}
} // namespace

TEST_F(InputSystemTest, AButtonHeldFromTheFirstSampleIsDownWithoutAPress)
{
    Start("1", "0 0 a\n4 0 -\n6 0 a\n");
    Frame();
    Frame();
    EXPECT_TRUE(Down(VIJoystick_Button1));
    EXPECT_FALSE(Pressed(VIJoystick_Button1)) << "never seen up";
    EXPECT_FALSE(m_pInput->WasAnyKeyPressed());
    // Frames 3 to 11 pass the release at 4 and the new press at 6. A is then down through frame 11
    // at 0.05 s a frame, long enough to count as held.
    for (int frame = 3; frame < 12; ++frame)
        Frame(0.05f);
    EXPECT_TRUE(m_pInput->IsKeyHeld(VIDevice_Joystick, 0, VIJoystick_Button1));
}

TEST_F(InputSystemTest, ReleaseAndPressAreSeenInTheirOwnFrameOnly)
{
    Start("1", "0 0 a\n3 0 -\n6 0 a+b\n");
    std::vector<std::string> events;
    for (int frame = 1; frame <= 7; ++frame)
    {
        Frame();
        std::string e;
        // One string per frame: P for pressed, R for released, * for any key.
        e += Pressed(VIJoystick_Button1) ? "P" : "";
        e += Released(VIJoystick_Button1) ? "R" : "";
        e += m_pInput->WasAnyKeyPressed() ? "*" : "";
        events.push_back(e);
    }
    // A is down from retrace 0 without a P, released in frame 3 and pressed in frame 6; the frames
    // after each change are empty again because an edge lasts one frame.
    EXPECT_EQ(events, (std::vector<std::string>{"", "", "R", "", "", "P*", ""}));
    // Button3 stays up throughout, so its up time has grown while its down time is still 0.
    EXPECT_GT(m_pInput->GetKeyUpTime(VIDevice_Joystick, 0, VIJoystick_Button3), 0.0f);
    EXPECT_EQ(m_pInput->GetKeyDownTime(VIDevice_Joystick, 0, VIJoystick_Button3), 0.0f);
}

TEST_F(InputSystemTest, ABusySampleReadsButtonsOnly)
{
    Start("1", "0 0 a acc=0,0,1\n3 0 a acc=0,0,1 err=-2\n");
    Frame();
    Frame();
    VIMotionSensorState* pRemote = m_pInput->GetMotionSensorState(VIDevice_Joystick, 0, VIJoystick_MotionSensor);
    EXPECT_FLOAT_EQ(Current(pRemote).m_Magnitude, 1.0f);
    EXPECT_FLOAT_EQ(Current(pRemote).m_AccVectorZ, -1.0f) << "z is negated";
    // Meets the err=-2 sample at retrace 3. It carries the same acceleration as before, yet only
    // its buttons may be used.
    Frame();
    EXPECT_TRUE(Down(VIJoystick_Button1));
    EXPECT_EQ(Current(pRemote).m_Magnitude, 0.0f) << "motion reads as cleared this tick";
}

TEST_F(InputSystemTest, ThirtyOneInvalidSamplesLogButDoNotDisconnect)
{
    Start("1", "0 0 - err=-4\n");
    // Thirty bad samples are still tolerated without a word; the next one passes the limit.
    for (int frame = 1; frame <= 30; ++frame)
        Frame();
    EXPECT_EQ(CountLog("WPAD_ERR_INVALID"), 0);
    Frame();
    EXPECT_EQ(CountLog("\nWiiJoystickInputDevice::Tick - WPAD_ERR_INVALID - badDataCount: 31\n"), 1);
    EXPECT_TRUE(m_pDevice->IsConnected());
}

TEST_F(InputSystemTest, ThirtyOneSamplesWithoutAControllerDisconnect)
{
    Start("1", "0 0 - err=-1\n");
    for (int frame = 1; frame <= 30; ++frame)
        Frame();
    EXPECT_TRUE(m_pDevice->IsConnected());
    Frame();
    EXPECT_EQ(CountLog("WPAD_ERR_NO_CONTROLLER - badDataCount: 31"), 1);
    // The same count of 31 that only logs for err=-4 drops the remote for err=-1, and the callback
    // fires once.
    EXPECT_FALSE(m_pDevice->IsConnected());
    EXPECT_EQ(CountMethod("ControllerDisconnected"), 1);
}

TEST_F(InputSystemTest, SamplesOfOneTickAreStampedByAge)
{
    Start("1", "0 0 - acc=0,0,1\n");
    Frame();
    // Three retraces here and one inside Frame queue four samples for a single tick.
    VITestAdvanceRetrace(3);
    Frame(0.02f);
    VIMotionSensorState* pRemote = m_pInput->GetMotionSensorState(VIDevice_Joystick, 0, VIJoystick_MotionSensor);
    VIMotionSensorDataRingBufferItem items[4];
    ASSERT_TRUE(pRemote->GetMotionSensorData(items, 4, 4));
    std::vector<float> stamps;
    for (const VIMotionSensorDataRingBufferItem& item : items)
        stamps.push_back(item.m_Timestamp);
    // Sorted so the check does not depend on the order in which the ring buffer hands the items
    // out; the oldest stamp comes first.
    std::sort(stamps.begin(), stamps.end());
    // 0.02 s shared by four samples is 0.005 s each, so the ages run 0.015, 0.010, 0.005 and 0,
    // the newest sample carrying the tick's own time.
    const float step = 0.02f / 4.0f;
    const float ages[4] = {3.0f * step, 2.0f * step, step, 0.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(stamps[i], GetInputSampleTime(ages[i])) << i;
    EXPECT_NEAR(GetInputTimestamp() - stamps[0], 0.015f, 1e-5f);
}

TEST_F(InputSystemTest, AReadingOfLengthZeroHasNoDirection)
{
    // Both accelerometers report a zero vector, whose direction cannot be found by dividing by its
    // length.
    Start("1", "0 0 extension nunchuk\n0 0 - acc=0,0,0 nacc=0,0,0\n");
    Frame();
    Frame();
    ASSERT_EQ(m_pDevice->GetExtension(), ExtensionType_Nunchuk);
    for (VIInput input : {VIJoystick_MotionSensor, VIJoystick_MotionSensor_N})
    {
        SCOPED_TRACE(input);
        VIMotionSensorData data = Current(m_pInput->GetMotionSensorState(VIDevice_Joystick, 0, input));
        EXPECT_EQ(data.m_AccVectorX, 0.0f);
        EXPECT_EQ(data.m_AccVectorY, 0.0f);
        EXPECT_EQ(data.m_AccVectorZ, 0.0f);
        EXPECT_EQ(data.m_Magnitude, 0.0f);
    }
}

TEST_F(InputSystemTest, TheTabletPenMapsToThePointerAndItsButtonsToTheNunchukKeys)
{
    Start("1", "0 0 extension tablet\n"
               "2 0 - pen=100,100,512\n"
               "3 0 n_c pen=1900,1400,1497\n"
               "4 0 - pen=4095,4095,500\n"
               "6 0 - pen=1000,750,600\n");
    Frame();
    Frame();
    ASSERT_EQ(m_pDevice->GetExtension(), ExtensionType_Drawpad);
    // The state object is updated in place, so one pointer serves all the frames below.
    VIPointerState* pPointer = m_pInput->GetPointerState(VIDevice_Joystick, 0, VIJoystick_Pointer);
    ASSERT_NE(pPointer, &g_ErrorVIPointerState);
    float x = -1.0f, y = -1.0f;
    pPointer->GetPointerScreenPos(x, y);
    // The pen limits are 100 to 1900 across and 100 to 1400 down. The y axis is flipped: the
    // lowest pen value gives 1 and the highest gives 0.
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    Frame();
    pPointer->GetPointerScreenPos(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(y, 0.0f);
    VIAnalogStickState* pPen = m_pInput->GetAnalogStickState(VIDevice_Joystick, 0, VIJoystick_LeftStick_N);
    EXPECT_FLOAT_EQ(pPen->GetAnalogValue(VIAxis_Y), 1.0f) << "(1497 - 512) / 985";
    EXPECT_TRUE(Down(VIJoystick_Button12));
    Frame();
    pPointer->GetPointerScreenPos(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f) << "out of range keeps the pointer";
    EXPECT_TRUE(Released(VIJoystick_Button12));
    g_Input_OverridePointer = true;
    // The pen is still out of range here, so the override decides and centres the pointer.
    Frame();
    pPointer->GetPointerScreenPos(x, y);
    EXPECT_FLOAT_EQ(x, 0.5f) << "unless the override is on";
    Frame();
    EXPECT_FALSE(g_Input_OverridePointer) << "a pen in range switches the override off";
    // The pen hovered at 500, below the earlier resting value of 512, and that lower value is now
    // the zero point: 600 - 500 = 100.
    EXPECT_FLOAT_EQ(pPen->GetAnalogValue(VIAxis_Y), 100.0f / 985.0f) << "over the hover pressure of 500";

    // Equal limits map to 0 instead of dividing by zero.
    g_DrawpadMaxX = 100;
    Frame();
    pPointer->GetPointerScreenPos(x, y);
    EXPECT_EQ(x, 0.0f);
}

TEST_F(InputSystemTest, GatedInputsAnswerOnlyWithTheirExtension)
{
    Start("1", "0 0 extension nunchuk\n0 0 n_z\n2 0 home+n_z stick=0.5,0.25\n4 0 extension classic\n"
               "5 0 cl_dp_right\n6 0 cl_dp_right trig=1,0\n7 0 - trig=0,0\n");
    Frame();
    Frame();
    EXPECT_TRUE(Down(VIJoystick_Button13)) << "Nunchuk Z";
    EXPECT_FALSE(Down(VIJoystick_Button23)) << "Classic minus without a Classic Controller";
    // Compared by address: an input whose extension is not attached yields the shared error
    // object, not a state that happens to be up.
    EXPECT_EQ(m_pInput->GetKeyState(VIDevice_Joystick, 0, VIJoystick_Button23), &g_ErrorVIKeyState);
    EXPECT_FALSE(m_pInput->WasAnyKeyPressed()) << "Home is not any key, and Z was held from its first sample";
    EXPECT_FLOAT_EQ(
        m_pInput->GetAnalogStickState(VIDevice_Joystick, 0, VIJoystick_LeftStick_N)->GetAnalogValue(VIAxis_X), 0.5f);
    Frame();
    Frame();
    ASSERT_EQ(m_pDevice->GetExtension(), ExtensionType_Classic);
    // The Classic Controller replaced the Nunchuk at retrace 4, so keys that answered two frames
    // ago must now yield the error object.
    EXPECT_EQ(m_pInput->GetKeyState(VIDevice_Joystick, 0, VIJoystick_Button13), &g_ErrorVIKeyState);
    EXPECT_EQ(m_pInput->GetAnalogStickState(VIDevice_Joystick, 0, VIJoystick_LeftStick_N), &g_ErrorVIAnalogStickState);
    Frame();
    EXPECT_TRUE(Pressed(VIJoystick_Button28)) << "Classic pad right";
    EXPECT_TRUE(m_pInput->WasAnyKeyPressed()) << "input 35 counts";
    Frame();
    // No button is pressed for this one: trig=1 on the left trigger alone has to count as a key,
    // with its own press and release.
    EXPECT_TRUE(Down(VIJoystick_Button20)) << "the left trigger, analog";
    EXPECT_TRUE(Pressed(VIJoystick_Button20));
    Frame();
    EXPECT_TRUE(Released(VIJoystick_Button20));
    EXPECT_TRUE(Released(VIJoystick_Button28));
}

namespace
{
// Kept at file level because the hooks below capture nothing; the test resets them itself.
int s_Starts = 0;
std::vector<int> s_MessageSizes;
int s_Polled = 0;
} // namespace

TEST_F(InputSystemTest, HoldingAWhileShowingInputRecordsMotionForTheToolsLink)
{
    s_Starts = 0;
    s_MessageSizes.clear();
    s_Polled = 0;
    g_InputHooks.m_pSendInputDataStart = []() { ++s_Starts; };
    g_InputHooks.m_pSendInputData = [](const InputDataMessage& message)
    { s_MessageSizes.push_back(message.GetSize()); };
    g_InputHooks.m_pSendInputDataPolled = []() { ++s_Polled; };
    g_Input_SendInputStream = true;
    g_DebugShowInput = true;
    // A goes down at retrace 3, which starts the recording, and up at 5, which ends it.
    Start("1", "0 0 -\n3 0 a acc=0,0,1\n5 0 -\n");
    Frame();
    Frame();
    m_pInput->InputProcessed(0);
    EXPECT_EQ(s_Polled, 0) << "not recording";
    Frame();
    EXPECT_EQ(s_Starts, 1);
    EXPECT_TRUE(m_pInput->IsDiagnosticRecording());
    m_pInput->InputProcessed(0);
    m_pInput->InputProcessed(7);
    // Only the call with 0 is passed on; the one with 7 is not, even while recording.
    EXPECT_EQ(s_Polled, 1);
    Frame();
    // One sample a frame while recording: eight floats and the direction item's flag.
    ASSERT_EQ(s_MessageSizes.size(), 1u);
    EXPECT_EQ(s_MessageSizes[0], 9 * 4);
    Frame();
    EXPECT_FALSE(m_pInput->IsDiagnosticRecording());
    EXPECT_EQ(s_Starts, 1);
}

TEST_F(InputSystemTest, TabletEmulationDrivesThePointerPenAndButtons)
{
    g_Input_Tablet_Enabled = true;
    Start("1");
    Frame();
    // Set after a first Frame with the button up, so that B1 counts as a press and not as held
    // from the start.
    g_Input_Tablet_X = 639;
    g_Input_Tablet_Y = 0;
    g_Input_Tablet_Z = 255;
    g_Input_Tablet_B1 = 1;
    Frame();
    float x = -1.0f, y = -1.0f;
    m_pInput->GetPointerState(VIDevice_Joystick, 0, VIJoystick_Pointer)->GetPointerScreenPos(x, y);
    EXPECT_FLOAT_EQ(x, 1.0f);
    // Unlike the real pen, the emulated y is not flipped: 0 stays 0.
    EXPECT_FLOAT_EQ(y, 0.0f);
    EXPECT_FLOAT_EQ(
        m_pInput->GetAnalogStickState(VIDevice_Joystick, 0, VIJoystick_LeftStick_N)->GetAnalogValue(VIAxis_Y), 1.0f);
    EXPECT_TRUE(Down(VIJoystick_Button12));
    EXPECT_TRUE(Pressed(VIJoystick_Button12));
    g_Input_Tablet_B1 = 0;
    Frame();
    EXPECT_TRUE(Released(VIJoystick_Button12));
    // The last value must follow B1 back to 0, or the next press would not be seen as a change.
    EXPECT_EQ(g_Input_Tablet_B1_Last.GetValue(), 0);
}

TEST_F(InputSystemTest, AnExtensionOnADisconnectedRemoteAssertsAndIsStillRecorded)
{
    Start("0");
    // Called on the device directly, since no remote is there to announce an extension. The assert
    // reports the mistake but does not stop the type from being stored.
    m_pDevice->ExtensionConnected(ExtensionType_Classic);
    ExpectAssert("Controller must be connected prior to connecting extension.");
    EXPECT_EQ(m_pDevice->GetExtension(), ExtensionType_Classic);
}
