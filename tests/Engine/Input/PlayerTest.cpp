/*
 * Covers what a player does by itself: taking and freeing human slots, queueing commands, turning
 * its look and passing commands to a script. Slots are shared by all players and come free when a
 * player is destroyed, so the tests hold players in unique_ptr to choose that moment. The script
 * test replaces the global input hooks with recorders, and the fixture puts the defaults back
 * afterwards.
 */
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Input/InputHooks.h"
#include "tests/Support/AssertCapture.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
class PlayerTest : public AssertCaptureTest
{
protected:
    void TearDown() override
    {
        g_InputHooks = InputHooks();
        AssertCaptureTest::TearDown();
    }

    // Init, not the constructor, gives the player its type, id and slot. The caller owns the
    // player, and letting go of it frees the slot.
    static std::unique_ptr<Player> Make(PlayerType type)
    {
        std::unique_ptr<Player> player(new Player);
        player->Init(type, nullptr);
        return player;
    }

    static float AngleDegrees(const Vector& a, const Vector& b)
    {
        // Both vectors must have length 1, as the dot product is not divided by their lengths. The
        // clamp below keeps a rounded value such as 1.0000001 from making acos return NaN.
        float dot = a.GetX() * b.GetX() + a.GetY() * b.GetY() + a.GetZ() * b.GetZ();
        return std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot))) * 180.0f / 3.14159265f;
    }

    // Static because the hooks are plain function pointers: a lambda that captured the fixture
    // could not become one.
    static std::vector<std::string> s_Calls;
};

std::vector<std::string> PlayerTest::s_Calls;

TEST_F(PlayerTest, HumansTakeTheFirstFreeSlotAndItsRemote)
{
    std::unique_ptr<Player> first = Make(PlayerHuman);
    std::unique_ptr<Player> second = Make(PlayerHuman);
    EXPECT_EQ(0, first->GetJoystickIndex());
    EXPECT_EQ(1, second->GetHumanPlayerIndex());
    EXPECT_EQ(first.get(), Player::GetHumanPlayer(0));
    first.reset();
    EXPECT_EQ(nullptr, Player::GetHumanPlayer(0));
    // Slot 1 is still taken and 2 was never used, so getting 0 shows that the lowest free slot is
    // chosen.
    std::unique_ptr<Player> third = Make(PlayerHuman);
    EXPECT_EQ(0, third->GetJoystickIndex()) << "a freed slot is taken again";

    std::unique_ptr<Player> fourth = Make(PlayerHuman);
    std::unique_ptr<Player> fifth = Make(PlayerHuman);
    // Slots 0 to 3 are now held by third, second, fourth and fifth.
    EXPECT_EQ(3, fifth->GetHumanPlayerIndex());
    std::unique_ptr<Player> sixth = Make(PlayerHuman);
    ExpectAssert("All HumanPlayerIndices are currently in use");
    // A human too many keeps its type but has neither slot nor remote.
    EXPECT_EQ(-1, sixth->GetHumanPlayerIndex());
    EXPECT_EQ(-1, sixth->GetJoystickIndex());
    EXPECT_EQ(PlayerHuman, sixth->GetTruePlayerType());

    EXPECT_EQ(nullptr, Player::GetHumanPlayer(4));
    ExpectAssert("Invalid Player index.");
    EXPECT_EQ(nullptr, Player::GetHumanPlayer(-1));
    ExpectAssert("Invalid Player index.");
}

TEST_F(PlayerTest, AIPlayersTakeConsecutiveIdsAndNoSlot)
{
    Player unset;
    EXPECT_EQ(-1, unset.GetPlayerID());
    EXPECT_STREQ("None", unset.GetPlayerTypeString());
    std::unique_ptr<Player> a = Make(PlayerAI);
    std::unique_ptr<Player> b = Make(PlayerAI);
    // Ids are compared with each other and not with fixed numbers, as earlier players may have
    // moved the counter on.
    EXPECT_EQ(a->GetPlayerID() + 1, b->GetPlayerID());
    EXPECT_EQ(-1, a->GetHumanPlayerIndex());
    EXPECT_EQ(-1, a->GetJoystickIndex());
    EXPECT_STREQ("AI", a->GetPlayerTypeString());
    EXPECT_STREQ("Scripted", Player::GetPlayerTypeString(PlayerScripted));
}

TEST_F(PlayerTest, TheQueueCopiesItsTextsAndTakesTheLastIntoTheGap)
{
    Player player;
    EXPECT_EQ(nullptr, player.GetNextCommand());
    EXPECT_EQ(nullptr, player.PeekNextCommand());
    char text[8] = "A";
    player.EnqueueCommand(text);
    // Overwrites the text just queued; had the queue kept the pointer, all three entries would
    // later read "gone".
    std::strcpy(text, "B");
    player.EnqueueCommand(text);
    std::strcpy(text, "C");
    player.EnqueueCommand(text);
    std::strcpy(text, "gone");
    EXPECT_STREQ("A", player.PeekNextCommand());
    std::string taken;
    for (int i = 0; i < 3; ++i)
        taken += player.GetNextCommand();
    // Not first in, first out: taking A moves the last entry, C, into its place, which leaves C,
    // B.
    EXPECT_EQ("ACB", taken);
    EXPECT_EQ(nullptr, player.GetNextCommand());

    player.EnqueueCommand("Jump");
    const char* pTaken = player.GetNextCommand();
    EXPECT_STREQ("Jump", pTaken) << "valid until the next queue call";
    player.EnqueueCommand("Run");
    player.EnqueueCommand("Duck");
    player.ClearCommandQueue();
    EXPECT_EQ(0, player.GetNumCommands());
    // Left in the queue on purpose, so that the player is destroyed with a command still waiting.
    player.EnqueueCommand("Left over");
}

TEST_F(PlayerTest, SetDesiredLookTurnsAFifthOfTheWay)
{
    Player player;
    player.ResetCurrentLook(Vector(0.0f, 0.0f, 1.0f));
    Vector up(0.0f, 1.0f, 0.0f);
    Vector same(0.0f, 0.0f, 1.0f);
    // Looking where the player already looks is an edge case, as parallel vectors give no axis to
    // turn about.
    player.SetDesiredLook(&same, &up);
    EXPECT_NEAR(0.0f, AngleDegrees(player.GetDesiredLook(), same), 0.05f);

    Vector right(1.0f, 0.0f, 0.0f);
    player.SetDesiredLook(&right, &up);
    Vector current;
    player.GetCurrentLook(&current);
    // From z to x is 90 degrees. A fifth of that is 18, which leaves 72 to the target.
    EXPECT_NEAR(18.0f, AngleDegrees(player.GetDesiredLook(), current), 0.05f);
    EXPECT_NEAR(72.0f, AngleDegrees(player.GetDesiredLook(), right), 0.05f);
    EXPECT_NEAR(1.0f, up.GetY(), 1e-5f);

    // Ticks follow the desired look with the filter and keep the look normalised.
    for (int i = 0; i < 60; ++i)
        player.Tick(1.0f / 60.0f);
    // One second has passed, about 15 times the filter constant of 0.065, so hardly anything of
    // the 18 degrees remains.
    player.GetCurrentLook(&current);
    EXPECT_NEAR(0.0f, AngleDegrees(player.GetDesiredLook(), current), 0.05f);
    float length = std::sqrt(current.GetX() * current.GetX() + current.GetZ() * current.GetZ());
    EXPECT_NEAR(1.0f, length, 1e-5f);

    EXPECT_FLOAT_EQ(0.065f, player.GetLookFilterConstant());
    player.SetLookFilterConstant(0.5f);
    // A reset sets the look at once, without the filter, so the value below can be compared
    // exactly.
    player.ResetCurrentLook(right);
    EXPECT_FLOAT_EQ(0.5f, player.GetLookFilterConstant()) << "a reset keeps the time constant";
    player.GetCurrentLook(&current);
    EXPECT_EQ(1.0f, current.GetX());
}

TEST_F(PlayerTest, InterpretCommandsCallsTheStateFunctionUnderTheContext)
{
    s_Calls.clear();
    g_InputHooks.m_pPushLuaContext = [](LuaContext* pContext) { s_Calls.push_back(pContext ? "push" : "push null"); };
    g_InputHooks.m_pPopLuaContext = []() { s_Calls.push_back("pop"); };
    g_InputHooks.m_pExecuteLuaFunction = [](LuaScriptComponent*, const char* pFunction, const char* pSignature)
    {
        s_Calls.push_back(std::string(pFunction) + "(" + pSignature + ")");
        return true;
    };
    // The recorders never follow these pointers and only test the context for null, so the
    // addresses just have to be non-null.
    LuaScriptComponent* pScript = reinterpret_cast<LuaScriptComponent*>(0x100);
    LuaContext* pContext = reinterpret_cast<LuaContext*>(0x200);
    Player player;
    player.Init(PlayerAI, nullptr);
    player.InterpretCommands(pContext, "Idle");
    player.SetCommandInterpreter(pScript);
    player.InterpretCommands(nullptr, "Idle");
    EXPECT_TRUE(s_Calls.empty()) << "nothing without an interpreter or a context";
    player.InterpretCommands(pContext, "Walk");
    // The state's name is used as the function's name, with an empty signature, and the context is
    // pushed before the call and popped after it.
    EXPECT_EQ((std::vector<std::string>{"push", "Walk()", "pop"}), s_Calls);
}
} // namespace
