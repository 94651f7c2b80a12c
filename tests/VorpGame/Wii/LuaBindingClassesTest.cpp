// The input, argument-list, resource and player classes over the engine: lists packed and read by
// scripts (and refused outside what was packed), a packed string and a list's signature that outlive
// a full collection, direction indexes, the human slots, a player's command queue, handle lookups by
// name and pause counting.
#include "Tools/Engine/Input/Player.h"
#include "Tools/Engine/Input/VIMotionSensorState.h"
#include "tests/VorpGame/Wii/LuaBindingEngineTestSupport.h"
#include "tests/VorpGame/Wii/LuaBindingTestSupport.h"

#include <string>

namespace
{
// Fixture with one Lua state per test. Tests lend it C++ objects as globals and take them back
// with ClearGlobal before those objects go away.
class LuaBindingClassesTest : public LuaBindingEngineTest
{
protected:
    void TearDown() override
    {
        // Collects while the engine is still up, so that finalizers of script-made objects run
        // before the base class takes it down.
        m_Lua.Collect();
        LuaBindingEngineTest::TearDown();
    }

    std::string Run(const std::string& code) { return m_Lua.Run(code); }
    // Pushes a bare pointer under the given SWIG type name; the name has to match the object's
    // real type, since a void pointer carries none.
    void SetGlobal(void* pObject, const char* pMangled, const char* pName)
    {
        m_Lua.Push(pObject, pMangled);
        lua_setglobal(m_Lua.m_pState, pName);
    }
    // Setting the global to nil removes the script's path to the object, so a later collection can
    // drop its wrapper.
    void ClearGlobal(const char* pName)
    {
        lua_pushnil(m_Lua.m_pState);
        lua_setglobal(m_Lua.m_pState, pName);
    }

    LuaBindingState m_Lua;
};
} // namespace

TEST_F(LuaBindingClassesTest, AListPackedByAScriptReadsBackAndRefusesIndexesAndTypesItDoesNotHold)
{
    // The list stays in a global because the refused reads below use it again. The count of 5
    // appears twice, once through the flat functions and once through methods; the 2 is the y of
    // the unpacked vector.
    EXPECT_EQ(
        "Say,5,7,0.5,true,hi,2,5",
        Run("list = Engine.new_ArgList()\n"
            "Engine.ArgList_StartPack(list, 'Say')\n"
            "Engine.ArgList_PackInt(list, 7)\n"
            "Engine.ArgList_PackFloat(list, 0.5)\n"
            "Engine.ArgList_PackBool(list, true)\n"
            "Engine.ArgList_PackString(list, 'hi')\n"
            "Engine.ArgList_PackVector(list, Engine.Vector(1, 2, 3))\n"
            "local out = Engine.Vector()\n"
            "Engine.ArgList_GetVector(list, 4, out)\n"
            "return Engine.ArgList_GetName(list), Engine.ArgSig_GetCount(Engine.ArgList_GetArgSig(list)),\n"
            "    Engine.ArgList_GetInt(list, 0), Engine.ArgList_GetFloat(list, 1), Engine.ArgList_GetBool(list, 2),\n"
            "    Engine.ArgList_GetString(list, 3), out:GetY(), list:GetArgSig():GetCount()"));
    // Five packed arguments sit at 0 to 4, so 5 is the first index refused. A refused read gives 0
    // or nil, and a refused GetVector leaves its output alone: v keeps its 9.
    const struct
    {
        const char* m_pCode;
        const char* m_pResult;
        const char* m_pAssert;
    } cases[] = {
        {"return Engine.ArgList_GetInt(list, 5)", "0", "Index (5) is out of range [0, 5]"},
        {"return Engine.ArgList_GetInt(list, -1)", "0", "Index (-1) is out of range [0, 5]"},
        {"return Engine.ArgList_GetFloat(list, 100000)", "0", "Index (100000) is out of range [0, 5]"},
        {"return Engine.ArgList_GetString(list, 0)", "nil", "ArgList Say: argument 0 is a"},
        {"return Engine.ArgList_GetResourceHandle(list, 3)", "nil", "ArgList Say: argument 3 is a"},
        {"local v = Engine.Vector(9, 9, 9); Engine.ArgList_GetMatrix(list, 4, Engine.Matrix()); "
         "Engine.ArgList_GetVector(list, 0, v); return v:GetX()",
         "9", "ArgList Say: argument 4 is a"},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.m_pCode);
        EXPECT_EQ(item.m_pResult, Run(item.m_pCode));
        ExpectAssert(item.m_pAssert);
        // The last row makes two wrong reads but names one message, so whatever is left is cleared
        // before it can reach another check.
        AssertCapture::GetActive()->Clear();
    }
    ClearGlobal("list");
}

TEST_F(LuaBindingClassesTest, APackedStringAndAListsSignatureStayReadableAfterAFullCollection)
{
    // The string is made at run time, so only the list's object keeps it; a list kept in a global is
    // what a script sends a frame later.
    EXPECT_EQ("", Run("kept = Engine.new_ArgList()\n"
                      "Engine.ArgList_StartPack(kept, 'SampleSay')\n"
                      "Engine.ArgList_PackString(kept, tostring(12345) .. '-' .. tostring(67890))\n"
                      "sig = Engine.ArgList_GetArgSig(Engine.new_ArgList())\n"
                      "Engine.ArgSig_AddFloat(sig)"));
    // Lua runs an object's finalizer in one cycle and frees its memory in a later one, so two full
    // collections are needed to really get rid of unreachable objects.
    m_Lua.Collect();
    m_Lua.Collect();
    // Makes 200 new strings so that freed memory is likely to be used again; a stale pointer would
    // then tend to read other text.
    EXPECT_EQ("junk", Run("local junk = {} for i = 1, 200 do junk[i] = tostring(i) .. 'x' end return 'junk'"));
    m_Lua.Collect();
    // The list that sig came from was never stored, so the count of 1 shows that its signature
    // outlives the script's last direct use of it.
    EXPECT_EQ("12345-67890,SampleSay,1", Run("return Engine.ArgList_GetString(kept, 0), Engine.ArgList_GetName(kept), "
                                             "Engine.ArgSig_GetCount(sig)"));
    // Packed again and again, the list keeps one string per argument, the last one.
    EXPECT_EQ("b9", Run("for i = 1, 9 do Engine.ArgList_StartPack(kept, 'Again') "
                        "Engine.ArgList_PackString(kept, 'b' .. tostring(i)) end\n"
                        "return Engine.ArgList_GetString(kept, 0)"));
    ClearGlobal("kept");
    ClearGlobal("sig");
}

TEST_F(LuaBindingClassesTest, DirectionIndexesAreTheHighestBitAndNonCardinalValuesAssert)
{
    // The index is that of the highest set bit. 33 is 32 + 1, so it gives 5 but asserts for having
    // two bits; 64 is a single bit and still asserts; -1 has all bits set and gives 31. Zero gives
    // 0 without an assert.
    const struct
    {
        int m_Direction;
        const char* m_pIndex;
        bool m_Asserts;
    } cases[] = {
        {0, "0", false},  {1, "0", false},  {2, "1", false}, {4, "2", false}, {8, "3", false},
        {16, "4", false}, {32, "5", false}, {33, "5", true}, {64, "6", true}, {-1, "31", true},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.m_Direction);
        EXPECT_EQ(item.m_pIndex, Run("return Engine.VIImpulseData_GetIndex(" + std::to_string(item.m_Direction) + ")"));
        if (item.m_Asserts)
            ExpectAssert("can't get index of non-cardinal directions");
        // Runs for all rows: a row that should assert has had its message taken by ExpectAssert,
        // so anything left over is unexpected.
        ExpectNoAssert();
    }
    // The records made by scripts: zero values, integers truncated on assignment.
    EXPECT_EQ("4,0,0,1.5", Run("local d = Engine.VIImpulseData() d.m_ImpulseDirection = 4.9\n"
                               "local m = Engine.new_VIMotionSensorData() m.m_Speed = 1.5\n"
                               "return d.m_ImpulseDirection, d.m_ImpulseDetected, m.m_AccVectorX, m.m_Speed"));
}

TEST_F(LuaBindingClassesTest, AMotionSensorStateGivesOwnedImpulsesAndTakesTheDefaultParameters)
{
    VIMotionSensorState state;
    SetGlobal(&state, "_p_VIMotionSensorState", "state");
    EXPECT_EQ("0,0", Run("local impulse = state:GetImpulses(0.5, 1)\n"
                         "local data = state:GetMotionSensorData()\n"
                         "return impulse.m_ImpulseDetected, data.m_Magnitude"));
    // Moves both values away from the defaults, so that the script's call without arguments has
    // something to change back.
    state.SetMotionSensorParams(5.0f, 5.0f);
    EXPECT_EQ("", Run("state:SetMotionSensorParams()"));
    EXPECT_EQ(0.1f, state.m_MinRecordSpeed);
    EXPECT_EQ(1.1f, state.m_MinRecordMag);
    // With one argument only the first value changes; the second is filled with its default of
    // 1.1.
    EXPECT_EQ("", Run("Engine.VIMotionSensorState_SetMotionSensorParams(state, 2)"));
    EXPECT_EQ(2.0f, state.m_MinRecordSpeed);
    EXPECT_EQ(1.1f, state.m_MinRecordMag);
    ClearGlobal("state");
}

TEST_F(LuaBindingClassesTest, HumanSlotsOutsideTheFourAssertAndGiveNil)
{
    // Valid slots are 0 to 3: -1 and 4 are the nearest values outside, and 1000 is far beyond.
    for (int index : {-1, 4, 1000})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ("nil", Run("return Engine.Player_GetHumanPlayer(" + std::to_string(index) + ")"));
        ExpectAssert("Invalid Player index.");
    }
}

TEST_F(LuaBindingClassesTest, APlayersCommandQueueGivesTheOldestCommandFirstAndNilWhenEmpty)
{
    Player player;
    SetGlobal(&player, "_p_Player", "player");
    // On an empty queue both calls return nil, and neither changes the command count.
    EXPECT_EQ("nil,nil,0", Run("return player:GetNextCommand(), player:PeekNextCommand(), 0"));
    EXPECT_EQ(0, player.GetNumCommands());
    // Peeking twice gives A both times because it removes nothing. GetNextCommand then takes A, B
    // and finally nil, and a player made without setup has the type None.
    EXPECT_EQ("A,A,A,B,nil,None",
              Run("player:EnqueueCommand('A') player:EnqueueCommand('B')\n"
                  "return player:PeekNextCommand(), player:PeekNextCommand(), player:GetNextCommand(),\n"
                  "    player:GetNextCommand(), player:GetNextCommand(), player:GetPlayerTypeString()"));
    EXPECT_EQ("", Run("player:EnqueueCommand('C') player:ClearCommandQueue()"));
    EXPECT_EQ(0, player.GetNumCommands());
    // The player is a local of this test, so the script must drop it before it goes out of scope.
    ClearGlobal("player");
}

TEST_F(LuaBindingClassesTest, HandlesByNameComeWithAReferenceAndPausesCount)
{
    Entity* pEntity = new Entity;
    pEntity->Init(ResourceID("Crate"), "Crate", true);
    ResourceSystem* pSystem = ResourceSystem::Instance();
    pSystem->AddResource(pEntity);
    ResourceHandle* pHandle = pEntity->GetHandle();
    // Later checks are relative to this starting count, so they don't depend on how many
    // references the setup itself holds.
    const unsigned int references = pHandle->GetRefCount();
    SetGlobal(pSystem, "_p_ResourceSystem", "system");
    EXPECT_EQ("nil", Run("return system:GetHandleByName('NoSuchResource')"));
    // The lookup ignores case: 'cRATE' finds Crate.
    EXPECT_EQ("Crate", Run("crate = system:GetHandleByName('cRATE') return Engine.GetResourceName(crate)"));
    EXPECT_EQ(references + 1, pHandle->GetRefCount());
    // The reference that came with the lookup is given back explicitly by the script, which then
    // drops its own variable.
    EXPECT_EQ("", Run("crate:Release() crate = nil"));
    EXPECT_EQ(references, pHandle->GetRefCount());

    // Two pauses need two unpauses: the count goes 2, then 1, where the system is still paused,
    // then 0. The first true in the result is a literal.
    EXPECT_EQ("true,true,false", Run("system:Pause(true) system:Pause(true) system:Pause(false)\n"
                                     "local once = system:IsPaused() system:Pause(false)\n"
                                     "return true, once, system:IsPaused()"));
    // One unpause too many asserts and leaves the system unpaused, so the next Pause(true) starts
    // from zero.
    EXPECT_EQ("false", Run("system:Pause(false) return system:IsPaused()"));
    ExpectAssert("ERROR: Attempting to unpause when m_Paused semaphore is 0!");

    // Script references go first, then the handle's reference, and the entity leaves the resource
    // system before it is uninitialized and deleted.
    ClearGlobal("system");
    m_Lua.Collect();
    pHandle->Release();
    pSystem->RemoveResource(pEntity);
    pEntity->Uninit();
    delete pEntity;
}
