// The script module's controller queries over the input system with one scripted remote: actions
// found by name in any letter case, an unknown name's failure values, a player's remote.
#include "Tools/Engine/Input/KeyMap.h"
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Script/LuaEngineModule.h"
#include "tests/Engine/Input/InputSystemTestSupport.h"

#include <memory>

std::vector<std::string> InputSystemTest::s_Log;
std::vector<std::string> InputSystemTest::s_Methods;
bool InputSystemTest::s_HBMOpen = false;

TEST_F(InputSystemTest, ScriptKeyQueriesFindTheActionInAnyLetterCase)
{
    Start("1", "0 0 extension nunchuk\n1 0 -\n2 0 a stick=1,0\n");
    KeyMap jump("Test_ScriptJump");
    jump.Bind(VIDevice_Joystick, -1, VIJoystick_Button1, 0);
    KeyMap stick("Test_ScriptStick");
    stick.Bind(VIDevice_Joystick, -1, VIJoystick_LeftStick_N, 0);
    Player human;
    human.Init(PlayerHuman, nullptr);
    for (int frame = 0; frame < 4; ++frame)
        Frame();
    EXPECT_TRUE(LuaEngineModule::GetKeyDown("TEST_SCRIPTJUMP", 0));
    EXPECT_TRUE(LuaEngineModule::GetKeyDown("test_scriptjump", 0));
    EXPECT_GT(LuaEngineModule::GetKeyDownTime("Test_ScriptJump", 0), 0.0f);
    EXPECT_FLOAT_EQ(1.0f, LuaEngineModule::GetAnalogValueX("test_scriptstick", 0));
    EXPECT_TRUE(LuaEngineModule::GetPlayerKeyDown("Test_ScriptJump", &human));
    EXPECT_FLOAT_EQ(1.0f, LuaEngineModule::GetPlayerAnalogValueX("Test_ScriptStick", &human));
    // The remote index is checked: index 1 has no remote.
    EXPECT_FALSE(LuaEngineModule::GetKeyDown("Test_ScriptJump", 1));
    // An action no key map has: false, 0, and the vector left as it was.
    EXPECT_FALSE(LuaEngineModule::GetKeyDown("Test_NoSuchAction", 0));
    EXPECT_FALSE(LuaEngineModule::GetKeyPressed("Test_NoSuchAction", 0));
    EXPECT_EQ(0.0f, LuaEngineModule::GetKeyUpTime("Test_NoSuchAction", 0));
    EXPECT_EQ(0.0f, LuaEngineModule::GetAnalogValueY("Test_NoSuchAction", 0));
    Vector position(7.0f, 8.0f, 9.0f);
    EXPECT_FALSE(LuaEngineModule::GetScreenPointerPosition(&position, "Test_NoSuchAction", 0));
    // The remote gives no pointer position: false, the vector unchanged.
    EXPECT_FALSE(LuaEngineModule::GetPlayerScreenPointerPosition(&position, "Test_ScriptJump", &human));
    EXPECT_EQ(Vector(7.0f, 8.0f, 9.0f), position);
}
