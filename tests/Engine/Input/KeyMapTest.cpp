/*
 * Checks how an action's bindings turn the state of a scripted remote into answers. A test starts
 * the input system with a script, binds an input to an action by device kind and index, advances
 * frames and then queries the action. The same kind of remote is read through plain actions,
 * through actions asked by player, and through a console command. Frames can run only after Start,
 * which stores the input system that Frame ticks.
 */
#include "Tools/Engine/Input/KeyMap.h"
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Input/VIErrorStates.h"
#include "tests/Engine/Input/InputSystemTestSupport.h"

#include <memory>

namespace
{
/// Key maps on the input system with one scripted remote (channel 0, device index 0).
class KeyMapTest : public InputSystemTest
{
protected:
    void SetUp() override
    {
        InputSystemTest::SetUp();
        m_pAction.reset(new KeyMap("Test_Action"));
    }
    /// Frames until the remote's input goes down: the frame of its press.
    void FramesUntilDown(VIInput input)
    {
        // The limit of ten frames turns a script that presses nothing into a failed assertion
        // instead of an endless loop. Stopping on the first frame with the input down matters too,
        // because WasKeyPressed is still true in that frame.
        for (int frame = 0; frame < 10 && !Down(input); ++frame)
            Frame();
        ASSERT_TRUE(Down(input));
    }
    // Destroyed with the fixture, so it is still alive when TearDown resets the mappings.
    std::unique_ptr<KeyMap> m_pAction;
};

TEST_F(KeyMapTest, BindingsAnswerForTheirIndexesAndAcceptedKinds)
{
    // Without the input system an unbound query fails and a bound one reads a disconnected remote.
    EXPECT_EQ(VIDirection_Invalid, m_pAction->GetCurrentStickDirection(VIDevice_Any, 0));
    EXPECT_TRUE(m_pAction->Bind(VIDevice_Joystick, 2, VIJoystick_LeftStick_N, 0));
    EXPECT_EQ(VIDirection_Center, m_pAction->GetCurrentStickDirection(VIDevice_Any, 2));
    EXPECT_EQ(VIDirection_Invalid, m_pAction->GetCurrentStickDirection(VIDevice_Any, 0));
    EXPECT_EQ(VIDirection_Invalid, m_pAction->GetCurrentStickDirection(VIDevice_Mouse, 2)) << "kind not accepted";
    EXPECT_EQ(VIDirection_Invalid, m_pAction->GetCurrentStickDirection(VIDevice_Any, 7)) << "index out of range";

    Start("1", "0 0 extension nunchuk\n1 0 - stick=1,0\n4 0 a stick=1,0\n");
    Frame();
    // Index -1 binds the input on every index, as the loop below confirms.
    EXPECT_TRUE(m_pAction->Bind(VIDevice_Joystick, -1, VIJoystick_Button1, 0));
    FramesUntilDown(VIJoystick_Button1);
    for (int index = 0; index < KeyMap::NumDevicesSupported; ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_TRUE(m_pAction->GetDeviceData(index).m_IsMapped);
        // Only the remote on index 0 exists; the others read the error states.
        EXPECT_EQ(index == 0, m_pAction->WasKeyPressed(VIDevice_Any, index));
        EXPECT_EQ(index == 0, m_pAction->IsKeyDown(VIDevice_Joystick, index));
        EXPECT_EQ(index == 0 ? 1.0f : 0.0f, m_pAction->GetAnalogValue(VIDevice_Any, index));
    }
    // The button is in the frame of its press, so the false comes from the binding's kind, a
    // joystick, and not from the remote.
    EXPECT_FALSE(m_pAction->WasKeyPressed(VIDevice_Keyboard, 0));

    // Rebinding one index keeps only the new binding there; an unused input binds nothing.
    EXPECT_TRUE(m_pAction->Bind(VIDevice_Joystick, 0, VIJoystick_LeftStick_N, 0));
    EXPECT_FALSE(m_pAction->Bind(VIDevice_Joystick, 0, VIInput_Unused, 0));
    EXPECT_EQ(VIJoystick_LeftStick_N, m_pAction->GetDeviceData(0).m_Input);
    EXPECT_EQ(VIJoystick_Button1, m_pAction->GetDeviceData(1).m_Input);
    EXPECT_EQ(VIDirection_Right, m_pAction->GetCurrentStickDirection(VIDevice_Any, 0));
    EXPECT_FLOAT_EQ(1.0f, m_pAction->GetAnalogValue(VIAxis_X, VIDevice_Any, 0));
    // The valid indexes are 0 to 3, so 4 is the first one past the end.
    EXPECT_FALSE(m_pAction->Bind(VIDevice_Joystick, 4, VIJoystick_Button2, 0));
    ExpectAssert("deviceIndex < NumDevicesSupported");
}

TEST_F(KeyMapTest, EdgesHoldsAndReleasesFollowTheRemote)
{
    // The button goes down at 2 and up at 14, both within the 20 frames run below, so exactly one
    // press and one release must be seen.
    Start("1", "0 0 -\n2 0 a\n14 0 -\n");
    m_pAction->Bind(VIDevice_Joystick, -1, VIJoystick_Button1, 0);
    float x = 7.0f, y = 8.0f;
    KeyMap pointer("Test_Pointer");
    // An unbound pointer query must leave the caller's values alone; 7 and 8 would show a write.
    EXPECT_FALSE(pointer.GetPointerScreenPos(x, y, VIDevice_Any, 0));
    EXPECT_EQ(7.0f, x);
    EXPECT_EQ(8.0f, y);

    int pressed = 0, released = 0, heldFrames = 0;
    for (int frame = 0; frame < 20; ++frame)
    {
        // Each frame is one retrace but 0.05 seconds of input time, so the twelve steps of the
        // press last about 0.6 seconds, enough for IsKeyHeld to answer true.
        Frame(0.05f);
        pressed += m_pAction->WasKeyPressed(VIDevice_Any, 0);
        released += m_pAction->WasKeyReleased(VIDevice_Any, 0);
        heldFrames += m_pAction->IsKeyHeld(VIDevice_Any, 0);
    }
    EXPECT_EQ(1, pressed);
    EXPECT_EQ(1, released);
    EXPECT_GT(heldFrames, 0);
    EXPECT_GT(m_pAction->GetKeyUpTime(VIDevice_Any, 0), 0.0f);
    VIEventTypeRingBufferItem events[4];
    EXPECT_TRUE(m_pAction->GetEvents(events, 4, 2, VIDevice_Any, 0));
}

TEST_F(KeyMapTest, PlayerKeyMapsReadThePlayersRemote)
{
    Start("1", "0 0 extension nunchuk\n1 0 -\n2 0 b stick=0,-1\n");
    PlayerKeyMap action("Test_PlayerAction");
    action.Bind(VIDevice_Joystick, 0, VIJoystick_Button2, 0);
    PlayerKeyMap stick("Test_PlayerStick");
    stick.Bind(VIDevice_Joystick, -1, VIJoystick_LeftStick_N, 0);
    Player human;
    // The first human takes slot 0 and with it remote 0, the index the action is bound on.
    human.Init(PlayerHuman, nullptr);
    Player ai;
    ai.Init(PlayerAI, nullptr);
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    EXPECT_TRUE(action.IsKeyDown(&human));
    EXPECT_GT(action.GetKeyDownTime(&human), 0.0f);
    EXPECT_FLOAT_EQ(-1.0f, stick.GetAnalogValue(VIAxis_Y, &human));
    EXPECT_FALSE(action.IsKeyDown(&ai)) << "a player without a slot reads no remote";
    Vector2RingBufferItem samples[2];
    EXPECT_FALSE(action.GetPointerScreenPos(&human, samples, 2, 1));
}

TEST_F(KeyMapTest, CommandActionsAnswerOnlyEdgesGesturesAndPointerHistories)
{
    Start("1", "0 0 - ptr=0,0\n2 0 a\n");
    KeyMapCommand command(":joy:a:", "say hi");
    command.Bind(VIDevice_Joystick, -1, VIJoystick_Button1, 0);
    FramesUntilDown(VIJoystick_Button1);
    EXPECT_TRUE(command.WasKeyPressed(VIDevice_Any, 0));
    // The button is down in this very frame, so the false shows that a command does not answer
    // level queries.
    EXPECT_FALSE(command.IsKeyDown(VIDevice_Any, 0));
    EXPECT_EQ(0.0f, command.GetAnalogValue(VIDevice_Any, 0));
    EXPECT_EQ(VIDirection_Invalid, command.GetCurrentStickDirection(VIDevice_Any, 0));
    VIMotionSensorData data = command.GetMotionSensorData(VIDevice_Any, 0);
    EXPECT_EQ(g_ErrorVIMotionSensorData.m_Magnitude, data.m_Magnitude);
    float x = 3.0f, y = 3.0f;
    EXPECT_FALSE(command.GetPointerScreenPos(x, y, VIDevice_Any, 0));
    EXPECT_EQ(3.0f, x);
}
} // namespace
